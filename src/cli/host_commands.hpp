// The "zelt host" commands: what the local host answers for a file object
// (describe), and which externally described files of a folder's programs
// it can describe (check). Plain functions, so that any command-line parser
// can call them.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/host_options.hpp"

namespace CLI {
class App;
}

namespace zelt::cli {

// zelt host describe LIB/FILE: prints the local host's answer for the file
// in the JSON description format. The host is found as for a member in the
// current directory (a checkout without ".git" is the current directory).
// 0, 1 when the file has no description, 2 when the host cannot be used.
int host_describe_command(const host_options& options, const std::string& object, std::ostream& out,
                          std::ostream& err);

// zelt host check [FOLDER]: lists the externally described files (F
// specifications with E in column 19) of the programs in FOLDER (default:
// the current directory), where each description comes from or why there is
// none, and the share that resolves. The host is found as for a member of
// FOLDER. 0 when every file resolves, 1 when one does not, 2 when the folder
// or the host cannot be used.
int host_check_command(const host_options& options, const std::string& folder, std::ostream& out,
                       std::ostream& err);

struct host_command_settings {
    std::string command;  // "describe" or "check"
    std::string object;   // describe: LIB/FILE or FILE
    std::string folder;   // check
    host_options options;
};

// Declares "zelt host describe" and "zelt host check" on `app`.
CLI::App* add_host_commands(CLI::App& app, host_command_settings& s);
int run_host_command(const host_command_settings& s, std::ostream& out, std::ostream& err);

}  // namespace zelt::cli
