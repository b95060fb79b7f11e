#include "driver/available_cores.hpp"

#include <gtest/gtest.h>
#include <sched.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/host_test_support.hpp"

namespace zelt {
namespace {

TEST(available_cores, a_quota_grants_its_whole_cores_rounded_up) {
    struct row {
        std::string text;
        std::optional<std::size_t> cores;
    };
    const std::vector<row> rows = {
        {"max 100000\n", std::nullopt},   // no limit
        {"200000 100000\n", 2},
        {"150000 100000\n", 2},           // one and a half cores: two threads
        {"50000 100000\n", 1},
        {"100000 100000", 1},
        {"  400000   100000  \n", 4},
        {"1000 1000000\n", 1},
        {"0 100000\n", std::nullopt},     // no quota to speak of
        {"-1 100000\n", std::nullopt},
        {"200000 0\n", std::nullopt},
        {"200000\n", std::nullopt},       // not the file's form
        {"200000 100000 7\n", std::nullopt},
        {"2e5 100000\n", std::nullopt},
        {"max\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const row& r : rows) EXPECT_EQ(cores_of_cpu_max(r.text), r.cores) << '"' << r.text << '"';

    EXPECT_EQ(cores_of_quota(-1, 100000), std::nullopt);
    EXPECT_EQ(cores_of_quota(250000, 100000), 3u);
    EXPECT_EQ(cores_of_quota(300000, 100000), 3u);
    EXPECT_EQ(cores_of_quota(300000, -5), std::nullopt);
}

// The quota of the process's group or of a group above it, whichever is
// smaller, in the unified hierarchy and in a "cpu" one; groups without a
// quota, other controllers and lines of no known form change nothing.
TEST(available_cores, the_smallest_quota_of_the_groups_and_those_above_them_counts) {
    test::temp_tree t;
    const std::string root = t.root().string();
    t.file("sys/fs/cgroup/ci/job/cpu.max", "max 100000\n");
    t.file("sys/fs/cgroup/ci/cpu.max", "300000 100000\n");
    t.file("sys/fs/cgroup/cpu.max", "max 100000\n");
    t.file("sys/fs/cgroup/cpu,cpuacct/cpu.cfs_quota_us", "250000\n");
    t.file("sys/fs/cgroup/cpu,cpuacct/cpu.cfs_period_us", "100000\n");
    t.file("sys/fs/cgroup/memory/cpu.cfs_quota_us", "100000\n");
    t.file("sys/fs/cgroup/memory/cpu.cfs_period_us", "100000\n");
    struct row {
        const char* groups;
        std::optional<std::size_t> cores;
    };
    const std::vector<row> rows = {
        {"0::/ci/job\n", 3},                                 // the group above the process's
        {"0::/ci/job/\n", 3},
        {"0::/ci\n", 3},
        {"0::/\n", std::nullopt},                            // no limit anywhere
        {"0::/elsewhere/deeper\n", std::nullopt},            // folders that are not there
        {"4:cpu,cpuacct:/docker/1234\n", 3},                  // the container's group at the root
        {"4:cpuacct,cpu:/docker/1234\n0::/ci/job\n", 3},
        {"7:memory:/docker/1234\n", std::nullopt},           // another controller's files
        {"garbage\n\n::\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const row& r : rows) EXPECT_EQ(cores_granted_by_groups(r.groups, root), r.cores) << r.groups;
    t.file("sys/fs/cgroup/cpu,cpuacct/docker/1234/cpu.cfs_quota_us", "150000\n");
    t.file("sys/fs/cgroup/cpu,cpuacct/docker/1234/cpu.cfs_period_us", "100000\n");
    EXPECT_EQ(cores_granted_by_groups("4:cpu,cpuacct:/docker/1234\n0::/ci/job\n", root), 2u)
        << "the process's own group grants less";

    // A quota of -1 is none.
    test::temp_tree other;
    other.file("sys/fs/cgroup/cpu/free/cpu.cfs_quota_us", "-1\n");
    other.file("sys/fs/cgroup/cpu/free/cpu.cfs_period_us", "100000\n");
    EXPECT_EQ(cores_granted_by_groups("2:cpu:/free\n", other.root().string()), std::nullopt);
    other.file("sys/fs/cgroup/cpu/cpu.cfs_quota_us", "100000\n");
    other.file("sys/fs/cgroup/cpu/cpu.cfs_period_us", "100000\n");
    EXPECT_EQ(cores_granted_by_groups("2:cpu:/free\n", other.root().string()), 1u);
}

// The affinity mask is the thread's: a thread of its own is narrowed to
// one processor and asks there.
TEST(available_cores, a_process_narrowed_to_fewer_processors_counts_those) {
    cpu_set_t mine;
    CPU_ZERO(&mine);
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &mine)) allowed.push_back(cpu);
    ASSERT_FALSE(allowed.empty());
    EXPECT_GE(available_cores(), 1u);
    EXPECT_LE(available_cores(), allowed.size());

    auto counted_on = [](std::vector<int> cpus) {
        std::size_t counted = 0;
        std::thread([&] {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (int cpu : cpus) CPU_SET(cpu, &set);
            if (sched_setaffinity(0, sizeof set, &set) == 0) counted = available_cores();
        }).join();
        return counted;
    };
    EXPECT_EQ(counted_on({allowed.front()}), 1u);
    if (allowed.size() >= 2) {
        std::size_t two = counted_on({allowed[0], allowed[1]});
        EXPECT_GE(two, 1u);
        EXPECT_LE(two, 2u);
    }
}

}  // namespace
}  // namespace zelt
