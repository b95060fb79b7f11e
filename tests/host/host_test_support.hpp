// Helpers of the host tests: a temporary folder tree and sessions on it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/local_host.h"

namespace zelt::test {

// The local host the tests share (tests/host/data/root).
inline std::filesystem::path test_host_root() { return std::filesystem::path(ZELT_TEST_DIR) / "host/data/root"; }

// A folder under the system's temporary folder, removed with everything in it.
class temp_tree {
public:
    temp_tree() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zelt-host-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) != nullptr) root_ = buffer.data();
    }
    ~temp_tree() {
        std::error_code ec;
        if (!root_.empty()) std::filesystem::remove_all(root_, ec);
    }
    temp_tree(const temp_tree&) = delete;
    temp_tree& operator=(const temp_tree&) = delete;

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path path(std::string_view relative) const { return root_ / std::string(relative); }

    std::filesystem::path folder(std::string_view relative) const {
        std::filesystem::create_directories(path(relative));
        return path(relative);
    }
    std::filesystem::path file(std::string_view relative, std::string_view content) const {
        std::filesystem::path p = path(relative);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        return p;
    }

private:
    std::filesystem::path root_;
};

struct session_closer {
    void operator()(HrqSession* s) const { HrqSessionClose(s); }
};
using session_ptr = std::unique_ptr<HrqSession, session_closer>;

// A session on `root` with the given library list (names under the root).
inline session_ptr open_session(const std::string& root, const std::vector<std::string>& libraries,
                                const char* system_name = nullptr, const char* code_page = nullptr) {
    std::vector<HrqLibrary> libs;
    for (const std::string& name : libraries) libs.push_back({name.c_str(), nullptr});
    HrqSessionConfig config{};
    config.host_root = root.c_str();
    config.libraries = libs.data();
    config.library_count = libs.size();
    config.system_name = system_name;
    config.workstation_code_page = code_page;
    return session_ptr(HrqSessionOpen(&config));
}

inline session_ptr open_test_host() { return open_session(test_host_root().string(), {"APPLIB", "QGPL"}, "TESTHOST"); }

// The records of a description request ("LIB/FILE RCDNAME(...) ..."); `rc`
// gets the open's return code.
inline std::vector<std::string> request_records(HrqSession* s, const std::string& text, uint16_t* rc = nullptr,
                                                uint16_t size = 400) {
    HrqHandle h{};
    uint16_t code = HrqOpen(s, "", HRQ_OPEN_DESCRIPTION, HRQ_OPEN_FIELDS, text.c_str(), &h);
    if (rc != nullptr) *rc = code;
    std::vector<std::string> records;
    if (code != HRQ_RC_OK) return records;
    std::vector<char> buffer(size);
    for (;;) {
        uint16_t length = 0;
        if (HrqRead(s, &h, buffer.data(), size, &length) != HRQ_RC_OK) break;
        records.emplace_back(buffer.data(), length);
    }
    HrqClose(s, &h);
    return records;
}

inline std::string last_error(HrqSession* s) {
    char buffer[1024];
    HrqSessionLastError(s, buffer, sizeof buffer);
    return buffer;
}

}  // namespace zelt::test
