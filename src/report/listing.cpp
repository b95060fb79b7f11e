#include "report/listing.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "driver/run_context.hpp"
#include "driver/run_control.hpp"
#include "source/utf8_columns.hpp"

namespace zelt {

namespace {

constexpr int wrap_width = 131;

std::string fetch_listing_text(run_context& rc, const text_id& id) {
    msg_text t = message_text(rc, msg_family::listing, id.number);
    if (!t.ok) {
        set_slot(rc, 1, t.text);
        issue_msg(rc, msg::message_file_failed, 0, 0, 0);  // ends the run
    }
    return t.text;
}

// The listing could not be written: it is closed and the run ends with
// message 3.
void listing_failed(run_context& rc) {
    listing_state& l = rc.lst;
    std::fclose(l.stream);
    l.stream = nullptr;
    l.open = false;
    l.unwritten.clear();
    clear_slots(rc);
    issue_msg(rc, msg::listing_write_failed, 0, 0, rc.src.stmt.stmt_no);
}

bool write_unwritten(listing_state& l) {
    bool ok = std::fwrite(l.unwritten.data(), 1, l.unwritten.size(), l.stream) == l.unwritten.size() &&
              std::fflush(l.stream) == 0;
    l.unwritten.clear();
    return ok;
}

// Writes text and a line end to the listing; a failure closes it and ends
// the run with message 3.
void write_raw(run_context& rc, std::string_view text) {
    listing_state& l = rc.lst;
    if (!l.open || l.stream == nullptr) return;
    if (l.block_size > 0) {
        // A block at a time; every block is checked when it is written,
        // and the last one before the run completes (finish_listing).
        l.unwritten.append(text);
        l.unwritten.push_back('\n');
        if (l.unwritten.size() >= l.block_size && !write_unwritten(l)) listing_failed(rc);
        return;
    }
    // Each line goes to the file at once: a buffered line that fails only
    // when the stream is closed would be lost without a word.
    bool ok = std::fwrite(text.data(), 1, text.size(), l.stream) == text.size() && std::fputc('\n', l.stream) != EOF &&
              std::fflush(l.stream) == 0;
    if (!ok) listing_failed(rc);
}

std::string cut132(std::string_view s) { return std::string(s.substr(0, std::min<std::size_t>(s.size(), 132))); }

bool in_data_section(const run_context& rc) { return rc.drv.run_phase == 3 && rc.lst.data_section; }

void choose_spec_headings(run_context& rc, bool calc) {
    listing_state& l = rc.lst;
    l.calc_headings = calc;
    l.col_heading1 = fetch_listing_text(rc, calc ? text::calc_heading1 : text::spec_heading1);
    l.col_heading2 = fetch_listing_text(rc, calc ? text::calc_heading2 : text::spec_heading2);
}

void print_statement_text(run_context& rc, const std::string& line) {
    print_line(rc, line);
    if (rc.lst.ecd != nullptr) {
        if (std::fwrite(line.data(), 1, line.size(), rc.lst.ecd) != line.size() || std::fputc('\n', rc.lst.ecd) == EOF ||
            std::fflush(rc.lst.ecd) != 0) {
            std::fclose(rc.lst.ecd);  // the copy stops silently
            rc.lst.ecd = nullptr;
        }
    }
}

bool is_shift_out(char c) { return c == 14 || c == 30; }

// The line's own UTF-8 text when the statement was read from one and
// still holds it (a line made later in the same record does not).
bool utf8_original(const source_stmt& st, std::string& original) {
    if (st.original_length == 0) return false;
    std::string_view bytes(st.original, st.original_length);
    std::string columns;
    if (!utf8_host_columns(bytes, columns)) return false;
    std::size_t n = std::min<std::size_t>(columns.size(), 80);
    if (std::memcmp(columns.data(), st.text, n) != 0) return false;
    original.assign(bytes);
    return true;
}
bool is_shift_in(char c) { return c == 15 || c == 31; }

}  // namespace

bool listing_open(const run_context& rc) { return rc.lst.open; }

bool listing_on_for_line(const run_context& rc) {
    if (!rc.lst.open) return false;
    return rc.src.stmt.in_copy ? rc.opt.copy_listing : rc.opt.source_listing;
}

void open_listing(run_context& rc) {
    listing_state& l = rc.lst;
    l.open = false;
    if (!rc.opt.source_listing && !rc.opt.xref && !rc.opt.copy_listing) return;
    char date[16], time[16];
    std::snprintf(date, sizeof date, "%02d/%02d/%02d", rc.drv.month % 100, rc.drv.day % 100, rc.drv.year % 100);
    std::snprintf(time, sizeof time, "%02d:%02d:%02d", rc.drv.hour % 100, rc.drv.minute % 100, rc.drv.second % 100);
    l.date_text = date;
    l.time_text = time;
    char saved[subst_size];
    std::memcpy(saved, rc.msg.subst, sizeof saved);
    clear_slots(rc);
    set_slot(rc, 1, rc.drv.short_member_name);
    set_slot(rc, 2, l.date_text);
    set_slot(rc, 3, l.time_text);
    set_slot(rc, 4, "%");
    l.heading = fetch_listing_text(rc, text::page_heading);
    clear_slots(rc);
    choose_spec_headings(rc, false);
    std::memcpy(rc.msg.subst, saved, sizeof saved);
    l.page_length = rc.opt.page_length;
    l.page_number = 0;
    l.lines_on_page = l.page_length;
    l.pending_space = 0;
    l.page_just_started = false;
    l.stream = rc.drv.listing_path.empty() ? nullptr : std::fopen(rc.drv.listing_path.c_str(), "wb");
    if (l.stream == nullptr) {
        clear_slots(rc);
        set_slot(rc, 1, rc.drv.listing_path);
        issue_msg(rc, msg::source_not_opened, 0, 0, 0);
        return;
    }
    l.open = true;
    if (rc.opt.lstecd && !rc.drv.ecd_path.empty()) rc.lst.ecd = std::fopen(rc.drv.ecd_path.c_str(), "wb");
}

void finish_listing(run_context& rc) {
    listing_state& l = rc.lst;
    if (!l.open || l.stream == nullptr || l.unwritten.empty()) return;
    if (!write_unwritten(l)) listing_failed(rc);
}

void close_listing(run_context& rc) {
    listing_state& l = rc.lst;
    // After an early end the lines held so far still go to the file: the
    // run's result already tells that it did not complete.
    if (l.stream != nullptr && !l.unwritten.empty()) write_unwritten(l);
    l.unwritten.clear();
    l.unwritten.shrink_to_fit();
    if (l.stream != nullptr) std::fclose(l.stream);
    l.stream = nullptr;
    l.open = false;
    if (l.ecd != nullptr) std::fclose(l.ecd);
    l.ecd = nullptr;
}

void add_space(run_context& rc, int lines) {
    if (lines > 0) rc.lst.pending_space += lines;
}

void new_page(run_context& rc) {
    listing_state& l = rc.lst;
    if (!l.open) return;
    bool section = rc.drv.run_phase == 1 || in_data_section(rc);
    int own_space = section ? 2 : 1;
    if (l.page_just_started && l.pending_space <= own_space && l.title == l.page_title) return;

    ++l.page_number;
    std::string heading = l.heading;
    std::size_t slot = heading.rfind('%');
    std::string number = std::to_string(l.page_number);
    if (slot != std::string::npos)
        heading.replace(slot, 1, number);
    else
        heading += number;
    if (!l.title.empty()) {
        write_raw(rc, "\f" + cut132(l.title));
        write_raw(rc, cut132(heading));
        l.lines_on_page = 2;
    } else {
        write_raw(rc, "\f" + cut132(heading));
        l.lines_on_page = 1;
    }
    l.pending_space = 0;
    if (section) {
        const bool data = in_data_section(rc);
        std::string h1 = data ? fetch_listing_text(rc, text::data_heading1) : l.col_heading1;
        std::string h2 = data ? fetch_listing_text(rc, text::data_heading2) : l.col_heading2;
        write_raw(rc, "");
        write_raw(rc, cut132(h1));
        write_raw(rc, cut132(h2));
        l.lines_on_page += 3;
        bool& due = data ? l.data_subheading_due : l.spec_subheading_due;
        if (due) {
            due = false;
            write_raw(rc, cut132(fetch_listing_text(rc, data ? text::data_subheading : text::source_subheading)));
            ++l.lines_on_page;
            l.pending_space = 1;
        }
    } else {
        l.pending_space = 1;
    }
    l.page_just_started = true;
    l.page_title = l.title;
}

void eject(run_context& rc) {
    rc.lst.page_just_started = false;
    new_page(rc);
}

void print_line(run_context& rc, std::string_view text) {
    if (stop_requested(rc)) abort_run(rc, 10);
    listing_state& l = rc.lst;
    if (!l.open) return;
    if (l.force_new_page) {
        l.force_new_page = false;
        eject(rc);
    }
    if (l.lines_on_page + l.pending_space + 1 > l.page_length) new_page(rc);
    for (; l.pending_space > 0; --l.pending_space) {
        write_raw(rc, "");
        ++l.lines_on_page;
    }
    write_raw(rc, text);
    ++l.lines_on_page;
    l.page_just_started = false;
}

std::vector<std::string> wrap_lines(std::string_view prefix, std::string_view text) {
    std::vector<std::string> lines;
    std::size_t room = prefix.size() < wrap_width ? wrap_width - prefix.size() : 1;
    std::string indent(prefix.size(), ' ');
    bool first = true;
    do {
        std::string_view piece = text.substr(0, std::min(room, text.size()));
        if (piece.size() < text.size()) {
            std::size_t blank = piece.rfind(' ');
            if (blank != std::string_view::npos && blank > 0) piece = piece.substr(0, blank);
        }
        std::string line = std::string(first ? prefix : std::string_view(indent)) + std::string(piece);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(std::move(line));
        text.remove_prefix(piece.size());
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        first = false;
    } while (!text.empty());
    return lines;
}

void print_wrapped(run_context& rc, std::string_view prefix, std::string_view text) {
    if (!rc.lst.open) {
        // Nothing is written: only the stop request print_line would see.
        if (stop_requested(rc)) abort_run(rc, 10);
        return;
    }
    for (const std::string& line : wrap_lines(prefix, text)) print_line(rc, line);
}

bool keep_together(run_context& rc, int lines) {
    listing_state& l = rc.lst;
    if (!l.open || l.page_just_started) return false;
    if (l.force_new_page) return false;  // the next line starts a page anyway
    if (l.lines_on_page + l.pending_space + lines <= l.page_length) return false;
    new_page(rc);
    return true;
}

namespace {

// Trailing blanks go, but never the statement number and its blanks.
void trim_listed_line(std::string& line) {
    std::size_t last = line.find_last_not_of(' ');
    line.resize(std::max(std::min(line.size(), std::size_t{10}), last == std::string::npos ? 0 : last + 1));
}

}  // namespace

std::string format_statement_line(const run_context& rc) {
    const source_stmt& st = rc.src.stmt;
    // The statement number right-aligned in 8 positions (wider when it
    // needs more), then two blanks.
    char digits[20];
    std::size_t count = 0;
    for (uint64_t v = st.stmt_no; count == 0 || v != 0; v /= 10) digits[count++] = static_cast<char>('0' + v % 10);
    std::string line;
    line.reserve(128 + 18);
    if (count < 8) line.append(8 - count, ' ');
    while (count > 0) line.push_back(digits[--count]);
    line.append(2, ' ');
    if (rc.src.end_of_specs) {
        if (std::string original; utf8_original(st, original))
            line += utf8_columns_text(original, 1, 80);
        else
            line.append(st.text, 80);
        trim_listed_line(line);
        return line;
    }
    const listing_state& l = rc.lst;
    // An indented calculation line is 18 columns longer.
    const std::size_t shift = l.indented_line ? 18 : 0;
    const std::size_t shown = 69 + shift;  // columns 6-74 (6-92)
    line.resize(106 + shift, ' ');
    std::memcpy(line.data() + 10, st.text + 5, shown);  // at positions 11-79 (11-97)
    // Double-byte text cut at the last shown column is closed there and
    // reopened before its continuation at position 101 (119).
    char open_shift = 0;
    bool controls = false;  // shift characters are control characters: most lines have none
    for (std::size_t c = 0; c < 5 + shown; ++c) controls |= static_cast<unsigned char>(st.text[c]) < 0x20;
    for (std::size_t c = 0; controls && c < 5 + shown; ++c) {
        if (is_shift_out(st.text[c])) open_shift = st.text[c];
        else if (is_shift_in(st.text[c])) open_shift = 0;
    }
    if (!l.indent_field1.empty()) std::memcpy(line.data() + 80 + shift, l.indent_field1.data(), std::min<std::size_t>(5, l.indent_field1.size()));
    if (!l.indent_field2.empty()) std::memcpy(line.data() + 87 + shift, l.indent_field2.data(), std::min<std::size_t>(4, l.indent_field2.size()));
    std::memcpy(line.data() + 93 + shift, st.text, 5);                 // columns 1-5 at positions 94-98
    std::memcpy(line.data() + 100 + shift, st.text + 74 + shift, 6);   // columns 75-80 at positions 101-106
    if (open_shift != 0) {
        line[79 + shift] = open_shift == 14 ? 15 : 31;
        line[99 + shift] = open_shift;
    }
    if (std::string original; shift == 0 && utf8_original(st, original)) {
        // A line read as UTF-8 is listed in its own characters, column for
        // column; its double-byte text needs no shift characters.
        line = line.substr(0, 10) + utf8_columns_text(original, 6, 74) + line.substr(79, 14) +
               utf8_columns_text(original, 1, 5) + "  " + utf8_columns_text(original, 75, 80);
    }
    trim_listed_line(line);
    return line;
}

void list_statement(run_context& rc) {
    flush_messages(rc);
    listing_state& l = rc.lst;
    if (!l.open) return;  // nothing to format without a listing
    std::string line = format_statement_line(rc);
    bool show = listing_on_for_line(rc);
    if (show && rc.opt.source_listing && !rc.src.end_of_specs) {
        char form = rc.src.stmt.text[5];
        if (form != ' ' && form != l.last_form_type) {
            l.last_form_type = form;
            add_space(rc, 2);
            bool calc = form == 'C' && !rc.opt.indent.empty();
            bool changed = calc != l.calc_headings;
            if (changed) choose_spec_headings(rc, calc);
            if (!(l.page_just_started && !changed)) {
                if (l.page_length - (l.lines_on_page + l.pending_space) < 5) {
                    new_page(rc);
                } else {
                    print_line(rc, cut132(l.col_heading1));
                    print_line(rc, cut132(l.col_heading2));
                }
            }
        }
    }
    l.statement_line = line;
    l.statement_line_valid = true;
    l.statement_line_printed = show;
    if (show) print_statement_text(rc, line);
}

void print_statement_line(run_context& rc) {
    listing_state& l = rc.lst;
    if (!l.statement_line_valid) return;
    print_statement_text(rc, l.statement_line);
    l.statement_line_printed = true;
}

void print_unlisted_statement(run_context& rc) {
    listing_state& l = rc.lst;
    if (l.statement_line_valid && !l.statement_line_printed) print_statement_line(rc);
}

void list_text(run_context& rc, const text_id& id) {
    // A text whose inserts (a long source path, say) take it past the 132
    // columns of the listing goes on in further lines, as messages do.
    std::string text = fetch_listing_text(rc, id);
    if (text.size() <= 132)
        print_line(rc, text);
    else
        print_wrapped(rc, "", text);
}

void list_prologue(run_context& rc) {
    if (!rc.lst.open) return;
    new_page(rc);
    clear_slots(rc);
    list_text(rc, text::listing_title);
    set_slot(rc, 1, rc.drv.source_name);
    list_text(rc, text::source_name);
    const options_state& o = rc.opt;
    auto flag = [](bool on, const char* name) {
        return std::string(on ? "" : "NO") + name + "  ";
    };
    std::string first = flag(o.source_listing, "SOURCE") + flag(o.xref, "XREF") + flag(o.copy_listing, "SHOWCOPY") +
                        flag(o.seclvl, "SECLVL") + flag(o.optimize, "OPTIMIZE") + flag(o.term, "TERM") +
                        flag(o.test, "TEST") + flag(o.cache, "CACHE") + "GENLVL:" + std::to_string(o.genlvl);
    std::string second = o.saaflag ? "SAAFLAG  " : "NOSAAFLAG";
    second += "  LINECOUNT:" + std::to_string(o.page_length);
    second += o.indent.empty() ? "  NOINDENT" : "  INDENT:'" + o.indent + "'";
    second += "  SRTSEQ:";
    if (!o.srtseq_lib.empty()) second += o.srtseq_lib + "/";
    second += o.srtseq;
    second += "  LANGID:" + o.langid;
    clear_slots(rc);
    set_slot(rc, 1, first);
    list_text(rc, text::options_in_force);
    set_slot(rc, 1, second);
    list_text(rc, text::options_continued);
    clear_slots(rc);
}

void message_summary(run_context& rc) {
    if (rc.msg.issued.empty()) return;
    if (!rc.lst.open) return;
    std::map<int, int> counts;
    for (int32_t n : rc.msg.issued) ++counts[n];
    new_page(rc);
    for (const auto& [number, count] : counts) {
        clear_slots(rc);
        msg_text t = message_text(rc, msg_family::plain, number);
        if (!t.ok) {
            set_slot(rc, 1, t.text);
            issue_msg(rc, msg::message_file_failed, 0, 0, 0);
        }
        char id[16], marker[2] = {listing_marker(rc, t.severity), 0}, cnt[16];
        std::snprintf(id, sizeof id, "GRPF%04d", t.number);
        std::snprintf(cnt, sizeof cnt, "%4i", count);
        set_slot(rc, 1, id);
        set_slot(rc, 2, marker);
        set_slot(rc, 3, cnt);
        list_text(rc, t.severity != 0 ? text::summary_error_line : text::summary_info_line);
        clear_slots(rc);
        print_wrapped(rc, fetch_listing_text(rc, text::summary_text) + " ", t.text);
        if (rc.opt.seclvl) {
            print_wrapped(rc, fetch_listing_text(rc, text::summary_cause) + " ", t.text);
            clear_slots(rc);
            msg_text again = message_text(rc, msg_family::plain, number);
            print_wrapped(rc, fetch_listing_text(rc, text::summary_recovery) + " ", again.text);
        }
    }
    clear_slots(rc);
}

void final_summary(run_context& rc) {
    if (!rc.lst.open) return;
    const message_state& m = rc.msg;
    const source_state& s = rc.src;
    new_page(rc);
    clear_slots(rc);
    list_text(rc, text::final_summary);
    list_text(rc, text::message_totals);
    list_text(rc, text::class_legend);
    char counts[160];
    std::snprintf(counts, sizeof counts, "%8d %8d %8d %8d %8d %8d %8d", m.message_count, m.class_count[0],
                  m.class_count[1], m.class_count[2], m.class_count[3], m.class_count[4], m.class_count[5]);
    list_text(rc, text::class_heading);
    set_slot(rc, 1, counts);
    list_text(rc, text::class_counts);
    const std::pair<const text_id&, uint32_t> figures[] = {{text::records_read, s.records_read},
                                                            {text::spec_statements, s.spec_statements},
                                                            {text::data_records, s.data_records},
                                                            {text::comment_lines, s.comment_lines}};
    for (const auto& [label, figure] : figures) {
        char number[24];
        std::snprintf(number, sizeof number, "%lu", static_cast<unsigned long>(figure));
        set_slot(rc, 1, number);
        list_text(rc, label);
    }
    if (!m.issued.empty()) {
        add_space(rc, 1);
        char marker[2] = {listing_marker(rc, m.highest_severity), 0};
        set_slot(rc, 1, marker);
        list_text(rc, text::highest_severity);
    }
    add_space(rc, 2);
    clear_slots(rc);
    list_text(rc, text::verification_ended);
}

}  // namespace zelt
