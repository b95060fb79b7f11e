#include "host/process_cache.hpp"

#include <atomic>

namespace zelt::host {

namespace {

std::atomic<bool> left_to_process_end{false};

}  // namespace

void leave_caches_to_process_end() { left_to_process_end = true; }
bool caches_left_to_process_end() { return left_to_process_end.load(); }

}  // namespace zelt::host
