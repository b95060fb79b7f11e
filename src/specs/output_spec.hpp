// The output specification: O statements in groups of a record line, its
// AND and OR lines and its field lines, checked line by line and written to
// the output stream; then the implicit overflow lines of printer files and
// the records of the extracted formats of externally described files.
#pragma once

namespace zelt {

struct run_context;
class statement_frame;

// The O phase, after the calculations.
void scan_output_specs(run_context& rc);

// Line kinds of classify_output_line.
enum : int { OC_RECORD = 1, OC_AND = 2, OC_OR = 3, OC_FIELD = 4, OC_INVALID = 5 };

// The kind of the current O statement, by the columns it fills and the
// record it follows.
int classify_output_line(run_context& rc);

// One O statement.
void scan_output_statement(statement_frame& s);

}  // namespace zelt
