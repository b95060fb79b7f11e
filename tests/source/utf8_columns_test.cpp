#include "source/utf8_columns.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zelt {
namespace {

struct columns_case {
    const char* what;
    std::string bytes;
    bool converted;
    std::string columns;  // when converted
};

TEST(Utf8Columns, CharactersTakeTheColumnsTheyTakeOnTheHost) {
    const columns_case cases[] = {
        {"plain ASCII stays", "     C                     MOVE 'ABC'     NAME", false, ""},
        {"Latin-1 letters take one column", "MOVE '\xc3\xa9t\xc3\xa9' X", true, "MOVE '\xe9t\xe9' X"},
        {"half-width katakana take one column", "'\xef\xbe\x8a\xef\xbe\x95'X", true, "'?" "?'X"},
        {"double-byte text between shift characters", "'\xef\xbc\xa9\xef\xbc\xa1'X", true, "'\x0e????\x0f'X"},
        {"a double-byte run at the end is closed", "A\xe5\x93\x81", true, "A\x0e??\x0f"},
        {"bytes that are no UTF-8 stay", "MOVE '\xe9t\xe9' X", false, ""},
        {"a cut sequence is no UTF-8", "AB\xe5\x93", false, ""},
        {"an overlong form is no UTF-8", "A\xc0\x81", false, ""},
    };
    for (const columns_case& c : cases) {
        std::string out = "untouched";
        EXPECT_EQ(utf8_host_columns(c.bytes, out), c.converted) << c.what;
        EXPECT_EQ(out, c.converted ? c.columns : "untouched") << c.what;
    }
}

TEST(Utf8Columns, ListedTextKeepsItsOwnCharactersColumnForColumn) {
    // Columns: 1 A, 2 shift-out, 3-4 a double-byte character, 5 shift-in, 6 B, 7 é.
    std::string line = "A\xe5\x93\x81" "B\xc3\xa9";
    EXPECT_EQ(utf8_columns_text(line, 1, 7), "A \xe5\x93\x81 B\xc3\xa9");
    EXPECT_EQ(utf8_columns_text(line, 6, 9), "B\xc3\xa9  ");   // padded to the range
    EXPECT_EQ(utf8_columns_text(line, 4, 6), "  B");            // a character cut by the range is blank
    EXPECT_EQ(utf8_columns_text(line, 1, 1), "A");
}

}  // namespace
}  // namespace zelt
