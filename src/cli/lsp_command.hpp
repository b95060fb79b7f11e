// zelt lsp: the language server on standard input and output.
#pragma once

#include "cli/host_options.hpp"

namespace CLI {
class App;
}

namespace zelt::cli {

struct lsp_settings {
    int debounce_ms = 200;
    int jobs = 0;
    host_options host;
};

// Declares the command and its options on `app`.
CLI::App* add_lsp_command(CLI::App& app, lsp_settings& s);

// Serves until the client exits; answers the exit status.
int run_lsp_command(const lsp_settings& s);

}  // namespace zelt::cli
