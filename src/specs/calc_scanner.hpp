// The calculation phase: every C statement checked against the operation
// table (control level, conditioning indicators, operands, result field,
// extender, resulting indicators, structured groups and subroutines), then
// by the checks of its own operation; each statement reduced to a record of
// stream 2.
#pragma once

#include <cstdint>
#include <string_view>

#include "itext/records.hpp"
#include "report/diagnostic_ids.hpp"
#include "specs/calc_layout.hpp"
#include "specs/calc_state.hpp"
#include "specs/operation_table.hpp"

namespace zelt {

struct run_context;
struct dict_entry;
class statement_frame;

// The phase: every pending C statement, then the checks at its end.
void scan_calc_specs(run_context& rc);
// One statement (the current one).
void scan_calc_statement(statement_frame& s);

// ---------------------------------------------------------------------
// Shared by the scanner and the checks of single operations.

// The layout in use (standard, or indented with INDENT).
const layout::calc_columns& calc_cols(const run_context& rc);
// The 0-based column of the operation code in the current statement.
int calc_op_column(const run_context& rc);

// Messages at the operation code, an operand (its token), an operand's
// index, or columns of the layout in use.
void calc_issue_op(run_context& rc, const msg_id& id);
void calc_issue_operand(run_context& rc, const msg_id& id, const calc_operand& o);
void calc_issue_index(run_context& rc, const msg_id& id, const calc_operand& o);

// The operation item of the current record.
calc_operation_item& calc_op_item(run_context& rc);
// Marks the statement in error.
void calc_statement_error(run_context& rc);
// Marks an operand (or its index) in error: its error bit in the operation
// item and, when `statement` is set, the statement.
void calc_refuse(run_context& rc, calc_operand& o, bool statement);
// True for an entry the program never defined while an externally
// described file's description is missing: it may be one of that file's
// formats or fields, and the file's message stands for it.
bool maybe_of_missing_description(const run_context& rc, const dict_entry* e);
void calc_refuse_index(run_context& rc, calc_operand& o, bool statement);

// The operands of the statement by their error bits.
uint32_t calc_error_bit(const run_context& rc, const calc_operand& o);
uint32_t calc_index_error_bit(const run_context& rc, const calc_operand& o);

// Appends an item to the current record (dropped when it does not fit).
void calc_add_item(run_context& rc, const calc_item& item);

// Literals and fields as the checks read them.
struct numeric_value {
    bool valid = false;     // a numeric literal
    bool negative = false;
    bool zero = false;
    int decimals = 0;       // digits after the decimal point
    int digits = 0;
    int64_t whole = 0;      // the integer part (saturated)
    bool fraction = false;  // a fraction digit is not 0
};
numeric_value literal_number(const dict_entry* e);
// The value of a character literal (without its quotes), of a DBCS literal
// (with its shift characters), or the digits of a hexadecimal literal.
std::string_view literal_value(const dict_entry* e);

bool is_array(const dict_entry* e);        // a defined FIELD array
bool is_table(const dict_entry* e);        // a defined FIELD table
bool is_data_structure(const dict_entry* e);
bool is_numeric_field(const dict_entry* e);  // a defined FIELD of type NUMERIC
bool is_field(const dict_entry* e);
int array_elements(const dict_entry* e);   // 0 for anything but an array or table

// The FILE of an entry: the entry itself, or the file of a record format
// (null when it has none).
dict_entry* file_of(dict_entry* e);

// The operation's own checks (after the generic ones).
void check_calc_operation(run_context& rc);

// Fields defined like a model that only the output phase defined (an
// output-only field of an externally described format) take its
// attributes now.
void define_remaining_likes(run_context& rc);

// Appends a record of `op` for the current statement (an END closing a
// group, an ENDSR closing a subroutine, a dangling conditioning line).
void calc_append_record(run_context& rc, int op, bool error, uint32_t stmt);

}  // namespace zelt
