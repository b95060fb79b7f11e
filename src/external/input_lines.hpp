// The input side of externally described records and data structures: the
// field lines (and data structure subfield lines) the programmer would have
// written, generated from the host's description into a queue, changed by
// the modifying lines the program codes, and taken one by one by the input
// scanners, which list and scan them exactly as coded lines.
#pragma once

#include <cstdint>
#include <list>
#include <string>

namespace zelt {

struct run_context;
struct dict_entry;
struct field_descriptor;

inline constexpr int generated_text_size = 104;  // columns 1-80 and up to 23 characters of description

// One generated line.
struct generated_line {
    field_descriptor* descriptor = nullptr;  // none for a continuation line
    int16_t length = 0;                      // the descriptor's digits or characters
    int16_t decimals = 0;
    bool renamed = false;       // a modifying line gave the field a new name
    bool initialized = false;   // a modifying line gave the subfield an initial value
    bool continuation = false;  // a continuation line of an initial value, copied from the source
    std::string external_name;  // the host field name
    char text[generated_text_size + 1] = {};
};

// The lines of one record format or one data structure, from their
// generation until they have all been scanned.
struct generated_queue {
    std::list<generated_line> lines;
    // The line the latest modifying line changed, or the latest
    // continuation added; lines.end() when there is none.
    std::list<generated_line>::iterator current = lines.end();
    // Lines scanned or dropped, kept for the next format's lines: a run
    // makes as many lines as its largest format has, not as all of them.
    std::list<generated_line> spare;

    // Puts `line` before `at` (a spare line takes it when there is one).
    std::list<generated_line>::iterator insert(std::list<generated_line>::iterator at, generated_line&& line) {
        if (spare.empty()) return lines.insert(at, std::move(line));
        auto place = spare.begin();
        lines.splice(at, spare, place);
        *place = std::move(line);
        return place;
    }
    void push_back(generated_line&& line) { insert(lines.end(), std::move(line)); }
    void pop_front() { spare.splice(spare.begin(), lines, lines.begin()); }
    void clear() {
        spare.splice(spare.begin(), lines);
        current = lines.end();
    }
};

// Answers of apply_ext_line.
enum : int { GEN_APPLIED = 0, GEN_NO_FIELD = 5, GEN_RENAMED_TWICE = 6, GEN_INITIALIZED_TWICE = 7 };
// Answers of gen_ds_lines, next_gen_line, add_gen_continuation and close_gen_literal.
enum : int { GEN_OK = 0, GEN_EMPTY = 2, GEN_NOT_FOUND = 4, GEN_NO_LINE = 9 };

// Bits of a data structure's second external flag byte (ds_desc::ext_flags2):
// the kinds of subfield the run cannot handle under its options.
inline constexpr uint8_t dsf_date = 0x02;
inline constexpr uint8_t dsf_time = 0x04;
inline constexpr uint8_t dsf_timestamp = 0x08;
inline constexpr uint8_t dsf_varchar = 0x10;
inline constexpr uint8_t dsf_graphic = 0x20;
inline constexpr uint8_t dsf_vargraphic = 0x40;
inline constexpr uint8_t dsf_unusable_kinds = 0x7E;

// The listing heading of a record format whose generated lines follow:
// file, format and host name, then the format's description.
void list_format_heading(run_context& rc, const dict_entry& file, const dict_entry& record);

// Fills the queue with the input field lines of a record format.
void gen_record_lines(run_context& rc, dict_entry& record);

// The fields of the externally described data structure whose header is
// the current statement: its subfield lines into the queue. GEN_NOT_FOUND
// when the description is not on the host. `ds` is the structure's entry.
int gen_ds_lines(run_context& rc, dict_entry& ds);

// The fields of the file `name` (the first record format only), as the
// descriptors of an externally described data structure; false when the
// description is not found. Host failures may end the run (messages 47, 48).
bool extract_ds_fields(run_context& rc, std::string_view name, dict_entry& ds, field_descriptor*& list);

// Copies the entries of the current statement (a modifying field line of
// an externally described record, or a subfield line of an externally
// described data structure) into the generated line it names; with
// `use_current` an initial value goes to the current line.
int apply_ext_line(run_context& rc, bool use_current);

// Inserts the current statement, a continuation line of an initial value,
// after the current line and makes it the current line.
int add_gen_continuation(run_context& rc);

// In columns 21-42 of the current line: a closing "-" becomes an
// apostrophe (a continued literal that is not continued after all).
int close_gen_literal(run_context& rc);

// Makes the next generated line the current statement (its text only) and
// hands out its descriptor, length and decimal positions (a continuation
// line hands out none). GEN_EMPTY when the queue is empty.
int next_gen_line(run_context& rc, int& length, int& decimals, field_descriptor*& descriptor);

// True when the next line of the queue is a continuation line.
bool next_gen_is_continuation(const run_context& rc);

// A generated record line of a type handled only in part: the entries such
// a field cannot carry are refused (and blanked) before the line is scanned.
void note_gen_field(run_context& rc, const field_descriptor* descriptor);
// The note under a generated record or subfield line of such a type, after
// the line's own messages (so after its scan).
void list_gen_note(run_context& rc, const field_descriptor* descriptor);
// The note under a generated subfield line (subfields refuse nothing).
void note_gen_subfield(run_context& rc, const field_descriptor* descriptor);

// Empties the queue.
void clear_gen_queue(run_context& rc);

}  // namespace zelt
