// The checks of single operations: literal values, group and list
// positions, files against the operations they allow, data areas, return
// points. One case per rule, each a small member and its messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "specs/calc_phase_support.hpp"

namespace zelt {
namespace {

using test::c_fields;
using test::seen_msg;

struct op_case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<seen_msg> expected;
    bool saa = false;
};

void PrintTo(const op_case& c, std::ostream* os) { *os << c.name; }

std::string C(const c_fields& f) { return test::cspec(f); }
std::string F(std::initializer_list<std::pair<int, std::string_view>> f) { return test::spec_line('F', f); }

// Files: an input and an update DISK file described externally (keyed),
// a combined WORKSTN file with a subfile, a program-described output
// printer and a program-described input file.
const std::string items_input = F({{7, "ITEMS"}, {15, "IF  E"}, {31, "K"}, {40, "DISK"}});
const std::string items_update = F({{7, "ITEMS"}, {15, "UF  E"}, {31, "K"}, {40, "DISK"}});
const std::string screens = F({{7, "ITEMDSP"}, {15, "CF  E"}, {40, "WORKSTN"}});
const std::string subfile = F({{7, ""}, {53, "K"}, {54, "SFILE"}, {60, "LIST"}, {47, "RRN"}});
const std::string printer = F({{7, "QPRINT"}, {15, "O   F"}, {24, " 132"}, {33, "OF"}, {40, "PRINTER"}});
const std::string sequential = F({{7, "SEQIN"}, {15, "IF  F"}, {24, "  80"}, {40, "DISK"}});

class op_checks : public ::testing::TestWithParam<op_case> {};

TEST_P(op_checks, report_the_operation_rules) {
    const op_case& c = GetParam();
    test::calc_phase run;
    run.use_local_host();
    run.opt().saaflag = c.saa;
    ASSERT_EQ(run.run(c.lines), 0);
    EXPECT_EQ(run.messages(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    arithmetic_and_moves, op_checks,
    ::testing::Values(
        op_case{"DIV by *ZERO, by 0 and by an *ALL of zeros",
                {C({.f1 = "A", .op = "DIV", .f2 = "*ZERO", .result = "Q", .len = "5", .dec = "0"}),
                 C({.f1 = "A", .op = "DIV", .f2 = "0", .result = "Q"}),
                 C({.f1 = "A", .op = "DIV", .f2 = "*ALL'00'", .result = "Q"}),
                 C({.f1 = "A", .op = "DIV", .f2 = "2", .result = "Q"})},
                {{1, 519, 33, 37}, {2, 519, 33, 33}, {3, 519, 33, 40}}},
        op_case{"MVR after DIV, after DIV with H, and alone",
                {C({.f1 = "A", .op = "DIV", .f2 = "2", .result = "Q", .len = "5", .dec = "0"}),
                 C({.op = "MVR", .result = "R", .len = "5", .dec = "0"}),
                 C({.f1 = "A", .op = "DIV", .f2 = "2", .result = "Q", .ext = "H"}), C({.op = "MVR", .result = "R"}),
                 C({.op = "MVR", .result = "R"})},
                {{4, 501, 28, 32}, {5, 501, 28, 32}}},
        op_case{"SQRT of a negative literal",
                {C({.op = "SQRT", .f2 = "-4", .result = "R", .len = "5", .dec = "2"})},
                {{1, 677, 33, 34}}},
        op_case{"MOVEA into *IN",
                {C({.op = "MOVEA", .f2 = "'0101'", .result = "*IN,1"}),
                 C({.op = "MOVEA", .f2 = "'0121'", .result = "*IN,1"}),
                 C({.op = "MOVEA", .f2 = "*BLANK", .result = "*IN,1"}),
                 C({.op = "MOVEA", .f2 = "X'F0F1'", .result = "*IN,1"}),
                 C({.op = "MOVEA", .f2 = "X'F2'", .result = "*IN,1"})},
                {{2, 605, 33, 38}, {3, 605, 33, 38}, {5, 605, 33, 37}}},
        op_case{"MOVE into an indicator",
                {C({.op = "MOVE", .f2 = "'1'", .result = "*IN50"}), C({.op = "MOVE", .f2 = "'X'", .result = "*IN50"}),
                 C({.op = "MOVE", .f2 = "1", .result = "*IN50"}), C({.op = "MOVE", .f2 = "2", .result = "*IN50"}),
                 C({.op = "MOVE", .f2 = "*ON", .result = "*IN50"})},
                {{2, 605, 33, 35}, {4, 605, 33, 33}}},
        op_case{"MOVEA needs an array and not the same one",
                {C({.op = "MOVE", .f2 = "'A'", .result = "F1", .len = "5"}), C({.op = "MOVEA", .f2 = "'B'", .result = "F1"}),
                 C({.op = "MOVEA", .f2 = "*IN", .result = "*IN"})},
                {{2, 596, 43, 44}, {3, 564, 43, 45}}},
        op_case{"bit numbers",
                {C({.op = "BITON", .f2 = "'0128'", .result = "FLG", .len = "1"}),
                 C({.op = "BITON", .f2 = "'0127'", .result = "FLG"}), C({.op = "BITOF", .f2 = "X'01'", .result = "FLG"}),
                 C({.op = "BITON", .f2 = "X'0102'", .result = "FLG"}),
                 C({.op = "TESTB", .f2 = "'1'", .result = "FLG", .lo = "10"}),
                 C({.op = "TESTB", .f2 = "'12'", .result = "FLG", .lo = "10"})},
                {{1, 504, 33, 38}, {4, 504, 33, 39}, {5, 569, 56, 57}}},
        op_case{"DO limits and index",
                {C({.f1 = "1.5", .op = "DO", .f2 = "N", .result = "N", .len = "5", .dec = "0"}), C({.op = "END"})},
                {{1, 547, 43, 43}, {1, 578, 18, 20}}},
        op_case{"CHECK without result or EQ, start position beyond the base",
                {C({.f1 = "'AB'", .op = "CHECK", .f2 = "'XYZ':4"}), C({.f1 = "'AB'", .op = "CHECK", .f2 = "'XYZ':3", .eq = "10"})},
                {{1, 627, 39, 39}, {1, 625, 58, 59}}},
        op_case{"SCAN compare length and SUBST length",
                {C({.f1 = "'AB':3", .op = "SCAN", .f2 = "'XYZ'", .eq = "10"}),
                 C({.f1 = "'AB':2", .op = "SCAN", .f2 = "'XYZ':3", .eq = "10"}),
                 C({.f1 = "4", .op = "SUBST", .f2 = "'XYZ'", .result = "S", .len = "5"}),
                 C({.f1 = "2", .op = "SUBST", .f2 = "'XYZ':2", .result = "S"})},
                {{1, 629, 23, 23}, {2, 630, 18, 21}, {3, 626, 18, 18}}},
        op_case{"XLATE needs from:to",
                {C({.f1 = "'ab'", .op = "XLATE", .f2 = "'xyz'", .result = "S", .len = "5"}),
                 C({.f1 = "'ab':'AB'", .op = "XLATE", .f2 = "'xyz'", .result = "S"})},
                {{1, 695, 18, 21}}},
        op_case{"CAT without factor 1 and blank count",
                {C({.op = "CAT", .f2 = "'AB'", .result = "S", .len = "5"}),
                 C({.op = "CAT", .f2 = "'AB':1", .result = "S"}), C({.op = "CAT", .f2 = "'AB':1.5", .result = "S"})},
                {{1, 659, 33, 36}, {3, 631, 38, 40}}},
        op_case{"a colon at the start and a blank before it",
                {C({.f1 = "'AB'", .op = "CAT", .f2 = ":1", .result = "S", .len = "5"}),
                 C({.f1 = "'AB'", .op = "CAT", .f2 = "'X' :1", .result = "S"}),
                 C({.f1 = "':'", .op = "SCAN", .f2 = "'A:B'", .eq = "10"})},
                {{1, 699, 33, 33}, {1, 684, 34, 34}, {2, 16, 37, 37}}}));

INSTANTIATE_TEST_SUITE_P(
    lists, op_checks,
    ::testing::Values(
        op_case{"PARM and KFLD placed after their lists",
                {C({.op = "CALL", .f2 = "'PGM1'"}), C({.op = "PARM", .result = "P1", .len = "5"}),
                 C({.op = "Z-ADD", .f2 = "1", .result = "N", .len = "5", .dec = "0"}), C({.op = "PARM", .result = "P2", .len = "5"}),
                 C({.f1 = "KEY", .op = "KLIST"}), C({.op = "KFLD", .result = "N"}),
                 C({.op = "Z-ADD", .f2 = "1", .result = "N"}), C({.op = "KFLD", .result = "N"})},
                {{4, 571, 28, 32}, {8, 576, 28, 32}}},
        op_case{"PLIST and KLIST left empty",
                {C({.f1 = "PL1", .op = "PLIST"}), C({.f1 = "KL1", .op = "KLIST"}), C({.op = "SETON", .hi = "10"}),
                 C({.f1 = "KL2", .op = "KLIST"})},
                {{2, 589, 28, 32}, {3, 590, 28, 32}, {4, 590, 28, 32}}},
        op_case{"PARM after a CALL naming its list",
                {C({.f1 = "PL1", .op = "PLIST"}), C({.op = "PARM", .result = "P1", .len = "5"}),
                 C({.op = "CALL", .f2 = "'PGM1'", .result = "PL1"}), C({.op = "PARM", .result = "P2", .len = "5"})},
                {{4, 665, 28, 32}}},
        op_case{"*ENTRY parameters",
                {C({.f1 = "*ENTRY", .op = "PLIST"}), C({.op = "PARM", .result = "P1", .len = "5"}),
                 C({.op = "PARM", .result = "P1"}), C({.op = "PARM", .result = "*IN50"}), C({.op = "PARMV", .f2 = "1"})},
                {{3, 542, 43, 44}, {4, 601, 43, 47}, {5, 674, 28, 32}}},
        op_case{"CALL with a factor 1 and a program name with a library",
                {C({.f1 = "X", .op = "CALL", .f2 = "'LIB/PGM'"}), C({.op = "PARM", .result = "P1", .len = "5"})},
                {{1, 1139, 33, 41}, {1, 691, 18, 18}},
                true},
        op_case{"the 255th BEGSR",
                [] {
                    std::vector<std::string> lines;
                    for (int i = 1; i <= 255; ++i) {
                        lines.push_back(C({.f1 = "S" + std::to_string(i), .op = "BEGSR"}));
                        lines.push_back(C({.op = "ENDSR"}));
                    }
                    return lines;
                }(),
                {{509, 1113, 28, 32}}},
        op_case{"ENDSR return points",
                {C({.f1 = "SUB1", .op = "BEGSR"}), C({.op = "ENDSR", .f2 = "'*GETIN'"}), C({.f1 = "*PSSR", .op = "BEGSR"}),
                 C({.f1 = "ENDPSR", .op = "ENDSR", .f2 = "'*GETIN '"}), C({.f1 = "*INZSR", .op = "BEGSR"}),
                 C({.op = "RESET", .f2 = "N"}), C({.op = "ENDSR"})},
                {{2, 541, 33, 40}, {6, 555, 28, 32}}},
        op_case{"a return point that is none",
                {C({.f1 = "*PSSR", .op = "BEGSR"}), C({.op = "ENDSR", .f2 = "'*FOO'"})},
                {{2, 568, 33, 38}}},
        op_case{"data areas",
                {C({.f1 = "*NAMVAR", .op = "DEFN", .f2 = "*LDA", .result = "LDA", .len = "100"}),
                 C({.f1 = "*NAMVAR", .op = "DEFN", .f2 = "*LDA", .result = "LDA2", .len = "100"}),
                 C({.f1 = "*NAMVAR", .op = "DEFN", .f2 = "*ALL", .result = "D1", .len = "10"}),
                 C({.f1 = "*NAMVAR", .op = "DEFN", .f2 = "1BAD", .result = "D2", .len = "10"}),
                 C({.f1 = "*NAMVAR", .op = "DEFN", .f2 = "DTAARA", .result = "D3", .len = "10"}),
                 C({.f1 = "*NAMVAR", .op = "DEFN", .result = "D3"}),
                 C({.f1 = "*NAMVAR", .op = "DEFN", .f2 = "*PDA", .result = "PDA", .len = "100"}),
                 C({.f1 = "*NAMVAR", .op = "DEFN", .f2 = "*PDA", .result = "PDA2", .len = "100"})},
                {{2, 624, 43, 46}, {3, 620, 33, 36}, {4, 620, 33, 42}, {6, 551, 43, 44}, {8, 623, 43, 46}}}));

INSTANTIATE_TEST_SUITE_P(
    files, op_checks,
    ::testing::Values(
        op_case{"CHAIN with N on a DISK file that is not an update file",
                {items_input, C({.f1 = "1", .op = "CHAIN", .f2 = "ITEMREC", .ext = "N", .hi = "90"})},
                {{2, 667, 53, 53}}},
        op_case{"CHAIN with N on an update file", {items_update, C({.f1 = "1", .op = "CHAIN", .f2 = "ITEMS", .ext = "N", .hi = "90"})}, {}},
        op_case{"operations the file does not allow",
                {items_input, C({.op = "UPDAT", .f2 = "ITEMREC"}), C({.op = "DELET", .f2 = "ITEMREC"}),
                 C({.op = "WRITE", .f2 = "ITEMREC"}), C({.op = "EXFMT", .f2 = "ITEMREC"}), C({.op = "READ", .f2 = "ITEMREC", .eq = "90"}),
                 C({.f1 = "1", .op = "SETLL", .f2 = "ITEMS"})},
                {{2, 613, 33, 39}, {3, 613, 33, 39}, {4, 612, 33, 39}, {5, 614, 33, 39}}},
        op_case{"UPDAT and WRITE name a record format of an external file",
                {items_update, C({.op = "UPDAT", .f2 = "ITEMS"}), C({.op = "UPDAT", .f2 = "ITEMREC"})},
                {{2, 544, 33, 37}}},
        op_case{"a WORKSTN file through its subfile",
                {screens, subfile, C({.f1 = "1", .op = "CHAIN", .f2 = "PROMPT", .hi = "90"}),
                 C({.f1 = "RRN", .op = "CHAIN", .f2 = "LIST", .hi = "90"}), C({.op = "EXFMT", .f2 = "PROMPT"}),
                 C({.op = "EXFMT", .f2 = "LIST"}), C({.op = "READ", .f2 = "LIST", .eq = "90"}),
                 C({.op = "READC", .f2 = "LIST", .eq = "90"}), C({.op = "READC", .f2 = "PROMPT", .eq = "90"}),
                 C({.op = "WRITE", .f2 = "LIST"}), C({.f1 = "1", .op = "CHAIN", .f2 = "LIST", .ext = "N", .hi = "90"})},
                {{3, 609, 33, 38}, {6, 614, 33, 36}, {7, 666, 33, 36}, {9, 610, 33, 38}, {11, 646, 53, 53}}},
        op_case{"DELET with and without a key",
                {items_update, C({.op = "DELET", .f2 = "ITEMREC", .hi = "90"}), C({.f1 = "1", .op = "DELET", .f2 = "ITEMREC"})},
                {{2, 516, 54, 55}, {3, 517, 54, 55}}},
        op_case{"a relative record number that is none",
                {sequential, C({.f1 = "0", .op = "CHAIN", .f2 = "SEQIN", .result = "DS1", .hi = "90"})},
                {{2, 678, 18, 18}}},
        op_case{"a program-described file without input specifications",
                {sequential, C({.op = "READ", .f2 = "SEQIN", .eq = "90"})},
                {{2, 604, 33, 37}}},
        op_case{"a result field needs a program-described file",
                {items_input, C({.op = "READ", .f2 = "ITEMREC", .result = "DS1", .eq = "90"})},
                {{2, 583, 43, 45}}},
        op_case{"OPEN, FEOD and FORCE",
                {items_input, printer, C({.op = "OPEN", .f2 = "QPRINT"}), C({.op = "FEOD", .f2 = "ITEMS"}),
                 C({.op = "FORCE", .f2 = "ITEMS"}), C({.level = "L1", .op = "FORCE", .f2 = "ITEMS"})},
                {{5, 503, 33, 37}, {6, 500, 28, 32}}},
        op_case{"CLOSE *ALL and another special word",
                {items_input, C({.op = "CLOSE", .f2 = "*ALL"}), C({.op = "CLOSE", .f2 = "*LOCK"})},
                {{3, 684, 33, 37}}},
        op_case{"DEBUG needs the debug option and an output file of 80",
                {printer, C({.op = "DEBUG", .f2 = "QPRINT"}), C({.op = "DUMP"})},
                {{2, 581, 28, 32}, {3, 581, 28, 32}}},
        op_case{"IN, OUT and UNLCK",
                {items_input, C({.f1 = "*LOCK", .op = "IN", .f2 = "*NAMVAR"}), C({.f1 = "*NOKEY", .op = "IN", .f2 = "D1"}),
                 C({.op = "OUT", .f2 = "*LDA"}), C({.op = "UNLCK", .f2 = "ITEMS"})},
                {{3, 493, 18, 23}, {4, 549, 33, 36}, {5, 647, 33, 37}}},
        op_case{"portable subset", {C({.op = "TESTZ", .result = "F1", .len = "1", .hi = "10"})}, {{1, 1136, 28, 32}}, true}));

}  // namespace
}  // namespace zelt
