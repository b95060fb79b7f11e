// Field lines of input records: positions, formats and lengths, the
// definition of fields, arrays and subscripts, field-record relation
// indicators, control levels and matching fields across records, field
// indicators, look-ahead fields.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "support/spec_phases.hpp"

namespace zelt {
namespace {

using test::field;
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

std::vector<input_field_line> field_lines(const spec_phases& p) {
    std::vector<input_field_line> out;
    for (const input_item& item : p.input_stream())
        if (const auto* r = std::get_if<input_field_line>(&item)) out.push_back(*r);
    return out;
}

// A field line with the entries after the name: control level, matching
// field, relation indicator and field indicators.
std::string level_field(int from, int to, std::string_view name, std::string_view level, std::string_view matching,
                        std::string_view relation = "", char decimals = ' ', std::string_view indicators = "") {
    std::string line = field(from, to, name, decimals);
    line.resize(80, ' ');
    line.replace(58, level.size(), level);
    line.replace(60, matching.size(), matching);
    line.replace(62, relation.size(), relation);
    line.replace(64, indicators.size(), indicators);
    return line;
}

std::string record(std::string_view file, std::string_view sequence, std::string_view indicator,
                   std::string_view code = "   1 CA") {
    return stmt('I', {{7, file}, {15, sequence}, {19, indicator}, {21, code}});
}

const std::string input_file = test::disk_file("INPUT", "IP");
const std::string second_file = test::disk_file("SECOND", "IS");
const std::string full_file = test::disk_file("FULL", "IF");
const std::string input_record = record("INPUT", "AA", "01");

struct field_case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<found> expected;
    std::function<void(spec_phases&)> check = {};
    friend void PrintTo(const field_case& c, std::ostream* os) { *os << c.name; }
};

class input_fields : public ::testing::TestWithParam<field_case> {};

TEST_P(input_fields, are_checked) {
    const field_case& c = GetParam();
    spec_phases p;
    ASSERT_EQ(p.run(c.lines), 0);
    EXPECT_THAT(messages(p), ::testing::ElementsAreArray(c.expected));
    if (c.check) c.check(p);
}

INSTANTIATE_TEST_SUITE_P(
    formats, input_fields,
    ::testing::Values(
        field_case{"packed_fields",
                   {input_file, input_record, field(1, 9, "PK9", '0', 'P'), field(10, 26, "PK17", '0', 'P')},
                   {{4, 339, 44, 51}},
                   [](spec_phases& p) {
                       EXPECT_EQ(p.field("PK9").leng, 17);
                       EXPECT_EQ(p.field("PK17").leng, 31);
                       EXPECT_EQ(p.field("PK17").dtatype, DT_NUMERIC);
                       EXPECT_EQ(field_lines(p)[1].data_format, 1);
                   }},
        field_case{"binary_fields",
                   {input_file, input_record, field(1, 2, "BIN2", '0', 'B'), field(3, 5, "BIN3", '0', 'B'),
                    field(6, 9, "BIN4", '0', 'B')},
                   {{4, 340, 44, 51}},
                   [](spec_phases& p) {
                       EXPECT_EQ(p.field("BIN2").leng, 4);
                       EXPECT_EQ(p.field("BIN3").leng, 9);
                       EXPECT_EQ(p.field("BIN4").leng, 9);
                   }},
        field_case{"signs_and_missing_decimal_positions",
                   {input_file, input_record, field(1, 1, "SIGN1", '0', 'L'), field(2, 6, "SIGNR", '2', 'R'),
                    field(7, 10, "NODEC", ' ', 'P'), field(11, 14, "BADFMT", '0', 'X')},
                   {{3, 405, 44, 51}, {5, 346, 43, 43}, {6, 345, 43, 43}},
                   [](spec_phases& p) {
                       EXPECT_EQ(p.field("SIGNR").leng, 4);
                       EXPECT_EQ(p.field("SIGNR").decd, 2);
                       EXPECT_EQ(p.field("NODEC").dtatype, DT_CHARACTER);
                       EXPECT_EQ(p.field("SIGN1").leng, 1);
                   }},
        field_case{"lengths_beyond_the_limits",
                   {input_file, test::disk_file("WIDE", "IS", 400), input_record, field(1, 31, "ZON31", '0'),
                    record("WIDE", "AB", "02"), field(1, 300, "CHR300")},
                   {{4, 336, 44, 51}, {6, 335, 44, 51}},
                   [](spec_phases& p) { EXPECT_EQ(p.field("ZON31").leng, 30); }},
        field_case{"a_field_named_twice",
                   {input_file, input_record, field(1, 5, "AMT", '0'), field(6, 12, "AMT", '0'),
                    field(13, 16, "AMT7", '2', 'P'), field(17, 23, "AMT7", '2'), field(24, 30, "AMT7", '1'),
                    field(31, 35, "AMT")},
                   {{4, 401, 44, 51}, {7, 373, 52, 52}, {8, 445, 53, 58}},
                   [](spec_phases& p) {
                       EXPECT_EQ(p.field("AMT").leng, 5);
                       EXPECT_EQ(p.field("AMT7").leng, 7);
                       auto f = field_lines(p);
                       EXPECT_NE(f[1].error_bits & IFE_NAME, 0);
                       EXPECT_EQ(f[1].error, 1);
                       EXPECT_EQ(f[3].error, 0);
                   }},
        field_case{"decimal_positions",
                   {input_file, input_record, field(1, 3, "DEC5", '5'), field(4, 6, "DECX", 'X')},
                   {{3, 344, 52, 52}, {4, 343, 52, 52}},
                   [](spec_phases& p) { EXPECT_EQ(p.field("DEC5").decd, 0); }}));

INSTANTIATE_TEST_SUITE_P(
    positions_and_names, input_fields,
    ::testing::Values(
        field_case{"positions",
                   {input_file, input_record, field(81, 85, "FROMX"), field(70, 90, "TOX"), field(10, 5, "BACK"),
                    stmt('I', {{48, "   5"}, {53, "NOFROM"}}), stmt('I', {{44, "   7"}, {53, "NOTO"}}),
                    stmt('I', {{44, "*STATUS"}, {53, "STAR"}})},
                   {{3, 416, 44, 47},
                    {3, 334, 48, 51},
                    {4, 334, 48, 51},
                    {5, 473, 48, 51},
                    {6, 332, 44, 47},
                    {7, 333, 48, 51},
                    {8, 447, 44, 51}},
                   [](spec_phases& p) {
                       EXPECT_FALSE(p.entry("FROMX")->defined);
                       EXPECT_FALSE(p.entry("BACK")->defined);
                       EXPECT_TRUE(p.entry("NOFROM")->defined);
                       EXPECT_EQ(p.field("NOFROM").leng, 5);
                       EXPECT_EQ(p.field("NOTO").leng, 1);
                       auto f = field_lines(p);
                       EXPECT_EQ(f[3].from, 1);
                       EXPECT_EQ(f[3].to, 5);
                   }},
        field_case{"names_that_cannot_be_fields",
                   {input_file, stmt('E', {{27, "TABX"}, {33, "  1"}, {36, "   2"}, {40, "  1"}}), input_record,
                    field(1, 5, ""), field(1, 3, "'AB'"), field(1, 6, "UDATE", '0'), field(1, 5, "INPUT"), field(1, 1, "TABX"),
                    stmt('I', {{7, "PAGE"}, {15, "AB"}, {19, "02"}, {21, "   1 CB"}}), field(1, 4, "PAGE", '0')},
                   {{4, 347, 53, 58}, {5, 474, 53, 58}, {6, 384, 53, 58}, {7, 466, 53, 58}, {8, 383, 53, 58},
                    {9, 311, 7, 14}},
                   [](spec_phases& p) {
                       EXPECT_TRUE(p.entry("PAGE")->defined);
                       EXPECT_EQ(p.field("PAGE").leng, 4);
                       auto f = field_lines(p);
                       EXPECT_EQ(f[0].field, nullptr);
                       EXPECT_NE(f[0].error_bits & IFE_NAME, 0);
                   }},
        field_case{"columns_that_must_be_blank",
                   {input_file, input_record, stmt('I', {{20, "X"}, {44, "   1"}, {48, "   2"}, {53, "FLDX"}, {72, "Z"}})},
                   {{3, 319, 71, 74}, {3, 319, 7, 42}}}));

INSTANTIATE_TEST_SUITE_P(
    arrays_and_subscripts, input_fields,
    ::testing::Values(
        field_case{"arrays_on_input",
                   {input_file, stmt('E', {{27, "ARR"}, {36, "  10"}, {40, "  5"}}),
                    stmt('E', {{27, "NUMS"}, {36, "   4"}, {40, "  3"}, {44, "1"}}), input_record, field(1, 50, "ARR"),
                    field(1, 60, "ARR"), field(1, 47, "ARR"), field(1, 5, "ARR,3"), field(1, 5, "ARR,0"),
                    field(1, 5, "ARR,11"), field(1, 12, "NUMS")},
                   {{6, 338, 44, 51}, {7, 337, 44, 51}, {9, 348, 57, 58}, {10, 348, 57, 58}},
                   [](spec_phases& p) {
                       auto f = field_lines(p);
                       EXPECT_EQ(f[3].subscripts[0]->text(), "3");
                       EXPECT_EQ(f[4].subscripts[0], p.rc().dict.lit_one);
                       EXPECT_NE(f[4].error_bits & IFE_SUBSCRIPTS, 0);
                       // A numeric array gives its decimal positions to a line without them.
                       EXPECT_EQ(f[6].error, 0);
                   }},
        field_case{"subscripts_that_are_not_valid",
                   {input_file, stmt('E', {{27, "ARR"}, {36, "  10"}, {40, "  5"}}), input_record, field(60, 62, "IX", '0'),
                    field(63, 65, "IC"), field(66, 68, "ID", '2'), field(1, 5, "ARR,IX"), field(1, 5, "ARR,IC"),
                    field(1, 5, "ARR,ID"), field(1, 5, "SC,2"), field(1, 5, "ARR,.5")},
                   {{8, 395, 57, 58}, {9, 395, 57, 58}, {10, 412, 56, 58}, {11, 413, 57, 58}},
                   [](spec_phases& p) {
                       EXPECT_TRUE(p.entry("IX")->used);
                       EXPECT_EQ(field_lines(p)[3].subscripts[0], p.entry("IX"));
                   }},
        field_case{"the_indicator_array",
                   {test::disk_file("INPUT", "IP", 100), stmt('E', {{27, "ARR"}, {36, "  50"}, {40, "  1"}}), input_record,
                    field(1, 99, "*IN"), field(1, 1, "*IN,42"), field(2, 2, "ARR,42")},
                   {},
                   [](spec_phases& p) {
                       EXPECT_TRUE(p.entry("07")->defined);
                       EXPECT_TRUE(p.entry("42")->defined);
                       EXPECT_TRUE(p.entry("99")->defined);
                   }}));

INSTANTIATE_TEST_SUITE_P(
    levels, input_fields,
    ::testing::Values(
        field_case{"control_levels_of_one_length_across_records",
                   {input_file, record("INPUT", "AA", "01"), level_field(1, 4, "KEYA", "L1", ""), level_field(5, 10, "KEYB", "L1", ""),
                    record("", "AB", "02", "   1 CB"), level_field(1, 8, "KEYC", "L1", ""), record("", "AC", "03", "   1 CC"),
                    level_field(1, 10, "KEYD", "L1", "")},
                   {{5, 350, 0, 0}},
                   [](spec_phases& p) {
                       EXPECT_TRUE(p.file("INPUT").has_control_levels);
                       EXPECT_TRUE(p.entry("L1")->defined);
                       EXPECT_EQ(field_lines(p)[0].control_level, 1);
                   }},
        field_case{"matching_fields_across_two_record_types",
                   {input_file, second_file, record("INPUT", "AA", "01"), level_field(1, 6, "MKEY", "", "M1", "", '0'),
                    level_field(7, 9, "MKEY2", "", "M2", "", '0'), record("SECOND", "AB", "02"),
                    level_field(1, 5, "SKEY", "", "M1", "", '0'), level_field(6, 8, "SKEY3", "", "M3", "", '0'),
                    record("", "AC", "03", "   1 CB"), level_field(1, 6, "TKEY", "", "M1", "", '0')},
                   {{7, 355, 61, 62}, {8, 356, 61, 62}, {9, 352, 0, 0}},
                   [](spec_phases& p) {
                       const matching_state& m = p.rc().specs.input.matching;
                       EXPECT_TRUE(m.layout_defined);
                       EXPECT_EQ(m.length[1], 6);
                       EXPECT_EQ(m.length[2], 3);
                       EXPECT_EQ(m.offset[2], 0);
                       EXPECT_EQ(m.offset[1], 3);
                       EXPECT_EQ(m.key_length, 9);
                       EXPECT_TRUE(p.rc().specs.input.match_processing);
                       EXPECT_EQ(p.find(352)->text, "Matching field M2, which earlier records have, is missing from this record.");
                   }},
        field_case{"levels_need_a_cycle_file_and_no_binary_field",
                   {full_file, stmt('E', {{27, "ARR"}, {36, "   3"}, {40, "  2"}}), record("FULL", "AA", "01"),
                    level_field(1, 4, "FKEY", "L2", ""), level_field(5, 8, "FMAT", "", "M1"),
                    stmt('I', {{43, "B"}, {44, "   9  10"}, {52, "0"}, {53, "BKEY"}, {59, "L3"}}), level_field(11, 16, "ARR", "L4", ""),
                    level_field(17, 18, "TWICE", "", "M5"), level_field(19, 20, "TWICE2", "", "M5"), level_field(21, 22, "BAD", "LX", "MZ")},
                   {{4, 357, 59, 60},
                    {5, 357, 61, 62},
                    {6, 357, 59, 60},
                    {6, 365, 59, 60},
                    {7, 357, 59, 60},
                    {7, 367, 59, 60},
                    {8, 357, 61, 62},
                    {9, 357, 61, 62},
                    {10, 363, 59, 60},
                    {10, 362, 61, 62}}},
        field_case{"a_matching_level_given_twice",
                   {input_file, record("INPUT", "AA", "01"), level_field(1, 2, "TWICE", "", "M5"),
                    level_field(3, 4, "TWICE2", "", "M5")},
                   {{4, 396, 61, 62}}},
        field_case{"control_fields_of_more_than_256_positions",
                   {test::disk_file("INPUT", "IP", 400), record("INPUT", "AA", "01"), level_field(1, 200, "KEYA", "L1", ""),
                    level_field(201, 300, "KEYB", "L2", "")},
                   {{4, 354, 59, 60}}}));

INSTANTIATE_TEST_SUITE_P(
    relations_and_indicators, input_fields,
    ::testing::Values(
        field_case{"field_record_relation_groups",
                   {input_file, stmt('I', {{7, "INPUT"}, {15, "AA"}, {19, "01"}, {21, "   1 CA"}}),
                    stmt('I', {{7, "       OR"}, {19, "02"}, {21, "   1 CB"}}), level_field(1, 4, "GKEY", "L1", "", "01"),
                    level_field(1, 4, "GKEY2", "L1", "", "02"), level_field(5, 8, "NOREL", "L1", ""),
                    level_field(9, 12, "GKEY3", "L1", "", "01"), level_field(1, 2, "XREL", "L2", "", "05"),
                    level_field(1, 2, "LREL", "L2", "", "L5"), level_field(1, 2, "BADREL", "", "", "OA"),
                    level_field(1, 2, "MREL", "", "", "MR")},
                   {{6, 388, 63, 64}, {7, 450, 63, 64}, {8, 418, 63, 64}, {9, 361, 63, 64}, {10, 358, 63, 64}},
                   [](spec_phases& p) {
                       auto f = field_lines(p);
                       EXPECT_EQ(f[0].relation, 1);
                       EXPECT_NE(f[3].error_bits & IFE_RELATION, 0);
                       EXPECT_EQ(f[7].error_bits & IFE_RELATION, 0);
                       EXPECT_NE(p.rc().dict.indicators[ind_mr].def_bits & ind_def_relation, 0);
                   }},
        field_case{"matching_relation_groups",
                   {input_file, stmt('I', {{7, "INPUT"}, {15, "AA"}, {19, "01"}, {21, "   1 CA"}}),
                    stmt('I', {{7, "       OR"}, {19, "02"}, {21, "   1 CB"}}), level_field(1, 4, "MKA", "", "M1", "01"),
                    level_field(5, 8, "MKB", "", "M1", "02"), level_field(9, 12, "MKC", "", "M2")},
                   {{6, 419, 61, 62}, {6, 356, 61, 62}}},
        field_case{"field_indicators",
                   {input_file, stmt('E', {{27, "ARR"}, {36, "   3"}, {40, "  2"}}), input_record,
                    level_field(1, 5, "AMT", "", "", "", '2', "101112"), level_field(6, 10, "NAME", "", "", "", ' ', "13  14"),
                    level_field(11, 15, "LVL", "", "", "", '0', "L1"), level_field(16, 21, "ARR", "", "", "", ' ', "    15"),
                    level_field(22, 23, "BADIND", "", "", "", '0', "XX")},
                   {{5, 359, 65, 66}, {6, 360, 65, 66}, {7, 367, 69, 70}, {8, 360, 65, 66}},
                   [](spec_phases& p) {
                       auto f = field_lines(p);
                       EXPECT_EQ(f[0].plus, 10);
                       EXPECT_EQ(f[0].minus, 11);
                       EXPECT_EQ(f[0].zero, 12);
                       EXPECT_TRUE(p.entry("10")->defined);
                       EXPECT_EQ(p.entry("10")->seq, 4u);
                       EXPECT_TRUE(p.entry("14")->defined);
                       EXPECT_NE(f[1].error_bits & IFE_PLUS, 0);
                       EXPECT_NE(p.rc().dict.indicators[12].def_bits & ind_def_field, 0);
                   }},
        field_case{"look_ahead_fields",
                   {input_file, record("INPUT", "AA", "01"), field(1, 5, "SEEN"), record("", "AB", "**", ""),
                    level_field(1, 5, "NEXTA", "L1", ""), field(6, 10, "SEEN"), field(11, 14, "PAGE", '0'), field(15, 20, "NEXTB"),
                    record("", "AC", "02", "   1 CC"), field(1, 5, "NEXTB")},
                   {{5, 364, 59, 74}, {6, 389, 53, 58}, {7, 411, 53, 58}, {10, 384, 53, 58}},
                   [](spec_phases& p) {
                       EXPECT_TRUE(p.field("NEXTA").lookahead);
                       EXPECT_TRUE(p.field("NEXTB").lookahead);
                       EXPECT_FALSE(p.field("SEEN").lookahead);
                       EXPECT_TRUE(p.field("SEEN").input_field);
                   }}));

}  // namespace
}  // namespace zelt
