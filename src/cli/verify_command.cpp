#include "cli/verify_command.hpp"

#include <malloc.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "cli/diagnostic_output.hpp"
#include "cli/help_text.hpp"
#include "cli/member_walk.hpp"
#include "cli/sarif_output.hpp"
#include "driver/available_cores.hpp"
#include "driver/driver.hpp"
#include "driver/front_end_environment.hpp"
#include "driver/run_names.hpp"
#include "driver/verify_options.hpp"
#include "host/process_cache.hpp"
#include "report/message_catalog.hpp"
#include "util/text.hpp"

#ifndef ZELT_VERSION
#define ZELT_VERSION "0.0.0"
#endif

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
verify_options member_options(const verify_settings& s, std::size_t member_count, bool listing_dir) {
    verify_options record{};
    if (!s.profile || !load_options(record)) default_options(record);
    if (s.source) record.source = 1;
    if (s.xref) record.xref = 1;
    if (s.showcopy) record.showcopy = 1;
    if (!s.srtseq.empty()) {
        // A special value by its index, a table by its name (and library).
        std::string value = ascii_upper(s.srtseq);
        std::size_t slash = value.find('/');
        std::string table = slash == std::string::npos ? value : value.substr(slash + 1);
        std::string library = slash == std::string::npos ? std::string() : value.substr(0, slash);
        record.srtseq = -1;
        copy_text(record.srtseq_text, sizeof record.srtseq_text, table);
        for (int16_t i = 0; !sort_sequence_name(i).empty(); ++i)
            if (sort_sequence_name(i) == table) record.srtseq = i;
        record.srtseq_lib = -1;
        copy_text(record.srtseq_lib_text, sizeof record.srtseq_lib_text, library);
        for (int16_t i = 0; !sort_library_name(i).empty(); ++i)
            if (sort_library_name(i) == library) record.srtseq_lib = i;
    }
    if (!s.langid.empty()) {
        std::string value = ascii_upper(s.langid);
        for (int16_t i = 0; !language_name(i).empty(); ++i)
            if (language_name(i) == value) record.langid = i;
    }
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
    } else if (member_count > 1) {
        // Several members: each lists under its own name.
        copy_text(record.listing_name, sizeof record.listing_name, "");
    }
    return record;
}

}  // namespace

CLI::App* add_verify_command(CLI::App& app, verify_settings& s) {
    CLI::App* cmd = app.add_subcommand("verify", "Verify RPG III source members and report every diagnostic.");
    cmd->add_option("FILE", s.files,
                    fold("the source members to verify; a folder stands for the RPG III members in it and below "
                         "(by extension .rpg, .rpg38, .rpg36, .sqlrpg, .rpgsrc, or without one in a source file such as QRPGSRC)"))
        ->required()
        ->type_name("");
    cmd->add_option("--events", s.events,
                    fold("events file (one FILE only); default: the folder named by VORNTMPDIR, else the current folder, "
                    "then the member name and .EVT"))
        ->type_name("PATH");
    cmd->add_flag("--no-events", s.no_events, fold("write no events file"));
    cmd->add_flag("--source", s.source, fold("list the source member in the listing"));
    cmd->add_flag("--xref", s.xref, fold("add the cross-reference to the listing (and, with --format json, to the document)"));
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
                    fold("text; json: one document with each run's result code and every diagnostic; sarif: one "
                         "SARIF 2.1.0 log of the whole call"))
        ->type_name("FORMAT")
        ->check(CLI::IsMember({"text", "json", "sarif"}));
    cmd->add_option("-j,--jobs", s.jobs, fold("members verified at once (default: one per core the process may use)"))
        ->type_name("N")
        ->check(CLI::Range(1, 1024));
    cmd->add_option("--include", s.include,
                    fold("in folders, also verify the files whose path or name matches GLOB (may be repeated)"))
        ->type_name("GLOB")
        ->allow_extra_args(false);
    cmd->add_option("--exclude", s.exclude,
                    fold("in folders, leave out the files whose path or name matches GLOB (may be repeated)"))
        ->type_name("GLOB")
        ->allow_extra_args(false);
    cmd->add_option("--events-layout", s.events_layout,
                    fold("standard, or fixed: FILEID records in the fixed layout of host compilers' events files "
                         "(the location from character 29); also \"events_layout\" in zelt-host.json"))
        ->type_name("LAYOUT")
        ->check(CLI::IsMember({"standard", "fixed"}));
    cmd->add_option("--srtseq", s.srtseq,
                    fold("the sort sequence of character data for programs that ask for the host's (D in column 26 "
                         "of the control statement): *HEX, *JOB, *JOBRUN, *LANGIDSHR, *LANGIDUNQ or a table "
                         "[LIB/]NAME (default: the profile's, else *HEX)"))
        ->type_name("SEQ")
        ->check([](const std::string& v) -> std::string {
            std::string u = ascii_upper(v);
            std::size_t slash = u.find('/');
            std::string table = slash == std::string::npos ? u : u.substr(slash + 1);
            std::string library = slash == std::string::npos ? std::string() : u.substr(0, slash);
            bool special = false;
            for (int i = 0; !sort_sequence_name(i).empty(); ++i) special = special || sort_sequence_name(i) == table;
            if (table.empty() || table.size() > 10 || (slash != std::string::npos && (library.empty() || library.size() > 10)) ||
                (special && slash != std::string::npos) || (!special && table[0] == '*'))
                return "a sort sequence is *HEX, *JOB, *JOBRUN, *LANGIDSHR, *LANGIDUNQ or a table name of at most 10 "
                       "characters, with a library (LIB/NAME) of at most 10";
            return {};
        });
    cmd->add_option("--langid", s.langid,
                    fold("the language of the sort sequence: *JOBRUN, *JOB or a language identifier such as ENU "
                         "(default: the profile's, else *JOBRUN)"))
        ->type_name("ID")
        ->check([](const std::string& v) -> std::string {
            std::string u = ascii_upper(v);
            for (int i = 0; !language_name(i).empty(); ++i)
                if (language_name(i) == u) return {};
            return "not a language identifier the verify options know (ENU, DEU, FRA, ..., *JOB, *JOBRUN)";
        });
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

namespace {

// The names one member's events file and listing take in a call over
// several members. A run names them after its member (the listing after
// the member's first eight characters), so two members of one call can
// come to the same name, by the same member in two source files or by a
// long name: the first in path order keeps the name, the others get "~2",
// "~3", ... (names compared without case, as many file systems do), so that
// no run overwrites another's output or writes into the same file at the
// same time.
struct output_names {
    std::string events_stem;   // the events file's name without ".EVT"
    std::string listing_name;  // the listing's file name; empty: the run's own
};

std::vector<output_names> unique_output_names(const std::vector<std::string>& files) {
    std::vector<output_names> names(files.size());
    std::unordered_map<std::string, int> events_taken, listings_taken;
    for (std::size_t i = 0; i < files.size(); ++i) {
        std::string stem = split_workstation_name(files[i]);
        int n = ++events_taken[ascii_upper(stem)];
        names[i].events_stem = n == 1 ? stem : stem + "~" + std::to_string(n);
        std::string short_name = stem.substr(0, 8);
        int m = ++listings_taken[ascii_upper(short_name)];
        if (m > 1) names[i].listing_name = short_name + "~" + std::to_string(m) + ".LST";
    }
    return names;
}

// The local host configurations of the call, by the member's folder: the
// members of a folder share one, and its project file is read once.
class host_configurations {
public:
    explicit host_configurations(const host_options& o) : options_(o) {}
    host_session open(const std::string& member) {
        std::error_code ec;
        std::string folder = fs::absolute(fs::path(member), ec).parent_path().string();
        if (ec) return open_host_session(options_, member);
        known k;
        bool found = false;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (auto it = found_.find(folder); it != found_.end()) {
                k = it->second;
                found = true;
            }
        }
        if (!found) {
            try {
                k.cfg = zelt::host::discover_host_config(member, options_.overrides);
            } catch (const zelt::host::config_error& e) {
                k.error = e.what();
            } catch (const std::bad_alloc&) {
                return open_host_session(options_, member);
            }
            std::lock_guard<std::mutex> hold(lock_);
            found_.emplace(folder, k);
        }
        if (k.error.empty()) return open_host_session(k.cfg);
        host_session failed;
        failed.error = k.error;
        return failed;
    }

private:
    struct known {
        zelt::host::config cfg;
        std::string error;
    };
    const host_options& options_;
    std::mutex lock_;
    std::map<std::string, known> found_;
};

// One member's run.
member_report verify_member(const verify_settings& s, const std::string& file, std::size_t member_count,
                            bool listing_dir, const std::string& events_dir, const output_names& names,
                            const std::shared_ptr<const message_catalog>& catalog, host_configurations& hosts) {
    verify_options record = member_options(s, member_count, listing_dir);
    member_report report;
    report.file = file;
    bool listed = record.source || record.xref || record.showcopy;
    if (member_count > 1 && !names.listing_name.empty() && listed) {
        copy_text(record.listing_name, sizeof record.listing_name, names.listing_name);
        report.notes.push_back("its listing is " + names.listing_name +
                               ", since another member of this call lists under the same name");
    }
    if (!s.no_events)
        report.events_path = !s.events.empty() ? s.events : events_dir + "/" + names.events_stem + ".EVT";

    run_inputs in;
    in.system_name = "LOCAL";
    in.source_name = file;
    in.events_path = report.events_path;
    in.write_events = !s.no_events;
    in.fixed_fileid_layout = s.events_layout == "fixed";
    in.options = &record;
    in.path_form = 1;
    in.catalog = catalog;
    take_process_inputs(in);
    host_session host = hosts.open(file);
    if (!host.error.empty()) {
        report.notes.push_back(host.error);
        report.started = false;
        report.outcome.code = 2;
        report.events_path.clear();
        return report;
    }
    if (host.fixed_fileid_layout()) in.fixed_fileid_layout = true;
    in.host = host.link();
    in.on_diagnostic = [&report](const diagnostic& d) { report.diagnostics.push_back(d); };
    if (s.xref && s.format == "json") {
        in.on_cross_reference = [&report](const cross_reference_data& x) { report.xref = x; };
        in.on_copy_member = [&report](uint32_t number, const std::string& path) { report.copy_paths[number] = path; };
    }
    report.outcome = run_verifier_ex(in);
    if (std::string why = host.last_error(); !why.empty()) report.notes.push_back("local host: " + why);
    report.listing_path = record.source || record.xref || record.showcopy ? record.listing_path : "";
    report.genlvl = s.genlvl >= 0 ? s.genlvl : report.outcome.genlvl;
    return report;
}

// "members done of total, lines per second, time left" on a terminal.
class progress_line {
public:
    explicit progress_line(std::size_t total)
        : total_(total), shown_(isatty(fileno(stderr)) != 0 && total > 1), start_(clock::now()) {}
    void update(std::size_t done, uint64_t lines, bool force = false) {
        if (!shown_) return;
        auto now = clock::now();
        if (!force && now - last_ < std::chrono::milliseconds(100)) return;
        last_ = now;
        double seconds = std::chrono::duration<double>(now - start_).count();
        double rate = seconds > 0 ? static_cast<double>(lines) / seconds : 0;
        std::string left = "?";
        if (done > 0 && done < total_) {
            double remaining = seconds / static_cast<double>(done) * static_cast<double>(total_ - done);
            left = format_duration(remaining);
        } else if (done == total_) {
            left = "0s";
        }
        std::fprintf(stderr, "\r\033[K[%zu/%zu] %.0f lines/s, %s left", done, total_, rate, left.c_str());
        std::fflush(stderr);
    }
    void clear() {
        if (!shown_) return;
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }

private:
    using clock = std::chrono::steady_clock;
    static std::string format_duration(double seconds) {
        long s = static_cast<long>(seconds + 0.5);
        char text[32];
        if (s >= 3600)
            std::snprintf(text, sizeof text, "%ldh%02ldm", s / 3600, s / 60 % 60);
        else if (s >= 60)
            std::snprintf(text, sizeof text, "%ldm%02lds", s / 60, s % 60);
        else
            std::snprintf(text, sizeof text, "%lds", s);
        return text;
    }
    std::size_t total_;
    bool shown_;
    clock::time_point start_;
    clock::time_point last_{};
};

}  // namespace

int run_verify_command(const verify_settings& s) {
    auto started = std::chrono::steady_clock::now();
    // Each member's run takes its storage anew and gives it all back: kept
    // by the allocator between members instead of returned to the system
    // and faulted in again.
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    mallopt(M_TOP_PAD, 16 << 20);
    // The process ends after the batch: what the host learned for all the
    // members is not freed piece by piece after the last one.
    zelt::host::leave_caches_to_process_end();
    member_selection selection{s.include, s.exclude};
    std::vector<std::string> problems;
    host_configurations hosts(s.host);
    // While the folders are walked, another thread makes what the first
    // member's libraries give every run (the index of their DDS members):
    // the runs would otherwise wait for it at their first externally
    // described file. Without a thread the runs make it themselves.
    std::jthread preparing;
    auto prepare_for = [&](const std::string& member) {
        try {
            preparing = std::jthread([&hosts, member] {
                try {
                    hosts.open(member).prepare_shared();
                } catch (...) {
                    // only a head start: a run that needs it makes it
                }
            });
        } catch (...) {
        }
    };
    std::vector<std::string> files = expand_members(s.files, selection, problems, prepare_for);
    for (const std::string& p : problems) std::fprintf(stderr, "zelt: %s\n", p.c_str());
    if (files.empty()) return usage_error("no source member found in what was given");
    if (!s.events.empty() && files.size() > 1) return usage_error("--events names one file; give one FILE");
    bool listing_dir = files.size() > 1 && !s.listing.empty();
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

    const std::vector<output_names> names = unique_output_names(files);

    // Members run in parallel; reports are shown in the order of the list
    // whatever the number of jobs.
    std::vector<member_report> reports(files.size());
    std::vector<char> ready(files.size(), 0);
    std::mutex lock;
    std::condition_variable done_one;
    std::size_t waiting_for = files.size();  // the report this thread waits for (guarded by lock)
    std::atomic<std::size_t> next{0};
    std::size_t jobs = s.jobs > 0 ? static_cast<std::size_t>(s.jobs) : available_cores();
    jobs = std::min(jobs, files.size());
    auto verify_one = [&](std::size_t i) {
        member_report r;
        try {
            r = verify_member(s, files[i], files.size(), listing_dir, events_dir, names[i], catalog, hosts);
        } catch (const std::exception& e) {
            r.file = files[i];
            r.started = false;
            r.outcome.code = 2;
            r.notes.push_back(std::string("the verification could not run: ") + e.what());
        }
        return r;
    };
    // The reports shown as text go back to the worker that made them, which
    // frees them: storage freed by the thread that took it stays with that
    // thread's allocator instead of making it wait for this one.
    std::vector<std::size_t> made_by(files.size(), 0);
    std::vector<std::vector<member_report>> spent(jobs);  // guarded by lock
    auto worker = [&](std::size_t w) {
        std::vector<member_report> released;
        for (std::size_t i; (i = next++) < files.size();) {
            member_report r = verify_one(i);
            bool wanted = false;
            {
                std::lock_guard<std::mutex> hold(lock);
                reports[i] = std::move(r);
                made_by[i] = w;
                ready[i] = 1;
                wanted = waiting_for == i;
                released.swap(spent[w]);
            }
            // Only the report being waited for wakes the reporting thread.
            if (wanted) done_one.notify_one();
            released.clear();
        }
    };
    std::vector<std::thread> pool;
    // As many workers as jobs: this thread only shows the reports.
    for (std::size_t j = 0; j < jobs && jobs > 1; ++j) pool.emplace_back(worker, j);

    text_style style;
    bool terminal = isatty(fileno(stdout)) != 0;
    style.caret = !s.no_caret && (s.caret || terminal);
    style.color = s.color == "always" || (s.color == "auto" && terminal_colors_wanted(stdout));
    text_printer printer(stdout, style);
    progress_line progress(files.size());
    bool text = s.format == "text";
    int exit_status = 0;
    uint64_t lines = 0;
    call_summary summary;
    auto show = [&](const member_report& r) {
        exit_status = std::max(exit_status, exit_status_of(r));
        lines += r.outcome.lines_read;
        summary.add(r);
        progress.clear();
        for (const std::string& note : r.notes) std::fprintf(stderr, "zelt: %s: %s\n", r.file.c_str(), note.c_str());
        if (!r.started) return;
        if (text) printer.print(r);
        int code = r.outcome.code;
        if (code != 0 && code != 1 && code != 9)
            std::fprintf(stderr, "zelt: %s: the verification ended early (result %d)\n", r.file.c_str(), code);
    };
    auto shown = [&](std::size_t i) {
        show(reports[i]);
        // A report shown as text is not needed again: its storage goes now,
        // while the other members run, instead of all at the end.
        if (text && pool.empty()) {
            reports[i] = member_report{};
        } else if (text) {
            std::lock_guard<std::mutex> hold(lock);
            try {
                spent[made_by[i]].push_back(std::move(reports[i]));
            } catch (const std::bad_alloc&) {
                reports[i] = member_report{};  // no room to hand it back: freed here
            }
        }
        progress.update(i + 1, lines, i + 1 == files.size());
    };
    if (jobs <= 1) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            reports[i] = verify_one(i);
            shown(i);
        }
    } else {
        for (std::size_t i = 0; i < files.size(); ++i) {
            std::unique_lock<std::mutex> hold(lock);
            waiting_for = i;
            done_one.wait(hold, [&] { return ready[i] != 0; });
            waiting_for = files.size();
            hold.unlock();
            shown(i);
        }
    }
    for (std::thread& t : pool) t.join();
    progress.clear();

    if (s.format == "json") {
        write_json_document(stdout, reports, exit_status);
    } else if (s.format == "sarif") {
        std::error_code ec;
        std::string cwd = fs::current_path(ec).generic_string();
        std::fputs(sarif_document(reports, *catalog, cwd, ZELT_VERSION, exit_status).c_str(), stdout);
    }
    std::fflush(stdout);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::fprintf(stderr, "%s\n", summary.line(lines, seconds).c_str());
    return exit_status;
}

}  // namespace zelt::cli
