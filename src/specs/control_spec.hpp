// The control specification: H statements and the program-wide values
// they set.
#pragma once

namespace zelt {

struct run_context;

// The H phase: checks the first H statement, reports a second, and makes a
// default control statement (from the default statement file, else a blank
// one) when the member has none.
void scan_control_specs(run_context& rc);
// Checks the current statement as an H statement.
void scan_control_statement(run_context& rc);

}  // namespace zelt
