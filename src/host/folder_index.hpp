// What the folders of a local host hold, listed once per process: a batch
// over thousands of members asks for the same library and source-file
// folders again and again. A folder is listed again when its modification
// time (or identity) changes, so a member added or a folder renamed is seen.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zelt::host {

// An entry's names point into the text of the listing that holds it.
struct folder_entry {
    std::string_view name;   // as on disk
    std::string_view upper;  // the name in upper case (names compare without regard to case)
    bool directory = false;  // what the entry is, a link followed
    bool regular = false;
    bool link = false;       // the entry is a symbolic link
};

struct folder_listing {
    std::vector<folder_entry> entries;  // in name order, hidden entries left out
    // The names of the entries, as on disk and in upper case, one after
    // the other: one piece of storage for a folder of thousands of members
    // instead of two for each. A listing is never copied, so the entries'
    // names stay where they point.
    std::unique_ptr<char[]> text;

    folder_listing() = default;
    folder_listing(const folder_listing&) = delete;
    folder_listing& operator=(const folder_listing&) = delete;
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
