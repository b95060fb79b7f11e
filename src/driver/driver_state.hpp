// Per-run state of the driver: the run's names, phase and result bookkeeping.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_set>

#include "driver/driver.hpp"
#include "driver/editor_link.hpp"

struct HrqLink;

namespace zelt {

class message_catalog;

struct driver_state {
    // Inputs taken over at the start of the run.
    EditContext* editor = nullptr;
    edit_api edit;                  // the editor's functions (resolved when there is an editor)
    std::string system_name;
    std::string source_name;
    int adm = 0;
    int path_form = 1;
    const HrqLink* host = nullptr;
    const message_catalog* catalog = nullptr;
    std::string configuration_path;
    std::string default_control_path;
    std::string temp_directory;
    std::function<void(const diagnostic&)> on_diagnostic;
    std::function<void(std::string_view)> on_configuration_message;
    std::function<void(const cross_reference_data&)> on_cross_reference;
    std::function<void(uint32_t, const std::string&)> on_copy_member;

    // Run names.
    std::string library;
    std::string file;
    std::string member_name;         // full member name (messages, host requests)
    std::string short_member_name;   // first 8 characters (output file names)
    std::string object_name;         // short member name + ".OBJ"
    std::string object_listing_name; // short member name + ".COD"
    std::string listing_path;        // the run's listing path
    std::string ecd_path;            // copy of the listed source lines
    std::string events_path;
    bool write_events = true;
    bool fixed_fileid_layout = false;

    // Progress.
    uint8_t run_phase = 0;
    uint16_t terminal_code = 0;
    int completed_severity = 0;     // highest severity of a completed run, before the final 500
    bool stop_slot_ready = false;
    unsigned long allocation_calls = 0;  // the stop request is polled on every 16th
    const char* stack_base = nullptr;  // for guard_stack_depth

    // The files of the events file by number: FILEID name and workstation path.
    std::map<uint32_t, std::pair<std::string, std::string>> event_files;
    // The statement that included each copy member, by file number.
    std::map<uint32_t, uint32_t> including_stmts;
    // The statement each block of generated lines (the fields of an
    // external description) belongs to, by file number: the file or data
    // structure they were generated for. Such blocks have no FILEID record.
    std::map<uint32_t, uint32_t> generated_owners;

    std::unordered_set<void*> work_blocks;  // storage from verifier_alloc

    // The run's local date and time, taken once at the start.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

}  // namespace zelt
