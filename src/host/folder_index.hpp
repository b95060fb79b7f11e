// What the folders of a local host hold, listed once per process: a batch
// over thousands of members asks for the same library and source-file
// folders again and again. A folder is listed again when its modification
// time (or identity) changes, so a member added or a folder renamed is seen.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zelt::host {

struct folder_entry {
    std::string name;   // as on disk
    std::string upper;  // the name in upper case (names compare without regard to case)
    bool directory = false;  // what the entry is, a link followed
    bool regular = false;
    bool link = false;       // the entry is a symbolic link
};

struct folder_listing {
    std::vector<folder_entry> entries;  // in name order, hidden entries left out
};

// The listings one user of the index has taken and trusts for its own
// lifetime: a session of the local host serves one run, so each folder is
// checked on disk once per run instead of at every lookup.
class folder_memo {
public:
    std::shared_ptr<const folder_listing> find(const std::string& dir) const;
    void keep(const std::string& dir, std::shared_ptr<const folder_listing> listing);

private:
    std::unordered_map<std::string, std::shared_ptr<const folder_listing>> taken_;
};

// While a scope lives, list_folder on its thread answers from `memo` first.
class folder_memo_scope {
public:
    explicit folder_memo_scope(folder_memo* memo);
    ~folder_memo_scope();
    folder_memo_scope(const folder_memo_scope&) = delete;
    folder_memo_scope& operator=(const folder_memo_scope&) = delete;

private:
    folder_memo* previous_;
};

// The listing of `dir` (empty when it cannot be read). Thread safe.
std::shared_ptr<const folder_listing> list_folder(const std::string& dir);

// How many folders have been read from disk so far in this process.
unsigned long folders_listed();

}  // namespace zelt::host
