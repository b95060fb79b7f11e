// Random F statements built from the values each column can hold (and some
// it cannot): the phase always ends normally, every message it issues has
// its text, and the file list stays consistent.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "filespecs/file_phase_support.hpp"

namespace zelt {
namespace {

template <std::size_t N>
std::string_view pick(std::mt19937& rng, const std::string_view (&values)[N]) {
    return values[std::uniform_int_distribution<std::size_t>(0, N - 1)(rng)];
}

constexpr std::string_view names[] = {"CUSTMAST", "ORDERS", "SCREENS", "PANEL", "REPORT", "NOFMT", "CLASH",
                                      "BIGKEY", "KEYODD", "NULLKEY", "TYPES", "NOWHERE", "PRT1", "DSK1",
                                      "", "1X", "UDATE", "PRINTOUT"};
constexpr std::string_view types[] = {" ", "I", "O", "U", "C", "X"};
constexpr std::string_view desigs[] = {" ", "P", "S", "F", "T", "R", "X"};
constexpr std::string_view eofs[] = {" ", "E", "X"};
constexpr std::string_view seqs[] = {" ", "A", "D", "X"};
constexpr std::string_view formats[] = {"F", "E", "X"};
constexpr std::string_view reclens[] = {"    ", "  80", "   3", "   0", "  X1", " 132"};
constexpr std::string_view modes[] = {" ", "L", "X"};
constexpr std::string_view keylens[] = {"  ", " 5", " 3", "XX", "10"};
constexpr std::string_view rats[] = {" ", "A", "P", "K", "X"};
constexpr std::string_view orgs[] = {" ", "I", "T", "X"};
constexpr std::string_view oflows[] = {"  ", "OF", "OA", "OV", "01", "L1", "XX", "U1"};
constexpr std::string_view keystarts[] = {"    ", "   1", "  10", "ABCD"};
constexpr std::string_view exts[] = {" ", "E", "L", "X"};
constexpr std::string_view devices[] = {"DISK", "PRINTER", "SEQ", "SPECIAL", "WORKSTN", "TAPE"};
constexpr std::string_view conts[] = {" ", "K", "X"};
constexpr std::string_view words[] = {"", "ROUTIN", "INFDS", "INFSR", "RECNO", "PLIST", "PRTCTL", "IGNORE", "RENAME",
                                      "SFILE", "SLN", "KLIST", "PASS", "ID", "IND", "NUM", "SAVDS", "COMIT", "FOO"};
constexpr std::string_view values[] = {"", "DS1", "ERRSR", "*NOIND", "    99", "   300", "PAGE", "LIST", "ORDLIN",
                                       "CUSTREC", "1AB", "LINE", "NEWNAM"};
constexpr std::string_view formats19[] = {"", "ORDTXT", "ORDLIN", "LIST", "X1", "NOSUCH"};
constexpr std::string_view rrns[] = {"", "RRN", "CUSTMAST"};
constexpr std::string_view additions[] = {" ", "A", "X"};
constexpr std::string_view conditions[] = {"  ", "UC", "U1", "U9"};

std::string random_statement(std::mt19937& rng) {
    std::uniform_int_distribution<int> coin(0, 3);
    if (coin(rng) == 0) {
        // A continuation statement.
        return test::fspec({{19, pick(rng, formats19)}, {47, pick(rng, rrns)}, {53, "K"}, {54, pick(rng, words)},
                            {60, pick(rng, values)}});
    }
    return test::fspec({{7, pick(rng, names)},      {15, pick(rng, types)},    {16, pick(rng, desigs)},
                        {17, pick(rng, eofs)},      {18, pick(rng, seqs)},     {19, pick(rng, formats)},
                        {24, pick(rng, reclens)},   {28, pick(rng, modes)},    {29, pick(rng, keylens)},
                        {31, pick(rng, rats)},      {32, pick(rng, orgs)},     {33, pick(rng, oflows)},
                        {35, pick(rng, keystarts)}, {39, pick(rng, exts)},     {40, pick(rng, devices)},
                        {53, pick(rng, conts)},     {54, pick(rng, words)},    {60, pick(rng, values)},
                        {66, pick(rng, additions)}, {71, pick(rng, conditions)}});
}

TEST(FileRobustness, random_statements_end_the_phase_normally) {
    std::mt19937 rng(4242);
    for (int round = 0; round < 120; ++round) {
        std::vector<std::string> lines;
        int n = std::uniform_int_distribution<int>(1, 25)(rng);
        for (int i = 0; i < n; ++i) lines.push_back(random_statement(rng));
        test::file_phase f;
        f.use_local_host();
        f.opt().saaflag = round % 2 == 0;
        f.opt().cache = round % 5 == 0;
        // 0: a missing message text would have ended the run with result 2.
        ASSERT_EQ(f.run(lines), 0) << "round " << round;
        for (const diagnostic& d : f.seen) ASSERT_NE(d.number, 31700) << "round " << round;

        // Every file of the list is a defined FILE, in processing order, once.
        int group = 0, count = 0;
        for (dict_entry* e = f.rc().specs.files.file_list; e != nullptr; e = e->file().next_file) {
            ASSERT_EQ(e->kind, EK_FILE) << "round " << round;
            ASSERT_TRUE(e->defined);
            ASSERT_LE(++count, 50);
            // Designations may be corrected after linking; primary first still holds.
            if (e->file().desig == FD_PRIMARY) {
                EXPECT_EQ(group, 0) << "round " << round;
            }
            group = 1;
        }
    }
}

}  // namespace
}  // namespace zelt
