// Setting up a local host for a front end: the project file found by
// walking up from the verified member, command-line overrides, and the
// session made from the result.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/local_host.h"

namespace zelt::host {

inline constexpr const char* project_file_name = "zelt-host.json";
inline constexpr const char* default_system = "ZELTHOST";

// A project file (or a combination of options) that cannot be used.
class config_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct library_entry {
    std::string name;  // the library's name on the host, upper case, up to 10 characters
    std::string path;  // its folder; empty: the folder of that name under the host root
};

struct config {
    std::string host_root;               // empty: no root (only libraries with a folder of their own)
    std::vector<library_entry> libraries;  // the library list; the first entry is *CURLIB
    std::string system_name = default_system;
    int ccsid = 37;
    std::string workstation_code_page = "ISO-8859-1";
    std::array<std::string, 5> edit_codes;  // edit words of the user edit codes 5 to 9; empty: not defined
    std::string project_file;            // the project file read, empty when none
    bool implicit = false;               // no configuration: the checkout is the one library
    std::string events_layout;           // "fixed": FILEID records as host compilers write them
    std::string sort_sequence = "*HEX";  // the job's sort sequence: *HEX, *LANGIDSHR, *LANGIDUNQ, NAME, LIB/NAME
    std::string language = "ENU";        // the job's language identifier
};

// What the command line says; each value given replaces the project
// file's. Relative paths are taken from the current directory.
struct overrides {
    std::optional<std::string> project_file;  // read this file instead of searching for one
    bool no_project_file = false;             // do not search for a project file
    std::optional<std::string> host_root;
    std::optional<std::vector<std::string>> library_list;
    std::optional<std::string> current_library;  // becomes the first entry of the library list
    std::optional<std::string> system_name;
    std::optional<int> ccsid;
    std::optional<std::string> workstation_code_page;
};

// The nearest "zelt-host.json" in the member's folder or one above it;
// empty when there is none.
std::string find_project_file(const std::string& member_path);

// Reads a project file; relative paths in it are taken from its folder.
// Throws config_error.
config load_project_file(const std::string& path);

// The local host for a member: the project file's configuration when there
// is one, else the checkout holding the member (the nearest folder above it
// with a ".git", else the parent of the member's folder) as the one
// library; then the overrides. Throws config_error.
config discover_host_config(const std::string& member_path, const overrides& options = {});

// A session on a configuration, and the table a run is given.
class local_session {
public:
    explicit local_session(const config& cfg);  // throws std::bad_alloc when no session can be made
    ~local_session();
    local_session(const local_session&) = delete;
    local_session& operator=(const local_session&) = delete;

    HrqSession* get() const { return session_; }
    const HrqLink& link() const { return link_; }
    // The latest failure text of the session (an unusable description, ...).
    std::string last_error() const;
    // Makes ready what the process's sessions share for this one's
    // libraries (see HrqSessionPrepare).
    void prepare_shared() const;

private:
    HrqSession* session_ = nullptr;
    HrqLink link_{};
};

}  // namespace zelt::host
