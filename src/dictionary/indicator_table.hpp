// The indicator table: one row per indicator; the row number is the
// indicator's number everywhere (file bodies, text streams, messages).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zelt {

struct run_context;
struct dict_entry;

struct indicator_row {
    char code[4] = {};            // the two characters, NUL-padded
    dict_entry* entry = nullptr;  // the indicator's FIELD entry, once referenced
    uintptr_t user_word = 0;      // free for the scanners
    uint32_t first_in_ref = 0;    // first reference as a constant *IN element while without entry
    uint32_t cls = 0;             // indicator group
    uint32_t state = 0;           // bit 0 defined from the start, bit 1 not settable, bit 2 referenced via *IN
    uint16_t def_bits = 0;        // how the program defined it
    uint16_t usage = 0;           // where it may be used
};

inline constexpr int indicator_rows = 163;
inline constexpr int ind_first_letter_row = 100;  // "L1"
inline constexpr int ind_end_row = 162;           // the empty end row
inline constexpr int ind_lr = 109;
inline constexpr int ind_1p = 127;
inline constexpr int ind_mr = 128;
inline constexpr int ind_first_u = 154;           // "U1"
inline constexpr int ind_last_u = 161;            // "U8"

inline constexpr uint32_t ind_state_defined = 0x1;
inline constexpr uint32_t ind_state_nonmodify = 0x2;
inline constexpr uint32_t ind_state_in_ref = 0x4;

using indicator_table = std::array<indicator_row, indicator_rows>;

namespace detail {

constexpr indicator_row make_row(char a, char b, uint32_t cls, uint32_t state, uint16_t usage) {
    indicator_row r{};
    r.code[0] = a;
    r.code[1] = b;
    r.cls = cls;
    r.state = state;
    r.usage = usage;
    return r;
}

constexpr indicator_table make_indicator_master() {
    indicator_table t{};
    int n = 0;
    t[n++] = make_row(' ', ' ', 0, 0, 0x0000);
    for (int i = 1; i <= 99; ++i)
        t[n++] = make_row(static_cast<char>('0' + i / 10), static_cast<char>('0' + i % 10), 7, 0, 0x072D);
    for (int i = 1; i <= 9; ++i) t[n++] = make_row('L', static_cast<char>('0' + i), 3, 0, 0x07D4);
    t[n++] = make_row('L', 'R', 10, 0, 0x0784);
    for (int i = 1; i <= 9; ++i) t[n++] = make_row('H', static_cast<char>('0' + i), 4, 0, 0x072C);
    for (char c = 'A'; c <= 'G'; ++c) t[n++] = make_row('O', c, 2, 0, 0x0701);
    t[n++] = make_row('O', 'V', 2, 0, 0x0701);
    t[n++] = make_row('1', 'P', 8, 3, 0x0400);
    t[n++] = make_row('M', 'R', 9, 2, 0x0510);
    t[n++] = make_row('R', 'T', 5, 0, 0x0734);
    for (char c = 'A'; c <= 'Y'; ++c)
        if (c != 'O') t[n++] = make_row('K', c, 6, 0, 0x0700);
    for (int i = 1; i <= 8; ++i) t[n++] = make_row('U', static_cast<char>('0' + i), 1, 1, 0x0736);
    t[n++] = indicator_row{};  // end of table
    return t;
}

}  // namespace detail

// The constant image every run copies.
inline constexpr indicator_table indicator_master = detail::make_indicator_master();

// The row of a two-character indicator code, or -1 when it names none.
// Two digits give their value ("00" is none); other codes are searched
// from "L1" on.
int indicator_index(const char* code);
int indicator_index(std::string_view code);

// Enters a reference to the indicator of `row` found at `column` (0-based)
// of the current statement and answers its FIELD entry. With the SAAFLAG
// option, U1 to U8 draw message 1143 unless `external_allowed`.
dict_entry* enter_indicator(run_context& rc, int row, int column, bool external_allowed);

// The *IN array entry (entered at its first reference).
dict_entry* enter_indicator_array(run_context& rc, int column);

}  // namespace zelt
