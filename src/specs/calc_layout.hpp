// The columns of the calculation specification (C), as written and as the
// listing shows them with an indentation mark (INDENT): then the line is
// rebuilt with an indentation area of up to 18 characters before the
// operation, and everything from factor 2 on stands 18 columns further
// right.
#pragma once

#include "specs/column_layout.hpp"

namespace zelt::layout {

struct calc_columns {
    col_field level;
    col_field negate[3];     // "N" of each conditioning indicator
    col_field indicator[3];  // the conditioning indicators
    col_field factor1;
    col_field operation;     // with INDENT: the indentation area and the operation
    col_field factor2;
    col_field result;
    col_field length;
    col_field decimals;
    col_field extender;
    col_field hi, lo, eq;
    col_field comments;

    // The first column of the operation code when the indentation area is
    // `indent` characters wide.
    constexpr int operation_first(int indent) const { return operation.first + indent; }
    // Columns 54-59 (or their indented place): all three resulting indicators.
    constexpr int resulting_first() const { return hi.first; }
    constexpr int resulting_last() const { return eq.last; }
    // Columns 9-17: all three conditioning indicators.
    constexpr int conditioning_first() const { return negate[0].first; }
    constexpr int conditioning_last() const { return indicator[2].last; }
};

inline constexpr std::string_view calc_levels = "  L1L2L3L4L5L6L7L8L9LRANORSRL0";

// The operation code itself is five columns wide in both layouts.
inline constexpr int calc_operation_width = 5;
// The width of the indentation area of the rebuilt line.
inline constexpr int calc_indent_room = 18;

inline constexpr calc_columns calc_standard{
    {"control level", 7, 8, col_kind::values, calc_levels, msg::calc_level_invalid},
    {{"not 1", 9, 9, col_kind::values, " N", msg::calc_not_n},
     {"not 2", 12, 12, col_kind::values, " N", msg::calc_not_n},
     {"not 3", 15, 15, col_kind::values, " N", msg::calc_not_n}},
    {{"indicator 1", 10, 11, col_kind::indicator, {}, msg::calc_conditioning_invalid},
     {"indicator 2", 13, 14, col_kind::indicator, {}, msg::calc_conditioning_invalid},
     {"indicator 3", 16, 17, col_kind::indicator, {}, msg::calc_conditioning_invalid}},
    {"factor 1", 18, 27, col_kind::text},
    {"operation", 28, 32, col_kind::text},
    {"factor 2", 33, 42, col_kind::text},
    {"result field", 43, 48, col_kind::text},
    {"field length", 49, 51, col_kind::number_or_zero, {}, msg::calc_length_invalid},
    {"decimal positions", 52, 52, col_kind::number_or_zero, {}, msg::calc_decimals_invalid},
    {"operation extender", 53, 53, col_kind::values, " HPN", msg::calc_extender_invalid},
    {"high", 54, 55, col_kind::indicator, {}, msg::calc_resulting_invalid},
    {"low", 56, 57, col_kind::indicator, {}, msg::calc_resulting_invalid},
    {"equal", 58, 59, col_kind::indicator, {}, msg::calc_resulting_invalid},
    {"comments", 60, 74, col_kind::text},
};

inline constexpr calc_columns calc_indented{
    calc_standard.level,
    {calc_standard.negate[0], calc_standard.negate[1], calc_standard.negate[2]},
    {calc_standard.indicator[0], calc_standard.indicator[1], calc_standard.indicator[2]},
    calc_standard.factor1,
    {"indentation and operation", 28, 28 + calc_indent_room + calc_operation_width - 1, col_kind::text},
    {"factor 2", 51, 60, col_kind::text},
    {"result field", 61, 66, col_kind::text},
    {"field length", 67, 69, col_kind::number_or_zero, {}, msg::calc_length_invalid},
    {"decimal positions", 70, 70, col_kind::number_or_zero, {}, msg::calc_decimals_invalid},
    {"operation extender", 71, 71, col_kind::values, " HPN", msg::calc_extender_invalid},
    {"high", 72, 73, col_kind::indicator, {}, msg::calc_resulting_invalid},
    {"low", 74, 75, col_kind::indicator, {}, msg::calc_resulting_invalid},
    {"equal", 76, 77, col_kind::indicator, {}, msg::calc_resulting_invalid},
    {"comments", 78, 92, col_kind::text},
};

// Every field of a layout in column order, for the layout checks.
namespace calc_detail {
template <const calc_columns& L>
inline constexpr const col_field* all[] = {
    &L.level,        &L.negate[0], &L.indicator[0], &L.negate[1], &L.indicator[1], &L.negate[2],
    &L.indicator[2], &L.factor1,   &L.operation,    &L.factor2,   &L.result,       &L.length,
    &L.decimals,     &L.extender,  &L.hi,           &L.lo,        &L.eq,           &L.comments,
};
}  // namespace calc_detail

inline constexpr auto& calc_standard_all = calc_detail::all<calc_standard>;
inline constexpr auto& calc_indented_all = calc_detail::all<calc_indented>;

}  // namespace zelt::layout
