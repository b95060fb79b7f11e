// The host-name validator the options window checks the sort-sequence table
// and library names with: the local host's VfyKV4Name.
#pragma once

#include <functional>
#include <string>

namespace zelt::window {

// A check that asks the local host whether it accepts `name` as an object
// name (kind 1), with `owner` as the host handle the caller passes along.
// Refuses every name when no session of the local host can be made.
std::function<bool(const std::string&)> local_host_name_check(void* owner);

}  // namespace zelt::window
