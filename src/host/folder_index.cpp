#include "host/folder_index.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <ctime>
#include <mutex>
#include <unordered_map>

#include "host/process_cache.hpp"
#include "util/text.hpp"

namespace zelt::host {

namespace {

// More folders than any source library has; past it the index starts over
// rather than grow without bound.
constexpr std::size_t max_folders = 200000;

struct folder_stamp {
    dev_t device = 0;
    ino_t inode = 0;
    struct timespec modified {};
    bool operator==(const folder_stamp& o) const {
        return device == o.device && inode == o.inode && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec;
    }
};

struct indexed_folder {
    folder_stamp stamp;
    std::shared_ptr<const folder_listing> listing;
};

std::mutex index_lock;
std::unordered_map<std::string, indexed_folder>& folder_table() {
    static process_cache<std::unordered_map<std::string, indexed_folder>> table;
    return table.get();
}
std::atomic<unsigned long> listed{0};

std::shared_ptr<const folder_listing> read_folder(const std::string& dir) {
    auto listing = std::make_shared<folder_listing>();
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return listing;
    ++listed;
    std::string path = dir;
    if (!path.empty() && path.back() != '/') path += '/';
    const std::size_t base = path.size();
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.' || e->d_name[0] == '\0') continue;
        folder_entry entry;
        entry.name = e->d_name;
        if (e->d_type == DT_DIR) {
            entry.directory = true;
        } else if (e->d_type == DT_REG) {
            entry.regular = true;
        } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            path.resize(base);
            path += e->d_name;
            struct stat st {};
            if (e->d_type == DT_UNKNOWN && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) entry.link = true;
            if (e->d_type == DT_LNK) entry.link = true;
            if (::stat(path.c_str(), &st) == 0) {
                entry.directory = S_ISDIR(st.st_mode);
                entry.regular = S_ISREG(st.st_mode);
            }
        }
        if (!entry.directory && !entry.regular) continue;
        entry.upper = ascii_upper(entry.name);
        listing->entries.push_back(std::move(entry));
    }
    ::closedir(d);
    std::sort(listing->entries.begin(), listing->entries.end(),
              [](const folder_entry& a, const folder_entry& b) { return a.name < b.name; });
    return listing;
}

// A folder changed in the last moments may change again within the
// resolution of its file system's clock without a new modification time:
// its listing is not trusted until it has been quiet for a while.
bool recently_changed(const struct timespec& modified) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec - modified.tv_sec < 3;
}

thread_local folder_memo* current_memo = nullptr;

std::shared_ptr<const folder_listing> list_folder_on_disk(const std::string& dir);

}  // namespace

std::shared_ptr<const folder_listing> folder_memo::find(const std::string& dir) const {
    auto it = taken_.find(dir);
    return it == taken_.end() ? nullptr : it->second;
}

void folder_memo::keep(const std::string& dir, std::shared_ptr<const folder_listing> listing) {
    taken_[dir] = std::move(listing);
}

folder_memo_scope::folder_memo_scope(folder_memo* memo) : previous_(current_memo) { current_memo = memo; }
folder_memo_scope::~folder_memo_scope() { current_memo = previous_; }

std::shared_ptr<const folder_listing> list_folder(const std::string& dir) {
    folder_memo* memo = current_memo;
    if (memo != nullptr) {
        if (std::shared_ptr<const folder_listing> known = memo->find(dir)) return known;
    }
    std::shared_ptr<const folder_listing> listing = list_folder_on_disk(dir);
    if (memo != nullptr) memo->keep(dir, listing);
    return listing;
}

namespace {

std::shared_ptr<const folder_listing> list_folder_on_disk(const std::string& dir) {
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return std::make_shared<folder_listing>();
    folder_stamp stamp{st.st_dev, st.st_ino, st.st_mtim};
    if (recently_changed(st.st_mtim)) return read_folder(dir);
    auto& index = folder_table();
    {
        std::lock_guard<std::mutex> hold(index_lock);
        auto found = index.find(dir);
        if (found != index.end() && found->second.stamp == stamp) return found->second.listing;
    }
    // Listed outside the lock: another thread may list the same folder at
    // the same time, which costs a listing and changes nothing.
    std::shared_ptr<const folder_listing> listing = read_folder(dir);
    std::lock_guard<std::mutex> hold(index_lock);
    if (index.size() >= max_folders) index.clear();
    index[dir] = indexed_folder{stamp, listing};
    return listing;
}

}  // namespace

unsigned long folders_listed() { return listed.load(); }

}  // namespace zelt::host
