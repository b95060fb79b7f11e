// The columns of the control specification (H).
#pragma once

#include "specs/column_layout.hpp"

namespace zelt::layout::control {

inline constexpr col_field debug{"debug", 15, 15, col_kind::values, " 1", msg::control_debug_invalid};
inline constexpr col_field currency{"currency symbol", 18, 18, col_kind::text};
inline constexpr col_field date_format{"date format", 19, 19, col_kind::values, " MDY",
                                       msg::control_date_format_invalid};
inline constexpr col_field date_edit{"date edit", 20, 20, col_kind::text};
inline constexpr col_field inverted_print{"inverted print", 21, 21, col_kind::values, " IJD",
                                          msg::control_inverted_print_invalid};
inline constexpr col_field collating{"alternate collating sequence", 26, 26, col_kind::values, " SD",
                                     msg::control_collating_invalid};
inline constexpr col_field forms_alignment{"forms alignment", 41, 41, col_kind::values, " 1",
                                           msg::control_forms_alignment_invalid};
inline constexpr col_field translation{"file translation", 43, 43, col_kind::values, " F",
                                       msg::control_translation_invalid};
inline constexpr col_field column55{"reserved", 55, 55, col_kind::blank, {}, msg::control_must_be_blank};
inline constexpr col_field transparency{"transparency check", 57, 57, col_kind::values, " 1",
                                        msg::control_transparency_invalid};
inline constexpr col_field program_name{"program name", 75, 80, col_kind::name};

// Columns that must be blank, checked before the entries.
inline constexpr col_field blanks[] = {
    {"reserved", 7, 14, col_kind::blank, {}, msg::control_must_be_blank},
    {"reserved", 16, 17, col_kind::blank, {}, msg::control_must_be_blank},
    {"reserved", 22, 25, col_kind::blank, {}, msg::control_must_be_blank},
    {"reserved", 27, 40, col_kind::blank, {}, msg::control_must_be_blank},
    {"reserved", 42, 42, col_kind::blank, {}, msg::control_must_be_blank},
    {"reserved", 44, 54, col_kind::blank, {}, msg::control_must_be_blank},
    {"reserved", 56, 56, col_kind::blank, {}, msg::control_must_be_blank},
    {"reserved", 58, 74, col_kind::blank, {}, msg::control_must_be_blank},
};

// Every field of the line, for the layout checks.
inline constexpr const col_field* all[] = {
    &blanks[0], &debug,     &blanks[1],       &currency,  &date_format,  &date_edit, &inverted_print,
    &blanks[2], &collating, &blanks[3],       &forms_alignment, &blanks[4], &translation, &blanks[5],
    &column55,  &blanks[6], &transparency,    &blanks[7], &program_name,
};

}  // namespace zelt::layout::control
