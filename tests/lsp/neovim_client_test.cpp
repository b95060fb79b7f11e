// A real client: headless Neovim with its built-in LSP client starts
// `zelt lsp`, opens a member with known faults, reads the diagnostics
// through vim.diagnostic.get and jumps to a definition.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>

#include <nlohmann/json.hpp>

#include "support/run_fixture.hpp"

namespace zelt::test {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

std::string find_on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        std::size_t colon = dirs.find(':', start);
        std::string dir = dirs.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        if (!dir.empty()) {
            std::string candidate = dir + "/" + program;
            if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return {};
}

// Runs the program in `cwd` with `env` added; kills it when it is not done
// within `limit`. Answers its exit status, or -1 when it had to be killed.
int run_bounded(const std::vector<std::string>& argv, const std::string& cwd,
                const std::vector<std::pair<std::string, std::string>>& env, std::chrono::seconds limit,
                const std::string& output) {
    pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(cwd.c_str()) != 0) ::_exit(126);
        for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        int null_in = ::open("/dev/null", O_RDONLY);
        int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (null_in >= 0) ::dup2(null_in, 0);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        ::setpgid(0, 0);  // its own group: the server it starts goes with it
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    auto until = std::chrono::steady_clock::now() + limit;
    for (;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (std::chrono::steady_clock::now() >= until) {
            ::kill(-pid, SIGKILL);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Starts the client on the current buffer, waits a bounded time for its
// diagnostics, and with $ZELT_NVIM_JUMP ("row,col": 1-based row, 0-based
// column) puts the cursor there, asks for the definition and waits a
// bounded time for the cursor to move; writes what it saw as JSON to
// $ZELT_NVIM_RESULT.
constexpr const char* client_script = R"lua(
local bufnr = vim.api.nvim_get_current_buf()
local client_id = vim.lsp.start_client({
  name = "zelt",
  cmd = { os.getenv("ZELT_PROGRAM"), "lsp", "--debounce", "20" },
  root_dir = vim.fn.getcwd(),
})
local result = { started = client_id ~= nil, diagnostics = {} }
if client_id then
  vim.lsp.buf_attach_client(bufnr, client_id)
  result.arrived = vim.wait(15000, function() return #vim.diagnostic.get(bufnr) > 0 end, 20)
  for _, d in ipairs(vim.diagnostic.get(bufnr)) do
    table.insert(result.diagnostics, {
      lnum = d.lnum, col = d.col, end_col = d.end_col, code = d.code, severity = d.severity, source = d.source,
    })
  end
  local jump = os.getenv("ZELT_NVIM_JUMP")
  if jump and result.arrived then
    local row, col = jump:match("(%d+),(%d+)")
    row, col = tonumber(row), tonumber(col)
    vim.api.nvim_win_set_cursor(0, { row, col })
    vim.lsp.buf.definition()
    result.jumped = vim.wait(10000, function() return vim.api.nvim_win_get_cursor(0)[1] ~= row end, 20)
    local cursor = vim.api.nvim_win_get_cursor(0)
    result.cursor = { row = cursor[1], col = cursor[2] }
  end
  vim.lsp.stop_client(client_id)
end
local f = io.open(os.getenv("ZELT_NVIM_RESULT"), "w")
f:write(vim.fn.json_encode(result))
f:close()
vim.cmd("qa!")
)lua";

// Headless Neovim on a member in a scratch library, with the client
// script; answers what the script wrote, or fails the test.
struct neovim_run {
    scratch_dir dir;
    std::string output;
    json result;
};

std::string neovim_program() { return find_on_path("nvim"); }

constexpr const char* no_neovim =
    "Neovim (nvim) is not installed, so the test with a real LSP client cannot run; "
    "scripts/setup test installs Debian's neovim package";

void run_neovim(neovim_run& run, const std::string& member, const std::string& jump = "") {
    scratch_dir& dir = run.dir;
    fs::create_directories(dir.file("LIB/QRPGSRC"));
    dir.write("LIB/QRPGSRC/MEMBER.rpg", member);
    dir.write("client.lua", client_script);
    for (const char* d : {"home", "config", "data", "state", "cache"}) fs::create_directories(dir.file(d));
    std::vector<std::pair<std::string, std::string>> env = {{"ZELT_PROGRAM", std::string(ZELT_BINARY_DIR) + "/src/zelt"},
                                                            {"ZELT_NVIM_RESULT", dir.file("result.json")},
                                                            {"HOME", dir.file("home")},
                                                            {"XDG_CONFIG_HOME", dir.file("config")},
                                                            {"XDG_DATA_HOME", dir.file("data")},
                                                            {"XDG_STATE_HOME", dir.file("state")},
                                                            {"XDG_CACHE_HOME", dir.file("cache")}};
    if (!jump.empty()) env.emplace_back("ZELT_NVIM_JUMP", jump);
    int status = run_bounded({neovim_program(), "--headless", "--clean", "-n", "-i", "NONE", "-c",
                              "luafile " + dir.file("client.lua"), dir.file("LIB/QRPGSRC/MEMBER.rpg")},
                             dir.path(), env, std::chrono::seconds(60), dir.file("nvim-output.txt"));
    run.output = read_file(dir.file("nvim-output.txt"));
    std::string text = read_file(dir.file("result.json"));
    ASSERT_EQ(status, 0) << "Neovim did not finish in time or failed:\n" << run.output;
    ASSERT_FALSE(text.empty()) << run.output;
    run.result = json::parse(text, nullptr, false);
    ASSERT_FALSE(run.result.is_discarded()) << text;
}

TEST(NeovimClient, ShowsTheDiagnosticsOfAMemberWithKnownFaults) {
    if (neovim_program().empty()) GTEST_SKIP() << no_neovim;
    neovim_run run;
    run_neovim(run, "     H\n     H/SPACE 999\n     X\n" + program_end + "\n");
    if (HasFatalFailure()) return;
    const json& result = run.result;
    std::string text = result.dump();
    ASSERT_EQ(result["started"], true) << text;
    ASSERT_EQ(result["arrived"], true) << "no diagnostics within the wait: " << text;

    std::map<std::string, json> by_code;
    for (const json& d : result["diagnostics"]) by_code[d["code"].get<std::string>()] = d;
    ASSERT_EQ(by_code.size(), 2u) << text;
    const json& space = by_code["GRP0031"];
    EXPECT_EQ(space["lnum"], 1);
    EXPECT_EQ(space["col"], 13);
    EXPECT_EQ(space["end_col"], 16);
    EXPECT_EQ(space["severity"], 1);  // vim.diagnostic.severity.ERROR
    EXPECT_EQ(space["source"], "zelt");
    const json& order = by_code["GRP0009"];
    EXPECT_EQ(order["lnum"], 2);
    EXPECT_EQ(order["col"], 5);
}

TEST(NeovimClient, JumpsToADefinition) {
    if (neovim_program().empty()) GTEST_SKIP() << no_neovim;
    neovim_run run;
    // N is defined by the Z-ADD on row 3 (its result with a length) and
    // used as the result of the ADD on row 4.
    run_neovim(run,
               "     H\n"
               "     H/SPACE 999\n"
               "     C                     Z-ADD1         N       10\n"
               "     C                     ADD  1         N\n" +
                   program_end + "\n",
               "4,42");
    if (HasFatalFailure()) return;
    const json& result = run.result;
    std::string text = result.dump();
    ASSERT_EQ(result["started"], true) << text;
    ASSERT_EQ(result["arrived"], true) << "no diagnostics within the wait: " << text;
    bool space = false;
    for (const json& d : result["diagnostics"])
        if (d["code"] == "GRP0031") {
            space = true;
            EXPECT_EQ(d["lnum"], 1);
            EXPECT_EQ(d["col"], 13);
        }
    EXPECT_TRUE(space) << text;
    ASSERT_EQ(result["jumped"], true) << "the cursor did not move to the definition in time: " << text << "\n"
                                      << run.output;
    EXPECT_EQ(result["cursor"]["row"], 3);
    EXPECT_EQ(result["cursor"]["col"], 42);
}

}  // namespace
}  // namespace zelt::test
