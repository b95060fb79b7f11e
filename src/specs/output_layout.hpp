// The columns of the output specification (O): the record line, the AND
// and OR lines and the field line.
#pragma once

#include "specs/column_layout.hpp"

namespace zelt::layout {

// The output indicators of every line kind: an N column and two columns
// for the indicator, three times.
namespace output_indicators {

inline constexpr col_field n1{"first output indicator N", 23, 23, col_kind::values, " N", msg::out_n_invalid};
inline constexpr col_field ind1{"first output indicator", 24, 25, col_kind::indicator, {}, msg::out_indicator_invalid};
inline constexpr col_field n2{"second output indicator N", 26, 26, col_kind::values, " N", msg::out_n_invalid};
inline constexpr col_field ind2{"second output indicator", 27, 28, col_kind::indicator, {}, msg::out_indicator_invalid};
inline constexpr col_field n3{"third output indicator N", 29, 29, col_kind::values, " N", msg::out_n_invalid};
inline constexpr col_field ind3{"third output indicator", 30, 31, col_kind::indicator, {}, msg::out_indicator_invalid};

inline constexpr const col_field* n_columns[] = {&n1, &n2, &n3};
inline constexpr const col_field* indicators[] = {&ind1, &ind2, &ind3};
// All three, columns 23-31.
inline constexpr col_field all_columns{"output indicators", 23, 31, col_kind::text};

}  // namespace output_indicators

// Spacing and skipping (record and OR lines of PRINTER files).
namespace output_spacing {

inline constexpr col_field space_before{"space before", 17, 17, col_kind::number_or_zero, {}, msg::out_space_invalid};
inline constexpr col_field space_after{"space after", 18, 18, col_kind::number_or_zero, {}, msg::out_space_invalid};
// "01" to "99", "A0" to "A9", "B0" to "B2": read by the scanner.
inline constexpr col_field skip_before{"skip before", 19, 20, col_kind::text};
inline constexpr col_field skip_after{"skip after", 21, 22, col_kind::text};
inline constexpr col_field all_columns{"space and skip", 17, 22, col_kind::text};
inline constexpr col_field skips{"skip entries", 19, 22, col_kind::text};

}  // namespace output_spacing

namespace output_record {

namespace I = output_indicators;
namespace S = output_spacing;

inline constexpr col_field name{"file or record format name", 7, 14, col_kind::name};
// "HDTE": the record type decides the line kind, so a wrong one has no
// message of its own here.
inline constexpr col_field type{"record type", 15, 15, col_kind::text};
inline constexpr std::string_view type_values = "HDTE";
// "ADD" or "DEL" in 16-18; otherwise column 16 alone and the spacing.
inline constexpr col_field add_del{"add or delete", 16, 18, col_kind::text};
inline constexpr std::string_view add_del_values = "   DELADD";
inline constexpr col_field fetch_release{"fetch overflow or release", 16, 16, col_kind::values, " FR",
                                         msg::out_fetch_release_invalid};
inline constexpr col_field excpt{"exception name", 32, 37, col_kind::name};
inline constexpr col_field rest{"reserved", 38, 74, col_kind::blank, {}, msg::out_record_end_columns};

inline constexpr const col_field* all[] = {
    &name, &type, &add_del, &S::skip_before, &S::skip_after, &I::n1, &I::ind1, &I::n2,
    &I::ind2, &I::n3, &I::ind3, &excpt, &rest,
};

}  // namespace output_record

namespace output_and_or {

namespace I = output_indicators;
namespace S = output_spacing;

inline constexpr col_field reserved{"reserved", 7, 13, col_kind::blank, {}, msg::out_andor_name_columns};
// "AND" in 14-16, "OR" in 14-15.
inline constexpr col_field relation{"AND or OR", 14, 16, col_kind::text};
inline constexpr col_field add_del{"add or delete", 16, 18, col_kind::text};
inline constexpr col_field fetch_release{"fetch overflow or release", 16, 16, col_kind::values, " FR",
                                         msg::out_fetch_release_invalid};
inline constexpr col_field names{"reserved", 32, 37, col_kind::blank, {}, msg::out_andor_field_columns};
inline constexpr col_field rest{"reserved", 38, 74, col_kind::blank, {}, msg::out_record_end_columns};

inline constexpr const col_field* all[] = {
    &reserved, &relation, &S::space_before, &S::space_after, &S::skip_before, &S::skip_after, &I::n1,
    &I::ind1,  &I::n2,    &I::ind2,         &I::n3,          &I::ind3,        &names,         &rest,
};

}  // namespace output_and_or

namespace output_field {

namespace I = output_indicators;

inline constexpr col_field reserved{"reserved", 7, 22, col_kind::text};
inline constexpr col_field name{"field name", 32, 37, col_kind::name};
inline constexpr col_field edit_code{"edit code", 38, 38, col_kind::values, " 1234ABCDJKLMNOPQXYZ56789",
                                     msg::out_edit_code_invalid};
inline constexpr col_field blank_after{"blank after", 39, 39, col_kind::values, " B", msg::out_blank_after_invalid};
inline constexpr col_field end_position{"end position", 40, 43, col_kind::position, {},
                                        msg::out_end_position_invalid};
inline constexpr col_field data_format{"data format", 44, 44, col_kind::values, " PBLR", msg::out_data_format_invalid};
inline constexpr col_field constant{"constant or edit word", 45, 70, col_kind::text};
inline constexpr col_field rest{"reserved", 71, 74, col_kind::blank, {}, msg::out_field_end_columns};

inline constexpr const col_field* all[] = {
    &reserved, &I::n1,     &I::ind1,        &I::n2,         &I::ind2,     &I::n3,
    &I::ind3,  &name,      &edit_code,      &blank_after,   &end_position, &data_format,
    &constant, &rest,
};

}  // namespace output_field

}  // namespace zelt::layout
