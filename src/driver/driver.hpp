// The verification driver: one call is one complete run over one member.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "driver/editor_link.hpp"
#include "driver/verify_options.hpp"
#include "report/cross_reference_data.hpp"

struct HrqLink;  // the host request library a run talks to (external/hrq_link.h)

namespace zelt {

class message_catalog;

// One diagnostic as a front end sees it (the same fields as the events
// file's ERROR record, before ERRSEV/ERRLMT filtering).
struct diagnostic {
    uint32_t file_number = 0;  // 1 for the source member, else a copy member's block + 1
    uint32_t line = 0;         // line within that file, 0 when the message has no line
    int start_column = 0;      // 1-based, 0 for none
    int end_column = 0;
    int number = 0;            // the number shown (read from the message text)
    int severity = 0;
    std::string text;
    std::string file_name;     // "<SYSTEM>name" of that file, as in FILEID
    std::string file_path;     // workstation path of that file when known
    // For a copy member: the statement number of the /COPY line that
    // included it (as in its FILEID record); 0 for the source member.
    uint32_t including_stmt = 0;
};

// Everything a run takes from outside. The front ends fill it: the core
// reads no environment, no current directory and no hosting process.
struct run_inputs {
    void* editor = nullptr;     // EditContext* of the view, or null for a batch run
    edit_api edit;              // the editor's functions (with an editor)
    std::string system_name;    // "LOCAL" for a workstation file
    std::string source_name;    // LIB/FILE(MEMBER) or a workstation path
    std::string events_path;    // the events file this run writes
    bool write_events = true;   // false: no events file at all (the diagnostics still reach on_diagnostic)
    // FILEID records with the location from character 29, padded, and a
    // final temporary-file flag: the layout of host compilers' events files.
    bool fixed_fileid_layout = false;
    verify_options* options = nullptr;  // required; the listing path is stored back into it
    int adm = 0;
    int path_form = 1;          // 1 workstation path, 0 host form
    // Where the member names come from in a batch run: the workstation-form
    // split of the source name (both "/" and "\" separate directories).
    const HrqLink* host = nullptr;  // host request library; null: nothing is on the host
    std::shared_ptr<const message_catalog> catalog;  // the message file; null: every text fails (message 31700)
    std::string configuration_path;    // "GRPFCOMP.CNF" to read; empty: none
    std::string default_control_path;  // "RPGHSPEC.RPG" to read when the member has no H statement; empty: none
    std::string temp_directory;        // VORNTMPDIR: where a listing goes when the options name no folder
    std::function<void(const diagnostic&)> on_diagnostic;  // every message issued
    // The configuration file's own complaints (a line each, for standard error).
    std::function<void(std::string_view)> on_configuration_message;
    // When set, the run collects its cross-reference (even with XREF off,
    // then without listing it) and hands it over once, after the
    // compile-time data; a run ended early hands over nothing.
    std::function<void(const cross_reference_data&)> on_cross_reference;
    // Each copy member the run opens: its file number (as in
    // diagnostic::file_number) and its workstation file, when it has one.
    std::function<void(uint32_t, const std::string&)> on_copy_member;
    // The listing is written in blocks of this many bytes, each write
    // checked, the last before the run completes; 0 writes every line at
    // once (a failure then names the very line that could not be written).
    std::size_t listing_block = 65536;
    // The same for the records of the events file, the last block written
    // when the file is closed (which every run does, completed or not).
    std::size_t events_block = 65536;
};

struct run_outcome {
    int code = 0;              // the run result code
    int highest_severity = 0;  // before the end-of-run 500 is added
    int genlvl = 9;            // generation level in force at the end of the run
    int message_count = 0;
    uint32_t lines_read = 0;   // records read from the source and its copy members
    bool completed = false;    // false when the run was ended early
};

// Runs one verification and returns the result code.
int run_verifier(const run_inputs& in);
run_outcome run_verifier_ex(const run_inputs& in);

}  // namespace zelt
