// The records after the end of the specifications: compile-time data.
// The scan recognises the sections (file translation records, alternate
// collating sequence records and the data of the arrays and tables loaded
// at compile time), hands each to its processor, checks every record and
// entry, and at the end reports every section the program needed and did
// not get.
#pragma once

#include <cstdint>
#include <string>

#include "source/compile_time_state.hpp"

namespace zelt {

struct run_context;
struct source_stmt;
struct dict_entry;

// The driver's step after relational diagnostics: reads every record left
// after the specifications. With no record left it only runs the checks at
// the end (missing sections, the host sort sequence when asked for).
void scan_compile_time_data(run_context& rc);

// What the record is: a separator of either style, or data.
data_record_kind classify_data_record(const source_stmt& st);

// Reads the next record unless one is pending: a /TITLE record sets the
// listing title and is skipped; every other record is numbered, counted
// and made pending. At the end of the source nothing is pending.
void read_data_record(run_context& rc);
// Takes the pending record (clears its mark) and reads the next one; true
// when a record is pending afterwards.
bool next_data_record(run_context& rc);
// A record is pending and it is no separator.
bool data_record_pending(const run_context& rc);
// Lists the current record unless it was listed already.
void list_data_record(run_context& rc);
// True once the first separator was of the old style ("** ").
bool old_style_data(const run_context& rc);

// The translation pairs of columns 9-80 of the current record: a blank pair
// ends them (message 1079 when it is the first), a pair that is not four
// hexadecimal digits gets message 1078. True when at least one is valid.
bool check_translation_pairs(run_context& rc);

// The file translation section, from the record after its separator up to
// the next separator or the end of the source (which is left pending).
void scan_file_translation(run_context& rc);

// The entry checks of one array or table while its data is read.
struct entry_check {
    dict_entry* array = nullptr;
    int length = 0;          // columns of one entry in a data record
    std::string previous;    // the previous valid entry (as checked)
    bool first = true;       // the first valid entry is only remembered
    bool skip = false;       // the sequence is not checked
    // The previous entry in the host's code page once a comparison needed
    // it, and room for the entry being checked: each entry is translated
    // once, without storage of its own.
    std::string previous_host;
    bool previous_host_known = false;
    std::string entry_host;
};

// Columns one entry of the array or table takes in a data record.
int data_entry_length(const dict_entry& array);

// Checks a numeric entry of `entry.size()` columns at 0-based column
// `column` for the data format `extfmt` (0 blank, 3 L, 4 R, ...):
// message 1073 and false when it is not valid. `entry` becomes the form the
// sequence check compares (the sign in the last position, leading zeros).
bool check_numeric_entry(run_context& rc, std::string& entry, uint8_t extfmt, int column);

// Checks the sequence of a valid entry against the previous one of the
// same array and remembers it: message 1068 (1101 under the host sort
// sequence) when it is out of order.
void check_entry_sequence(run_context& rc, entry_check& check, const std::string& entry, int column);

}  // namespace zelt
