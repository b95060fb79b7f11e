// State of the specification scanners for one run.
#pragma once

#include <cstdint>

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

struct specs_state {
    control_values control;
};

}  // namespace zelt
