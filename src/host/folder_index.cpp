#include "host/folder_index.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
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

// A folder one thread is listing: the others that find it in the same
// state wait for that listing instead of reading the folder too (the runs
// at the start of a batch all ask for the same folders at once).
struct listing_under_way {
    folder_stamp stamp;
    bool finished = false;
    std::shared_ptr<const folder_listing> listing;  // null when it failed
};
std::condition_variable listing_done;  // with index_lock
std::unordered_map<std::string, std::shared_ptr<listing_under_way>>& listings_under_way() {
    static process_cache<std::unordered_map<std::string, std::shared_ptr<listing_under_way>>> table;
    return table.get();
}
std::atomic<unsigned long> listed{0};

// A name's first eight bytes as one number that orders as the bytes do:
// most names of a folder differ within them, so sorting compares numbers.
uint64_t leading_bytes(std::string_view name) {
    uint64_t key = 0;
    for (std::size_t i = 0; i < 8; ++i)
        key = key << 8 | (i < name.size() ? static_cast<unsigned char>(name[i]) : 0u);
    return key;
}

std::shared_ptr<const folder_listing> read_folder(const std::string& dir) {
    auto listing = std::make_shared<folder_listing>();
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr) return listing;
    ++listed;
    std::string path = dir;
    if (!path.empty() && path.back() != '/') path += '/';
    const std::size_t base = path.size();
    // The names are gathered into one text first and sorted by a small
    // record each; the entries are made once, in order.
    struct found {
        uint64_t key;
        uint32_t at;  // in `names`
        uint32_t size;
        bool directory, regular, link;
    };
    std::string names;
    std::vector<found> all;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.' || e->d_name[0] == '\0') continue;
        found f{0, 0, 0, false, false, false};
        if (e->d_type == DT_DIR) {
            f.directory = true;
        } else if (e->d_type == DT_REG) {
            f.regular = true;
        } else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            path.resize(base);
            path += e->d_name;
            struct stat st {};
            if (e->d_type == DT_UNKNOWN && ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) f.link = true;
            if (e->d_type == DT_LNK) f.link = true;
            if (::stat(path.c_str(), &st) == 0) {
                f.directory = S_ISDIR(st.st_mode);
                f.regular = S_ISREG(st.st_mode);
            }
        }
        if (!f.directory && !f.regular) continue;
        std::string_view name(e->d_name);
        f.key = leading_bytes(name);
        f.at = static_cast<uint32_t>(names.size());
        f.size = static_cast<uint32_t>(name.size());
        names += name;
        all.push_back(f);
    }
    ::closedir(d);
    auto name_of = [&](const found& f) { return std::string_view(names).substr(f.at, f.size); };
    // With the same first eight bytes (or the same shorter name) the rest decides.
    auto rest_of = [&](const found& f) { return name_of(f).substr(std::min<std::size_t>(f.size, 8)); };
    std::sort(all.begin(), all.end(), [&](const found& a, const found& b) {
        return a.key != b.key ? a.key < b.key : rest_of(a) < rest_of(b);
    });
    listing->text = std::make_unique<char[]>(2 * names.size() + 1);
    char* out = listing->text.get();
    listing->entries.reserve(all.size());
    for (const found& f : all) {
        std::string_view name = name_of(f);
        std::copy(name.begin(), name.end(), out);
        std::transform(name.begin(), name.end(), out + f.size, [](char c) { return ascii_upper(c); });
        listing->entries.push_back(folder_entry{std::string_view(out, f.size), std::string_view(out + f.size, f.size),
                                                f.directory, f.regular, f.link});
        out += 2 * f.size;
    }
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
    auto& under_way = listings_under_way();
    std::shared_ptr<listing_under_way> mine;
    {
        std::unique_lock<std::mutex> hold(index_lock);
        auto found = index.find(dir);
        if (found != index.end() && found->second.stamp == stamp) return found->second.listing;
        auto other = under_way.find(dir);
        if (other != under_way.end() && other->second->stamp == stamp) {
            std::shared_ptr<listing_under_way> theirs = other->second;
            listing_done.wait(hold, [&] { return theirs->finished; });
            if (theirs->listing != nullptr) return theirs->listing;
        } else {
            mine = std::make_shared<listing_under_way>();
            mine->stamp = stamp;
            under_way[dir] = mine;
        }
    }
    // Listed outside the lock; those waiting for it are told when it is
    // done, or when it failed (then each lists the folder itself).
    auto finish = [&](std::shared_ptr<const folder_listing> listing) {
        std::lock_guard<std::mutex> hold(index_lock);
        if (mine != nullptr) {
            // Told first: keeping the listing below may fail for want of storage.
            mine->listing = listing;
            mine->finished = true;
            auto it = under_way.find(dir);
            if (it != under_way.end() && it->second == mine) under_way.erase(it);
            listing_done.notify_all();
        }
        if (listing != nullptr) {
            if (index.size() >= max_folders) index.clear();
            index[dir] = indexed_folder{stamp, listing};
        }
    };
    std::shared_ptr<const folder_listing> listing;
    try {
        listing = read_folder(dir);
    } catch (...) {
        finish(nullptr);
        throw;
    }
    finish(listing);
    return listing;
}

}  // namespace

unsigned long folders_listed() { return listed.load(); }

}  // namespace zelt::host
