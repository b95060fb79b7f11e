// Continuation keywords and the file-operation rules.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "external/external_fields.hpp"
#include "filespecs/file_phase_support.hpp"
#include "specs/file_keywords.hpp"

namespace zelt {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using test::file_phase;
using test::fspec;

// Builds file statements and continuation keywords as column-positioned text, runs them through a
// file_phase, and checks the message numbers reported and the dictionary entries left behind.
// Statement order matters in the keyword tests, because a continuation applies to the file
// statement before it. The rule tests look at the operations a file ends up allowing. Some fill a
// file_body by hand and call the lookup and apply functions directly, while others run whole
// statements to see the trace output and the additions made on top of the table.
const std::string disk = fspec({{7, "CUST"}, {15, "IF"}, {19, "F"}, {26, "80"}, {40, "DISK"}});
// Differs from disk by the entries in columns 30, 31, 32 and 38. That is enough to turn an
// accepted RECNO into message 195.
const std::string keyed = fspec({{7, "KEYED"}, {15, "IF"}, {19, "F"}, {26, "80"}, {30, "5"}, {31, "A"}, {32, "I"},
                                 {38, "1"}, {40, "DISK"}});
// The record length is right-aligned to column 27, so three digits start in column 25 where the
// two-digit lengths of the other files start in 26.
const std::string print = fspec({{7, "PRINT"}, {15, "O"}, {19, "F"}, {25, "132"}, {33, "OF"}, {40, "PRINTER"}});
const std::string screen = fspec({{7, "SCREEN"}, {15, "CF"}, {19, "F"}, {26, "80"}, {40, "WORKSTN"}});
// Same as screen except for its name and the O in column 15. SAVDS and IND, which screen accepts,
// are refused here with 180.
const std::string screen_out = fspec({{7, "SCROUT"}, {15, "O"}, {19, "F"}, {26, "80"}, {40, "WORKSTN"}});
const std::string ext_screen = fspec({{7, "EXTSCR"}, {15, "CF"}, {19, "E"}, {40, "WORKSTN"}});
const std::string ext_disk = fspec({{7, "EXTDSK"}, {15, "IF"}, {19, "E"}, {40, "DISK"}});
// Needed to reach the later PLIST checks: an invalid list name gives 192 on this device, whereas
// on a DISK file PLIST is refused with 99 whatever it names.
const std::string special = fspec({{7, "SPEC"}, {15, "IF"}, {19, "F"}, {26, "80"}, {40, "SPECIAL"}, {54, "ROUTIN"}});

// A continuation statement: the keyword, its value in column 60, and more.
std::string kw(std::string_view keyword, std::string_view value = "",
               std::initializer_list<std::pair<int, std::string_view>> more = {}) {
    // The value is written exactly as passed, starting in column 60, so the caller supplies the
    // alignment. NUM "     2" is six characters and puts its digit in column 65.
    std::string line = fspec({{53, "K"}, {54, keyword}, {60, value}});
    for (const auto& [column, text] : more) {
        // Columns count from 1 and string positions from 0. Text at {70, "Z"} therefore needs 69 +
        // 1 = 70 characters. Without the padding, replace would throw std::out_of_range when the
        // column lies beyond the end of a short line.
        if (line.size() < column - 1 + text.size()) line.resize(column - 1 + text.size(), ' ');
        line.replace(static_cast<std::size_t>(column - 1), text.size(), text);
    }
    return line;
}

// One run of statements with the messages expected on its last statement. The earlier statements
// set the scene: they supply the file, or the first use of a keyword that the last one then
// conflicts with.
struct keyword_case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<int> numbers;  // the messages of the last statement
    // Turns on the portability messages. COMIT on a disk file is accepted silently without it and
    // gives 1127 with it.
    bool saaflag = false;
    friend void PrintTo(const keyword_case& c, std::ostream* os) { *os << c.name; }
};

class keyword_refusals : public ::testing::TestWithParam<keyword_case> {};

// Without a host, an externally described file is not found (171); its
// keywords are still checked.
TEST_P(keyword_refusals, report_their_messages) {
    const keyword_case& c = GetParam();
    file_phase f;
    f.opt().saaflag = c.saaflag;
    // A refused keyword does not make the run fail. The return code stays 0 and the refusal shows
    // up only as a message.
    ASSERT_EQ(f.run(c.lines), 0);
    // Statements are numbered from 1, so the size of the list is the number of the last one.
    // Messages on earlier statements are not compared: in id_twice the first ID already gets 179
    // for the missing NUM, but only the 98 on the second ID counts. The match is exact and
    // ordered, so an empty list means the last statement must be silent.
    EXPECT_THAT(f.numbers_on(static_cast<uint32_t>(c.lines.size())), ElementsAreArray(c.numbers)) << c.name;
}

// To add a case, put the statement under test last and give the case a unique name of letters,
// digits and underscores, because the name becomes the GoogleTest test name. Many cases differ
// from an accepted form in one detail, so that a single check answers. Columns vary by keyword:
// IGNORE and RENAME take the external format from column 19, while SFILE takes the format from
// column 60 and its field from column 47. One number can serve several refusals; 86 covers both a
// second IGNORE and a RENAME of an ignored format.
INSTANTIATE_TEST_SUITE_P(
    keywords, keyword_refusals,
    ::testing::Values(
        keyword_case{"unknown_keyword", {disk, kw("FOO", "X")}, {89}},
        keyword_case{"columns_a_keyword_does_not_use", {disk, kw("INFDS", "DS1", {{16, "X"}, {47, "Y"}, {70, "Z"}})},
                     {83, 83, 83}},
        keyword_case{"infds_twice", {disk, kw("INFDS", "DS1"), kw("INFDS", "DS2")}, {98}},
        keyword_case{"infds_blank", {disk, kw("INFDS")}, {142}},
        keyword_case{"infds_invalid", {disk, kw("INFDS", "1DS")}, {184}},
        keyword_case{"infds_date_word", {disk, kw("INFDS", "UDATE")}, {213}},
        keyword_case{"infds_names_a_file", {disk, kw("INFDS", "CUST")}, {190}},
        keyword_case{"infds_of_another_file", {disk, kw("INFDS", "DS1"), print, kw("INFDS", "DS1")}, {123}},
        keyword_case{"infds_portability", {disk, kw("INFDS", "DS1")}, {1128}, true},
        keyword_case{"infsr_blank", {disk, kw("INFSR")}, {142}},
        keyword_case{"infsr_invalid", {disk, kw("INFSR", "9SR")}, {185}},
        keyword_case{"infsr_names_a_file", {disk, kw("INFSR", "CUST")}, {124}},
        keyword_case{"recno_on_a_printer", {print, kw("RECNO", "RRN")}, {181}},
        keyword_case{"recno_on_a_keyed_file", {keyed, kw("RECNO", "RRN")}, {195}},
        keyword_case{"recno_names_a_file", {disk, kw("RECNO", "CUST")}, {200}},
        keyword_case{"recno_invalid", {disk, kw("RECNO", "1RRN")}, {187}},
        keyword_case{"plist_on_a_disk_file", {disk, kw("PLIST", "PL1")}, {99}},
        keyword_case{"plist_on_the_main_statement",
                     {fspec({{7, "CUST"}, {15, "IF"}, {19, "F"}, {26, "80"}, {40, "DISK"}, {53, "K"}, {54, "PLIST"},
                             {60, "PL1"}})},
                     {170}},
        keyword_case{"plist_names_a_file", {disk, special, kw("PLIST", "CUST")}, {105}},
        keyword_case{"plist_invalid", {special, kw("PLIST", "1PL")}, {192}},
        keyword_case{"prtctl_on_a_disk_file", {disk, kw("PRTCTL", "PCDS")}, {145}},
        keyword_case{"prtctl_twice", {print, kw("PRTCTL", "PC1"), kw("PRTCTL", "PC2")}, {98}},
        keyword_case{"prtctl_is_the_infds", {print, kw("INFDS", "DS1"), kw("PRTCTL", "DS1")}, {117}},
        keyword_case{"prtctl_invalid", {print, kw("PRTCTL", "1PC")}, {186}},
        keyword_case{"ignore_on_a_program_described_file", {disk, kw("IGNORE", "", {{19, "REC1"}})}, {157}},
        keyword_case{"ignore_without_a_format", {ext_disk, kw("IGNORE")}, {231}},
        keyword_case{"ignore_invalid_format", {ext_disk, kw("IGNORE", "", {{19, "1REC"}})}, {144}},
        keyword_case{"ignore_twice", {ext_disk, kw("IGNORE", "", {{19, "REC1"}}), kw("IGNORE", "", {{19, "REC1"}})},
                     {86}},
        keyword_case{"ignore_a_renamed_format",
                     {ext_disk, kw("RENAME", "NEWREC", {{19, "REC1"}}), kw("IGNORE", "", {{19, "REC1"}})},
                     {209}},
        keyword_case{"ignore_a_format_of_another_file",
                     {ext_disk, kw("IGNORE", "", {{19, "REC1"}}),
                      fspec({{7, "EXT2"}, {15, "IF"}, {19, "E"}, {40, "DISK"}}), kw("IGNORE", "", {{19, "REC1"}})},
                     {166}},
        keyword_case{"ignore_on_the_main_statement",
                     {fspec({{7, "EXTDSK"}, {15, "IF"}, {19, "E"}, {40, "DISK"}, {53, "K"}, {54, "IGNORE"}})},
                     {171, 170}},
        keyword_case{"rename_on_a_program_described_file", {disk, kw("RENAME", "NEWREC", {{19, "REC1"}})}, {141}},
        keyword_case{"rename_without_a_new_name", {ext_disk, kw("RENAME", "", {{19, "REC1"}})}, {175}},
        keyword_case{"rename_to_an_invalid_name", {ext_disk, kw("RENAME", "9NEW", {{19, "REC1"}})}, {139}},
        keyword_case{"rename_without_the_external_name", {ext_disk, kw("RENAME", "NEWREC")}, {231}},
        keyword_case{"rename_to_a_file_name", {ext_disk, kw("RENAME", "EXTDSK", {{19, "REC1"}})}, {108}},
        keyword_case{"rename_an_ignored_format",
                     {ext_disk, kw("IGNORE", "", {{19, "REC1"}}), kw("RENAME", "NEWREC", {{19, "REC1"}})},
                     {86}},
        keyword_case{"rename_the_same_format_twice",
                     {ext_disk, kw("RENAME", "NEW1", {{19, "REC1"}}), kw("RENAME", "NEW2", {{19, "REC1"}})},
                     {175}},
        keyword_case{"rename_portability", {ext_disk, kw("RENAME", "NEWREC", {{19, "REC1"}})}, {1127}, true},
        keyword_case{"sfile_on_a_disk_file", {ext_disk, kw("SFILE", "SFL1", {{47, "RRN"}})}, {162}},
        keyword_case{"sfile_without_a_format", {ext_screen, kw("SFILE", "", {{47, "RRN"}})}, {160}},
        keyword_case{"sfile_without_a_field", {ext_screen, kw("SFILE", "SFL1")}, {161}},
        keyword_case{"sfile_field_names_a_file", {ext_screen, kw("SFILE", "SFL1", {{47, "EXTSCR"}})}, {191}},
        keyword_case{"sfile_format_names_a_file", {ext_screen, kw("SFILE", "EXTSCR", {{47, "RRN"}})}, {188}},
        keyword_case{"sfile_twice_for_one_format",
                     {ext_screen, kw("SFILE", "SFL1", {{47, "RRN"}}), kw("SFILE", "SFL1", {{47, "RRN2"}})},
                     {134}},
        keyword_case{"sfile_of_an_ignored_format",
                     {ext_screen, kw("IGNORE", "", {{19, "SFL1"}}), kw("SFILE", "SFL1", {{47, "RRN"}})},
                     {130}},
        keyword_case{"sfile_after_sln", {ext_screen, kw("SLN", "LINE"), kw("SFILE", "SFL1", {{47, "RRN"}})}, {90}},
        keyword_case{"sln_after_sfile", {ext_screen, kw("SFILE", "SFL1", {{47, "RRN"}}), kw("SLN", "LINE")}, {90}},
        keyword_case{"sln_on_a_disk_file", {disk, kw("SLN", "LINE")}, {143}},
        keyword_case{"sln_names_a_file", {screen, kw("SLN", "SCREEN")}, {200}},
        keyword_case{"sln_invalid", {screen, kw("SLN", "1LINE")}, {189}},
        keyword_case{"pass_on_a_disk_file", {disk, kw("PASS", "*NOIND")}, {116}},
        keyword_case{"pass_on_an_externally_described_file", {ext_screen, kw("PASS", "*NOIND")}, {116}},
        keyword_case{"pass_with_another_word", {screen, kw("PASS", "*ALL")}, {118}},
        keyword_case{"pass_twice", {screen, kw("PASS", "*NOIND"), kw("PASS", "*NOIND")}, {98}},
        keyword_case{"id_on_a_disk_file", {disk, kw("ID", "DEVID")}, {222}},
        keyword_case{"id_without_num", {screen, kw("ID", "DEVID")}, {179}},
        keyword_case{"id_twice", {screen, kw("ID", "DEVID"), kw("ID", "DEVID2")}, {98}},
        keyword_case{"id_names_a_file", {screen, kw("NUM", "     2"), kw("ID", "SCREEN")}, {223}},
        keyword_case{"id_invalid", {screen, kw("ID", "1DEV")}, {225}},
        keyword_case{"savds_on_an_output_file", {screen_out, kw("SAVDS", "SAVE")}, {180}},
        keyword_case{"savds_page_word", {screen, kw("SAVDS", "PAGE1")}, {229}},
        keyword_case{"savds_names_a_file", {screen, kw("SAVDS", "SCREEN")}, {190}},
        keyword_case{"ind_above_99", {screen, kw("NUM", "     5"), kw("IND", "   100")}, {228}},
        keyword_case{"ind_not_a_number", {screen, kw("IND", "X")}, {226}},
        keyword_case{"ind_blank", {screen, kw("IND")}, {142}},
        keyword_case{"ind_on_an_output_file", {screen_out, kw("IND", "    10")}, {180}},
        keyword_case{"num_above_250", {screen, kw("NUM", "   251")}, {227}},
        keyword_case{"num_on_a_printer", {print, kw("NUM", "     2")}, {222}},
        keyword_case{"comit_on_a_workstation_file", {screen, kw("COMIT")}, {182}},
        keyword_case{"comit_twice", {disk, kw("COMIT"), kw("COMIT")}, {98}},
        keyword_case{"comit_portability", {disk, kw("COMIT")}, {1127}, true},
        keyword_case{"klist_is_accepted", {disk, kw("KLIST")}, {}}),
    [](const ::testing::TestParamInfo<keyword_case>& info) { return std::string(info.param.name); });

// Runs three files in one go, each followed by its own keywords, so it also shows that a new file
// statement ends the keywords of the previous file.
TEST(FileKeywords, accepted_keywords_are_kept_on_the_file) {
    file_phase f;
    ASSERT_EQ(f.run({disk, kw("INFDS", "INFO"), kw("INFSR", "ERRSR"), kw("RECNO", "RRN"), kw("COMIT"), kw("KLIST"),
                     screen, kw("SLN", "LINE"), kw("ID", "DEVID"), kw("NUM", "     3"), kw("IND", "    20"),
                     kw("SAVDS", "SAVE"), kw("PASS", "*NOIND"), print, kw("PRTCTL", "PCTL")}),
              0);
    EXPECT_THAT(f.numbers(), ElementsAre(179));  // ID before NUM: one device until NUM says 3
    file_body& cust = f.file("CUST");
    // Compares pointers, not names: the file must refer to the very entry the dictionary holds for
    // INFO.
    EXPECT_EQ(cust.infds, f.entry("INFO"));
    EXPECT_TRUE(f.entry("INFO")->used);
    ASSERT_NE(cust.infsr, nullptr);
    EXPECT_EQ(cust.infsr->kind, EK_SUBROUTINE);
    // Binding the subroutine to a file sets this to 1. It stays 0 when the file statement itself
    // was rejected, as a later test shows.
    EXPECT_EQ(cust.infsr->subroutine().infsr, 1);
    EXPECT_EQ(cust.recno, f.entry("RRN"));
    EXPECT_TRUE(cust.comit);
    // The records are linked in statement order. KLIST was accepted on this file too but leaves no
    // record, so four codes are expected from five keywords.
    std::vector<int> codes;
    for (keyword_node* n = cust.keywords; n != nullptr; n = n->next) codes.push_back(n->code);
    EXPECT_THAT(codes, ElementsAre(KW_INFDS, KW_INFSR, KW_RECNO, KW_COMIT));

    file_body& scr = f.file("SCREEN");
    ASSERT_NE(scr.sln, nullptr);
    // SLN names a field that no statement describes, so its attributes come from the keyword:
    // numeric, length 2. ID does the same below with a character field of length 10.
    const field_body& line = scr.sln->field();
    EXPECT_EQ(line.dtatype, DT_NUMERIC);
    EXPECT_EQ(line.leng, 2);
    EXPECT_TRUE(scr.sln->defined);  // a combined program-described file
    ASSERT_NE(scr.id_field, nullptr);
    EXPECT_EQ(scr.id_field->field().dtatype, DT_CHARACTER);
    EXPECT_EQ(scr.id_field->field().leng, 10);
    EXPECT_TRUE(scr.id_field->defined);
    EXPECT_EQ(scr.num_count, 3);
    EXPECT_EQ(scr.ind_count, 20);
    EXPECT_EQ(scr.savds, f.entry("SAVE"));
    EXPECT_NE(scr.allowed_ops & file_allows_noind, 0u);
    // Masking and comparing with the full combination requires all three bits. A plain test
    // against zero would pass with just one of them set.
    EXPECT_EQ(scr.allowed_ops & (file_allows_acq | file_allows_rel | file_allows_next),
              file_allows_acq | file_allows_rel | file_allows_next);
    EXPECT_EQ(f.file("PRINT").prtctl, f.entry("PCTL"));
}

// The file statement can carry its first keyword itself, with K in column 53. INFDS is accepted
// there, while PLIST and IGNORE in the same place are refused with 170.
TEST(FileKeywords, keyword_on_the_main_statement) {
    file_phase f;
    ASSERT_EQ(f.run({fspec({{7, "CUST"}, {15, "IF"}, {19, "F"}, {26, "80"}, {40, "DISK"}, {53, "K"}, {54, "INFDS"},
                            {60, "INFO"}})}),
              0);
    EXPECT_TRUE(f.seen.empty());
    EXPECT_EQ(f.file("CUST").infds, f.entry("INFO"));
}

// The name 1BAD is invalid, so message 71 leaves the keywords with no file to attach to. The
// second INFSR still gets 98, which shows that duplicates are tracked without a file. Names may
// enter the dictionary, but they must not be marked defined or used, nor be linked to a file.
TEST(FileKeywords, keywords_of_a_statement_without_a_file_change_nothing) {
    file_phase f;
    ASSERT_EQ(f.run({fspec({{7, "1BAD"}, {15, "IF"}, {19, "E"}, {40, "DISK"}}), kw("RENAME", "NEWREC", {{19, "REC1"}}),
                     kw("INFSR", "ERRSR"), kw("INFSR", "ERRSR2")}),
              0);
    EXPECT_THAT(f.numbers(), ElementsAre(71, 98));  // the keywords are still checked
    ASSERT_NE(f.entry("NEWREC"), nullptr);
    EXPECT_FALSE(f.entry("NEWREC")->defined);
    EXPECT_EQ(f.entry("NEWREC")->record().file, nullptr);
    EXPECT_EQ(f.entry("ERRSR")->subroutine().infsr, 0);
    EXPECT_FALSE(f.entry("ERRSR")->used);
}

TEST(FileKeywords, add_keyword_record_keeps_one_record_per_code_and_entry) {
    file_phase f;
    ASSERT_EQ(f.run({disk}), 0);
    dict_entry* cust = f.entry("CUST");
    // UDATE is in the dictionary although no statement here mentions it. It merely serves as an
    // entry to attach; the function is called directly, so the check that refuses it for INFDS is
    // not involved.
    dict_entry* a = f.entry("UDATE");
    EXPECT_TRUE(add_keyword_record(f.rc(), *cust, a, 5, KW_INFDS));
    // Entry and code both match the first record, so nothing is added; the differing fourth
    // argument, 6 instead of 5, does not make it a new one. A null entry with the same code counts
    // as different, and so does the same entry with another code, which gives three records in the
    // end.
    EXPECT_FALSE(add_keyword_record(f.rc(), *cust, a, 6, KW_INFDS));
    EXPECT_TRUE(add_keyword_record(f.rc(), *cust, nullptr, 7, KW_INFDS));
    EXPECT_TRUE(add_keyword_record(f.rc(), *cust, a, 8, KW_PRTCTL));
    int count = 0;
    for (keyword_node* n = cust->file().keywords; n != nullptr; n = n->next) ++count;
    EXPECT_EQ(count, 3);
}

// ---------------------------------------------------------------------
// The rules

struct rule_case {
    const char* name;
    // Filled by position, in this order, and copied one by one into the file_body. They share one
    // integer type, so swapped values can compile without complaint and select another row.
    uint8_t type, desig, mode, rat, adduno, device, format;
    // Zero-based index of the first matching row. The value 32, one past the last row, means that
    // no row matches.
    int row;
    // Every operation given here must be allowed and none of those in must_not_allow may be. An
    // operation in neither mask is not checked, so a case need not spell out the complete set.
    uint32_t must_allow;
    uint32_t must_not_allow;
    bool subfile = false;
    friend void PrintTo(const rule_case& c, std::ostream* os) { *os << c.name; }
};

constexpr uint32_t bit(file_op op) { return file_op_bit(op); }

class file_rules_table : public ::testing::TestWithParam<rule_case> {};

TEST_P(file_rules_table, gives_the_allowed_operations) {
    const rule_case& c = GetParam();
    file_phase f;
    // An empty run sets up the context that the dictionary and rule functions need, without any
    // statement adding a file.
    ASSERT_EQ(f.run({}), 0);
    dict_entry* e = dict_find_or_add(f.rc(), "RULEF", EK_FILE);
    file_body& b = e->file();
    b.type = c.type;
    b.desig = c.desig;
    b.mode = c.mode;
    b.rat = c.rat;
    b.adduno = c.adduno;
    b.device = c.device;
    b.format = c.format;
    filec_node node;
    // Any linked node marks the file as having a subfile. Its contents are left at their defaults.
    if (c.subfile) b.filec = &node;
    // The row is checked apart from the operations because apply_file_rules can add operations
    // that the row does not contain. A wrong row could otherwise go unnoticed.
    EXPECT_EQ(find_file_rule(file_rule_value(b)), c.row);
    apply_file_rules(f.rc(), *e);
    EXPECT_EQ(b.allowed_ops & c.must_allow, c.must_allow);
    EXPECT_EQ(b.allowed_ops & c.must_not_allow, 0u);
    // The node is a local declared after f and is destroyed first. Unlinking it keeps the file
    // body, which f still owns, from pointing at a dead object.
    b.filec = nullptr;
    EXPECT_TRUE(f.seen.empty());
}

// Row 0 shows the additions at work: its own operations word, 00012002 in the trace test below,
// has three bits set, yet the first case expects four operations. The two workstation cases on row
// 29 have identical fields, so CHAIN, UPDAT and READC there come from the subfile alone. The last
// case matches no row and must still end up with RATO and no message.
INSTANTIATE_TEST_SUITE_P(
    rows, file_rules_table,
    ::testing::Values(
        rule_case{"input_primary_disk", FT_INPUT, FD_PRIMARY, FMD_NONE, FRA_CHAR, FAU_NONE, DEV_DISK, FF_INTERNAL, 0,
                  bit(FOP_CLOSE) | bit(FOP_FORCE) | bit(FOP_FEOD) | bit(FOP_RATO),
                  bit(FOP_OPEN) | bit(FOP_READ) | bit(FOP_CHAIN) | bit(FOP_WRITE)},
        rule_case{"input_primary_disk_with_addition", FT_INPUT, FD_PRIMARY, FMD_NONE, FRA_NONE, FAU_ADD, DEV_DISK,
                  FF_INTERNAL, 1, bit(FOP_WRITE), bit(FOP_OPEN)},
        rule_case{"update_full_procedural_keyed", FT_UPDATE, FD_FULLPROC, FMD_NONE, FRA_EXTERNAL, FAU_NONE, DEV_DISK,
                  FF_EXTERNAL, 11, bit(FOP_READC) | bit(FOP_REDPE) | bit(FOP_READE) | bit(FOP_DELET), bit(FOP_WRITE)},
        rule_case{"update_full_procedural_by_number", FT_UPDATE, FD_FULLPROC, FMD_NONE, FRA_NONE, FAU_NONE, DEV_DISK,
                  FF_INTERNAL, 12, bit(FOP_CHAIN) | bit(FOP_UPDAT),
                  bit(FOP_READE) | bit(FOP_READC) | bit(FOP_REDPE)},
        rule_case{"record_address_file", FT_INPUT, FD_RAF, FMD_NONE, FRA_NONE, FAU_NONE, DEV_DISK, FF_INTERNAL, 16,
                  bit(FOP_OPEN) | bit(FOP_CLOSE) | bit(FOP_FEOD), bit(FOP_READ)},
        rule_case{"output_special", FT_OUTPUT, FD_NONE, FMD_NONE, FRA_NONE, FAU_NONE, DEV_SPECIAL, FF_INTERNAL, 17,
                  bit(FOP_WRITE) | bit(FOP_DUMP) | bit(FOP_FEOD) | bit(FOP_ATTO), bit(FOP_READ)},
        rule_case{"output_workstation", FT_OUTPUT, FD_NONE, FMD_NONE, FRA_NONE, FAU_NONE, DEV_WORKSTN, FF_INTERNAL,
                  30, bit(FOP_WRITE) | bit(FOP_DUMP), bit(FOP_FEOD)},
        rule_case{"combined_table_on_seq", FT_COMBINED, FD_TABLE, FMD_NONE, FRA_NONE, FAU_NONE, DEV_SEQ, FF_INTERNAL,
                  25, bit(FOP_WRITE) | bit(FOP_ATTO), bit(FOP_RATO)},
        rule_case{"combined_full_procedural_external_workstation", FT_COMBINED, FD_FULLPROC, FMD_NONE, FRA_NONE,
                  FAU_NONE, DEV_WORKSTN, FF_EXTERNAL, 29, bit(FOP_READ) | bit(FOP_WRITE) | bit(FOP_EXFMT),
                  bit(FOP_CHAIN) | bit(FOP_UPDAT) | bit(FOP_READC)},
        rule_case{"the_same_with_a_subfile", FT_COMBINED, FD_FULLPROC, FMD_NONE, FRA_NONE, FAU_NONE, DEV_WORKSTN,
                  FF_EXTERNAL, 29,
                  bit(FOP_EXFMT) | bit(FOP_CHAIN) | bit(FOP_UPDAT) | bit(FOP_READC) | bit(FOP_WRITE), 0, true},
        rule_case{"update_printer_left_uncorrected_gets_its_addition", FT_UPDATE, FD_NONE, FMD_NONE, FRA_NONE,
                  FAU_NONE, DEV_PRINTER, FF_INTERNAL, 32, bit(FOP_RATO), bit(FOP_OPEN)}),
    [](const ::testing::TestParamInfo<rule_case>& info) { return std::string(info.param.name); });

// Pins exact values of chosen rows, then properties that must hold for the whole table. Because
// the first match wins, inserting or moving a row changes the numbers expected here, in the cases
// above and in the trace test.
TEST(FileRules, the_table_has_32_rows_searched_in_order) {
    const file_rule* rules = file_rules();
    // A few rows against the columns they stand for.
    EXPECT_EQ(rules[0].value, 0x011F1061u);
    EXPECT_EQ(rules[17].value, 0x0F3F1012u);
    EXPECT_EQ(rules[31].value, 0x10111201u);
    EXPECT_EQ(rules[31].operations, bit(FOP_OPEN) | bit(FOP_CLOSE));
    for (int i = 0; i < file_rule_count; ++i) {
        EXPECT_EQ(rules[i].value & (uint32_t{1} << 29), 0u) << i;  // no row names a sixth device
        // A row may only contain operations inside the mask.
        EXPECT_EQ(rules[i].operations & ~file_rule_operation_mask, 0u) << i;
    }
    // Row 3 comes before row 7, so limits processing is needed to reach row 7.
    file_body b;
    b.type = FT_INPUT;
    b.desig = FD_FULLPROC;
    b.rat = FRA_CHAR;
    // The body is the same in both lookups except for mode. With the default mode row 3 matches
    // first and hides row 7; setting limits makes row 3 fail, and the search goes on to row 7.
    EXPECT_EQ(find_file_rule(file_rule_value(b)), 3);
    b.mode = FMD_LIMITS;
    EXPECT_EQ(find_file_rule(file_rule_value(b)), 7);
}

TEST(FileRules, a_file_no_rule_and_no_addition_covers_is_an_internal_error) {
    file_phase f;
    ASSERT_EQ(f.run({}), 0);
    dict_entry* e = dict_find_or_add(f.rc(), "ODDFILE", EK_FILE);
    // No statement was read for this file, so the line number is set by hand. The internal error
    // must report it as its own line, 4.
    e->seq = 4;
    file_body& b = e->file();
    // An output file with a primary designation fits no row, and unlike the update printer in the
    // table above it gains no addition either. That combination is what raises message 7.
    b.type = FT_OUTPUT;
    b.desig = FD_PRIMARY;
    b.org = FO_INDEXED;
    apply_file_rules(f.rc(), *e);
    ASSERT_EQ(f.seen.size(), 1u);
    EXPECT_EQ(f.seen[0].number, 7);
    EXPECT_THAT(f.seen[0].text, HasSubstr("HDLF-01"));
    EXPECT_EQ(f.seen[0].line, 4u);
}

TEST(FileRules, trace_and_dumprules_lines) {
    file_phase f;
    f.opt().debug = "TRACE DUMPRULES ";
    ::testing::internal::CaptureStdout();
    // The result is kept and asserted only after the captured output has been fetched. A failing
    // ASSERT at this point would leave the test with stdout still captured.
    int code = f.run({fspec({{7, "INPUT"}, {15, "IP"}, {19, "F"}, {26, "80"}, {40, "DISK"}}),
                      fspec({{7, "ODDPRT"}, {15, "O"}, {19, "F"}, {25, "132"}, {40, "PRINTER"}})});
    std::string out = ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(code, 0);
    EXPECT_THAT(out, HasSubstr("..... GROFHDLF: rule #0: value 011F1061, operations 00012002.\n"));
    // The operations word 00000003 is OPEN and CLOSE together, the same pair the table test
    // expects for row 31.
    EXPECT_THAT(out, HasSubstr("..... GROFHDLF: rule #31: value 10111201, operations 00000003.\n"));
    EXPECT_THAT(out, HasSubstr("..... GROFHDLF: found rule #0 for file INPUT.\n"));
    // The output SPECIAL case in the table above also lands on row 17, so one row can cover
    // several devices.
    EXPECT_THAT(out, HasSubstr("..... GROFHDLF: found rule #17 for file ODDPRT.\n"));
    // The table comes first, before any file is finished.
    EXPECT_LT(out.find("rule #31: value"), out.find("found rule"));
}

// Goes through complete statements, so the additions are seen as they are applied to a finished
// file. Type and designation decide them: TABIN (IT) gains ATFROM, RAF (IR) gains RAFROM, and OUT
// (O) gains ATTO. RATO must stay off for the table file and for the output file.
TEST(FileRules, additions_for_tables_and_record_address_files) {
    file_phase f;
    ASSERT_EQ(f.run({fspec({{7, "TABIN"}, {15, "IT"}, {19, "F"}, {26, "80"}, {39, "E"}, {40, "DISK"}}),
                     fspec({{7, "RAF"}, {15, "IR"}, {19, "F"}, {27, "3"}, {32, "T"}, {39, "E"}, {40, "DISK"}}),
                     fspec({{7, "OUT"}, {15, "O"}, {19, "F"}, {26, "80"}, {40, "DISK"}})}),
              0);
    EXPECT_NE(f.file("TABIN").allowed_ops & bit(FOP_ATFROM), 0u);
    EXPECT_EQ(f.file("TABIN").allowed_ops & bit(FOP_RATO), 0u);  // a table file is processed by no RAF
    EXPECT_NE(f.file("RAF").allowed_ops & bit(FOP_RAFROM), 0u);
    EXPECT_NE(f.file("OUT").allowed_ops & bit(FOP_ATTO), 0u);
    EXPECT_EQ(f.file("OUT").allowed_ops & bit(FOP_RATO), 0u);
}

}  // namespace
}  // namespace zelt
