// Data structures: headers and their options, occurrences and lengths,
// subfields by positions and by special keyword, initial values, the end of
// a structure, data areas; named constants with continued literals.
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

// A data structure header: name, option, occurrences, length.
std::string ds(std::string_view name, std::string_view option = "", std::string_view occurs = "",
               std::string_view length = "") {
    return stmt('I', {{7, name}, {18, option}, {19, "DS"}, {44, occurs}, {48, length}});
}
// A subfield with a special keyword.
std::string keyword(std::string_view word, std::string_view name) { return stmt('I', {{44, word}, {53, name}}); }
// A subfield with an initial value.
std::string initialized(int from, int to, std::string_view name, std::string_view value, char decimals = ' ',
                        std::string_view i = "I") {
    std::string line = field(from, to, name, decimals);
    line.resize(80, ' ');
    line.replace(7, i.size(), i);
    line.replace(20, value.size(), value);
    return line;
}
std::string constant(std::string_view value, std::string_view name) {
    return stmt('I', {{21, value}, {43, "C"}, {53, name}});
}

const std::string input_file = test::disk_file("INPUT", "IP");
const std::string with_infds = stmt('F', {{53, "K"}, {54, "INFDS"}, {60, "FILEDS"}});

struct structure_case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<found> expected;
    std::function<void(spec_phases&)> check = {};
    bool saa = false;
    friend void PrintTo(const structure_case& c, std::ostream* os) { *os << c.name; }
};

class data_structures : public ::testing::TestWithParam<structure_case> {};

TEST_P(data_structures, are_checked) {
    const structure_case& c = GetParam();
    spec_phases p;
    p.opt().saaflag = c.saa;
    ASSERT_EQ(p.run(c.lines), 0);
    EXPECT_THAT(messages(p), ::testing::ElementsAreArray(c.expected));
    if (c.check) c.check(p);
}

std::vector<std::string> subfield_names(spec_phases& p, std::string_view structure) {
    std::vector<std::string> names;
    for (dict_entry* e = p.field(structure).ds->subfield; e != nullptr; e = e->field().nextsf)
        names.emplace_back(e->text());
    return names;
}

INSTANTIATE_TEST_SUITE_P(
    headers, data_structures,
    ::testing::Values(
        structure_case{"a_structure_and_its_subfields",
                       {ds("CUST", "", "   3"), field(1, 6, "CUSNO", '0'), field(7, 36, "CUSNAM"), field(1, 3, "AREA")},
                       {},
                       [](spec_phases& p) {
                           field_body& d = p.field("CUST");
                           EXPECT_EQ(d.fldtype, FLD_DATA_STRUCTURE);
                           EXPECT_EQ(d.ds->ocur, 3);
                           EXPECT_EQ(d.leng, 36);
                           EXPECT_THAT(subfield_names(p, "CUST"), ::testing::ElementsAre("CUSNO", "CUSNAM", "AREA"));
                           EXPECT_EQ(p.field("CUSNAM").strpos, 7);
                           EXPECT_EQ(p.field("CUSNAM").endpos, 36);
                           EXPECT_EQ(p.field("CUSNO").dsptr, p.entry("CUST"));
                           EXPECT_EQ(p.field("CUSNO").leng, 6);
                       }},
        structure_case{"status_keywords_in_a_program_status_structure",
                       {ds("PSDS", "S"), keyword("*STATUS", "STAT"), keyword("*ROUTINE", "ROUT"), keyword("*FILE", "FNAME"),
                        stmt('I', {{43, "P"}, {44, "*PARMS"}, {52, "0"}, {53, "PARMS"}}), ds("PLAIN"), keyword("*STATUS", "STAT2")},
                       {{4, 446, 44, 51}, {5, 341, 43, 43}, {5, 310, 52, 52}, {7, 447, 44, 51}, {6, 398, 7, 12},
                        {6, 452, 48, 51}},
                       [](spec_phases& p) {
                           field_body& stat = p.field("STAT");
                           EXPECT_EQ(stat.dtatype, DT_NUMERIC);
                           EXPECT_EQ(stat.leng, 5);
                           EXPECT_EQ(stat.decd, 0);
                           EXPECT_EQ(stat.strpos, 11);
                           EXPECT_EQ(stat.endpos, 15);
                           EXPECT_EQ(p.field("ROUT").dtatype, DT_CHARACTER);
                           EXPECT_EQ(p.field("ROUT").strpos, 29);
                           EXPECT_EQ(p.field("PARMS").strpos, 37);
                           EXPECT_EQ(p.rc().specs.input.program_status, p.entry("PSDS"));
                           EXPECT_EQ(p.field("PSDS").leng, 39);
                       }},
        structure_case{"two_program_status_structures_and_two_local_data_areas",
                       {ds("PSA", "S"), keyword("*STATUS", "STAT"), ds("PSB", "S"), field(1, 2, "PSBX"), ds("", "U"),
                        field(1, 10, "LDA1"), ds("", "U"), field(1, 10, "LDA2"), ds("DTAARA", "U"), field(1, 5, "DTA1")},
                       {{3, 415, 18, 18}, {5, 1134, 7, 12}, {7, 481, 7, 12}},
                       [](spec_phases& p) {
                           const auto& areas = p.rc().specs.input.data_areas;
                           ASSERT_EQ(areas.size(), 2u);
                           EXPECT_STREQ(areas[0].name, "*LDA      ");
                           EXPECT_STREQ(areas[1].name, "DTAARA    ");
                           EXPECT_TRUE(p.field("DTAARA").ds->dads);
                           EXPECT_FALSE(p.field("PSB").ds->pgmstat);
                       },
                       true},
        structure_case{"a_structure_with_neither_subfields_nor_length",
                       {ds("EMPTY"), ds(""), ds("SIZED", "", "", "  20"), ds("HAS")},
                       {{1, 398, 7, 12}, {1, 452, 48, 51}, {2, 457, 7, 12}, {2, 459, 48, 51}, {3, 398, 7, 12},
                        {4, 398, 7, 12}, {4, 452, 48, 51}},
                       [](spec_phases& p) {
                           EXPECT_EQ(p.field("EMPTY").leng, 1);
                           EXPECT_EQ(p.field("SIZED").leng, 20);
                           EXPECT_EQ(p.find(457)->text, "The unnamed data structure of statement 2 has no subfields.");
                       }},
        structure_case{"names_of_structures",
                       {input_file, stmt('I', {{7, "INPUT"}, {15, "AA"}, {19, "01"}}), field(1, 10, "CHARF"), field(11, 15, "NUMF", '0'),
                        ds("1BAD"), field(1, 2, "SUB1"), ds("INPUT"), field(1, 2, "SUB2"), ds("NUMF"), field(1, 2, "SUB3"),
                        ds("CHARF", "", "", "  12"), field(1, 2, "SUB4"), ds("UDATE"), field(1, 2, "SUB5"), ds("DSA"),
                        field(1, 2, "SUB6"), ds("DSA"), field(1, 2, "SUB7"), stmt('I', {{7, "DSB"}, {17, "X"}, {18, "O"}, {19, "DS"}}),
                        field(1, 2, "SUB8"), ds("DSC", "X", "  AB", "  1X"), field(1, 2, "SUB9")},
                       {{5, 381, 7, 12},
                        {7, 382, 7, 12},
                        {9, 408, 7, 12},
                        {11, 342, 48, 51},
                        {13, 463, 7, 12},
                        {17, 394, 7, 12},
                        {19, 409, 17, 17},
                        {19, 372, 18, 18},
                        {21, 372, 18, 18},
                        {21, 410, 44, 47},
                        {21, 378, 48, 51}},
                       [](spec_phases& p) {
                           EXPECT_EQ(p.field("CHARF").fldtype, FLD_DATA_STRUCTURE);
                           EXPECT_EQ(p.field("CHARF").leng, 10);
                           EXPECT_EQ(p.field("SUB4").dsptr, p.entry("CHARF"));
                           EXPECT_EQ(p.field("SUB1").dsptr, p.rc().specs.input.unnamed);
                       }},
        structure_case{"occurrences_that_are_not_allowed",
                       {ds("PS", "S", "   2"), field(1, 2, "PS1"), ds("DA", "U", "   2"), field(1, 2, "DA1"), ds("OK", "", "  10"),
                        field(1, 2, "OK1")},
                       {{1, 454, 44, 47}, {3, 421, 44, 47}},
                       [](spec_phases& p) {
                           EXPECT_EQ(p.field("PS").ds->ocur, 0);
                           EXPECT_EQ(p.field("OK").ds->ocur, 10);
                       }},
        structure_case{"a_file_information_structure",
                       {input_file, with_infds, ds("FILEDS"), keyword("*FILE", "FNAME"), keyword("*STATUS", "FSTAT"),
                        keyword("*PARMS", "FPARMS"), field(520, 540, "PAST"), field(1, 8, "FLIB"), keyword("*RECORD", "FREC"),
                        keyword("*OPCODE", "FOPC"), keyword("*ROUTINE", "FROUT"), keyword("*SIZE", "FSIZE"),
                        keyword("*INP", "FINP"), keyword("*OUT", "FOUT"), keyword("*MODE", "FMODE")},
                       {{2, 1128, 54, 59}, {6, 446, 44, 51}, {7, 1128, 44, 51}, {7, 470, 48, 51}, {8, 1128, 44, 51}},
                       [](spec_phases& p) {
                           EXPECT_TRUE(p.field("FILEDS").ds->infds);
                           EXPECT_EQ(p.field("FNAME").leng, 8);
                           EXPECT_EQ(p.field("FSTAT").strpos, 11);
                           EXPECT_EQ(p.field("FSTAT").dtatype, DT_NUMERIC);
                           EXPECT_EQ(p.field("FREC").strpos, 38);
                           EXPECT_EQ(p.field("FREC").endpos, 45);
                           EXPECT_EQ(p.field("FOPC").strpos, 16);
                           EXPECT_EQ(p.field("FOPC").leng, 6);
                           EXPECT_EQ(p.field("FROUT").strpos, 22);
                           EXPECT_EQ(p.field("FSIZE").strpos, 67);
                           EXPECT_EQ(p.field("FSIZE").dtatype, DT_NUMERIC);
                           EXPECT_EQ(p.field("FINP").strpos, 71);
                           EXPECT_EQ(p.field("FOUT").strpos, 73);
                           EXPECT_EQ(p.field("FMODE").endpos, 76);
                           EXPECT_EQ(p.field("FILEDS").leng, 76);
                       },
                       true},
        structure_case{"options_of_a_file_information_structure",
                       {input_file, with_infds, ds("FILEDS", "U", "   2", " 600"), keyword("*FILE", "FNAME"),
                        stmt('I', {{7, "FILEDS"}, {18, "I"}, {19, "DS"}})},
                       {{3, 326, 18, 18}, {3, 426, 44, 47}, {3, 402, 48, 51}, {5, 394, 7, 12}, {5, 457, 7, 12},
                        {5, 459, 48, 51}}}));

INSTANTIATE_TEST_SUITE_P(
    subfields, data_structures,
    ::testing::Values(
        structure_case{"positions_of_subfields",
                       {ds("SIZED", "", "", "  20"), field(18, 25, "BEYOND"), field(25, 26, "FROMX"), field(5, 3, "BACK"),
                        stmt('I', {{48, "   5"}, {53, "NOFROM"}}), ds("", "U"), field(1000, 1030, "LDAX"), field(1030, 1040, "LDAY")},
                       {{2, 379, 48, 51},
                        {3, 332, 44, 47},
                        {3, 379, 48, 51},
                        {4, 473, 48, 51},
                        {5, 332, 44, 47},
                        {7, 424, 48, 51},
                        {8, 425, 44, 47},
                        {8, 424, 48, 51},
                        {6, 457, 7, 12},
                        {6, 459, 48, 51}},
                       [](spec_phases& p) {
                           EXPECT_EQ(p.field("FROMX").strpos, 1);
                           EXPECT_EQ(p.field("BACK").dsptr, nullptr);
                       }},
        structure_case{"formats_and_lengths_of_subfields",
                       {ds("FMT"), field(1, 4, "PACK", '2', 'P'), field(5, 6, "BIN", '0', 'B'), field(7, 9, "BIN3", '0', 'B'),
                        field(10, 13, "NODEC", ' ', 'P'), field(14, 15, "GRAPH", ' ', 'G'), field(16, 17, "BADF", '0', 'X'),
                        field(20, 50, "ZONED", '0'), field(51, 70, "PKBIG", '0', 'P'), field(71, 73, "DECS", '5'),
                        field(100, 116, "LONGN", '0')},
                       {{4, 340, 44, 51},
                        {5, 346, 43, 43},
                        {6, 346, 43, 43},
                        {7, 390, 43, 43},
                        {8, 336, 44, 51},
                        {8, 1142, 44, 51},
                        {9, 339, 44, 51},
                        {9, 1142, 44, 51},
                        {10, 344, 52, 52},
                        {11, 1142, 44, 51}},
                       [](spec_phases& p) {
                           EXPECT_EQ(p.field("PACK").leng, 7);
                           EXPECT_EQ(p.field("PACK").intfmt, 1);
                           EXPECT_EQ(p.field("BIN").leng, 4);
                           EXPECT_EQ(p.field("BIN3").leng, 4);
                           EXPECT_EQ(p.field("NODEC").dtatype, DT_CHARACTER);
                           EXPECT_EQ(p.field("ZONED").leng, 30);
                           EXPECT_EQ(p.field("PKBIG").leng, 30);
                           EXPECT_EQ(p.field("DECS").decd, 0);
                       },
                       true},
        structure_case{"names_of_subfields",
                       {input_file, stmt('E', {{27, "TABX"}, {33, "  1"}, {36, "   2"}, {40, "  1"}}),
                        stmt('E', {{27, "ARC"}, {33, "  1"}, {36, "   2"}, {40, "  1"}}),
                        stmt('E', {{27, "ARX"}, {36, "   4"}, {40, "  3"}}),
                        stmt('I', {{7, "INPUT"}, {15, "AA"}, {19, "**"}}), field(1, 5, "AHEAD"), ds("INNER"), field(1, 2, "IN1"),
                        ds("OUTER", "", "   2"), field(1, 2, ""), field(1, 2, "'A'"), field(1, 2, "ARX,2"), field(1, 6, "UDATE", '0'),
                        field(1, 1, "*IN01"), field(1, 5, "AHEAD"), field(1, 1, "TABX"), field(1, 2, "INNER"), field(1, 2, "IN1"),
                        field(1, 2, "ARC"), field(1, 5, "INPUT"), field(10, 21, "ARX")},
                       {{10, 377, 53, 58},
                        {11, 474, 53, 58},
                        {12, 464, 53, 58},
                        {13, 397, 53, 58},
                        {14, 397, 53, 58},
                        {15, 465, 53, 58},
                        {16, 383, 53, 58},
                        {17, 380, 53, 58},
                        {18, 369, 53, 58},
                        {19, 479, 53, 58},
                        {20, 466, 53, 58}},
                       [](spec_phases& p) {
                           EXPECT_THAT(subfield_names(p, "OUTER"), ::testing::ElementsAre("ARX"));
                           EXPECT_EQ(p.field("ARX").strpos, 10);
                       }},
        structure_case{"subfields_over_fields_of_other_formats",
                       {input_file, stmt('I', {{7, "INPUT"}, {15, "AA"}, {19, "01"}}), field(1, 4, "FOUR", '0'),
                        field(5, 9, "FIVE", '0'), field(10, 14, "FIVE2", '0'), field(15, 20, "SIX", '0'), field(21, 25, "CHR"),
                        field(26, 30, "DEC2", '2'), ds("OVER"), field(1, 4, "FOUR", '0', 'B'), field(5, 6, "FIVE", '0', 'B'),
                        field(7, 10, "FIVE2", '0', 'B'), field(11, 14, "SIX", '0', 'P'), field(15, 19, "CHR", '0'),
                        field(20, 24, "DEC2", '1')},
                       {{11, 401, 44, 51}, {14, 445, 53, 58}, {15, 373, 52, 52}},
                       [](spec_phases& p) {
                           EXPECT_THAT(subfield_names(p, "OVER"), ::testing::ElementsAre("FOUR", "FIVE2", "SIX"));
                       }}));

INSTANTIATE_TEST_SUITE_P(
    initial_values, data_structures,
    ::testing::Values(
        structure_case{"initial_values_of_subfields",
                       {constant("'XY'", "CONXY"), ds("INIT"), initialized(1, 5, "CHR5", "'ABC'"),
                        initialized(6, 10, "NUM5", "123.45", '2'), initialized(11, 12, "CHR2", "'ABC'"),
                        initialized(13, 15, "NUM3", "'A'", '0'), initialized(16, 18, "NUM3B", "1234", '0'),
                        initialized(19, 20, "CHR2B", "*BLANK"), initialized(21, 22, "CHR2C", "'AB", ' ', " "),
                        initialized(23, 24, "CHR2D", "CONXY"), initialized(25, 26, "CHR2E", "123"), initialized(27, 28, "CHR2F", ""),
                        initialized(29, 30, "CHR2G", "1A2")},
                       {{5, 431, 21, 42},
                        {6, 430, 21, 42},
                        {7, 431, 21, 42},
                        {8, 432, 21, 42},
                        {9, 20, 21, 23},
                        {9, 476, 8, 8},
                        {11, 430, 21, 42},
                        {13, 435, 21, 42}},
                       [](spec_phases& p) {
                           EXPECT_TRUE(p.field("CHR5").initialize);
                           EXPECT_EQ(p.field("CHR5").init_value->text(), "'ABC'");
                           EXPECT_EQ(p.field("CHR2D").init_value, p.entry("'XY'"));
                           EXPECT_TRUE(p.entry("CONXY")->used);
                           EXPECT_TRUE(p.field("CHR2").init_error);
                           EXPECT_TRUE(p.field("CHR2F").initialize);
                       }},
        structure_case{"structures_whose_subfields_cannot_be_initialized",
                       {stmt('E', {{27, "ARC"}, {33, "  1"}, {36, "   2"}, {40, "  1"}}), ds("DA", "U"),
                        initialized(1, 5, "DA1", "'A'"), ds("PS", "S"), initialized(1, 5, "PS1", ""), ds("PLAIN"),
                        initialized(1, 2, "ARC", ""), ds("WITHI", "I"), initialized(3, 4, "ARC2", "")},
                       {{3, 433, 8, 8}, {5, 433, 8, 8}, {7, 434, 8, 8}},
                       [](spec_phases& p) {
                           EXPECT_FALSE(p.field("DA1").initialize);
                           EXPECT_FALSE(p.field("ARC").initialize);
                           EXPECT_TRUE(p.field("ARC2").initialize);
                       }},
        structure_case{"a_continued_initial_value",
                       {ds("CONT"), initialized(1, 30, "LONG", "'ABCDEFGHIJKLMNOPQRST-"), stmt('I', {{21, "UVW'"}}),
                        initialized(31, 60, "BROKEN", "'ABCDEFGHIJKLMNOPQRST-"), ds("NEXT"), field(1, 2, "NEXT1")},
                       {{4, 428, 21, 42}},
                       [](spec_phases& p) {
                           EXPECT_EQ(p.field("LONG").init_value->text(), "'ABCDEFGHIJKLMNOPQRSTUVW'");
                           EXPECT_EQ(p.field("BROKEN").init_value->text(), "'ABCDEFGHIJKLMNOPQRST'");
                           EXPECT_THAT(subfield_names(p, "NEXT"), ::testing::ElementsAre("NEXT1"));
                       }}));

INSTANTIATE_TEST_SUITE_P(
    named_constants, data_structures,
    ::testing::Values(
        structure_case{"named_constants",
                       {constant("'HELLO'", "GREET"), constant("123.5", "RATE"), constant("X'0F'", "HEXC"),
                        constant("'ABCDEFGHIJKLMNOPQRST-", "LONGC"), stmt('I', {{21, "UVW'"}}), constant("'X'", "GREET"),
                        constant("'Y'", ""), constant("'Z'", "1BAD"), constant("'Z'", "ARR,1"), constant("OTHER", "NOLIT"),
                        constant("", "NOVAL"), stmt('I', {{7, "JUNK"}, {21, "'A'"}, {43, "C"}, {45, "9"}, {53, "JUNKC"}, {60, "Z"}})},
                       {{6, 438, 53, 58},
                        {7, 443, 53, 58},
                        {8, 442, 53, 58},
                        {9, 442, 53, 58},
                        {10, 440, 21, 42},
                        {11, 441, 21, 42},
                        {12, 444, 7, 20},
                        {12, 444, 44, 52},
                        {12, 444, 59, 74}},
                       [](spec_phases& p) {
                           ASSERT_EQ(p.entry("GREET")->kind, EK_NAMED_CONSTANT);
                           EXPECT_EQ(p.entry("GREET")->named_constant().con, p.entry("'HELLO'"));
                           EXPECT_EQ(p.entry("RATE")->named_constant().con->kind, EK_NUMERIC_LITERAL);
                           EXPECT_EQ(p.entry("HEXC")->named_constant().con->kind, EK_HEX_LITERAL);
                           EXPECT_EQ(p.entry("LONGC")->named_constant().con->text(), "'ABCDEFGHIJKLMNOPQRSTUVW'");
                           EXPECT_EQ(p.entry("NOLIT")->named_constant().con, nullptr);
                       }},
        structure_case{"a_continued_constant_ended_by_a_statement_that_is_no_continuation",
                       {constant("'ABCDEFGHIJKLMNOPQRST-", "LONGC"), stmt('I', {{21, "UVW'"}, {53, "X"}}), ds("AFTER"),
                        field(1, 2, "AFT1")},
                       {{1, 428, 21, 42}, {2, 385, 6, 6}},
                       [](spec_phases& p) {
                           EXPECT_EQ(p.entry("LONGC")->named_constant().con->text(), "'ABCDEFGHIJKLMNOPQRST'");
                           EXPECT_THAT(subfield_names(p, "AFTER"), ::testing::ElementsAre("AFT1"));
                       }}));

}  // namespace
}  // namespace zelt
