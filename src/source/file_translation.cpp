// The file translation records: groups of records that name the files to
// translate ("*FILES" for all of them, "*EQUATE" lists, or one file per
// record) and give the pairs of character codes. Accepted files receive
// their translation table numbers.
#include <cstring>
#include <string>
#include <string_view>

#include "driver/run_context.hpp"
#include "source/compile_time_data.hpp"
#include "source/compile_time_layout.hpp"
#include "specs/column_layout.hpp"
#include "util/text.hpp"

namespace zelt {

namespace {

namespace FL = layout::files_record;
namespace EQ = layout::equate_record;
namespace NF = layout::named_file_record;

constexpr int record_columns = 80;
constexpr int first_list_column = 8;  // 0-based column 9
constexpr int max_file_name = 8;

file_translation_state& state(run_context& rc) { return rc.specs.compile_time.translation; }

bool starts_with(const run_context& rc, std::string_view word) {
    return std::memcmp(rc.src.stmt.text, word.data(), word.size()) == 0;
}
bool files_record(const run_context& rc) { return starts_with(rc, "*FILES"); }
bool equate_record(const run_context& rc) { return starts_with(rc, "*EQUATE"); }

bool translation_in_use(const file_translation_state& t) { return t.input_table != 0 || t.output_table != 0; }

// The statement of the last record listed: group messages belong there.
uint32_t last_listed(const run_context& rc) {
    const data_scan_state& sc = rc.specs.compile_time.scan;
    return sc.listed_any ? sc.listed_stmt : rc.src.stmt.stmt_no;
}

void issue_here(run_context& rc, const msg_id& id, int column = 0, int length = 0) {
    clear_slots(rc);
    issue_msg(rc, id, column, length);
}

void issue_for_group(run_context& rc, const msg_id& id) {
    clear_slots(rc);
    issue_msg(rc, id, 0, 0, last_listed(rc));
}

// The first record of a group that cannot be accepted: listed, reported,
// and the group carries the error mark.
void refuse_group(run_context& rc, const msg_id& id, int length) {
    list_data_record(rc);
    issue_here(rc, id, 0, length);
    state(rc).group_error = true;
}

// The input number for a file that is read, the output number for one that
// is written (or may be: continuation keywords, a record address type).
void give_table_numbers(run_context& rc, dict_entry& file) {
    file_translation_state& t = state(rc);
    file_body& b = file.file();
    auto number = [&t](int32_t& slot) {
        if (slot == 0) slot = t.next_table++;
        return slot;
    };
    if (b.type != FT_OUTPUT) b.trtable_in = number(t.input_table);
    if (b.type != FT_INPUT || b.filec != nullptr || b.rat != FRA_NONE) b.trtable_out = number(t.output_table);
}

void accept_file(run_context& rc, dict_entry& file) {
    if (!state(rc).group_error) give_table_numbers(rc, file);
}

dict_entry* program_file(run_context& rc, std::string_view name) {
    for (dict_entry* f = rc.specs.files.file_list; f != nullptr; f = f->file().next_file)
        if (f->text() == name) return f;
    return nullptr;
}

// The file named at 0-based `column` for `length` columns; true when it is
// accepted for translation.
bool look_up_file(run_context& rc, int column, int length) {
    char* field = rc.src.stmt.text + column;
    if (check_name_field(rc, field, length) != 1) {
        issue_here(rc, msg::translation_file_name_invalid, column, length);
        return false;
    }
    std::string name(trim_end(std::string_view(field, static_cast<std::size_t>(length))));
    dict_entry* file = program_file(rc, name);
    if (file == nullptr) {
        issue_here(rc, msg::translation_file_not_found, column, length);
        return false;
    }
    if (file->file().trtable_in != 0 || file->file().trtable_out != 0) {
        issue_here(rc, msg::translation_file_twice, column, length);
        return false;
    }
    accept_file(rc, *file);
    return true;
}

bool next_group_record(run_context& rc) {
    return next_data_record(rc) && classify_data_record(rc.src.stmt) == data_record_kind::data;
}

// One file per record: columns 1-8 name it, and every following record
// with the same name gives more pairs.
void named_file_group(run_context& rc) {
    file_translation_state& t = state(rc);
    char key[max_file_name];
    std::memcpy(key, rc.src.stmt.text, sizeof key);
    list_data_record(rc);
    look_up_file(rc, NF::file.position(), NF::file.width());
    bool pairs = false;
    do {
        list_data_record(rc);
        pairs = check_translation_pairs(rc) || pairs;
    } while (next_group_record(rc) && std::memcmp(rc.src.stmt.text, key, sizeof key) == 0);
    if (!translation_in_use(t)) return;
    if (pairs)
        t.named_done = true;
    else
        issue_for_group(rc, msg::translation_no_valid_pairs);
}

// "*FILES": every file of the program.
void files_group(run_context& rc) {
    file_translation_state& t = state(rc);
    list_data_record(rc);
    for (dict_entry* f = rc.specs.files.file_list; f != nullptr; f = f->file().next_file) accept_file(rc, *f);
    bool pairs = false;
    do {
        list_data_record(rc);
        check_field(rc, FL::reserved);
        pairs = check_translation_pairs(rc) || pairs;
    } while (next_group_record(rc) && files_record(rc));
    if (!translation_in_use(t)) return;
    if (pairs)
        t.files_done = true;
    else
        issue_for_group(rc, msg::translation_no_valid_pairs);
}

// The file names of an "*EQUATE" header record; true when the list ends
// with a comma (or is empty), so that the next "*EQUATE" record goes on
// with it.
bool equate_names(run_context& rc, bool& accepted) {
    const char* t = rc.src.stmt.text;
    if (t[first_list_column] == ' ') {
        issue_here(rc, msg::translation_equate_no_names, first_list_column, 1);
        return true;
    }
    bool here = false;
    bool comma_last = false;
    int p = first_list_column;
    while (p < record_columns && t[p] != ' ') {
        int start = p;
        while (p < record_columns && t[p] != ',' && t[p] != ' ') ++p;
        int length = p - start;
        if (length > max_file_name)
            issue_here(rc, msg::translation_equate_name_too_long, start, length);
        else if (length == 0)
            issue_here(rc, msg::translation_equate_empty_name, start, 1);
        else if (look_up_file(rc, start, length))
            here = true;
        comma_last = false;
        if (p < record_columns && t[p] == ',') {
            ++p;
            comma_last = true;
        }
    }
    if (!here) issue_here(rc, msg::translation_equate_nothing_accepted, first_list_column, p - first_list_column);
    accepted = accepted || here;
    return comma_last;
}

bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Columns 9-80 of an "*EQUATE" record hold pairs rather than file names.
bool looks_like_pairs(const run_context& rc) {
    const source_stmt& st = rc.src.stmt;
    char first = st.col(9);
    if ((first >= '0' && first <= '9') || first == ' ') return true;
    int c = 9;
    while (c <= record_columns && hex_digit(st.col(c))) ++c;
    return c > 9 && (c > record_columns || st.col(c) == ' ');
}

// "*EQUATE": a list of files, then the pairs for all of them.
void equate_group(run_context& rc) {
    file_translation_state& t = state(rc);
    bool accepted = false;
    bool pairs = false;
    bool more = true;
    for (;;) {
        list_data_record(rc);
        check_field(rc, EQ::reserved);
        bool continued = equate_names(rc, accepted);
        if (!next_group_record(rc) || !equate_record(rc)) {
            more = false;
            break;
        }
        if (!continued) break;
    }
    while (more && looks_like_pairs(rc)) {
        list_data_record(rc);
        check_field(rc, EQ::reserved);
        pairs = check_translation_pairs(rc) || pairs;
        more = next_group_record(rc) && equate_record(rc);
    }
    if (pairs && accepted)
        t.equate_done = true;
    else if (pairs)
        issue_for_group(rc, msg::translation_equate_no_file);
    else if (accepted)
        issue_for_group(rc, msg::translation_no_valid_pairs);
}

}  // namespace

void scan_file_translation(run_context& rc) {
    file_translation_state& t = state(rc);
    if (old_style_data(rc)) list_text(rc, text::translation_heading);
    rc.specs.compile_time.scan.translation_loaded = true;
    next_data_record(rc);
    while (data_record_pending(rc)) {
        t.group_error = false;
        if (files_record(rc)) {
            if (t.named_done || t.equate_done)
                refuse_group(rc, msg::translation_files_after_named, 6);
            else if (t.files_done)
                refuse_group(rc, msg::translation_files_twice, 6);
            files_group(rc);
        } else if (equate_record(rc)) {
            if (t.files_done) refuse_group(rc, msg::translation_after_files, 7);
            equate_group(rc);
        } else {
            if (t.files_done) refuse_group(rc, msg::translation_after_files, 8);
            named_file_group(rc);
        }
    }
    if (!t.files_done && !t.equate_done && !t.named_done) issue_for_group(rc, msg::translation_records_missing);
}

}  // namespace zelt
