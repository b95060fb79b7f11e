// The columns of the extension specification (E: arrays, tables and
// record-address statements) and of the line counter specification (L).
#pragma once

#include "specs/column_layout.hpp"

namespace zelt::layout {

namespace extension {

inline constexpr col_field reserved{"reserved", 7, 10, col_kind::blank, {}, msg::extension_must_be_blank};
inline constexpr col_field from_file{"from file", 11, 18, col_kind::name};
inline constexpr col_field to_file{"to file", 19, 26, col_kind::name};
inline constexpr col_field name{"array or table name", 27, 32, col_kind::name};
inline constexpr col_field per_record{"entries per record", 33, 35, col_kind::number_or_zero, {},
                                      msg::array_per_record_invalid};
inline constexpr col_field entries{"entries", 36, 39, col_kind::number_or_zero, {}, msg::array_entries_invalid};

// The description of one array: the main array in 40-45, the alternate in
// 52-57, each with its name field.
struct array_columns {
    col_field name;
    col_field length;
    col_field format;
    col_field decimals;
    col_field sequence;
    int first_description = 0;  // the description columns (length to sequence)
    int last_description = 0;
};

inline constexpr array_columns main_array{
    name,
    {"entry length", 40, 42, col_kind::number_or_zero, {}, msg::array_length_invalid},
    {"data format", 43, 43, col_kind::values, " PBLR", msg::array_format_invalid},
    {"decimal positions", 44, 44, col_kind::number_or_zero, {}, msg::array_decimals_invalid},
    {"sequence", 45, 45, col_kind::values, " AD", msg::array_sequence_invalid},
    40,
    45,
};

inline constexpr array_columns alternate{
    {"alternate name", 46, 51, col_kind::name},
    {"alternate entry length", 52, 54, col_kind::number_or_zero, {}, msg::array_length_invalid},
    {"alternate data format", 55, 55, col_kind::values, " PBLR", msg::array_format_invalid},
    {"alternate decimal positions", 56, 56, col_kind::number_or_zero, {}, msg::array_decimals_invalid},
    {"alternate sequence", 57, 57, col_kind::values, " AD", msg::array_sequence_invalid},
    52,
    57,
};

// A record-address statement has nothing in the array columns.
inline constexpr col_field array_part{"array columns", 27, 57, col_kind::blank, {}, msg::raf_array_columns};

// Every field of the line, for the layout checks.
inline constexpr const col_field* all[] = {
    &reserved,           &from_file,          &to_file,          &main_array.name,     &per_record,
    &entries,            &main_array.length,  &main_array.format, &main_array.decimals, &main_array.sequence,
    &alternate.name,     &alternate.length,   &alternate.format, &alternate.decimals,  &alternate.sequence,
};

}  // namespace extension

namespace line_counter {

inline constexpr col_field file{"file name", 7, 14, col_kind::name};
inline constexpr col_field form_length{"form length", 15, 17, col_kind::number_or_zero, {},
                                       msg::line_counter_form_length_invalid};
inline constexpr col_field fl{"FL", 18, 19, col_kind::values, "  FL", msg::line_counter_fl_missing};
inline constexpr col_field overflow{"overflow line", 20, 22, col_kind::number_or_zero, {},
                                    msg::line_counter_overflow_invalid};
inline constexpr col_field ol{"OL", 23, 24, col_kind::values, "  OL", msg::line_counter_ol_missing};
inline constexpr col_field rest{"reserved", 25, 74, col_kind::blank, {}, msg::line_counter_must_be_blank};

inline constexpr const col_field* all[] = {&file, &form_length, &fl, &overflow, &ol, &rest};

}  // namespace line_counter

}  // namespace zelt::layout
