// The input specifications (I): record identification lines with their
// AND/OR lines, record format lines of externally described files, field
// lines, data structures with their subfields, and named constants, each
// reduced to a record of intermediate text stream 1.
#pragma once

namespace zelt {

struct run_context;

// The I phase: every I statement after the extension and line counter
// statements, then the implicit record formats of externally described
// files. The first statement of a later type stays pending.
void scan_input_specs(run_context& rc);

}  // namespace zelt
