// Columns of the verifier and UTF-16 characters of the protocol; the
// workstation code page between the client's Unicode and the member's bytes.
#include <gtest/gtest.h>

#include "lsp/code_page.hpp"
#include "lsp/text_positions.hpp"

namespace zelt::lsp {
namespace {

const std::string e_acute = "\xc3\xa9";           // U+00E9, 2 bytes, 1 unit
const std::string euro = "\xe2\x82\xac";          // U+20AC, 3 bytes, 1 unit
const std::string smile = "\xf0\x9f\x98\x80";     // U+1F600, 4 bytes, 2 units

TEST(TextPositions, ColumnsToUtf16) {
    const std::string mixed = e_acute + euro + smile + "AB";  // columns 1-5
    struct row {
        std::string line;
        int column;
        int offset, end;
    } rows[] = {
        {"ABCDEF", 1, 0, 1},
        {"ABCDEF", 6, 5, 6},
        {"ABCDEF", 9, 6, 6},  // past the end: clamped
        {"ABCDEF", 0, 0, 1},  // no column: the first
        {mixed, 3, 2, 4},     // the surrogate pair
        {mixed, 4, 4, 5},
        {mixed, 5, 5, 6},
        {"", 1, 0, 0},
    };
    for (const row& r : rows) {
        EXPECT_EQ(utf16_offset(r.line, r.column), r.offset) << r.line << " column " << r.column;
        EXPECT_EQ(utf16_end(r.line, r.column), r.end) << r.line << " column " << r.column;
    }
    EXPECT_EQ(utf16_length(mixed), 6);
    EXPECT_EQ(column_at(mixed, 0), 1);
    EXPECT_EQ(column_at(mixed, 4), 4);
    EXPECT_EQ(column_at(mixed, 6), 6);
    EXPECT_EQ(column_at("AB", 5), 6);  // beyond the line, as if padded
}

TEST(TextPositions, ByteColumnsOfAUtf8Host) {
    const std::string line = e_acute + "X";  // columns 1-2 are the é, column 3 the X
    EXPECT_EQ(utf16_offset(line, 3, column_unit::byte), 1);
    EXPECT_EQ(utf16_end(line, 3, column_unit::byte), 2);
    EXPECT_EQ(column_at(line, 1, column_unit::byte), 3);
}

TEST(TextPositions, InvalidBytesCountAsOneCharacterEach) {
    std::string bad = "\xff\xc3(";  // a stray byte, a lead byte without its follower
    std::size_t length = 0;
    EXPECT_EQ(decode_utf8(bad, 0, length), U'\xFFFD');
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(decode_utf8(bad, 1, length), U'\xFFFD');
    EXPECT_EQ(utf16_length(bad), 3);
    EXPECT_EQ(decode_utf8("\xed\xa0\x80", 0, length), U'\xFFFD');  // a surrogate is no character
}

TEST(TextPositions, LinesSplitAtEveryLineEnd) {
    auto doc = split_lines("A\nB\r\nC\rD");
    EXPECT_EQ(doc->lines, (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(split_lines("A\n")->lines, (std::vector<std::string>{"A", ""}));
    EXPECT_EQ(split_lines("")->lines, (std::vector<std::string>{""}));
}

TEST(CodePage, OneByteAColumnWithASubstituteForWhatIsMissing) {
    auto latin1 = code_page::named("ISO-8859-1");
    EXPECT_EQ(latin1->to_workstation("A" + e_acute + euro + smile + "Z", 80), "A\xe9\x1a\x1aZ");
    EXPECT_EQ(latin1->to_workstation("ABCDEF", 3), "ABC");
    EXPECT_EQ(latin1->to_utf8("A\xe9"), "A" + e_acute);
    EXPECT_EQ(latin1->unit(), column_unit::character);

    auto windows = code_page::named("CP1252");
    EXPECT_EQ(windows->to_workstation(euro + e_acute, 80), "\x80\xe9");
    EXPECT_EQ(windows->to_utf8("\x80"), euro);

    auto utf8 = code_page::named("UTF-8");
    EXPECT_EQ(utf8->to_workstation(euro, 80), euro);
    EXPECT_EQ(utf8->unit(), column_unit::byte);

    // A name iconv does not know: the default.
    EXPECT_EQ(code_page::named("NO-SUCH-CODE-PAGE")->to_workstation(e_acute, 80), "\xe9");
}

}  // namespace
}  // namespace zelt::lsp
