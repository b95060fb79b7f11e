// How many runs the front ends start at once when they are not told: one
// per core the process may use. A container or a `taskset` that gives the
// process fewer processors than the machine has is taken at its word, so a
// batch in a small CI container does not start a thread for every
// processor of the machine underneath.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zelt {

// The cores this process may run on: the processors of its affinity mask,
// fewer when the processor quota of its control group (or of a group above
// it) grants less; at least 1.
std::size_t available_cores();

// The whole cores a control-group quota grants, rounded up. From the text
// of a "cpu.max" file ("QUOTA PERIOD"; "max PERIOD" for no limit), or from a
// quota and a period in microseconds (a quota of -1 for no limit). None for
// no limit and for a text that is not of that form.
std::optional<std::size_t> cores_of_cpu_max(std::string_view text);
std::optional<std::size_t> cores_of_quota(long long quota, long long period);

// The smallest quota of the control groups `groups` names (the text of
// /proc/self/cgroup) and of the groups above them, in the unified
// hierarchy and in a "cpu" one; the group folders are looked for below
// `system_root` (empty for this system). None when no group has a quota.
std::optional<std::size_t> cores_granted_by_groups(std::string_view groups, const std::string& system_root);

}  // namespace zelt
