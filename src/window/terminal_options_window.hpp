// The verify options window on a text terminal (full screen, ncurses).
#pragma once

#include <string>

#include "driver/verify_options.hpp"
#include "window/options_window_model.hpp"

namespace zelt::window {

// What the window answers the entry point: the user confirmed, the window
// could not be shown, or the user cancelled.
inline constexpr int window_confirmed = 1;
inline constexpr int window_failed = 2;
inline constexpr int window_cancelled = 4;

// True when standard input and standard output are terminals and TERM names
// one.
bool terminal_available();

// Shows the model's window on the terminal until the user confirms or
// cancels it: window_confirmed or window_cancelled. window_failed when the
// terminal cannot be used or the window fails (`error`, when given, says
// why). The terminal is given back as it was on every way out; a signal
// that ends the process restores it first.
int run_terminal_window(options_window_model& model, std::string* error = nullptr);

// The window on `record`: the workstation's file tests and the local host's
// name check with `owner`.
int open_terminal_options_window(verify_options& record, void* owner, std::string* error = nullptr);

}  // namespace zelt::window
