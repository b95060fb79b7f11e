// The options command's window: the terminal window when the process has a
// terminal, else the answer that the window could not be opened.
#include "driver/entry_protocol.hpp"
#include "window/terminal_options_window.hpp"

namespace zelt {

int open_options_window(verify_options& record, void* owner, void*) {
    if (!window::terminal_available()) return window::window_failed;
    return window::open_terminal_options_window(record, owner);
}

}  // namespace zelt
