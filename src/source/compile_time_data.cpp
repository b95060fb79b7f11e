#include "source/compile_time_data.hpp"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/dictionary.hpp"
#include "driver/run_context.hpp"
#include "source/compile_time_layout.hpp"
#include "source/sort_sequence.hpp"
#include "specs/column_layout.hpp"
#include "specs/extension_spec.hpp"
#include "util/text.hpp"

namespace zelt {

namespace {

namespace S = layout::array_separator;
namespace A = layout::altseq_record;

constexpr int record_columns = 80;

// What next_section hands out.
enum section : int { no_section = 0, translation_section = 1, altseq_section = 2, array_section = 3 };

compile_time_state& ct(run_context& rc) { return rc.specs.compile_time; }
data_scan_state& scan(run_context& rc) { return rc.specs.compile_time.scan; }

const std::vector<dict_entry*>& compile_time_arrays(const run_context& rc) { return arrays_loaded_at(rc, LOAD_COMPILE); }
bool translation_used(const run_context& rc) { return rc.specs.control.file_translation; }
bool altseq_required(const run_context& rc) { return rc.specs.control.alternate_collating; }
bool sort_sequence_asked(const run_context& rc) { return rc.specs.control.host_sort_sequence; }

data_record_kind current_kind(const run_context& rc) { return classify_data_record(rc.src.stmt); }

void retrieve_if_due(run_context& rc) {
    if (!ct(rc).sort.retrieved && sort_sequence_asked(rc)) retrieve_sort_sequence(rc);
}

// Messages about the whole program at an array's defining statement.
void issue_at_statement(run_context& rc, const msg_id& id, uint32_t stmt) {
    clear_slots(rc);
    issue_msg(rc, id, 0, 0, stmt);
}

void issue_here(run_context& rc, const msg_id& id, int column = 0, int length = 0) {
    clear_slots(rc);
    issue_msg(rc, id, column, length);
}

// The heading of an array's data: its name, and its alternate's.
void array_heading(run_context& rc, dict_entry& array) {
    dict_entry* alt = array.field().array->alt;
    clear_slots(rc);
    set_slot(rc, 1, array.text());
    if (alt != nullptr) set_slot(rc, 2, alt->text());
    list_text(rc, alt != nullptr ? text::array_pair_data_heading : text::array_data_heading);
    clear_slots(rc);
}

// Defined, never used and no subfield of a data structure.
bool unused_array(const run_context&, const dict_entry& array) {
    return array.defined && !array.used && std::get<field_body>(array.body).dsptr == nullptr;
}

// Lists and passes over the data records from the pending one up to the
// next separator, which is left pending (nothing is pending at the end of
// the source).
void skip_to_separator(run_context& rc) {
    while (data_record_pending(rc)) {
        list_data_record(rc);
        next_data_record(rc);
    }
}

// A section nothing expects, at its separator (current and listed): its
// records are listed and reported once. A separator with no record after it
// holds nothing to ignore.
void surplus_section(run_context& rc) {
    const uint32_t separator = rc.src.stmt.stmt_no;
    if (next_data_record(rc) && current_kind(rc) == data_record_kind::data) {
        clear_slots(rc);
        issue_msg(rc, msg::data_records_unexpected, 0, 0, separator);
    }
    skip_to_separator(rc);
}

// ---- Array and table data -------------------------------------------------

// One entry of the current record at 0-based `column`.
void check_entry(run_context& rc, entry_check& check, int column) {
    std::string entry(rc.src.stmt.text + column, static_cast<std::size_t>(check.length));
    const field_body& f = check.array->field();
    bool valid = f.dtatype != DT_NUMERIC || check_numeric_entry(rc, entry, f.array->extfmt, column);
    if (valid) check_entry_sequence(rc, check, entry, column);
}

// Loads the data of one array (and its alternate) from the records after
// its separator; leaves the next separator pending.
void load_array(run_context& rc, dict_entry& array) {
    field_body& f = array.field();
    array_desc& d = *f.array;
    dict_entry* alt = d.alt;
    entry_check main;
    main.array = &array;
    main.length = data_entry_length(array);
    entry_check other;
    other.array = alt;
    other.length = alt != nullptr ? data_entry_length(*alt) : 0;

    flush_messages(rc);
    array_heading(rc, array);

    const int64_t total = static_cast<int64_t>(d.elems[0]) * std::max(d.elems[1], 1) * std::max(d.elems[2], 1);
    auto element_bytes = [](field_body& b) {
        b.byteleng = b.dtatype == DT_NUMERIC ? b.leng / 2 + 1 : b.intfmt == 5 ? 2 * b.leng : b.leng;
    };
    element_bytes(f);
    if (alt != nullptr) element_bytes(alt->field());
    const int per_record = std::max(d.perrec, 1);
    const int pair = main.length + other.length;

    if (next_data_record(rc) && current_kind(rc) == data_record_kind::data) {
        list_data_record(rc);
        for (entry_check* c : {&main, &other}) {
            if (c->array == nullptr) continue;
            const field_body& cf = c->array->field();
            c->skip = cf.array->seq != SEQ_NONE && cf.dtatype == DT_CHARACTER && ct(rc).sort.in_effect &&
                      sort_sequence_at_run_time(rc);
            if (c->skip) {
                clear_slots(rc);
                set_slot(rc, 1, c->array->text());
                issue_msg(rc, msg::data_sequence_not_checked, 0, 0);
            }
        }
    }

    int64_t filled = 0;
    bool records = false;
    bool surplus_reported = false;
    uint32_t last_record = 0;
    while (data_record_pending(rc)) {
        records = true;
        last_record = rc.src.stmt.stmt_no;
        if (filled >= total && !surplus_reported) {
            surplus_reported = true;
            issue_here(rc, msg::data_too_many_records);
        }
        int taken = 0;
        int column = 0;
        while (taken < per_record && filled < total && pair > 0 && column + pair <= record_columns) {
            check_entry(rc, main, column);
            if (alt != nullptr) check_entry(rc, other, column + main.length);
            ++filled;
            ++taken;
            column += pair;
        }
        if (filled >= total && pair > 0) {
            int end = static_cast<int>(std::min<int64_t>(column + static_cast<int64_t>(per_record - taken) * pair,
                                                         record_columns));
            if (end > column && !columns_blank(rc, column + 1, end))
                issue_here(rc, msg::data_entry_area_not_blank, column, end - column);
        }
        if (next_data_record(rc) && current_kind(rc) == data_record_kind::data) list_data_record(rc);
    }
    if (filled < total) issue_at_statement(rc, msg::data_too_few_entries, records ? last_record : array.seq);
}

void mark_loaded(dict_entry& array) { array.field().array->data_loaded = true; }

// "**CTDATA name": the data of the array or table named.
void scan_named_array(run_context& rc) {
    char* field = rc.src.stmt.text + S::array_name.position();
    int status = check_name_field(rc, field, S::array_name.width());
    std::string name(trim_end(std::string_view(field, static_cast<std::size_t>(S::array_name.width()))));
    if (status != 1) {
        issue_here(rc, msg::data_array_name_invalid, S::array_name.position(), static_cast<int>(name.size()));
        next_data_record(rc);
        skip_to_separator(rc);
        return;
    }
    const std::vector<dict_entry*>& arrays = compile_time_arrays(rc);
    auto found = std::find_if(arrays.begin(), arrays.end(), [&](const dict_entry* a) { return a->text() == name; });
    if (found == arrays.end()) {
        issue_here(rc, msg::data_array_not_compile_time, S::array_name.position(), S::array_name.width());
        next_data_record(rc);
        skip_to_separator(rc);
        return;
    }
    dict_entry& array = **found;
    if (array.field().array->data_loaded) issue_here(rc, msg::data_array_loaded_twice);
    load_array(rc, array);
    mark_loaded(array);
}

// "** " sections: the arrays of the compile-time list in the order of their
// statements, one section each, to the end of the source.
void scan_arrays_in_order(run_context& rc) {
    data_scan_state& sc = scan(rc);
    const std::vector<dict_entry*>& arrays = compile_time_arrays(rc);
    for (;;) {
        list_data_record(rc);
        // A separator of the new form among the old ones still starts the
        // next section, but the styles must not be mixed.
        if (current_kind(rc) != data_record_kind::old_style && current_kind(rc) != data_record_kind::data)
            issue_here(rc, msg::data_separator_style_mixed, 0, 3);
        if (sc.next_old_style_array < arrays.size()) {
            dict_entry& array = *arrays[sc.next_old_style_array++];
            load_array(rc, array);
            mark_loaded(array);
            if (unused_array(rc, array)) issue_at_statement(rc, msg::data_array_not_used, array.seq);
        } else {
            surplus_section(rc);
        }
        if (!rc.src.stmt.pending) return;  // the end of the source
        rc.src.stmt.pending = false;
    }
}

void scan_array_data(run_context& rc) {
    if (old_style_data(rc))
        scan_arrays_in_order(rc);
    else
        scan_named_array(rc);
}

// ---- Alternate collating sequence -------------------------------------------

void scan_alternate_sequence(run_context& rc) {
    data_scan_state& sc = scan(rc);
    if (old_style_data(rc)) list_text(rc, text::altseq_heading);
    sc.altseq_loaded = true;
    if (ct(rc).translate_table == nullptr) ct(rc).translate_table = dict_find_or_add(rc, "", 0, EK_TRANSLATE_TABLE);
    bool seen = false;
    while (next_data_record(rc) && current_kind(rc) == data_record_kind::data) {
        seen = true;
        sc.altseq_record_seen = true;
        list_data_record(rc);
        check_field(rc, A::keyword);
        check_field(rc, A::reserved);
        check_translation_pairs(rc);  // the pairs are only checked
    }
    if (!seen) {
        // At the separator that started the section.
        clear_slots(rc);
        issue_msg(rc, msg::altseq_records_missing, 0, 0, sc.listed_any ? sc.listed_stmt : rc.src.stmt.stmt_no);
    }
}

// ---- Sections ---------------------------------------------------------------

void end_data_checks(run_context& rc) {
    data_scan_state& sc = scan(rc);
    if (translation_used(rc) && !sc.translation_loaded) {
        flush_messages(rc);
        list_text(rc, text::translation_heading);
        issue_here(rc, msg::translation_records_missing);
        flush_messages(rc);
    }
    retrieve_if_due(rc);
    if (altseq_required(rc) && !sc.altseq_loaded) {
        flush_messages(rc);
        list_text(rc, text::altseq_heading);
        issue_here(rc, msg::altseq_records_missing);
        flush_messages(rc);
    }
    for (dict_entry* array : compile_time_arrays(rc)) {
        if (array->field().array->data_loaded) continue;
        flush_messages(rc);
        array_heading(rc, *array);
        if (unused_array(rc, *array)) issue_at_statement(rc, msg::data_array_not_used, array->seq);
        issue_at_statement(rc, msg::data_array_without_data, array->seq);
        flush_messages(rc);
    }
    // Records after the last section the program expects: the separator
    // that no section takes and everything after it.
    read_data_record(rc);
    if (rc.src.stmt.pending) {
        rc.src.stmt.pending = false;
        list_data_record(rc);
        const uint32_t separator = rc.src.stmt.stmt_no;
        if (next_data_record(rc)) {
            clear_slots(rc);
            issue_msg(rc, msg::data_records_unexpected, 0, 0, separator);
            do list_data_record(rc);
            while (next_data_record(rc));
        }
    }
    flush_messages(rc);
}

// Finds the next section and answers who reads it; 0 after the end checks.
int next_section(run_context& rc) {
    data_scan_state& sc = scan(rc);
    for (;;) {
        if (!ct(rc).sort.retrieved && sort_sequence_asked(rc) && (!translation_used(rc) || sc.translation_started))
            retrieve_sort_sequence(rc);
        if (sc.end_reached) {
            end_data_checks(rc);
            return no_section;
        }
        read_data_record(rc);
        if (!rc.src.stmt.pending) {
            end_data_checks(rc);
            return no_section;
        }
        rc.src.stmt.pending = false;
        const data_record_kind kind = current_kind(rc);
        if (kind == data_record_kind::data) {
            list_data_record(rc);  // belongs to no section
            continue;
        }
        if (kind == data_record_kind::old_style) {
            if (!sc.separator_seen) {
                sc.separator_seen = true;
                sc.new_style_allowed = false;
            }
            if (sc.new_style_allowed) {
                list_data_record(rc);
                issue_here(rc, msg::data_separator_style_mixed, 0, 3);
                continue;
            }
            if (translation_used(rc) && !sc.translation_started) {
                list_data_record(rc);
                sc.translation_started = true;
                return translation_section;
            }
            if (altseq_required(rc) && !sc.altseq_started) {
                list_data_record(rc);
                sc.altseq_started = true;
                return altseq_section;
            }
            if (!compile_time_arrays(rc).empty()) return array_section;  // the array scan lists it
            // Nothing more is expected: this and every later record is surplus.
            sc.end_reached = true;
            rc.src.stmt.pending = true;
            continue;
        }
        // A separator of the new form.
        if (!sc.new_style_allowed) {
            list_data_record(rc);
            if (rc.opt.saaflag) issue_here(rc, msg::saa_data_separator);
            issue_here(rc, msg::data_separator_style_mixed, 0, 3);
            continue;
        }
        // The first separator decides the style, whatever its section.
        sc.separator_seen = true;
        retrieve_if_due(rc);
        list_data_record(rc);
        if (rc.opt.saaflag) issue_here(rc, msg::saa_data_separator);
        switch (kind) {
            case data_record_kind::file_translation:
                if (!translation_used(rc)) break;
                if (sc.translation_started) {
                    issue_here(rc, msg::data_section_twice, 0, 15);
                    continue;
                }
                sc.translation_started = true;
                return translation_section;
            case data_record_kind::alternate_sequence:
                if (!altseq_required(rc)) break;
                if (sc.altseq_started) {
                    issue_here(rc, msg::data_section_twice, 0, 15);
                    continue;
                }
                sc.altseq_started = true;
                return altseq_section;
            case data_record_kind::array_data:
                if (compile_time_arrays(rc).empty()) break;
                return array_section;
            default: break;
        }
        issue_here(rc, msg::data_section_not_used, 0, 15);
    }
}

}  // namespace

data_record_kind classify_data_record(const source_stmt& st) {
    const char* t = st.text;
    if (t[0] != '*' || t[1] != '*') return data_record_kind::data;
    if (t[2] == ' ') return data_record_kind::old_style;
    if (std::memcmp(t, "**FTRANS       ", 15) == 0) return data_record_kind::file_translation;
    if (std::memcmp(t, "**ALTSEQ       ", 15) == 0) return data_record_kind::alternate_sequence;
    if (std::memcmp(t, "**CTDATA ", 9) == 0) return data_record_kind::array_data;
    return data_record_kind::data;
}

void read_data_record(run_context& rc) {
    source_state& s = rc.src;
    if (s.stmt.pending) return;
    while (read_line(rc)) {
        if (std::memcmp(s.stmt.text + 6, "/TITLE", 6) == 0) {
            rc.lst.title.assign(s.stmt.text + 13, 61);
            rc.lst.title.resize(trim_end(rc.lst.title).size());
            if (listing_on_for_line(rc) && s.prologue_done) {
                flush_messages(rc);
                new_page(rc);
            }
            continue;
        }
        ++s.records_read;
        if (!take_line_number(rc)) {
            if (s.end_of_source) return;
            continue;  // a copy member that is too long ends; its including source goes on
        }
        if (classify_data_record(s.stmt) == data_record_kind::data) ++s.data_records;
        s.stmt.pending = true;
        return;
    }
}

bool next_data_record(run_context& rc) {
    rc.src.stmt.pending = false;
    read_data_record(rc);
    return rc.src.stmt.pending;
}

bool data_record_pending(const run_context& rc) {
    return rc.src.stmt.pending && classify_data_record(rc.src.stmt) == data_record_kind::data;
}

void list_data_record(run_context& rc) {
    data_scan_state& sc = rc.specs.compile_time.scan;
    if (sc.listed_any && sc.listed_stmt == rc.src.stmt.stmt_no) return;
    sc.listed_any = true;
    sc.listed_stmt = rc.src.stmt.stmt_no;
    list_statement(rc);
}

bool old_style_data(const run_context& rc) { return !rc.specs.compile_time.scan.new_style_allowed; }

bool check_translation_pairs(run_context& rc) {
    bool valid = false;
    for (int i = 0; i < layout::pair_count; ++i) {
        const int first = layout::first_pair_column + i * layout::pair_width;  // 1-based
        const int last = first + layout::pair_width - 1;
        if (columns_blank(rc, first, last)) {
            if (i == 0) issue_at(rc, msg::translation_pairs_missing, first, last);
            break;
        }
        bool hex = true;
        for (int c = first; c <= last && hex; ++c) {
            char ch = rc.src.stmt.col(c);
            hex = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F');
        }
        if (hex)
            valid = true;
        else
            issue_at(rc, msg::translation_pair_invalid, first, last);
    }
    return valid;
}

void scan_compile_time_data(run_context& rc) {
    compile_time_state& c = ct(rc);
    c.sort.in_effect = sort_sequence_asked(rc);
    // The separator at which the specifications ended comes first.
    rc.src.stmt.pending = rc.src.end_of_specs && !rc.src.end_of_source;
    for (;;) {
        switch (next_section(rc)) {
            case translation_section: scan_file_translation(rc); break;
            case altseq_section: scan_alternate_sequence(rc); break;
            case array_section: scan_array_data(rc); break;
            default: return;
        }
    }
}

}  // namespace zelt
