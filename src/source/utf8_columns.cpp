#include "source/utf8_columns.hpp"

#include <cstdint>

namespace zelt {

namespace {

constexpr char shift_out = 0x0E;
constexpr char shift_in = 0x0F;
constexpr char stand_in = '?';  // a character with no place in the workstation code page

// The next code point at `i`, or -1 when the bytes there are not UTF-8.
int32_t decode(std::string_view s, std::size_t& i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) return -1;
    int32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        unsigned char n = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((n & 0xC0) != 0x80) return -1;
        cp = cp << 6 | (n & 0x3F);
    }
    // Overlong forms and surrogates are no UTF-8.
    static const int32_t least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[extra] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) return -1;
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

bool single_column(int32_t cp) { return cp <= 0xFF || (cp >= 0xFF61 && cp <= 0xFF9F); }

}  // namespace

bool utf8_host_columns(std::string_view bytes, std::string& out) {
    bool beyond_ascii = false;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80) beyond_ascii = true;
    if (!beyond_ascii) return false;
    std::string text;
    text.reserve(bytes.size());
    bool in_double = false;
    for (std::size_t i = 0; i < bytes.size();) {
        int32_t cp = decode(bytes, i);
        if (cp < 0) return false;
        if (single_column(cp)) {
            if (in_double) {
                text.push_back(shift_in);
                in_double = false;
            }
            text.push_back(cp <= 0xFF ? static_cast<char>(cp) : stand_in);
        } else {
            if (!in_double) {
                text.push_back(shift_out);
                in_double = true;
            }
            text.push_back(stand_in);
            text.push_back(stand_in);
        }
    }
    if (in_double) text.push_back(shift_in);
    out = std::move(text);
    return true;
}

std::string utf8_columns_text(std::string_view original, int first, int last) {
    std::string out;
    int column = 1;  // the host column of the next character
    bool in_double = false;
    auto blank_if_inside = [&](int col) {
        if (col >= first && col <= last) out.push_back(' ');
    };
    for (std::size_t i = 0; i < original.size() && column <= last;) {
        std::size_t start = i;
        int32_t cp = decode(original, i);
        if (cp < 0) break;
        if (single_column(cp)) {
            if (in_double) {
                blank_if_inside(column++);  // shift-in
                in_double = false;
            }
            if (column >= first) out.append(original.substr(start, i - start));
            ++column;
        } else {
            if (!in_double) {
                blank_if_inside(column++);  // shift-out
                in_double = true;
            }
            if (column >= first && column + 1 <= last)
                out.append(original.substr(start, i - start));
            else if (column + 1 >= first && column <= last)
                for (int c = column; c <= column + 1; ++c) blank_if_inside(c);
            column += 2;
        }
    }
    if (in_double) blank_if_inside(column++);
    for (; column <= last; ++column) blank_if_inside(column);
    return out;
}

}  // namespace zelt
