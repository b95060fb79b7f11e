// Source lines kept as UTF-8 (as many checkouts of host source libraries
// are) put the columns of a fixed-column statement where the host had
// them: a character of the Latin-1 range or a half-width katakana takes
// one column, as on the host; a run of double-byte characters takes two
// columns a character between shift-out and shift-in, as the host's
// double-byte text does.
#pragma once

#include <string>
#include <string_view>

namespace zelt {

// The line in host columns when it is UTF-8 with characters beyond ASCII;
// otherwise (plain ASCII, or bytes that are not UTF-8) false, and the line
// stays as it is.
bool utf8_host_columns(std::string_view bytes, std::string& out);

// Host columns first to last (1-based) of a line that utf8_host_columns
// took, as its own UTF-8 text: as many display columns as host columns
// (a double-byte character shows two wide; shift characters and a
// double-byte character cut by the range show as blanks).
std::string utf8_columns_text(std::string_view original, int first, int last);

}  // namespace zelt
