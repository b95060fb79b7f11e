// State of the extension and line counter phase for one run.
#pragma once

#include <vector>

#include "dictionary/dictionary_entries.hpp"

namespace zelt {

struct extension_phase_state {
    // The arrays and tables of the program by load time (LOAD_EXECUTION,
    // LOAD_PRE_EXECUTION, LOAD_COMPILE), each in statement order. An
    // alternating array or table is reached through its main array's `alt`.
    // The compile-time data phase matches the "**" data to the compile-time
    // list in this order.
    std::vector<dict_entry*> load_lists[3];
    int array_count = 0;                  // arrays and tables defined (alternates included)
    dict_entry* scratch[2] = {};          // stand in for a refused main and alternate name
    bool raf_statement_seen = false;      // a record-address statement has been scanned
    int statements = 0;                   // E statements scanned
    dict_entry scratch_file;              // takes the entries of an L statement whose file is refused
    char scratch_file_name[1] = {};
};

}  // namespace zelt
