// Built-in words of the language: PAGE words, date words, figurative
// constants and special words.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zelt {

struct run_context;
struct dict_entry;

struct page_word_row {
    std::string_view name;
    uint8_t dtatype;
    uint8_t intfmt;
    int16_t length;
    uint8_t decd;
    bool nonmodify;
    uint8_t number;  // PAGE slot 0 to 7
};

inline constexpr std::array<page_word_row, 8> page_words = {{
    {"PAGE", 1, 1, 4, 0, false, 0},  {"PAGE1", 1, 1, 4, 0, false, 1}, {"PAGE2", 1, 1, 4, 0, false, 2},
    {"PAGE3", 1, 1, 4, 0, false, 3}, {"PAGE4", 1, 1, 4, 0, false, 4}, {"PAGE5", 1, 1, 4, 0, false, 5},
    {"PAGE6", 1, 1, 4, 0, false, 6}, {"PAGE7", 1, 1, 4, 0, false, 7},
}};

struct date_word_row {
    std::string_view name;
    int16_t field_length;
    char style;        // 'N' for the U forms, 'Y' for the * forms
    int16_t edit_num;  // used by the output edit checks
};

inline constexpr std::array<date_word_row, 8> date_words = {{
    {"UDAY", 2, 'N', 16},
    {"UMONTH", 2, 'N', 16},
    {"UYEAR", 2, 'N', 16},
    {"UDATE", 6, 'N', 0},
    {"*DAY", 2, 'Y', 16},
    {"*MONTH", 2, 'Y', 16},
    {"*YEAR", 4, 'Y', 18},
    {"*DATE", 8, 'Y', 0},
}};

// Special-word types (the index of the word in the special-word list).
enum : uint8_t {
    SPW_ALL = 0, SPW_ENTRY = 1, SPW_LIKE = 2, SPW_NAMVAR = 3, SPW_LOCK = 4, SPW_PSSR = 5, SPW_PLACE = 6,
    SPW_EXTRN = 7, SPW_OS = 8, SPW_NOIND = 9, SPW_INZSR = 10, SPW_DAY = 11, SPW_MONTH = 12, SPW_YEAR = 13,
    SPW_DATE = 14, SPW_LDA = 15, SPW_PDA = 16, SPW_NOKEY = 17,
    SPW_MESSAGE_ID = 20,  // *Mxxxx
};

// The figurative-constant type of a word after its "*" (BLANKS folds to
// BLANK, ZEROS to ZERO), or -1.
int figurative_type(std::string_view word);
// The special-word type of a word after its "*", or -1.
int special_word_type(std::string_view word);

// The date-word row of a name, or -1.
int date_word_index(std::string_view name);

// At the first reference of a name: when it is a PAGE word, makes the
// entry that PAGE FIELD and records it in the run's PAGE slot. Answers the
// entry to use from now on (the same one when it is no PAGE word).
dict_entry* enter_page_word(run_context& rc, dict_entry* e);
// The PAGE row of a name, or -1.
int page_word_index(std::string_view name);

}  // namespace zelt
