// Fuzz target 3: the input is what an editor sends the language server.
// Input that begins with "Content-Length" is the byte stream as it stands
// (headers, bodies, truncation and all). Any other input is a list of
// message bodies, each after a blank line, framed as an editor frames them,
// with $ROOT standing for the folder of the small local host every run can
// reach (fixture_host.cpp): seeds open its members by their URIs.
//
// The server reads the stream to its end (or to exit) and must come back
// from its loop with status 0 or 1; what it wrote must be well-formed frames
// of JSON objects; and every request it read (an object with a method and a
// number or text as id, before an exit notification) must be answered once,
// and no id it was not asked.
//
//   build-fuzz/fuzz/zelt_fuzz_lsp CORPUS fuzz/seeds/lsp
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "fixture_host.hpp"
#include "fuzz_support.hpp"
#include "host/file_descriptions.hpp"
#include "lsp/language_server.hpp"
#include "lsp/message_stream.hpp"

namespace {

using json = nlohmann::json;
using zelt::fuzz::fail;
using zelt::lsp::message_reader;

struct workspace {
    zelt::lsp::server_settings settings;
    std::string root_uri;

    workspace() {
        const std::string& root = zelt::fuzz::scratch_root();
        zelt::fuzz::write_fixture_library(root);
        root_uri = "file://" + root;
        settings.debounce_ms = 0;
        settings.jobs = 1;
        settings.settle_before_requests = true;
        settings.log_to_stderr = false;  // a line for nearly every input would bury the fuzzer's own
        settings.catalog = zelt::fuzz::catalog();
        settings.host.no_project_file = true;
        settings.host.host_root = root;
        settings.host.library_list = std::vector<std::string>{"FUZZLIB"};
        settings.host.system_name = "FUZZHOST";
    }
};

// The stream the server reads, from the fuzzer's bytes.
std::string stream_of(std::string_view input, const std::string& root_uri) {
    if (input.substr(0, 14) == "Content-Length") return std::string(input);
    std::string stream;
    for (std::size_t from = 0; from <= input.size();) {
        std::size_t blank = input.find("\n\n", from);
        std::string_view piece = input.substr(from, blank == std::string_view::npos ? std::string_view::npos : blank - from);
        std::string body;
        for (std::size_t at = 0; at < piece.size();) {
            std::size_t mark = piece.find("$ROOT", at);
            body.append(piece.substr(at, mark == std::string_view::npos ? std::string_view::npos : mark - at));
            if (mark == std::string_view::npos) break;
            body += root_uri;
            at = mark + 5;
        }
        if (!body.empty()) stream += zelt::lsp::framed(body);
        if (blank == std::string_view::npos) break;
        from = blank + 2;
    }
    return stream;
}

// How many answers each id is owed: the requests among the frames the
// server reads, up to its exit. Ids as JSON text ("1" and 1 are two).
std::map<std::string, int> owed_answers(const std::string& stream) {
    std::map<std::string, int> owed;
    message_reader reader = message_reader::from_bytes(stream);
    for (;;) {
        message_reader::frame f = reader.next();
        if (f.kind == message_reader::status::end) break;
        if (f.kind != message_reader::status::message) continue;
        if (!zelt::host::json_depth_within(f.body, zelt::lsp::max_message_depth)) continue;
        json m = json::parse(f.body, nullptr, false);
        if (m.is_discarded() || !m.is_object()) continue;
        if (!m.contains("id")) {
            if (m.contains("method") && m["method"] == "exit") break;
            continue;
        }
        const json& id = m["id"];
        if (!id.is_string() && !id.is_number_integer()) continue;  // answered, with a null id
        // An answer to one of the server's own requests is not answered.
        if (!m.contains("method") && (m.contains("result") || m.contains("error"))) continue;
        ++owed[id.dump()];
    }
    return owed;
}

int memory_file(const char* name, std::string_view bytes) {
    int fd = ::memfd_create(name, 0);
    if (fd < 0) fail("cannot make a memory file");
    for (std::size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) fail("cannot fill a memory file");
        done += static_cast<std::size_t>(n);
    }
    if (::lseek(fd, 0, SEEK_SET) != 0) fail("cannot rewind a memory file");
    return fd;
}

std::string contents_of(int fd) {
    std::string bytes;
    if (::lseek(fd, 0, SEEK_SET) != 0) fail("cannot rewind the server's output");
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(n));
    return bytes;
}

void check_answers(const std::string& output, const std::map<std::string, int>& owed) {
    std::map<std::string, int> answered;
    message_reader reader = message_reader::from_bytes(output);
    for (;;) {
        message_reader::frame f = reader.next();
        if (f.kind == message_reader::status::end) break;
        if (f.kind != message_reader::status::message) fail("the server wrote a bad frame: " + f.error);
        json m = json::parse(f.body, nullptr, false);
        if (m.is_discarded() || !m.is_object()) fail("the server wrote a frame that is no JSON object: " + f.body);
        if (m.contains("method") || !m.contains("id")) continue;  // a notification or a request of its own
        if (!m.contains("result") && !m.contains("error")) fail("an answer without result or error: " + f.body);
        if (m["id"].is_null()) continue;
        ++answered[m["id"].dump()];
    }
    for (const auto& [id, count] : owed) {
        auto it = answered.find(id);
        int got = it == answered.end() ? 0 : it->second;
        if (got != count)
            fail("request " + id + " was asked " + std::to_string(count) + " times and answered " + std::to_string(got));
    }
    for (const auto& [id, count] : answered)
        if (owed.find(id) == owed.end()) fail("an answer to " + id + ", which was never asked");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static workspace ws;
    std::string stream = stream_of(std::string_view(reinterpret_cast<const char*>(data), size), ws.root_uri);
    int in = memory_file("lsp-input", stream);
    int out = memory_file("lsp-output", "");
    int status = -1;
    {
        zelt::lsp::language_server server(in, out, ws.settings);
        status = server.run();
    }
    if (status != 0 && status != 1) fail("the server ended with status " + std::to_string(status));
    check_answers(contents_of(out), owed_answers(stream));
    ::close(in);
    ::close(out);
    return 0;
}
