#include "host/dds_cache.hpp"

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <functional>
#include <mutex>
#include <unordered_map>

#include "host/process_cache.hpp"

namespace zelt::host {

namespace {

// More entries than this and the cache starts afresh (each shard on its
// own share), so that a process that sees ever new members does not grow
// without end.
constexpr std::size_t max_entries = 20000;

struct entry {
    file_stamp stamp;
    std::vector<file_dependency> dependencies;
    std::shared_ptr<const file_description> description;
    std::string failure;  // why it could not be compiled (no description then)
};

// Entries are shared, never changed once made: a reader takes its own
// reference under the lock and looks at it after, so that many runs at
// once hold the lock only for a lookup. The entries are spread over shards
// by key, each with its own lock, so that the runs of a batch, which look
// descriptions up all the time, seldom wait for one another.
struct cache_shard {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<const entry>> entries;
    std::unordered_map<std::string, std::shared_ptr<const entry>> failures;
};

constexpr std::size_t shard_count = 16;
constexpr std::size_t max_shard_entries = max_entries / shard_count;

struct cache {
    std::array<cache_shard, shard_count> shards;
};

cache& the_cache() {
    static process_cache<cache> c;
    return c.get();
}

cache_shard& shard_of(const std::string& key) {
    return the_cache().shards[std::hash<std::string>{}(key) % shard_count];
}

std::atomic<uint64_t> compilations{0};
std::atomic<uint64_t> indexes_made{0};

}  // namespace

std::optional<file_stamp> stamp_of(const std::filesystem::path& path) { return stamp_of(path.c_str()); }

std::optional<file_stamp> stamp_of(const char* path) {
    struct stat st {};
    if (::stat(path, &st) != 0) return std::nullopt;
    file_stamp s;
    s.device = static_cast<uint64_t>(st.st_dev);
    s.inode = static_cast<uint64_t>(st.st_ino);
    s.size = static_cast<uint64_t>(st.st_size);
    s.seconds = static_cast<int64_t>(st.st_mtim.tv_sec);
    s.nanoseconds = static_cast<int64_t>(st.st_mtim.tv_nsec);
    return s;
}

bool unchanged(const std::vector<file_dependency>& dependencies) {
    for (const file_dependency& d : dependencies) {
        std::optional<file_stamp> now = stamp_of(d.path.c_str());
        if (!now || !(*now == d.stamp)) return false;
    }
    return true;
}

std::shared_ptr<const file_description> cached_description(const std::string& key, const file_stamp& stamp,
                                                           std::vector<file_dependency>& dependencies) {
    std::shared_ptr<const entry> found;
    {
        cache_shard& c = shard_of(key);
        std::lock_guard<std::mutex> lock(c.mutex);
        auto it = c.entries.find(key);
        if (it == c.entries.end() || !(it->second->stamp == stamp)) return nullptr;
        found = it->second;
    }
    // The files it was made from are looked at outside the lock.
    if (!unchanged(found->dependencies)) return nullptr;
    dependencies = found->dependencies;
    return found->description;
}

std::optional<std::string> cached_failure(const std::string& key, const file_stamp& stamp,
                                          std::vector<file_dependency>& dependencies) {
    std::shared_ptr<const entry> found;
    {
        cache_shard& c = shard_of(key);
        std::lock_guard<std::mutex> lock(c.mutex);
        auto it = c.failures.find(key);
        if (it == c.failures.end() || !(it->second->stamp == stamp)) return std::nullopt;
        found = it->second;
    }
    if (!unchanged(found->dependencies)) return std::nullopt;
    dependencies = found->dependencies;
    return found->failure;
}

void cache_failure(const std::string& key, const file_stamp& stamp, std::vector<file_dependency> dependencies,
                   std::string why) {
    auto made = std::make_shared<const entry>(entry{stamp, std::move(dependencies), nullptr, std::move(why)});
    cache_shard& c = shard_of(key);
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.failures.size() >= max_shard_entries && c.failures.find(key) == c.failures.end()) c.failures.clear();
    c.failures[key] = std::move(made);
}

void cache_description(const std::string& key, const file_stamp& stamp, std::vector<file_dependency> dependencies,
                       std::shared_ptr<const file_description> description) {
    auto made = std::make_shared<const entry>(entry{stamp, std::move(dependencies), std::move(description), {}});
    cache_shard& c = shard_of(key);
    std::lock_guard<std::mutex> lock(c.mutex);
    if (c.entries.size() >= max_shard_entries && c.entries.find(key) == c.entries.end()) c.entries.clear();
    c.entries[key] = std::move(made);
}

void clear_description_cache() {
    for (cache_shard& c : the_cache().shards) {
        std::lock_guard<std::mutex> lock(c.mutex);
        c.entries.clear();
        c.failures.clear();
    }
}

uint64_t dds_compilations() { return compilations.load(); }
void note_dds_compilation() { compilations.fetch_add(1); }
uint64_t member_indexes_made() { return indexes_made.load(); }
void note_member_index_made() { indexes_made.fetch_add(1); }

}  // namespace zelt::host
