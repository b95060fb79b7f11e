// The source reader: turns the member's lines into statement records,
// numbers them, handles comments, SQL bracketing lines and directives, and
// enforces the order of the specification types.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <memory>

namespace zelt {

struct run_context;

inline constexpr int stmt_text_size = 103;
inline constexpr uint32_t copy_block = 100000;

// The current statement record, one per run.
struct source_stmt {
    char text[stmt_text_size + 1] = {};  // columns 1..103 at text[0..102], NUL-terminated
    uint32_t stmt_no = 0;
    bool pending = false;
    bool in_copy = false;
    // A line read as UTF-8 (its text above is in host columns): the bytes as
    // they were, for the listing. Length 0 for every other line.
    uint16_t original_length = 0;
    char original[stmt_text_size * 4] = {};

    // Column c (1-based) of the statement.
    char col(int c) const { return text[c - 1]; }
    std::string_view cols(int first, int last) const {
        return std::string_view(text + first - 1, static_cast<std::size_t>(last - first + 1));
    }
};

enum class source_kind { none, editor, file, copy_member };

struct source_state {
    source_stmt stmt;
    source_kind kind = source_kind::none;
    source_kind saved_kind = source_kind::none;  // the including source while a member is read

    // Workstation file.
    std::FILE* file = nullptr;
    uint8_t file_status = 0;  // 2 open and readable, 1 at end, 3 read error
    bool bom_checked = false;
    std::unique_ptr<char[]> file_buffer;  // the block of the file being taken apart
    std::size_t buffer_pos = 0;
    std::size_t buffer_end = 0;

    // Editor view.
    void* editor_line = nullptr;  // EditLine* of the next line to read

    bool end_of_specs = false;
    bool end_of_source = false;
    int order_pos = 0;            // position in "HFELICO"
    uint32_t records_read = 0;
    uint32_t spec_statements = 0;
    uint32_t comment_lines = 0;
    uint32_t data_records = 0;    // compile-time data records (counted by the data scan)
    int copies_included = 0;
    uint32_t copy_base = 0;
    uint32_t saved_stmt_no = 0;
    bool prologue_done = false;
    uint32_t copy_file_number = 0;   // events file number of the member being read
    uint32_t copy_first_request = 0; // 1 while the member's first line is still to come
    std::string copy_path;           // workstation path of the member being read
    int external_formats = 0;        // record formats of externally described files so far
};

bool open_source(run_context& rc, const std::string& source_name);
void close_source(run_context& rc);
// Reads lines until a specification statement is current and pending, or
// the end of the specifications is reached.
void next_statement(run_context& rc);
// Reads the next raw line into the statement record; false at the end of source.
bool read_line(run_context& rc);
// Gives the line just read the next statement number. False when the
// member has more lines than its block can number: then it is reported and
// the member (or the source) ends.
bool take_line_number(run_context& rc);
// Ends the copy member being read and goes back to the including source.
void end_copy_member(run_context& rc);
// Prints the listing prologue before the run's first line (once).
void prologue_if_first(run_context& rc);
// The form type of the pending statement, or 0 when none is pending.
char pending_form_type(run_context& rc);

// The name rule: a first character from A-Z, @, $, #; then also digits.
inline bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || c == '@' || c == '$' || c == '#'; }
inline bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }
// A column field checked against the name rule without side effects: 2
// blank, 1 a valid name (leading blanks allowed), 0 not a name.
int name_field_status(const char* field, int length);

// 2 blank, 1 a valid name, 0 not; a name with leading blanks gets message 16
// and is shifted left first. `field` points into the statement text.
int check_name_field(run_context& rc, char* field, int length);

}  // namespace zelt
