// The shared readers of the fixed column fields of the current statement:
// numbers, signed positions, indicators, keyword lists and the operand /
// name-token scanner with the literal rules. Columns are 0-based; every
// message is reported at the field through issue_msg.
#pragma once

#include <cstdint>
#include <string>

#include "report/diagnostic_ids.hpp"

namespace zelt {

struct run_context;
struct dict_entry;

// Status codes of the parsers.
enum : int {
    PARSE_NOTHING = 0,
    PARSE_VALID = 1,
    PARSE_BLANK = 2,
    PARSE_INVALID = 3,
    PARSE_CONTINUED = 4,  // a literal that goes on in the next statement
};

// Index status of an operand.
enum : int { INDEX_GIVEN = 1, INDEX_NONE = 2, INDEX_INVALID = 3 };

// Strict number: digits only, right-adjusted, not zero. `message` (no_msg
// for none) is reported when the field is not a number.
int parse_number(run_context& rc, int column, int length, const msg_id& message, int32_t& value);
// The same, with zero a valid value; `value` is 0 unless the status is 1.
int parse_number_lenient(run_context& rc, int column, int length, const msg_id& message, int32_t& value);
// An optional leading "+" (sign 1) or "-" (sign 2, none 0), then a lenient
// number. A field holding only the sign is blank.
int parse_position(run_context& rc, int column, int length, const msg_id& message, int32_t& value, int& sign);

// A two-column indicator field; `row` is its indicator-table row when the
// status is 1. The indicator reference is entered.
int parse_indicator(run_context& rc, int column, int& row);
// The same where an external indicator (U1 to U8) is expected.
int parse_indicator_external(run_context& rc, int column, int& row);

// Matches the field against `count` entries of `width` characters in
// `values`; answers the index of the first equal entry, or -1 after
// reporting `message` (no_msg for none).
int match_column_value(run_context& rc, int column, int length, const char* values, int count, int width,
                       const msg_id& message);

// The outcome of parse_operand.
struct operand_result {
    int status = PARSE_NOTHING;
    dict_entry* entry = nullptr;
    dict_entry* index[3] = {};
    int index_count = 0;
    int index_status = INDEX_NONE;
    int column = 0;        // the token (0-based column and length)
    int length = 0;
    int index_column = 0;  // the index token
    int index_length = 0;
    // Literals: the kind of the literal (character, hexadecimal, DBCS or
    // numeric; 0 for anything else). For a continued literal (status 4)
    // `literal_text` holds what has been read so far: the value of a
    // character literal, the digits of a hexadecimal one, the text of a
    // numeric one.
    uint8_t literal_kind = 0;
    std::string literal_text;
};

// Flags of parse_operand.
enum : unsigned {
    OPERAND_NO_CONTINUATION = 1,  // a "-" in the last column does not continue a literal
};

// Reads the operand in columns [column, column + length) of the current
// statement. `kind_hint` is the set of entry kinds the caller accepts
// (kind_bit); a name met for the first time becomes an entry of the kind
// the set suggests. Answers out.status.
int parse_operand(run_context& rc, int column, int length, uint32_t kind_hint, operand_result& out,
                  unsigned flags = 0);

// Adds the next piece of a continued literal (status 4 of parse_operand)
// from columns [column, column + length). Answers 4 when the literal goes
// on again, 1 when it is complete (out.entry is the literal), 3 when the
// piece does not continue it.
int continue_literal(run_context& rc, int column, int length, operand_result& lit);
// Enters a continued literal with what has been read so far.
dict_entry* finish_literal(run_context& rc, operand_result& lit);

}  // namespace zelt
