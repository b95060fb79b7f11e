// The columns of the file description specification (F): the main
// statement and the continuation statement with its keyword.
#pragma once

#include "specs/column_layout.hpp"

namespace zelt::layout {

namespace file_main {

inline constexpr col_field name{"file name", 7, 14, col_kind::name};
inline constexpr col_field type{"file type", 15, 15, col_kind::values, "IOUC", msg::file_type_invalid};
inline constexpr col_field designation{"file designation", 16, 16, col_kind::values, " PSFTR",
                                       msg::file_designation_not_usable};
inline constexpr col_field end_of_file{"end of file", 17, 17, col_kind::values, " E", msg::file_eof_invalid};
inline constexpr col_field sequence{"sequence", 18, 18, col_kind::values, " AD", msg::file_sequence_invalid};
inline constexpr col_field format{"file format", 19, 19, col_kind::values, "FE", msg::file_format_invalid};
inline constexpr col_field record_length{"record length", 24, 27, col_kind::number, {},
                                         msg::file_record_length_invalid};
inline constexpr col_field mode{"mode of processing", 28, 28, col_kind::values, " L", msg::file_mode_invalid};
inline constexpr col_field key_length{"key or record-address length", 29, 30, col_kind::number, {},
                                      msg::file_key_length_invalid};
inline constexpr col_field address_type{"record address type", 31, 31, col_kind::values, " APK",
                                        msg::file_rat_invalid};
inline constexpr col_field organization{"file organization", 32, 32, col_kind::values, " IT",
                                        msg::file_organization_invalid};
inline constexpr col_field overflow{"overflow indicator", 33, 34, col_kind::indicator, {},
                                    msg::file_overflow_not_usable};
inline constexpr col_field key_start{"key starting location", 35, 38, col_kind::number, {},
                                     msg::file_key_start_invalid};
inline constexpr col_field extension{"extension code", 39, 39, col_kind::values, " EL",
                                     msg::file_extension_code_invalid};
inline constexpr col_field device{"device", 40, 46, col_kind::values, "DISK   PRINTERSEQ    SPECIALWORKSTN",
                                  msg::file_device_invalid};
inline constexpr col_field continuation{"continuation", 53, 53, col_kind::text};
inline constexpr col_field routine{"routine name", 54, 59, col_kind::name};
inline constexpr col_field routine_rest{"routine name continued", 60, 65, col_kind::blank, {}, msg::file_must_be_blank};
inline constexpr col_field addition{"file addition", 66, 66, col_kind::values, " A", msg::file_addition_invalid};
inline constexpr col_field condition{"file condition", 71, 72, col_kind::values, "  UCU1U2U3U4U5U6U7U8",
                                     msg::file_condition_invalid};
// The same columns read as the external indicator U1 to U8.
inline constexpr col_field condition_indicator{"external indicator", 71, 72, col_kind::indicator_external};

// Columns that must be blank, checked after the entries.
inline constexpr col_field blanks[] = {
    {"reserved", 20, 23, col_kind::blank, {}, msg::file_must_be_blank},
    {"reserved", 47, 52, col_kind::blank, {}, msg::file_must_be_blank},
    {"reserved", 67, 70, col_kind::blank, {}, msg::file_must_be_blank},
    {"reserved", 73, 74, col_kind::blank, {}, msg::file_must_be_blank},
};

inline constexpr const col_field* all[] = {
    &name,         &type,      &designation, &end_of_file, &sequence,  &format,    &blanks[0],
    &record_length, &mode,     &key_length,  &address_type, &organization, &overflow, &key_start,
    &extension,    &device,    &blanks[1],   &continuation, &routine,  &routine_rest, &addition,
    &blanks[2],    &condition, &blanks[3],
};

}  // namespace file_main

// A continuation statement: K in column 53, the keyword in 54-59 and what
// it names in the columns the keyword uses.
namespace file_keyword {

inline constexpr col_field continuation{"continuation", 53, 53, col_kind::text};
inline constexpr col_field keyword{"keyword", 54, 59, col_kind::values,
                                   "INFDS INFSR RECNO PLIST PRTCTLIGNORERENAMESFILE SLN   KLIST PASS  ID    IND   "
                                   "NUM   SAVDS COMIT ",
                                   msg::keyword_unknown};
inline constexpr col_field value{"keyword value", 60, 65, col_kind::name};
inline constexpr col_field count{"keyword count", 60, 65, col_kind::number, {}, msg::keyword_value_invalid};
inline constexpr col_field new_format{"new record format name", 60, 67, col_kind::name};
inline constexpr col_field format{"record format name", 19, 28, col_kind::name};
inline constexpr col_field recno_field{"relative record number field", 47, 52, col_kind::name};
// A "*" word in 60-68 (PASS *NOIND).
inline constexpr col_field star_word{"special word", 61, 69, col_kind::values,
                                     "ALL      ENTRY    LIKE     NAMVAR   LOCK     PSSR     PLACE    EXTRN    "
                                     "OS       NOIND    INZSR    DAY      MONTH    YEAR     DATE     LDA      "
                                     "PDA      NOKEY    "};

}  // namespace file_keyword

}  // namespace zelt::layout
