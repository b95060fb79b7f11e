// File continuation keywords (an F statement with K in column 53) and the
// file-operation rules that decide which calculation operations a file
// allows.
#pragma once

#include <cstdint>

namespace zelt {

struct run_context;
struct dict_entry;
struct file_body;
struct filec_node;
struct record_node;

// Keyword codes: the index of the keyword in the keyword list.
enum file_keyword : int {
    KW_INFDS = 0,
    KW_INFSR = 1,
    KW_RECNO = 2,
    KW_PLIST = 3,
    KW_PRTCTL = 4,
    KW_IGNORE = 5,
    KW_RENAME = 6,
    KW_SFILE = 7,
    KW_SLN = 8,
    KW_KLIST = 9,
    KW_PASS = 10,
    KW_ID = 11,
    KW_IND = 12,
    KW_NUM = 13,
    KW_SAVDS = 14,
    KW_COMIT = 15,
};

// Permissions kept in the allowed-operation word beside the operation bits
// (file_op_bit): indicators are not passed in the record area (PASS *NOIND,
// or a device file that keeps them apart), and the workstation operations
// ACQ, REL and NEXT.
inline constexpr uint32_t file_allows_noind = uint32_t{1} << 24;
inline constexpr uint32_t file_allows_acq = uint32_t{1} << 25;
inline constexpr uint32_t file_allows_rel = uint32_t{1} << 26;
inline constexpr uint32_t file_allows_next = uint32_t{1} << 27;
// The operation bits a rule row supplies (OPEN to FEOD).
inline constexpr uint32_t file_rule_operation_mask = 0x1FFFF;

// One row of the rules table: a file matches when every bit of its coded
// value is in `value`.
struct file_rule {
    uint32_t value;
    uint32_t operations;  // file_op_bit set
};
inline constexpr int file_rule_count = 32;

// The rules table, file_rule_count rows in search order.
const file_rule* file_rules();
// The coded value of a file: one bit each for its type, designation, mode,
// record address type, file addition and device.
uint32_t file_rule_value(const file_body& file);
// The first row the value matches, or file_rule_count when none does.
int find_file_rule(uint32_t value);

// Sets the allowed operations of a finished file from the rules and the
// additions; an internal inconsistency (message 7) when nothing applies.
void apply_file_rules(run_context& rc, dict_entry& file);
// Writes the rules table to standard output (developer keyword DUMPRULES).
void dump_file_rules(run_context& rc);

// Appends a keyword record to the file unless one with the same code and
// entry is there already; true when appended.
bool add_keyword_record(run_context& rc, dict_entry& file, dict_entry* entry, uint32_t stmt, int code);
// True when the file has a keyword record of that code.
bool has_keyword(const file_body& file, int code);

// Checks the keyword in columns 54-59 of the current statement and its
// value, for the current file. `main_statement`: the keyword is on the main
// statement of the file (which has its own column checks).
void scan_file_keyword(run_context& rc, bool main_statement);

// When a file is finished: its IGNORE, RENAME and SFILE formats against the
// formats the host described.
void check_keyword_formats(run_context& rc, dict_entry& file);

// The node of `record` in the file's record-format list; with `add`, one is
// appended when there is none (else null).
record_node* file_record_node(run_context& rc, file_body& file, dict_entry* record, bool add);

// The subfile format and the relative-record-number field of an SFILE node.
dict_entry* filec_record(const filec_node& node);
dict_entry* filec_recno(const filec_node& node);

}  // namespace zelt
