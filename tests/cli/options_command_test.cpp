// `zelt options` without a terminal: --show prints the stored options, the
// window itself refuses to start.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "driver/verify_options.hpp"
#include "support/run_fixture.hpp"

namespace zelt {
namespace {

struct command_result {
    int status = -1;
    std::string out;
};

// Runs zelt with the profile in `dir`; standard error goes to err.txt there.
command_result run_zelt_options(const test::scratch_dir& dir, const std::string& args) {
    std::string command = "cd '" + dir.path() + "' && XDG_CONFIG_HOME='" + dir.file("config") + "' TERM=xterm '" +
                          ZELT_BINARY_DIR + "/src/zelt' options " + args + " 2>err.txt </dev/null";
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

TEST(OptionsCommand, ShowPrintsTheDefaultsThenTheStoredOptions) {
    test::scratch_dir dir;
    command_result r = run_zelt_options(dir, "--show");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("profile: " + dir.file("config/zelt/ZPVCVORN.INI") +
                         " (no options stored; these are the defaults)\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\nXREF: no\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\nlisting file name: VERIFY.LST\n"), std::string::npos);
    EXPECT_NE(r.out.find("\nSRTSEQ: *HEX\nSRTSEQ library: (none)\nLANGID: *JOBRUN\n"), std::string::npos);

    verify_options record{};
    default_options(record);
    record.xref = 1;
    record.srtseq = -1;
    std::snprintf(record.srtseq_text, sizeof record.srtseq_text, "MYTAB");
    record.srtseq_lib = 1;
    record.langid = 51;
    std::snprintf(record.indent, sizeof record.indent, "'x'");
    ASSERT_EQ(save_options(record, dir.file("config/zelt/ZPVCVORN.INI")), 0);
    r = run_zelt_options(dir, "--show");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.find("defaults"), std::string::npos) << r.out;
    for (const char* line : {"\nXREF: yes\n", "\nSRTSEQ: MYTAB\n", "\nSRTSEQ library: *CURLIB\n", "\nLANGID: ENU\n",
                             "\nINDENT: 'x'\n"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << r.out;
}

TEST(OptionsCommand, WindowNeedsATerminal) {
    test::scratch_dir dir;
    command_result r = run_zelt_options(dir, "");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(test::read_file(dir.file("err.txt")).find("the window needs a terminal"), std::string::npos);
    EXPECT_FALSE(test::file_exists(dir.file("config/zelt/ZPVCVORN.INI")));
    r = run_zelt_options(dir, "--bogus");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(test::read_file(dir.file("err.txt")).find("--bogus"), std::string::npos);
    r = run_zelt_options(dir, "--help");
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: zelt options [OPTIONS]"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("--show"), std::string::npos);
}

}  // namespace
}  // namespace zelt
