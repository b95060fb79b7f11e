// State of the calculation phase for one run: where the scanner stands
// (section, control levels, open groups and subroutine), what the
// operation checks remember between statements, and the lists they build
// for the later passes (parameter and key lists hang off their PLIST and
// KLIST entries; the data areas are listed here).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "itext/records.hpp"

namespace zelt {

struct dict_entry;

// One open structured group.
struct calc_group {
    uint16_t op = 0;             // the operation that opened it
    bool else_part = false;      // an IFxx group after its ELSE
    bool other_part = false;     // a SELEC group after its OTHER
    bool no_limits = false;      // a DO without factor 1, factor 2 and result
    dict_entry* counter = nullptr;  // the work field of such a DO
};

// A field defined (or waiting to be defined) like another by *LIKE DEFN.
struct like_definition {
    dict_entry* model = nullptr;  // factor 2
    int32_t adjust = 0;           // the signed length adjustment
    uint8_t dtatype = 0;          // the model's data type when the definition was deferred
    bool waiting = false;         // the model is not defined yet
    uint32_t stmt = 0;            // the DEFN statement and the result field's columns (0-based)
    int16_t column = 0;
    int16_t length = 0;
};

// A data area defined by DEFN *NAMVAR.
struct data_area_node {
    dict_entry* field = nullptr;  // the result
    std::string name;             // its name, up to 8 characters
    uint32_t stmt = 0;
    bool lda = false;             // it stands for the local data area (*LDA)
    bool pda = false;             // for the program initialization parameters (*PDA)
};

// A message of the statement kept until the statement is listed.
struct calc_held_message {
    int number = 0;
    const void* id = nullptr;     // the msg_id
    uint8_t where = 0;            // 0 the statement, 1 the operation code
    std::string slot1;
};

// One operand of the statement being scanned.
struct calc_operand {
    int status = 0;                // parse status (PARSE_*); 0 not read
    dict_entry* entry = nullptr;   // the entry, a named constant replaced by its literal
    dict_entry* written = nullptr; // the entry as written
    dict_entry* index = nullptr;   // the index entry (literal for a named constant)
    int index_status = 2;          // INDEX_GIVEN, INDEX_NONE, INDEX_INVALID
    int column = 0, length = 0;              // the token, 0-based
    int index_column = 0, index_length = 0;  // the index token
    int field_column = 0, field_length = 0;  // the operand's part of its field
    bool error = false;
    bool index_error = false;
    int whole_dims = 0;            // dimensions of an array named without index (0: none)

    bool given() const { return entry != nullptr; }
    bool blank() const { return status == 2; }
};

// What the checks of one statement have found so far.
struct calc_statement {
    uint16_t op = 0;
    uint8_t level = 0;           // control-level code of columns 7-8 (as corrected)
    bool level_invalid = false;
    uint8_t conditions[3] = {};  // accepted conditioning indicators (rows)
    calc_operand factor1, factor1_second, factor2, factor2_second, result;
    bool factor1_colon = false;  // factor 1 was written "a:b"
    bool factor2_colon = false;
    int hi = 0, lo = 0, eq = 0;  // resulting indicator rows (0 none)
    bool hi_refused = false, lo_refused = false, eq_refused = false;
    unsigned extender = 0;       // 1 H, 2 N, 4 P accepted
    bool length_given = false;
    int32_t length = 0;
    bool decimals_given = false;
    int32_t decimals = 0;
};

inline constexpr int calc_max_groups = 100;
inline constexpr int calc_max_parameters = 255;

struct calc_phase_state {
    // Where the phase stands.
    bool active = false;          // the calculation phase is scanning
    bool indent = false;          // lines are rebuilt with the indentation mark
    uint32_t statements = 0;      // C statements scanned
    uint8_t section = 0;          // CDETAIL, CTOTAL, CSUBROUTINE
    uint8_t level = 0;            // control-level code of the current statement (0 blank ... 14 L0)
    uint8_t previous_level = 0;
    uint16_t previous_op = 1;     // OPC_INVALID at the start of the phase
    bool previous_error = false;
    uint32_t previous_stmt = 0;   // the statement before the current one
    int op_column = 0;            // 0-based column of the operation code of the statement
    bool error = false;           // the current statement is in error
    int and_or_count = 0;

    std::array<calc_group, calc_max_groups> groups{};
    int depth = 0;                // open groups (negative for a moment after an END too many)
    bool overflowed = false;      // a group was refused since the stack was last empty
    bool in_subroutine = false;
    dict_entry* subroutine = nullptr;  // the open BEGSR
    bool case_open = false;
    bool unmatched_end = false;   // a statement ended more groups than were open (for the run)
    bool endsr_without_begsr = false;
    bool nesting_overflow = false;
    bool mismatched_end = false;
    bool pushed = false;          // the statement opened a group
    bool closed_valid = false;    // the statement closed a group: `closed`
    calc_group closed{};

    bool lr_set = false;          // the statement read a record or set a level indicator or LR
    dict_entry* level_indicator = nullptr;  // the control level of the current total statement
    int indent_width = 0;         // characters of indentation in the current line

    // Operation-specific memory.
    dict_entry* plist = nullptr;      // the list PARM and PARMV extend
    bool plist_from_call = false;     // set by a CALL whose result names a list
    int parameters = 0;               // parameters of that list not in error
    dict_entry* klist = nullptr;      // the list KFLD extends
    int begsr_count = 0;
    bool div_half_adjust = false;     // the last DIV
    bool div_whole_array = false;
    bool div_error = false;
    bool lda_defined = false;
    bool pda_defined = false;
    dict_entry* debug_file = nullptr;  // the file of the first DEBUG or DUMP
    dict_entry* unnamed_plist = nullptr;  // the list of a CALL without result
    dict_entry* unnamed_excpt = nullptr;  // the exception name of an EXCPT without one

    // *LIKE definitions: by field, and the fields waiting on each model in
    // the order they were deferred.
    std::unordered_map<const dict_entry*, like_definition> likes;
    std::unordered_map<const dict_entry*, std::vector<dict_entry*>> waiting;

    std::vector<data_area_node> data_areas;
    // Names whose definition by a calculation was refused because they are
    // defined otherwise already (their later uses only repeat that).
    std::vector<dict_entry*> refused_definitions;

    // The file the statement codes its operation against, and the
    // operation bits it uses (set once the statement is known good).
    dict_entry* used_file = nullptr;
    uint32_t used_ops = 0;
    bool used_delet_without_key = false;

    std::vector<calc_held_message> held;

    // The statement being scanned and its record.
    calc_statement stmt;
    uint16_t op = 1;              // its operation (OPC_INVALID before the first)
    uint32_t stmt_no = 0;
    calc_record record;
    std::size_t operation_item = 0;  // index of its operation item
    calc_operation_item spare_item;  // takes the bits when there is no record
    bool record_open = false;
};

}  // namespace zelt
