#include "cli/lsp_command.hpp"

#include <signal.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include "cli/help_text.hpp"
#include "lsp/language_server.hpp"

#ifndef ZELT_VERSION
#define ZELT_VERSION "0.0.0"
#endif

namespace zelt::cli {

CLI::App* add_lsp_command(CLI::App& app, lsp_settings& s) {
    CLI::App* cmd = app.add_subcommand(
        "lsp", "Run the language server: diagnostics as you type in any editor that speaks LSP.");
    cmd->add_option("--debounce", s.debounce_ms,
                    fold("milliseconds of quiet after a change before the member is verified (default 200)"))
        ->type_name("MS")
        ->check(CLI::Range(0, 60000));
    cmd->add_option("--jobs", s.jobs, fold("members verified at the same time (default: one per core the process may use, at most 4)"))
        ->type_name("N")
        ->check(CLI::Range(1, 64));
    add_host_options(*cmd, s.host);
    cmd->footer(fold("Speaks the Language Server Protocol (3.17) on standard input and output; editors start it "
                     "themselves. Each open member is verified as it is typed and its diagnostics published; the "
                     "local host is found from each member's path as zelt verify finds it, and GRPFCOMP.CNF is read "
                     "from the member's workspace folder. See the README for the settings of Neovim and VS Code.",
                     78));
    return cmd;
}

int run_lsp_command(const lsp_settings& s) {
    // A client that goes away must not end the server in the middle of a
    // write: the failed write ends it in order.
    ::signal(SIGPIPE, SIG_IGN);
    zelt::lsp::server_settings settings;
    settings.version = ZELT_VERSION;
    settings.debounce_ms = s.debounce_ms;
    settings.jobs = s.jobs;
    settings.host = s.host.overrides;
    return zelt::lsp::serve(STDIN_FILENO, STDOUT_FILENO, settings);
}

}  // namespace zelt::cli
