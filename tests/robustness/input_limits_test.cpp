// Input at and past its limits: a line of 10 MB, a member of 2 GB, /COPY
// nesting and counts, host trees with link loops and names or links that
// try to leave the host, project files that are too large or not UTF-8.
// Each gets its message and the run ends as it should, reading no more than
// it needs and keeping its memory bounded.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/host_config.hpp"
#include "robustness_support.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;

// Bytes this process has read through read() so far.
long long bytes_read() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

long peak_rss_kb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The messages of a run, but for 863: these members are no whole programs
// (they have no way to end), which is not what these tests are about.
std::vector<int> numbers(const test::run_result& r) {
    std::vector<int> out;
    for (const diagnostic& d : r.diagnostics)
        if (d.number != 863) out.push_back(d.number);
    return out;
}

struct input_limits : ::testing::Test {
    test::scratch_dir dir;
    test::run_spec spec;
    std::unique_ptr<host::local_session> host;

    void SetUp() override {
        spec.member_path = dir.file("LIMITS.RPG");
        spec.events_path = dir.file("LIMITS.EVT");
        spec.listing_path = dir.file("LIMITS.LST");
    }
    // A local host from a project file in the scratch folder.
    void use_host(const std::string& project_json) {
        dir.write("zelt-host.json", project_json);
        host::overrides where;
        where.project_file = dir.file("zelt-host.json");
        host = std::make_unique<host::local_session>(host::discover_host_config(spec.member_path, where));
        spec.host = &host->link();
    }
    void tree_file(const std::string& relative, const std::string& bytes) {
        fs::create_directories(fs::path(dir.file(relative)).parent_path());
        dir.write(relative, bytes);
    }
    test::run_result run() {
        test::run_result r = test::run_spec_once(spec);
        EXPECT_EQ(test::events_file_problem(r.events), "");
        return r;
    }
};

TEST_F(input_limits, TenMegabyteLineWithoutALineEnd) {
    std::string member = "     H\n     X";
    member.append(10 * 1024 * 1024, 'Y');
    dir.write("LIMITS.RPG", member);
    long rss_before = peak_rss_kb();
    test::run_result r = run();
    // One statement, cut at column 80: its form type is refused, and the
    // run ends normally.
    EXPECT_EQ(numbers(r), std::vector<int>{9});
    EXPECT_EQ(r.outcome.code, 1);
    EXPECT_TRUE(r.outcome.completed);
    EXPECT_NE(r.listing.find("       2  XYYYYYYY"), std::string::npos);
    EXPECT_LT(peak_rss_kb() - rss_before, 64 * 1024) << "the long line was kept in memory";
}

// A member of 2 GB: its first 100 000 lines are written, the rest is a
// hole of the file. The reader stops at the last line a statement block can
// number (message 49) and reads no further.
TEST_F(input_limits, TwoGigabyteMemberIsReadOnlyAsFarAsItCanBeNumbered) {
    {
        std::string line = "     C* " + std::string(72, 'L') + "\n";
        std::string block;
        for (int i = 0; i < 1000; ++i) block += line;
        std::ofstream out(spec.member_path, std::ios::binary);
        for (int i = 0; i < 100; ++i) out << block;
    }
    ASSERT_EQ(::truncate(spec.member_path.c_str(), 2LL * 1024 * 1024 * 1024), 0);
    spec.listing_path.clear();  // 100 000 listed lines would only slow the test
    long long before = bytes_read();
    long rss_before = peak_rss_kb();
    test::run_result r = run();
    long long read = bytes_read() - before;
    EXPECT_EQ(numbers(r), std::vector<int>{49});
    EXPECT_EQ(r.diagnostics.at(0).line, 99999u);
    EXPECT_TRUE(r.outcome.completed);
    EXPECT_LT(read, 64LL * 1024 * 1024) << "read " << read << " bytes of a 2 GB member";
    EXPECT_LT(peak_rss_kb() - rss_before, 128 * 1024);
}

// /COPY does not nest: a directive inside a member is message 24 and the
// member goes on; a member that includes itself is not found (26).
TEST_F(input_limits, CopyNestingStopsAtOneLevel) {
    use_host(R"({"host_root": ".", "library_list": ["LIB"]})");
    tree_file("LIB/QRPGSRC/OUTER.rpg", "     C/COPY INNER\n     C* after the nested directive\n");
    tree_file("LIB/QRPGSRC/INNER.rpg", "     C* inner\n");
    tree_file("LIB/QRPGSRC/LIMITS.rpg", "     C/COPY LIMITS\n");
    dir.write("LIMITS.RPG", "     H\n     C/COPY OUTER\n     C/COPY OUTER\n");
    test::run_result r = run();
    EXPECT_EQ(numbers(r), (std::vector<int>{24, 24}));
    EXPECT_EQ(r.diagnostics.at(0).file_number, 2u);
    EXPECT_EQ(r.diagnostics.at(1).file_number, 3u);
    EXPECT_EQ(r.outcome.code, 1);

    // The verified member itself, found as a member of the host.
    spec.member_path = dir.file("LIB/QRPGSRC/LIMITS.rpg");
    r = run();
    EXPECT_EQ(numbers(r), std::vector<int>{26});
}

// The 1295 copy members a run may include, and one more (message 43); the
// statement numbers of the last members stay in their own blocks.
TEST_F(input_limits, CopyCountAtAndPastItsLimit) {
    use_host(R"({"host_root": ".", "library_list": ["LIB"]})");
    tree_file("LIB/QRPGSRC/ONE.rpg", "     C* one line\n     X\n");
    std::string member = "     H\n";
    for (int i = 0; i < 1296; ++i) member += "     C/COPY ONE\n";
    dir.write("LIMITS.RPG", member);
    spec.listing_path.clear();
    test::run_result r = run();
    ASSERT_EQ(r.count(9), 1295);
    EXPECT_EQ(r.count(43), 1);
    EXPECT_EQ(r.diagnostics.back().number, 43);
    // The last included member is file 1296, its line 2 the X.
    const diagnostic& last_9 = r.diagnostics[r.diagnostics.size() - 2];
    EXPECT_EQ(last_9.file_number, 1296u);
    EXPECT_EQ(last_9.line, 2u);
    EXPECT_TRUE(r.outcome.completed);
}

// Links that go round in circles (a library, a source file, a member and
// a description that point at themselves, a folder that holds a link to
// itself) are not there; a link to another folder of the host is followed.
TEST_F(input_limits, HostTreeWithLinkLoops) {
    use_host(R"({"host_root": "root", "library_list": ["LIB", "LOOPLIB"]})");
    tree_file("root/LIB/QRPGSRC/GOOD.rpg", "     C* good\n");
    fs::create_symlink(".", dir.file("root/LIB/QRPGSRC/LOOP"));
    fs::create_symlink("SELF.rpg", dir.file("root/LIB/QRPGSRC/SELF.rpg"));
    fs::create_symlink("CUSTMAST.json", dir.file("root/LIB/CUSTMAST.json"));
    fs::create_symlink("LOOPLIB", dir.file("root/LOOPLIB"));
    fs::create_symlink("QLOOP", dir.file("root/LIB/QLOOP"));
    fs::create_symlink("QRPGSRC", dir.file("root/LIB/QCPYSRC"));
    dir.write("LIMITS.RPG",
              "     FCUSTMASTIF  E           K        DISK\n"
              "     C/COPY GOOD\n"
              "     C/COPY SELF\n"
              "     C/COPY QCPYSRC,GOOD\n"
              "     C/COPY QLOOP,GOOD\n"
              "     C/COPY LOOPLIB/QRPGSRC,GOOD\n"
              "     C/COPY QRPGSRC,LOOP\n");
    test::run_result r = run();
    EXPECT_EQ(numbers(r), (std::vector<int>{171, 26, 26, 26, 26}));
    EXPECT_EQ(r.diagnostics.at(1).line, 3u);
    EXPECT_EQ(r.diagnostics.at(2).line, 5u);
    EXPECT_TRUE(r.outcome.completed);
    EXPECT_EQ(r.outcome.code, 1);
}

// Names from the source never leave the host root; links placed in the
// tree are followed inside the places the configuration names, and only
// there, while a library folder the configuration itself names outside
// the root is used.
TEST_F(input_limits, NamesAndLinksThatTryToLeaveTheHost) {
    tree_file("outside/QRPGSRC/SECRET.rpg", "     C* outside the host\n");
    tree_file("outside/SECRET.json", R"({"type": "PF", "formats": [{"name": "R", "fields": [{"name": "F", "type": "char", "length": 1}]}]})");
    tree_file("shared/QRPGSRC/SHARED.rpg", "     C* named by the configuration\n");
    use_host(R"({"host_root": "root", "library_list": ["LIB", {"name": "SHARED", "path": "shared"}]})");
    tree_file("root/LIB/QRPGSRC/GOOD.rpg", "     C* good\n");
    fs::create_symlink(dir.file("outside/QRPGSRC/SECRET.rpg"), dir.file("root/LIB/QRPGSRC/ABS.rpg"));
    fs::create_symlink("../../../outside/QRPGSRC/SECRET.rpg", dir.file("root/LIB/QRPGSRC/REL.rpg"));
    fs::create_symlink("../../outside/QRPGSRC", dir.file("root/LIB/QOUTSRC"));
    fs::create_symlink("../../outside/SECRET.json", dir.file("root/LIB/SECRET.json"));
    fs::create_symlink("../../../shared/QRPGSRC/SHARED.rpg", dir.file("root/LIB/QRPGSRC/VIASHR.rpg"));
    dir.write("LIMITS.RPG",
              "     FSECRET  IF  E                    DISK\n"
              "     C/COPY ABS\n"
              "     C/COPY REL\n"
              "     C/COPY QOUTSRC,SECRET\n"
              "     C/COPY \"..\",SECRET\n"
              "     C/COPY \"..\"/QRPGSRC,SECRET\n"
              "     C/COPY VIASHR\n"
              "     C/COPY SHARED\n"
              "     C/COPY GOOD\n");
    test::run_result r = run();
    EXPECT_EQ(numbers(r), (std::vector<int>{171, 26, 26, 26, 26, 26}));
    EXPECT_EQ(r.events.find("SECRET.rpg"), std::string::npos);
    EXPECT_EQ(r.events.find("outside"), std::string::npos);
    EXPECT_EQ(r.count(26), 5);
    EXPECT_TRUE(r.outcome.completed);
}

// A member that is no regular file (a named pipe nobody writes to, a
// device) cannot be opened: message 1, result 2, and no wait.
TEST_F(input_limits, MemberThatIsNoRegularFile) {
    ASSERT_EQ(::mkfifo(spec.member_path.c_str(), 0600), 0);
    for (const std::string& path : {spec.member_path, std::string("/dev/zero"), std::string("/dev/null")}) {
        spec.member_path = path;
        test::run_result r = run();
        EXPECT_EQ(numbers(r), std::vector<int>{1}) << path;
        EXPECT_EQ(r.outcome.code, 2) << path;
    }
}

// A project file of 100 MB (a hole) is refused by its size without being
// read; one that is not UTF-8 is refused as such. Both name the file.
TEST_F(input_limits, ProjectFilesTooLargeOrNotUtf8) {
    std::string project = dir.file("zelt-host.json");
    dir.write("zelt-host.json", "{\"comment\": \"");
    ASSERT_EQ(::truncate(project.c_str(), 100LL * 1024 * 1024), 0);
    host::overrides where;
    where.project_file = project;
    long long before = bytes_read();
    try {
        host::discover_host_config(spec.member_path, where);
        ADD_FAILURE() << "a project file of 100 MB was taken";
    } catch (const host::config_error& e) {
        EXPECT_NE(std::string(e.what()).find("zelt-host.json: is larger than 1 MB"), std::string::npos) << e.what();
    }
    EXPECT_LT(bytes_read() - before, 1024 * 1024);

    // A library entry without its name (found by the host fuzz target: the
    // parser's own exception escaped the front ends).
    dir.write("zelt-host.json", R"({"library_list": [{"path": "SHARED", "path": "shared"}]})");
    try {
        host::discover_host_config(spec.member_path, where);
        ADD_FAILURE() << "a library without a name was taken";
    } catch (const host::config_error& e) {
        EXPECT_NE(std::string(e.what()).find("zelt-host.json: \"name\" is missing"), std::string::npos) << e.what();
    }

    for (const std::string& bytes : {std::string("{\"system_name\": \"\xff\xfe\"}"),
                                     std::string("{\"comment\": \"\xc3\"}"), std::string("\xef\xbb\xbf{\"x\": 1\x80}")}) {
        dir.write("zelt-host.json", bytes);
        try {
            host::discover_host_config(spec.member_path, where);
            ADD_FAILURE() << "taken: " << bytes;
        } catch (const host::config_error& e) {
            std::string what = e.what();
            EXPECT_NE(what.find("zelt-host.json: "), std::string::npos) << what;
            EXPECT_NE(what.find("not valid JSON"), std::string::npos) << what;
        }
    }
}

}  // namespace
}  // namespace zelt
