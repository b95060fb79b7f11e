// The columns of the input specification (I): record identification lines
// and their AND/OR lines, record format lines of externally described
// files, field lines (coded and modifying), data structure headers,
// subfield lines and named constants.
#pragma once

#include "specs/column_layout.hpp"

namespace zelt::layout {

// One record identification code: seven columns from `first`.
struct record_code {
    col_field position;
    col_field negated;
    col_field part;
    col_field character;
    col_field whole;
};

constexpr record_code make_record_code(int first) {
    return record_code{
        {"code position", first, first + 3, col_kind::number, {}, msg::input_code_position_invalid},
        {"code not", first + 4, first + 4, col_kind::values, " N", msg::input_code_not_invalid},
        {"code part", first + 5, first + 5, col_kind::values, "CZD", msg::input_code_part_invalid},
        {"code character", first + 6, first + 6, col_kind::text},
        {"record identification code", first, first + 6, col_kind::text},
    };
}

inline constexpr record_code record_codes[3] = {make_record_code(21), make_record_code(28), make_record_code(35)};

namespace input_record {

inline constexpr col_field file{"file name", 7, 14, col_kind::name};
inline constexpr col_field sequence{"sequence", 15, 16, col_kind::text};
inline constexpr col_field number{"number", 17, 17, col_kind::values, " 1N", msg::input_number_invalid};
inline constexpr col_field option{"option", 18, 18, col_kind::text};
inline constexpr col_field indicator{"record-identifying indicator", 19, 20, col_kind::text};
inline constexpr col_field codes{"record identification codes", 21, 41, col_kind::text};
inline constexpr col_field rest{"reserved", 42, 74, col_kind::blank, {}, msg::input_must_be_blank};
inline constexpr col_field number_option{"number and option", 17, 18, col_kind::text};

inline constexpr const col_field* all[] = {
    &file, &sequence, &number, &option, &indicator,
    &record_codes[0].position, &record_codes[0].negated, &record_codes[0].part, &record_codes[0].character,
    &record_codes[1].position, &record_codes[1].negated, &record_codes[1].part, &record_codes[1].character,
    &record_codes[2].position, &record_codes[2].negated, &record_codes[2].part, &record_codes[2].character,
    &rest,
};

}  // namespace input_record

namespace input_and_or {

inline constexpr col_field leading{"leading blanks", 7, 13, col_kind::text};
inline constexpr col_field relation{"AND or OR", 14, 16, col_kind::text};
inline constexpr col_field or_blank{"after OR", 16, 16, col_kind::text};
inline constexpr col_field reserved{"reserved", 17, 18, col_kind::blank, {}, msg::input_must_be_blank};
inline constexpr col_field indicator{"record-identifying indicator", 19, 20, col_kind::text};
inline constexpr col_field rest{"reserved", 42, 74, col_kind::blank, {}, msg::input_must_be_blank};

inline constexpr const col_field* all[] = {&leading, &relation, &reserved, &indicator, &rest};

}  // namespace input_and_or

namespace input_format {

inline constexpr col_field name{"record format name", 7, 14, col_kind::name};
inline constexpr col_field reserved{"reserved", 15, 18, col_kind::blank, {}, msg::input_must_be_blank};
inline constexpr col_field indicator{"record-identifying indicator", 19, 20, col_kind::text};
inline constexpr col_field rest{"reserved", 21, 74, col_kind::blank, {}, msg::input_must_be_blank};

inline constexpr const col_field* all[] = {&name, &reserved, &indicator, &rest};

}  // namespace input_format

namespace input_field {

inline constexpr col_field leading{"reserved", 7, 42, col_kind::blank, {}, msg::input_must_be_blank};
inline constexpr col_field format{"data format", 43, 43, col_kind::values, " PBLR", msg::field_format_invalid};
inline constexpr col_field from{"from position", 44, 47, col_kind::number};
inline constexpr col_field to{"to position", 48, 51, col_kind::number};
inline constexpr col_field positions{"positions", 44, 51, col_kind::text};
inline constexpr col_field decimals{"decimal positions", 52, 52, col_kind::number_or_zero, {},
                                    msg::field_decimals_invalid};
inline constexpr col_field name{"field name", 53, 58, col_kind::name};
inline constexpr col_field control_level{"control level", 59, 60, col_kind::values, "  L1L2L3L4L5L6L7L8L9",
                                         msg::control_level_invalid};
inline constexpr col_field matching{"matching field", 61, 62, col_kind::values, "  M1M2M3M4M5M6M7M8M9",
                                    msg::matching_field_invalid};
inline constexpr col_field relation{"field-record relation", 63, 64, col_kind::indicator, {},
                                    msg::relation_indicator_invalid};
inline constexpr col_field indicators[3] = {
    {"plus indicator", 65, 66, col_kind::indicator, {}, msg::field_indicator_invalid},
    {"minus indicator", 67, 68, col_kind::indicator, {}, msg::field_indicator_invalid},
    {"zero or blank indicator", 69, 70, col_kind::indicator, {}, msg::field_indicator_invalid},
};
inline constexpr col_field rest{"reserved", 71, 74, col_kind::blank, {}, msg::input_must_be_blank};
inline constexpr col_field lookahead_rest{"entries of a look-ahead field", 59, 74, col_kind::blank, {},
                                          msg::lookahead_field_entries};

inline constexpr const col_field* all[] = {
    &leading,  &format,        &from,     &to,       &decimals,      &name,          &control_level,
    &matching, &relation,      &indicators[0], &indicators[1], &indicators[2], &rest,
};

}  // namespace input_field

// A modifying line of an externally described record.
namespace external_field {

inline constexpr col_field leading{"reserved", 7, 20, col_kind::blank, {}, msg::input_must_be_blank};
inline constexpr col_field host_name{"external field name", 21, 30, col_kind::text};
inline constexpr col_field middle{"reserved", 31, 52, col_kind::blank, {}, msg::input_must_be_blank};
inline constexpr col_field relation{"reserved", 63, 64, col_kind::blank, {}, msg::input_must_be_blank};
inline constexpr col_field rest{"reserved", 71, 74, col_kind::blank, {}, msg::input_must_be_blank};

inline constexpr const col_field* all[] = {
    &leading, &host_name, &middle, &input_field::name, &input_field::control_level, &input_field::matching,
    &relation, &input_field::indicators[0], &input_field::indicators[1], &input_field::indicators[2], &rest,
};

}  // namespace external_field

namespace structure {

inline constexpr col_field name{"data structure name", 7, 12, col_kind::name};
inline constexpr col_field reserved{"reserved", 13, 16, col_kind::blank, {}, msg::input_must_be_blank};
inline constexpr col_field external{"external description", 17, 17, col_kind::text};
inline constexpr col_field option{"option", 18, 18, col_kind::values, " OUSI", msg::data_structure_option_invalid};
inline constexpr col_field ds{"DS", 19, 20, col_kind::text};
inline constexpr col_field file{"external file name", 21, 30, col_kind::text};
inline constexpr col_field middle{"reserved", 21, 43, col_kind::blank, {}, msg::input_must_be_blank};
inline constexpr col_field external_middle{"reserved", 31, 43, col_kind::blank, {}, msg::input_must_be_blank};
inline constexpr col_field occurrences{"occurrences", 44, 47, col_kind::number, {},
                                       msg::data_structure_occurs_invalid};
inline constexpr col_field length{"data structure length", 48, 51, col_kind::number, {},
                                  msg::data_structure_length_invalid};
inline constexpr col_field rest{"reserved", 52, 74, col_kind::blank, {}, msg::input_must_be_blank};
// The columns a message about the name marks (7-14 for a missing description).
inline constexpr col_field name_and_reserved{"data structure name", 7, 14, col_kind::text};

inline constexpr const col_field* all[] = {&name, &reserved, &external, &option, &ds, &middle, &occurrences, &length, &rest};
inline constexpr const col_field* all_external[] = {&name,     &reserved,        &external,    &option, &ds,
                                                    &file,     &external_middle, &occurrences, &length, &rest};

}  // namespace structure

namespace subfield {

inline constexpr col_field column7{"reserved", 7, 7, col_kind::blank, {}, msg::input_must_be_blank};
inline constexpr col_field initialize{"initialize", 8, 8, col_kind::text};
inline constexpr col_field reserved{"reserved", 9, 20, col_kind::blank, {}, msg::input_must_be_blank};
inline constexpr col_field value{"initial value", 21, 42, col_kind::text};
inline constexpr col_field host_name{"external field name", 21, 30, col_kind::text};
inline constexpr col_field format{"data format", 43, 43, col_kind::values, " PBG", msg::subfield_format_invalid};
inline constexpr col_field from{"from position", 44, 47, col_kind::number};
inline constexpr col_field to{"to position", 48, 51, col_kind::number};
inline constexpr col_field keyword{"special keyword", 44, 51, col_kind::text};
inline constexpr col_field decimals{"decimal positions", 52, 52, col_kind::number_or_zero, {},
                                    msg::field_decimals_invalid};
inline constexpr col_field name{"subfield name", 53, 58, col_kind::name};
inline constexpr col_field rest{"reserved", 59, 74, col_kind::blank, {}, msg::input_must_be_blank};
// A modifying line of an externally described structure has nothing in 43-52.
inline constexpr col_field external_middle{"reserved", 43, 52, col_kind::blank, {}, msg::input_must_be_blank};

inline constexpr const col_field* all[] = {&column7, &initialize, &reserved, &value, &format,
                                           &from,    &to,         &decimals, &name,  &rest};

}  // namespace subfield

namespace named_constant {

inline constexpr col_field leading{"reserved", 7, 20, col_kind::blank, {}, msg::named_constant_must_be_blank};
inline constexpr col_field value{"constant value", 21, 42, col_kind::text};
inline constexpr col_field c{"C", 43, 43, col_kind::text};
inline constexpr col_field middle{"reserved", 44, 52, col_kind::blank, {}, msg::named_constant_must_be_blank};
inline constexpr col_field name{"constant name", 53, 58, col_kind::name};
inline constexpr col_field rest{"reserved", 59, 74, col_kind::blank, {}, msg::named_constant_must_be_blank};

inline constexpr const col_field* all[] = {&leading, &value, &c, &middle, &name, &rest};

}  // namespace named_constant

}  // namespace zelt::layout
