#include "lsp/text_positions.hpp"

namespace zelt::lsp {

std::shared_ptr<const document_text> split_lines(std::string_view text) {
    auto doc = std::make_shared<document_text>();
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\n' && c != '\r') continue;
        doc->lines.emplace_back(text.substr(start, i - start));
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    doc->lines.emplace_back(text.substr(start));
    return doc;
}

char32_t decode_utf8(std::string_view text, std::size_t pos, std::size_t& length) {
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char b = byte(pos);
    length = 1;
    if (b < 0x80) return b;
    int extra = b >= 0xF0 && b <= 0xF4 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : -1;
    if (extra < 0 || pos + static_cast<std::size_t>(extra) >= text.size()) return 0xFFFD;
    char32_t c = b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        unsigned char t = byte(pos + static_cast<std::size_t>(k));
        if ((t & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (t & 0x3F);
    }
    // Overlong forms and surrogates are not characters.
    if ((extra == 2 && c < 0x800) || (extra == 3 && (c < 0x10000 || c > 0x10FFFF)) || (c >= 0xD800 && c <= 0xDFFF))
        return 0xFFFD;
    length = static_cast<std::size_t>(extra) + 1;
    return c;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

namespace {

int units_of(char32_t c) { return c >= 0x10000 ? 2 : 1; }

// Walks the line to the start of `column`: answers the UTF-16 offset there
// and whether the column lies inside the line.
int offset_before(std::string_view line, int column, column_unit unit, bool& inside) {
    int units = 0;
    int col = 1;
    std::size_t pos = 0;
    while (pos < line.size() && col < column) {
        std::size_t length = 1;
        char32_t c = decode_utf8(line, pos, length);
        if (unit == column_unit::byte) {
            // Every byte of a character is a column; the character's units
            // count once the whole character has been passed.
            int bytes = static_cast<int>(length);
            if (col + bytes > column) break;
            col += bytes;
        } else {
            ++col;
        }
        units += units_of(c);
        pos += length;
    }
    inside = pos < line.size();
    return units;
}

}  // namespace

int utf16_length(std::string_view line) {
    int units = 0;
    for (std::size_t pos = 0; pos < line.size();) {
        std::size_t length = 1;
        units += units_of(decode_utf8(line, pos, length));
        pos += length;
    }
    return units;
}

int utf16_offset(std::string_view line, int column, column_unit unit) {
    bool inside = false;
    return offset_before(line, column < 1 ? 1 : column, unit, inside);
}

int utf16_end(std::string_view line, int column, column_unit unit) {
    bool inside = false;
    return offset_before(line, (column < 1 ? 1 : column) + 1, unit, inside);
}

int column_at(std::string_view line, int character, column_unit unit) {
    int units = 0;
    int col = 1;
    std::size_t pos = 0;
    while (pos < line.size() && units < character) {
        std::size_t length = 1;
        char32_t c = decode_utf8(line, pos, length);
        units += units_of(c);
        col += unit == column_unit::byte ? static_cast<int>(length) : 1;
        pos += length;
    }
    if (units < character) col += character - units;
    return col;
}

}  // namespace zelt::lsp
