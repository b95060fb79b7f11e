// `zelt options`: the verify options window on the options saved in the
// profile, and `zelt options --show`, which prints them.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "driver/verify_options.hpp"

namespace CLI {
class App;
}

namespace zelt::cli {

// Opens the window (or, with `show`, prints the stored options to `out`).
// Returns the exit status above; diagnostics go to `err`.
int options_command(bool show, std::ostream& out, std::ostream& err);

// Declares the command on `app`.
CLI::App* add_options_command(CLI::App& app, bool& show);

// The record as the lines `--show` prints.
void print_options(const verify_options& record, std::ostream& out);

}  // namespace zelt::cli
