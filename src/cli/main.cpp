// zelt: verifies RPG III source members from the command line.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <string>

#include "cli/host_commands.hpp"
#include "cli/lsp_command.hpp"
#include "cli/options_command.hpp"
#include "cli/verify_command.hpp"

#ifndef ZELT_VERSION
#define ZELT_VERSION "0.0.0"
#endif

int main(int argc, char** argv) {
    CLI::App app("zelt " ZELT_VERSION ": a program verifier for RPG III source members.", "zelt");
    app.set_version_flag("--version", "zelt " ZELT_VERSION);
    app.require_subcommand(1);
    app.fallthrough(false);

    zelt::cli::verify_settings verify;
    CLI::App* verify_cmd = zelt::cli::add_verify_command(app, verify);
    bool options_show = false;
    CLI::App* options_cmd = zelt::cli::add_options_command(app, options_show);
    zelt::cli::host_command_settings host;
    CLI::App* host_cmd = zelt::cli::add_host_commands(app, host);
    zelt::cli::lsp_settings lsp;
    CLI::App* lsp_cmd = zelt::cli::add_lsp_command(app, lsp);

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        // A command's --help shows that command; zelt --help shows the
        // commands and then the main command, verify, in full.
        if (lsp_cmd->parsed())
            std::fputs(lsp_cmd->help("zelt").c_str(), stdout);
        else if (verify_cmd->parsed())
            std::fputs(verify_cmd->help("zelt").c_str(), stdout);
        else if (options_cmd->parsed())
            std::fputs(options_cmd->help("zelt").c_str(), stdout);
        else if (host_cmd->parsed())
            std::fputs(host_cmd->help("zelt").c_str(), stdout);
        else
            std::fputs((app.help() + "\n" + verify_cmd->help("zelt")).c_str(), stdout);
        return 0;
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "zelt: %s\n(zelt --help shows the usage)\n", e.what());
        return 2;
    }
    if (verify_cmd->parsed()) return zelt::cli::run_verify_command(verify);
    if (options_cmd->parsed()) return zelt::cli::options_command(options_show, std::cout, std::cerr);
    if (host_cmd->parsed()) return zelt::cli::run_host_command(host, std::cout, std::cerr);
    if (lsp_cmd->parsed()) return zelt::cli::run_lsp_command(lsp);
    return 2;
}
