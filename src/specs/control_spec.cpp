#include "specs/control_spec.hpp"

#include <cstdio>
#include <cstring>

#include "dictionary/dictionary.hpp"
#include "driver/run_context.hpp"
#include "source/column_parsers.hpp"
#include "specs/control_layout.hpp"
#include "specs/statement_frame.hpp"

namespace zelt {

namespace {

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
            issue_at(rc, msg::default_control_not_h, 6, 6);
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
    namespace H = layout::control;
    control_values& cv = rc.specs.control;
    source_stmt& st = rc.src.stmt;
    st.pending = false;
    if (cv.statements >= 2) {
        // Only the first H statement counts; the second is reported.
        if (cv.statements == 2) {
            clear_slots(rc);
            issue_msg(rc, msg::control_statement_repeated);
        }
        return;
    }
    clear_slots(rc);
    check_fields(rc, H::blanks);

    cv.debug = check_field(rc, H::debug).index == 1;

    char currency = field_text(rc, H::currency)[0];
    if (currency == ' ') {
        cv.currency = '$';
    } else if (std::strchr("0*,.&-CR", currency) != nullptr) {
        issue_at(rc, msg::control_currency_invalid, H::currency);
        cv.currency = '$';
    } else {
        cv.currency = currency;
    }

    int date = check_field(rc, H::date_format).index;
    cv.date_format = static_cast<uint8_t>(date > 0 ? date : 0);
    int inverted = check_field(rc, H::inverted_print).index;
    cv.inverted_print = static_cast<uint8_t>(inverted > 0 ? inverted : 0);
    cv.date_edit = field_text(rc, H::date_edit)[0];
    if (cv.inverted_print == 1 || cv.inverted_print == 2) {
        cv.decimal_point = ',';
        if (cv.date_format == 0) cv.date_format = 2;
    } else {
        cv.decimal_point = '.';
        if (cv.date_format == 0) cv.date_format = cv.inverted_print == 3 ? 2 : 1;
    }
    rc.dict.lit.decimal_point = cv.decimal_point;

    int sequence = check_field(rc, H::collating).index;
    cv.alternate_collating = sequence == 1;
    cv.host_sort_sequence = sequence == 2;
    cv.forms_alignment = check_field(rc, H::forms_alignment).index == 1;
    cv.file_translation = check_field(rc, H::translation).index == 1;
    check_field(rc, H::column55);
    cv.transparency_check = check_field(rc, H::transparency).index == 1;
    rc.dict.lit.dbcs_check = cv.transparency_check;

    if (check_field(rc, H::program_name).invalid()) {
        clear_slots(rc);
        issue_at(rc, msg::control_program_name_invalid, H::program_name);
    }
    std::string_view name = field_text(rc, H::program_name);
    std::memcpy(cv.program_name, name.data(), name.size());
    cv.program_name[name.size()] = 0;
    for (int i = static_cast<int>(name.size()) - 1; i >= 0 && cv.program_name[i] == ' '; --i) cv.program_name[i] = 0;
}

void scan_control_specs(run_context& rc) {
    control_values& cv = rc.specs.control;
    cv.statements = 0;
    scan_statements(rc, "H", [&](statement_frame& s) {
        ++cv.statements;
        s.list();
        scan_control_statement(rc);
    });
    if (cv.statements == 0) default_control_statement(rc);
}

}  // namespace zelt
