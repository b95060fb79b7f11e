// State of the compile-time data phase for one run: the section scan, the
// host sort sequence and the file translation records.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zelt {

struct dict_entry;

// What a record after the specifications is.
enum class data_record_kind : uint8_t {
    data,         // any record that is no separator
    old_style,    // "** "
    file_translation,  // "**FTRANS"
    alternate_sequence,  // "**ALTSEQ"
    array_data,   // "**CTDATA name"
};

// The section scan.
struct data_scan_state {
    bool separator_seen = false;        // a separator has decided the style
    bool new_style_allowed = true;      // cleared when the first separator is old style
    bool translation_started = false;   // the file translation section was handed out
    bool altseq_started = false;        // the alternate collating sequence section was handed out
    bool translation_loaded = false;    // the file translation records were read
    bool altseq_loaded = false;         // the alternate collating sequence records were read
    bool end_reached = false;           // no further section is expected
    bool altseq_record_seen = false;
    bool first_call = true;             // the separator that ended the specifications is still to come
    std::size_t next_old_style_array = 0;  // the next array of the compile-time list for a "** " section
    uint32_t listed_stmt = 0;           // the record listed last (each record is listed once)
    bool listed_any = false;
};

// The host sort sequence.
struct sort_sequence_state {
    bool in_effect = false;             // asked for by the control statement, until the table cannot be had
    bool retrieved = false;             // the retrieval has run (at most once)
    bool at_run_time = false;           // the sequence is decided when the program runs
    bool first_request_ok = false;
    std::array<uint8_t, 256> table{};   // weight of each host character
    int32_t number = 0;                 // the answer's number (the table's coded character set)
    std::string table_name;             // kept answer: table name (10), library (10), language (3)
    std::string library;
    std::string language;
    std::string table_library;          // the library at offset 28 of a successful first answer
};

// The file translation records.
struct file_translation_state {
    int32_t input_table = 0;            // table numbers given to files; 0 until given
    int32_t output_table = 0;
    int32_t next_table = 100;
    bool files_done = false;            // a group of that kind has been accepted
    bool equate_done = false;
    bool named_done = false;
    bool group_error = false;           // the first record of the current group was reported
};

struct compile_time_state {
    data_scan_state scan;
    sort_sequence_state sort;
    file_translation_state translation;
    dict_entry* translate_table = nullptr;  // the run's unnamed TRANSLATE TABLE entry
};

}  // namespace zelt
