// The run flags a run takes from the options record, and the listing path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "driver/run_context.hpp"
#include "driver/verify_options.hpp"

namespace zelt {
namespace {

template <std::size_t N>
void put(char (&field)[N], std::string_view text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N));  // may fill the field without a NUL
}


class run_options : public ::testing::Test {
protected:
    void SetUp() override { default_options(record); }
    verify_options record;
    run_context rc;
};

TEST_F(run_options, defaults_give_no_listing_and_the_fixed_run_flags) {
    rc.opt.events = false;
    rc.opt.term = true;
    apply_options(rc, record);
    EXPECT_FALSE(rc.opt.source_listing);
    EXPECT_FALSE(rc.opt.copy_listing);
    EXPECT_FALSE(rc.opt.xref);
    EXPECT_FALSE(rc.opt.cache);
    EXPECT_TRUE(rc.opt.events);  // always on in a run
    EXPECT_FALSE(rc.opt.term);   // always off in a run
    EXPECT_EQ(rc.opt.page_length, 60);
    EXPECT_EQ(rc.opt.genlvl, 9);
    EXPECT_EQ(rc.opt.indent, "");
    EXPECT_EQ(rc.opt.srtseq, "*HEX");
    EXPECT_EQ(rc.opt.srtseq_lib, "");
    EXPECT_EQ(rc.opt.langid, "*JOBRUN");
}

TEST_F(run_options, each_record_flag_sets_its_run_flag_alone) {
    struct row {
        const char* name;
        std::function<void(verify_options&)> set;
        bool options_state::*flag;
    };
    const row rows[] = {
        {"SOURCE", [](verify_options& r) { r.source = 1; }, &options_state::source_listing},
        {"SHOWCOPY", [](verify_options& r) { r.showcopy = 1; }, &options_state::copy_listing},
        {"XREF", [](verify_options& r) { r.xref = 1; }, &options_state::xref},
        {"SAAFLAG", [](verify_options& r) { r.saaflag = 1; }, &options_state::saaflag},
        {"CACHE", [](verify_options& r) { r.cache = 1; }, &options_state::cache},
        {"REFRESH", [](verify_options& r) { r.refresh = 1; }, &options_state::refresh},
        {"DATETIME", [](verify_options& r) { r.datetime = 1; }, &options_state::datetime},
        {"VARCHAR", [](verify_options& r) { r.varchar = 1; }, &options_state::varchar},
        {"GRAPHIC", [](verify_options& r) { r.graphic = 1; }, &options_state::graphic},
        {"ALWNULL", [](verify_options& r) { r.alwnull = 1; }, &options_state::alwnull},
        {"EDITLIST", [](verify_options& r) { r.editlist = -7; }, &options_state::editlist},  // any non-zero
    };
    for (const row& r : rows) {
        verify_options rec;
        default_options(rec);
        r.set(rec);
        run_context fresh;
        apply_options(fresh, rec);
        for (const row& other : rows)
            EXPECT_EQ(fresh.opt.*other.flag, &other == &r) << r.name << " set, checking " << other.name;
    }
}

TEST_F(run_options, page_length_outside_10_to_120_keeps_60) {
    const std::pair<int, int> cases[] = {{10, 10}, {120, 120}, {66, 66}, {9, 60}, {121, 60}, {0, 60}, {-5, 60}};
    for (auto [linecount, expected] : cases) {
        run_context fresh;
        record.linecount = static_cast<int16_t>(linecount);
        apply_options(fresh, record);
        EXPECT_EQ(fresh.opt.page_length, expected) << linecount;
    }
}

TEST_F(run_options, sort_sequence_library_and_language_from_indexes_or_texts) {
    struct row {
        int srtseq;
        const char* srtseq_text;
        int lib;
        const char* lib_text;
        int langid;
        const char* want_seq;
        const char* want_lib;
        const char* want_lang;
    };
    const row rows[] = {
        {2, "", 1, "", 51, "*JOBRUN", "*CURLIB", "ENU"},
        {-1, "MYSEQ", -1, "", 16, "MYSEQ", "*LIBL", "ENA"},  // a table without a library: *LIBL
        {-1, "MYSEQ", -1, "MYLIB", 1, "MYSEQ", "MYLIB", "*JOB"},
        {-1, "MYSEQ", 0, "", 0, "MYSEQ", "*LIBL", "*JOBRUN"},
        {-1, "*SPECIAL", -1, "", 0, "*SPECIAL", "", "*JOBRUN"},  // special values need no library
        {-1, "", -1, "", 0, "", "", "*JOBRUN"},                  // nothing named: no library either
        {99, "IGNORED", 7, "IGNORED", 52, "", "", ""},           // damaged indexes name nothing
        {-1, "ABCDEFGHIJKL", -1, "LIBRARYNAME1", -3, "ABCDEFGHIJKL", "LIBRARYNAME1", ""},  // full fields
    };
    for (const row& r : rows) {
        run_context fresh;
        record.srtseq = static_cast<int16_t>(r.srtseq);
        put(record.srtseq_text, r.srtseq_text);
        record.srtseq_lib = static_cast<int16_t>(r.lib);
        put(record.srtseq_lib_text, r.lib_text);
        record.langid = static_cast<int16_t>(r.langid);
        apply_options(fresh, record);
        EXPECT_EQ(fresh.opt.srtseq, r.want_seq) << r.srtseq << r.srtseq_text;
        EXPECT_EQ(fresh.opt.srtseq_lib, r.want_lib) << r.srtseq << r.srtseq_text;
        EXPECT_EQ(fresh.opt.langid, r.want_lang) << r.langid;
    }
}

TEST_F(run_options, indentation_mark_is_at_most_two_characters) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""}, {">", ">"}, {"->", "->"}, {"abc", "ab"}, {"'x'", "x"}, {"''''", "'"}, {"'ab", "'a"},
    };
    for (auto [stored, expected] : cases) {
        run_context fresh;
        put(record.indent, stored);
        apply_options(fresh, record);
        EXPECT_EQ(fresh.opt.indent, expected) << stored;
    }
}

// ------------------------------------------------------------ listing path

class listing_paths : public run_options {
protected:
    void SetUp() override {
        run_options::SetUp();
        rc.drv.short_member_name = "PAYROLL";
        rc.drv.listing_path = "/dev/null";
        record.source = 1;
    }
};

TEST_F(listing_paths, directory_name_and_environment) {
    struct row {
        const char* dir;
        const char* name;
        std::optional<std::string> env;
        const char* expected;
    };
    const row rows[] = {
        {"C:/TMP", "", std::nullopt, "C:/TMP/PAYROLL.LST"},
        {"/tmp/", "", std::nullopt, "/tmp/PAYROLL.LST"},
        {"C:\\TMP\\", "", std::nullopt, "C:\\TMP\\PAYROLL.LST"},
        {"D:", "", std::nullopt, "D:PAYROLL.LST"},
        {"", "", std::nullopt, "PAYROLL.LST"},
        {"", "OUT.LST", std::nullopt, "OUT.LST"},
        {"/lists", "OUT.LST", std::nullopt, "/lists/OUT.LST"},
        {"", "", std::string("/var/lst"), "/var/lst/PAYROLL.LST"},
        {"", "OUT.LST", std::string("/var/lst/"), "/var/lst/OUT.LST"},
        {"/mine", "", std::string("/var/lst"), "/mine/PAYROLL.LST"},  // the record's directory wins
        {"", "", std::string(""), "PAYROLL.LST"},
        {"", "", std::string(257, 'd'), "PAYROLL.LST"},  // too long to be a listing directory
        {"", "", std::string(256, 'd'), nullptr},        // the longest that is taken
    };
    for (const row& r : rows) {
        rc.drv.temp_directory = r.env.value_or("");
        put(record.listing_dir, r.dir);
        put(record.listing_name, r.name);
        listing_path(rc, record);
        std::string expected = r.expected ? r.expected : std::string(256, 'd') + "/PAYROLL.LST";
        EXPECT_EQ(record_text(record.listing_path), expected) << r.dir << "|" << r.name;
        EXPECT_EQ(rc.drv.listing_path, expected);
    }
}

TEST_F(listing_paths, any_listing_flag_requests_the_path) {
    for (int which = 0; which < 3; ++which) {
        default_options(record);
        run_context fresh;
        fresh.drv.short_member_name = "PAYROLL";
        (which == 0 ? record.source : which == 1 ? record.xref : record.showcopy) = 1;
        put(record.listing_dir, "/out");
        listing_path(fresh, record);
        EXPECT_EQ(fresh.drv.listing_path, "/out/VERIFY.LST") << which;
    }
}

TEST_F(listing_paths, no_listing_requested_leaves_both_paths_alone) {
    record.source = 0;
    put(record.listing_path, "OLD.LST");
    rc.drv.temp_directory = "/var/lst";
    listing_path(rc, record);
    EXPECT_EQ(rc.drv.listing_path, "/dev/null");
    EXPECT_EQ(record_text(record.listing_path), "OLD.LST");
}

TEST_F(listing_paths, an_overlong_path_is_cut_to_the_field_and_used_as_cut) {
    std::memset(record.listing_dir, 'd', sizeof record.listing_dir);    // 256 characters, no NUL
    std::memset(record.listing_name, 'n', sizeof record.listing_name);  // 255 characters, no NUL
    listing_path(rc, record);
    EXPECT_EQ(record.listing_path[510], '\0');
    EXPECT_EQ(record_text(record.listing_path).size(), 510u);
    EXPECT_EQ(rc.drv.listing_path, std::string(256, 'd') + "/" + std::string(253, 'n'));
}

}  // namespace
}  // namespace zelt
