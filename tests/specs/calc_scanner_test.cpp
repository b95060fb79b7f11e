// The generic checks of calculation statements: control levels and
// sections, conditioning indicators, operands, result fields, extenders,
// resulting indicators, structured groups and subroutines. Each case is a
// small member and the messages it must give (line, number, columns).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "specs/calc_phase_support.hpp"
#include "specs/calc_scanner.hpp"

namespace zelt {
namespace {

using test::c_fields;
using test::cspec;
using test::seen_msg;

struct calc_case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<seen_msg> expected;
};

void PrintTo(const calc_case& c, std::ostream* os) { *os << c.name; }

std::string C(const c_fields& f) { return cspec(f); }

// A program-described input file the record operations can name, and an
// externally described keyed one with a subfile display file.
const std::string input_file = test::spec_line('F', {{7, "INPUT"}, {15, "IF  F"}, {24, "  80"}, {40, "DISK"}});

class calc_checks : public ::testing::TestWithParam<calc_case> {};

TEST_P(calc_checks, report_what_the_statements_hold) {
    const calc_case& c = GetParam();
    test::calc_phase run;
    run.use_local_host();
    ASSERT_EQ(run.run(c.lines), 0);
    EXPECT_EQ(run.messages(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    groups, calc_checks,
    ::testing::Values(
        calc_case{"IF, ELSE and END nest cleanly",
                  {C({.f1 = "A", .op = "IFEQ", .f2 = "B"}), C({.op = "ELSE"}), C({.op = "ENDIF"})},
                  {}},
        calc_case{"IFEQ closed by ENDDO",
                  {C({.f1 = "A", .op = "IFEQ", .f2 = "B"}), C({.op = "ENDDO"})},
                  {{2, 642, 31, 32}}},
        calc_case{"ENDXX is taken as END",
                  {C({.f1 = "A", .op = "IFEQ", .f2 = "B"}), C({.op = "ENDXX"})},
                  {{2, 641, 31, 32}}},
        calc_case{"after an END too many, ENDXX no longer costs 641",
                  {C({.op = "END"}), C({.f1 = "A", .op = "IFEQ", .f2 = "B"}), C({.op = "ENDXX"})},
                  {{1, 579, 28, 32}}},
        calc_case{"two ELSE in one group",
                  {C({.f1 = "A", .op = "IFEQ", .f2 = "B"}), C({.op = "ELSE"}), C({.op = "ELSE"}), C({.op = "END"})},
                  {{3, 580, 28, 32}}},
        calc_case{"ELSE outside an IF group", {C({.op = "ELSE"})}, {{1, 580, 28, 32}}},
        calc_case{"SELEC with OTHER twice",
                  {C({.op = "SELEC"}), C({.f1 = "A", .op = "WHEQ", .f2 = "B"}), C({.op = "OTHER"}),
                   C({.op = "OTHER"}), C({.op = "ENDSL"})},
                  {{4, 644, 28, 32}}},
        calc_case{"WHEQ after OTHER",
                  {C({.op = "SELEC"}), C({.op = "OTHER"}), C({.f1 = "A", .op = "WHEQ", .f2 = "B"}), C({.op = "ENDSL"})},
                  {{3, 643, 28, 32}}},
        calc_case{"SELEC not followed by WHxx",
                  {C({.op = "SELEC"}), C({.op = "Z-ADD", .f2 = "1", .result = "X", .len = "5", .dec = "0"})},
                  {{2, 645, 28, 32}, {2, 597, 0, 0}}},
        calc_case{"CASEQ followed by another operation",
                  {C({.f1 = "A", .op = "CASEQ", .f2 = "B", .result = "SUB1"}),
                   C({.op = "Z-ADD", .f2 = "1", .result = "X", .len = "5", .dec = "0"})},
                  {{2, 560, 0, 0}}},
        calc_case{"CASxx group ended by END",
                  {C({.f1 = "A", .op = "CASEQ", .f2 = "B", .result = "SUB1"}), C({.op = "CAS", .result = "SUB2"}),
                   C({.op = "END"})},
                  {}},
        calc_case{"END with an increment for a DO group only",
                  {C({.f1 = "A", .op = "IFEQ", .f2 = "B"}), C({.op = "END", .f2 = "2"}),
                   C({.f1 = "1", .op = "DO", .f2 = "10"}), C({.op = "END", .f2 = "0"})},
                  {{2, 594, 33, 33}, {4, 664, 33, 33}}},
        calc_case{"ITER and LEAVE need a DO group",
                  {C({.op = "ITER"}), C({.f1 = "1", .op = "DO", .f2 = "5"}), C({.f1 = "A", .op = "IFEQ", .f2 = "B"}),
                   C({.op = "LEAVE"}), C({.op = "END"}), C({.op = "END"})},
                  {{1, 637, 28, 32}}},
        calc_case{"ANDxx must follow a comparison",
                  {C({.op = "Z-ADD", .f2 = "1", .result = "X", .len = "5", .dec = "0"}),
                   C({.f1 = "A", .op = "ANDEQ", .f2 = "B"})},
                  {{2, 621, 28, 32}}},
        calc_case{"END too many", {C({.op = "END"})}, {{1, 579, 28, 32}}},
        calc_case{"a group left open at the end of the phase",
                  {C({.f1 = "A", .op = "DOWEQ", .f2 = "B"})},
                  {{1, 597, 0, 0}}}));

INSTANTIATE_TEST_SUITE_P(
    subroutines, calc_checks,
    ::testing::Values(
        calc_case{"a subroutine", {C({.f1 = "SUB1", .op = "BEGSR"}), C({.op = "ENDSR"})}, {}},
        calc_case{"BEGSR inside an IF group",
                  {C({.f1 = "A", .op = "IFEQ", .f2 = "B"}), C({.f1 = "SUB1", .op = "BEGSR"}), C({.op = "ENDSR"})},
                  {{2, 597, 0, 0}}},
        calc_case{"BEGSR inside a subroutine",
                  {C({.f1 = "SUB1", .op = "BEGSR"}), C({.f1 = "SUB2", .op = "BEGSR"}), C({.op = "ENDSR"})},
                  {{2, 599, 0, 0}}},
        calc_case{"ENDSR without BEGSR", {C({.op = "ENDSR"})}, {{1, 499, 28, 32}}},
        calc_case{"an operation after ENDSR outside any subroutine",
                  {C({.f1 = "SUB1", .op = "BEGSR"}), C({.op = "ENDSR"}),
                   C({.op = "Z-ADD", .f2 = "1", .result = "X", .len = "5", .dec = "0"})},
                  {{3, 490, 28, 32}}},
        calc_case{"declarative operations outside a subroutine",
                  {C({.f1 = "SUB1", .op = "BEGSR"}), C({.op = "ENDSR"}), C({.f1 = "KEY", .op = "KLIST"}),
                   C({.op = "KFLD", .result = "X", .len = "5", .dec = "0"}), C({.f1 = "*ENTRY", .op = "PLIST"}),
                   C({.op = "PARM", .result = "P1", .len = "5"})},
                  {}},
        calc_case{"a subroutine left open at the end", {C({.f1 = "SUB1", .op = "BEGSR"})}, {{1, 599, 0, 0}}},
        calc_case{"*PSSR, *INZSR and *ENTRY are defined once without complaint",
                  {C({.f1 = "*ENTRY", .op = "PLIST"}), C({.op = "PARM", .result = "P1", .len = "5"}),
                   C({.f1 = "*PSSR", .op = "BEGSR"}), C({.op = "ENDSR", .f2 = "'*CANCL'"}),
                   C({.f1 = "*INZSR", .op = "BEGSR"}), C({.op = "ENDSR"})},
                  {}},
        calc_case{"labels defined twice",
                  {C({.f1 = "L1", .op = "TAG"}), C({.f1 = "L1", .op = "TAG"}), C({.f1 = "K1", .op = "KLIST"}),
                   C({.op = "KFLD", .result = "X", .len = "5", .dec = "0"}), C({.f1 = "K1", .op = "KLIST"}),
                   C({.op = "KFLD", .result = "X"}), C({.f1 = "S1", .op = "BEGSR"}), C({.op = "ENDSR"}),
                   C({.f1 = "S1", .op = "BEGSR"}), C({.op = "ENDSR"}), C({.f1 = "*PSSR", .op = "BEGSR"}),
                   C({.op = "ENDSR"}), C({.f1 = "*PSSR", .op = "BEGSR"}), C({.op = "ENDSR"})},
                  {{2, 497, 18, 19}, {5, 663, 18, 19}, {9, 565, 18, 19}, {13, 565, 18, 22}}},
        calc_case{"L1 on BEGSR",
                  {C({.level = "L1", .f1 = "SUB1", .op = "BEGSR"}), C({.op = "ENDSR"})},
                  {{1, 595, 7, 8}}}));

INSTANTIATE_TEST_SUITE_P(
    levels_and_conditions, calc_checks,
    ::testing::Values(
        calc_case{"conditioning lines continued by AN and OR",
                  {C({.cond = " 01"}), C({.level = "AN", .cond = " 02"}),
                   C({.level = "OR", .cond = " 03", .op = "SETON", .hi = "10"})},
                  {}},
        calc_case{"a conditioning line that is not continued",
                  {C({.cond = " 01"}), C({.op = "SETON", .hi = "10"})},
                  {{2, 489, 0, 0}}},
        calc_case{"AN after a statement with an operation",
                  {C({.op = "SETON", .hi = "10"}), C({.level = "AN", .cond = " 02", .op = "SETON", .hi = "11"})},
                  {{2, 488, 7, 8}}},
        calc_case{"AN without an indicator",
                  {C({.cond = " 01"}), C({.level = "AN", .op = "SETON", .hi = "10"})},
                  {{2, 563, 9, 17}}},
        calc_case{"the seventh AN line without an operation",
                  {C({.cond = " 01"}), C({.level = "AN", .cond = " 02"}), C({.level = "AN", .cond = " 03"}),
                   C({.level = "AN", .cond = " 04"}), C({.level = "AN", .cond = " 05"}),
                   C({.level = "AN", .cond = " 06"}), C({.level = "AN", .cond = " 07"}),
                   C({.level = "AN", .cond = " 08"}), C({.level = "AN", .cond = " 09", .op = "SETON", .hi = "10"})},
                  {{8, 702, 7, 8}}},
        calc_case{"a line with neither operation nor indicators", {C({.f1 = "X"})}, {{1, 662, 0, 0}}},
        calc_case{"an invalid and a later-level operation code",
                  {C({.op = "XYZZY"}), C({.op = "IF", .f2 = "A"}), C({.op = "EVAL"}), C({.op = "DOW"})},
                  {{1, 498, 28, 32}, {2, 498, 28, 32}, {3, 498, 28, 32}, {4, 498, 28, 32}}},
        calc_case{"total calculations need a control level",
                  {C({.level = "L1", .op = "SETON", .hi = "10"}), C({.op = "SETON", .hi = "11"}),
                   C({.level = "L1", .op = "ELSE"})},
                  {{2, 487, 7, 8}, {3, 580, 28, 32}}},
        calc_case{"SR outside the subroutine section and an unknown level",
                  {C({.level = "SR", .op = "SETON", .hi = "10"}), C({.level = "XX", .op = "SETON", .hi = "10"})},
                  {{1, 486, 7, 8}, {2, 486, 7, 8}}},
        calc_case{"conditioning indicator checks",
                  {C({.cond = "N  ", .op = "SETON", .hi = "10"}), C({.cond = " ZZ", .op = "SETON", .hi = "10"}),
                   C({.cond = " 1P", .op = "SETON", .hi = "10"}), C({.cond = "X01", .op = "SETON", .hi = "10"}),
                   C({.cond = " 01", .f1 = "LBL", .op = "TAG"})},
                  {{1, 650, 9, 9}, {2, 492, 10, 11}, {3, 651, 10, 11}, {4, 491, 9, 9}, {5, 543, 10, 11}}}));

INSTANTIATE_TEST_SUITE_P(
    operands, calc_checks,
    ::testing::Values(
        calc_case{"operands an operation does not take or needs",
                  {C({.f1 = "A", .op = "SETON", .f2 = "B", .result = "C", .hi = "10"}), C({.op = "Z-ADD", .result = "X"}),
                   C({.op = "MOVE", .f2 = "'A'"})},
                  {{1, 495, 18, 18}, {1, 507, 33, 33}, {1, 512, 43, 43}, {2, 505, 33, 42}, {3, 510, 43, 48}}},
        calc_case{"invalid operands",
                  {C({.f1 = "1A", .op = "IFEQ", .f2 = "B"}), C({.op = "END"}),
                   C({.op = "MOVE", .f2 = "*FOO", .result = "X"}), C({.op = "MOVE", .f2 = "'A'", .result = "1X"})},
                  {{1, 678, 18, 19}, {3, 679, 33, 36}, {4, 680, 43, 44}}},
        calc_case{"kinds the operation does not take",
                  {C({.f1 = "SUB1", .op = "BEGSR"}), C({.op = "GOTO", .f2 = "SUB1"}), C({.op = "EXSR", .f2 = "'A'"}),
                   C({.op = "ENDSR"})},
                  {{2, 684, 33, 36}, {3, 684, 33, 35}}},
        calc_case{"a continued literal",
                  {C({.op = "MOVE", .f2 = "'ABCDEFGH-", .result = "X", .len = "10"})},
                  {{1, 661, 33, 42}, {1, 20, 33, 42}}},
        calc_case{"fields the program cannot change",
                  {C({.op = "Z-ADD", .f2 = "1", .result = "UDATE"}), C({.op = "MOVE", .f2 = "'1'", .result = "*IN1P"})},
                  {{1, 515, 43, 47}, {2, 515, 43, 47}}},
        calc_case{"indexes of *IN",
                  {C({.op = "MOVE", .f2 = "*IN,0", .result = "X", .len = "1"}),
                   C({.op = "MOVE", .f2 = "*IN,100", .result = "X"}), C({.op = "MOVE", .f2 = "*IN,1.5", .result = "X"}),
                   C({.op = "MOVE", .f2 = "X,1", .result = "Y", .len = "1"}), C({.op = "MOVE", .f2 = "*IN,X", .result = "X"}),
                   C({.op = "MOVE", .f2 = "*IN,50", .result = "X"})},
                  {{1, 681, 37, 37}, {2, 681, 37, 39}, {3, 681, 37, 39}, {4, 545, 35, 35}, {5, 681, 37, 37}}},
        calc_case{"whole arrays",
                  {C({.f1 = "*IN", .op = "COMP", .f2 = "'1'", .hi = "10"}), C({.op = "Z-ADD", .f2 = "*IN", .result = "N", .len = "5", .dec = "0"}),
                   C({.op = "MOVEA", .f2 = "'0101'", .result = "*IN", .hi = "10"})},
                  {{1, 546, 18, 20}, {2, 607, 33, 35}, {3, 538, 54, 59}}},
        calc_case{"two-digit literals and indicators stay apart",
                  {C({.op = "Z-ADD", .f2 = "60", .result = "N", .len = "5", .dec = "0"}),
                   C({.op = "MOVE", .f2 = "*ON", .result = "*IN60"}), C({.f1 = "*IN,20", .op = "IFEQ", .f2 = "'0'"}),
                   C({.op = "END"}), C({.op = "SETON", .hi = "20"})},
                  {}}));

INSTANTIATE_TEST_SUITE_P(
    results, calc_checks,
    ::testing::Values(
        calc_case{"a field defined again with the same and with other attributes",
                  {C({.op = "MOVE", .f2 = "'A'", .result = "FLD", .len = "5"}),
                   C({.op = "MOVE", .f2 = "'B'", .result = "FLD", .len = "5"}),
                   C({.op = "MOVE", .f2 = "'B'", .result = "FLD", .len = "6"}),
                   C({.op = "Z-ADD", .f2 = "1", .result = "FLD", .len = "5", .dec = "0"})},
                  {{3, 537, 43, 45}, {4, 537, 43, 45}}},
        calc_case{"lengths and decimal positions",
                  {C({.op = "MOVE", .f2 = "'A'", .result = "F1", .len = "  X"}),
                   C({.op = "Z-ADD", .f2 = "1", .result = "F2", .len = "5", .dec = "X"}),
                   C({.op = "Z-ADD", .f2 = "1", .result = "F3", .len = "2", .dec = "5"}),
                   C({.op = "MOVE", .f2 = "'A'", .result = "F4", .len = "300"}),
                   C({.op = "Z-ADD", .f2 = "1", .result = "F5", .len = "31", .dec = "0"}),
                   C({.op = "Z-ADD", .f2 = "1", .result = "F6", .dec = "2"}),
                   C({.op = "MOVE", .f2 = "'A'", .result = "F7", .len = "0"}),
                   C({.op = "SETON", .len = "5", .dec = "1", .hi = "10"})},
                  {{1, 518, 49, 51},
                   {2, 526, 52, 52},
                   {3, 527, 52, 52},
                   {4, 522, 49, 51},
                   {5, 520, 49, 51},
                   {6, 529, 52, 52},
                   {7, 518, 49, 51},
                   {8, 524, 49, 51},
                   {8, 525, 52, 52}}},
        calc_case{"a name longer than six characters",
                  {C({.f1 = "LONGTAG1", .op = "TAG"})},
                  {{1, 11, 18, 25}}},
        calc_case{"operation extenders",
                  {C({.op = "MOVE", .f2 = "'A'", .result = "F1", .len = "5", .ext = "H"}),
                   C({.op = "MOVE", .f2 = "'A'", .result = "F1", .ext = "P"}),
                   C({.op = "ADD", .f2 = "1", .result = "N", .len = "5", .dec = "0", .ext = "N"}),
                   C({.op = "ADD", .f2 = "1", .result = "N", .ext = "X"}),
                   C({.op = "ADD", .f2 = "1", .result = "N", .ext = "H"})},
                  {{1, 532, 53, 53}, {3, 532, 53, 53}, {4, 531, 53, 53}}},
        calc_case{"A LIKE B and B LIKE A",
                  {C({.f1 = "*LIKE", .op = "DEFN", .f2 = "B", .result = "A"}),
                   C({.f1 = "*LIKE", .op = "DEFN", .f2 = "A", .result = "B"})},
                  {{2, 669, 43, 43}, {1, 671, 43, 43}}},
        calc_case{"*LIKE DEFN length adjustments",
                  {C({.op = "Z-ADD", .f2 = "1", .result = "M", .len = "3", .dec = "0"}),
                   C({.f1 = "*LIKE", .op = "DEFN", .f2 = "M", .result = "A", .len = "  5"}),
                   C({.f1 = "*LIKE", .op = "DEFN", .f2 = "M", .result = "B", .len = " -5"}),
                   C({.f1 = "*LIKE", .op = "DEFN", .f2 = "M", .result = "C", .len = " +0"}),
                   C({.f1 = "*LIKE", .op = "DEFN", .f2 = "M", .result = "D", .dec = "1", .ext = "H"})},
                  {{2, 686, 49, 51}, {3, 686, 49, 51}, {4, 686, 49, 51}, {5, 525, 52, 52}, {5, 532, 53, 53}}},
        calc_case{"DEFN needs *LIKE or *NAMVAR",
                  {C({.op = "DEFN", .f2 = "A", .result = "B"}), C({.f1 = "X", .op = "DEFN", .result = "B"})},
                  {{1, 697, 18, 27}, {2, 552, 18, 18}}}));

INSTANTIATE_TEST_SUITE_P(
    indicators, calc_checks,
    ::testing::Values(
        calc_case{"required and needed resulting indicators",
                  {test::spec_line('F', {{7, "ITEMS"}, {15, "IF  E"}, {31, "K"}, {40, "DISK"}}),
                   C({.f1 = "A", .op = "COMP", .f2 = "B"}), C({.op = "SHTDN"}),
                   C({.f1 = "1", .op = "CHAIN", .f2 = "ITEMREC"})},
                  {{2, 536, 54, 59}, {3, 689, 54, 55}, {4, 689, 54, 55}}},
        calc_case{"READ without its EQ indicator",
                  {test::spec_line('F', {{7, "ITEMS"}, {15, "IF  E"}, {31, "K"}, {40, "DISK"}}),
                   C({.op = "READ", .f2 = "ITEMREC"})},
                  {{2, 690, 58, 59}}},
        calc_case{"resulting indicators refused",
                  {C({.op = "SETON", .hi = "ZZ"}), C({.op = "SETON", .hi = "1P"}), C({.op = "SETON", .hi = "KA"}),
                   C({.op = "SETOF", .hi = "KA"}), C({.op = "Z-ADD", .f2 = "1", .result = "N", .len = "5", .dec = "0", .eq = "LR"}),
                   C({.op = "ELSE", .hi = "10"})},
                  {{1, 534, 54, 55}, {1, 536, 54, 59}, {2, 660, 54, 55}, {2, 536, 54, 59},
                   {3, 530, 54, 55}, {3, 536, 54, 59}, {6, 535, 54, 55}, {6, 580, 28, 32}}},
        calc_case{"LOKUP with HI and LO",
                  {C({.f1 = "A", .op = "LOKUP", .f2 = "*IN", .hi = "10", .lo = "11"})},
                  {{1, 567, 54, 55}, {1, 539, 54, 59}}},
        calc_case{"CABxx needs a label or an indicator, CAS indicators need both factors",
                  {C({.f1 = "A", .op = "CABEQ", .f2 = "B"}), C({.op = "CAS", .result = "SUB1", .hi = "10"}),
                   C({.op = "END"})},
                  {{1, 554, 54, 59}, {2, 676, 54, 59}}}));

// Messages at the operation code point at the source columns when the
// listing indents the operation.
TEST(CalcScanner, IndentedLinesReportTheSourceColumns) {
    test::calc_phase run;
    run.opt().indent = "| ";
    std::vector<std::string> lines;
    for (int i = 0; i < 10; ++i) lines.push_back(C({.f1 = "A", .op = "IFEQ", .f2 = "B"}));
    lines.push_back(C({.op = "ENDXX"}));
    lines.push_back(C({.op = "MOVE", .f2 = "'A'", .result = "F1", .len = "5", .ext = "H"}));
    lines.push_back(C({.op = "XYZZY"}));
    ASSERT_EQ(run.run(lines), 0);
    std::vector<seen_msg> want = {{11, 641, 31, 32}, {12, 532, 53, 53}, {13, 498, 28, 32}};
    for (int i = 9; i >= 1; --i) want.push_back({13, 597, 0, 0});
    EXPECT_EQ(run.messages(), want);
}

}  // namespace
}  // namespace zelt
