// State of the whole-program checks for one run: the flags the dictionary
// walk sets for the stream checks, the flags the stream checks set for the
// end checks, and where the re-check of the calculations stands.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

namespace zelt {

struct dict_entry;
struct ds_desc;

inline constexpr int rel_group_depths = 100;

struct relational_state {
    // Set by the dictionary walk, read by the stream checks.
    bool function_keys_passed = false;  // a WORKSTN file passes function keys
    bool indicators_passed = false;     // a program-described WORKSTN file passes 01-99 in its record
    int data_area_count = 0;            // defined fields that are data areas
    bool unnamed_exception_output = false;  // output record lines name the unnamed EXCPT
    bool commitment_file = false;       // a file has COMIT

    // Set by the stream checks, read by the end checks.
    bool program_can_end = false;
    bool commitment_operation = false;  // COMIT or ROLBK
    bool positions_resolved = false;    // an output end position was relative

    // The re-check of the calculations.
    std::array<uint8_t, rel_group_depths> group_error{};  // error of the statement that opened each depth
    int depth = 0;
    dict_entry* current_subroutine = nullptr;
    bool in_case_group = false;
    bool case_group_clean = false;  // a CASxx of the open group was free of error

    // The output re-check: the edited length of the last field line.
    int32_t edited_length = 0;

    // Names the program may use without defining them itself because a
    // description they could come from was not available: every name when
    // an external description of the program is missing, and the program
    // names of the host fields the run's options leave out.
    bool descriptions_missing = false;
    std::unordered_set<std::string> left_out_names;
    // The unnamed data structures (they share one entry), by header.
    std::vector<const ds_desc*> unnamed_structures;

    // Where a message of the phase is listed and which statement its
    // events record names (0: the statement itself).
    uint32_t item_stmt = 0;
};

}  // namespace zelt
