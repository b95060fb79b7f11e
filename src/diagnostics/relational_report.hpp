// What the whole-program checks share: how they report (at statement
// level, naming one or two entries), which statement and item a message
// concerns, the type class of an entry, and the re-check of an index.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "report/diagnostic_ids.hpp"

namespace zelt {

struct run_context;
struct dict_entry;

// Type classes: bits that say what an entry can stand for.
inline constexpr unsigned TC_NUMERIC = 1;
inline constexpr unsigned TC_CHARACTER = 2;
inline constexpr unsigned TC_GRAPHIC = 4;

// The class of an entry: a FIELD by its data type, a literal by its kind,
// a named constant by its value (0 without one), a figurative constant by
// what it can stand for (*BLANK character or graphic, *HIVAL, *LOVAL and
// *ZERO anything, *ON and *OFF character, *ALL by its value); 0 for
// anything else.
unsigned type_class(run_context& rc, const dict_entry* e);
// Two entries can meet unless both have a class and the classes share
// no bit.
bool compatible(run_context& rc, const dict_entry* a, const dict_entry* b);

// The entry a named constant stands for (its literal, or null when it has
// none); any other entry itself. REDEFINED stubs are followed.
dict_entry* constant_value(dict_entry* e);
const dict_entry* constant_value(const dict_entry* e);

// The statement the next messages concern (the current statement number
// of the run) and, for an entry of an external description, the statement
// its events record points at.
void rel_at(run_context& rc, uint32_t stmt);
// The item of a message about `e`: the file or data structure an entry
// generated from an external description belongs to. The current item
// stays cleared when the entry's statement is a source statement.
void rel_item(run_context& rc, const dict_entry* e, uint32_t stmt);
void rel_clear_item(run_context& rc);
// A statement that stands for the generated statement `stmt`: the file or
// data structure statement the generated lines belong to; `stmt` itself
// for a source statement.
uint32_t source_statement(const run_context& rc, uint32_t stmt);

// The reporting forms: column 0, length 0, the current statement. A
// message about an entry that is marked in error is not given: its first
// message said everything.
void report_entry(run_context& rc, const msg_id& id, const dict_entry& e);
void report_entry_pair(run_context& rc, const msg_id& id, const dict_entry& first, const dict_entry& second);
void report_text(run_context& rc, const msg_id& id, std::string_view text);
// With the inserts given (numbers already in decimal), or none.
void report_inserts(run_context& rc, const msg_id& id, std::initializer_list<std::string_view> inserts);
void report_plain(run_context& rc, const msg_id& id);

// The name an entry is shown with.
std::string_view entry_name(const dict_entry& e);

// Re-checks an index against its array (none when unknown) and the
// dimension it selects (0-2): true when the index is in error. An index
// that is not defined is in error without a message (the dictionary walk
// names it).
bool check_index(run_context& rc, dict_entry* index, const dict_entry* array, int dimension);

// Internal inconsistency of the phase: message 7 with `code`; the phase
// goes on.
void rel_internal_error(run_context& rc, const char* code);

// Helpers of the operand checks.
// Positions of a character (its value), hexadecimal (its bytes), DBCS
// (its characters) or numeric literal (its value), and of a FIELD (its
// length); 1 for anything else. A named constant counts as its value.
long operand_length(const dict_entry* e);
// Digits and decimal positions of a numeric literal.
int literal_digits(const dict_entry* e);
int literal_decimals(const dict_entry* e);
// The bytes of a hexadecimal literal.
int hex_bytes(const dict_entry* e);

}  // namespace zelt
