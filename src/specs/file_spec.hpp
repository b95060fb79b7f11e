// The file description specification: F statements, the FILE entries they
// make, the file list in processing order and, for externally described
// files, the record formats from the host.
#pragma once

namespace zelt {

struct run_context;
struct dict_entry;
class statement_frame;

// The F phase: every F statement after the control statement, then the
// checks that need all files (primary file, record lengths, default
// overflow indicators).
void scan_file_specs(run_context& rc);
// One F statement, main or continuation.
void scan_file_statement(statement_frame& s);
// Enters the name of columns 7-14 as a FILE entry and makes it (or the
// scratch entry) the current file.
void enter_file_name(run_context& rc);
// Columns 15-74 of a main statement.
void scan_file_columns(run_context& rc, dict_entry& file);
// The checks across columns, each correction made before the next check;
// ends with the retrieval of an externally described file's formats.
void check_file_combinations(run_context& rc, dict_entry& file);
// Completes the current file (once): allowed operations, record formats,
// file information length.
void finish_file(run_context& rc);
// Puts the file into the file list: primary, then secondary, then the rest,
// each group in order of definition.
void link_file(run_context& rc, dict_entry& file);

// The scratch FILE entry (outside the dictionary) of the run.
bool is_scratch_file(const run_context& rc, const dict_entry* file);

}  // namespace zelt
