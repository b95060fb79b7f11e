// Drives `zelt lsp` as an editor does: a child process on a pair of pipes,
// messages with Content-Length framing, waits that are always bounded.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace zelt::test {

using json = nlohmann::json;
using namespace std::chrono_literals;

// Every wait of these tests: long enough for a slow machine, short enough
// that a hang fails the test instead of the suite.
inline constexpr std::chrono::milliseconds bounded_wait = 20s;

class lsp_session {
public:
    // Starts build/src/zelt with `args` in folder `cwd`, with the variables
    // of `env` set; its standard error goes to `stderr_path` (or nowhere).
    explicit lsp_session(std::vector<std::string> args = {"lsp", "--debounce", "20"}, const std::string& cwd = "",
                         const std::string& stderr_path = "",
                         const std::vector<std::pair<std::string, std::string>>& env = {});
    ~lsp_session();
    lsp_session(const lsp_session&) = delete;
    lsp_session& operator=(const lsp_session&) = delete;

    void send(const json& message);
    void send_raw(const std::string& bytes);  // exactly these bytes
    // Sends a request and returns its id.
    int request(const std::string& method, const json& params = json::object());
    void notify(const std::string& method, const json& params = json::object());

    // The answer to request `id`; null json when none came in time.
    json response(int id, std::chrono::milliseconds wait = bounded_wait);
    // The first message (seen before or arriving) that satisfies `match`,
    // after the `from`-th message received.
    json wait_for(const std::function<bool(const json&)>& match, std::chrono::milliseconds wait = bounded_wait,
                  std::size_t from = 0);
    // The diagnostics published for `uri` at `version` or later.
    json diagnostics(const std::string& uri, int version, std::chrono::milliseconds wait = bounded_wait);

    // initialize with the folder as workspace, then initialized.
    json initialize(const std::string& folder, const json& capabilities = json::object());
    void open(const std::string& uri, const std::string& text, int version = 1);
    void change(const std::string& uri, const std::string& text, int version);

    const std::vector<json>& received() const { return received_; }
    void close_input();   // the client's end of the server's standard input
    void close_output();  // the client stops reading
    // The exit status, -signal when it was killed by a signal, nullopt when
    // it has not ended in time. Reads what the server sends meanwhile,
    // unless `keep_reading` is false (a client that stopped reading).
    std::optional<int> wait_exit(std::chrono::milliseconds wait = bounded_wait, bool keep_reading = true);

private:
    bool read_some(std::chrono::steady_clock::time_point until);
    bool take_frame();

    pid_t pid_ = -1;
    int to_server_ = -1;
    int from_server_ = -1;
    int next_id_ = 1;
    std::string buffer_;
    std::vector<json> received_;
    std::optional<int> status_;
    bool eof_ = false;
};

// A file: URI for a path.
std::string file_uri(const std::string& path);

// A statement with each text starting at its column.
std::string stmt(std::initializer_list<std::pair<int, std::string>> parts);

// A document's text: the lines, each ended by a line feed.
std::string lines(const std::vector<std::string>& l);

}  // namespace zelt::test
