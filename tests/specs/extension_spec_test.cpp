// Extension (E) and line counter (L) statements: arrays and tables with
// their load times and limits, record-address statements, form lengths and
// overflow lines.
#include "specs/extension_spec.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/spec_phases.hpp"

namespace zelt {
namespace {

using test::spec_phases;
using test::stmt;

struct found {
    uint32_t line;
    int number;
    int first, last;
    friend bool operator==(const found&, const found&) = default;
    friend std::ostream& operator<<(std::ostream& os, const found& f) {
        return os << "{line " << f.line << ": " << f.number << " at " << f.first << "-" << f.last << "}";
    }
};

std::vector<found> messages(const spec_phases& p) {
    std::vector<found> out;
    for (const diagnostic& d : p.seen) out.push_back({d.line, d.number, d.start_column, d.end_column});
    return out;
}

// An array statement: name, entries per record ("" blank), entries, length,
// then optional format, decimals and sequence.
std::string array(std::string_view name, std::string_view per_record, std::string_view entries,
                  std::string_view length, std::string_view format = "", std::string_view decimals = "",
                  std::string_view sequence = "") {
    return stmt('E', {{27, name}, {33, per_record}, {36, entries}, {40, length}, {43, format}, {44, decimals},
                      {45, sequence}});
}

const std::string table_in = stmt('F', {{7, "TABIN"}, {15, "IT"}, {19, "F"}, {24, "  80"}, {39, "E"}, {40, "DISK"}});
const std::string table_short = stmt('F', {{7, "TABSH"}, {15, "IT"}, {19, "F"}, {24, "  20"}, {39, "E"}, {40, "DISK"}});
const std::string table_out = test::disk_file("TABOUT", "O");
const std::string combined = stmt('F', {{7, "COMBO"}, {15, "CT"}, {19, "F"}, {24, "  80"}, {39, "E"}, {40, "DISK"}});
const std::string raf_file = stmt('F', {{7, "RAF"}, {15, "IR"}, {19, "F"}, {24, "  14"}, {29, " 7"}, {39, "E"}, {40, "DISK"}});
const std::string limits_file =
    stmt('F', {{7, "MASTER"}, {15, "IF"}, {19, "F"}, {24, "  80"}, {28, "L"}, {29, " 7"}, {31, "A"}, {32, "I"},
               {35, "   1"}, {40, "DISK"}});
const std::string keyed_file =
    stmt('F', {{7, "KEYED"}, {15, "IF"}, {19, "F"}, {24, "  80"}, {29, " 7"}, {31, "A"}, {32, "I"}, {35, "   1"},
               {40, "DISK"}});

struct extension_case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<found> expected;  // every message of the phases, in order
    std::function<void(spec_phases&)> check = {};
    bool saa = false;
    friend void PrintTo(const extension_case& c, std::ostream* os) { *os << c.name; }
};

class extension_statements : public ::testing::TestWithParam<extension_case> {};

TEST_P(extension_statements, are_checked) {
    const extension_case& c = GetParam();
    spec_phases p;
    p.opt().saaflag = c.saa;
    ASSERT_EQ(p.run(c.lines), 0);
    EXPECT_THAT(messages(p), ::testing::ElementsAreArray(c.expected));
    if (c.check) c.check(p);
}

const std::vector<dict_entry*>& loaded(spec_phases& p, int load) { return arrays_loaded_at(p.rc(), load); }

INSTANTIATE_TEST_SUITE_P(
    arrays, extension_statements,
    ::testing::Values(
        extension_case{"a_name_beginning_with_TAB_is_a_table",
                       {array("TABCOD", "  1", "   5", "  2"), array("TAXES", "", "  10", "  5", "", "2")},
                       {},
                       [](spec_phases& p) {
                           EXPECT_EQ(p.field("TABCOD").fldtype, FLD_TABLE);
                           EXPECT_EQ(p.field("TAXES").fldtype, FLD_ARRAY);
                           EXPECT_EQ(p.field("TAXES").dtatype, DT_NUMERIC);
                           EXPECT_EQ(p.field("TAXES").decd, 2);
                           EXPECT_EQ(p.field("TABCOD").dtatype, DT_CHARACTER);
                           EXPECT_EQ(p.field("TABCOD").array->load_time, LOAD_COMPILE);
                           EXPECT_EQ(p.field("TAXES").array->load_time, LOAD_EXECUTION);
                           EXPECT_EQ(p.field("TAXES").array->elems[0], 10);
                       }},
        extension_case{"eighty_positions_of_data_per_record_are_compile_time_data",
                       {array("ARC", " 10", "  10", "  8"), array("ARD", " 10", "  10", "  9"),
                        array("ARE", "  9", "  10", "  8")},
                       {{2, 267, 33, 35}},
                       [](spec_phases& p) {
                           EXPECT_EQ(p.field("ARC").array->load_time, LOAD_COMPILE);
                           EXPECT_EQ(p.field("ARD").array->load_time, LOAD_EXECUTION);
                           EXPECT_EQ(p.field("ARE").array->load_time, LOAD_COMPILE);
                           // The compile-time list keeps statement order.
                           ASSERT_EQ(loaded(p, LOAD_COMPILE).size(), 2u);
                           EXPECT_EQ(loaded(p, LOAD_COMPILE)[0], p.entry("ARC"));
                           EXPECT_EQ(loaded(p, LOAD_COMPILE)[1], p.entry("ARE"));
                       }},
        extension_case{"a_signed_entry_needs_a_digit_besides_its_sign",
                       {array("ARR", "  1", "  10", "  1", "R", "0"), array("ARS", "  1", "  10", " 31", "R", "0"),
                        array("ART", "  1", "   2", " 32", "L", "0")},
                       {{1, 269, 40, 42}, {3, 290, 40, 42}},
                       [](spec_phases& p) {
                           EXPECT_EQ(p.field("ARS").leng, 30);
                           EXPECT_EQ(p.field("ART").leng, 30);
                           EXPECT_EQ(p.field("ARS").array->extfmt, 4);
                       }},
        extension_case{"entry_lengths_have_their_limits",
                       {array("ARCH", "", "  10", "300"), array("ARNUM", "", "   5", " 31", "", "0"),
                        array("ARBIN", "  2", "   4", " 10", "B", "0"), array("ARDEC", "", "  10", "  3", "", "5")},
                       {{1, 241, 40, 42}, {2, 242, 40, 42}, {3, 268, 40, 42}, {3, 272, 43, 43}, {4, 240, 44, 44}},
                       [](spec_phases& p) {
                           EXPECT_EQ(p.field("ARCH").leng, 256);
                           EXPECT_EQ(p.field("ARNUM").leng, 30);
                           EXPECT_EQ(p.field("ARBIN").leng, 9);
                           EXPECT_EQ(p.field("ARDEC").decd, 0);
                       }},
        extension_case{"a_graphic_format_is_refused_and_the_entry_stays_character",
                       {array("ARG", "", "  10", "  4", "G")},
                       {{1, 239, 43, 43}},
                       [](spec_phases& p) { EXPECT_EQ(p.field("ARG").dtatype, DT_CHARACTER); }},
        extension_case{"a_numeric_format_needs_decimal_positions",
                       {array("ARP", "  1", "  10", "  5", "P")},
                       {{1, 294, 44, 44}},
                       [](spec_phases& p) {
                           EXPECT_EQ(p.field("ARP").dtatype, DT_CHARACTER);
                           EXPECT_EQ(p.field("ARP").array->extfmt, 0);
                       }},
        extension_case{"formats_against_load_time",
                       {array("AREX", "", "  10", "  5", "P", "0"), array("ARCT", "  2", "  10", "  5", "P", "0")},
                       {{1, 271, 43, 43}, {2, 272, 43, 43}},
                       [](spec_phases& p) { EXPECT_EQ(p.field("AREX").array->extfmt, 0); }},
        extension_case{"names_and_description_columns",
                       {test::disk_file("INFILE", "IP"), stmt('E', {{40, "  5"}, {45, "A"}}), array("1ARR", "", "  10", "  5"),
                        array("ARX", "", "  10", "  5"), array("ARX", "", "  10", "  5"),
                        stmt('E', {{7, "X"}, {27, "ARY"}, {36, "  10"}, {40, "  5"}}),
                        stmt('E', {{27, "ARW"}, {36, "  10"}, {40, "  5"}, {52, "  3"}}),
                        array("INFILE", "", "  10", "  5")},
                       {{2, 292, 27, 57}, {2, 257, 11, 18}, {2, 259, 19, 26}, {3, 245, 27, 32}, {5, 252, 27, 32},
                        {6, 249, 7, 10}, {7, 244, 52, 57}, {8, 291, 27, 32}}},
        extension_case{"counts_and_sequence",
                       {array("ARZ", "  0", "    ", "  5", "", "", "X"), array("ARQ", " 12", "  10", "  5")},
                       {{1, 243, 45, 45}, {1, 254, 33, 35}, {1, 255, 36, 39}, {2, 266, 33, 35}},
                       [](spec_phases& p) {
                           EXPECT_EQ(p.field("ARZ").array->perrec, 1);
                           EXPECT_EQ(p.field("ARZ").array->elems[0], 1);
                           EXPECT_EQ(p.field("ARQ").array->perrec, 10);
                       }},
        extension_case{"a_table_alternates_with_a_table_and_is_loaded",
                       {stmt('E', {{27, "TABX"}, {33, "  1"}, {36, "   3"}, {40, "  3"}, {46, "TABY"}, {52, "  4"}, {56, "0"}}),
                        stmt('E', {{27, "TABZ"}, {33, "  1"}, {36, "   3"}, {40, "  3"}, {46, "ARY"}, {52, "  4"}}),
                        array("TABE", "", "   3", "  3")},
                       {{2, 262, 46, 51}, {3, 276, 27, 32}},
                       [](spec_phases& p) {
                           EXPECT_EQ(p.field("TABX").array->alt, p.entry("TABY"));
                           EXPECT_EQ(p.field("TABY").array->load_time, LOAD_COMPILE);
                           EXPECT_EQ(p.field("TABY").array->perrec, 1);
                           EXPECT_EQ(p.field("TABY").dtatype, DT_NUMERIC);
                           EXPECT_EQ(p.field("TABZ").array->alt, nullptr);
                       }},
        extension_case{"from_and_to_files",
                       {table_in, table_short, table_out, combined, test::disk_file("PLAIN", "IF"),
                        stmt('E', {{11, "TABIN"}, {19, "TABOUT"}, {27, "TABA"}, {33, "  8"}, {36, "  16"}, {40, " 10"}}),
                        stmt('E', {{11, "TABIN"}, {27, "TABB"}, {33, "  8"}, {36, "  16"}, {40, " 10"}}),
                        stmt('E', {{11, "TABSH"}, {27, "TABC"}, {33, "  8"}, {36, "  16"}, {40, " 10"}}),
                        stmt('E', {{11, "NOFILE"}, {27, "TABD"}, {33, "  1"}, {36, "   1"}, {40, "  1"}}),
                        stmt('E', {{11, "PLAIN"}, {27, "TABF"}, {33, "  1"}, {36, "   1"}, {40, "  1"}}),
                        stmt('E', {{11, "COMBO"}, {27, "TABG"}, {33, "  1"}, {36, "   1"}, {40, "  1"}}),
                        stmt('E', {{19, "TABOUT"}, {27, "ARH"}, {36, "   1"}, {40, "  1"}})},
                       {{7, 265, 11, 18},
                        {8, 264, 11, 18},
                        {9, 246, 11, 18},
                        {10, 260, 11, 18},
                        {11, 275, 11, 18},
                        {12, 251, 19, 26}},
                       [](spec_phases& p) {
                           const array_desc& a = *p.field("TABA").array;
                           EXPECT_EQ(a.load_time, LOAD_PRE_EXECUTION);
                           EXPECT_EQ(a.fromf, p.entry("TABIN"));
                           EXPECT_EQ(a.tof, p.entry("TABOUT"));
                           EXPECT_TRUE(a.fromf_used);
                           EXPECT_TRUE(a.tof_used);
                           EXPECT_EQ(p.field("TABC").array->load_time, LOAD_EXECUTION);
                           EXPECT_EQ(p.field("TABC").array->fromf, nullptr);
                           EXPECT_TRUE(p.entry("TABIN")->used);
                           EXPECT_FALSE(p.entry("TABOUT")->used);
                           EXPECT_NE(p.file("TABIN").used_ops & file_op_bit(FOP_ATFROM), 0u);
                       }},
        extension_case{"the_201st_array_is_one_too_many",
                       [] {
                           std::vector<std::string> lines;
                           for (int i = 1; i <= 201; ++i) lines.push_back(array("A" + std::to_string(i), "", "   1", "  1"));
                           return lines;
                       }(),
                       {{201, 1149, 27, 32}, {201, 263, 27, 32}},
                       {},
                       true}));

INSTANTIATE_TEST_SUITE_P(
    record_address, extension_statements,
    ::testing::Values(
        extension_case{"a_limits_file_processed_by_its_record_address_file",
                       {raf_file, limits_file, stmt('E', {{11, "RAF"}, {19, "MASTER"}})},
                       {},
                       [](spec_phases& p) {
                           EXPECT_EQ(p.file("MASTER").rafile, p.entry("RAF"));
                           EXPECT_EQ(p.file("MASTER").raf_stmt, 3u);
                           EXPECT_EQ(p.file("MASTER").allowed_ops & file_op_bit(FOP_CHAIN), 0u);
                           EXPECT_EQ(p.file("MASTER").allowed_ops & file_op_bit(FOP_SETLL), 0u);
                           EXPECT_TRUE(p.entry("RAF")->used);
                       }},
        extension_case{"files_that_cannot_take_part",
                       {raf_file, keyed_file, test::disk_file("PLAIN", "IF"), stmt('E', {{11, "PLAIN"}, {19, "KEYED"}}),
                        stmt('E', {{11, "RAF"}, {19, "NONE"}}), stmt('E', {{11, "RAF"}, {19, "KEYED"}})},
                       {{4, 273, 11, 18}, {5, 259, 19, 26}, {5, 258, 0, 0}, {6, 288, 19, 26}, {6, 258, 0, 0}},
                       [](spec_phases& p) { EXPECT_EQ(p.file("KEYED").rafile, p.entry("RAF")); }},
        extension_case{"the_processed_record_holds_twice_the_key",
                       {raf_file,
                        stmt('F', {{7, "SHORT"}, {15, "IF"}, {19, "F"}, {24, "  10"}, {28, "L"}, {29, " 7"}, {31, "A"},
                                   {32, "I"}, {35, "   1"}, {40, "DISK"}}),
                        stmt('E', {{11, "RAF"}, {19, "SHORT"}})},
                       {{3, 296, 0, 0}},
                       [](spec_phases& p) { EXPECT_TRUE(p.entry("RAF")->error); }}));

INSTANTIATE_TEST_SUITE_P(
    line_counter, extension_statements,
    ::testing::Values(
        extension_case{"form_length_and_overflow_line",
                       {test::printer_file("REPORT", 'L'), stmt('L', {{7, "REPORT"}, {15, " 88FL 80OL"}})},
                       {},
                       [](spec_phases& p) {
                           EXPECT_EQ(p.file("REPORT").form_length, 88);
                           EXPECT_EQ(p.file("REPORT").overflow_line, 80);
                           EXPECT_EQ(p.file("REPORT").line_counter_stmt, 2u);
                       }},
        extension_case{"a_form_length_of_120_is_too_long",
                       {test::printer_file("REPORT", 'L'), stmt('L', {{7, "REPORT"}, {15, "120FL"}})},
                       {{2, 283, 15, 17}},
                       [](spec_phases& p) {
                           EXPECT_EQ(p.file("REPORT").form_length, 112);
                           EXPECT_EQ(p.file("REPORT").overflow_line, 60);
                       }},
        extension_case{"an_overflow_line_past_the_form_length",
                       {test::printer_file("REPORT", 'L'), stmt('L', {{7, "REPORT"}, {15, " 66FL 70OL"}})},
                       {{2, 279, 20, 22}},
                       [](spec_phases& p) { EXPECT_EQ(p.file("REPORT").overflow_line, 66); }},
        extension_case{"the_words_FL_and_OL",
                       {test::printer_file("REPORT", 'L'), test::printer_file("OTHER", 'L', "OV"),
                        stmt('L', {{7, "REPORT"}, {15, " 66   60"}}),
                        stmt('L', {{7, "OTHER"}, {18, "FL"}, {23, "OL"}, {30, "X"}})},
                       {{3, 284, 18, 19}, {3, 286, 23, 24}, {4, 302, 18, 19}, {4, 303, 23, 24}, {4, 287, 25, 74}},
                       [](spec_phases& p) {
                           EXPECT_EQ(p.file("OTHER").form_length, 112);
                           EXPECT_EQ(p.file("OTHER").overflow_line, 112);
                       }},
        extension_case{"files_a_line_counter_statement_cannot_name",
                       {test::printer_file("REPORT"), test::disk_file("DATA", "IF"), stmt('L', {{7, "REPORT"}, {15, " 66FL"}}),
                        stmt('L', {{7, "REPORT"}, {15, " 66FL"}}), stmt('L', {{7, "DATA"}, {15, " 66FL"}}),
                        stmt('L', {{15, " 66FL"}})},
                       {{3, 277, 7, 14}, {4, 277, 7, 14}, {4, 278, 7, 14}, {5, 282, 7, 14}, {6, 281, 7, 14}}},
        extension_case{"a_printer_file_with_code_L_needs_its_statement",
                       {test::printer_file("REPORT", 'L')},
                       {{1, 300, 39, 39}},
                       [](spec_phases& p) {
                           EXPECT_EQ(p.file("REPORT").form_length, 66);
                           EXPECT_EQ(p.file("REPORT").overflow_line, 60);
                       }}));

}  // namespace
}  // namespace zelt
