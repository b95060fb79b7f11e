#include "driver/entry_protocol.hpp"

namespace zelt {

// The options window is not part of this build: opening it fails.
int open_options_window(verify_options&, void*, void*) { return 2; }

}  // namespace zelt
