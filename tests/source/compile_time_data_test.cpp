// Compile-time data: the separators of both styles and the order of the
// sections, the entries of arrays and tables in every data format with
// their signs and sequences, the alternate collating sequence records, the
// host sort sequence and the file translation records.
#include "source/compile_time_data.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "driver/run_control.hpp"
#include "external/hrq_link.h"
#include "host/host_test_support.hpp"
#include "source/sort_sequence.hpp"
#include "specs/extension_spec.hpp"
#include "support/spec_phases.hpp"

namespace zelt {
namespace {

using test::spec_phases;
using test::stmt;

struct found {
    uint32_t line;
    int number;
    int first = 0, last = 0;  // events columns, 0 when none
    friend bool operator==(const found&, const found&) = default;
    friend std::ostream& operator<<(std::ostream& os, const found& f) {
        return os << "{line " << f.line << ": " << f.number << " at " << f.first << "-" << f.last << "}";
    }
};

// A local host of the tests: its root is one library, SORTLIB, which holds
// the sort sequence tables.
class sort_host {
public:
    sort_host() {
        tree_.file("zelt-host.json", R"({"library_list": [{"name": "SORTLIB", "path": "SORTLIB"}], "language": "ENU"})");
        tree_.folder("SORTLIB");
        // Unique weights: each capital just below its small letter.
        std::string order;
        for (char c = 'A'; c <= 'Z'; ++c) {
            order += std::string(order.empty() ? "" : ", ") + "\"" + c + "\", \"" + static_cast<char>(c - 'A' + 'a') + "\"";
        }
        tree_.file("SORTLIB/CAPSFIRST.srtseq.json", R"({"language": "ENU", "weights": "unique", "order": [)" + order + "]}");
        tree_.file("SORTLIB/NOCASE.srtseq.json",
                   R"({"language": "ENU", "order": ["aA", "bB", "cC", "dD", "eE", "zZ"]})");
        tree_.file("SORTLIB/BROKEN.srtseq.json", R"({"order": ["aA", "a"]})");
    }
    std::string project() const { return tree_.path("zelt-host.json").string(); }

private:
    test::temp_tree tree_;
};

const sort_host& shared_host() {
    static sort_host host;
    return host;
}

// The F, E/L and I phases, then the compile-time data scan, over a member.
struct data_run {
    std::unique_ptr<spec_phases> phases = std::make_unique<spec_phases>();
    int code = 0;
    std::vector<found> messages;

    run_context& rc() { return phases->rc(); }
    file_body& file(std::string_view name) { return phases->file(name); }
};

struct run_setup {
    std::function<void(run_context&)> before;  // options and control values
    bool arrays_used = true;                   // the program uses its arrays
    bool host = true;                          // with the local host of these tests
    std::function<void(run_context&)> after_specs;  // between the specifications and the data
};

data_run run_data(const std::vector<std::string>& lines, const run_setup& setup = {}) {
    data_run r;
    run_context& rc = r.rc();
    rc.opt.srtseq = "*HEX";
    rc.opt.langid = "*JOBRUN";
    if (setup.host) r.phases->use_host(shared_host().project());
    if (setup.before) setup.before(rc);
    r.code = r.phases->run(lines);
    if (r.code == 0) {
        if (setup.arrays_used)
            for (dict_entry* a : arrays_loaded_at(rc, LOAD_COMPILE)) a->used = true;
        if (setup.after_specs) setup.after_specs(rc);
        try {
            scan_compile_time_data(rc);
            flush_messages(rc);
        } catch (const run_aborted& a) {
            r.code = a.code;
        }
    }
    for (const diagnostic& d : r.phases->seen) r.messages.push_back({d.line, d.number, d.start_column, d.end_column});
    return r;
}

// An array statement: name, entries per record, entries, length, then
// optionally format, decimal positions and sequence.
std::string array(std::string_view name, std::string_view per_record, std::string_view entries,
                  std::string_view length, std::string_view format = "", std::string_view decimals = "",
                  std::string_view sequence = "") {
    return stmt('E', {{27, name}, {33, per_record}, {36, entries}, {40, length}, {43, format}, {44, decimals},
                      {45, sequence}});
}

// The same with an alternating array.
std::string array_pair(std::string_view name, std::string_view per_record, std::string_view entries,
                       std::string_view length, std::string_view decimals, std::string_view sequence,
                       std::string_view alt, std::string_view alt_length, std::string_view alt_decimals,
                       std::string_view alt_sequence) {
    return stmt('E', {{27, name}, {33, per_record}, {36, entries}, {40, length}, {44, decimals}, {45, sequence},
                      {46, alt}, {52, alt_length}, {56, alt_decimals}, {57, alt_sequence}});
}

const std::string input_file = test::disk_file("PAYFILE", "IP");
const std::string output_file = test::disk_file("REPORT", "O");
const std::string a1 = array("A1", "  1", "   2", "  3");  // line 2
const std::string a2 = array("A2", "  1", "   1", "  2");  // line 3

auto translation = [](run_context& rc) { rc.specs.control.file_translation = true; };
auto collating = [](run_context& rc) { rc.specs.control.alternate_collating = true; };
auto host_sequence = [](run_context& rc) { rc.specs.control.host_sort_sequence = true; };

std::vector<std::string> with(std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// ---- Separators ---------------------------------------------------------

TEST(CompileTimeData, SeparatorForms) {
    struct {
        const char* text;
        data_record_kind kind;
    } cases[] = {
        {"** ", data_record_kind::old_style},
        {"**", data_record_kind::old_style},  // blank-padded: column 3 is blank
        {"**  ARRAY OF MESSAGES", data_record_kind::old_style},
        {"**CTDATA ARR1", data_record_kind::array_data},
        {"**CTDATA", data_record_kind::array_data},
        {"**CTDATAX", data_record_kind::data},
        {"**ctdata arr1", data_record_kind::data},
        {"**FTRANS", data_record_kind::file_translation},
        {"**FTRANS      X", data_record_kind::data},  // columns 1-15 compared
        {"**FTRANS       X", data_record_kind::file_translation},
        {"**ALTSEQ", data_record_kind::alternate_sequence},
        {"**ALTSEQ X", data_record_kind::data},
        {"*** ", data_record_kind::data},
        {" ** ", data_record_kind::data},
        {"*", data_record_kind::data},
    };
    for (const auto& c : cases) {
        source_stmt st;
        std::memset(st.text, ' ', stmt_text_size);
        std::memcpy(st.text, c.text, std::strlen(c.text));
        EXPECT_EQ(classify_data_record(st), c.kind) << c.text;
    }
}

struct section_case {
    const char* name;
    std::function<void(run_context&)> control;
    std::vector<std::string> lines;
    std::vector<found> expected;
    bool arrays_used = true;
};

void PrintTo(const section_case& c, std::ostream* os) { *os << c.name; }

class sections : public ::testing::TestWithParam<section_case> {};

TEST_P(sections, are_recognised_in_their_order) {
    const section_case& c = GetParam();
    run_setup setup;
    setup.before = c.control;
    setup.arrays_used = c.arrays_used;
    data_run r = run_data(c.lines, setup);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.messages, c.expected);
}

std::string case_name(const char* text) {
    std::string out;
    for (const char* p = text; *p != 0; ++p) out += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    separators, sections,
    ::testing::Values(
        section_case{"old style: translation records, then two arrays", translation,
                     {input_file, a1, a2, "** ", "PAYFILE C1D1", "** ", "AAA", "BBB", "** ", "XX"}, {}},
        section_case{"new style in any order", {},
                     {input_file, a1, a2, "**CTDATA A2", "XX", "**CTDATA A1", "AAA", "BBB"}, {}},
        section_case{"new style with every section", [](run_context& rc) { translation(rc); collating(rc); },
                     {input_file, a1, a2, "**CTDATA A2", "XX", "**ALTSEQ", "ALTSEQ  C1C2", "**FTRANS",
                      "PAYFILE C1D1", "**CTDATA A1", "AAA", "BBB"}, {}},
        section_case{"**ALTSEQ after old-style translation records", [](run_context& rc) { translation(rc); collating(rc); },
                     {input_file, "** ", "PAYFILE C1D1", "**ALTSEQ", "ALTSEQ  C1C2"},
                     {{4, 1104}, {5, 1075}}},
        section_case{"**FTRANS in a program without file translation", {},
                     {input_file, "**FTRANS", "PAYFILE C1D1"}, {{2, 1103}}},
        section_case{"**CTDATA in a program without compile-time arrays", {},
                     {input_file, "**CTDATA A1", "AAA"}, {{2, 1103}}},
        section_case{"** followed by **CTDATA: the next array in order", {},
                     {input_file, a1, a2, "** ", "AAA", "BBB", "**CTDATA A2", "XX"}, {{7, 1104}}},
        section_case{"**CTDATA followed by **", {},
                     {input_file, a1, a2, "**CTDATA A1", "AAA", "BBB", "** ", "XX"},
                     {{7, 1104}, {3, 1071}}},
        section_case{"a second header for an array loads it again", {},
                     {input_file, a1, "**CTDATA A1", "AAA", "BBB", "**CTDATA A1", "CCC", "DDD"}, {{6, 1108}}},
        section_case{"a name that is no compile-time array", {},
                     {input_file, a1, "**CTDATA A9", "AAA"}, {{3, 1110, 10, 15}, {2, 1071}}},
        section_case{"a name that is no name", {},
                     {input_file, a1, "**CTDATA 1A", "AAA"}, {{3, 1109, 10, 11}, {2, 1071}}},
        section_case{"a second **ALTSEQ", collating,
                     {input_file, "**ALTSEQ", "ALTSEQ  C1C2", "**ALTSEQ", "ALTSEQ  C2C3"}, {{4, 1105}}},
        section_case{"records after the last array", {},
                     {input_file, a1, "** ", "AAA", "BBB", "** ", "X", "Y", "** ", "Z"},
                     {{6, 1072}, {9, 1072}}},
        section_case{"a last separator with nothing after it", {}, {input_file, a1, "** ", "AAA", "BBB", "** "}, {}},
        section_case{"a separator no section needs, at the end", {}, {input_file, "** "}, {}},
        section_case{"records after the last expected section", translation,
                     {input_file, "** ", "PAYFILE C1D1", "** ", "X", "Y"}, {{4, 1072}}},
        section_case{"an array without data", {}, {input_file, a1, a2, "** ", "AAA", "BBB"}, {{3, 1071}}},
        section_case{"a compile-time array nothing uses", {}, {input_file, a1, a2, "** ", "AAA", "BBB"},
                     {{2, 1074}, {3, 1074}, {3, 1071}}, false},
        section_case{"a member that ends inside a section", {},
                     {input_file, array("A1", "  1", "   3", "  3"), "** ", "AAA", "BBB"}, {{5, 1070}}},
        section_case{"an array with no data record", {},
                     {input_file, a1, a2, "** ", "**CTDATA A2"}, {{2, 1070}, {5, 1104}, {3, 1070}}},
        section_case{"missing translation and collating sequence records",
                     [](run_context& rc) { translation(rc); collating(rc); }, {input_file, a1},
                     {{2, 1080}, {2, 1075}, {2, 1071}}},
        section_case{"a separator after the collating sequence section with no records", collating,
                     {input_file, a1, "** ", "** ", "AAA", "BBB"}, {{3, 1075}}}),
    [](const ::testing::TestParamInfo<section_case>& info) { return case_name(info.param.name); });

TEST(CompileTimeData, PortabilityOfTheNewForms) {
    run_setup setup;
    setup.before = [](run_context& rc) { rc.opt.saaflag = true; };
    data_run r = run_data({input_file, a1, "**CTDATA A1", "AAA", "BBB"}, setup);
    EXPECT_EQ(r.messages, (std::vector<found>{{3, 1150}}));
}

TEST(CompileTimeData, TitleRecordsAreNeitherNumberedNorCounted) {
    data_run r = run_data({input_file, a1, "** ", "     H/TITLE THE DATA", "AAA", "BBB"});
    EXPECT_EQ(r.messages, std::vector<found>{});
    EXPECT_EQ(r.rc().lst.title, "THE DATA");
    EXPECT_EQ(r.rc().src.data_records, 2u);
    EXPECT_EQ(r.rc().src.stmt.stmt_no, 5u);
}


// ---- Entries ----------------------------------------------------------------

struct entry_case {
    const char* name;
    std::string array;               // line 2; "** " is line 3, the data from line 4
    std::vector<std::string> data;
    std::vector<found> expected;
    std::function<void(run_context&)> control = {};
};

void PrintTo(const entry_case& c, std::ostream* os) { *os << c.name; }

class entries : public ::testing::TestWithParam<entry_case> {};

TEST_P(entries, are_checked_by_their_format_and_sequence) {
    const entry_case& c = GetParam();
    run_setup setup;
    setup.before = c.control;
    data_run r = run_data(with({input_file, c.array, "** "}, c.data), setup);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.messages, c.expected);
}

// Entries in column 1 are reported without a column: a message at column 1
// marks no column range.
const std::string zoned_up = array("N", "  3", "   3", "  3", "", "0", "A");
const std::string zoned_down = array("N", "  3", "   3", "  3", "", "0", "D");
const std::string zoned_two = array("N", "  2", "   2", "  3", "", "0", "A");
const std::string trailing_up = array("R", "  2", "   2", "  3", "R", "0", "A");
const std::string leading_up = array("L", "  2", "   2", "  3", "L", "0", "A");
const std::string zoned_one = array("N", "  1", "   1", "  3", "", "0");
const std::string trailing_one = array("R", "  1", "   1", "  3", "R", "0");
const std::string leading_one = array("L", "  1", "   1", "  3", "L", "0");
const std::string chars_up = array("C", "  2", "   2", "  3", "", "", "A");
const std::string chars_down = array("C", "  2", "   2", "  3", "", "", "D");

INSTANTIATE_TEST_SUITE_P(
    formats, entries,
    ::testing::Values(
        entry_case{"zoned ascending", zoned_up, {"005003007"}, {{4, 1068, 4, 6}}},
        entry_case{"zoned descending", zoned_down, {"007003005"}, {{4, 1068, 7, 9}}},
        entry_case{"zoned in order", zoned_up, {"003005005"}, {}},
        entry_case{"a negative entry after a positive one, ascending", zoned_up, {"00500R003"}, {{4, 1068, 4, 6}}},
        entry_case{"a positive entry after a negative one, descending", zoned_down, {"00R005004"}, {{4, 1068, 4, 6}}},
        entry_case{"minus 5 after minus 3, ascending", zoned_two, {"00L00N"}, {{4, 1068, 4, 6}}},
        entry_case{"format R: 05- after 03-", trailing_up, {"03-05-"}, {{4, 1068, 4, 6}}},
        entry_case{"format R: 03- after 05- is in order", trailing_up, {"05-03-"}, {}},
        entry_case{"format R: plus and minus", trailing_up, {"01-01+"}, {}},
        entry_case{"format L: -05 after -03", leading_up, {"-03-05"}, {{4, 1068, 4, 6}}},
        entry_case{"format L: +03 before +05", leading_up, {"+03+05"}, {}},
        entry_case{"format R without a sign", trailing_one, {"05*"}, {{4, 1073}}},
        entry_case{"format R with a letter before the sign", trailing_one, {"0A-"}, {{4, 1073}}},
        entry_case{"format L without a sign", leading_one, {"005"}, {{4, 1073}}},
        entry_case{"a sign in the wrong zone", zoned_one, {"12S"}, {{4, 1073}}},
        entry_case{"a blank last position", zoned_one, {"5  "}, {{4, 1073}}},
        entry_case{"a decimal point", zoned_one, {"1.5"}, {{4, 1073}}},
        entry_case{"leading blanks are zeros", zoned_two, {"  5  7"}, {}},
        entry_case{"a blank entry is zero", zoned_two, {"   001"}, {}},
        entry_case{"positive and negative zero", zoned_up, {"00{00}01{"}, {}},
        entry_case{"minus ten after zero", zoned_two, {"00{01}"}, {{4, 1068, 4, 6}}},
        entry_case{"letters A to I are positive digits", zoned_two, {"00I00A"}, {{4, 1068, 4, 6}}},
        entry_case{"an invalid entry is not compared", zoned_up, {"0050X5004"}, {{4, 1073, 4, 6}, {4, 1068, 7, 9}}},
        entry_case{"format P (reported at its statement) has digits", array("P", "  2", "   2", "  3", "P", "0", "A"),
                   {"005003"}, {{2, 272, 43, 43}, {4, 1068, 4, 6}}},
        entry_case{"character ascending", chars_up, {"ABCABB"}, {{4, 1068, 4, 6}}},
        entry_case{"character descending", chars_down, {"ABBABC"}, {{4, 1068, 4, 6}}},
        entry_case{"character entries compare in the host's order", chars_up, {"A  1  "}, {}},
        entry_case{"the sequence goes on over records", array("N", "  1", "   3", "  3", "", "0", "A"),
                   {"005", "003", "007"}, {{5, 1068}}},
        entry_case{"a table and its alternate keep their own sequences",
                   array_pair("TABA", "  2", "   2", "  2", "", "A", "TABB", "  2", "0", "D"), {"AA10AB20"},
                   {{4, 1068, 7, 8}}},
        entry_case{"with the cache only the form of the numbers is checked", zoned_up, {"0050030X7"},
                   {{4, 1073, 7, 9}}, [](run_context& rc) { rc.opt.cache = true; }},
        entry_case{"10 entries of 8 in one record", array("E8", " 10", "  10", "  8"),
                   {"AAAAAAAABBBBBBBBCCCCCCCCDDDDDDDDEEEEEEEEFFFFFFFFGGGGGGGGHHHHHHHHIIIIIIIIJJJJJJJJ"}, {}},
        entry_case{"10 entries, 4 a record, two records", array("F4", "  4", "  10", "  2"),
                   {"01020304", "05060708"}, {{5, 1070}}},
        entry_case{"a third record fills the array after two entries", array("F4", "  4", "  10", "  2"),
                   {"01020304", "05060708", "09101112"}, {{6, 1067, 5, 8}}},
        entry_case{"records after the array is full", array("G", "  1", "   2", "  3"), {"AAA", "BBB", "CCC", ""},
                   {{6, 1069}, {6, 1067}}},
        entry_case{"comments after the entry area", array("G", "  1", "   2", "  3"),
                   {"AAA    first", "BBB    second"}, {}}),
    [](const ::testing::TestParamInfo<entry_case>& info) { return case_name(info.param.name); });

TEST(CompileTimeData, LoadingMarksTheArrayAndItsElementLength) {
    data_run r = run_data({input_file, array("NUM", "  1", "   1", "  7", "", "2"),
                           array_pair("TABA", "  1", "   1", "  3", "", "", "TABB", "  5", "0", ""), "** ", "0000100",
                           "** ", "ABC00001"});
    EXPECT_EQ(r.messages, std::vector<found>{});
    field_body& num = r.phases->field("NUM");
    EXPECT_TRUE(num.array->data_loaded);
    EXPECT_EQ(num.byteleng, 4);  // 7 digits packed
    EXPECT_EQ(r.phases->field("TABA").byteleng, 3);
    EXPECT_EQ(r.phases->field("TABB").byteleng, 3);
    EXPECT_EQ(r.rc().src.data_records, 2u);
}

// A host whose code page puts another character than "{" in the positive
// zone of zero: the sign of an entry is judged by the host's bytes.
TEST(CompileTimeData, SignsAreJudgedInTheHostCodePage) {
    test::temp_tree tree;
    tree.file("zelt-host.json", R"({"ccsid": 273})");
    for (const char* entry : {"12\xE4", "12{"}) {
        data_run r;
        r.phases->use_host(tree.path("zelt-host.json").string());
        r.rc().opt.srtseq = "*HEX";
        r.rc().opt.langid = "*JOBRUN";
        ASSERT_EQ(r.phases->run({input_file, zoned_one, "** ", entry}), 0);
        for (dict_entry* a : arrays_loaded_at(r.rc(), LOAD_COMPILE)) a->used = true;
        scan_compile_time_data(r.rc());
        flush_messages(r.rc());
        std::vector<int> numbers = r.phases->numbers();
        if (std::string(entry) == "12{")
            EXPECT_EQ(numbers, std::vector<int>{1073});
        else
            EXPECT_EQ(numbers, std::vector<int>{});
    }
}

TEST(CompileTimeData, WithoutTheHostAnEntryThatNeedsTranslationEndsTheRun) {
    run_setup setup;
    setup.host = false;
    data_run r = run_data({input_file, zoned_one, "** ", "12{"}, setup);
    EXPECT_EQ(r.code, 8);
    EXPECT_EQ(r.messages, (std::vector<found>{{4, 47}}));
    EXPECT_EQ(r.rc().drv.terminal_code, 8);
    // Digits need no translation.
    data_run plain = run_data({input_file, zoned_one, "** ", "123"}, setup);
    EXPECT_EQ(plain.code, 0);
}

// ---- Alternate collating sequence -------------------------------------------

TEST(CompileTimeData, AlternateCollatingSequenceRecords) {
    struct {
        const char* record;
        std::vector<found> expected;
    } cases[] = {
        {"ALTSEQ  C1C2D1D2", {}},
        {"ALTSEX  C1C2", {{3, 1076}}},
        {"ALTSEQXXC1C2", {{3, 1077, 7, 8}}},
        {"ALTSEQ", {{3, 1079, 9, 12}}},
        {"ALTSEQ  C1C2XXYYD1D2", {{3, 1078, 13, 16}}},
        {"ALTSEQ  C1C", {{3, 1078, 9, 12}}},  // an odd number of digits
    };
    for (const auto& c : cases) {
        run_setup setup;
        setup.before = collating;
        data_run r = run_data({input_file, "**ALTSEQ", c.record}, setup);
        EXPECT_EQ(r.messages, c.expected) << c.record;
        ASSERT_NE(r.rc().specs.compile_time.translate_table, nullptr) << c.record;
        EXPECT_EQ(r.rc().specs.compile_time.translate_table->kind, EK_TRANSLATE_TABLE);
        EXPECT_EQ(r.rc().specs.compile_time.translate_table->nam_len, 0);
    }
}

// ---- File translation records -------------------------------------------------

const std::string update_file = test::disk_file("MASTER", "UF");
const std::string out_file = test::disk_file("LISTING", "O");

struct translation_case {
    const char* name;
    std::vector<std::string> records;  // from line 5, after three files and "**FTRANS"
    std::vector<found> expected;
    // Table numbers of PAYFILE, MASTER and LISTING: input, output.
    std::array<int, 6> numbers;
};

void PrintTo(const translation_case& c, std::ostream* os) { *os << c.name; }

class translation_records : public ::testing::TestWithParam<translation_case> {};

TEST_P(translation_records, give_the_files_their_tables) {
    const translation_case& c = GetParam();
    run_setup setup;
    setup.before = translation;
    data_run r = run_data(with({input_file, update_file, out_file, "**FTRANS"}, c.records), setup);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.messages, c.expected);
    std::array<int, 6> numbers{};
    int i = 0;
    for (const char* name : {"PAYFILE", "MASTER", "LISTING"}) {
        numbers[static_cast<std::size_t>(i++)] = r.file(name).trtable_in;
        numbers[static_cast<std::size_t>(i++)] = r.file(name).trtable_out;
    }
    EXPECT_EQ(numbers, c.numbers);
}

INSTANTIATE_TEST_SUITE_P(
    groups, translation_records,
    ::testing::Values(
        translation_case{"every file", {"*FILES  C1D1"}, {}, {100, 0, 100, 101, 0, 101}},
        translation_case{"the output number first", {"LISTING C1D1", "MASTER  C1D1"}, {}, {0, 0, 101, 100, 0, 100}},
        translation_case{"a file with a bad pair still has valid pairs", {"PAYFILE C1D1XXYY"}, {{5, 1078, 13, 16}},
                         {100, 0, 0, 0, 0, 0}},
        translation_case{"a pair with an odd hexadecimal digit", {"PAYFILE C1D"}, {{5, 1078, 9, 12}, {5, 1088}, {5, 1080}},
                         {100, 0, 0, 0, 0, 0}},
        translation_case{"no pairs", {"PAYFILE"}, {{5, 1079, 9, 12}, {5, 1088}, {5, 1080}}, {100, 0, 0, 0, 0, 0}},
        translation_case{"more records of the same file", {"PAYFILE C1D1", "PAYFILE C2D2"}, {}, {100, 0, 0, 0, 0, 0}},
        translation_case{"a file named twice", {"PAYFILE C1D1", "MASTER  C1D1", "PAYFILE C2D2"},
                         {{7, 1081}}, {100, 0, 100, 101, 0, 0}},
        translation_case{"an unknown file", {"NOFILE  C1D1"}, {{5, 1087}, {5, 1080}}, {0, 0, 0, 0, 0, 0}},
        translation_case{"a file name that is no name", {"1FILE   C1D1"}, {{5, 1085}, {5, 1080}},
                         {0, 0, 0, 0, 0, 0}},
        translation_case{"*FILES after a named file", {"PAYFILE C1D1", "*FILES  C2D2"}, {{6, 1082}},
                         {100, 0, 0, 0, 0, 0}},
        translation_case{"a named file between two *FILES groups", {"*FILES  C1D1", "PAYFILE C2D2", "*FILES  C2D2"},
                         {{6, 1089}, {6, 1081}, {7, 1082}}, {100, 0, 100, 101, 0, 101}},
        translation_case{"a second *FILES group",
                         {"*FILES  C1D1", "*EQUATE MASTER", "*EQUATE C1D1", "*FILES  C2D2"},
                         {{6, 1089}, {6, 1081, 9, 14}, {6, 1092, 9, 14}, {7, 1086}, {8, 1106}},
                         {100, 0, 100, 101, 0, 101}},
        translation_case{"*FILES with columns 7-8 not blank", {"*FILESX C1D1"}, {{5, 1083, 7, 8}},
                         {100, 0, 100, 101, 0, 101}},
        translation_case{"*EQUATE: the files, then the pairs", {"*EQUATE PAYFILE,LISTING", "*EQUATE C1D1"}, {},
                         {100, 0, 0, 0, 0, 101}},
        translation_case{"*EQUATE continued after a comma", {"*EQUATE PAYFILE,", "*EQUATE MASTER", "*EQUATE C1D1"},
                         {}, {100, 0, 100, 101, 0, 0}},
        translation_case{"*EQUATE with an empty name", {"*EQUATE PAYFILE,,MASTER", "*EQUATE C1D1"},
                         {{5, 1091, 17, 17}}, {100, 0, 100, 101, 0, 0}},
        translation_case{"*EQUATE naming an unknown file", {"*EQUATE NOFILE", "*EQUATE C1D1"},
                         {{5, 1087, 9, 14}, {5, 1092, 9, 14}, {6, 1086}, {6, 1080}}, {0, 0, 0, 0, 0, 0}},
        translation_case{"*EQUATE with a name longer than 8", {"*EQUATE PAYFILEXYZ,MASTER", "*EQUATE C1D1"},
                         {{5, 1093, 9, 18}}, {0, 0, 100, 101, 0, 0}},
        translation_case{"*EQUATE without names", {"*EQUATE", "*EQUATE MASTER", "*EQUATE C1D1"},
                         {{5, 1090, 9, 9}}, {0, 0, 100, 101, 0, 0}},
        translation_case{"*EQUATE without pairs", {"*EQUATE MASTER"}, {{5, 1088}, {5, 1080}},
                         {0, 0, 100, 101, 0, 0}},
        translation_case{"*EQUATE with column 8 not blank", {"*EQUATEXMASTER", "*EQUATE C1D1"},
                         {{5, 1084, 8, 8}}, {0, 0, 100, 101, 0, 0}},
        translation_case{"a named file after *FILES", {"*FILES  C1D1", "MASTER  C2D2"},
                         {{6, 1089}, {6, 1081}}, {100, 0, 100, 101, 0, 101}},
        translation_case{"two *EQUATE groups", {"*EQUATE PAYFILE", "*EQUATE C1D1", "*EQUATE MASTER", "*EQUATE 0102"},
                         {}, {100, 0, 100, 101, 0, 0}}),
    [](const ::testing::TestParamInfo<translation_case>& info) { return case_name(info.param.name); });

TEST(CompileTimeData, OldStyleTranslationRecordsOfARealProgram) {
    // A whole table in the form programs give it: one file, many records.
    std::vector<std::string> lines = {test::disk_file("OUTPUT1", "O"), "**  EBCDIC TO ASCII"};
    for (int row = 0; row < 15; ++row) {
        std::string record = "OUTPUT1 ";
        for (int i = 0; i < 18; ++i) {
            char pair[5];
            std::snprintf(pair, sizeof pair, "%02X%02X", (row * 18 + i) & 0xFF, (row * 18 + i + 1) & 0xFF);
            record += pair;
        }
        lines.push_back(record);
    }
    run_setup setup;
    setup.before = translation;
    data_run r = run_data(lines, setup);
    EXPECT_EQ(r.messages, std::vector<found>{});
    EXPECT_EQ(r.file("OUTPUT1").trtable_out, 100);
    EXPECT_EQ(r.file("OUTPUT1").trtable_in, 0);
}

// ---- Host sort sequence -------------------------------------------------------

struct sequence_case {
    const char* name;
    std::string srtseq, langid;
    std::vector<std::string> lines;  // after the file (line 1)
    std::vector<found> expected;
};

void PrintTo(const sequence_case& c, std::ostream* os) { *os << c.name; }

class host_sequence_checks : public ::testing::TestWithParam<sequence_case> {};

TEST_P(host_sequence_checks, order_character_entries) {
    const sequence_case& c = GetParam();
    run_setup setup;
    setup.before = [&c](run_context& rc) {
        host_sequence(rc);
        rc.opt.srtseq = c.srtseq;
        rc.opt.langid = c.langid;
    };
    data_run r = run_data(with({input_file}, c.lines), setup);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.messages, c.expected);
}

const std::string names_down = array("NAMES", "  2", "   2", "  2", "", "", "D");
const std::string names_up = array("NAMES", "  2", "   2", "  2", "", "", "A");

INSTANTIATE_TEST_SUITE_P(
    tables, host_sequence_checks,
    ::testing::Values(
        // "AB" then "Ab": in order descending by hex (x'C2' above x'82'), one
        // byte out of it when every capital sorts below its small letter.
        sequence_case{"a descending array out of order by the host sort sequence", "*LANGIDUNQ", "ENU",
                      {names_down, "** ", "ABAb"}, {{4, 1101, 3, 4}}},
        sequence_case{"the same array in order by hex", "*HEX", "*JOBRUN", {names_down, "** ", "ABAb"}, {}},
        sequence_case{"a named table", "CAPSFIRST", "ENU", {names_down, "** ", "ABAb"}, {{4, 1101, 3, 4}}},
        sequence_case{"shared weights: equal entries are in order", "*LANGIDSHR", "ENU",
                      {names_up, "** ", "abAB"}, {}},
        sequence_case{"the job's language", "*LANGIDSHR", "*JOB", {names_up, "** ", "baAB"}, {{4, 1101, 3, 4}}},
        sequence_case{"chosen at run time", "*JOBRUN", "*JOBRUN", {names_up, "** ", "baAB"},
                      {{3, 1098}, {4, 1099}}},
        sequence_case{"a language sequence of the run-time language", "*LANGIDSHR", "*JOBRUN",
                      {names_up, "** ", "baAB"}, {{3, 1098}, {4, 1099}}},
        sequence_case{"a table the host does not have", "NOSUCH", "ENU", {names_up, "** ", "BAab"},
                      {{3, 1096}, {4, 1068, 3, 4}}},
        sequence_case{"a table that cannot be used", "BROKEN", "ENU", {names_up, "** ", "ABAB"}, {{3, 1096}}},
        sequence_case{"a language the host has no table for", "*LANGIDSHR", "DEU", {names_up, "** ", "ABAB"},
                      {{3, 1096}}},
        sequence_case{"numeric entries keep the host's order", "*LANGIDSHR", "ENU",
                      {array("NUMS", "  2", "   2", "  2", "", "0", "A"), "** ", "0201"}, {{4, 1068, 3, 4}}}),
    [](const ::testing::TestParamInfo<sequence_case>& info) { return case_name(info.param.name); });

TEST(HostSortSequence, RetrievedOnceAndListed) {
    run_setup setup;
    setup.before = [](run_context& rc) {
        host_sequence(rc);
        rc.opt.srtseq = "*LANGIDUNQ";
        rc.opt.langid = "ENU";
    };
    data_run r = run_data({input_file, names_up, array("MORE", "  1", "   1", "  1", "", "", "A"), "**CTDATA NAMES",
                           "AABB", "**CTDATA MORE", "X"},
                          setup);
    EXPECT_EQ(r.messages, std::vector<found>{});
    const sort_sequence_state& s = r.rc().specs.compile_time.sort;
    EXPECT_TRUE(s.retrieved);
    EXPECT_TRUE(s.in_effect);
    EXPECT_FALSE(s.at_run_time);
    EXPECT_EQ(s.table_name, "*LANGIDUNQ");
    EXPECT_EQ(s.language, "ENU");
    EXPECT_EQ(s.number, 37);
    EXPECT_LT(s.table[0xC1], s.table[0x81]);  // "A" below "a"
    EXPECT_LT(s.table[0x81], s.table[0xC2]);  // "a" below "B"
    EXPECT_NE(r.rc().specs.compile_time.translate_table, nullptr);
}

TEST(HostSortSequence, WithoutAHostTheHexadecimalOrderIsUsed) {
    run_setup setup;
    setup.host = false;
    setup.before = host_sequence;
    data_run r = run_data({input_file, array("NAMES", "  2", "   2", "  2"), "** ", "ABAb"}, setup);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.messages, (std::vector<found>{{3, 1102}}));
    EXPECT_FALSE(r.rc().specs.compile_time.sort.in_effect);
    EXPECT_EQ(r.rc().specs.compile_time.translate_table, nullptr);
}

// A host request library that answers the sort sequence requests with the
// return codes a test gives (and everything else as the local host).
struct scripted_sort_host {
    static inline std::vector<uint16_t> codes;  // one per request, in order
    static inline std::vector<std::string> requests;
    static uint16_t rsst(void*, const char*, uint16_t, HrqRsstRequest* request) {
        requests.push_back(std::string(request->sort_sequence, 10) + "|" + std::string(request->language, 10) + "|" +
                           std::to_string(request->word));
        uint16_t code = codes.empty() ? 0 : codes.front();
        if (!codes.empty()) codes.erase(codes.begin());
        auto* answer = static_cast<char*>(request->answer);
        std::memset(answer, ' ', HRQ_RSST_ANSWER_SIZE);
        std::memcpy(answer, requests.size() == 1 ? "HST1111" : "HST2222", 7);
        return code;
    }
};

TEST(HostSortSequence, ReturnCodesOfTheRetrieval) {
    struct {
        const char* name;
        std::string srtseq, langid;
        std::vector<uint16_t> codes;
        int result;
        std::vector<int> numbers;
        std::size_t requests;
        std::string text;  // a text the first message holds
    } cases[] = {
        {"refused twice: not chosen at run time, the first answer's message", "*JOB", "*JOBRUN", {481, 481}, 0, {1096},
         2, "HST1111"},
        {"the host cannot be reached", "*HEX", "ENU", {32752}, 0, {1102}, 1, ""},
        {"the host lost its connection", "*HEX", "ENU", {32751}, 0, {1102}, 1, ""},
        {"the host ran out of storage", "*HEX", "ENU", {13}, 7, {36}, 1, ""},
        {"an answer the verifier cannot understand", "*HEX", "ENU", {1001}, 2, {7}, 1, "DATA-01"},
    };
    for (const auto& c : cases) {
        scripted_sort_host::codes = c.codes;
        scripted_sort_host::requests.clear();
        HrqLink link{};
        run_setup setup;
        setup.before = [&c](run_context& rc) {
            host_sequence(rc);
            rc.opt.srtseq = c.srtseq;
            rc.opt.langid = c.langid;
        };
        setup.after_specs = [&link](run_context& rc) {
            link = *rc.drv.host;
            link.HrqRSST = scripted_sort_host::rsst;
            rc.drv.host = &link;
        };
        data_run r = run_data({input_file}, setup);
        EXPECT_EQ(r.code, c.result) << c.name;
        EXPECT_EQ(r.phases->numbers(), c.numbers) << c.name;
        EXPECT_EQ(scripted_sort_host::requests.size(), c.requests) << c.name;
        if (!c.text.empty() && !r.phases->seen.empty()) {
            EXPECT_NE(r.phases->seen.front().text.find(c.text), std::string::npos) << c.name;
        }
    }
    // The fallback request asks for the hexadecimal sequence of the job.
    ASSERT_GE(scripted_sort_host::requests.size(), 1u);
}

TEST(HostSortSequence, TheFallbackRequest) {
    scripted_sort_host::codes = {481, 0};
    scripted_sort_host::requests.clear();
    HrqLink link{};
    run_setup setup;
    setup.before = [](run_context& rc) {
        host_sequence(rc);
        rc.opt.srtseq = "*JOB";
        rc.opt.langid = "ENU";
    };
    setup.after_specs = [&link](run_context& rc) {
        link = *rc.drv.host;
        link.HrqRSST = scripted_sort_host::rsst;
        rc.drv.host = &link;
    };
    data_run r = run_data({input_file}, setup);
    EXPECT_EQ(scripted_sort_host::requests,
              (std::vector<std::string>{"*JOB      |ENU       |0", "*HEX      |*JOB      |65535"}));
    EXPECT_EQ(r.phases->numbers(), std::vector<int>{1096});
}

}  // namespace
}  // namespace zelt
