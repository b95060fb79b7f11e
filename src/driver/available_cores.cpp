#include "driver/available_cores.hpp"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <string>
#include <thread>

#include "util/text.hpp"

namespace zelt {

namespace {

// Its first 8 KB: far more than the control-group files hold.
std::optional<std::string> read_small_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text;
    text.resize(8192);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

std::optional<long long> whole_number(std::string_view text) {
    text = trim(text);
    long long value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::size_t machine_cores() { return std::max(1u, std::thread::hardware_concurrency()); }

std::size_t affinity_cores() {
    // Masks large enough for machines of more processors than the fixed
    // set holds.
    for (int count = 1024; count <= (1 << 16); count *= 2) {
        cpu_set_t* set = CPU_ALLOC(count);
        if (set == nullptr) break;
        std::size_t size = CPU_ALLOC_SIZE(count);
        CPU_ZERO_S(size, set);
        int got = sched_getaffinity(0, size, set);
        int cores = got == 0 ? CPU_COUNT_S(size, set) : 0;
        int error = errno;
        CPU_FREE(set);
        if (got == 0) return cores > 0 ? static_cast<std::size_t>(cores) : machine_cores();
        if (error != EINVAL) break;
    }
    return machine_cores();
}

// `path` (below `root`) and the folders above it up to `root`.
template <class Visit>
void each_group_folder(const std::string& root, std::string_view path, Visit visit) {
    std::string below(trim(path));
    while (!below.empty() && below.back() == '/') below.pop_back();
    for (int depth = 0; depth < 64; ++depth) {
        visit(root + below);
        if (below.empty()) return;
        std::size_t slash = below.rfind('/');
        below.erase(slash == std::string::npos ? 0 : slash);
    }
}

}  // namespace

std::optional<std::size_t> cores_granted_by_groups(std::string_view groups, const std::string& system_root) {
    std::optional<std::size_t> least;
    auto take = [&](std::optional<std::size_t> cores) {
        if (cores && (!least || *cores < *least)) least = cores;
    };
    std::string_view rest = groups;
    while (!rest.empty()) {
        std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // hierarchy:controllers:path
        std::size_t first = line.find(':');
        std::size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) continue;
        std::string_view controllers = line.substr(first + 1, second - first - 1);
        std::string_view path = line.substr(second + 1);
        if (controllers.empty()) {
            for (const char* root : {"/sys/fs/cgroup", "/sys/fs/cgroup/unified"})
                each_group_folder(system_root + root, path, [&](const std::string& folder) {
                    if (auto text = read_small_file(folder + "/cpu.max")) take(cores_of_cpu_max(*text));
                });
            continue;
        }
        bool cpu = false;
        for (std::string_view list = controllers; !list.empty();) {
            std::size_t comma = list.find(',');
            cpu = cpu || list.substr(0, comma) == "cpu";
            list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        }
        if (!cpu) continue;
        for (const char* root : {"/sys/fs/cgroup/cpu", "/sys/fs/cgroup/cpu,cpuacct"})
            each_group_folder(system_root + root, path, [&](const std::string& folder) {
                auto quota = read_small_file(folder + "/cpu.cfs_quota_us");
                auto period = read_small_file(folder + "/cpu.cfs_period_us");
                if (!quota || !period) return;
                auto q = whole_number(*quota);
                auto p = whole_number(*period);
                if (q && p) take(cores_of_quota(*q, *p));
            });
    }
    return least;
}

std::optional<std::size_t> cores_of_quota(long long quota, long long period) {
    if (quota <= 0 || period <= 0) return std::nullopt;
    return static_cast<std::size_t>(quota / period + (quota % period != 0 ? 1 : 0));
}

std::optional<std::size_t> cores_of_cpu_max(std::string_view text) {
    text = trim(text);
    std::size_t blank = text.find_first_of(" \t");
    if (blank == std::string_view::npos) return std::nullopt;
    std::string_view quota = text.substr(0, blank);
    std::string_view period = trim(text.substr(blank));
    if (period.find_first_of(" \t") != std::string_view::npos) return std::nullopt;
    auto p = whole_number(period);
    if (!p || *p <= 0 || quota == "max") return std::nullopt;
    auto q = whole_number(quota);
    if (!q) return std::nullopt;
    return cores_of_quota(*q, *p);
}

std::size_t available_cores() {
    std::size_t cores = affinity_cores();
    if (auto groups = read_small_file("/proc/self/cgroup"))
        if (auto granted = cores_granted_by_groups(*groups, "")) cores = std::min(cores, *granted);
    return std::max<std::size_t>(cores, 1);
}

}  // namespace zelt
