// The descriptions compiled from DDS members, kept for the whole process:
// a member is compiled once while it and every file it was compiled from
// stay unchanged (same size and modification time). Several sessions, in
// several threads, share the cache.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/file_descriptions.hpp"

namespace zelt::host {

// What tells that a file has changed.
struct file_stamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t seconds = 0;      // modification time
    int64_t nanoseconds = 0;

    bool operator==(const file_stamp&) const = default;
};

// The stamp of a file (symbolic links followed); nothing when it cannot be
// looked at.
std::optional<file_stamp> stamp_of(const std::filesystem::path& path);
std::optional<file_stamp> stamp_of(const char* path);

// A file a description was made from.
struct file_dependency {
    std::string path;
    file_stamp stamp;

    bool operator==(const file_dependency&) const = default;
};

// Whether every file still has the stamp it had (a file that is gone has
// changed).
bool unchanged(const std::vector<file_dependency>& dependencies);

// The compiled description of a member, when the cache holds one for `key`
// made from the member as it is (`stamp`) and from files that are all
// unchanged; `dependencies` then gets those files.
std::shared_ptr<const file_description> cached_description(const std::string& key, const file_stamp& stamp,
                                                           std::vector<file_dependency>& dependencies);
void cache_description(const std::string& key, const file_stamp& stamp, std::vector<file_dependency> dependencies,
                       std::shared_ptr<const file_description> description);

// Why a member could not be compiled, when the cache holds the failure for
// `key` made from the member as it is and from files and folders that are
// all unchanged (a folder changes when a file is added to it or taken away).
// `dependencies` gets those files and folders.
std::optional<std::string> cached_failure(const std::string& key, const file_stamp& stamp,
                                          std::vector<file_dependency>& dependencies);
void cache_failure(const std::string& key, const file_stamp& stamp, std::vector<file_dependency> dependencies,
                   std::string why);

// Forgets every cached description (the benchmarks start cold with it).
void clear_description_cache();

// How many times a member has been compiled in this process (successfully or not).
uint64_t dds_compilations();
void note_dds_compilation();
// How many indexes of a library's DDS members this process has made.
uint64_t member_indexes_made();
void note_member_index_made();

}  // namespace zelt::host
