#include "cli/verify_command.hpp"

#include <unistd.h>

#include <CLI/CLI.hpp>

#include "cli/help_text.hpp"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "cli/diagnostic_output.hpp"
#include "driver/driver.hpp"
#include "driver/front_end_environment.hpp"
#include "driver/run_names.hpp"
#include "driver/verify_options.hpp"

namespace zelt::cli {

namespace {

namespace fs = std::filesystem;

int usage_error(const std::string& text) {
    std::fprintf(stderr, "zelt: %s\n(zelt verify --help shows the usage)\n", text.c_str());
    return 2;
}

void copy_text(char* field, std::size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

bool terminal_colors_wanted(std::FILE* stream) {
    const char* term = std::getenv("TERM");
    if (std::getenv("NO_COLOR") != nullptr) return false;
    if (term != nullptr && std::strcmp(term, "dumb") == 0) return false;
    return isatty(fileno(stream)) != 0;
}

// The options record of one member's run.
verify_options member_options(const verify_settings& s, bool listing_dir) {
    verify_options record{};
    if (!s.profile || !load_options(record)) default_options(record);
    if (s.source) record.source = 1;
    if (s.xref) record.xref = 1;
    if (s.showcopy) record.showcopy = 1;
    if (!s.listing.empty()) {
        if (record.source == 0 && record.xref == 0 && record.showcopy == 0) record.source = 1;
        if (listing_dir) {
            copy_text(record.listing_dir, sizeof record.listing_dir, s.listing);
            copy_text(record.listing_name, sizeof record.listing_name, "");
        } else {
            fs::path p(s.listing);
            // A bare file name means the current directory, not VORNTMPDIR.
            std::string dir = p.parent_path().string();
            copy_text(record.listing_dir, sizeof record.listing_dir, dir.empty() ? "." : dir);
            copy_text(record.listing_name, sizeof record.listing_name, p.filename().string());
        }
    } else if (s.files.size() > 1) {
        // Several members: each lists under its own name.
        copy_text(record.listing_name, sizeof record.listing_name, "");
    }
    return record;
}

}  // namespace

CLI::App* add_verify_command(CLI::App& app, verify_settings& s) {
    CLI::App* cmd = app.add_subcommand("verify", "Verify RPG III source members and report every diagnostic.");
    cmd->add_option("FILE", s.files, fold("the source members to verify"))->required()->type_name("");
    cmd->add_option("--events", s.events,
                    fold("events file (one FILE only); default: the folder named by VORNTMPDIR, else the current folder, "
                    "then the member name and .EVT"))
        ->type_name("PATH");
    cmd->add_flag("--no-events", s.no_events, fold("write no events file"));
    cmd->add_flag("--source", s.source, fold("list the source member in the listing"));
    cmd->add_flag("--xref", s.xref, fold("add the cross-reference to the listing"));
    cmd->add_flag("--showcopy", s.showcopy, fold("list the lines of /COPY members"));
    cmd->add_option("--listing", s.listing,
                    fold("write the listing to PATH (implies --source when no other listing option is given); with "
                    "several FILEs, PATH is a folder and each listing is named after its member"))
        ->type_name("PATH");
    cmd->add_flag("--profile", s.profile,
                  fold("start from the options saved in the profile ($XDG_CONFIG_HOME/zelt/ZPVCVORN.INI) instead of the "
                  "defaults"));
    cmd->add_option("--genlvl", s.genlvl,
                    fold("generation level 0 to 49 (default 9, or GENLVL from GRPFCOMP.CNF): a diagnostic above it fails "
                    "the member"))
        ->type_name("N")
        ->check(CLI::Range(0, 49));
    cmd->add_option("--format", s.format,
                    fold("text, or json: one document with each run's result code and every diagnostic"))
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"text", "json"}));
    cmd->add_option("--color", s.color, fold("colours in the text form: auto (on a terminal), always or never"))
        ->type_name("WHEN")
        ->check(CLI::IsMember({"auto", "always", "never"}));
    cmd->add_flag("--caret", s.caret,
                  fold("show the source line and a caret under the marked columns after each diagnostic (the default "
                  "on a terminal)"));
    cmd->add_flag("--no-caret", s.no_caret, fold("never show the source line"));
    add_host_options(*cmd, s.host);
    cmd->footer(
        fold("Each FILE is read as a workstation source member. For each one zelt writes an events file (one record "
             "per diagnostic, which editors read to mark the lines), optionally a verification listing, and prints "
             "the diagnostics as",
             78) +
        "\n  FILE:LINE:COL: error: text [GRPnnnn]\n" +
        fold("(note for severity 0, warning for 1 to 19, error from 20; column 1 when the message marks no column; "
             "FILE: error: ... when it belongs to no line).\n\n"
             "The configuration file GRPFCOMP.CNF is read from the current folder when it exists (compiler keywords "
             "such as /NOSOURCE /LINECOUNT:66 /ERRSEV:20 /GENLVL:20).",
             78) +
        "\n\n"
        "Exit status:\n"
        "  0  every run completed and no diagnostic's severity exceeds the generation level\n"
        "  1  a diagnostic's severity exceeds the generation level\n"
        "  2  a run ended early or could not start (missing or unreadable source, missing message file,\n"
        "     unwritable events file, host failure, ...), or the command line is wrong");
    return cmd;
}

int run_verify_command(const verify_settings& s) {
    if (!s.events.empty() && s.files.size() > 1) return usage_error("--events names one file; give one FILE");
    bool listing_dir = s.files.size() > 1 && !s.listing.empty();
    if (listing_dir) {
        std::error_code ec;
        if (!fs::is_directory(s.listing, ec)) return usage_error("with several FILEs, --listing must be a folder");
    }
    auto catalog = load_installed_catalog();
    if (catalog == nullptr) {
        std::fprintf(stderr, "zelt: the message file ZPVRLV1.MSG was not found (set ZELT_MESSAGES to its path)\n");
        return 2;
    }

    std::string events_dir = temp_directory_from_environment();
    if (events_dir.empty()) events_dir = ".";
    std::vector<member_report> reports;
    int exit_status = 0;
    for (const std::string& file : s.files) {
        verify_options record = member_options(s, listing_dir);
        member_report report;
        report.file = file;
        if (!s.no_events)
            report.events_path = !s.events.empty() ? s.events : events_dir + "/" + split_workstation_name(file) + ".EVT";

        run_inputs in;
        in.system_name = "LOCAL";
        in.source_name = file;
        in.events_path = report.events_path;
        in.write_events = !s.no_events;
        in.options = &record;
        in.path_form = 1;
        in.catalog = catalog;
        take_process_inputs(in);
        host_session host = open_host_session(s.host, file);
        if (!host.error.empty()) {
            std::fprintf(stderr, "zelt: %s: %s\n", file.c_str(), host.error.c_str());
            report.started = false;
            report.outcome.code = 2;
            report.events_path.clear();
            exit_status = 2;
            reports.push_back(std::move(report));
            continue;
        }
        in.host = host.link();
        in.on_diagnostic = [&report](const diagnostic& d) { report.diagnostics.push_back(d); };
        report.outcome = run_verifier_ex(in);
        if (std::string why = host.last_error(); !why.empty())
            std::fprintf(stderr, "zelt: %s: local host: %s\n", file.c_str(), why.c_str());
        report.listing_path = record.source || record.xref || record.showcopy ? record.listing_path : "";
        report.genlvl = s.genlvl >= 0 ? s.genlvl : report.outcome.genlvl;
        exit_status = std::max(exit_status, exit_status_of(report));
        reports.push_back(std::move(report));
    }

    if (s.format == "json") {
        std::fputs(json_document(reports, exit_status).c_str(), stdout);
    } else {
        text_style style;
        bool terminal = isatty(fileno(stdout)) != 0;
        style.caret = !s.no_caret && (s.caret || terminal);
        style.color = s.color == "always" || (s.color == "auto" && terminal_colors_wanted(stdout));
        text_printer printer(stdout, style);
        for (const member_report& r : reports) {
            printer.print(r);
            int code = r.outcome.code;
            if (r.started && code != 0 && code != 1 && code != 9)
                std::fprintf(stderr, "zelt: %s: the verification ended early (result %d)\n", r.file.c_str(), code);
        }
    }
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", summary_line(reports).c_str());
    return exit_status;
}

}  // namespace zelt::cli
