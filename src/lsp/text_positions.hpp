// A document's text as the language server keeps it (UTF-8 lines, as the
// client sent them), and the conversions between the verifier's 1-based
// columns and the protocol's 0-based UTF-16 character offsets.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zelt::lsp {

struct document_text {
    std::vector<std::string> lines;  // without their line ends
};

// Splits at LF, CR LF and a lone CR. An empty text is one empty line; a
// text ending in a line end has an empty last line, as editors count them.
std::shared_ptr<const document_text> split_lines(std::string_view text);

// How a line's columns are counted: by character (a single-byte code page
// on the host side, the usual case) or by byte (a UTF-8 workstation code
// page, where the member files hold UTF-8 and a column is a byte).
enum class column_unit { character, byte };

// The UTF-16 offset where `column` (1-based) begins in `line`; a column past
// the end of the line answers the line's length.
int utf16_offset(std::string_view line, int column, column_unit unit = column_unit::character);
// The UTF-16 offset just after `column`; clamped like utf16_offset.
int utf16_end(std::string_view line, int column, column_unit unit = column_unit::character);
// The line's length in UTF-16 units.
int utf16_length(std::string_view line);
// The 1-based column that begins at UTF-16 offset `character`; past the
// end of the line the columns go on as if the line were padded with blanks.
int column_at(std::string_view line, int character, column_unit unit = column_unit::character);

// The code point at `pos` of a UTF-8 text and its length in bytes; an
// invalid byte counts as one character of one byte (U+FFFD).
char32_t decode_utf8(std::string_view text, std::size_t pos, std::size_t& length);
void append_utf8(std::string& out, char32_t c);

}  // namespace zelt::lsp
