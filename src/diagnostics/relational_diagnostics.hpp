// Whole-program checks after all specifications are scanned: the walk over
// the merged dictionary (names, files, record formats, data structures,
// subroutines, lists), the re-check of the three intermediate text streams
// against the final definitions, the indicators and the end of the program.
// Every message of the phase concerns a whole statement.
#pragma once

#include <cstdint>

namespace zelt {

struct run_context;
struct dict_entry;

// The phase; the driver runs it once, after the dictionary is merged.
void relational_diagnostics(run_context& rc);

// Parts of the dictionary walk.
void check_file(run_context& rc, dict_entry& file);
void set_file_access(run_context& rc, dict_entry& file);
void check_record_format(run_context& rc, dict_entry& format);
void check_keyword_field(run_context& rc, dict_entry*& field);
// Makes the statement of the file's continuation keyword `code` (and
// entry, when one is given) the current statement; false when the file has
// no such keyword (the current statement stays).
bool keyword_statement(run_context& rc, const dict_entry& file, int code, const dict_entry* entry = nullptr);

// The re-check of the input stream (indexes and data areas).
void check_input_stream(run_context& rc);
// The re-check of the calculation stream, operation by operation.
void handle_c_diag(run_context& rc);
// The re-check of the output stream: field lengths, edited lengths and end
// positions; then the listing section of resolved end positions.
void check_output_stream(run_context& rc);
void list_resolved_positions(run_context& rc);

// Record positions a numeric field of `length` digits and `decimals`
// decimal positions takes under edit code `code` (an index of the edit
// code list). User edit codes are asked of the host; a host that cannot be
// reached ends the run.
int32_t edited_length(run_context& rc, int32_t length, int decimals, int code);
// Bytes of a numeric field of `digits` digits in data format `format`
// (0 blank, 1 P, 2 B, 3 L, 4 R, 5 G).
int32_t bytes_from_digits(int32_t digits, int format);

}  // namespace zelt
