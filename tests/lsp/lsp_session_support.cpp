#include "lsp/lsp_session_support.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "lsp/message_stream.hpp"

namespace zelt::test {

namespace clk = std::chrono;

std::string file_uri(const std::string& path) { return "file://" + path; }

std::string lines(const std::vector<std::string>& l) {
    std::string out;
    for (const std::string& s : l) out += s + "\n";
    return out;
}

std::string stmt(std::initializer_list<std::pair<int, std::string>> parts) {
    std::string line;
    for (const auto& [column, text] : parts) {
        if (line.size() < static_cast<std::size_t>(column - 1)) line.resize(static_cast<std::size_t>(column - 1), ' ');
        line.replace(static_cast<std::size_t>(column - 1), text.size(), text);
    }
    return line;
}

lsp_session::lsp_session(std::vector<std::string> args, const std::string& cwd, const std::string& stderr_path,
                         const std::vector<std::pair<std::string, std::string>>& env) {
    // The test writes to a server that may have gone: a failed write, not a signal.
    ::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("no pipes");
    std::string program = std::string(ZELT_BINARY_DIR) + "/src/zelt";
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("cannot start zelt");
    if (pid_ == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        int err = ::open(stderr_path.empty() ? "/dev/null" : stderr_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (err >= 0) ::dup2(err, 2);
        ::close(in[0]);
        ::close(in[1]);
        ::close(out[0]);
        ::close(out[1]);
        if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
        for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        argv.push_back(program.data());
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_server_ = in[1];
    from_server_ = out[0];
}

lsp_session::~lsp_session() {
    close_input();
    close_output();
    if (!status_ && !wait_exit(5s)) {
        ::kill(pid_, SIGKILL);
        int st = 0;
        ::waitpid(pid_, &st, 0);
    }
}

void lsp_session::send_raw(const std::string& bytes) {
    std::size_t done = 0;
    while (to_server_ >= 0 && done < bytes.size()) {
        ssize_t n = ::write(to_server_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void lsp_session::send(const json& message) {
    send_raw(lsp::framed(message.dump()));
}

int lsp_session::request(const std::string& method, const json& params) {
    int id = next_id_++;
    send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    return id;
}

void lsp_session::notify(const std::string& method, const json& params) {
    send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
}

bool lsp_session::take_frame() {
    std::size_t end = buffer_.find("\r\n\r\n");
    if (end == std::string::npos) return false;
    std::size_t colon = buffer_.find(':');
    if (colon == std::string::npos || colon > end) throw std::runtime_error("a frame without Content-Length");
    std::size_t length = std::stoul(buffer_.substr(colon + 1, end - colon - 1));
    if (buffer_.size() < end + 4 + length) return false;
    received_.push_back(json::parse(buffer_.substr(end + 4, length)));
    buffer_.erase(0, end + 4 + length);
    return true;
}

bool lsp_session::read_some(clk::steady_clock::time_point until) {
    if (from_server_ < 0 || eof_) return false;
    auto now = clk::steady_clock::now();
    if (now >= until) return false;
    pollfd p{from_server_, POLLIN, 0};
    int ms = static_cast<int>(clk::duration_cast<clk::milliseconds>(until - now).count()) + 1;
    int ready = ::poll(&p, 1, ms);
    if (ready <= 0) return ready < 0 && errno == EINTR;
    char chunk[65536];
    ssize_t n = ::read(from_server_, chunk, sizeof chunk);
    if (n < 0) return errno == EINTR;
    if (n == 0) {
        eof_ = true;
        return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    while (take_frame()) {
    }
    return true;
}

json lsp_session::wait_for(const std::function<bool(const json&)>& match, std::chrono::milliseconds wait,
                           std::size_t from) {
    auto until = clk::steady_clock::now() + wait;
    std::size_t checked = from;
    for (;;) {
        for (; checked < received_.size(); ++checked)
            if (match(received_[checked])) return received_[checked];
        if (!read_some(until) && (eof_ || from_server_ < 0 || clk::steady_clock::now() >= until)) return json();
    }
}

json lsp_session::response(int id, std::chrono::milliseconds wait) {
    return wait_for(
        [id](const json& m) { return m.contains("id") && m["id"] == id && !m.contains("method"); }, wait);
}

json lsp_session::diagnostics(const std::string& uri, int version, std::chrono::milliseconds wait) {
    json m = wait_for(
        [&](const json& m) {
            return m.value("method", "") == "textDocument/publishDiagnostics" && m["params"]["uri"] == uri &&
                   m["params"].value("version", -1) >= version;
        },
        wait);
    return m.is_null() ? m : m["params"];
}

json lsp_session::initialize(const std::string& folder, const json& capabilities) {
    int id = request("initialize", {{"processId", nullptr},
                                    {"rootUri", file_uri(folder)},
                                    {"workspaceFolders", json::array({{{"uri", file_uri(folder)}, {"name", "w"}}})},
                                    {"capabilities", capabilities}});
    json r = response(id);
    notify("initialized");
    return r;
}

void lsp_session::open(const std::string& uri, const std::string& text, int version) {
    notify("textDocument/didOpen",
           {{"textDocument", {{"uri", uri}, {"languageId", "rpg"}, {"version", version}, {"text", text}}}});
}

void lsp_session::change(const std::string& uri, const std::string& text, int version) {
    json params = json::object();
    params["textDocument"] = {{"uri", uri}, {"version", version}};
    params["contentChanges"] = json::array({{{"text", text}}});
    notify("textDocument/didChange", params);
}

void lsp_session::close_input() {
    if (to_server_ >= 0) ::close(to_server_);
    to_server_ = -1;
}

void lsp_session::close_output() {
    if (from_server_ >= 0) ::close(from_server_);
    from_server_ = -1;
}

std::optional<int> lsp_session::wait_exit(std::chrono::milliseconds wait, bool keep_reading) {
    if (status_) return status_;
    auto until = clk::steady_clock::now() + wait;
    for (;;) {
        int st = 0;
        pid_t r = ::waitpid(pid_, &st, WNOHANG);
        if (r == pid_) {
            status_ = WIFEXITED(st) ? WEXITSTATUS(st) : WIFSIGNALED(st) ? -WTERMSIG(st) : -1000;
            return status_;
        }
        if (r < 0 || clk::steady_clock::now() >= until) return std::nullopt;
        // Keep reading, so that a server writing to a full pipe can go on.
        if (keep_reading && from_server_ >= 0 && !eof_)
            read_some(std::min(until, clk::steady_clock::now() + 20ms));
        else
            ::usleep(10000);
    }
}

}  // namespace zelt::test
