#include "external/input_lines.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dictionary/dictionary.hpp"
#include "driver/run_context.hpp"
#include "driver/run_control.hpp"
#include "external/external_fields.hpp"
#include "external/host_boundary.hpp"
#include "specs/file_keywords.hpp"
#include "util/text.hpp"

namespace zelt {

namespace {

constexpr int max_position = 9999;
constexpr int description_columns = 23;

generated_queue& queue(run_context& rc) { return rc.specs.input.queue; }

bool cache_only(const run_context& rc) { return rc.opt.cache && !rc.opt.refresh; }

void put(char* text, int column, std::string_view value) {
    std::memcpy(text + column - 1, value.data(), value.size());
}

// A number right-aligned in four columns, blanks before it, as "%4ld"
// writes it (wider when it needs more).
void put_four(char* text, int column, int32_t value) {
    if (value < 0 || value > 9999) {
        char number[16];
        std::snprintf(number, sizeof number, "%4ld", static_cast<long>(value));
        put(text, column, number);
        return;
    }
    char* at = text + column + 2;
    for (int i = 0; i < 4; ++i, --at) {
        *at = i == 0 || value > 0 ? static_cast<char>('0' + value % 10) : ' ';
        value /= 10;
    }
}

// The line of one descriptor, or false when the field gets none.
bool make_line(const field_descriptor& d, const char* prefix, generated_line& line) {
    char format = ' ';
    int32_t bytes = d.length;
    if (d.cls == fd_class_numeric) {
        switch (d.ext_format) {
            case xf_zoned: break;
            case xf_packed:
                format = 'P';
                bytes = d.length / 2 + 1;
                break;
            case xf_binary:
                format = 'B';
                bytes = d.length <= 4 ? 2 : 4;
                break;
            default: return false;  // floating point
        }
    } else if (d.cls == fd_class_character) {
        if (d.unsupported) return false;
    } else {
        return false;
    }
    int32_t to = d.input_end;
    int32_t from = to - bytes + 1;

    char* text = line.text;
    std::memset(text, ' ', 80);
    text[80] = '\0';
    put(text, 1, prefix);
    if (to > max_position || from < 1) {
        // A field line cannot show these positions: a comment line says so.
        char note[80];
        std::snprintf(note, sizeof note, "* %.10s: positions %ld-%ld do not fit a field line", d.name.c_str(),
                      static_cast<long>(from), static_cast<long>(to));
        put(text, 7, std::string_view(note).substr(0, 74));
    } else {
        text[42] = format;
        put_four(text, 44, from);
        put_four(text, 48, to);
        // Decimal positions above 9 do not fit the column: 9 stands there and
        // the scan reports the true number it is handed.
        if (d.cls == fd_class_numeric) text[51] = static_cast<char>('0' + std::min<int>(d.decimals, 9));
        put(text, 53, d.name.size() > 6 ? std::string_view("??????") : std::string_view(d.name));
    }
    int length = 80;
    if (d.has_description) {
        std::string_view description = std::string_view(d.description).substr(0, description_columns);
        put(text, 81, description);
        length += static_cast<int>(description.size());
    }
    text[length] = '\0';
    line.descriptor = const_cast<field_descriptor*>(&d);
    line.length = static_cast<int16_t>(d.length);
    line.decimals = d.decimals;
    line.external_name = d.name;
    return true;
}

void drop_queue(run_context& rc, const char* why) {
    generated_queue& q = queue(rc);
    if (q.lines.empty()) return;
    print_line(rc, why);
    clear_gen_queue(rc);
}

bool same_columns(const char* a, const char* b, int first, int last) {
    return std::memcmp(a + first - 1, b + first - 1, static_cast<std::size_t>(last - first + 1)) == 0;
}

bool blank_columns(const char* text, int first, int last) {
    for (int c = first; c <= last; ++c)
        if (text[c - 1] != ' ') return false;
    return true;
}

uint8_t structure_bit(uint8_t ext_format) {
    switch (ext_format) {
        case xf_date: return dsf_date;
        case xf_time: return dsf_time;
        case xf_timestamp: return dsf_timestamp;
        case xf_varchar: return dsf_varchar;
        case xf_graphic: return dsf_graphic;
        case xf_vargraphic: return dsf_vargraphic;
        default: return 0;
    }
}

const text_id* note_for(uint8_t ext_format) {
    switch (ext_format) {
        case xf_varchar: return &text::note_varying_field;
        case xf_date: return &text::note_date_field;
        case xf_time: return &text::note_time_field;
        case xf_timestamp: return &text::note_timestamp_field;
        case xf_graphic: return &text::note_graphic_field;
        case xf_vargraphic: return &text::note_varying_graphic_field;
        default: return nullptr;
    }
}

// The column groups a field of varying length cannot carry: control level,
// matching field and the three field indicators.
constexpr int refused_groups[][2] = {{59, 60}, {61, 62}, {65, 66}, {67, 68}, {69, 70}};

void print_note(run_context& rc, const field_descriptor* d) {
    if (d == nullptr) return;
    if (const text_id* note = note_for(d->ext_format)) {
        clear_slots(rc);
        list_text(rc, *note);
    }
}

}  // namespace

void clear_gen_queue(run_context& rc) {
    generated_queue& q = queue(rc);
    q.clear();
}

void list_format_heading(run_context& rc, const dict_entry& file, const dict_entry& record) {
    const record_body* rb = std::get_if<record_body>(&record.body);
    std::string host(record.text());
    if (rb != nullptr && rb->extname != nullptr) {
        std::string_view x = rb->extname->text();
        if (!x.empty() && x.front() == '!') x.remove_prefix(1);
        host = std::string(x);
    }
    flush_messages(rc);
    clear_slots(rc);
    set_slot(rc, 1, file.text());
    set_slot(rc, 2, record.text());
    set_slot(rc, 3, host);
    list_text(rc, text::external_format_heading);
    clear_slots(rc);
    if (rb != nullptr && rb->description != nullptr && rb->description[0] != '\0')
        print_line(rc, std::string(15, ' ') + rb->description);
}

void gen_record_lines(run_context& rc, dict_entry& record) {
    drop_queue(rc, "***** Internal error - field extract 1 *****");
    generated_queue& q = queue(rc);
    const dict_entry* file = record.record().file;
    // Without an indicator area of their own, a display file's indicators
    // travel in the record as fields *INxx: they make no lines, and the
    // indicators they stand for are defined.
    const file_body* fb = file != nullptr ? file->file_if() : nullptr;
    bool leave_out_indicators = fb != nullptr && fb->device == DEV_WORKSTN && (fb->allowed_ops & file_allows_noind) == 0;
    for (field_descriptor* d = format_fields(record); d != nullptr; d = d->next) {
        if (leave_out_indicators && d->name.size() >= 3 && d->name.compare(0, 3, "*IN") == 0) {
            int row = d->name.size() == 5 ? indicator_index(std::string_view(d->name).substr(3, 2)) : -1;
            if (row > 0) {
                if (dict_entry* ind = enter_indicator(rc, row, 0, true)) ind->defined = true;
            }
            continue;
        }
        if (d->input_end == 0) continue;
        generated_line line;
        if (!make_line(*d, "EXT  I", line)) continue;
        alloc_poll(rc);
        q.push_back(std::move(line));
    }
    q.current = q.lines.end();
}

bool extract_ds_fields(run_context& rc, std::string_view name, dict_entry& ds, field_descriptor*& list) {
    list = nullptr;
    ds_desc& desc = *ds.field().ds;
    if (!rc.ext.prepared) host_prepare(rc, rc.drv.library, rc.drv.file, rc.drv.member_name);
    std::string library = "*LIBL";
    std::vector<record_format_node> formats;
    int status = host_record_formats(rc, rc.drv.system_name, library, name, formats);
    if (!cache_only(rc)) {
        if (status == hs_unreachable || (status != hs_ok && status != hs_object_not_found &&
                                         status != hs_library_not_found)) {
            clear_slots(rc);
            issue_msg(rc, status == hs_unreachable ? msg::host_unreachable : msg::host_refused, 0, 0);
            flush_messages(rc);
            abort_run(rc, 8);
        }
    }
    if (status != hs_ok || formats.empty()) return false;

    std::vector<field_node>& fields = rc.ext.fields;
    std::vector<field_node>& keys = rc.ext.keys;
    host_field_list(rc, rc.drv.system_name, library, name, formats.front().name, fields, keys);
    field_descriptor* head = nullptr;
    field_descriptor** tail = &head;
    for (field_node& node : fields) {
        field_mapping m = map_field_type(node, rc.opt, true);
        if (!m.made) continue;
        field_descriptor* d = make_field_descriptor(rc, node, m);
        if (m.unsupported) desc.ext_flags2 |= structure_bit(m.ext_format);
        *tail = d;
        tail = &d->next;
    }
    if ((desc.ext_flags2 & dsf_unusable_kinds) != 0) {
        desc.unusable_subfields = true;
        desc.ext_flags1 |= 0x80;
    }
    desc.field_list = head;
    list = head;
    return true;
}

int gen_ds_lines(run_context& rc, dict_entry& ds) {
    const source_stmt& st = rc.src.stmt;
    std::string_view external = trim(st.cols(21, 30));
    if (external.empty()) external = trim(st.cols(7, 12));
    std::string name(external);
    flush_messages(rc);
    clear_slots(rc);
    set_slot(rc, 1, name);
    set_slot(rc, 2, trim(st.cols(7, 12)));
    list_text(rc, text::external_structure_heading);
    clear_slots(rc);
    drop_queue(rc, "***** Internal error - field extract 2 *****");

    field_descriptor* list = nullptr;
    if (!extract_ds_fields(rc, name, ds, list)) return GEN_NOT_FOUND;
    generated_queue& q = queue(rc);
    for (field_descriptor* d = list; d != nullptr; d = d->next) {
        if (d->input_end == 0) continue;
        generated_line line;
        if (!make_line(*d, "EXTDSI", line)) continue;
        alloc_poll(rc);
        q.push_back(std::move(line));
    }
    q.current = q.lines.end();
    return GEN_OK;
}

int apply_ext_line(run_context& rc, bool use_current) {
    generated_queue& q = queue(rc);
    const source_stmt& st = rc.src.stmt;
    auto target = q.lines.end();
    auto by_program_name = [&] {
        return std::find_if(q.lines.begin(), q.lines.end(), [&](const generated_line& l) {
            return !l.continuation && same_columns(l.text, st.text, 53, 58);
        });
    };
    if (st.col(8) == 'I') {
        target = use_current ? q.current : by_program_name();
        if (target == q.lines.end()) return GEN_NO_FIELD;
        if (target->initialized) return GEN_INITIALIZED_TWICE;
        std::memcpy(target->text + 20, st.text + 20, 22);
        target->text[7] = 'I';
        target->initialized = true;
    } else {
        if (blank_columns(st.text, 21, 30)) {
            target = by_program_name();
            if (target == q.lines.end()) return GEN_NO_FIELD;
        } else {
            std::string_view host = trim(st.cols(21, 30));
            target = std::find_if(q.lines.begin(), q.lines.end(), [&](const generated_line& l) {
                return !l.continuation && l.external_name == host;
            });
            if (target == q.lines.end()) return GEN_NO_FIELD;
            if (target->renamed) return GEN_RENAMED_TWICE;
            std::memcpy(target->text + 52, st.text + 52, 6);
            target->renamed = true;
        }
        for (int first = 59; first <= 69; first += 2)
            if (!blank_columns(st.text, first, first + 1)) std::memcpy(target->text + first - 1, st.text + first - 1, 2);
    }
    // The sequence columns show which statement changed the line.
    char number[16];
    std::snprintf(number, sizeof number, "%9lu", static_cast<unsigned long>(st.stmt_no % 1000000000u));
    std::memcpy(target->text, number + 4, 5);
    q.current = target;
    return GEN_APPLIED;
}

int add_gen_continuation(run_context& rc) {
    generated_queue& q = queue(rc);
    if (q.current == q.lines.end()) return GEN_NO_LINE;
    generated_line line;
    line.continuation = true;
    std::memcpy(line.text, rc.src.stmt.text, 80);
    line.text[80] = '\0';
    alloc_poll(rc);
    q.current = q.insert(std::next(q.current), std::move(line));
    return GEN_OK;
}

int close_gen_literal(run_context& rc) {
    generated_queue& q = queue(rc);
    if (q.current == q.lines.end()) return GEN_NO_LINE;
    char* text = q.current->text;
    for (int c = 42; c >= 21; --c) {
        if (text[c - 1] == ' ') continue;
        if (text[c - 1] != '-') return GEN_NO_LINE;
        text[c - 1] = '\'';
        return GEN_OK;
    }
    return GEN_NO_LINE;
}

int next_gen_line(run_context& rc, int& length, int& decimals, field_descriptor*& descriptor) {
    generated_queue& q = queue(rc);
    if (q.lines.empty()) return GEN_EMPTY;
    generated_line& line = q.lines.front();
    source_stmt& st = rc.src.stmt;
    std::memset(st.text, ' ', stmt_text_size);
    st.text[stmt_text_size] = '\0';
    std::size_t n = std::min<std::size_t>(std::strlen(line.text), stmt_text_size);
    std::memcpy(st.text, line.text, n);
    if (line.continuation) {
        descriptor = nullptr;
        length = -1;
        decimals = 0;
    } else {
        descriptor = line.descriptor;
        length = line.length;
        decimals = line.decimals;
    }
    if (q.current == q.lines.begin()) q.current = q.lines.end();
    q.pop_front();
    return GEN_OK;
}

bool next_gen_is_continuation(const run_context& rc) {
    const generated_queue& q = rc.specs.input.queue;
    return !q.lines.empty() && q.lines.front().continuation;
}

void note_gen_field(run_context& rc, const field_descriptor* d) {
    if (d == nullptr) return;
    char* text = rc.src.stmt.text;
    if (d->ext_format == xf_varchar || d->ext_format == xf_vargraphic) {
        for (const auto& g : refused_groups) {
            if (blank_columns(text, g[0], g[1])) continue;
            issue_msg(rc, msg::external_entry_refused, g[0] - 1, 2);
            std::memset(text + g[0] - 1, ' ', 2);
        }
    }
    if (d->null_capable) {
        for (const auto& g : refused_groups) {
            if (blank_columns(text, g[0], g[1])) continue;
            issue_msg(rc, msg::external_null_capable_entry, g[0] - 1, 2);
            std::memset(text + g[0] - 1, ' ', 2);
        }
    }
}

void list_gen_note(run_context& rc, const field_descriptor* d) {
    if (d == nullptr || note_for(d->ext_format) == nullptr) return;
    flush_messages(rc);
    print_note(rc, d);
}

void note_gen_subfield(run_context& rc, const field_descriptor* d) { list_gen_note(rc, d); }

}  // namespace zelt
