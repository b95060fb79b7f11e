// The only state that outlives a run: shared by all runs of the process.
#pragma once

#include <atomic>

namespace zelt {

// Set once message 36 (storage exhausted) has been issued in this process.
std::atomic<bool>& process_storage_message_issued();

}  // namespace zelt
