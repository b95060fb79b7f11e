// State of the output specification phase for one run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace zelt {

struct dict_entry;
struct field_descriptor;

// The kind of the latest accepted output line.
enum : uint8_t { OL_NONE = 0, OL_RECORD = 1, OL_AND = 2, OL_OR = 3, OL_FIELD = 4, OL_INVALID = 5 };

// Record types of column 15.
enum : uint8_t { OT_HEADING = 0, OT_DETAIL = 1, OT_TOTAL = 2, OT_EXCEPTION = 3 };

struct output_phase_state {
    // The record line that AND/OR and field lines attach to.
    dict_entry* file = nullptr;     // its FILE (none when refused)
    dict_entry* format = nullptr;   // its RECORD of an externally described file
    bool external = false;          // the record is a format of an externally described file
    bool record_error = false;      // the record line was refused
    uint8_t record_type = OT_DETAIL;
    uint8_t add_del = 0;            // 0 none, 1 DEL, 2 ADD
    bool overflow = false;          // conditioned by a non-negated overflow indicator
    uint32_t record_stmt = 0;
    std::size_t record_index = 0;   // its place in the output stream
    int16_t spacing[4] = {-1, -1, -1, -1};  // the record's space and skip values, for its OR lines

    uint8_t previous = OL_NONE;     // the kind of the latest accepted line
    bool record_seen = false;       // a record line has been accepted in this phase
    int field_lines = 0;            // field lines with a field or constant in the record
    bool k_line = false;            // a format-name (K) line was given for the record
    bool all_given = false;         // *ALL was given for the record
    bool fields_written = false;    // the external record's fields were generated or named
    std::vector<const field_descriptor*> named;  // external fields named for the record

    // The file and format the previous record line named (a blank name
    // continues them).
    dict_entry* previous_file = nullptr;
    dict_entry* previous_format = nullptr;
    bool previous_refused = false;  // the latest record line with a name was refused

    dict_entry* unnamed_excpt = nullptr;  // the shared entry of E lines without a name
    bool implicit_lines = false;          // the implicit overflow lines are being scanned
    int statements = 0;                   // O statements read
    uint32_t generated_stmt = 0;          // number of the latest generated line

    // Program names of externally described fields that input field lines
    // renamed, by host name; gathered once per phase.
    std::unordered_map<std::string, dict_entry*> renamed;
    bool renames_known = false;
};

}  // namespace zelt
