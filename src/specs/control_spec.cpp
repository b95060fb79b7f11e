#include "specs/control_spec.hpp"

#include <cstdio>
#include <cstring>

#include "dictionary/dictionary.hpp"
#include "driver/run_context.hpp"
#include "source/column_parsers.hpp"

namespace zelt {

namespace {

// Columns (1-based, inclusive) that must be blank on an H statement.
constexpr struct {
    int first, last;
} blank_fields[] = {{7, 14}, {16, 17}, {22, 25}, {27, 40}, {42, 42}, {44, 54}, {56, 56}, {58, 74}};

bool blank(const source_stmt& st, int first, int last) {
    for (int c = first; c <= last; ++c)
        if (st.col(c) != ' ') return false;
    return true;
}

// One column against its allowed values; -1 after the message.
int column_value(run_context& rc, int column, const char* values, int message) {
    return match_column_value(rc, column - 1, 1, values, static_cast<int>(std::strlen(values)), 1, message);
}

// Reads the first line of the default control statement file into `line`
// (80 columns, blank-padded); false when there is none.
bool read_default_file(const std::string& path, char (&line)[stmt_text_size + 1]) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    char buffer[105] = {};
    bool got = std::fgets(buffer, sizeof buffer, f) != nullptr;
    std::fclose(f);
    if (!got) return false;
    std::size_t n = std::strcspn(buffer, "\r\n");
    if (n > 80) n = 80;
    std::memset(line, ' ', stmt_text_size);
    line[stmt_text_size] = 0;
    std::memcpy(line, buffer, n);
    return true;
}

// Lists the current line as a statement even where the source listing is
// off or the source has ended, as the default statement is always shown.
void list_generated(run_context& rc) {
    bool source_listing = rc.opt.source_listing, end_specs = rc.src.end_of_specs, in_copy = rc.src.stmt.in_copy;
    rc.opt.source_listing = true;
    rc.src.end_of_specs = false;
    rc.src.stmt.in_copy = false;
    list_statement(rc);
    rc.opt.source_listing = source_listing;
    rc.src.end_of_specs = end_specs;
    rc.src.stmt.in_copy = in_copy;
}

void default_control_statement(run_context& rc) {
    source_state& s = rc.src;
    source_stmt saved = s.stmt;
    prologue_if_first(rc);

    s.copy_base += copy_block;
    s.stmt.stmt_no = s.copy_base + 1;
    s.stmt.pending = false;
    s.stmt.in_copy = false;
    bool usable = false;
    if (read_default_file(rc.drv.default_control_path, s.stmt.text)) {
        if (s.stmt.col(6) == 'H') {
            usable = true;
        } else {
            list_generated(rc);
            clear_slots(rc);
            issue_msg(rc, 59, 5, 1);
            ++s.stmt.stmt_no;
        }
    }
    if (!usable) {
        std::memset(s.stmt.text, ' ', stmt_text_size);
        std::memcpy(s.stmt.text, "*****H", 6);
    }
    ++rc.specs.control.statements;
    list_generated(rc);
    scan_control_statement(rc);
    flush_messages(rc);
    s.stmt = saved;
}

}  // namespace

void scan_control_statement(run_context& rc) {
    control_values& cv = rc.specs.control;
    source_stmt& st = rc.src.stmt;
    st.pending = false;
    if (cv.statements >= 2) {
        // Only the first H statement counts; the second is reported.
        if (cv.statements == 2) {
            clear_slots(rc);
            issue_msg(rc, 64, 0, 0);
        }
        return;
    }
    clear_slots(rc);
    for (const auto& f : blank_fields)
        if (!blank(st, f.first, f.last)) issue_msg(rc, 54, f.first - 1, f.last - f.first + 1);

    cv.debug = column_value(rc, 15, " 1", 55) == 1;

    char currency = st.col(18);
    if (currency == ' ') {
        cv.currency = '$';
    } else if (std::strchr("0*,.&-CR", currency) != nullptr) {
        issue_msg(rc, 61, 17, 1);
        cv.currency = '$';
    } else {
        cv.currency = currency;
    }

    int date = column_value(rc, 19, " MDY", 60);
    cv.date_format = static_cast<uint8_t>(date > 0 ? date : 0);
    int inverted = column_value(rc, 21, " IJD", 56);
    cv.inverted_print = static_cast<uint8_t>(inverted > 0 ? inverted : 0);
    cv.date_edit = st.col(20);
    if (cv.inverted_print == 1 || cv.inverted_print == 2) {
        cv.decimal_point = ',';
        if (cv.date_format == 0) cv.date_format = 2;
    } else {
        cv.decimal_point = '.';
        if (cv.date_format == 0) cv.date_format = cv.inverted_print == 3 ? 2 : 1;
    }
    rc.dict.lit.decimal_point = cv.decimal_point;

    int sequence = column_value(rc, 26, " SD", 57);
    cv.alternate_collating = sequence == 1;
    cv.host_sort_sequence = sequence == 2;
    cv.forms_alignment = column_value(rc, 41, " 1", 62) == 1;
    cv.file_translation = column_value(rc, 43, " F", 58) == 1;
    if (st.col(55) != ' ') issue_msg(rc, 54, 54, 1);
    cv.transparency_check = column_value(rc, 57, " 1", 63) == 1;
    rc.dict.lit.dbcs_check = cv.transparency_check;

    if (check_name_field(rc, st.text + 74, 6) == 0) {
        clear_slots(rc);
        issue_msg(rc, 65, 74, 6);
    }
    std::memcpy(cv.program_name, st.text + 74, 6);
    cv.program_name[6] = 0;
    for (int i = 5; i >= 0 && cv.program_name[i] == ' '; --i) cv.program_name[i] = 0;
}

void scan_control_specs(run_context& rc) {
    control_values& cv = rc.specs.control;
    cv.statements = 0;
    for (;;) {
        char form = pending_form_type(rc);
        if (form != 'H') break;
        ++cv.statements;
        list_statement(rc);
        scan_control_statement(rc);
    }
    if (cv.statements == 0) default_control_statement(rc);
}

}  // namespace zelt
