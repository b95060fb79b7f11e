// Edit codes (column 38 of an output field line) and edit words (a quoted
// picture in columns 45-70): the 25 codes and what each prints, the check
// of the code on a field line, and the analysis of an edit word into body,
// status and expansion, stored on the literal for the later comparison of
// edit word and field.
#pragma once

#include <cstdint>
#include <string_view>

namespace zelt {

struct run_context;
struct dict_entry;
struct output_field_line;

// The codes in the order of column 38's value list; the index is the code
// stored on an output field record.
inline constexpr std::string_view edit_code_letters = " 1234ABCDJKLMNOPQXYZ56789";
inline constexpr int edit_code_count = 25;

enum : uint8_t {
    EC_NONE = 0,
    EC_X = 17,          // no editing beyond the sign
    EC_Y = 18,          // date editing
    EC_Z = 19,          // zero suppression only
    EC_USER_FIRST = 20, // 5 to 9: defined on the host
    EC_USER_LAST = 24,
};

// What a code adds to the printed length of a field.
struct edit_code_info {
    char letter = ' ';
    bool commas = false;           // a comma between groups of three integer digits
    bool decimal_point = false;    // a decimal point before the decimal positions
    uint8_t sign_positions = 0;    // 2 for CR, 1 for a minus sign
    bool user_defined = false;     // 5 to 9
};

// The code of an index (EC_NONE for an index outside 0-24).
const edit_code_info& edit_code_at(int index);
// The index of a code letter, or -1.
int edit_code_index(char letter);
// Codes that take the one-character qualifier (asterisk fill or a floating
// currency symbol): 1 to 4, A to D, J to Q.
bool edit_code_takes_qualifier(int index);

// The parts of an edit word, positions counted from 1 at the first
// character after the opening quote.
struct edit_word_parts {
    bool valid = false;
    int bodylen = 0;        // up to and including the last digit position
    int statuslen = 0;      // after the body, up to and including "CR" or "-"
    int expanslen = 0;      // what follows the status
    int zsupp_stop = 0;     // first '0' or '*' of the body, 0 when none
    int currsym = 0;        // first currency symbol of the body, 0 when none
    int digit_replace = 0;  // every blank of the body plus the first '0' or '*'
};

// The body of an edit word (`text` without its quotes). `dbcs`: double-byte
// segments (shift-out 0x0E or 0x1E to shift-in 0x0F or 0x1F) are skipped
// and must be closed. Valid when the body has a digit position.
bool edit_word_body(std::string_view text, char currency, bool dbcs, edit_word_parts& parts);
// The status part of `rest` (the text after the body): up to and including
// the first "-" or "CR"; `statuslen` 0 when there is none.
bool edit_word_status(std::string_view rest, bool dbcs, int& statuslen);
// The expansion: only complete double-byte segments (with `dbcs`).
bool edit_word_rest(std::string_view rest, bool dbcs);
// All three on an edit word without its quotes.
edit_word_parts analyse_edit_word_text(std::string_view text, char currency, bool dbcs);

// The field line being checked, as the edit checks see it.
struct edit_context {
    bool format_name_line = false;  // a K line
    bool has_field = false;         // columns 32-37 name something
    dict_entry* field = nullptr;    // the entry named there (may be none)
    int field_column = 32;          // where a message about the field goes
};

// Column 38 of the current statement. Answers the edit code to store
// (EC_NONE when there is none or it is refused).
int check_edit_code(run_context& rc, const edit_context& ctx);

// Classifies the character literal `literal` (the constant of columns
// 45-70, quotes included in its name) for a field line with a field name
// and edit code `edit_code`: an edit-code qualifier or an edit word, whose
// parts are stored on the literal. Every refusal is reported and marks
// the field record in error (with the edit-word bit for a malformed word).
void analyse_edit_word(run_context& rc, dict_entry& literal, output_field_line& rec, int edit_code);

}  // namespace zelt
