// What the folders of a local host hold, listed once per process: a batch
// over thousands of members asks for the same library and source-file
// folders again and again. A folder is listed again when its modification
// time (or identity) changes, so a member added or a folder renamed is seen.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace zelt::host {

struct folder_entry {
    std::string name;   // as on disk
    std::string upper;  // the name in upper case (names compare without regard to case)
    bool directory = false;
    bool regular = false;
};

struct folder_listing {
    std::vector<folder_entry> entries;  // in name order, hidden entries left out
};

// The listing of `dir` (empty when it cannot be read). Thread safe.
std::shared_ptr<const folder_listing> list_folder(const std::string& dir);

// How many folders have been read from disk so far in this process.
unsigned long folders_listed();

}  // namespace zelt::host
