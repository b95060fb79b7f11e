// The output side of external descriptions: the field records written for
// an output record that names a record format of an externally described
// file (all of the format's output fields when the program names none of
// them, or names *ALL), the program fields those fields stand for, and the
// generated records of every extracted format at the end of the output
// specifications.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace zelt {

struct run_context;
struct dict_entry;
struct field_descriptor;
struct output_indicator;

// Makes `text` (columns 1 to 103 of a line the verifier builds itself) the
// current statement with a statement number of a new generated block, lists
// it as a statement when the source listing is on, runs `scan`, and puts
// the statement that was current back. `block_first` starts a new block;
// otherwise the line takes the next number of the current one. A new block
// belongs to the statement `owner` (0: the current record line).
void with_generated_statement(run_context& rc, std::string_view text, bool block_first,
                              const std::function<void()>& scan, uint32_t owner = 0);

// True for a field of the format that stands for an option indicator
// ("*INnn").
bool is_indicator_field(const field_descriptor& d);
// True when the file keeps its option indicators out of the record area, so
// that its "*INnn" fields are no fields of the program.
bool indicators_outside_record(const dict_entry& file);

// The name the program knows a format field by: the name an input field
// line gave it, or its own name (both live as long as the run's dictionary).
std::string_view program_name(run_context& rc, const field_descriptor& d);

// The field of `format` that the program name stands for, or none.
const field_descriptor* find_format_field(run_context& rc, const dict_entry& format, std::string_view name);

// How a program field is compared with the format field it stands for.
enum class field_check { detailed, one_message, silent };

// The program field of a format field (`entry`, found or entered under the
// program name): defined from the format field when the program has not
// defined it, otherwise compared with it. Answers false when they differ
// (reported as `how` says, at the current statement).
bool match_program_field(run_context& rc, dict_entry& file, const field_descriptor& d, dict_entry& entry,
                         field_check how);

// Writes the field records of every output field of `format` after its
// record line (statement `record_stmt`), each listed as a generated line
// when the source listing is on; `indicators` condition every field.
void gen_output_fields(run_context& rc, dict_entry& file, dict_entry& format, const output_indicator* indicators,
                       uint32_t record_stmt);

// End of the output specifications: for every extracted record format of
// every externally described file, an exception record for each of its
// input and output field lists that has fields, followed by the field
// records of that list.
void gen_extracted_formats(run_context& rc);

}  // namespace zelt
