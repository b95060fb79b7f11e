// Output records once every field is known: the positions each field takes
// once edited against its end position, relative end positions resolved,
// edit codes, edit words and data formats against the field's type.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/relational_support.hpp"
#include "itext/records.hpp"

namespace zelt {
namespace {

using test::calc;
using test::line;
using test::rel_msg;

const std::string H = line('H', {});
const std::string printer = line('F', {{7, "REPORT"}, {15, "O"}, {19, "F"}, {24, " 132"}, {40, "PRINTER"}});
const std::string ends = line('C', {{28, "SETON"}, {54, "LR"}});
const std::string detail = line('O', {{7, "REPORT"}, {15, "D"}, {17, "1"}});

std::string out(std::string_view name, std::string_view end, std::string_view code = {},
                std::string_view format = {}, std::string_view constant = {}) {
    return line('O', {{32, name}, {38, code}, {40, end}, {44, format}, {45, constant}});
}

// The fields: AMT 7,2; SHORT 2,0; DAYS 5,0; NAME 10 characters; BIG 10,0;
// ARR 4 elements of 3 characters; NUMS 4 elements of 5 digits.
const std::vector<std::string> definitions = {
    line('E', {{27, "ARR"}, {36, "   4"}, {40, "  3"}}),
    line('E', {{27, "NUMS"}, {36, "   4"}, {40, "  5"}, {44, "0"}}),
    calc("", "Z-ADD", "0", "AMT", "7", "2"),
    calc("", "Z-ADD", "0", "SHORT", "2", "0"),
    calc("", "Z-ADD", "0", "DAYS", "5", "0"),
    calc("", "MOVE", "*BLANK", "NAME", "10"),
    calc("", "Z-ADD", "0", "BIG", "10", "0"),
    calc("", "MOVE", "ARR,1", "A1", "3"),
    calc("", "Z-ADD", "NUMS,1", "N1", "5", "0"),
    ends,
};
// The first output line is statement 14 (H, F, two E, eight C, the record line at 13).
std::vector<std::string> member(std::vector<std::string> lines) {
    std::vector<std::string> m = {H, printer};
    m.insert(m.end(), definitions.begin(), definitions.end());
    m.push_back(detail);
    m.insert(m.end(), lines.begin(), lines.end());
    return m;
}
constexpr uint32_t first = 14;

struct output_case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<rel_msg> expected;
    std::vector<std::string> texts = {};  // parts of the messages' texts, in order
};

void PrintTo(const output_case& c, std::ostream* os) { *os << c.name; }

class output_lengths : public ::testing::TestWithParam<output_case> {};

TEST_P(output_lengths, are_checked_against_the_end_positions) {
    const output_case& c = GetParam();
    test::relational_run run;
    ASSERT_EQ(run.run(member(c.lines)), 0);
    EXPECT_EQ(run.messages(), c.expected);
    for (std::size_t i = 0; i < c.texts.size() && i < run.phase2.size(); ++i)
        EXPECT_NE(run.phase2[i].text.find(c.texts[i]), std::string::npos) << run.phase2[i].text;
}

INSTANTIATE_TEST_SUITE_P(
    edited_lengths, output_lengths,
    ::testing::Values(
        output_case{"7 digits with 2 decimals take 9 positions with edit code 1", {out("AMT", "  9", "1")}, {}},
        output_case{"ending at 8 they do not fit", {out("AMT", "  8", "1")}, {{first, 1061}}, {"needs 9 positions but ends at 8"}},
        output_case{"with edit code A they take 11", {out("AMT", " 10", "A")}, {{first, 1061}}, {"needs 11 positions"}},
        output_case{"with edit code Z they take 7", {out("AMT", "  7", "Z")}, {}},
        output_case{"5 digits with edit code Y take 7", {out("DAYS", "  7", "Y")}, {}},
        output_case{"2 digits cannot take edit code Y", {out("SHORT", "  2", "Y")}, {{first, 912}}},
        output_case{"an array of 4 elements of 3 characters takes 12", {out("ARR", " 11")}, {{first, 1061}}, {"needs 12"}},
        output_case{"4 elements of 5 digits with edit code Z take 26", {out("NUMS", " 25", "Z")}, {{first, 1061}}, {"needs 26"}},
        output_case{"one element takes its own length", {out("ARR,2", "  3")}, {}},
        output_case{"a character field with an edit code", {out("NAME", " 10", "3")}, {{first, 914}}},
        output_case{"a character field with a data format", {out("NAME", " 10", "", "P")}, {{first, 916}}},
        output_case{"a binary field of 10 digits", {out("BIG", "  4", "", "B")}, {{first, 918}}},
        output_case{"an edit word with fewer digit positions than the field has digits",
                    {out("AMT", " 20", "", "", "'  0.  '")}, {{first, 1063}}, {"5 digit positions, but the field has 7"}},
        output_case{"overlapping fields of one record are not reported", {out("NAME", " 10"), out("DAYS", "  8")}, {}}));

INSTANTIATE_TEST_SUITE_P(
    place, output_lengths,
    ::testing::Values(
        output_case{"*PLACE at 30 after fields ending at 10 and 20",
                    {out("NAME", " 10"), out("NAME", " 20"), out("*PLACE", " 30")}, {{first + 2, 1057}},
                    {"ends at 30"}},
        output_case{"*PLACE at 40 repeats them", {out("NAME", " 10"), out("NAME", " 20"), out("*PLACE", " 40")}, {}}));

TEST(OutputPositions, ARelativeEndPositionIsResolvedAndListed) {
    test::relational_run run;
    run.opt().source_listing = true;
    // +2 after a 10-byte field; then +3 after that with a field of 5.
    ASSERT_EQ(run.run(member({out("NAME", " 10"), out("NAME", " +2"), out("DAYS", " +3", "Z")})), 0);
    EXPECT_TRUE(run.messages().empty()) << ::testing::PrintToString(run.messages());
    std::vector<std::pair<uint32_t, int32_t>> ends;
    const auto& stream = run.rc().it.output;
    for (std::size_t i = 0; i < stream.size(); ++i)
        if (const auto* f = std::get_if<output_field_line>(&stream[i])) ends.emplace_back(f->stmt, f->end_position);
    EXPECT_EQ(ends, (std::vector<std::pair<uint32_t, int32_t>>{{first, 10}, {first + 1, 22}, {first + 2, 30}}));
    EXPECT_TRUE(run.rc().rel.positions_resolved);
}

}  // namespace
}  // namespace zelt
