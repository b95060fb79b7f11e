#include "cli/options_command.hpp"

#include <CLI/CLI.hpp>
#include <iostream>
#include <ostream>

#include "cli/help_text.hpp"
#include "driver/front_end_environment.hpp"
#include "report/message_catalog.hpp"
#include "window/terminal_options_window.hpp"

namespace zelt::cli {

namespace {

const char* yes_no(int32_t flag) { return flag != 0 ? "yes" : "no"; }

// An index field: its table's row, the typed name for -1, else the index
// itself (a damaged profile).
std::string indexed(int index, std::string_view (*table)(int), std::string_view text, const char* none) {
    if (index == -1) return text.empty() ? std::string(none) : std::string(text);
    std::string_view row = table(index);
    if (!row.empty()) return std::string(row);
    return "(index " + std::to_string(index) + ")";
}

std::string profile_problem(int rc) {
    switch (rc) {
        case profile_no_location: return "neither XDG_CONFIG_HOME nor HOME names a directory";
        case profile_no_directory: return "the profile's directory cannot be created";
        case profile_unreadable: return "the existing profile cannot be read; it is left as it was";
        case profile_write_failed: return "the new profile cannot be written";
        case profile_replace_failed: return "the new profile cannot replace the old one";
        default: return "return code " + std::to_string(rc);
    }
}

std::string user_message(unsigned number, const std::string& fallback) {
    std::string path = locate_message_directory_file("zpvrcocd.msg");
    auto catalog = path.empty() ? nullptr : message_catalog::load_file(path);
    const catalog_entry* e = catalog != nullptr ? catalog->find(static_cast<int>(number)) : nullptr;
    if (e == nullptr || e->text.size() < 2) return fallback;
    return e->text.substr(1);
}

}  // namespace

void print_options(const verify_options& r, std::ostream& out) {
    std::string indent(record_text(r.indent));
    std::string dir(record_text(r.listing_dir));
    out << "SOURCE: " << yes_no(r.source) << "\n"
        << "XREF: " << yes_no(r.xref) << "\n"
        << "SHOWCOPY: " << yes_no(r.showcopy) << "\n"
        << "LINECOUNT: " << r.linecount << "\n"
        << "listing directory: " << (dir.empty() ? "(default)" : dir) << "\n"
        << "listing file name: " << record_text(r.listing_name) << "\n"
        << "INDENT: " << (indent.empty() ? "*NONE" : indent) << "\n"
        << "EDITLIST: " << yes_no(r.editlist) << "\n"
        << "SAAFLAG: " << yes_no(r.saaflag) << "\n"
        << "ALWNULL: " << yes_no(r.alwnull) << "\n"
        << "DATETIME: " << yes_no(r.datetime) << "\n"
        << "VARCHAR: " << yes_no(r.varchar) << "\n"
        << "GRAPHIC: " << yes_no(r.graphic) << "\n"
        << "SRTSEQ: " << indexed(r.srtseq, sort_sequence_name, record_text(r.srtseq_text), "(none)") << "\n"
        << "SRTSEQ library: " << indexed(r.srtseq_lib, sort_library_name, record_text(r.srtseq_lib_text), "(none)")
        << "\n"
        << "LANGID: " << indexed(r.langid, language_name, {}, "(none)") << "\n"
        << "CACHE: " << yes_no(r.cache) << "\n"
        << "REFRESH: " << yes_no(r.refresh) << "\n"
        << "save the options: " << yes_no(r.save_on_confirm) << "\n";
}

int options_command(bool show, std::ostream& out, std::ostream& err) {
    verify_options record{};
    std::string profile = default_profile_path();
    bool stored = load_options(record);
    if (!stored) default_options(record);

    if (show) {
        out << "profile: " << (profile.empty() ? "(none: neither XDG_CONFIG_HOME nor HOME is set)" : profile)
            << (stored ? "" : " (no options stored; these are the defaults)") << "\n";
        print_options(record, out);
        return 0;
    }

    if (!window::terminal_available()) {
        err << "zelt: options: the window needs a terminal (standard input and output a terminal, TERM set);"
               " zelt options --show prints the stored options\n";
        return 2;
    }
    std::string why;
    int answer = window::open_terminal_options_window(record, nullptr, &why);
    if (answer == window::window_failed) {
        err << "zelt: options: " << why << "\n";
        return 2;
    }
    if (answer == window::window_cancelled) {
        out << "Cancelled; nothing was saved.\n";
        return 1;
    }
    if (record.save_on_confirm == 0) {
        out << "The options were not saved: the box \"Save the options in the profile\" is not checked.\n";
        return 0;
    }
    int rc = save_options(record);
    if (rc != 0) {
        err << "zelt: options: "
            << user_message(0x4030, "The verify options could not be saved to the profile.") << " ("
            << profile_problem(rc) << ")\n";
        return 2;
    }
    out << "The options were saved to " << profile << ".\n";
    return 0;
}

CLI::App* add_options_command(CLI::App& app, bool& show) {
    CLI::App* cmd = app.add_subcommand("options", "Edit the verify options in a terminal window.");
    cmd->add_flag("--show", show, fold("print the stored options instead of opening the window"));
    cmd->footer(
        fold("Opens the verify options window in the terminal on the options saved in the profile "
             "($XDG_CONFIG_HOME/zelt/ZPVCVORN.INI, else ~/.config/zelt/ZPVCVORN.INI; the defaults when none are "
             "saved). Confirming the window saves the options when its box \"Save the options in the profile\" is "
             "checked.\n\n"
             "Keys: Tab, Shift-Tab and the arrows move; Space switches a check box; F4 opens a list; Enter confirms; "
             "Esc cancels; F5 resets the window to the options it opened with, F6 sets the defaults, F1 shows help.",
             78) +
        "\n\nExit status: 0 confirmed (or printed), 1 cancelled, 2 no terminal, the window failed or the options\n"
        "could not be saved.");
    return cmd;
}

}  // namespace zelt::cli
