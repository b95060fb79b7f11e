// Files, their keywords and record formats after the whole program: the
// access type the cross-reference shows, what the continuation keywords
// name, the formats and fields of external descriptions (and where their
// messages point), and the quiet after a description that is missing.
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
const std::string ends = line('C', {{28, "SETON"}, {54, "LR"}});

std::string disk(std::string_view name, std::string_view type) {
    return line('F', {{7, name}, {15, type}, {19, "F"}, {24, "  80"}, {40, "DISK"}});
}
// An indexed file: key length 5 from position 1, alphanumeric keys.
std::string indexed(std::string_view name, std::string_view type) {
    return line('F', {{7, name}, {15, type}, {19, "F"}, {24, "  80"}, {29, " 5"}, {31, "A"}, {32, "I"}, {35, "   1"}, {40, "DISK"}});
}
std::string external(std::string_view name, std::string_view type, std::string_view device = "DISK",
                     std::string_view keyed = {}) {
    return line('F', {{7, name}, {15, type}, {19, "E"}, {31, keyed}, {40, device}});
}
std::string keyword(std::string_view word, std::string_view value, std::string_view field = {}) {
    return line('F', {{47, field}, {53, "K"}, {54, word}, {60, value}});
}

struct access_case {
    const char* name;
    std::vector<std::string> lines;
    const char* file;
    uint8_t access;
};

void PrintTo(const access_case& c, std::ostream* os) { *os << c.name; }

class access : public ::testing::TestWithParam<access_case> {};

TEST_P(access, follows_the_operations_used) {
    const access_case& c = GetParam();
    test::relational_run run;
    ASSERT_EQ(run.run(c.lines), 0);
    dict_entry* f = run.entry(c.file);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->kind, EK_FILE);
    EXPECT_EQ(f->file().fib_access_type, c.access);
}

INSTANTIATE_TEST_SUITE_P(
    file_access, access,
    ::testing::Values(
        access_case{"no operation at all: sequential", {H, disk("SEQ", "IF"), ends}, "SEQ", FIB_ACCESS_SEQ},
        access_case{"READ only: sequential",
                    {H, disk("SEQ", "IF"), line('I', {{7, "SEQ"}, {15, "AA"}}), line('I', {{44, "1"}, {48, "80"}, {53, "REC"}}),
                     line('C', {{28, "READ"}, {33, "SEQ"}, {58, "90"}}), calc("", "MOVE", "REC", "X", "80"),
                     line('C', {{10, "90"}, {28, "SETON"}, {54, "LR"}})},
                    "SEQ", FIB_ACCESS_SEQ},
        access_case{"an indexed file: keyed", {H, indexed("KEYED", "IF"), ends}, "KEYED", FIB_ACCESS_KEY},
        access_case{"CHAIN by record number: relative",
                    {H, disk("REL", "IF"), line('I', {{7, "REL"}, {15, "AA"}}), line('I', {{44, "1"}, {48, "80"}, {53, "REC"}}),
                     line('C', {{18, "5"}, {28, "CHAIN"}, {33, "REL"}, {54, "90"}}), calc("", "MOVE", "REC", "X", "80"),
                     line('C', {{10, "90"}, {28, "SETON"}, {54, "LR"}})},
                    "REL", FIB_ACCESS_RRN},
        access_case{"READ and CHAIN: relative",
                    {H, disk("REL", "IF"), line('I', {{7, "REL"}, {15, "AA"}}), line('I', {{44, "1"}, {48, "80"}, {53, "REC"}}),
                     line('C', {{18, "5"}, {28, "CHAIN"}, {33, "REL"}, {54, "90"}}),
                     line('C', {{28, "READ"}, {33, "REL"}, {58, "91"}}), calc("", "MOVE", "REC", "X", "80"),
                     line('C', {{10, "90"}, {11, "91"}, {28, "SETON"}, {54, "LR"}})},
                    "REL", FIB_ACCESS_RRN}));

struct file_case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<rel_msg> expected;
};

void PrintTo(const file_case& c, std::ostream* os) { *os << c.name; }

class with_host : public ::testing::TestWithParam<file_case> {};

TEST_P(with_host, reports_what_the_descriptions_show) {
    const file_case& c = GetParam();
    test::relational_run run;
    run.use_host();
    ASSERT_EQ(run.run(c.lines), 0);
    EXPECT_EQ(run.messages(), c.expected);
}

const std::string accounts = external("ACCOUNTS", "IF", "DISK", "K");
const std::string read_accounts = line('C', {{28, "READ"}, {33, "ACCOUNTS"}, {58, "90"}});
const std::string end_at_90 = line('C', {{10, "90"}, {28, "SETON"}, {54, "LR"}});

INSTANTIATE_TEST_SUITE_P(
    descriptions, with_host,
    ::testing::Values(
        file_case{"subfields of an external data structure that nothing uses point at its statement",
                  {H, line('I', {{7, "ACCTDS"}, {17, "E"}, {19, "DS"}, {21, "ACCOUNTS"}}), calc("", "MOVE", "OWNER", "X", "20"),
                   calc("", "MOVE", "ACCTDS", "Y", "38"), ends},
                  {{2, 875}, {2, 875}, {2, 875}}},  // ACCTNO, BRANCH, LIMIT: generated lines of statement 2
        file_case{"a keyed file read in sequence can be blocked; its format is not named",
                  {H, accounts, read_accounts, end_at_90}, {{2, 955}, {2, 926}}},
        file_case{"a description that is missing: its fields are not undefined",
                  {H, external("NOSUCH", "IF"), line('C', {{28, "READ"}, {33, "NOSUCH"}, {58, "90"}}),
                   calc("", "MOVE", "WHATEVER", "X", "20"), calc("", "Z-ADD", "AMOUNT", "Y", "5", "0"), end_at_90},
                  {}},
        file_case{"fields the options leave out: the format says so once, their uses are quiet",
                  {H, external("EVENTS", "IF"), line('C', {{28, "READ"}, {33, "EVENTS"}, {58, "90"}}),
                   calc("", "MOVE", "WHAT", "X", "30"), calc("", "MOVE", "ONDAY", "Y", "10"), end_at_90},
                  // The format: floating point, date and null-capable fields; REMARK and WHAT's
                  // format unused; the key (a date) cannot be used.
                  {{2, 964}, {2, 996}, {2, 994}, {2, 926}, {2, 1020}, {2, 955}}},
        file_case{"an indicator that only a printer file's description uses may stay off",
                  {H, external("FORMS", "O", "PRINTER"), line('C', {{28, "WRITE"}, {33, "FORMLINE"}}), ends},
                  {}},
        file_case{"a KLIST with a key field of another length than the file's key",
                  {H, accounts, calc("KEY", "KLIST"), calc("", "KFLD", "", "BR", "3"), calc("", "KFLD", "", "NUM", "5", "0"),
                   line('C', {{18, "KEY"}, {28, "CHAIN"}, {33, "ACCOUNTS"}, {54, "90"}}),
                   calc("", "MOVE", "OWNER", "X", "20"), calc("", "Z-ADD", "LIMIT", "Y", "9", "2"),
                   calc("", "MOVE", "BRANCH", "BR"), calc("", "Z-ADD", "ACCTNO", "NUM"), end_at_90},
                  {{2, 926}, {6, 937}}},  // at the CHAIN; the format is not named
        file_case{"a KLIST with more key fields than the file has",
                  {H, accounts, calc("KEY", "KLIST"), calc("", "KFLD", "", "BRANCH"), calc("", "KFLD", "", "ACCTNO"),
                   calc("", "KFLD", "", "OWNER"), line('C', {{18, "KEY"}, {28, "SETLL"}, {33, "ACCOUNTS"}}),
                   read_accounts, calc("", "Z-ADD", "LIMIT", "Y", "9", "2"), end_at_90},
                  {{2, 926}, {7, 934}}},
        file_case{"a literal key of another type than the first key field",
                  {H, accounts, line('C', {{18, "5"}, {28, "CHAIN"}, {33, "ACCOUNTS"}, {54, "90"}}),
                   calc("", "MOVE", "OWNER", "X", "20"), calc("", "Z-ADD", "LIMIT", "Y", "9", "2"),
                   calc("", "MOVE", "BRANCH", "Z", "3"), calc("", "Z-ADD", "ACCTNO", "W", "6", "0"), end_at_90},
                  {{2, 926}, {3, 945}}}));

TEST(RelationalFiles, KeywordsNameWhatTheyMust) {
    test::relational_run run;
    // INFDS names a field, SAVDS nothing, INFSR a name that is no subroutine.
    ASSERT_EQ(run.run({H, line('F', {{7, "SCREEN"}, {15, "CF"}, {19, "F"}, {24, "  80"}, {40, "WORKSTN"}}),
                       keyword("INFDS", "NOTDS"), keyword("INFSR", "NOSUB"), line('I', {{7, "SCREEN"}, {15, "AA"}}),
                       line('I', {{44, "1"}, {48, "10"}, {53, "NOTDS"}}), line('C', {{28, "READ"}, {33, "SCREEN"}, {58, "90"}}),
                       line('C', {{28, "WRITE"}, {33, "SCREEN"}, {43, "NOTDS"}}), end_at_90}),
              0);
    std::vector<int> numbers = run.numbers();
    // The data structure named by INFDS is not one; the WORKSTN file passes
    // its indicators; INFSR names no subroutine.
    EXPECT_EQ(numbers, (std::vector<int>{833, 959, 839})) << ::testing::PrintToString(run.messages());
    // Messages about a keyword's entry stand at the keyword's statement.
    ASSERT_EQ(run.phase2.size(), 3u);
    EXPECT_EQ(run.phase2[0].line, 3u);
    EXPECT_EQ(run.phase2[2].line, 4u);
    // A program-described display file passes its indicators 01-99: none is undefined.
    dict_entry* nine = run.entry("90");
    ASSERT_NE(nine, nullptr);
    EXPECT_TRUE(nine->defined);
}

TEST(RelationalFiles, LiteralsAreShortenedToTheirValues) {
    test::relational_run run;
    ASSERT_EQ(run.run({H, line('H', {}), calc("", "MOVE", "'AB''C'", "X", "4"), calc("X", "COMP", "X'C1'"), ends}), 0);
    dict_entry* value = run.entry("AB'C");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->kind, EK_CHAR_LITERAL);
    EXPECT_EQ(value->nam_len, 4);
    EXPECT_NE(run.entry("X'C1'"), nullptr);  // hexadecimal literals keep their form
}

}  // namespace
}  // namespace zelt
