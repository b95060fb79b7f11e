// What a verification took from its local host: the names of the files and
// members it asked for and the workstation files of the /COPY members it
// read. The language server re-verifies an open member when one of them
// changes on disk.
#pragma once

#include <set>
#include <string>
#include <string_view>

#include "external/hrq_link.h"

namespace zelt::lsp {

struct host_dependencies {
    std::set<std::string> names;  // upper case: files (descriptions, source files) and members asked for
    std::set<std::string> paths;  // workstation files read, normalised

    // True when a change of the file at `path` can change what the run
    // found: a member or description file of a name it asked for (found or
    // not, so that a member created later is found), or a file it read.
    bool uses(const std::string& path) const;
};

// The names a workstation file can stand for on the local host: its name
// and its name without the last extension, upper case ("DATES.rpg" gives
// DATES.RPG and DATES; "CUSTMAST.json" gives CUSTMAST.JSON and CUSTMAST).
std::set<std::string> host_names_of(const std::string& path);
// An absolute, lexically normal form of a path, for comparing.
std::string normal_path(const std::string& path);

// A host request table that passes every request to another one and notes
// what was asked for. Used by one run on one thread.
class recording_host {
public:
    explicit recording_host(const HrqLink& target);
    recording_host(const recording_host&) = delete;
    recording_host& operator=(const recording_host&) = delete;

    const HrqLink* link() const { return &link_; }
    const host_dependencies& dependencies() const { return deps_; }

private:
    friend struct recording_calls;
    void note_object(std::string_view object_path);  // LIB/FILE, LIB/FILE(MEMBER), "LIB/FILE RCDNAME(...)"
    HrqLink link_{};
    HrqLink target_{};
    host_dependencies deps_;
};

}  // namespace zelt::lsp
