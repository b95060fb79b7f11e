// The re-check of the calculations once every definition is known: the
// rules of each operation, one small member per rule with the messages it
// gets; and what the re-check leaves in the records of stream 2.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/relational_support.hpp"
#include "dictionary/dictionary.hpp"
#include "itext/records.hpp"

namespace zelt {
namespace {

using test::calc;
using test::line;
using test::rel_msg;

const std::string H = line('H', {});
const std::string ends = line('C', {{28, "SETON"}, {54, "LR"}});

// A C statement with everything: conditioning, factor 1, operation, factor
// 2, result, length, decimals, extender, HI, LO, EQ.
std::string C(std::string_view f1, std::string_view op, std::string_view f2, std::string_view result,
              std::string_view len = {}, std::string_view dec = {}, std::string_view ext = {},
              std::string_view hi = {}, std::string_view lo = {}, std::string_view eq = {}) {
    std::string length(len);
    if (!length.empty() && length.size() < 3) length.insert(0, 3 - length.size(), ' ');
    return line('C', {{18, f1}, {28, op}, {33, f2}, {43, result}, {49, length}, {52, dec}, {53, ext}, {54, hi},
                      {56, lo}, {58, eq}});
}

// A data structure with subfields: NUM 1-5 and NUM2 3-7 overlap, NUM3 8-12
// does not.
const std::string ds = line('I', {{7, "DATA"}, {19, "DS"}});
std::string sub(std::string_view from, std::string_view to, std::string_view name, std::string_view dec = {}) {
    return line('I', {{44, from}, {48, to}, {52, dec}, {53, name}});
}
const std::vector<std::string> subfields = {ds, sub("1", "5", "NUM", "0"), sub("3", "7", "NUM2", "0"), sub("8", "12", "NUM3", "0")};

std::vector<std::string> with_subfields(std::vector<std::string> calcs) {
    std::vector<std::string> out = {H};
    out.insert(out.end(), subfields.begin(), subfields.end());
    out.insert(out.end(), calcs.begin(), calcs.end());
    out.push_back(ends);
    return out;
}

struct op_case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<rel_msg> expected;
};

void PrintTo(const op_case& c, std::ostream* os) { *os << c.name; }

class operations : public ::testing::TestWithParam<op_case> {};

TEST_P(operations, are_checked_again_with_the_final_definitions) {
    const op_case& c = GetParam();
    test::relational_run run;
    ASSERT_EQ(run.run(c.lines), 0);
    EXPECT_EQ(run.messages(), c.expected);
}

// Most members define a field after the statement that uses it, so that
// only the check once every definition is known can see its type.
INSTANTIATE_TEST_SUITE_P(
    arithmetic, operations,
    ::testing::Values(
        op_case{"ADD of a field defined later as character",
                {H, C("", "ADD", "X", "N", "5", "0"), C("", "MOVE", "'A'", "X", "5"), ends}, {{2, 889}}},
        op_case{"ADD into a subfield that shares positions with factor 2",
                with_subfields({C("", "ADD", "NUM", "NUM2"), C("", "ADD", "NUM", "NUM3"), C("", "MOVE", "DATA", "D", "12")}),
                {{6, 851}}},
        op_case{"MULT with H where the result keeps every decimal; DIV is never tested",
                {H, C("A", "MULT", "B", "R", "9", "4", "H"), C("A", "MULT", "B", "S", "9", "3", "H"),
                 C("A", "DIV", "B", "Q", "9", "4", "H"), C("", "Z-ADD", "1", "A", "5", "2"), C("", "Z-ADD", "1", "B", "5", "2"), ends},
                {{2, 911}}}));

INSTANTIATE_TEST_SUITE_P(
    groups_and_labels, operations,
    ::testing::Values(
        op_case{"compare of a numeric and a character field",
                {H, C("N", "IFEQ", "T", ""), C("", "END", "", ""), C("", "Z-ADD", "1", "N", "3", "0"),
                 C("", "MOVE", "'A'", "T", "1"), ends},
                {{2, 902}}},
        op_case{"EXSR to a subroutine that does not exist", {H, C("", "EXSR", "NOSUCH", ""), ends}, {{2, 853}}},
        op_case{"EXSR inside its own subroutine",
                {H, C("", "EXSR", "SUB1", ""), ends, C("SUB1", "BEGSR", "", ""), C("", "EXSR", "SUB1", ""), C("", "ENDSR", "", "")},
                {{5, 978}}},
        op_case{"CASxx to a name that is no subroutine",
                {H, C("'A'", "CASEQ", "'A'", "NOSUB"), C("", "END", "", ""), ends}, {{2, 867}}},
        op_case{"GOTO from detail calculations to a tag inside a subroutine",
                {H, C("", "EXSR", "SUB1", ""), C("", "GOTO", "INSIDE", ""), ends, C("SUB1", "BEGSR", "", ""),
                 C("INSIDE", "TAG", "", ""), C("", "ENDSR", "", "")},
                {{3, 895}}},
        op_case{"GOTO to a tag that is defined nowhere", {H, C("", "GOTO", "NOWHERE", ""), ends}, {{2, 887}}},
        op_case{"GOTO to a subroutine is of the wrong kind",
                {H, C("", "GOTO", "SUB1", ""), ends, C("SUB1", "BEGSR", "", ""), C("", "ENDSR", "", "")},
                {{2, 1030}}},
        op_case{"ENDSR with a return point field that is not 6 long",
                {H, C("*PSSR", "BEGSR", "", ""), C("", "ENDSR", "RETURN", ""), C("", "MOVE", "'*GETIN'", "RETURN", "5"), ends},
                {{3, 855}}}));

INSTANTIATE_TEST_SUITE_P(
    other_operations, operations,
    ::testing::Values(
        op_case{"MOVE of a 5-byte field into a 3-byte field is not reported",
                {H, C("", "MOVE", "FIVE", "THREE", "3"), C("", "MOVE", "'ABCDE'", "FIVE", "5"), ends}, {}},
        op_case{"MOVE into a field defined later as character, with HI and LO",
                {H, C("", "MOVE", "'A'", "CHAR", "", "", "", "50", "51"), C("", "MOVE", "'B'", "CHAR", "1"),
                 line('C', {{10, "50"}, {13, "51"}, {28, "SETON"}, {54, "LR"}})},
                {{2, 904}}},
        op_case{"SUBST of 10 characters from position 5 of a 12-character field",
                {H, C("10", "SUBST", "FIELD:5", "OUT", "10"), C("", "MOVE", "'ABCDEFGHIJKL'", "FIELD", "12"), ends},
                {{2, 992}}},
        op_case{"DSPLY of a 30-character field into a 25-character result",
                {H, C("F30", "DSPLY", "", "F25"), C("", "MOVE", "*BLANK", "F30", "30"), C("", "MOVE", "*BLANK", "F25", "25"), ends},
                {{2, 849}}},
        op_case{"EXCPT of a name no output record line names",
                {H, C("", "EXCPT", "NOLINE", ""), ends}, {{2, 864}}},
        op_case{"TIME into a field of 8 digits", {H, C("", "TIME", "", "CLOCK", "8", "0"), ends}, {{2, 909}}},
        op_case{"TESTB into a field of two characters",
                {H, C("", "TESTB", "'0'", "TWO", "2", "", "", "50"), line('C', {{10, "50"}, {28, "SETON"}, {54, "LR"}})},
                {{2, 898}}},
        op_case{"CALL with a parameter list defined nowhere", {H, C("", "CALL", "'PGM'", "NOLIST"), ends}, {{2, 905}}},
        op_case{"CALL with a result defined later as a field: of the wrong kind",
                {H, C("", "CALL", "'PGM'", "NOLIST"), C("", "MOVE", "'A'", "NOLIST", "1"), ends}, {{2, 1032}}},
        op_case{"LOKUP with an argument of another length than the elements",
                {H, line('E', {{27, "ARR"}, {36, "  10"}, {40, "  3"}}), C("'AB'", "LOKUP", "ARR", "", "", "", "", "", "", "50"),
                 line('C', {{10, "50"}, {28, "SETON"}, {54, "LR"}})},
                {{3, 859}}}));

TEST(OperationRecords, AGroupInErrorPutsItsElseAndEndInErrorToo) {
    test::relational_run run;
    // The IF compares a numeric field with a character field (902); its
    // ELSE and END carry the error, the statements between keep theirs.
    ASSERT_EQ(run.run({H, C("", "Z-ADD", "1", "N", "3", "0"), C("", "MOVE", "'A'", "T", "1"), C("N", "IFEQ", "T", ""),
                       C("", "ADD", "1", "N"), C("", "ELSE", "", ""), C("", "SUB", "1", "N"), C("", "END", "", ""), ends}),
              0);
    EXPECT_EQ(run.messages(), (std::vector<rel_msg>{{4, 902}}));
    const auto& stream = run.rc().it.calc;
    std::vector<std::pair<uint32_t, int>> errors;
    for (std::size_t i = 0; i < stream.size(); ++i) errors.emplace_back(stream[i].stmt, stream[i].error);
    EXPECT_EQ(errors, (std::vector<std::pair<uint32_t, int>>{{2, 0}, {3, 0}, {4, 1}, {5, 0}, {6, 1}, {7, 0}, {8, 1}, {9, 0}}));
}

TEST(OperationRecords, OneGoodCasKeepsTheEndOfItsGroupClean) {
    test::relational_run run;
    ASSERT_EQ(run.run({H, C("'A'", "CASEQ", "'A'", "NOSUB"), C("'B'", "CASEQ", "'B'", "SUB1"), C("", "END", "", ""),
                       C("'C'", "CASEQ", "'C'", "NOSUB"), C("", "END", "", ""), ends, C("SUB1", "BEGSR", "", ""),
                       C("", "ENDSR", "", "")}),
              0);
    EXPECT_EQ(run.messages(), (std::vector<rel_msg>{{2, 867}, {5, 867}}));
    const auto& stream = run.rc().it.calc;
    std::vector<std::pair<uint32_t, int>> errors;
    for (std::size_t i = 0; i < stream.size(); ++i) errors.emplace_back(stream[i].stmt, stream[i].error);
    // The first group's END stays clean, the second's is in error.
    EXPECT_EQ(errors[2], (std::pair<uint32_t, int>{4, 0}));
    EXPECT_EQ(errors[4], (std::pair<uint32_t, int>{6, 1}));
}

TEST(OperationRecords, MoveaIntoInDefinesTheIndicatorsItReaches) {
    test::relational_run run;
    // Four characters from element 50: indicators 50 to 53 are set.
    ASSERT_EQ(run.run({H, C("", "MOVE", "'1010'", "FOUR", "4"), C("", "MOVEA", "FOUR", "*IN,50"),
                       line('C', {{10, "50"}, {13, "53"}, {28, "SETON"}, {54, "LR"}}),
                       line('C', {{10, "54"}, {28, "SETON"}, {54, "LR"}})}),
              0);
    // 54 is beyond the four: undefined.
    EXPECT_EQ(run.messages(), (std::vector<rel_msg>{{5, 873}}));
}

TEST(OperationRecords, ARefusedOperandKeepsItsErrorBitAndTheStatementItsError) {
    test::relational_run run;
    ASSERT_EQ(run.run({H, C("", "ADD", "X", "N", "5", "0"), C("", "MOVE", "'A'", "X", "5"), ends}), 0);
    const auto& stream = run.rc().it.calc;
    ASSERT_GE(stream.size(), 1u);
    const calc_record& r = stream[0];
    EXPECT_EQ(r.error, 1);  // factor 2 is required and refused
    bool found = false;
    for (const calc_item& item : r.items) {
        if (const auto* op = std::get_if<calc_operation_item>(&item)) {
            EXPECT_NE(op->errors & CE_FACTOR2, 0u);
            EXPECT_EQ(op->errors & CE_RESULT, 0u);
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

}  // namespace
}  // namespace zelt
