// The configuration file: run names, run flags, value errors on standard
// error and the developer keyword string.
#include <gtest/gtest.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "driver/run_context.hpp"
#include "driver/run_control.hpp"
#include "driver/verify_options.hpp"
#include "report/message_catalog.hpp"

#include "support/run_fixture.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) { return test::read_file(p.string()); }

// The shipped message file, so that the tests also catch a malformed entry.
std::shared_ptr<const message_catalog> options_catalog() {
    std::string text = read_all(fs::path(ZELT_SOURCE_DIR) / "messages" / "ZPVRLV1.MSG");
    auto cat = message_catalog::parse(text, "ZPVRLV1.MSG");
    EXPECT_TRUE(cat->errors().empty());
    return cat;
}

// What the command line does with the configuration file's complaints.
void print_on_stderr(std::string_view text) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stderr);
}

std::string text_of(const message_catalog& cat, int number, const std::string& insert) {
    const catalog_entry* e = cat.find(number);
    if (e == nullptr) return "<no text " + std::to_string(number) + ">";
    std::string_view inserts[4] = {insert, {}, {}, {}};
    return substitute_inserts(e->text, inserts) + "\n";
}

class configuration : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device seed;
        dir = fs::temp_directory_path() / ("zelt-options-" + std::to_string(seed()) + std::to_string(seed()));
        fs::create_directories(dir);
        path = (dir / "GRPFCOMP.CNF").string();
        catalog = options_catalog();
        rc.drv.catalog = catalog.get();
        rc.drv.on_configuration_message = print_on_stderr;
        rc.drv.source_name = "/work/PAYROLL.RPG";
        rc.drv.member_name = "PAYROLL";
        rc.drv.short_member_name = "PAYROLL";
        rc.drv.object_name = "PAYROLL.OBJ";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Writes the file, reads it, and answers what went to standard error.
    std::string read(const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
        ::testing::internal::CaptureStdout();
        ::testing::internal::CaptureStderr();
        read_configuration(rc, path);
        out = ::testing::internal::GetCapturedStdout();
        return ::testing::internal::GetCapturedStderr();
    }
    std::string text(int number, const std::string& insert = "") { return text_of(*catalog, number, insert); }

    fs::path dir;
    std::string path;
    std::shared_ptr<const message_catalog> catalog;
    run_context rc;
    std::string out;  // standard output of the last read
};

TEST_F(configuration, without_a_file_unrequested_output_goes_to_the_null_device) {
    rc.drv.listing_path = "SOMEWHERE.LST";
    rc.drv.object_listing_name = "PAYROLL.COD";
    rc.drv.ecd_path = "PAYROLL.ECD";
    options_state before = rc.opt;
    read_configuration(rc, (dir / "missing.cnf").string());
    EXPECT_EQ(rc.drv.listing_path, "/dev/null");
    EXPECT_EQ(rc.drv.object_listing_name, "/dev/null");
    EXPECT_EQ(rc.drv.ecd_path, "/dev/null");
    EXPECT_EQ(rc.drv.object_name, "PAYROLL.OBJ");
    EXPECT_EQ(rc.opt.source_listing, before.source_listing);
    EXPECT_EQ(rc.opt.debug, "");

    // A directory or a device where the file should be is no file either
    // (a device could be read for ever).
    fs::create_directories(path);
    read_configuration(rc, path);
    read_configuration(rc, "/dev/zero");
    EXPECT_EQ(rc.drv.listing_path, "/dev/null");
    EXPECT_EQ(rc.opt.debug, "");
}

TEST_F(configuration, the_default_path_is_the_runs_configuration_path) {
    std::ofstream(path) << "/XREF\n";
    rc.drv.configuration_path = path;
    read_configuration(rc);
    EXPECT_TRUE(rc.opt.xref);
}

TEST_F(configuration, source_and_two_commas_then_semicolon_stops_reading) {
    EXPECT_EQ(read("SRC1,,;\n/XREF\n"), "");
    EXPECT_EQ(rc.drv.source_name, "SRC1.RPG");
    EXPECT_EQ(rc.drv.member_name, "SRC1");
    EXPECT_EQ(rc.drv.short_member_name, "SRC1");
    EXPECT_EQ(rc.drv.object_name, "SRC1.OBJ");
    EXPECT_EQ(rc.drv.listing_path, "SRC1.LST");
    EXPECT_EQ(rc.drv.object_listing_name, "/dev/null");  // no fourth position
    EXPECT_FALSE(rc.opt.xref);                           // the second line is not read
}

TEST_F(configuration, positional_names_take_default_extensions) {
    struct row {
        const char* line;
        const char* source;
        const char* member;
        const char* short_name;
        const char* object;
        const char* listing;
        const char* object_listing;
    };
    const row rows[] = {
        {"prog1,obj1,list1,cod1", "PROG1.RPG", "PROG1", "PROG1", "OBJ1.OBJ", "LIST1.LST", "COD1.COD"},
        {"'D:PAYROLL.RPG'", "D:PAYROLL.RPG", "PAYROLL", "PAYROLL", "PAYROLL.OBJ", "/dev/null", "/dev/null"},
        {"'C:\\WORK\\PAYROLL'", "C:\\WORK\\PAYROLL.RPG", "PAYROLL", "PAYROLL", "PAYROLL.OBJ", "/dev/null",
         "/dev/null"},
        {"A.SRC,B.O,C.L,D.C", "A.SRC", "A", "A", "B.O", "C.L", "D.C"},
        {"'src/dir.x/Prog'", "src/dir.x/Prog.RPG", "Prog", "Prog", "PAYROLL.OBJ", "/dev/null", "/dev/null"},
        {"'C:\\W\\LONGMEMBER.RPG',,,", "C:\\W\\LONGMEMBER.RPG", "LONGMEMBER", "LONGMEMB", "LONGMEMB.OBJ",
         "LONGMEMB.LST", "LONGMEMB.COD"},
        {"'a/b.c/NAME.TOOLONG'", "a/b.c/NAME.TOOLONG", "NAME.TOOLONG", "NAME.TOO", "PAYROLL.OBJ", "/dev/null",
         "/dev/null"},
        {"X , Y ,Z,W,EXTRA", "X.RPG", "X", "X", "Y.OBJ", "Z.LST", "W.COD"},
    };
    for (const row& r : rows) {
        run_context fresh;
        fresh.drv.catalog = catalog.get();
        fresh.drv.on_configuration_message = print_on_stderr;
        fresh.drv.short_member_name = "PAYROLL";
        fresh.drv.object_name = "PAYROLL.OBJ";
        std::ofstream(path, std::ios::binary) << r.line << "\n";
        read_configuration(fresh, path);
        EXPECT_EQ(fresh.drv.source_name, r.source) << r.line;
        EXPECT_EQ(fresh.drv.member_name, r.member) << r.line;
        EXPECT_EQ(fresh.drv.short_member_name, r.short_name) << r.line;
        EXPECT_EQ(fresh.drv.object_name, r.object) << r.line;
        EXPECT_EQ(fresh.drv.listing_path, r.listing) << r.line;
        EXPECT_EQ(fresh.drv.object_listing_name, r.object_listing) << r.line;
    }
}

TEST_F(configuration, an_empty_source_position_is_reported_and_changes_nothing) {
    EXPECT_EQ(read(",OBJ1\n"), text(1228));
    EXPECT_EQ(rc.drv.source_name, "/work/PAYROLL.RPG");
    EXPECT_EQ(rc.drv.member_name, "PAYROLL");
    EXPECT_EQ(rc.drv.object_name, "OBJ1.OBJ");
    EXPECT_NE(text(1228).find("source"), std::string::npos);
}

TEST_F(configuration, a_line_of_options_alone_names_no_files) {
    EXPECT_EQ(read("   /XREF\n\n"), "");
    EXPECT_TRUE(rc.opt.xref);
    EXPECT_EQ(rc.drv.source_name, "/work/PAYROLL.RPG");
    EXPECT_EQ(rc.drv.object_name, "PAYROLL.OBJ");
}

TEST_F(configuration, switch_keywords_set_their_flags) {
    struct row {
        const char* keyword;
        bool options_state::*flag;
        bool expected;
    };
    const row rows[] = {
        {"SOURCE", &options_state::source_listing, true},  {"SRC", &options_state::source_listing, true},
        {"NOSOURCE", &options_state::source_listing, false}, {"NOSRC", &options_state::source_listing, false},
        {"SHOWCOPY", &options_state::copy_listing, true},  {"NOSHOWCOPY", &options_state::copy_listing, false},
        {"XREF", &options_state::xref, true},              {"NOXREF", &options_state::xref, false},
        {"SAAFLAG", &options_state::saaflag, true},        {"NOSAAFLAG", &options_state::saaflag, false},
        {"SECLVL", &options_state::seclvl, true},          {"SECLEVEL", &options_state::seclvl, true},
        {"NOSECLVL", &options_state::seclvl, false},       {"NOSECLEVEL", &options_state::seclvl, false},
        {"OPT", &options_state::optimize, true},           {"OPTIMIZE", &options_state::optimize, true},
        {"NOOPT", &options_state::optimize, false},        {"NOOPTIMIZE", &options_state::optimize, false},
        {"TERM", &options_state::term, true},              {"NOTERM", &options_state::term, false},
        {"TEST", &options_state::test, true},              {"NOTEST", &options_state::test, false},
        {"LSTECD", &options_state::lstecd, true},          {"SRCECD", &options_state::srcecd, true},
        {"EVENTS", &options_state::events, true},
        {"CACHE", &options_state::cache, true},            {"NOCACHE", &options_state::cache, false},
        {"REFRESH", &options_state::refresh, true},        {"NOREFRESH", &options_state::refresh, false},
        {"DATETIME", &options_state::datetime, true},      {"VARCHAR", &options_state::varchar, true},
        {"GRAPHIC", &options_state::graphic, true},        {"ALWNULL", &options_state::alwnull, true},
        {"xref", &options_state::xref, true},  // words are upper-cased
    };
    for (const row& r : rows) {
        run_context fresh;
        fresh.drv.catalog = catalog.get();
        fresh.drv.on_configuration_message = print_on_stderr;
        fresh.opt.*r.flag = !r.expected;
        std::ofstream(path, std::ios::binary) << "/" << r.keyword << "\n";
        read_configuration(fresh, path);
        EXPECT_EQ(fresh.opt.*r.flag, r.expected) << r.keyword;
        EXPECT_EQ(fresh.opt.debug, "") << r.keyword;  // a known keyword is no debug keyword
    }
}

TEST_F(configuration, test_and_the_source_copies_force_optimize_off) {
    for (const char* kw : {"TEST", "LSTECD", "SRCECD"}) {
        run_context fresh;
        fresh.drv.short_member_name = "PAYROLL";
        std::ofstream(path, std::ios::binary) << "/OPT /" << kw << "\n";
        read_configuration(fresh, path);
        EXPECT_FALSE(fresh.opt.optimize) << kw;
    }
    read("/LSTECD\n");
    EXPECT_EQ(rc.drv.ecd_path, "PAYROLL.ECD");
    read("/EDITLIST /EXTRACT:KVEST /PATH:'/a/b' /PATH:WORD\n");
    EXPECT_EQ(rc.opt.debug, "");
    EXPECT_EQ(rc.drv.ecd_path, "/dev/null");  // each read starts from the null device
}

TEST_F(configuration, values_are_checked_for_colon_kind_and_range) {
    struct row {
        const char* line;
        int page_length, genlvl, errlmt, errsev;
        int text;  // 0: no error
        const char* insert;
    };
    const row rows[] = {
        {"/LC:120", 120, 9, 0, 0, 0, ""},
        {"/LINECOUNT:10", 10, 9, 0, 0, 0, ""},
        {"/LINECOUNT:9", 60, 9, 0, 0, 1232, "LINECOUNT"},
        {"/LC:121", 60, 9, 0, 0, 1232, "LC"},
        {"/LC:0120", 120, 9, 0, 0, 0, ""},
        {"/GENLVL:0", 60, 0, 0, 0, 0, ""},
        {"/GENLEVEL:49", 60, 49, 0, 0, 0, ""},
        {"/GENLVL:50", 60, 9, 0, 0, 1231, "GENLVL"},
        {"/GENLVL:99999999999999999999999", 60, 9, 0, 0, 1231, "GENLVL"},
        {"/ERRLMT:1", 60, 9, 1, 0, 0, ""},
        {"/ERRLMT:9999", 60, 9, 9999, 0, 0, ""},
        {"/ERRLMT:0", 60, 9, 0, 0, 1231, "ERRLMT"},
        {"/ERRLMT:10000", 60, 9, 0, 0, 1231, "ERRLMT"},
        {"/ERRSEV:50", 60, 9, 0, 50, 0, ""},
        {"/ERRSEV:51", 60, 9, 0, 0, 1231, "ERRSEV"},
        {"/LC 60", 60, 9, 0, 0, 1229, "LC"},
        {"/GENLVL", 60, 9, 0, 0, 1229, "GENLVL"},
        {"/LC:ABC", 60, 9, 0, 0, 1230, "LC"},
        {"/LC:12X", 60, 9, 0, 0, 1230, "LC"},
        {"/LC:'60'", 60, 9, 0, 0, 1230, "LC"},
        {"/LC:", 60, 9, 0, 0, 1230, "LC"},
        {"/ERRSEV:-1", 60, 9, 0, 0, 1230, "ERRSEV"},
        {"/EXTRACT:'X'", 60, 9, 0, 0, 1230, "EXTRACT"},
        {"/PATH:12", 60, 9, 0, 0, 1230, "PATH"},
    };
    for (const row& r : rows) {
        run_context fresh;
        fresh.drv.catalog = catalog.get();
        fresh.drv.on_configuration_message = print_on_stderr;
        std::ofstream(path, std::ios::binary) << r.line << "\n";
        ::testing::internal::CaptureStderr();
        read_configuration(fresh, path);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, r.text ? text(r.text, r.insert) : "") << r.line;
        EXPECT_EQ(fresh.opt.page_length, r.page_length) << r.line;
        EXPECT_EQ(fresh.opt.genlvl, r.genlvl) << r.line;
        EXPECT_EQ(fresh.opt.errlmt, r.errlmt) << r.line;
        EXPECT_EQ(fresh.opt.errsev, r.errsev) << r.line;
        EXPECT_EQ(fresh.opt.debug, "") << r.line;
        EXPECT_EQ(slot_text(fresh, 1), "") << r.line;  // the insert does not linger
    }
}

TEST_F(configuration, a_bad_value_leaves_the_next_option_intact) {
    EXPECT_EQ(read("/LC:/XREF /LC:80\n"), text(1230, "LC"));
    EXPECT_TRUE(rc.opt.xref);
    EXPECT_EQ(rc.opt.page_length, 80);
}

TEST_F(configuration, error_texts_are_cut_at_200_characters) {
    auto cat = message_catalog::parse("1230 00 " + std::string(195, 'x') + " &1\n", "long");
    rc.drv.catalog = cat.get();
    rc.drv.on_configuration_message = print_on_stderr;
    EXPECT_EQ(read("/LINECOUNT:X\n"), std::string(195, 'x') + " LINE\n");
}

TEST_F(configuration, indent_takes_a_quoted_string_of_one_or_two_characters) {
    struct row {
        const char* line;
        const char* indent;
        int text;
    };
    const row rows[] = {
        {"/INDENT:'>'", ">", 0},
        {"/INDENT:'a'", "a", 0},  // strings keep their case
        {"/INDENT:'-.'", "-.", 0},
        {"/INDENT:''''", "'", 0},
        {"/INDENT:''''''", "''", 0},
        {"/INDENT:'a'''", "a'", 0},
        {"/INDENT:'abc'", "", 1230},
        {"/INDENT:''", "", 1230},
        {"/INDENT:AB", "", 1230},
        {"/INDENT:'ab", "", 1230},  // no closing quote
        {"/INDENT '>'", "", 1229},
    };
    for (const row& r : rows) {
        run_context fresh;
        fresh.drv.catalog = catalog.get();
        fresh.drv.on_configuration_message = print_on_stderr;
        std::ofstream(path, std::ios::binary) << r.line << "\n";
        ::testing::internal::CaptureStderr();
        read_configuration(fresh, path);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(fresh.opt.indent, r.indent) << r.line;
        EXPECT_EQ(err, r.text ? text(r.text, "INDENT") : "") << r.line;
    }
}

TEST_F(configuration, other_keywords_become_debug_keywords) {
    EXPECT_EQ(read("/TRACE /dumpopt2 /SRTSEQ:*HEX /LANGID:ENU /DB /TRACEX\n"), "");
    EXPECT_EQ(rc.opt.debug, "TRACE DUMPOPT2 SRTSEQ LANGID DB TRACEX ");
    EXPECT_TRUE(trace_on(rc, "TRACE"));
    EXPECT_TRUE(trace_on(rc, "TRACEX"));
    EXPECT_FALSE(trace_on(rc, "TRAC"));
    EXPECT_FALSE(trace_on(rc, "DUMPOPT"));
}

TEST_F(configuration, the_debug_string_stays_below_4096_characters) {
    // 682 words of five characters and a blank: 4092 characters.
    std::string text;
    for (int i = 1; i <= 682; ++i) {
        char word[16];
        std::snprintf(word, sizeof word, "/K%04d", i);
        text += word;
        text += (i % 14 == 0) ? "\n" : " ";
    }
    text += "\n/AB /C /DEFG\n";  // AB fits (4095); C would reach 4096; DEFG too
    std::string err = read(text);
    EXPECT_EQ(rc.opt.debug.size(), 4095u);
    EXPECT_EQ(rc.opt.debug.substr(4092), "AB ");
    EXPECT_EQ(err, "Too many debug options\nToo many debug options\n");
    EXPECT_EQ(out, "") << "the verifier prints nothing on standard output";
    EXPECT_TRUE(trace_on(rc, "K0682"));
}

TEST_F(configuration, comments_line_ends_and_long_lines) {
    // Column 100 holds the "/", so only "SOU" of SOURCE is within 103 columns.
    std::string long_line = std::string(99, ' ') + "/SOURCE /XREF";
    read("* /NOSOURCE /DUMPX\r\n/SHOWCOPY\r\n" + long_line + "\n\t/SAAFLAG\t/GRAPHIC\r");
    EXPECT_TRUE(rc.opt.source_listing);  // the comment line is not read
    EXPECT_TRUE(rc.opt.copy_listing);
    EXPECT_FALSE(rc.opt.xref);
    EXPECT_TRUE(rc.opt.saaflag);
    EXPECT_TRUE(rc.opt.graphic);  // last line without a line end
    EXPECT_EQ(rc.opt.debug, "SOU ");
}

TEST_F(configuration, a_semicolon_among_the_options_stops_reading) {
    read("/XREF ; /SOURCE\n/SAAFLAG\n");
    EXPECT_TRUE(rc.opt.xref);
    EXPECT_FALSE(rc.opt.saaflag);
    read("/XREF\n/SAAFLAG;\n/GRAPHIC\n");
    EXPECT_TRUE(rc.opt.saaflag);
    EXPECT_FALSE(rc.opt.graphic);
}

TEST_F(configuration, binary_content_is_read_to_the_end_without_harm) {
    std::string junk;
    std::mt19937 gen(7);
    for (int i = 0; i < 20000; ++i) junk.push_back(static_cast<char>(gen() & 0xff));
    read(junk + "\n/XREF\n");
    EXPECT_LT(rc.opt.debug.size(), 4096u);
    SUCCEED();
}

TEST_F(configuration, dumpopt_prints_the_run_names_with_the_null_device_names) {
    read("PROG,,'out.lst' /DUMPOPT /TRACE\n");
    const std::string dots(40, '.');
    EXPECT_EQ(out, dots + "\n"
                   "filename = |PROG.RPG|\n"
                   "progname = |PROG|\n"
                   "LISTING_FILE = |out.lst|\n"
                   "OBJECT_FILE = |PROG.OBJ|\n"
                   "OBJECT_LISTING_FILE = |NUL.COD|\n"
                   "debug_string = |DUMPOPT TRACE |\n"
                   "source_path = |NUL.ECD|\n" +
                       dots + "\n");
    read("/DUMPOPT\n");
    EXPECT_NE(out.find("LISTING_FILE = |NUL.LST|\n"), std::string::npos);
}

TEST_F(configuration, a_text_missing_from_the_message_file_ends_the_run) {
    auto empty = message_catalog::parse("", "empty");
    rc.drv.catalog = empty.get();
    rc.drv.on_configuration_message = print_on_stderr;
    std::ofstream(path, std::ios::binary) << "/LC:X\n";
    ::testing::internal::CaptureStderr();
    try {
        read_configuration(rc, path);
        ADD_FAILURE() << "the run went on";
    } catch (const run_aborted& a) {
        EXPECT_EQ(a.code, 2);
    }
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("GRPT1230"), std::string::npos);
}

// The driver applies the record, reads the file, then computes the path.
TEST_F(configuration, a_listing_named_in_the_file_stands_unless_the_record_asks_for_one) {
    verify_options record;
    default_options(record);
    apply_options(rc, record);
    read(",,'mine.lst' /SOURCE\n");
    listing_path(rc, record);
    EXPECT_EQ(rc.drv.listing_path, "mine.lst");
    EXPECT_TRUE(rc.opt.source_listing);

    record.xref = 1;
    apply_options(rc, record);
    read(",,'mine.lst'\n");
    listing_path(rc, record);
    EXPECT_EQ(rc.drv.listing_path, "VERIFY.LST");
}

}  // namespace
}  // namespace zelt
