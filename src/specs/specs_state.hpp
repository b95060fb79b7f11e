// State of the specification scanners for one run.
#pragma once

#include <cstdint>
#include <vector>

#include "dictionary/dictionary_entries.hpp"
#include "specs/calc_state.hpp"
#include "external/host_boundary.hpp"
#include "source/compile_time_state.hpp"
#include "specs/extension_state.hpp"
#include "specs/input_state.hpp"
#include "specs/output_state.hpp"

namespace zelt {

// The program-wide values the control specification sets.
struct control_values {
    int statements = 0;              // H statements seen
    bool debug = false;              // column 15
    char currency = '$';             // column 18
    uint8_t date_format = 0;         // 1 MDY, 2 DMY, 3 YMD
    char date_edit = ' ';            // column 20
    uint8_t inverted_print = 0;      // 1 I, 2 J, 3 D
    char decimal_point = '.';
    bool alternate_collating = false;  // column 26 'S'
    bool host_sort_sequence = false;   // column 26 'D'
    bool forms_alignment = false;      // column 41
    bool file_translation = false;     // column 43 'F'
    bool transparency_check = false;   // column 57
    char program_name[7] = {};         // columns 75-80
};

// State of the file description phase.
struct file_phase_state {
    dict_entry scratch;               // takes the columns of a statement whose file was not entered
    char scratch_name[2] = {};
    dict_entry* current = nullptr;    // the file continuation statements attach to
    bool current_open = false;        // `current` is not finished yet
    dict_entry* primary = nullptr;
    bool has_primary = false;         // the program has a primary file (read by the input phase)
    uint8_t first_sequence = 0;       // the first sequence code of a primary or secondary file
    bool raf_seen = false;            // a record-address file has been accepted
    int files = 0;                    // files entered (limit 50)
    int printers = 0;                 // PRINTER files (limit 8)
    dict_entry* file_list = nullptr;  // in processing order
    std::vector<dict_entry*> entered; // every FILE entry made, in or out of the file list
    bool sln_coded = false;           // SLN / SFILE accepted for the current file
    bool sfile_coded = false;
    int input_formats = 0;            // record formats of input files (limit 255)
    // The host's record formats of the current file, kept until it is finished.
    std::vector<record_format_node> formats;
    dict_entry* formats_file = nullptr;
};

struct specs_state {
    unsigned statement_notes = 0;  // messages already given for the statement being scanned
    bool description_missing = false;  // the external description of a file or data structure could not be had
    control_values control;
    file_phase_state files;
    extension_phase_state extensions;
    input_phase_state input;
    output_phase_state output;
    calc_phase_state calc;
    compile_time_state compile_time;
};

}  // namespace zelt
