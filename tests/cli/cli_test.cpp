// The zelt command line, run as a user runs it.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_fixture.hpp"

namespace zelt {
namespace {

struct command_result {
    int status = -1;
    std::string out;
};

// Runs zelt with `args` in `dir`; standard error goes to err.txt there.
command_result run_zelt(const test::scratch_dir& dir, const std::string& args, const std::string& env = "") {
    std::string command = "cd '" + dir.path() + "' && " + env + " '" + ZELT_BINARY_DIR + "/src/zelt' " + args +
                          " 2>err.txt";
    command_result r;
    std::FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return r;
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), p)) > 0) r.out.append(buffer.data(), n);
    int status = pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        // Each member ends its program (the checks of the whole program find no fault).
        const std::string end = test::program_end + "\n";
        dir.write("GOOD.RPG", "     H\n     F* nothing to see\n" + end);
        dir.write("BAD.RPG", "     H\n     X\n     H/SPACE 999\n" + end);
        dir.write("NOTE.RPG", "     H/COPY MEMBER789\n" + end);
    }
    std::string err() const { return test::read_file(dir.file("err.txt")); }
    test::scratch_dir dir;
};

TEST_F(Cli, CleanMemberExitsZeroAndWritesItsEventsFile) {
    command_result r = run_zelt(dir, "verify GOOD.RPG");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(test::file_exists(dir.file("GOOD.EVT")));
}

TEST_F(Cli, DiagnosticsInCompilerForm) {
    command_result r = run_zelt(dir, "verify BAD.RPG");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("BAD.RPG:2:6: error: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(" [GRP0009]\n"), std::string::npos);
    EXPECT_NE(r.out.find("BAD.RPG:3:14: error: "), std::string::npos) << r.out;  // severity 20 is an error
}

TEST_F(Cli, GenerationLevelDecidesTheExitStatus) {
    EXPECT_EQ(run_zelt(dir, "verify --genlvl 30 BAD.RPG").status, 0);   // nothing above 30
    EXPECT_EQ(run_zelt(dir, "verify --genlvl 29 BAD.RPG").status, 1);
    dir.write("GRPFCOMP.CNF", "/GENLVL:30\n");
    EXPECT_EQ(run_zelt(dir, "verify BAD.RPG").status, 0);
    EXPECT_EQ(run_zelt(dir, "verify --genlvl 0 BAD.RPG").status, 1);      // the option wins
}

TEST_F(Cli, InformationalMessagesAreNotes) {
    command_result r = run_zelt(dir, "verify NOTE.RPG");
    // The /COPY member is not found (severity 30); with SAAFLAG off no note.
    EXPECT_NE(r.out.find("NOTE.RPG:1:13: error: "), std::string::npos) << r.out;
    dir.write("GRPFCOMP.CNF", "/SAAFLAG\n");
    r = run_zelt(dir, "verify NOTE.RPG");
    EXPECT_NE(r.out.find("NOTE.RPG:1:13: note: "), std::string::npos) << r.out;
}

TEST_F(Cli, JsonCarriesResultCodesAndEveryDiagnostic) {
    command_result r = run_zelt(dir, "verify --format json GOOD.RPG BAD.RPG MISSING.RPG");
    EXPECT_EQ(r.status, 2);
    nlohmann::json doc = nlohmann::json::parse(r.out);
    ASSERT_EQ(doc["runs"].size(), 3u);
    EXPECT_EQ(doc["runs"][0]["result"], 0);
    EXPECT_EQ(doc["runs"][1]["result"], 1);
    EXPECT_EQ(doc["runs"][2]["result"], 2);
    EXPECT_EQ(doc["runs"][2]["completed"], false);
    const auto& d = doc["runs"][1]["diagnostics"];
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0]["id"], "GRP0009");
    EXPECT_EQ(d[0]["line"], 2);
    EXPECT_EQ(d[0]["column"], 6);
    EXPECT_EQ(d[0]["level"], "error");
    EXPECT_EQ(doc["exit_status"], 2);
    for (const auto& run : doc["runs"]) EXPECT_FALSE(run.contains("xref")) << "only with --xref";
}

TEST_F(Cli, JsonCarriesTheCrossReferenceWithXref) {
    std::filesystem::create_directories(dir.file("repo/.git"));
    std::filesystem::create_directories(dir.file("repo/QRPGSRC"));
    dir.write("repo/QRPGSRC/PGM.rpg",
              "     FINFILE  IF  F      80            DISK\n"
              "     E                    ARR        10  5 0\n"
              "     IINFILE  NS  01   1 CA\n"
              "     I                                        2   60FLDA\n"
              "     C/COPY CPY\n"
              "     C                     Z-ADDARR,3     FLDA\n" +
                  test::program_end + "\n");
    dir.write("repo/QRPGSRC/CPY.rpg", "     C   01      FLDA      ADD  FLDA      FLDA\n");
    command_result r = run_zelt(dir, "verify --no-events --xref --listing x.lst --format json repo/QRPGSRC/PGM.rpg");
    ASSERT_LE(r.status, 1) << r.out << err();
    nlohmann::json doc = nlohmann::json::parse(r.out);
    const nlohmann::json& x = doc["runs"][0]["xref"];
    ASSERT_TRUE(x.is_object()) << r.out;
    ASSERT_EQ(x["files"].size(), 1u);
    EXPECT_EQ(x["files"][0]["kind"], "file");
    EXPECT_EQ(x["files"][0]["device"], "DISK");
    auto item = [&](const char* list, const std::string& text) {
        for (const auto& i : x[list])
            if (i["text"] == text) return i;
        ADD_FAILURE() << text << " is not in " << list;
        return nlohmann::json();
    };
    nlohmann::json flda = item("names", "FLDA");
    EXPECT_EQ(flda["kind"], "field");
    EXPECT_EQ(flda["attribute"], "P(5,0)");
    EXPECT_EQ(flda["dataType"], "P");
    EXPECT_EQ(flda["length"], 5);
    EXPECT_EQ(flda["decimals"], 0);
    EXPECT_EQ(flda["defined"], true);
    // Defined by the input line, changed by the Z-ADD, used three times by
    // the ADD in the copy member (which names its own file; copy members
    // number their statements after the member's).
    const auto& refs = flda["references"];
    ASSERT_EQ(refs.size(), 5u) << flda.dump();
    EXPECT_EQ(refs[0], nlohmann::json::parse(R"({"file": "repo/QRPGSRC/PGM.rpg", "line": 4, "statement": 4, "mark": "D"})"));
    EXPECT_EQ(refs[1]["line"], 6);
    EXPECT_EQ(refs[1]["mark"], "M");
    EXPECT_EQ(refs[2]["line"], 1);
    EXPECT_GT(refs[2]["statement"], 100000);
    EXPECT_EQ(refs[2]["mark"], "");
    EXPECT_NE(refs[2]["file"].get<std::string>().find("QRPGSRC/CPY.rpg"), std::string::npos) << refs[2];
    EXPECT_EQ(refs[4]["mark"], "M");
    nlohmann::json arr = item("names", "ARR(10)");
    EXPECT_EQ(arr["kind"], "array");
    EXPECT_EQ(arr["name"], "ARR");
    EXPECT_EQ(arr["elements"], 10);
    ASSERT_EQ(arr["children"].size(), 1u);
    EXPECT_EQ(arr["children"][0]["text"], "ARR,3");
    EXPECT_EQ(arr["children"][0]["kind"], "indexForm");
    nlohmann::json ind = item("indicators", "01");
    EXPECT_EQ(ind["kind"], "indicator");
    EXPECT_EQ(ind["references"].size(), 2u);
}

TEST_F(Cli, ListingAndEventsPaths) {
    command_result r = run_zelt(dir, "verify --events out/B.EVT --listing B.LST BAD.RPG");
    EXPECT_NE(r.status, 0);  // the events directory does not exist: the run cannot write it
    std::filesystem::create_directory(dir.file("out"));
    r = run_zelt(dir, "verify --events out/B.EVT --listing B.LST BAD.RPG", "VORNTMPDIR=/nonexistent");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(test::file_exists(dir.file("out/B.EVT")));
    EXPECT_NE(test::read_file(dir.file("B.LST")).find("GRPF0009"), std::string::npos);
    // Several members list under their own names into a directory.
    std::filesystem::create_directory(dir.file("lst"));
    r = run_zelt(dir, "verify --listing lst GOOD.RPG BAD.RPG");
    EXPECT_TRUE(test::file_exists(dir.file("lst/GOOD.LST")));
    EXPECT_TRUE(test::file_exists(dir.file("lst/BAD.LST")));
    EXPECT_EQ(run_zelt(dir, "verify --events x.EVT GOOD.RPG BAD.RPG").status, 2);  // one events file, two members
}

TEST_F(Cli, EventsFileGoesToVorntmpdir) {
    std::filesystem::create_directory(dir.file("tmp"));
    EXPECT_EQ(run_zelt(dir, "verify GOOD.RPG", "VORNTMPDIR=" + dir.file("tmp")).status, 0);
    EXPECT_TRUE(test::file_exists(dir.file("tmp/GOOD.EVT")));
}

TEST_F(Cli, ARepositoryOfSourceFileFoldersIsTheLocalHost) {
    // No configuration: the checkout holding the member is the one library.
    std::filesystem::create_directories(dir.file("repo/.git"));
    std::filesystem::create_directories(dir.file("repo/QRPGSRC"));
    std::filesystem::create_directories(dir.file("repo/QCPYSRC"));
    dir.write("repo/QRPGSRC/PGM.rpg", "     H\n     C/COPY QCPYSRC,CPY\n     C/COPY MISSING\n");
    dir.write("repo/QCPYSRC/CPY.rpg", "     C* copied\n     X\n");
    command_result r = run_zelt(dir, "verify repo/QRPGSRC/PGM.rpg");
    EXPECT_EQ(r.status, 1);
    // The error inside the copy member names the member's own file.
    EXPECT_NE(r.out.find("/repo/QCPYSRC/CPY.rpg:2:6: error: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("repo/QRPGSRC/PGM.rpg:3:13: error: "), std::string::npos) << r.out;
    // An explicit library list that does not hold the member's folder finds nothing.
    dir.write("host.json", R"({"host_root": "repo", "library_list": ["ELSEWHERE"]})");
    r = run_zelt(dir, "verify --host-project host.json repo/QRPGSRC/PGM.rpg");
    EXPECT_NE(r.out.find("PGM.rpg:2:13: error: "), std::string::npos) << r.out;
    EXPECT_EQ(run_zelt(dir, "verify --host-project nonexistent.json repo/QRPGSRC/PGM.rpg").status, 2);
    EXPECT_NE(err().find("nonexistent.json"), std::string::npos) << err();
}

// A checkout with DDS members, a JSON description and a program using them.
void write_dds_checkout(const test::scratch_dir& dir) {
    for (const char* folder : {"repo/.git", "repo/QDDSSRC", "repo/QRPGSRC", "repo/ORDERS"})
        std::filesystem::create_directories(dir.file(folder));
    dir.write("repo/QDDSSRC/CUSTMAST-Customers.PF",
              "     A          R CUSTREC                   TEXT('Customer')\n"
              "     A            CUSTNO         7S 0       TEXT('Number')\n"
              "     A            BALANCE        9P 2\n"
              "     A          K CUSTNO\n");
    dir.write("repo/QDDSSRC/BROKEN.LF",
              "     A          R CUSTREC                   PFILE(CUSTMAST)\n"
              "     A          K NOSUCH\n");
    dir.write("repo/CUSTLIST.json", R"({"type": "PRTF", "formats": [{"name": "LINE", "fields": []}]})");
    dir.write("repo/QRPGSRC/LIST.rpg",
              "     H\n"
              "     FCUSTMASTIF  E           K        DISK\n"
              "     FCUSTLISTO   E                    PRINTER\n"
              "     F* FCOMMENT IF  E                    DISK\n"
              "     C                     SETON                     LR\n");
    dir.write("repo/QRPGSRC/OTHER.rpg",
              "     FCUSTMASTIF  E           K        DISK\n"
              "     FBROKEN  IF  E           K        DISK\n"
              "     FNOFILE  IF  E                    DISK\n"
              "     FPROGDESCIF  F      80            DISK\n"
              "**\n"
              "     FDATA    IF  E                    DISK\n");
    dir.write("repo/QRPGSRC/CUSTMAST.json", "{}");  // no program
}

TEST_F(Cli, HostDescribePrintsTheAnswersAsAJsonDescription) {
    write_dds_checkout(dir);
    command_result r = run_zelt(dir, "host describe CUSTMAST", "cd repo &&");
    ASSERT_EQ(r.status, 0) << r.out;
    nlohmann::json d = nlohmann::json::parse(r.out);
    EXPECT_EQ(d["type"], "PF");
    EXPECT_EQ(d["text"], "Customers");
    ASSERT_EQ(d["formats"].size(), 1u);
    const auto& f = d["formats"][0];
    EXPECT_EQ(f["name"], "CUSTREC");
    EXPECT_EQ(f["fields"][1], nlohmann::json::parse(R"({"name": "BALANCE", "type": "packed", "length": 9, "decimals": 2})"));
    EXPECT_EQ(f["keys"][0], "CUSTNO");
    // Frozen into a description of its own, the file is described the same.
    std::filesystem::create_directories(dir.file("frozen/.git"));
    dir.write("frozen/CUSTMAST.json", r.out);
    command_result again = run_zelt(dir, "host describe REPO/CUSTMAST", "cd frozen &&");
    EXPECT_EQ(again.status, 1);  // the library of the frozen checkout is FROZEN
    again = run_zelt(dir, "host describe FROZEN/CUSTMAST", "cd frozen &&");
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.out, r.out);

    command_result broken = run_zelt(dir, "host describe BROKEN", "cd repo &&");
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(test::read_file(dir.file("repo/err.txt")),
              "zelt: *LIBL/BROKEN: REPO/QDDSSRC/BROKEN.LF line 2: key field NOSUCH is no field of record format CUSTREC\n");
}

TEST_F(Cli, HostCheckListsTheFilesOfTheProgramsAndWhetherTheyResolve) {
    write_dds_checkout(dir);
    command_result r = run_zelt(dir, "host check repo/QRPGSRC");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find(": 2 programs, 4 externally described files\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  BROKEN     DISK     none  REPO/QDDSSRC/BROKEN.LF line 2: key field NOSUCH is no field"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  CUSTLIST   PRINTER  JSON  REPO/CUSTLIST.json (PRTF)  [LIST]\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  CUSTMAST   DISK     DDS   REPO/QDDSSRC/CUSTMAST-Customers.PF (PF)  [LIST OTHER]\n"),
              std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  NOFILE     DISK     none  file NOFILE is not in the library list  [OTHER]\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n2 of 4 files resolve (50%): 1 from DDS members, 1 from JSON descriptions\n"), std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("COMMENT"), std::string::npos);
    EXPECT_EQ(r.out.find("PROGDESC"), std::string::npos);
    EXPECT_EQ(r.out.find("DATA "), std::string::npos);

    // The verifier is told "not found"; standard error says why, once.
    r = run_zelt(dir, "verify repo/QRPGSRC/OTHER.rpg");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("OTHER.rpg:2:7: error: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[GRP0171]"), std::string::npos) << r.out;
    std::string e = err();
    EXPECT_NE(e.find("local host: REPO/QDDSSRC/BROKEN.LF line 2: "), std::string::npos) << e;
    std::size_t first = e.find("local host:");
    EXPECT_EQ(e.find("local host:", first + 1), std::string::npos) << e;
}

TEST_F(Cli, HostCommandUsage) {
    struct {
        const char* args;
        int status;
    } cases[] = {
        {"host", 2},
        {"host frob", 2},
        {"host describe", 2},
        {"host describe A B", 2},
        {"host describe --bogus A", 2},
        {"host check a b", 2},
        {"host check nonexistent", 2},
        {"host --help", 0},
        {"host describe --help", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(run_zelt(dir, c.args).status, c.status) << c.args;
    EXPECT_NE(run_zelt(dir, "host --help").out.find("describe"), std::string::npos);
    EXPECT_NE(run_zelt(dir, "--help").out.find("\n  host "), std::string::npos);
}

TEST_F(Cli, UsageErrorsAndHelp) {
    struct {
        const char* args;
        int status;
    } cases[] = {
        {"", 2},
        {"frobnicate", 2},
        {"verify", 2},
        {"verify --genlvl 50 GOOD.RPG", 2},
        {"verify --format xml GOOD.RPG", 2},
        {"verify --bogus GOOD.RPG", 2},
        {"verify --ccsid x GOOD.RPG", 2},
        {"verify --libl GOOD.RPG", 2},
        {"--help", 0},
        {"verify --help", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(run_zelt(dir, c.args).status, c.status) << c.args;
    command_result help = run_zelt(dir, "--help");
    for (const char* word : {"--events", "--listing", "--genlvl", "--format", "Exit status", "GRPFCOMP.CNF", "--host-project",
                             "--libl"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
}

TEST_F(Cli, MissingMessageFileCannotStart) {
    command_result r = run_zelt(dir, "verify GOOD.RPG", "ZELT_MESSAGES=/nonexistent/ZPVRLV1.MSG");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(err().find("ZPVRLV1.MSG was not found"), std::string::npos) << err();
    EXPECT_FALSE(test::file_exists(dir.file("GOOD.EVT")));
}

// The summary without its figures of lines and time.
std::string summary_of(const std::string& err) {
    std::size_t end = err.rfind("; ");
    std::size_t start = err.rfind('\n', err.size() >= 2 ? err.size() - 2 : 0);
    start = start == std::string::npos ? 0 : start + 1;
    if (err.find(" lines in ", end) == std::string::npos && err.find(" line in ", end) == std::string::npos)
        return "no figures: " + err;
    return err.substr(start, end - start);
}

TEST_F(Cli, ClosingSummaryExplainsTheExitStatus) {
    EXPECT_EQ(run_zelt(dir, "verify GOOD.RPG").status, 0);
    EXPECT_EQ(summary_of(err()), "no diagnostics in 1 member");
    EXPECT_NE(err().find("; 3 lines in "), std::string::npos) << err();
    EXPECT_EQ(run_zelt(dir, "verify GOOD.RPG BAD.RPG").status, 1);
    EXPECT_EQ(summary_of(err()), "2 errors in 2 members; 1 member above generation level 9");
    EXPECT_EQ(run_zelt(dir, "verify --genlvl=30 BAD.RPG").status, 0);
    EXPECT_EQ(summary_of(err()), "2 errors in 1 member");
    dir.write("GRPFCOMP.CNF", "/SAAFLAG\n");
    EXPECT_EQ(run_zelt(dir, "verify NOTE.RPG GOOD.RPG MISSING.RPG").status, 2);
    EXPECT_EQ(summary_of(err()),
              "2 errors, 1 note in 3 members; 1 member above generation level 9; 1 member ended early");
}

TEST_F(Cli, CaretUnderTheMarkedColumns) {
    command_result r = run_zelt(dir, "verify --caret BAD.RPG");
    EXPECT_NE(r.out.find("[GRP0009]\n     X\n     ^\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[GRP0031]\n     H/SPACE 999\n             ^~~\n"), std::string::npos) << r.out;
    // Not on a pipe unless asked; never with --no-caret.
    EXPECT_EQ(run_zelt(dir, "verify BAD.RPG").out.find("\n     X\n"), std::string::npos);
    EXPECT_EQ(run_zelt(dir, "verify --caret --no-caret BAD.RPG").out.find("\n     X\n"), std::string::npos);
    // A diagnostic inside a /COPY member shows the member's line.
    std::filesystem::create_directories(dir.file("repo/.git"));
    std::filesystem::create_directories(dir.file("repo/QRPGSRC"));
    dir.write("repo/QRPGSRC/PGM.rpg", "     H\n     C/COPY CPY\n");
    dir.write("repo/QRPGSRC/CPY.rpg", "     C* copied\n     Q\n");
    r = run_zelt(dir, "verify --caret repo/QRPGSRC/PGM.rpg");
    EXPECT_NE(r.out.find("CPY.rpg:2:6: error: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[GRP0009]\n     Q\n     ^\n"), std::string::npos) << r.out;
}

TEST_F(Cli, ColoursOnlyWhenAskedOrOnATerminal) {
    EXPECT_EQ(run_zelt(dir, "verify BAD.RPG").out.find("\033["), std::string::npos);
    command_result r = run_zelt(dir, "verify --color=always BAD.RPG");
    EXPECT_NE(r.out.find("\033[1;31merror:\033[0m"), std::string::npos) << r.out;
    EXPECT_EQ(run_zelt(dir, "verify --color never --caret BAD.RPG").out.find("\033["), std::string::npos);
}

TEST_F(Cli, OptionFormsAndTheEndOfOptions) {
    EXPECT_EQ(run_zelt(dir, "verify --genlvl=30 BAD.RPG").status, 0);
    EXPECT_EQ(run_zelt(dir, "verify --genlvl 30 BAD.RPG").status, 0);
    dir.write("-odd.RPG", "     H\n" + test::program_end + "\n");
    EXPECT_EQ(run_zelt(dir, "verify -- -odd.RPG").status, 0);
    EXPECT_TRUE(test::file_exists(dir.file("-odd.EVT")));
    EXPECT_EQ(run_zelt(dir, "verify -odd.RPG").status, 2) << "an option it does not know";
    command_result v = run_zelt(dir, "--version");
    EXPECT_EQ(v.status, 0);
    EXPECT_EQ(v.out.rfind("zelt ", 0), 0u) << v.out;
}

TEST_F(Cli, NoEventsWritesOnlyThePrintedDiagnostics) {
    command_result r = run_zelt(dir, "verify --no-events BAD.RPG");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("BAD.RPG:2:6: error: "), std::string::npos);
    EXPECT_FALSE(test::file_exists(dir.file("BAD.EVT")));
    nlohmann::json doc = nlohmann::json::parse(run_zelt(dir, "verify --no-events --format json BAD.RPG").out);
    EXPECT_FALSE(doc["runs"][0].contains("events"));
    EXPECT_EQ(doc["runs"][0]["diagnostics"].size(), 2u);
}

// A checkout without any host configuration: numbers are checked in the
// host's code page and character arrays by the hexadecimal order, and the
// sort sequence options choose another one.
TEST_F(Cli, CompileTimeDataInACheckoutWithoutConfiguration) {
    std::filesystem::create_directories(dir.path() + "/.git");
    dir.write("DATA.RPG",
              "     H                   D\n"
              "     E                    NUMS    4   4  3 0A\n"
              "     E                    NAMES   1   3  5  A\n"
              "     C                     Z-ADDNUMS,1    TOTAL   50\n"
              "     C                     MOVE NAMES,1   FIRST   5\n"
              "     C                     SETON                     LR\n"
              "** \n"
              "00}00{01{12R\n"
              "** \n"
              "adams\n"
              "Baker\n"
              "baker\n");
    command_result r = run_zelt(dir, "verify --no-events --format json DATA.RPG");
    nlohmann::json doc = nlohmann::json::parse(r.out);
    ASSERT_EQ(doc["runs"].size(), 1u) << r.out;
    EXPECT_EQ(doc["runs"][0]["result"], 1) << r.out << err();
    std::vector<std::string> ids;
    for (const auto& d : doc["runs"][0]["diagnostics"]) ids.push_back(d["id"].get<std::string>() + ":" + std::to_string(d["line"].get<int>()));
    // -129 after 10; "baker" after "Baker" is lower in the hexadecimal order.
    EXPECT_EQ(ids, (std::vector<std::string>{"GRP1068:8", "GRP1101:12"}));

    r = run_zelt(dir, "verify --no-events --srtseq '*JOBRUN' DATA.RPG");
    EXPECT_NE(r.out.find("[GRP1098]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[GRP1099]"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("[GRP1101]"), std::string::npos) << r.out;
    r = run_zelt(dir, "verify --no-events --srtseq '*langidshr' --langid enu DATA.RPG");
    EXPECT_NE(r.out.find("host message HRQ0482"), std::string::npos) << r.out;  // no table of the language here
    EXPECT_NE(err().find("no sort sequence table of shared weights for language ENU"), std::string::npos) << err();
    EXPECT_EQ(run_zelt(dir, "verify --srtseq '*NOSUCH' DATA.RPG").status, 2);
    EXPECT_EQ(run_zelt(dir, "verify --srtseq ABCDEFGHIJK DATA.RPG").status, 2);
    EXPECT_EQ(run_zelt(dir, "verify --langid XYZ DATA.RPG").status, 2);
}

// The README shows the usage exactly as the program prints it.
TEST_F(Cli, ReadmeShowsTheUsageAsPrinted) {
    command_result r = run_zelt(dir, "verify --help");
    ASSERT_EQ(r.status, 0);
    std::string readme = test::read_file(std::string(ZELT_SOURCE_DIR) + "/README.md");
    std::string indented;
    std::size_t start = 0;
    while (start < r.out.size()) {
        std::size_t nl = r.out.find('\n', start);
        std::string line = r.out.substr(start, nl - start);
        while (!line.empty() && line.back() == ' ') line.pop_back();
        indented += line.empty() ? "\n" : "    " + line + "\n";
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
    while (indented.size() > 1 && indented.substr(indented.size() - 2) == "\n\n") indented.pop_back();
    EXPECT_NE(readme.find(indented), std::string::npos)
        << "README.md does not show the usage; it prints:\n" << indented;
}

}  // namespace
}  // namespace zelt
