// State of the input phase for one run: record identification, fields with
// their control levels and matching fields, data structures, and the queue
// of lines generated from external descriptions.
#pragma once

#include <cstdint>
#include <vector>

#include "dictionary/dictionary_entries.hpp"
#include "external/input_lines.hpp"

namespace zelt {

// Input line kinds; the kind is also the row and column of the order table.
enum : int {
    IK_END = 0,             // not an I statement, or the end of the source
    IK_RECORD = 1,          // record line of a program-described file
    IK_FORMAT = 2,          // record format line of an externally described file
    IK_AND_OR = 3,
    IK_FIELD = 4,           // field of a program-described record
    IK_EXTERNAL_FIELD = 5,  // modifying line of an externally described record
    IK_STRUCTURE = 6,       // data structure header
    IK_SUBFIELD = 7,
    IK_EXTERNAL_STRUCTURE = 8,
    IK_EXTERNAL_SUBFIELD = 9,  // modifying line of an externally described data structure
    IK_NAMED_CONSTANT = 12,
};

// Bits the input scanner sets in an indicator row's definition bits.
inline constexpr uint16_t ind_def_record = 0x0004;          // record-identifying indicator
inline constexpr uint16_t ind_def_relation = 0x0008;        // used as a field-record relation indicator
inline constexpr uint16_t ind_def_control_level = 0x0010;   // control level of an input field
inline constexpr uint16_t ind_def_field = 0x0020;           // field indicator

// A record-identifying indicator of the current record (its record line's
// or an OR line's).
struct record_indicator {
    uint8_t row = 0;
    bool control_group = false;   // already used as a control-level relation group
    bool matching_group = false;  // already used as a matching relation group
};

// A field of an externally described record renamed by a modifying line
// (the head is the format's record_body::field_renames).
struct input_rename_node {
    input_rename_node* next = nullptr;
    dict_entry* extname = nullptr;  // EXTERNAL NAME entry "!NAME"
    dict_entry* field = nullptr;    // the program's FIELD
    dict_entry* subscripts[3] = {};
};

// A data-area data structure (option U) of the program.
struct data_area_record {
    char name[11] = {};  // the structure's name, "*LDA" for the unnamed one
    dict_entry* structure = nullptr;
};

// Control levels L1 to L9 (index 1 to 9) across the records of the run.
struct control_level_state {
    bool defined[10] = {};       // a record group has defined the level
    int32_t length[10] = {};     // its total length as first defined
    int32_t total = 0;           // of all control fields as first defined (limit 256)
    // The current group.
    bool group_uses[10] = {};
    int32_t group_length[10] = {};
    bool group_any = false;
};

// Matching fields M1 to M9 (index 1 to 9).
struct matching_state {
    int32_t length[10] = {};  // the layout: 0 when the level is not in it
    int32_t offset[10] = {};  // in the match key, M9 first
    int32_t key_length = 0;
    bool layout_defined = false;
    // The current group.
    bool group_uses[10] = {};
    bool group_any = false;
    bool used_outside[10] = {};  // used outside a field-record relation group
};

struct input_phase_state {
    // Files and records.
    dict_entry* current_file = nullptr;
    dict_entry* previous_record_file = nullptr;  // the file of the preceding record line
    dict_entry* current_format = nullptr;
    bool numeric_sequence_seen = false;
    int highest_sequence = 0;
    bool catch_all = false;           // a record without identification codes was seen for the file
    bool structure_seen = false;
    int record_types = 0;
    bool too_many_reported = false;
    int previous_kind = IK_END;
    int field_state = IK_FIELD;       // what a line with blank columns 7-16 is
    int statements = 0;
    bool match_processing = false;    // the primary file and a secondary file after it have matching fields

    // The current record.
    uint32_t record_stmt = 0;
    bool record_error = false;        // the fields start with this error mark
    bool record_lookahead = false;
    int lookahead_fields = 0;
    bool all_related = true;          // every matching field has a relation indicator
    bool any_all_related = false;     // accumulated over the records of the run
    uint8_t group_indicator = 0;      // the indicator an OR line without one inherits
    std::vector<record_indicator> indicators;
    uint8_t control_group = 0;        // the open field-record relation groups (0 none)
    uint8_t matching_group = 0;
    control_level_state levels;
    matching_state matching;

    // The file that stands in for an undefined or unusable one.
    dict_entry recovery_file;
    char recovery_name[1] = {};

    // Data structures.
    dict_entry* structure = nullptr;  // the open structure; the scratch entry when none
    dict_entry scratch_structure;
    ds_desc scratch_description;
    char scratch_name[1] = {};
    dict_entry* unnamed = nullptr;    // the entry of every unnamed structure, and the filler
    dict_entry* infds_file = nullptr; // the file whose INFDS the open structure is
    bool structure_external = false;
    dict_entry* program_status = nullptr;
    bool unnamed_data_area_seen = false;
    std::vector<data_area_record> data_areas;

    generated_queue queue;
};

}  // namespace zelt
