// The 132-column verification listing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "report/diagnostic_ids.hpp"

namespace zelt {

struct run_context;

struct listing_state {
    bool open = false;
    std::FILE* stream = nullptr;
    // Lines are written in blocks of this many bytes (0: each line at once);
    // `unwritten` holds the lines of the block being filled.
    std::size_t block_size = 0;
    std::string unwritten;
    std::FILE* ecd = nullptr;       // copy of the listed source lines (LSTECD)
    int page_number = 0;
    int lines_on_page = 0;
    int pending_space = 0;
    int page_length = 60;
    bool page_just_started = false;
    std::string title;              // /TITLE text
    std::string heading;            // listing text 1159, "%" where the page number goes
    std::string col_heading1, col_heading2;      // current section's column headings
    bool spec_subheading_due = true;             // text 1173
    bool data_subheading_due = true;             // text 1177
    bool data_section = false;      // compile-time data listing active
    bool force_new_page = false;
    char last_form_type = 0;
    bool calc_headings = false;     // headings 1237/1238 in use
    std::string statement_line;     // the last listed statement line
    bool statement_line_valid = false;
    bool statement_line_printed = false;
    std::string page_title;         // the title the current page was started with
    std::string date_text, time_text;
    // Fields supplied by the calculation scanner for indented statements.
    std::string indent_field1;      // positions 81-85
    std::string indent_field2;      // positions 88-91
    // The current statement is a calculation line rebuilt with the
    // indentation mark: its columns 6-92 are shown, and everything after
    // them stands 18 positions further right.
    bool indented_line = false;
};

void open_listing(run_context& rc);
void close_listing(run_context& rc);
// Writes the lines still held for the listing; a failure is message 3,
// which ends the run. The driver calls it after the last listing line, so
// that no failed write goes unreported.
void finish_listing(run_context& rc);
bool listing_open(const run_context& rc);
// True when the listing shows the current line (source listing for the
// member's lines, copy-member listing for copy-member lines).
bool listing_on_for_line(const run_context& rc);

void print_line(run_context& rc, std::string_view text);
void print_wrapped(run_context& rc, std::string_view prefix, std::string_view text);  // wrapped at 131
// The lines print_wrapped prints.
std::vector<std::string> wrap_lines(std::string_view prefix, std::string_view text);
// Starts a new page unless the next `lines` lines fit on the current one;
// true when it did.
bool keep_together(run_context& rc, int lines);
void add_space(run_context& rc, int lines);
void new_page(run_context& rc);
void eject(run_context& rc);
void list_prologue(run_context& rc);
void list_statement(run_context& rc);
// Prints the last listed statement's line again (after an early flush).
void print_statement_line(run_context& rc);
// Prints the last listed statement's line if the listing did not show it,
// so that its messages appear under it.
void print_unlisted_statement(run_context& rc);
void list_text(run_context& rc, const text_id& id);
void message_summary(run_context& rc);
void final_summary(run_context& rc);
// Builds the 106-character statement line of the current statement.
std::string format_statement_line(const run_context& rc);

}  // namespace zelt
