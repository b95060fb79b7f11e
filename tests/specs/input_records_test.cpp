// Record identification lines of input specifications: the line classifier
// and the order of line kinds, files, sequences, numbers and options,
// record-identifying indicators, identification codes, AND/OR lines, and
// the records they leave in the input stream.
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

// A record line: file, sequence, number and option, indicator, codes.
std::string record(std::string_view file, std::string_view sequence, std::string_view indicator,
                   std::string_view code1 = "", std::string_view number_option = "") {
    return stmt('I', {{7, file}, {15, sequence}, {17, number_option}, {19, indicator}, {21, code1}});
}

std::vector<input_record_line> record_lines(const spec_phases& p) {
    std::vector<input_record_line> out;
    for (const input_item& item : p.input_stream())
        if (const auto* r = std::get_if<input_record_line>(&item)) out.push_back(*r);
    return out;
}

const std::string input_file = test::disk_file("INPUT", "IP");
const std::string second_file = test::disk_file("SECOND", "IS");
const std::string full_file = test::disk_file("FULL", "IF");
const std::string an_or_file = test::disk_file("OR", "IS");

struct record_case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<found> expected;
    std::function<void(spec_phases&)> check = {};
    bool saa = false;
    friend void PrintTo(const record_case& c, std::ostream* os) { *os << c.name; }
};

class input_records : public ::testing::TestWithParam<record_case> {};

TEST_P(input_records, are_checked) {
    const record_case& c = GetParam();
    spec_phases p;
    p.opt().saaflag = c.saa;
    ASSERT_EQ(p.run(c.lines), 0);
    EXPECT_THAT(messages(p), ::testing::ElementsAreArray(c.expected));
    if (c.check) c.check(p);
}

INSTANTIATE_TEST_SUITE_P(
    sequences, input_records,
    ::testing::Values(
        record_case{"a_numeric_sequence_starts_at_01_and_never_goes_down",
                    {input_file, second_file, record("INPUT", "05", "01", "   1 CA", "1 "),
                     record("SECOND", "01", "02", "   1 CA", "1 "), record("", "05", "03", "   1 CB", "1 "),
                     record("", "03", "04", "   1 CC", "N "), record("", "05", "05", "   1 CD", "N "),
                     record("", "07", "06", "   1 CE", "NO")},
                    {{3, 313, 15, 16}, {6, 313, 15, 16}},
                    [](spec_phases& p) {
                        auto r = record_lines(p);
                        ASSERT_EQ(r.size(), 6u);
                        EXPECT_EQ(r[0].sequence, 1);
                        EXPECT_EQ(r[2].sequence, 5);
                        EXPECT_EQ(r[3].sequence, 5);
                        EXPECT_EQ(r[4].sequence, 5);
                        EXPECT_EQ(r[5].sequence, 7);
                        EXPECT_EQ(r[5].number, 2);
                        EXPECT_EQ(r[5].option, 1);
                        const uint8_t* t = p.file("SECOND").sequence_table;
                        ASSERT_NE(t, nullptr);
                        EXPECT_EQ(t[2 * 6], 2);
                        EXPECT_EQ(t[2 * 6 + 1], 1);
                        EXPECT_EQ(t[0], 1);
                    }},
        record_case{"sequences_that_are_not_valid",
                    {input_file, full_file, record("INPUT", "00", "01", "   1 CA"), record("INPUT", "A1", "02", "   2 CB"),
                     record("INPUT", "01", "03", "   3 CC", "1"), record("INPUT", "AB", "04", "   4 CD"),
                     record("FULL", "01", "05")},
                    {{3, 314, 15, 16}, {4, 314, 15, 16}, {6, 391, 15, 16}, {7, 404, 15, 16}}},
        record_case{"numbers_and_options",
                    {input_file, record("INPUT", "AA", "02", "   1 CB", "1"), record("", "BB", "03", "   1 CC", " O"),
                     record("", "CC", "04", "   1 CD", " U"), record("", "DD", "05", "   1 CE", "X"),
                     record("", "01", "01", "   1 CA", " ")},
                    {{2, 370, 17, 17}, {3, 455, 18, 18}, {4, 320, 18, 18}, {5, 370, 17, 17}, {6, 370, 17, 17}},
                    [](spec_phases& p) {
                        auto r = record_lines(p);
                        EXPECT_EQ(r[0].number, 0);
                        EXPECT_EQ(r[4].number, 2);  // N assumed for a numeric sequence
                    }}));

INSTANTIATE_TEST_SUITE_P(
    files, input_records,
    ::testing::Values(
        record_case{"files_that_input_cannot_describe",
                    {input_file, test::disk_file("OUT", "O"),
                     stmt('F', {{7, "TABLE"}, {15, "IT"}, {19, "F"}, {24, "  80"}, {39, "E"}, {40, "DISK"}}),
                     test::external_file("EXT", "IF"), record("OUT", "AA", "01"), record("TABLE", "AB", "02"),
                     record("NOFILE", "AC", "03"), record("1BAD", "AD", "04")},
                    {{4, 171, 7, 14},
                     {5, 368, 7, 14},
                     {6, 478, 7, 14},
                     {7, 311, 7, 14},
                     {8, 311, 7, 14}},
                    [](spec_phases& p) {
                        auto r = record_lines(p);
                        ASSERT_EQ(r.size(), 4u);
                        for (const auto& x : r) EXPECT_EQ(x.error, 1);
                        EXPECT_EQ(r[3].file_or_format, nullptr);
                    }},
        record_case{"the_record_lines_of_a_file_follow_one_another",
                    {input_file, second_file, record("INPUT", "AA", "01"), record("SECOND", "AB", "02"),
                     record("INPUT", "AC", "03")},
                    {{5, 461, 7, 14}},
                    [](spec_phases& p) {
                        EXPECT_TRUE(p.file("INPUT").input_records_coded);
                        EXPECT_TRUE(p.file("INPUT").referenced_by_input);
                    }},
        record_case{"a_first_record_line_without_a_file",
                    {input_file, record("", "AA", "01"), test::field(1, 5, "FLDA")},
                    {{2, 309, 7, 14}},
                    [](spec_phases& p) { EXPECT_EQ(record_lines(p)[0].file_or_format, nullptr); }},
        record_case{"OR_in_columns_13_and_14_names_a_file",
                    {input_file, an_or_file, record("INPUT", "AA", "01", "   1 CA"),
                     stmt('I', {{7, "       OR"}, {19, "02"}, {21, "   1 CB"}}), stmt('I', {{13, "OR"}, {15, "AB"}, {19, "03"}})},
                    {{5, 16, 7, 12}},
                    [](spec_phases& p) {
                        std::vector<input_item> items = p.input_stream();
                        ASSERT_EQ(items.size(), 3u);
                        EXPECT_EQ(std::get<input_and_or_line>(items[1]).relation, INPUT_OR);
                        EXPECT_EQ(std::get<input_record_line>(items[2]).file_or_format, p.entry("OR"));
                    }}));

INSTANTIATE_TEST_SUITE_P(
    indicators_and_codes, input_records,
    ::testing::Values(
        record_case{"record_identifying_indicators",
                    {input_file, record("INPUT", "AA", "OA", "   1 CA"), record("", "AB", "1P", "   1 CB"),
                     record("", "AC", "XX", "   1 CC"), record("", "AD", "L1", "   1 CD")},
                    {{2, 323, 19, 20}, {3, 323, 19, 20}, {4, 323, 19, 20}},
                    [](spec_phases& p) {
                        auto r = record_lines(p);
                        EXPECT_TRUE(r[0].bad_indicator);
                        EXPECT_EQ(r[3].indicator, ind_first_letter_row);
                        EXPECT_TRUE(p.entry("L1")->defined);
                        EXPECT_EQ(p.entry("L1")->seq, 5u);
                        EXPECT_NE(p.rc().dict.indicators[ind_first_letter_row].def_bits & ind_def_record, 0);
                    }},
        record_case{"identification_codes",
                    {input_file, stmt('I', {{7, "INPUT"}, {15, "AA"}, {19, "01"}, {21, "  81 CA"}, {28, "   2XCB"}, {35, "   3NQC"}}),
                     stmt('I', {{15, "AB"}, {19, "02"}, {21, "    NCX"}, {28, "  1X CA"}}),
                     stmt('I', {{15, "AC"}, {19, "03"}, {21, "   1 Z&"}, {42, "JUNK"}})},
                    {{2, 325, 21, 24},
                     {2, 328, 32, 32},
                     {2, 327, 40, 40},
                     {3, 467, 25, 25},
                     {3, 468, 26, 26},
                     {3, 469, 27, 27},
                     {3, 329, 28, 31},
                     {4, 1132, 27, 27},
                     {4, 319, 42, 74}},
                    [](spec_phases& p) {
                        auto r = record_lines(p);
                        EXPECT_EQ(r[0].codes[0].position, 1);
                        EXPECT_EQ(r[0].codes[2].part, 0);
                        EXPECT_TRUE(r[0].codes[2].negated);
                        EXPECT_EQ(r[1].codes[0].position, 0);
                        EXPECT_TRUE(r[1].codes[1].invalid);
                        EXPECT_EQ(r[2].codes[0].part, 1);
                        EXPECT_EQ(r[2].codes[0].character, '&');
                    },
                    true},
        record_case{"a_record_with_codes_after_one_without_of_the_same_file",
                    {input_file, second_file, record("INPUT", "AA", "01"), record("", "AB", "02", "   1 CB"),
                     record("SECOND", "AC", "03"), test::field(1, 2, "FLDB"), record("INPUT", "AD", "04")},
                    {{4, 324, 7, 14}, {7, 461, 7, 14}}},
        record_case{"and_or_lines",
                    {input_file, record("INPUT", "AA", "01", "   1 CA"), stmt('I', {{7, "       AND"}, {19, "05"}, {21, "   2 CB"}}),
                     stmt('I', {{7, "       OR"}, {21, "   1 CC"}}), stmt('I', {{7, "       OR"}, {17, "X"}, {19, "06"}}),
                     stmt('I', {{7, "       OR"}, {19, "07"}, {21, "   1 CD"}})},
                    {{3, 323, 19, 20}, {5, 319, 17, 18}, {6, 315, 14, 16}},
                    [](spec_phases& p) {
                        std::vector<input_item> items = p.input_stream();
                        ASSERT_EQ(items.size(), 5u);
                        const auto& and_line = std::get<input_and_or_line>(items[1]);
                        EXPECT_EQ(and_line.relation, INPUT_AND);
                        EXPECT_TRUE(and_line.has_codes);
                        // An OR line without an indicator takes the group's.
                        EXPECT_EQ(std::get<input_and_or_line>(items[2]).indicator, 5);
                        EXPECT_EQ(std::get<input_and_or_line>(items[4]).error, 1);
                    }}));

INSTANTIATE_TEST_SUITE_P(
    look_ahead, input_records,
    ::testing::Values(
        record_case{"look_ahead_records",
                    {input_file, full_file, record("INPUT", "01", "**", "", "1O"), test::field(1, 5, "NEXT"),
                     record("INPUT", "AA", "**"), test::field(1, 5, "NEXT2"), record("FULL", "AB", "**", "   1 CA"),
                     stmt('I', {{7, "       OR"}, {21, "   1 CB"}}), test::field(1, 5, "NEXT3")},
                    {{3, 312, 15, 16},
                     {3, 321, 17, 18},
                     {5, 322, 19, 20},
                     {7, 371, 19, 20},
                     {7, 318, 21, 41},
                     {8, 316, 14, 16}},
                    [](spec_phases& p) {
                        auto r = record_lines(p);
                        EXPECT_TRUE(r[0].lookahead);
                        EXPECT_EQ(r[0].sequence, 0);
                        EXPECT_EQ(r[0].number, 0);
                        EXPECT_EQ(r[0].option, 0);
                        EXPECT_TRUE(p.file("INPUT").has_lookahead);
                        EXPECT_TRUE(p.field("NEXT").lookahead);
                        EXPECT_TRUE(r[2].codes[0].invalid);
                    }},
        record_case{"a_look_ahead_record_without_fields",
                    {input_file, record("INPUT", "AA", "**"), record("", "AB", "01")},
                    {{2, 386, 0, 0}}}));

INSTANTIATE_TEST_SUITE_P(
    order, input_records,
    ::testing::Values(
        record_case{"a_field_line_before_any_record",
                    {input_file, test::field(1, 5, "FLDA"), record("INPUT", "AA", "01")},
                    {{2, 385, 6, 6}}},
        record_case{"an_and_line_after_a_field",
                    {input_file, record("INPUT", "AA", "01", "   1 CA"), test::field(1, 5, "FLDA"),
                     stmt('I', {{7, "       AND"}, {21, "   1 CB"}})},
                    {{4, 317, 6, 6}}},
        record_case{"a_record_line_after_a_data_structure",
                    {input_file, stmt('I', {{7, "DS1"}, {19, "DS"}}), test::field(1, 5, "SUBA"),
                     record("INPUT", "AA", "01"), test::field(1, 5, "SUBB")},
                    {{4, 376, 6, 6}},
                    [](spec_phases& p) {
                        EXPECT_TRUE(record_lines(p).empty());
                        EXPECT_EQ(p.field("SUBB").dsptr, p.entry("DS1"));
                    }},
        record_case{"the_256th_record_type",
                    [] {
                        std::vector<std::string> lines{input_file};
                        for (int i = 0; i < 257; ++i) {
                            char code[8];
                            std::snprintf(code, sizeof code, "   1 C%c", static_cast<char>(' ' + 1 + i % 90));
                            lines.push_back(record(i == 0 ? "INPUT" : "", "AA", "01", code));
                        }
                        return lines;
                    }(),
                    {{257, 480, 0, 0}},
                    [](spec_phases& p) {
                        auto r = record_lines(p);
                        EXPECT_EQ(r[254].error, 0);
                        EXPECT_EQ(r[255].error, 1);
                        EXPECT_EQ(r[256].error, 1);
                    }}));

}  // namespace
}  // namespace zelt
