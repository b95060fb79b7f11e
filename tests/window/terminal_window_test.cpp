// `zelt options` in a real terminal: tmux runs it in an 80x24 pane, the test
// types keys with send-keys and reads the screen with capture-pane.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "driver/verify_options.hpp"
#include "support/run_fixture.hpp"
#include "support/scoped_env.hpp"
#include "window/host_name_check.hpp"
#include "window/terminal_options_window.hpp"

namespace zelt {
namespace {

std::string shell_quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string output_of(const std::string& command, int* status = nullptr) {
    std::string out;
    std::FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return out;
    std::array<char, 4096> buffer{};
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), p)) > 0) out.append(buffer.data(), n);
    int st = pclose(p);
    if (status != nullptr) *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return out;
}

bool tmux_installed() { return std::system("tmux -V >/dev/null 2>&1") == 0; }

// Polls until `ready` holds, for at most five seconds.
template <typename Ready>
bool eventually(Ready ready) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    return ready();
}

// A tmux server of its own (socket in the scratch directory, no user
// configuration) with one 80x24 session.
class tmux_pane {
public:
    explicit tmux_pane(const test::scratch_dir& dir) : socket_(dir.file("tmux.sock")) {}
    ~tmux_pane() { tmux("kill-server"); }

    bool start(const std::string& shell_command) {
        return tmux("new-session -d -x 80 -y 24 -s zelt " + shell_quoted(shell_command)) == 0;
    }
    void keys(const std::string& keys) { tmux("send-keys -t zelt " + keys); }
    void resize(int cols, int rows) {
        tmux("resize-window -t zelt -x " + std::to_string(cols) + " -y " + std::to_string(rows));
    }
    std::string screen() const {
        return output_of("tmux -f /dev/null -S " + shell_quoted(socket_) + " capture-pane -p -t zelt 2>/dev/null");
    }
    // Waits for the screen to show `text`.
    bool shows(const std::string& text) {
        return eventually([&] { return screen().find(text) != std::string::npos; });
    }

private:
    int tmux(const std::string& args) const {
        return std::system(("tmux -f /dev/null -S " + shell_quoted(socket_) + " " + args + " >/dev/null 2>&1").c_str());
    }
    std::string socket_;
};

TEST(TerminalWindowGlue, HostNamesAreCheckedByTheLocalHost) {
    auto check = window::local_host_name_check(nullptr);
    EXPECT_TRUE(check("mytab"));
    EXPECT_TRUE(check("\"MyTab\""));
    EXPECT_FALSE(check("1TAB"));
    EXPECT_FALSE(check("ABCDEFGHIJK"));
    EXPECT_FALSE(check(""));
}

TEST(TerminalWindowGlue, NoTerminalIsAFailureThatChangesNothing) {
    verify_options record{};
    default_options(record);
    verify_options before = record;
    for (std::optional<std::string> term : {std::optional<std::string>(), std::optional<std::string>("dumb")}) {
        test::scoped_env env("TERM", term);
        EXPECT_FALSE(window::terminal_available());
        std::string why;
        EXPECT_EQ(window::open_terminal_options_window(record, nullptr, &why), window::window_failed);
        EXPECT_NE(why.find("no terminal"), std::string::npos) << why;
        EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
    }
}

class TerminalWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (!tmux_installed()) GTEST_SKIP() << "tmux is not installed: the terminal window is not run end to end";
        profile = dir.file("config/zelt/ZPVCVORN.INI");
    }

    // The pane runs `command` with the profile and VORNTMPDIR in the scratch
    // directory, then writes its exit status and the terminal's modes
    // afterwards.
    std::string in_pane(const std::string& command) const {
        return "cd " + shell_quoted(dir.path()) + " && export XDG_CONFIG_HOME=" + shell_quoted(dir.file("config")) +
               " VORNTMPDIR=" + shell_quoted(dir.path()) + " TERM=screen ZELT_MESSAGES=" +
               shell_quoted(std::string(ZELT_SOURCE_DIR) + "/messages/ZPVRLV1.MSG") + " && " + command +
               "; echo $? > status.tmp; stty -a > stty.txt; mv status.tmp status.txt";
    }
    // zelt options, behind `prefix`.
    std::string pane_command(const std::string& prefix) const {
        return in_pane(prefix + " " + shell_quoted(std::string(ZELT_BINARY_DIR) + "/src/zelt") + " options");
    }

    // zelt's exit status once it has ended; -1 when it does not end.
    int exit_status() {
        if (!eventually([&] { return test::file_exists(dir.file("status.txt")); })) return -1;
        return std::atoi(test::read_file(dir.file("status.txt")).c_str());
    }

    // The terminal is back in its line mode with echo.
    void expect_terminal_restored() {
        std::istringstream in(test::read_file(dir.file("stty.txt")));
        std::set<std::string> modes;
        std::string word;
        while (in >> word) {
            if (!word.empty() && word.back() == ';') word.pop_back();
            modes.insert(word);
        }
        EXPECT_TRUE(modes.count("icanon") == 1 && modes.count("-icanon") == 0) << test::read_file(dir.file("stty.txt"));
        EXPECT_TRUE(modes.count("echo") == 1 && modes.count("-echo") == 0);
    }

    test::scratch_dir dir;
    std::string profile;
};

TEST_F(TerminalWindow, ConfirmSavesTheEditedOptionsInTheProfile) {
    tmux_pane pane(dir);
    ASSERT_TRUE(pane.start(pane_command("")));
    ASSERT_TRUE(pane.shows("Verify options")) << pane.screen();
    ASSERT_TRUE(pane.shows("[ ] Source member")) << "no profile yet: the defaults";

    // The source listing on; a line count out of range is refused with the
    // focus on the number, which is then typed over.
    pane.keys("Space Tab Tab Tab 2 0 0 Enter");
    ASSERT_TRUE(pane.shows("The lines per page must be a number from 1 to 120.")) << pane.screen();
    ASSERT_TRUE(pane.shows("[x] Source member"));
    pane.keys("7 2");
    ASSERT_TRUE(pane.shows("[_72]")) << pane.screen();

    // Ten fields on, the sort sequence: a table name typed in lower case.
    pane.keys("Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab m y t a b");
    ASSERT_TRUE(pane.shows("[mytab")) << pane.screen();
    // Library, language, cache (on), refresh (now usable), save (on).
    pane.keys("Tab Tab Tab Space Tab Tab Space");
    ASSERT_TRUE(pane.shows("[x] Save the options in the profile")) << pane.screen();
    pane.keys("Enter");

    EXPECT_EQ(exit_status(), 0);
    expect_terminal_restored();
    verify_options saved{};
    ASSERT_TRUE(load_options(saved, profile));
    EXPECT_EQ(saved.source, 1);
    EXPECT_EQ(saved.linecount, 72);
    EXPECT_EQ(saved.srtseq, -1);
    EXPECT_STREQ(saved.srtseq_text, "MYTAB");
    EXPECT_EQ(saved.cache, 1);
    EXPECT_EQ(saved.refresh, 0) << "never stored";
    EXPECT_EQ(saved.save_on_confirm, 1);
    EXPECT_STREQ(saved.listing_name, "VERIFY.LST");
}

TEST_F(TerminalWindow, HelpDefaultsResetResizeAndCancel) {
    verify_options start{};
    default_options(start);
    start.xref = 1;
    start.save_on_confirm = 1;
    ASSERT_EQ(save_options(start, profile), 0);
    std::string before = test::read_file(profile);

    tmux_pane pane(dir);
    ASSERT_TRUE(pane.start(pane_command("")));
    ASSERT_TRUE(pane.shows("[x] Cross-reference")) << pane.screen();

    pane.keys("F1");
    ASSERT_TRUE(pane.shows("Source member: the verification listing")) << pane.screen();
    pane.keys("Escape");
    ASSERT_TRUE(pane.shows("< OK >")) << pane.screen();

    pane.keys("F6");
    ASSERT_TRUE(pane.shows("[ ] Cross-reference")) << pane.screen();
    pane.keys("F5");
    ASSERT_TRUE(pane.shows("[x] Cross-reference")) << pane.screen();

    pane.resize(60, 20);
    ASSERT_TRUE(pane.shows("of 80 columns and 24 lines")) << pane.screen();
    pane.resize(100, 30);
    ASSERT_TRUE(pane.shows("[x] Cross-reference")) << pane.screen();

    pane.keys("Escape");
    EXPECT_EQ(exit_status(), 1);
    expect_terminal_restored();
    EXPECT_EQ(test::read_file(profile), before) << "cancel saves nothing";
}

TEST_F(TerminalWindow, ASignalGivesTheTerminalBack) {
    tmux_pane pane(dir);
    // The inner shell becomes zelt, so its process number is zelt's.
    ASSERT_TRUE(pane.start(pane_command("sh -c 'echo $$ > pid.txt; exec \"$0\" \"$@\"'")));
    ASSERT_TRUE(pane.shows("Verify options")) << pane.screen();
    int pid = std::atoi(test::read_file(dir.file("pid.txt")).c_str());
    ASSERT_GT(pid, 1);
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EXPECT_EQ(exit_status(), 128 + SIGTERM);
    expect_terminal_restored();
    EXPECT_FALSE(test::file_exists(profile));
}

// "RPGOD" from the editor library opens the same window when the editor
// has a terminal; a confirmation verifies at once, a cancel answers 1.
TEST_F(TerminalWindow, EditorOptionsCommandOpensTheWindow) {
    std::string host = std::string(ZELT_BINARY_DIR) + "/tests/zelt_rpgod_host";
    std::string document = dir.file("PAYROLL.RPG");
    {
        tmux_pane pane(dir);
        ASSERT_TRUE(pane.start(in_pane(shell_quoted(host) + " " + shell_quoted(document) + " out.txt")));
        ASSERT_TRUE(pane.shows("[ ] Cross-reference")) << pane.screen();
        pane.keys("Tab Space Enter");
        EXPECT_EQ(exit_status(), 0);
        expect_terminal_restored();
        std::string out = test::read_file(dir.file("out.txt"));
        EXPECT_NE(out.find("result 0\nxref 1\nverify_on_confirm 1\n"), std::string::npos) << out;
        EXPECT_NE(out.find("command LIST SHOWERR \"" + dir.file("PAYROLL.EVT") + "\""), std::string::npos) << out;
        EXPECT_EQ(out.find("box "), std::string::npos) << out;
        EXPECT_FALSE(test::file_exists(profile)) << "the save box was not checked";
    }
    std::remove(dir.file("status.txt").c_str());
    tmux_pane pane(dir);
    ASSERT_TRUE(pane.start(in_pane(shell_quoted(host) + " " + shell_quoted(document) + " out.txt")));
    ASSERT_TRUE(pane.shows("Verify options")) << pane.screen();
    pane.keys("Escape");
    EXPECT_EQ(exit_status(), 0);
    std::string out = test::read_file(dir.file("out.txt"));
    EXPECT_NE(out.find("result 1\nxref 0\nverify_on_confirm 0\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("command "), std::string::npos) << "nothing verified: " << out;
}

}  // namespace
}  // namespace zelt
