// The columns of the records after the specifications: the "**CTDATA"
// separator, the alternate collating sequence records and the file
// translation records.
#pragma once

#include "specs/column_layout.hpp"

namespace zelt::layout {

namespace array_separator {
inline constexpr col_field keyword{"**CTDATA", 1, 9, col_kind::text};
inline constexpr col_field array_name{"array or table name", 10, 15, col_kind::name};
inline constexpr const col_field* all[] = {&keyword, &array_name};
}  // namespace array_separator

// Columns 9-80 of an alternate collating sequence or file translation
// record: up to 18 pairs of four hexadecimal digits.
inline constexpr int first_pair_column = 9;
inline constexpr int pair_width = 4;
inline constexpr int pair_count = 18;

namespace altseq_record {
inline constexpr col_field keyword{"ALTSEQ", 1, 6, col_kind::values, "ALTSEQ", msg::altseq_keyword_missing};
inline constexpr col_field reserved{"reserved", 7, 8, col_kind::blank, {}, msg::altseq_columns_not_blank};
inline constexpr col_field pairs{"translation pairs", 9, 80, col_kind::text};
inline constexpr const col_field* all[] = {&keyword, &reserved, &pairs};
}  // namespace altseq_record

namespace files_record {
inline constexpr col_field keyword{"*FILES", 1, 6, col_kind::text};
inline constexpr col_field reserved{"reserved", 7, 8, col_kind::blank, {}, msg::translation_files_columns};
inline constexpr col_field pairs{"translation pairs", 9, 80, col_kind::text};
inline constexpr const col_field* all[] = {&keyword, &reserved, &pairs};
}  // namespace files_record

namespace equate_record {
inline constexpr col_field keyword{"*EQUATE", 1, 7, col_kind::text};
inline constexpr col_field reserved{"reserved", 8, 8, col_kind::blank, {}, msg::translation_equate_column};
inline constexpr col_field list{"file names or translation pairs", 9, 80, col_kind::text};
inline constexpr const col_field* all[] = {&keyword, &reserved, &list};
}  // namespace equate_record

namespace named_file_record {
inline constexpr col_field file{"file name", 1, 8, col_kind::name, {}, msg::translation_file_name_invalid};
inline constexpr col_field pairs{"translation pairs", 9, 80, col_kind::text};
inline constexpr const col_field* all[] = {&file, &pairs};
}  // namespace named_file_record

}  // namespace zelt::layout
