// A real client: headless Neovim with its built-in LSP client starts
// `zelt lsp`, opens a member with known faults and reads the diagnostics
// through vim.diagnostic.get.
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
// diagnostics and writes them as JSON to $ZELT_NVIM_RESULT.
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
  vim.lsp.stop_client(client_id)
end
local f = io.open(os.getenv("ZELT_NVIM_RESULT"), "w")
f:write(vim.fn.json_encode(result))
f:close()
vim.cmd("qa!")
)lua";

TEST(NeovimClient, ShowsTheDiagnosticsOfAMemberWithKnownFaults) {
    std::string nvim = find_on_path("nvim");
    if (nvim.empty())
        GTEST_SKIP() << "Neovim (nvim) is not installed, so the test with a real LSP client cannot run; "
                        "scripts/setup test installs Debian's neovim package";

    scratch_dir dir;
    fs::create_directories(dir.file("LIB/QRPGSRC"));
    dir.write("LIB/QRPGSRC/FAULTS.rpg", "     H\n     H/SPACE 999\n     X\n" + program_end + "\n");
    dir.write("client.lua", client_script);
    for (const char* d : {"home", "config", "data", "state", "cache"}) fs::create_directories(dir.file(d));

    int status = run_bounded({nvim, "--headless", "--clean", "-n", "-i", "NONE", "-c", "luafile " + dir.file("client.lua"),
                              dir.file("LIB/QRPGSRC/FAULTS.rpg")},
                             dir.path(),
                             {{"ZELT_PROGRAM", std::string(ZELT_BINARY_DIR) + "/src/zelt"},
                              {"ZELT_NVIM_RESULT", dir.file("result.json")},
                              {"HOME", dir.file("home")},
                              {"XDG_CONFIG_HOME", dir.file("config")},
                              {"XDG_DATA_HOME", dir.file("data")},
                              {"XDG_STATE_HOME", dir.file("state")},
                              {"XDG_CACHE_HOME", dir.file("cache")}},
                             std::chrono::seconds(60), dir.file("nvim-output.txt"));
    std::string text = read_file(dir.file("result.json"));
    ASSERT_EQ(status, 0) << "Neovim did not finish in time or failed:\n" << read_file(dir.file("nvim-output.txt"));
    ASSERT_FALSE(text.empty()) << read_file(dir.file("nvim-output.txt"));
    json result = json::parse(text);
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

}  // namespace
}  // namespace zelt::test
