#include "source/source_reader.hpp"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "driver/run_context.hpp"
#include "driver/run_control.hpp"
#include "source/copy_members.hpp"
#include "source/utf8_columns.hpp"

namespace zelt {

namespace {

constexpr std::string_view spec_order = "HFELICO";
constexpr int order_e = 2;
constexpr int order_l = 3;

// A workstation file is read in blocks of 64 KiB; the lines are taken out
// of the block without a library call per byte.
constexpr std::size_t read_block_size = 65536;
constexpr std::size_t probe_size = 4096;

// Refills the block; false at the end of the file or on an error (which
// sets the status to 3).
bool refill(source_state& s) {
    if (s.file_buffer == nullptr) s.file_buffer.reset(new char[read_block_size]);
    s.buffer_pos = 0;
    s.buffer_end = std::fread(s.file_buffer.get(), 1, read_block_size, s.file);
    if (s.buffer_end > 0) return true;
    s.file_status = std::ferror(s.file) ? 3 : 1;
    return false;
}

int peek_byte(source_state& s) {
    if (s.buffer_pos == s.buffer_end && !refill(s)) {
        // Looking ahead past the end or failing to is not the end of the
        // line just read: the next read finds out again.
        s.file_status = 2;
        return -1;
    }
    return static_cast<unsigned char>(s.file_buffer[s.buffer_pos]);
}

// A byte of 0x80 or above among the first `n` bytes of `p` (eight at a time).
bool has_high_bit(const char* p, std::size_t n) {
    uint64_t high = 0;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        high |= word;
    }
    for (; i < n; ++i) high |= static_cast<unsigned char>(p[i]);
    return (high & 0x8080808080808080ull) != 0;
}

// The first LF or CR from `from`, or `end`: looked for a piece at a time,
// so that a file whose lines end in CR alone is not searched to the end of
// the block for an LF at every line.
const char* line_end_in(const char* from, const char* end) {
    constexpr std::size_t piece = 256;
    for (const char* p = from; p != end;) {
        std::size_t n = std::min(piece, static_cast<std::size_t>(end - p));
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', n));
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', lf != nullptr ? static_cast<std::size_t>(lf - p) : n));
        if (cr != nullptr) return cr;
        if (lf != nullptr) return lf;
        p += n;
    }
    return end;
}

void fill_blanks(source_stmt& st) {
    std::memset(st.text, ' ', stmt_text_size);
    st.text[stmt_text_size] = 0;
    st.original_length = 0;
}

// Reads one physical line of the workstation file into the statement
// record: cut at column 80, blank-padded; a line end is LF, CR LF or a lone
// CR. False at the end of the file or on a read error.
bool read_file_line(run_context& rc) {
    source_state& s = rc.src;
    if (s.file == nullptr || s.file_status != 2) return false;
    if (!s.bom_checked) {
        s.bom_checked = true;
        // A byte-order mark at the start is skipped; anything else is the
        // first line.
        if (s.buffer_pos == s.buffer_end && !refill(s)) return false;
        if (s.buffer_end - s.buffer_pos >= 3 && std::memcmp(s.file_buffer.get() + s.buffer_pos, "\xEF\xBB\xBF", 3) == 0)
            s.buffer_pos += 3;
    }

    // Room for a line of 103 columns of UTF-8 characters. A line that lies
    // whole in the block is taken from there; one that goes on into the next
    // block is gathered here.
    char line[stmt_text_size * 4];
    const char* data = line;
    int length = 0;
    bool got_any = false;
    bool line_end = false;
    // Up to 103 characters; a longer physical line is read on and discarded.
    for (bool first = true;; first = false) {
        if (s.buffer_pos == s.buffer_end && !refill(s)) break;
        const char* from = s.file_buffer.get() + s.buffer_pos;
        const char* end = s.file_buffer.get() + s.buffer_end;
        const char* p = line_end_in(from, end);
        got_any = true;
        std::size_t n = static_cast<std::size_t>(p - from);
        if (first && p != end && !(*p == '\r' && p + 1 == end)) {
            data = from;
            length = static_cast<int>(std::min(n, sizeof line));
        } else {
            std::size_t take = std::min(sizeof line - static_cast<std::size_t>(length), n);
            std::memcpy(line + length, from, take);
            length += static_cast<int>(take);
        }
        s.buffer_pos = static_cast<std::size_t>(p - s.file_buffer.get());
        if (p == end) continue;
        line_end = true;
        ++s.buffer_pos;
        if (*p == '\r' && peek_byte(s) == '\n') ++s.buffer_pos;
        break;
    }
    if (s.file_status == 3) return false;
    if (!got_any) return false;
    // A lone end-of-file byte (0x1A) after the last line marks the end.
    if (!line_end && length > 0) {
        bool all_eof = true;
        for (int i = 0; i < length; ++i) all_eof = all_eof && data[i] == '\x1a';
        if (all_eof) return false;
    }
    source_stmt& st = s.stmt;
    fill_blanks(st);
    std::string columns;
    if (has_high_bit(data, static_cast<std::size_t>(length)) &&
        utf8_host_columns(std::string_view(data, static_cast<std::size_t>(length)), columns)) {
        std::memcpy(st.text, columns.data(), std::min<std::size_t>(columns.size(), 80));
        st.original_length = static_cast<uint16_t>(std::min<std::size_t>(length, sizeof st.original));
        std::memcpy(st.original, data, st.original_length);
    } else {
        std::memcpy(st.text, data, static_cast<std::size_t>(std::min(length, 80)));
    }
    return true;
}

bool read_editor_line(run_context& rc) {
    source_state& s = rc.src;
    const edit_api& api = rc.drv.edit;
    auto* line = static_cast<EditLine*>(s.editor_line);
    while (line != nullptr && api.is_show_line != nullptr && api.is_show_line(line) != 0) line = line->next;
    if (line == nullptr || api.query_text == nullptr) {
        s.editor_line = nullptr;
        return false;
    }
    uint16_t length = 0;
    const char* text = nullptr;
    api.query_text(rc.drv.editor, line, &length, &text);
    source_stmt& st = s.stmt;
    fill_blanks(st);
    if (text != nullptr) std::memcpy(st.text, text, std::min<std::size_t>(length, stmt_text_size));
    s.editor_line = line->next;
    return true;
}

}  // namespace

void end_copy_member(run_context& rc) {
    source_state& s = rc.src;
    copy_member_close(rc);
    write_event_fileend(rc, s.copy_file_number, s.stmt.stmt_no % copy_block);
    s.kind = s.saved_kind;
    s.stmt.in_copy = false;
    s.stmt.stmt_no = s.saved_stmt_no;
}

namespace {

void read_error(run_context& rc) {
    source_state& s = rc.src;
    clear_slots(rc);
    issue_msg(rc, msg::source_read_failed, 0, 0, s.stmt.stmt_no);
    flush_messages(rc);
    s.end_of_specs = true;
    s.end_of_source = true;
    abort_run(rc, 2);
}

bool cols_equal(const source_stmt& st, int first, std::string_view text) {
    return std::memcmp(st.text + first - 1, text.data(), text.size()) == 0;
}

bool all_blank(const source_stmt& st, int first, int last) {
    for (int c = first; c <= last; ++c)
        if (st.text[c - 1] != ' ') return false;
    return true;
}

}  // namespace

bool take_line_number(run_context& rc) {
    source_state& s = rc.src;
    if ((s.stmt.stmt_no + 1) % copy_block != 0) {
        ++s.stmt.stmt_no;
        return true;
    }
    // A block holds 99999 lines: a longer member cannot be numbered on, so
    // the rest of it is not read.
    clear_slots(rc);
    issue_msg(rc, msg::member_too_long, 0, 0, s.stmt.stmt_no);
    if (s.kind == source_kind::copy_member) {
        end_copy_member(rc);
    } else {
        s.end_of_specs = true;
        s.end_of_source = true;
    }
    return false;
}

void prologue_if_first(run_context& rc) {
    source_state& s = rc.src;
    if (s.prologue_done) return;
    s.prologue_done = true;
    list_prologue(rc);
    flush_messages(rc);
    rc.drv.run_phase = 1;
    if (listing_on_for_line(rc)) new_page(rc);
}

namespace {

void check_order(run_context& rc) {
    source_state& s = rc.src;
    char form = s.stmt.text[5];
    std::size_t found = form == 0 ? std::string_view::npos : spec_order.find(form, static_cast<std::size_t>(s.order_pos));
    ++s.spec_statements;
    if (found == std::string_view::npos) {
        list_statement(rc);
        clear_slots(rc);
        issue_msg(rc, msg::form_type_out_of_sequence, 5, 1);
        return;  // skipped
    }
    int pos = static_cast<int>(found);
    if (pos > s.order_pos) s.order_pos = pos == order_l ? order_e : pos;
    s.stmt.pending = true;
}

// ---- /COPY --------------------------------------------------------------

constexpr std::string_view name_first = "ABCDEFGHIJKLMNOPQRSTUVWXYZ@$#";
constexpr std::string_view name_rest = "ABCDEFGHIJKLMNOPQRSTUVWXYZ@$#0123456789_.";
constexpr std::string_view quoted_chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZ@$#0123456789_.abcdefghijklmnopqrstuvwxyz";

// Scans one name of a /COPY operand starting at text[pos]; false when it is
// not a valid plain or quoted name.
bool scan_copy_name(const char* text, int& pos, int limit, std::string& name) {
    name.clear();
    if (pos >= limit) return false;
    if (text[pos] == '"') {
        int p = pos + 1;
        while (p < limit && text[p] != '"') {
            if (quoted_chars.find(text[p]) == std::string_view::npos) return false;
            ++p;
        }
        if (p >= limit) return false;
        int length = p - pos + 1;
        if (length > 10 || length < 3) return false;
        name.assign(text + pos, static_cast<std::size_t>(length));
        pos = p + 1;
        return true;
    }
    if (name_first.find(text[pos]) == std::string_view::npos) return false;
    int p = pos + 1;
    while (p < limit && name_rest.find(text[p]) != std::string_view::npos) ++p;
    if (p - pos > 10) return false;
    name.assign(text + pos, static_cast<std::size_t>(p - pos));
    pos = p;
    return true;
}

void copy_directive(run_context& rc) {
    source_state& s = rc.src;
    source_stmt& st = s.stmt;
    list_statement(rc);
    ++s.spec_statements;
    if (s.kind == source_kind::copy_member) {
        clear_slots(rc);
        issue_msg(rc, msg::copy_inside_copy, 6, 5);
        return;
    }

    // The operand: MBR, FILE,MBR or LIB/FILE,MBR from column 13.
    const char* text = st.text;
    constexpr int limit = 80;
    int pos = 12;
    std::string first, second, third;
    copy_member_ref ref{"*LIBL", "QRPGSRC", ""};
    int form = 0;
    bool valid = scan_copy_name(text, pos, limit, first);
    if (valid) {
        char next = pos < limit ? text[pos] : ' ';
        if (next == ' ') {
            form = 1;
            ref.member = first;
        } else if (next == ',') {
            ++pos;
            valid = scan_copy_name(text, pos, limit, second) && (pos >= limit || text[pos] == ' ');
            form = 2;
            ref.file = first;
            ref.member = second;
        } else if (next == '/') {
            ++pos;
            valid = scan_copy_name(text, pos, limit, second) && pos < limit && text[pos] == ',';
            if (valid) {
                ++pos;
                valid = scan_copy_name(text, pos, limit, third) && (pos >= limit || text[pos] == ' ');
            }
            form = 3;
            ref.library = first;
            ref.file = second;
            ref.member = third;
        } else {
            valid = false;
        }
    }
    auto saa_flag = [&] {
        if (!rc.opt.saaflag) return;
        if (form == 1 && ref.member.size() <= 8) return;
        clear_slots(rc);
        issue_msg(rc, msg::saa_copy_form, 12, 38);
    };
    if (!valid) {
        clear_slots(rc);
        issue_msg(rc, msg::copy_operand_invalid, 12, 38);
        return;
    }
    for (int p = pos; p < 49; ++p) {
        if (text[p] != ' ') {
            clear_slots(rc);
            issue_msg(rc, msg::copy_operand_trailing, p, 49 - p);
            saa_flag();
            return;
        }
    }
    if (s.external_formats + s.copies_included >= 1295) {
        clear_slots(rc);
        issue_msg(rc, msg::too_many_formats_and_copies);
        saa_flag();
        return;
    }

    copy_member_info info;
    int status = copy_member_open(rc, ref, info);
    if (status != 0 && status != 14) {
        if (!(rc.opt.cache && !rc.opt.refresh)) {
            bool not_found = (status >= 7 && status <= 10) || (status >= 15 && status <= 18);
            if (!not_found) {
                clear_slots(rc);
                issue_msg(rc, status == 1 ? msg::host_unreachable : msg::host_refused);
                flush_messages(rc);
                abort_run(rc, 8);
            }
        }
        clear_slots(rc);
        issue_msg(rc, msg::copy_member_not_found, 12, 38);
        saa_flag();
        return;
    }

    ++s.copies_included;
    clear_slots(rc);
    set_slot(rc, 1, ref.member);
    set_slot(rc, 2, ref.file);
    set_slot(rc, 3, info.library.empty() ? ref.library : info.library);
    list_text(rc, text::copy_member_follows);
    clear_slots(rc);
    if (status == 14) issue_msg(rc, msg::copy_member_warning);
    saa_flag();

    // Copy mode: the member's lines are numbered in a block of their own.
    uint32_t including = st.stmt_no;
    s.saved_stmt_no = st.stmt_no;
    s.saved_kind = s.kind;
    s.kind = source_kind::copy_member;
    s.copy_base += copy_block;
    st.stmt_no = s.copy_base;
    st.in_copy = true;
    s.copy_file_number = s.copy_base / copy_block + 1;
    s.copy_first_request = 1;
    s.copy_path = info.path;
    std::string lib = info.library.empty() ? ref.library : info.library;
    std::string name = "<" + rc.drv.system_name + ">" + lib + "/" + ref.file + "(" + ref.member + ")";
    write_event_fileid(rc, s.copy_file_number, including, name, info.timestamp);
    rc.drv.event_files[s.copy_file_number].second = info.path;
    if (rc.drv.on_copy_member && !info.path.empty()) rc.drv.on_copy_member(s.copy_file_number, info.path);
}

void directive(run_context& rc) {
    source_state& s = rc.src;
    source_stmt& st = s.stmt;
    int length = 0;
    while (6 + length < 80 && st.text[6 + length] != ' ') ++length;
    std::string_view word(st.text + 6, static_cast<std::size_t>(length));

    if (word == "/COPY") {
        copy_directive(rc);
        return;
    }
    if (word == "/TITLE") {
        rc.lst.title.assign(st.text + 13, 61);
        while (!rc.lst.title.empty() && rc.lst.title.back() == ' ') rc.lst.title.pop_back();
        if (listing_on_for_line(rc) && s.prologue_done) {
            flush_messages(rc);
            new_page(rc);
        }
        return;
    }
    if (word == "/EJECT") {
        if (!all_blank(st, 13, 74)) {
            list_statement(rc);
            clear_slots(rc);
            issue_msg(rc, msg::eject_trailing, 12, 62);
        }
        if (listing_on_for_line(rc)) {
            flush_messages(rc);
            new_page(rc);
        }
        return;
    }
    if (word == "/SPACE") {
        int lines = 0;
        bool ok = true;
        int c = 14;
        while (c <= 16 && st.col(c) >= '0' && st.col(c) <= '9') lines = lines * 10 + (st.col(c++) - '0');
        while (c <= 16 && st.col(c) == ' ') ++c;
        if (c <= 16) ok = false;
        if (all_blank(st, 14, 16)) lines = 1;
        else if (!ok || lines < 1 || lines > 112) {
            lines = 1;
            ok = false;
        }
        if (!ok) {
            list_statement(rc);
            clear_slots(rc);
            issue_msg(rc, msg::space_value_invalid, 13, 3);
        }
        if (listing_on_for_line(rc)) {
            flush_messages(rc);  // the line's own message stays with it, above the space
            add_space(rc, lines);
        }
        return;
    }
    list_statement(rc);
    clear_slots(rc);
    issue_msg(rc, msg::directive_unknown, 6, length);
}

}  // namespace

bool open_source(run_context& rc, const std::string& source_name) {
    source_state& s = rc.src;
    if (rc.drv.editor != nullptr) {
        s.kind = source_kind::editor;
        s.editor_line = rc.drv.editor->first_line;
        return true;
    }
    struct stat info {};
    // Only a regular file: opening a named pipe without a writer, or
    // reading a terminal, would wait for ever.
    if (source_name.empty() || ::stat(source_name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    s.file = std::fopen(source_name.c_str(), "rb");
    if (s.file == nullptr) return false;
    // The file is read a block at a time into the run's own buffer; the
    // first block is also the probe.
    std::setvbuf(s.file, nullptr, _IONBF, 0);
    if (s.file_buffer == nullptr) s.file_buffer.reset(new char[read_block_size]);
    std::size_t n = std::fread(s.file_buffer.get(), 1, read_block_size, s.file);
    // A file that is mostly control bytes is no source member.
    std::size_t probed = std::min(n, probe_size);
    std::size_t control = 0;
    for (std::size_t i = 0; i < probed; ++i) {
        unsigned char c = static_cast<unsigned char>(s.file_buffer[i]);
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1a && c != 14 && c != 15 &&
             c != 30 && c != 31) ||
            c == 0x7f)
            ++control;
    }
    if (std::ferror(s.file) || (probed >= 64 && control * 4 > probed)) {
        std::fclose(s.file);
        s.file = nullptr;
        return false;
    }
    s.buffer_pos = 0;
    s.buffer_end = n;
    s.kind = source_kind::file;
    s.file_status = 2;
    return true;
}

void close_source(run_context& rc) {
    source_state& s = rc.src;
    if (s.kind == source_kind::copy_member) copy_member_close(rc);
    if (s.file != nullptr) std::fclose(s.file);
    s.file = nullptr;
    s.kind = source_kind::none;
}

bool read_line(run_context& rc) {
    source_state& s = rc.src;
    for (;;) {
        if (s.end_of_source) return false;
        bool got = false;
        switch (s.kind) {
            case source_kind::editor: got = read_editor_line(rc); break;
            case source_kind::file:
                got = read_file_line(rc);
                if (!got && s.file_status == 3) read_error(rc);
                break;
            case source_kind::copy_member: {
                std::string record;
                int status = copy_member_read(rc, record);
                if (status == 0) {
                    s.copy_first_request = 0;
                    fill_blanks(s.stmt);
                    std::string columns;
                    if (utf8_host_columns(record, columns)) {
                        s.stmt.original_length =
                            static_cast<uint16_t>(std::min(record.size(), sizeof s.stmt.original));
                        std::memcpy(s.stmt.original, record.data(), s.stmt.original_length);
                        record = std::move(columns);
                    }
                    std::memcpy(s.stmt.text, record.data(), std::min<std::size_t>(record.size(), stmt_text_size));
                    s.stmt.in_copy = true;
                    return true;
                }
                bool empty = s.copy_first_request != 0;
                end_copy_member(rc);
                if (status != 13) read_error(rc);
                if (empty) {
                    clear_slots(rc);
                    issue_msg(rc, msg::copy_member_empty);
                }
                continue;  // the next line of the including source
            }
            case source_kind::none: break;
        }
        if (got) {
            s.stmt.in_copy = false;
            return true;
        }
        s.end_of_specs = true;
        s.end_of_source = true;
        return false;
    }
}

void next_statement(run_context& rc) {
    source_state& s = rc.src;
    source_stmt& st = s.stmt;
    while (!st.pending && !s.end_of_specs) {
        if (!read_line(rc)) return;
        ++s.records_read;
        if (!take_line_number(rc)) continue;
        prologue_if_first(rc);

        if (cols_equal(st, 1, "** ") || cols_equal(st, 1, "**FTRANS       ") || cols_equal(st, 1, "**ALTSEQ       ") ||
            cols_equal(st, 1, "**CTDATA ")) {
            s.end_of_specs = true;
            return;
        }
        bool comment = st.col(7) == '*' || (st.col(6) == 'C' && st.col(7) == '+' && st.col(8) == ' ') ||
                       cols_equal(st, 7, "/EXEC SQL") || cols_equal(st, 7, "/END-EXEC");
        if (comment) {
            ++s.comment_lines;
            list_statement(rc);
            continue;
        }
        if (st.col(7) == '/') {
            directive(rc);
            continue;
        }
        check_order(rc);
    }
}

char pending_form_type(run_context& rc) {
    if (!rc.src.stmt.pending) next_statement(rc);
    return rc.src.stmt.pending ? rc.src.stmt.text[5] : 0;
}

}  // namespace zelt
