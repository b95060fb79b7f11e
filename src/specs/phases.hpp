// The specification phases the driver runs in order. Each takes the
// statements of its own form types and returns at the first statement of a
// later type, which stays pending for the next phase.
#pragma once

namespace zelt {

struct run_context;

void scan_control(run_context& rc);             // H
void scan_file_descriptions(run_context& rc);   // F
void scan_extensions(run_context& rc);          // E and L
void scan_input(run_context& rc);               // I
void scan_calculations(run_context& rc);        // C
void scan_output(run_context& rc);              // O

// Takes (lists and consumes) every pending statement whose form type is one
// of `forms`; used by the phases whose scanners check nothing further yet.
void take_statements(run_context& rc, const char* forms);

}  // namespace zelt
