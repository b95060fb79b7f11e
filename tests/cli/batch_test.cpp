// zelt verify over folders: the members found, parallel runs with the same
// outputs as one after the other, SARIF, the progress line, and the fixed
// FILEID layout.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "cli/member_walk.hpp"
#include "support/regex.hpp"
#include "support/run_fixture.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;

struct command_result {
    int status = -1;
    std::string out;
};

command_result run_in(const std::string& folder, const std::string& command) {
    command_result r;
    std::FILE* p = popen(("cd '" + folder + "' && " + command).c_str(), "r");
    if (p == nullptr) return r;
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), p)) > 0) r.out.append(buffer.data(), n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

std::string zelt_binary() { return std::string(ZELT_BINARY_DIR) + "/src/zelt"; }

// A small source library: RPG members in source-file folders and by
// extension, and files of other kinds that a walk leaves alone.
class Batch : public ::testing::Test {
protected:
    void SetUp() override {
        // Each member ends its program (the checks of the whole program find no fault).
        const std::string end = test::program_end + "\n";
        fs::create_directories(dir.file("lib/.git"));
        for (const char* folder : {"lib/QRPGSRC", "lib/QDDSSRC", "lib/QRPGLESRC", "lib/other", "lib/.hidden"})
            fs::create_directories(dir.file(folder));
        dir.write("lib/QRPGSRC/PAY", "     H\n     X\n" + end);
        dir.write("lib/QRPGSRC/INV.rpg", "     H\n     H/SPACE 999\n" + end);
        dir.write("lib/QRPGSRC/CLEAN.txt", "not a member\n");
        dir.write("lib/QRPGSRC/OLD.NOUSE", "     X\n");  // a member kept aside as another type
        dir.write("lib/other/ORD.RPG", "     H\n     F* fine\n" + end);
        dir.write("lib/other/notes.md", "# notes\n");
        dir.write("lib/QDDSSRC/CUST.pf", "     A          R CUSTR\n");
        dir.write("lib/QDDSSRC/CUST", "     A          R CUSTR\n");
        dir.write("lib/QRPGLESRC/NEW.rpgle", "**free\n");
        dir.write("lib/.hidden/X.rpg", "     X\n");
    }
    std::string err() const { return test::read_file(dir.file("err.txt")); }
    test::scratch_dir dir;
};

TEST_F(Batch, AFolderStandsForTheMembersInIt) {
    std::vector<std::string> problems;
    std::vector<std::string> members = cli::expand_members({dir.file("lib")}, {}, problems);
    std::vector<std::string> names;
    for (const std::string& m : members) names.push_back(fs::path(m).lexically_relative(dir.file("lib")).string());
    EXPECT_EQ(names, (std::vector<std::string>{"QRPGSRC/INV.rpg", "QRPGSRC/PAY", "other/ORD.RPG"}));
    EXPECT_TRUE(problems.empty());

    cli::member_selection s;
    s.include = {"*.md"};
    s.exclude = {"QRPGSRC/P*"};
    // The globs see the paths below the folder however the folder is written.
    for (const std::string& lib : {dir.file("lib"), dir.file("lib") + "//", dir.file("lib") + "/./",
                                   dir.file("lib/QRPGSRC") + "/.."}) {
        members = cli::expand_members({lib, dir.file("lib/other/notes.md")}, s, problems);
        names.clear();
        for (const std::string& m : members) names.push_back(fs::path(m).filename().string());
        // A file named on the command line stays, whatever its kind; the walk
        // had taken it already.
        EXPECT_EQ(names, (std::vector<std::string>{"INV.rpg", "ORD.RPG", "notes.md"})) << lib;
    }
    members = cli::expand_members({dir.file("lib/other/notes.md")}, s, problems);
    EXPECT_EQ(members, (std::vector<std::string>{dir.file("lib/other/notes.md")}));
}

// Work for the members may begin while a walk goes on: the first member a
// folder walk finds is told once, as soon as it is found; named files are not.
TEST_F(Batch, TheFirstMemberAWalkFindsIsToldOnce) {
    struct case_t {
        std::vector<std::string> arguments;
        std::vector<std::string> told;  // relative to the scratch folder
    };
    const std::string lib = dir.file("lib");
    const std::vector<case_t> cases = {
        {{lib + "/other"}, {"lib/other/ORD.RPG"}},
        {{lib + "/other", lib}, {"lib/other/ORD.RPG"}},
        {{lib + "/QRPGSRC/INV.rpg", lib + "/other"}, {"lib/other/ORD.RPG"}},
        {{lib + "/QRPGSRC/INV.rpg"}, {}},
        {{lib + "/QDDSSRC"}, {}},
    };
    for (const case_t& c : cases) {
        std::vector<std::string> problems, told;
        cli::expand_members(c.arguments, {}, problems, [&](const std::string& member) {
            told.push_back(fs::path(member).lexically_relative(dir.path()).generic_string());
        });
        EXPECT_EQ(told, c.told) << c.arguments.front() << " and " << c.arguments.size() - 1 << " more";
    }
    // Of a folder of several members, whichever the walk met first.
    std::vector<std::string> problems, told;
    std::vector<std::string> members =
        cli::expand_members({lib}, {}, problems, [&](const std::string& member) { told.push_back(member); });
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(std::find(members.begin(), members.end(), told.front()), members.end()) << told.front();
}

TEST_F(Batch, AMemberReachedTwiceIsVerifiedOnce) {
    // Each member once, where it came first and as it was spelled there:
    // a folder named again in other words, a member named before and
    // after the folder that holds it, a name given twice.
    struct case_t {
        std::vector<std::string> arguments;
        std::vector<std::string> members;
    };
    const std::string lib = dir.file("lib");
    const std::string inv = lib + "/QRPGSRC/INV.rpg", pay = lib + "/QRPGSRC/PAY", ord = lib + "/other/ORD.RPG";
    const std::vector<case_t> cases = {
        {{lib, lib}, {inv, pay, ord}},
        {{lib, lib + "/", lib + "/./QRPGSRC/../QRPGSRC"}, {inv, pay, ord}},
        {{pay, lib}, {pay, inv, ord}},
        {{lib + "/QRPGSRC//PAY", lib}, {lib + "/QRPGSRC//PAY", inv, ord}},
        {{lib + "/other", lib, ord}, {ord, inv, pay}},
        {{inv, inv}, {inv}},
        {{lib + "/missing.rpg", lib + "/missing.rpg"}, {lib + "/missing.rpg"}},
    };
    for (const case_t& c : cases) {
        std::vector<std::string> problems;
        std::vector<std::string> members = cli::expand_members(c.arguments, {}, problems);
        // A folder's members are spelled from the folder as named.
        for (std::string& m : members) m = fs::path(m).lexically_normal().generic_string();
        std::vector<std::string> expected = c.members;
        for (std::string& m : expected) m = fs::path(m).lexically_normal().generic_string();
        EXPECT_EQ(members, expected) << c.arguments.front() << " and " << c.arguments.size() - 1 << " more";
        EXPECT_TRUE(problems.empty());
    }
    // Relative and absolute names of one member are the same member.
    command_result r = run_in(dir.path(), "'" + zelt_binary() + "' verify --no-events lib/QRPGSRC/INV.rpg '" + lib +
                                              "' ./lib/QRPGSRC 2>err.txt");
    EXPECT_EQ(r.status, 1) << err();
    EXPECT_NE(err().find("in 3 members"), std::string::npos) << err();
}

TEST_F(Batch, ParallelRunsGiveTheSameOutputsAsOneAfterTheOther) {
    std::map<std::string, std::string> outputs[2];
    std::string printed[2];
    int jobs[2] = {1, 4};
    for (int k = 0; k < 2; ++k) {
        std::string out = dir.file("out" + std::to_string(k));
        fs::create_directories(out);
        command_result r = run_in(dir.path(), "VORNTMPDIR='" + out + "' '" + zelt_binary() + "' verify --jobs " +
                                                  std::to_string(jobs[k]) + " --listing '" + out + "' lib 2>err.txt");
        EXPECT_EQ(r.status, 1) << err();
        printed[k] = r.out;
        for (const auto& entry : fs::directory_iterator(out))
            outputs[k][entry.path().filename().string()] = test::mask_run_time(test::read_file(entry.path().string()));
    }
    EXPECT_EQ(printed[0], printed[1]);
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[0].size(), 6u);  // an events file and a listing per member
    // Diagnostics come in path order: INV before PAY.
    EXPECT_LT(printed[0].find("INV.rpg:2:14"), printed[0].find("PAY:2:6")) << printed[0];
}

TEST_F(Batch, MembersOfTheSameNameKeepTheirOwnOutputs) {
    // The same member in two source files, and two long names alike in
    // their first eight characters: four events files, four listings.
    const std::string end = test::program_end + "\n";
    fs::create_directories(dir.file("two/A/QRPGSRC"));
    fs::create_directories(dir.file("two/B/QRPGSRC"));
    dir.write("two/A/QRPGSRC/PAY.rpg", "     H\n     X\n" + end);
    dir.write("two/B/QRPGSRC/PAY.rpg", "     H\n" + end);
    dir.write("two/A/QRPGSRC/ORDERS01.rpg", "     H\n" + end);
    dir.write("two/A/QRPGSRC/ORDERS012.rpg", "     H\n     X\n" + end);
    std::string out = dir.file("out");
    fs::create_directories(out);
    command_result r = run_in(dir.path(), "VORNTMPDIR='" + out + "' '" + zelt_binary() +
                                              "' verify --jobs 4 --listing '" + out + "' two 2>err.txt");
    EXPECT_EQ(r.status, 1) << err();
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(out))
        files[entry.path().filename().string()] = test::read_file(entry.path().string());
    std::vector<std::string> names;
    for (const auto& [name, text] : files) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"ORDERS01.EVT", "ORDERS01.LST", "ORDERS012.EVT", "ORDERS01~2.LST",
                                               "PAY.EVT", "PAY.LST", "PAY~2.EVT", "PAY~2.LST"}));
    // Path order decides which member keeps the name: A's PAY has the fault.
    EXPECT_NE(files["PAY.EVT"].find("ERROR"), std::string::npos);
    EXPECT_EQ(files["PAY~2.EVT"].find("ERROR"), std::string::npos);
    EXPECT_NE(files["ORDERS01~2.LST"].find("ORDERS012"), std::string::npos);
    EXPECT_NE(err().find("its listing is ORDERS01~2.LST"), std::string::npos) << err();
}

TEST_F(Batch, WhatChangesBetweenTwoCallsIsSeen) {
    run_in(dir.path(), "'" + zelt_binary() + "' verify --no-events lib 2>err.txt");
    EXPECT_NE(err().find(" in 3 members"), std::string::npos) << err();
    dir.write("lib/QRPGSRC/NEW.rpg", "     H\n");
    fs::rename(dir.file("lib/other"), dir.file("lib/moved"));
    command_result r = run_in(dir.path(), "'" + zelt_binary() + "' verify --no-events --format json lib 2>err.txt");
    EXPECT_NE(err().find(" in 4 members"), std::string::npos) << err();
    EXPECT_NE(r.out.find("lib/moved/ORD.RPG"), std::string::npos);
    EXPECT_EQ(r.out.find("lib/other/ORD.RPG"), std::string::npos);
}

TEST_F(Batch, ProgressOnlyOnATerminal) {
    std::string command = "'" + zelt_binary() + "' verify --no-events lib";
    command_result plain = run_in(dir.path(), command + " 2>&1");
    EXPECT_EQ(plain.out.find(" lines/s"), std::string::npos) << plain.out;
    if (run_in(dir.path(), "command -v script >/dev/null").status != 0) GTEST_SKIP() << "no script(1) for a terminal";
    // script(1) gives the command a pseudo-terminal.
    command_result tty = run_in(dir.path(), "script -qec \"" + command + " --jobs 1\" /dev/null");
    EXPECT_NE(tty.out.find(" lines/s"), std::string::npos) << tty.out;
    EXPECT_NE(tty.out.find("[3/3]"), std::string::npos) << tty.out;
}

TEST_F(Batch, SarifLogOfTheWholeCall) {
    command_result r = run_in(dir.path(), "'" + zelt_binary() + "' verify --no-events --format sarif lib 2>err.txt");
    EXPECT_EQ(r.status, 1);
    nlohmann::json log = nlohmann::json::parse(r.out);
    EXPECT_EQ(log["version"], "2.1.0");
    const auto& run = log["runs"][0];
    EXPECT_EQ(run["tool"]["driver"]["name"], "zelt");
    ASSERT_EQ(run["results"].size(), 2u);
    std::map<std::string, int> rules;
    for (const auto& rule : run["tool"]["driver"]["rules"]) rules[rule["id"]] = 1;
    EXPECT_EQ(rules.size(), 2u);
    for (const auto& result : run["results"]) {
        EXPECT_EQ(result["level"], "error");
        EXPECT_TRUE(rules.count(result["ruleId"]));
        const auto& region = result["locations"][0]["physicalLocation"]["region"];
        EXPECT_GE(region["startLine"].get<int>(), 1);
        EXPECT_GT(region["endColumn"].get<int>(), region["startColumn"].get<int>());
    }
    const auto& inv = run["results"][0]["locations"][0]["physicalLocation"];
    EXPECT_EQ(inv["artifactLocation"]["uri"], "lib/QRPGSRC/INV.rpg");
    EXPECT_EQ(inv["artifactLocation"]["uriBaseId"], "SRCROOT");
    EXPECT_EQ(inv["region"]["startColumn"], 14);
    EXPECT_EQ(inv["region"]["endColumn"], 17);  // columns 14-16, the end exclusive

    // The published validator, when it is installed (.ci/run installs it).
    const char* tool = std::getenv("ZELT_SARIF_MULTITOOL");
    if (tool == nullptr || *tool == 0) GTEST_SKIP() << "ZELT_SARIF_MULTITOOL names no SARIF validator";
    dir.write("log.sarif", r.out);
    command_result v = run_in(dir.path(), std::string("'") + tool + "' validate log.sarif 2>&1");
    EXPECT_EQ(v.status, 0) << v.out;
    EXPECT_EQ(v.out.find(": error "), std::string::npos) << v.out;
    EXPECT_NE(v.out.find("Analysis completed successfully"), std::string::npos) << v.out;
}

// The rule of the events-file readers of editor extensions: the location
// is character 29 (1-based) to the end of the record, minus a final blank,
// a 14-digit timestamp, a blank and a one-digit temporary-file flag.
std::string fixed_layout_location(const std::string& record) {
    if (record.size() < 28 + 17) return "<too short>";
    return record.substr(28, record.size() - 28 - 17);
}

TEST_F(Batch, FixedFileidLayoutForEditorExtensions) {
    fs::create_directories(dir.file("lib/QCPYSRC"));
    dir.write("lib/QCPYSRC/CPY.rpg", "     C* copied\n");
    dir.write("lib/QRPGSRC/USE.rpg", "     H\n     C/COPY QCPYSRC,CPY\n" + test::program_end + "\n");
    for (const char* how : {"--events-layout=fixed", "--events-layout fixed"}) {
        command_result r = run_in(dir.path(), "'" + zelt_binary() + "' verify " + how +
                                                  " --events USE.EVT lib/QRPGSRC/USE.rpg 2>err.txt");
        EXPECT_EQ(r.status, 0) << err();
        std::string events = test::read_file(dir.file("USE.EVT"));
        std::vector<std::string> locations;
        std::size_t at = 0;
        while ((at = events.find("FILEID", at)) != std::string::npos) {
            std::size_t end = events.find("\r\n", at);
            std::string record = events.substr(at, end - at);
            EXPECT_TRUE(std::regex_match(record, std::regex("FILEID 0 [0-9]+ [0-9]+ [0-9]+ *[^ ].* [0-9]{14} 0")))
                << record;
            locations.push_back(fixed_layout_location(record));
            at = end;
        }
        ASSERT_EQ(locations.size(), 2u) << events;
        EXPECT_EQ(locations[0], "<LOCAL>lib/QRPGSRC/USE.rpg");
        EXPECT_NE(locations[1].find("CPY"), std::string::npos) << locations[1];
    }
    // The standard layout is the default; the project file can ask for the fixed one.
    run_in(dir.path(), "'" + zelt_binary() + "' verify --events USE.EVT lib/QRPGSRC/USE.rpg 2>err.txt");
    EXPECT_NE(fixed_layout_location(test::read_file(dir.file("USE.EVT")).substr(0, 60)), "<LOCAL>lib/QRPGSRC/USE.rpg");
    dir.write("lib/zelt-host.json", R"({"events_layout": "fixed"})");
    run_in(dir.path(), "'" + zelt_binary() + "' verify --events USE.EVT lib/QRPGSRC/USE.rpg 2>err.txt");
    std::string events = test::read_file(dir.file("USE.EVT"));
    std::size_t at = events.find("FILEID");
    EXPECT_EQ(fixed_layout_location(events.substr(at, events.find("\r\n", at) - at)), "<LOCAL>lib/QRPGSRC/USE.rpg")
        << events;
}

// Several folders in one call: each member takes the project file of its
// own folder (read once per folder), and a broken one fails each of its
// members alone.
TEST_F(Batch, EachFolderTakesItsOwnProjectFile) {
    const std::string member = "     H\n" + test::program_end + "\n";
    for (const char* folder : {"many/a", "many/b", "many/c", "many/events"}) fs::create_directories(dir.file(folder));
    dir.write("many/a/zelt-host.json", R"({"events_layout": "fixed"})");
    dir.write("many/c/zelt-host.json", R"({"events_layout": "sideways"})");
    for (const char* m : {"many/a/A1.rpg", "many/a/A2.rpg", "many/b/B1.rpg", "many/c/C1.rpg", "many/c/C2.rpg"})
        dir.write(m, member);
    for (const char* jobs : {"1", "3"}) {
        SCOPED_TRACE(std::string("jobs ") + jobs);
        command_result r = run_in(dir.file("many"), "VORNTMPDIR=events '" + zelt_binary() + "' verify --jobs " + jobs +
                                                        " a b c 2>err.txt");
        EXPECT_EQ(r.status, 2);
        std::string errors = test::read_file(dir.file("many/err.txt"));
        for (const char* m : {"C1.rpg", "C2.rpg"})
            EXPECT_NE(errors.find(std::string("c/") + m + ": "), std::string::npos) << errors;
        for (const char* m : {"A1.rpg", "A2.rpg", "B1.rpg"})
            EXPECT_EQ(errors.find(std::string("/") + m + ": "), std::string::npos) << errors;
        for (const char* m : {"A1", "A2", "B1"}) {
            std::string events = test::read_file(dir.file(std::string("many/events/") + m + ".EVT"));
            std::size_t at = events.find("FILEID");
            ASSERT_NE(at, std::string::npos) << m;
            std::string record = events.substr(at, events.find("\r\n", at) - at);
            bool fixed = fixed_layout_location(record).find(m) != std::string::npos &&
                         fixed_layout_location(record).rfind("<LOCAL>", 0) == 0;
            EXPECT_EQ(fixed, m[0] == 'A') << m << ": " << record;
        }
    }
}

}  // namespace
}  // namespace zelt
