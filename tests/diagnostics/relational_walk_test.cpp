// The dictionary walk and the checks at the end: names used and not
// defined or defined and not used, files against their use, the file
// continuation keywords, record formats, data structures and initial
// values, the indicators and the end of the program. One small member per
// rule, with the messages of the whole-program checks it gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/relational_support.hpp"
#include "dictionary/dictionary.hpp"

namespace zelt {
namespace {

using test::calc;
using test::line;
using test::rel_msg;

const std::string H = line('H', {});

// SETON LR: the program can end.
std::string seton(std::string_view indicators) { return line('C', {{28, "SETON"}, {54, indicators}}); }
const std::string ends = seton("LR");

struct walk_case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<rel_msg> expected;
    bool host = false;
};

void PrintTo(const walk_case& c, std::ostream* os) { *os << c.name; }

class walk : public ::testing::TestWithParam<walk_case> {};

TEST_P(walk, reports_what_the_whole_program_shows) {
    const walk_case& c = GetParam();
    test::relational_run run;
    if (c.host) run.use_host();
    ASSERT_EQ(run.run(c.lines), 0);
    EXPECT_EQ(run.messages(), c.expected);
}

// A program-described input file read by the cycle, and a printer.
const std::string input_file = line('F', {{7, "INPUT"}, {15, "IP"}, {19, "F"}, {24, "  80"}, {40, "DISK"}});
const std::string input_record = line('I', {{7, "INPUT"}, {15, "AA"}, {19, "01"}});
std::string input_field(std::string_view from, std::string_view to, std::string_view name, std::string_view dec = {}) {
    return line('I', {{44, from}, {48, to}, {52, dec}, {53, name}});
}
const std::string printer = line('F', {{7, "REPORT"}, {15, "O"}, {19, "F"}, {24, " 132"}, {33, "OF"}, {40, "PRINTER"}});
[[maybe_unused]] std::string output_record(std::string_view type, std::string_view indicators = {}) {
    return line('O', {{7, "REPORT"}, {15, type}, {24, indicators}});
}
[[maybe_unused]] std::string output_field(std::string_view name, std::string_view end, std::string_view code = {},
                         std::string_view constant = {}) {
    return line('O', {{32, name}, {38, code}, {40, end}, {45, constant}});
}

INSTANTIATE_TEST_SUITE_P(
    names, walk,
    ::testing::Values(
        walk_case{"a name that occurs only in factor 2 of a MOVE is undefined at that MOVE",
                  {H, calc("", "MOVE", "X", "Y", "5"), ends}, {{2, 873}}},
        walk_case{"an input field that nothing uses is reported at its definition",
                  {H, input_file, input_record, input_field("1", "10", "NAME"), input_field("11", "20", "CITY"),
                   calc("", "MOVE", "NAME", "SAVE", "10"), ends},
                  {{5, 875}, {2, 955}, {3, 875}}},
        walk_case{"PAGE words and date words are never unused; an unnamed data structure is not, its subfields are",
                  {H, line('I', {{7, ""}, {19, "DS"}}), line('I', {{44, "1"}, {48, "4"}, {53, "PART1"}}),
                   calc("", "Z-ADD", "0", "PAGE"), ends},
                  {{3, 875}}},
        walk_case{"a named constant defined and never used",
                  {H, line('I', {{21, "'ABC'"}, {43, "C"}, {53, "CONST"}}), ends}, {{2, 875}}},
        walk_case{"a subroutine, a tag and a key list that nothing names",
                  {H, calc("KEY", "KLIST"), calc("", "KFLD", "", "FLD", "1"), line('C', {{18, "HERE"}, {28, "TAG"}}),
                   ends, line('C', {{18, "SUB1"}, {28, "BEGSR"}}), line('C', {{28, "ENDSR"}})},
                  {{4, 875}, {2, 875}, {6, 875}}},  // by name: HERE, KEY, SUB1
        walk_case{"a parameter list with no CALL; *ENTRY is never unused",
                  {H, calc("PARMS", "PLIST"), calc("", "PARM", "", "P1", "5"), calc("*ENTRY", "PLIST"),
                   calc("", "PARM", "", "P2", "5"), calc("", "MOVE", "P2", "P1"), ends},
                  {{2, 875}}},
        walk_case{"an array written to its to-file but never used",
                  {H, line('F', {{7, "SAVE"}, {15, "O"}, {19, "F"}, {24, "  80"}, {40, "DISK"}}),
                   line('E', {{19, "SAVE"}, {27, "TABLE1"}, {33, "  1"}, {36, "   5"}, {40, " 10"}}), ends},
                  {{2, 955}, {3, 950}}},  // by name: SAVE, TABLE1
        walk_case{"literals are known by their values after the walk",
                  {H, calc("", "MOVE", "'ABC'", "A", "3"), calc("A", "COMP", "'ABC'", "", "", ""), ends}, {}}));

INSTANTIATE_TEST_SUITE_P(
    files, walk,
    ::testing::Values(
        walk_case{"an update file that is read but never updated",
                  {H, line('F', {{7, "MASTER"}, {15, "UF"}, {19, "F"}, {24, "  80"}, {40, "DISK"}}),
                   line('I', {{7, "MASTER"}, {15, "AA"}, {19, "02"}}), input_field("1", "80", "REC"),
                   line('C', {{28, "READ"}, {33, "MASTER"}, {58, "02"}}), calc("", "MOVE", "REC", "X", "80"), ends},
                  {{2, 1024}, {3, 875}}},  // and the record's indicator 02 is never used
        walk_case{"an input file that nothing reads",
                  {H, line('F', {{7, "LOOKUP"}, {15, "IF"}, {19, "F"}, {24, "  80"}, {40, "DISK"}}), ends},
                  {{2, 1026}}},
        walk_case{"an output file without output records",
                  {H, printer, ends}, {{2, 924}, {2, 875}}},
        walk_case{"ADD on a file that nothing writes to",
                  {H, line('F', {{7, "LOG"}, {15, "IF"}, {19, "F"}, {24, "  80"}, {40, "DISK"}, {66, "A"}}),
                   line('C', {{28, "READ"}, {33, "LOG"}, {58, "90"}}), ends},
                  // Without its ADD mark the file can be blocked; 90 is never used.
                  {{2, 922}, {2, 955}, {3, 875}}},
        walk_case{"a file the program opens itself but never opens",
                  {H, line('F', {{7, "LOG"}, {15, "IF"}, {19, "F"}, {24, "  80"}, {40, "DISK"}, {71, "UC"}}),
                   calc("", "READ", "LOG"), ends},  // the READ lacks its end-of-file indicator: still a use
                  {{2, 920}}},
        walk_case{"a sequential input file can be blocked",
                  {H, input_file, input_record, input_field("1", "80", "REC"),
                   line('C', {{10, "01"}, {28, "MOVE"}, {33, "REC"}, {43, "X"}, {49, " 80"}}), ends},
                  {{2, 955}}},
        walk_case{"a keyed operation keeps a file unblocked",
                  {H, line('F', {{7, "LOOKUP"}, {15, "IF"}, {19, "F"}, {24, "  80"}, {40, "DISK"}}),
                   line('C', {{18, "5"}, {28, "CHAIN"}, {33, "LOOKUP"}, {54, "90"}}), line('C', {{10, "90"}, {28, "SETON"}, {54, "LR"}})},
                  {}}));

INSTANTIATE_TEST_SUITE_P(
    indicators, walk,
    ::testing::Values(
        walk_case{"an indicator set by SETON and never used", {H, seton("50LR")}, {{2, 875}}},
        walk_case{"an indicator conditioning a calculation but never set",
                  {H, line('C', {{10, "50"}, {28, "SETON"}, {54, "LR"}})}, {{2, 873}}},
        walk_case{"*IN,50 referenced with a constant index and never set",
                  {H, calc("*IN,50", "COMP", "'1'"), line('C', {{28, "SETON"}, {54, "LR"}})}, {{2, 873}}},
        walk_case{"U1 to U8 are set outside the program", {H, line('C', {{10, "U1"}, {28, "SETON"}, {54, "LR"}})}, {}},
        walk_case{"an input record indicator that nothing uses",
                  {H, input_file, input_record, input_field("1", "80", "REC"), calc("", "MOVE", "REC", "X", "80"), ends},
                  {{2, 955}, {3, 875}}},
        walk_case{"LR used with a primary file is set by the cycle, and so are L1 to L9",
                  {H, input_file, input_record, input_field("1", "80", "REC"),
                   line('C', {{7, "LR"}, {10, "01"}, {28, "MOVE"}, {33, "REC"}, {43, "X"}, {49, " 80"}}),
                   line('C', {{7, "L1"}, {28, "MOVE"}, {33, "REC"}, {43, "X"}})},
                  {{2, 955}}},
        walk_case{"no primary file and nothing that ends the program", {H, calc("", "MOVE", "'A'", "X", "1")}, {{0, 863}}},
        walk_case{"RETRN ends a program", {H, calc("", "RETRN")}, {}},
        walk_case{"a primary file ends a program",
                  {H, input_file, input_record, input_field("1", "80", "REC"),
                   line('C', {{10, "01"}, {28, "MOVE"}, {33, "REC"}, {43, "X"}, {49, " 80"}})},
                  {{2, 955}}},
        walk_case{"COMIT without a file under commitment control", {H, calc("", "COMIT"), ends}, {{0, 969}}}));

INSTANTIATE_TEST_SUITE_P(
    data_structures, walk,
    ::testing::Values(
        walk_case{"two initialized subfields that share one position: once for the structure",
                  {H, line('I', {{7, "DATA"}, {19, "DS"}}), line('I', {{8, "I"}, {21, "'AB'"}, {44, "1"}, {48, "2"}, {53, "A"}}),
                   line('I', {{8, "I"}, {21, "'BC'"}, {44, "2"}, {48, "3"}, {53, "B"}}),
                   line('I', {{8, "I"}, {21, "'C'"}, {44, "3"}, {48, "3"}, {53, "C"}}),
                   calc("", "MOVE", "DATA", "X", "3"), calc("", "MOVE", "A", "X"), calc("", "MOVE", "B", "X"),
                   calc("", "MOVE", "C", "X"), ends},
                  {{2, 1022}}},
        walk_case{"an initial value naming a constant defined later, of another type",
                  {H, line('I', {{7, "DATA"}, {19, "DS"}}), line('I', {{8, "I"}, {21, "LATER"}, {44, "1"}, {48, "3"}, {52, "0"}, {53, "NUM"}}),
                   line('I', {{21, "'ABC'"}, {43, "C"}, {53, "LATER"}}), calc("", "Z-ADD", "NUM", "X", "3", "0"),
                   calc("", "MOVE", "DATA", "Y", "3"), ends},
                  {{3, 982}}},
        walk_case{"an initial value naming a constant defined later that does not fit",
                  {H, line('I', {{7, "DATA"}, {19, "DS"}}), line('I', {{8, "I"}, {21, "LATER"}, {44, "1"}, {48, "3"}, {53, "TXT"}}),
                   line('I', {{21, "'ABCDE'"}, {43, "C"}, {53, "LATER"}}), calc("", "MOVE", "TXT", "X", "3"),
                   calc("", "MOVE", "DATA", "Y", "3"), ends},
                  {{3, 984}}},
        walk_case{"numeric values count their significant digits only",
                  {H, line('I', {{7, "DATA"}, {19, "DS"}}), line('I', {{8, "I"}, {21, "LATER"}, {44, "1"}, {48, "5"}, {52, "2"}, {53, "AMT"}}),
                   line('I', {{21, "0012.300"}, {43, "C"}, {53, "LATER"}}), calc("", "Z-ADD", "AMT", "X", "5", "2"),
                   calc("", "MOVE", "DATA", "Y", "5"), ends},
                  {}}));

}  // namespace
}  // namespace zelt
