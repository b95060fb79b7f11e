// `zelt options`: the verify options window on the options saved in the
// profile, and `zelt options --show`, which prints them.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "driver/verify_options.hpp"

namespace zelt::cli {

inline constexpr const char* options_usage_text = R"(usage: zelt options [--show]

Opens the verify options window in the terminal on the options saved in the
profile ($XDG_CONFIG_HOME/zelt/ZPVCVORN.INI, else ~/.config/zelt/ZPVCVORN.INI;
the defaults when none are saved). Confirming the window saves the options
when its box "Save the options in the profile" is checked.

Keys: Tab, Shift-Tab and the arrows move; Space switches a check box; F4
opens a list; Enter confirms; Esc cancels; F5 resets the window to the
options it opened with, F6 sets the defaults, F1 shows help.

Options:
  --show      print the stored options instead of opening the window
  -h, --help  this text

Exit status: 0 confirmed (or printed), 1 cancelled, 2 no terminal, the window
failed or the options could not be saved.
)";

// Opens the window (or, with `show`, prints the stored options to `out`).
// Returns the exit status above; diagnostics go to `err`.
int options_command(bool show, std::ostream& out, std::ostream& err);

// The command line after "options": parses it and runs the command.
int options_main(const std::vector<std::string>& args);

// The record as the lines `--show` prints.
void print_options(const verify_options& record, std::ostream& out);

}  // namespace zelt::cli
