// zelt: verifies RPG III source members from the command line.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/host_commands.hpp"
#include "cli/host_options.hpp"
#include "driver/driver.hpp"
#include "driver/run_names.hpp"
#include "driver/verify_options.hpp"
#include "report/message_catalog.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* usage_text = R"(usage: zelt verify [options] FILE...
       zelt host describe|check ...   (zelt host --help)

Verifies RPG III source members and reports every diagnostic.

Each FILE is read as a workstation source member. For each one zelt writes an
events file (one record per diagnostic, read by editors to mark the lines),
optionally a verification listing, and prints the diagnostics as
  FILE:LINE:COL: error: text [GRPnnnn]
(note for severity 0, warning for 1 to 19, error from 20; column 1 when the
message marks no column; FILE: error: ... when it belongs to no line).

Options:
  --events PATH     events file (one FILE only). Default: the directory named
                    by VORNTMPDIR, else the current directory, then the member
                    name and ".EVT".
  --source          list the source member in the listing
  --xref            add the cross-reference to the listing
  --showcopy        list the lines of /COPY members
  --listing PATH    write the listing to PATH (implies --source when no other
                    listing option is given); with several FILEs, PATH is a
                    directory and each listing is named after its member
  --profile         start from the options saved in the profile
                    ($XDG_CONFIG_HOME/zelt/ZPVCVORN.INI) instead of the defaults
  --genlvl N        generation level 0 to 49 (default 9, or GENLVL from
                    GRPFCOMP.CNF): a diagnostic above it fails the member
  --format text|json
                    json prints one document with each run's result code and
                    every diagnostic
)"
                                  ZELT_HOST_USAGE
                                  R"(  -h, --help        this text

The configuration file GRPFCOMP.CNF is read from the current directory when it
exists (compiler keywords such as /NOSOURCE /LINECOUNT:66 /ERRSEV:20 /GENLVL:20).

Exit status:
  0  every run completed and no diagnostic's severity exceeds the generation level
  1  a diagnostic's severity exceeds the generation level
  2  a run ended early or could not start (missing or unreadable source,
     missing message file, unwritable events file, host failure, ...)
)";

struct cli_options {
    std::vector<std::string> files;
    std::string events;
    std::string listing;
    bool source = false, xref = false, showcopy = false, profile = false;
    int genlvl = -1;
    bool json = false;
    zelt::cli::host_options host;
};

int usage_error(const std::string& text) {
    std::fprintf(stderr, "zelt: %s\n(zelt --help shows the usage)\n", text.c_str());
    return 2;
}

const char* level_of(int severity) {
    if (severity == 0) return "note";
    if (severity < 20) return "warning";
    return "error";
}

std::string events_directory() {
    const char* tmp = std::getenv("VORNTMPDIR");
    if (tmp != nullptr && *tmp != 0) return std::string(tmp, strnlen(tmp, 256));
    return ".";
}

void copy_text(char* field, std::size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

struct run_report {
    std::string file;
    std::string events_path;
    std::string listing_path;
    zelt::run_outcome outcome;
    std::vector<zelt::diagnostic> diagnostics;
    int genlvl = 9;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) return usage_error("no command given");
    if (args[0] == "host") return zelt::cli::host_command({args.begin() + 1, args.end()}, std::cout, std::cerr);
    if (args[0] == "-h" || args[0] == "--help" || args[0] == "help") {
        std::fputs(usage_text, stdout);
        return 0;
    }
    if (args[0] != "verify") return usage_error("unknown command '" + args[0] + "'");

    cli_options o;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "-h" || a == "--help") {
            std::fputs(usage_text, stdout);
            return 0;
        } else if (a == "--events") {
            if (!value(o.events)) return usage_error("--events needs a path");
        } else if (a == "--listing") {
            if (!value(o.listing)) return usage_error("--listing needs a path");
        } else if (a == "--source") {
            o.source = true;
        } else if (a == "--xref") {
            o.xref = true;
        } else if (a == "--showcopy") {
            o.showcopy = true;
        } else if (a == "--profile") {
            o.profile = true;
        } else if (a == "--genlvl") {
            if (!value(v)) return usage_error("--genlvl needs a number");
            char* end = nullptr;
            long n = std::strtol(v.c_str(), &end, 10);
            if (end == v.c_str() || *end != 0 || n < 0 || n > 49) return usage_error("--genlvl takes 0 to 49");
            o.genlvl = static_cast<int>(n);
        } else if (a == "--format") {
            if (!value(v) || (v != "text" && v != "json")) return usage_error("--format takes text or json");
            o.json = v == "json";
        } else if (zelt::cli::parse_host_option(args, i, o.host)) {
            if (!o.host.error.empty()) return usage_error(o.host.error);
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            return usage_error("unknown option '" + a + "'");
        } else {
            o.files.push_back(a);
        }
    }
    if (o.files.empty()) return usage_error("no FILE to verify");
    if (!o.events.empty() && o.files.size() > 1) return usage_error("--events names one file; give one FILE");
    bool listing_dir = o.files.size() > 1 && !o.listing.empty();
    if (listing_dir) {
        std::error_code ec;
        if (!fs::is_directory(o.listing, ec)) return usage_error("with several FILEs, --listing must be a directory");
    }

    auto catalog = zelt::message_catalog::load_default();
    if (catalog == nullptr) {
        std::fprintf(stderr, "zelt: the message file ZPVRLV1.MSG was not found (set ZELT_MESSAGES to its path)\n");
        return 2;
    }

    std::vector<run_report> reports;
    int exit_status = 0;
    for (const std::string& file : o.files) {
        zelt::verify_options record{};
        if (!o.profile || !zelt::load_options(record)) zelt::default_options(record);
        if (o.source) record.source = 1;
        if (o.xref) record.xref = 1;
        if (o.showcopy) record.showcopy = 1;
        if (!o.listing.empty()) {
            if (record.source == 0 && record.xref == 0 && record.showcopy == 0) record.source = 1;
            if (listing_dir) {
                copy_text(record.listing_dir, sizeof record.listing_dir, o.listing);
                copy_text(record.listing_name, sizeof record.listing_name, "");
            } else {
                fs::path p(o.listing);
                // A bare file name means the current directory, not VORNTMPDIR.
                std::string dir = p.parent_path().string();
                copy_text(record.listing_dir, sizeof record.listing_dir, dir.empty() ? "." : dir);
                copy_text(record.listing_name, sizeof record.listing_name, p.filename().string());
            }
        } else if (o.files.size() > 1) {
            // Several members: each lists under its own name.
            copy_text(record.listing_name, sizeof record.listing_name, "");
        }

        run_report report;
        report.file = file;
        std::string base = zelt::split_workstation_name(file);
        report.events_path = !o.events.empty() ? o.events : events_directory() + "/" + base + ".EVT";

        zelt::run_inputs in;
        in.system_name = "LOCAL";
        in.source_name = file;
        in.events_path = report.events_path;
        in.options = &record;
        in.adm = 0;
        in.path_form = 1;
        in.catalog = catalog;
        zelt::cli::host_session host = zelt::cli::open_host_session(o.host, file);
        if (!host.error.empty()) {
            std::fprintf(stderr, "zelt: %s: %s\n", file.c_str(), host.error.c_str());
            exit_status = 2;
            continue;
        }
        in.host = host.link();
        in.on_diagnostic = [&report](const zelt::diagnostic& d) { report.diagnostics.push_back(d); };
        report.outcome = zelt::run_verifier_ex(in);
        if (std::string why = host.last_error(); !why.empty())
            std::fprintf(stderr, "zelt: %s: local host: %s\n", file.c_str(), why.c_str());
        report.listing_path = record.source || record.xref || record.showcopy ? record.listing_path : "";
        report.genlvl = o.genlvl >= 0 ? o.genlvl : report.outcome.genlvl;

        int code = report.outcome.code;
        int status = 0;
        if (code != 0 && code != 1 && code != 9) {
            status = 2;
        } else {
            for (const zelt::diagnostic& d : report.diagnostics)
                if (d.severity > report.genlvl) status = 1;
        }
        exit_status = std::max(exit_status, status);
        reports.push_back(std::move(report));
    }

    auto file_of = [](const run_report& r, const zelt::diagnostic& d) {
        if (d.file_number == 1) return r.file;
        if (!d.file_path.empty()) return d.file_path;
        return d.file_name;
    };
    if (o.json) {
        nlohmann::json doc;
        doc["runs"] = nlohmann::json::array();
        for (const run_report& r : reports) {
            nlohmann::json run;
            run["file"] = r.file;
            run["result"] = r.outcome.code;
            run["completed"] = r.outcome.completed;
            run["highest_severity"] = r.outcome.highest_severity;
            run["genlvl"] = r.genlvl;
            run["events"] = r.events_path;
            if (!r.listing_path.empty()) run["listing"] = r.listing_path;
            run["diagnostics"] = nlohmann::json::array();
            for (const zelt::diagnostic& d : r.diagnostics) {
                char id[16];
                std::snprintf(id, sizeof id, "GRP%04d", d.number);
                run["diagnostics"].push_back({{"file", file_of(r, d)},
                                              {"line", d.line},
                                              {"column", d.start_column},
                                              {"end_column", d.end_column},
                                              {"severity", d.severity},
                                              {"level", level_of(d.severity)},
                                              {"id", id},
                                              {"message", d.text}});
            }
            doc["runs"].push_back(run);
        }
        doc["exit_status"] = exit_status;
        std::cout << doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
    } else {
        for (const run_report& r : reports) {
            for (const zelt::diagnostic& d : r.diagnostics) {
                std::string where = file_of(r, d);
                if (d.line != 0)
                    where += ":" + std::to_string(d.line) + ":" + std::to_string(d.start_column > 0 ? d.start_column : 1);
                std::printf("%s: %s: %s [GRP%04d]\n", where.c_str(), level_of(d.severity), d.text.c_str(), d.number);
            }
            int code = r.outcome.code;
            if (code != 0 && code != 1 && code != 9)
                std::fprintf(stderr, "zelt: %s: the verification ended early (result %d)\n", r.file.c_str(), code);
        }
    }
    return exit_status;
}
