// Column layouts: the fixed fields of every specification line, declared as
// data. A field has its 1-based first and last column (positions that
// messages take are derived here and nowhere else), its kind and, for a
// field of fixed values, the allowed values and the message for a wrong
// one. check_field runs the checks that need only the field itself; the
// scanners keep the checks across fields.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "report/diagnostic_ids.hpp"
#include "source/column_parsers.hpp"

namespace zelt {

struct run_context;

enum class col_kind : uint8_t {
    text,                // taken as it stands; no check of its own
    blank,               // must be blank; `wrong` when it is not
    values,              // one of `values`; `wrong` when it is none of them
    number,              // digits, right-adjusted, not zero
    number_or_zero,      // digits, right-adjusted, zero allowed
    position,            // an optional "+" or "-", then digits (zero allowed)
    indicator,           // a two-column indicator
    indicator_external,  // a two-column indicator where U1 to U8 are expected
    name,                // a name by the name rule (a name not starting in
                         // the field's first column is shifted left)
};

struct col_field {
    std::string_view label;      // what the field holds
    int first = 0;               // first column, 1-based
    int last = 0;                // last column, inclusive
    col_kind kind = col_kind::text;
    std::string_view values{};   // kind values: the entries, each width() characters
    msg_id wrong = no_msg;       // the message for a wrong value

    constexpr int width() const { return last - first + 1; }
    // The 0-based position a message about this field is issued at.
    constexpr int position() const { return first - 1; }
    constexpr int value_count() const { return width() > 0 ? static_cast<int>(values.size()) / width() : 0; }
};

// The outcome of check_field.
struct col_value {
    int status = PARSE_NOTHING;  // PARSE_VALID, PARSE_BLANK or PARSE_INVALID
    int index = -1;              // values: the entry that matched, else -1
    int32_t number = 0;          // number kinds: the value when valid
    int sign = 0;                // position: 0 none, 1 "+", 2 "-"
    int row = 0;                 // indicator kinds: the indicator-table row when valid

    bool valid() const { return status == PARSE_VALID; }
    bool blank() const { return status == PARSE_BLANK; }
    bool invalid() const { return status == PARSE_INVALID; }
};

// Checks the field on the current statement by its kind and reports
// `wrong` when it fails (a values field also when it holds none of the
// values; a blank field when it is not blank). A name field is shifted left
// in the statement when it does not start in its first column.
col_value check_field(run_context& rc, const col_field& f);

// The field's characters on the current statement.
std::string_view field_text(const run_context& rc, const col_field& f);
bool field_blank(const run_context& rc, const col_field& f);
bool columns_blank(const run_context& rc, int first, int last);

// Reports `id` at the field of the current statement.
void issue_at(run_context& rc, const msg_id& id, const col_field& f);
// Reports `id` at columns first to last (1-based) of the current statement.
void issue_at(run_context& rc, const msg_id& id, int first, int last);

// Checks every field of the list (in order); for lists of blank fields.
void check_fields(run_context& rc, std::span<const col_field> fields);

}  // namespace zelt
