// The extension specification (E: arrays, tables and record-address
// statements) and the line counter specification (L: form length and
// overflow line of a printer file), which may be interleaved.
#pragma once

#include <vector>

namespace zelt {

struct run_context;
struct dict_entry;

// The E/L phase: every E and L statement after the file descriptions, then
// the checks at its end.
void scan_extension_specs(run_context& rc);

// The main arrays and tables of a load time (LOAD_EXECUTION,
// LOAD_PRE_EXECUTION or LOAD_COMPILE), in statement order.
const std::vector<dict_entry*>& arrays_loaded_at(const run_context& rc, int load_time);

}  // namespace zelt
