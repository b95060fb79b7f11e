// The records after the end of the specifications.
#pragma once

namespace zelt {

struct run_context;

// Reads and lists every record from the separator that ended the
// specifications to the end of the source.
void scan_compile_time_data(run_context& rc);

}  // namespace zelt
