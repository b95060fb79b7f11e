// /COPY members read from a local host.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "host/host_config.hpp"
#include "report/message_catalog.hpp"
#include "support/regex.hpp"
#include "support/run_fixture.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> records(const std::string& events, const std::string& type) {
    std::vector<std::string> out;
    std::istringstream in(events);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(type, 0) == 0) out.push_back(line.substr(0, line.size() - 1));
    return out;
}

std::vector<int> numbers(const test::run_result& r) {
    std::vector<int> out;
    for (const diagnostic& d : r.diagnostics) out.push_back(d.number);
    return out;
}

// A member run against the local host of tests/host/data.
test::run_result run_with_host(const std::vector<std::string>& lines, bool showcopy = false) {
    test::member_run run;
    run.host_project = test::test_host_project();
    run.listing = showcopy;
    run.record.showcopy = showcopy ? 1 : 0;
    run.lines(lines);
    test::run_result r = run.run();
    EXPECT_EQ(run.host_error, "");
    return r;
}

// A host of its own in a scratch directory: one library LIB with source
// file QRPGSRC.
class ScratchHost {
public:
    ScratchHost() {
        fs::create_directories(dir.file("root/LIB/QRPGSRC"));
        dir.write("zelt-host.json", R"({"host_root": "root", "library_list": ["LIB"], "system_name": "SCRATCH"})");
    }
    void member(const std::string& name, const std::string& text) const { dir.write("root/LIB/QRPGSRC/" + name, text); }
    std::string project() const { return dir.file("zelt-host.json"); }
    test::scratch_dir dir;
};

TEST(CopyMembers, TheThreeFormsNameTheirMembers) {
    struct {
        const char* directive;
        const char* fileid_name;
    } cases[] = {
        {"     C/COPY CUSTCPY", "<TESTHOST>APPLIB/QRPGSRC(CUSTCPY)"},
        {"     C/COPY MYSRC,OTHER", "<TESTHOST>APPLIB/MYSRC(OTHER)"},
        {"     C/COPY QGPL/QRPGSRC,CUSTCPY", "<TESTHOST>QGPL/QRPGSRC(CUSTCPY)"},
        {"     C/COPY COMMON", "<TESTHOST>QGPL/QRPGSRC(COMMON)"},  // found further down the library list
        {"     C/COPY qrpgsrc,custcpy", nullptr},                  // lower case is no name
    };
    for (const auto& c : cases) {
        test::run_result r = run_with_host({"     H", c.directive, "     C* after"});
        std::vector<std::string> ids = records(r.events, "FILEID");
        if (c.fileid_name == nullptr) {
            EXPECT_EQ(ids.size(), 1u) << c.directive;
            EXPECT_EQ(numbers(r), (std::vector<int>{25, 863})) << c.directive;
            continue;
        }
        ASSERT_EQ(ids.size(), 2u) << c.directive << "\n" << r.events;
        std::string name = c.fileid_name;
        EXPECT_TRUE(std::regex_match(ids[1], std::regex("FILEID 0 2 2 " + std::to_string(name.size()) + " " +
                                                        std::regex_replace(name, std::regex(R"([()])"), R"(\$&)") +
                                                        " [0-9]{14}")))
            << ids[1];
        EXPECT_EQ(records(r.events, "FILEEND").size(), 1u) << c.directive;
        // The checks of the whole program: nothing ends it; the subroutine
        // of APPLIB's member is never called (reported in the member).
        bool subroutine = std::string(c.directive) == "     C/COPY CUSTCPY";
        std::vector<int> whole_program = subroutine ? std::vector<int>{875, 863} : std::vector<int>{863};
        EXPECT_EQ(numbers(r), whole_program) << c.directive;
        if (subroutine && !r.diagnostics.empty()) {
            EXPECT_EQ(r.diagnostics[0].file_number, 2u);
            EXPECT_EQ(r.diagnostics[0].line, 2u);
        }
    }
}

TEST(CopyMembers, NumbersFileIdsAndTheLineAfterTheDirective) {
    ScratchHost host;
    host.member("FIRST.rpg", "     C* one\n     C* two\n     X\n");
    host.member("SECOND.rpg", "     C* only\n");
    test::member_run run;
    run.host_project = host.project();
    run.listing = true;
    run.record.showcopy = 1;
    run.lines({"     H", "     C/COPY FIRST", "     Y", "     C/COPY SECOND", "     Z", test::program_end});
    test::run_result r = run.run();
    // The error on line 3 of the first member is in file 2, line 3; the
    // line after each directive goes on with the member's own numbers.
    ASSERT_EQ(r.diagnostics.size(), 3u);
    EXPECT_EQ(r.diagnostics[0].file_number, 2u);
    EXPECT_EQ(r.diagnostics[0].line, 3u);
    EXPECT_EQ(r.diagnostics[0].file_path, host.dir.file("root/LIB/QRPGSRC/FIRST.rpg"));
    EXPECT_EQ(r.diagnostics[0].including_stmt, 2u);  // the /COPY statement, as in its FILEID
    EXPECT_EQ(r.diagnostics[1].file_number, 1u);
    EXPECT_EQ(r.diagnostics[1].including_stmt, 0u);
    EXPECT_EQ(r.diagnostics[1].line, 3u);
    EXPECT_EQ(r.diagnostics[2].line, 5u);
    std::vector<std::string> ids = records(r.events, "FILEID"), ends = records(r.events, "FILEEND");
    ASSERT_EQ(ids.size(), 3u);
    EXPECT_EQ(ids[1].rfind("FILEID 0 2 2 ", 0), 0u);
    EXPECT_EQ(ids[2].rfind("FILEID 0 3 4 ", 0), 0u);
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0], "FILEEND 0 2 3");
    EXPECT_EQ(ends[1], "FILEEND 0 3 1");
    // Records in reading order: the member's FILEID, its ERROR, its FILEEND.
    EXPECT_LT(r.events.find("FILEID 0 2"), r.events.find("ERROR 0 2 1 3"));
    EXPECT_LT(r.events.find("ERROR 0 2 1 3"), r.events.find("FILEEND 0 2"));
    // Listing: the start text, then the member's lines numbered in its block.
    EXPECT_NE(r.listing.find("Copy member FIRST of file QRPGSRC in library LIB follows."), std::string::npos);
    EXPECT_NE(r.listing.find("  100001  C* one"), std::string::npos);
    EXPECT_NE(r.listing.find("  200001  C* only"), std::string::npos);
    EXPECT_NE(r.listing.find("       5  Z"), std::string::npos);
}

TEST(CopyMembers, MemberLinesAreListedOnlyWithShowcopy) {
    test::run_result shown = run_with_host({"     H", "     C/COPY CUSTCPY"}, true);
    EXPECT_NE(shown.listing.find("  100002  C           CLRSUB    BEGSR"), std::string::npos) << shown.listing;
    test::member_run run;
    run.host_project = test::test_host_project();
    run.listing = true;
    run.record.showcopy = 0;
    run.lines({"     H", "     C/COPY CUSTCPY"});
    test::run_result hidden = run.run();
    EXPECT_EQ(hidden.listing.find("CLRSUB    BEGSR"), std::string::npos);
    EXPECT_NE(hidden.listing.find("Copy member CUSTCPY"), std::string::npos);
}

TEST(CopyMembers, TimestampIsTheMembersModificationTime) {
    ScratchHost host;
    host.member("STAMPED.rpg", "     C* x\n");
    std::string path = host.dir.file("root/LIB/QRPGSRC/STAMPED.rpg");
    std::tm when{};
    when.tm_year = 2021 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 4;
    when.tm_hour = 5;
    when.tm_min = 6;
    when.tm_sec = 7;
    when.tm_isdst = -1;
    std::time_t t = std::mktime(&when);
    struct timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    test::member_run run;
    run.host_project = host.project();
    run.lines({"     C/COPY STAMPED"});
    test::run_result r = run.run();
    EXPECT_NE(r.events.find("<SCRATCH>LIB/QRPGSRC(STAMPED) 20210304050607\r\n"), std::string::npos) << r.events;
}

TEST(CopyMembers, WhatCannotBeIncluded) {
    struct {
        const char* name;
        std::vector<std::string> lines;
        std::vector<int> expected;
    } cases[] = {
        {"nested /COPY is reported, the member goes on", {"     H", "     C/COPY NESTED", "     X"}, {24, 9}},
        {"empty member", {"     H", "     C/COPY EMPTY"}, {41}},
        {"no such member", {"     H", "     C/COPY NOSUCH"}, {26}},
        {"no such file", {"     H", "     C/COPY NOFILE,CUSTCPY"}, {26}},
        {"no such library", {"     H", "     C/COPY NOLIB/QRPGSRC,CUSTCPY"}, {26}},
        {"a parent folder is no library", {"     H", "     C/COPY \"..\"/QRPGSRC,CUSTCPY"}, {26}},
        {"a parent folder is no member", {"     H", "     C/COPY QRPGSRC,\"..\""}, {26}},
        {"a hidden name is no file", {"     H", "     C/COPY \".git\",CUSTCPY"}, {26}},
        {"a description is no source member", {"     H", "     C/COPY APPLIB,CUSTMAST"}, {26}},
    };
    // None of these programs can end (863, from the checks of the whole
    // program), unless a statement was ignored (9): what it held is unknown.
    for (auto& c : cases)
        if (std::find(c.expected.begin(), c.expected.end(), 9) == c.expected.end()) c.expected.push_back(863);
    for (const auto& c : cases) EXPECT_EQ(numbers(run_with_host(c.lines)), c.expected) << c.name;
}

TEST(CopyMembers, AMemberThatIncludesItself) {
    // Verifying the host's own member SELF, which copies SELF.
    test::member_run run;
    run.host_project = test::test_host_project();
    std::string self = std::string(ZELT_TEST_DIR) + "/host/data/root/APPLIB/QRPGSRC/SELF.rpg";
    run.raw = test::read_file(self);
    run.member_name = "SELF.rpg";
    test::run_result outer = run.run();
    // A different file of the same name is no self-inclusion: the host's
    // SELF is included, and its own /COPY is a nested one.
    EXPECT_EQ(numbers(outer), (std::vector<int>{24, 863}));
    // The real file, verified in place.
    auto cat = test::project_catalog();
    verify_options record{};
    default_options(record);
    test::scratch_dir out;
    run_inputs in;
    in.system_name = "LOCAL";
    in.source_name = self;
    in.events_path = out.file("SELF.EVT");
    in.options = &record;
    in.configuration_path = out.file("none");
    in.catalog = cat;
    host::overrides where;
    where.project_file = test::test_host_project();
    host::local_session session(host::discover_host_config(self, where));
    in.host = &session.link();
    std::vector<int> seen;
    in.on_diagnostic = [&seen](const diagnostic& d) { seen.push_back(d.number); };
    EXPECT_EQ(run_verifier(in), 1);
    EXPECT_EQ(seen, (std::vector<int>{26, 863}));
}

TEST(CopyMembers, LimitOfFormatsAndMembers) {
    ScratchHost host;
    host.member("ONE.rpg", "     C* one line\n");
    std::vector<std::string> lines{"     H"};
    for (int i = 0; i < 1296; ++i) lines.push_back("     C/COPY ONE");
    lines.push_back(test::program_end);
    test::member_run run;
    run.host_project = host.project();
    run.lines(lines);
    test::run_result r = run.run();
    EXPECT_EQ(numbers(r), std::vector<int>{43});
    ASSERT_EQ(r.diagnostics.size(), 1u);
    EXPECT_EQ(r.diagnostics[0].line, 1297u);
    EXPECT_EQ(records(r.events, "FILEID").size(), 1296u);
}

TEST(CopyMembers, UnreachableHostEndsTheRunUnlessTheCacheAnswers) {
    test::scratch_dir dir;
    dir.write("zelt-host.json", R"({"host_root": "no-such-root", "library_list": ["LIB"]})");
    for (bool cache : {false, true}) {
        test::member_run run;
        run.host_project = dir.file("zelt-host.json");
        run.record.cache = cache ? 1 : 0;
        run.lines({"     H", "     C/COPY ANY", "     X"});
        test::run_result r = run.run();
        if (cache) {
            EXPECT_EQ(numbers(r), (std::vector<int>{26, 9}));
            EXPECT_EQ(r.outcome.code, 1);
        } else {
            EXPECT_EQ(numbers(r), std::vector<int>{47});
            EXPECT_EQ(r.outcome.code, 8);
            EXPECT_EQ(r.events.back(), '\x1a');
        }
    }
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

TEST(CopyMembers, MembersLongerThanABlockStopWhereTheyCanBeNumbered) {
    std::string many;
    for (int i = 0; i < 100002; ++i) many += "     C* line\n";
    // The source member itself.
    test::member_run alone;
    alone.raw = "     H\n" + many + "     X\n";
    test::run_result r = alone.run();
    ASSERT_EQ(r.diagnostics.size(), 2u);  // and 863: nothing ends the program
    EXPECT_EQ(r.diagnostics[1].number, 863);
    EXPECT_EQ(r.diagnostics[0].number, 49);
    EXPECT_EQ(r.diagnostics[0].line, 99999u);
    EXPECT_EQ(r.diagnostics[0].file_number, 1u);
    // A copy member that large is more than the host delivers: it is
    // included as far as it fits, with a warning, and the source goes on.
    ScratchHost host;
    host.member("HUGE.rpg", many + "     X\n");
    test::member_run run;
    run.host_project = host.project();
    run.lines({"     H", "     C/COPY HUGE", "     Y", test::program_end});
    r = run.run();
    ASSERT_EQ(r.diagnostics.size(), 2u);
    EXPECT_EQ(r.diagnostics[0].number, 42);
    EXPECT_EQ(r.diagnostics[0].line, 2u);
    EXPECT_EQ(r.diagnostics[1].number, 9);
    EXPECT_EQ(r.diagnostics[1].file_number, 1u);
    EXPECT_EQ(r.diagnostics[1].line, 3u);
}

}  // namespace
}  // namespace zelt
