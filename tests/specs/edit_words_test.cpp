// Edit codes and edit words: the 25 codes and what each adds to a printed
// field, the parts of an edit word (body, status, expansion, digit
// positions, zero suppression, currency symbol), and how the constant of a
// field line is classified and refused.
#include "specs/edit_codes.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "itext/records.hpp"
#include "specs/output_phase_support.hpp"

namespace zelt {
namespace {

using test::ospec;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST(EditCodes, TheTwentyFiveCodesInColumnOrder) {
    struct code_case {
        char letter;
        bool commas, point;
        int sign;
    } cases[] = {
        {'1', true, true, 0},  {'2', true, true, 0},  {'3', false, true, 0}, {'4', false, true, 0},
        {'A', true, true, 2},  {'B', true, true, 2},  {'C', false, true, 2}, {'D', false, true, 2},
        {'J', true, true, 1},  {'K', true, true, 1},  {'L', false, true, 1}, {'M', false, true, 1},
        {'N', true, true, 1},  {'O', true, true, 1},  {'P', false, true, 1}, {'Q', false, true, 1},
        {'X', false, false, 0}, {'Y', false, false, 0}, {'Z', false, false, 0},
    };
    ASSERT_EQ(edit_code_letters.size(), static_cast<std::size_t>(edit_code_count));
    for (const code_case& c : cases) {
        SCOPED_TRACE(c.letter);
        int index = edit_code_index(c.letter);
        ASSERT_GT(index, 0);
        const edit_code_info& info = edit_code_at(index);
        EXPECT_EQ(info.letter, c.letter);
        EXPECT_EQ(info.commas, c.commas);
        EXPECT_EQ(info.decimal_point, c.point);
        EXPECT_EQ(info.sign_positions, c.sign);
        EXPECT_FALSE(info.user_defined);
        EXPECT_EQ(edit_code_takes_qualifier(index), index < EC_X);
    }
    EXPECT_EQ(edit_code_index('X'), EC_X);
    EXPECT_EQ(edit_code_index('Y'), EC_Y);
    EXPECT_EQ(edit_code_index('Z'), EC_Z);
    for (char c : std::string("56789")) {
        int index = edit_code_index(c);
        EXPECT_GE(index, EC_USER_FIRST);
        EXPECT_LE(index, EC_USER_LAST);
        EXPECT_TRUE(edit_code_at(index).user_defined);
        EXPECT_FALSE(edit_code_takes_qualifier(index));
    }
    EXPECT_EQ(edit_code_index(' '), EC_NONE);
    EXPECT_EQ(edit_code_index('E'), -1);
}

struct word_case {
    const char* what;
    std::string text;  // between the quotes
    bool valid;
    int bodylen, statuslen, expanslen, zsupp_stop, currsym, digit_replace;
    bool dbcs = false;
};

void PrintTo(const word_case& c, std::ostream* os) { *os << c.what; }

class EditWordParts : public ::testing::TestWithParam<word_case> {};

TEST_P(EditWordParts, AreFoundInTheText) {
    const word_case& c = GetParam();
    edit_word_parts p = analyse_edit_word_text(c.text, '$', c.dbcs);
    EXPECT_EQ(p.valid, c.valid);
    EXPECT_EQ(p.digit_replace, c.digit_replace);
    if (!c.valid) return;
    EXPECT_EQ(p.bodylen, c.bodylen);
    EXPECT_EQ(p.statuslen, c.statuslen);
    EXPECT_EQ(p.expanslen, c.expanslen);
    EXPECT_EQ(p.zsupp_stop, c.zsupp_stop);
    EXPECT_EQ(p.currsym, c.currsym);
    EXPECT_EQ(p.bodylen + p.statuslen + p.expanslen, static_cast<int>(c.text.size()));
}

const std::string so = "\x0E", si = "\x0F";

INSTANTIATE_TEST_SUITE_P(
    pictures, EditWordParts,
    ::testing::Values(
        // valid, body, status, expansion, zero suppression, currency, digit positions
        word_case{"commas and zero suppression", "  ,  0.  ", true, 9, 0, 0, 6, 0, 7},
        word_case{"credit status", "   .  CR", true, 6, 2, 0, 0, 0, 5},
        word_case{"minus status", "   ,   .  -", true, 10, 1, 0, 0, 0, 8},
        word_case{"fixed currency", "$  ,  0.  ", true, 10, 0, 0, 7, 1, 7},
        word_case{"floating currency", "   ,  $0.  ", true, 11, 0, 0, 8, 7, 8},
        word_case{"asterisk fill", "  ,  *.  ", true, 9, 0, 0, 6, 0, 7},
        word_case{"status and expansion", "  0.  &CR**", true, 6, 3, 2, 3, 0, 5},
        word_case{"constant in the body", "  -  ", true, 5, 0, 0, 0, 0, 4},
        word_case{"second zero is a constant", "  0  0", true, 5, 0, 1, 3, 0, 5},
        word_case{"expansion only", "  0.&TOTAL", true, 3, 0, 7, 3, 0, 3},
        word_case{"one digit position", " ", true, 1, 0, 0, 0, 0, 1},
        word_case{"31 digit positions", std::string(31, ' '), true, 31, 0, 0, 0, 0, 31},
        word_case{"a currency symbol after the body", "  0.  $", true, 6, 0, 1, 3, 0, 5},
        word_case{"no digit position", "ABC-", false, 0, 0, 0, 0, 0, 0},
        word_case{"empty", "", false, 0, 0, 0, 0, 0, 0},
        word_case{"double-byte segment skipped", so + "  " + si + "  0.  ", true, 10, 0, 0, 7, 0, 5, true},
        word_case{"double-byte blanks count without the check", so + "  " + si + " ", true, 5, 0, 0, 0, 0, 3},
        word_case{"double-byte segment not closed", "  " + so + "  ", false, 0, 0, 0, 0, 0, 2, true},
        word_case{"double-byte segment not closed after the body", "  0.  " + so + "X", false, 0, 0, 0, 0, 0,
                  5, true}));

// ---------------------------------------------------------------------
// The constant of a field line

const std::vector<std::string> head = {
    ospec('H', {}),
    ospec('F', {{7, "INPUT"}, {15, "IP"}, {19, "F"}, {26, "80"}, {40, "DISK"}}),
    ospec('F', {{7, "REPORT"}, {15, "O"}, {19, "F"}, {25, "132"}, {33, "OF"}, {40, "PRINTER"}}),
    ospec('O', {{7, "REPORT"}, {15, "D"}, {18, "1"}}),
};

struct constant_case {
    const char* what;
    const char* code;      // column 38
    std::string constant;  // columns 45-70
    std::vector<int> messages;
    bool refused;
    bool edit_word;        // the literal was taken as an edit word
    bool qualifier;        // the literal is an edit-code qualifier
    bool saa = false;
};

void PrintTo(const constant_case& c, std::ostream* os) { *os << c.what; }

class FieldConstant : public ::testing::TestWithParam<constant_case> {};

TEST_P(FieldConstant, IsClassifiedAndAnalysed) {
    const constant_case& c = GetParam();
    test::output_phase p;
    p.before_output = [&](run_context& rc) { rc.opt.saaflag = c.saa; };
    std::vector<std::string> lines = head;
    lines.push_back(ospec('O', {{32, "AMOUNT"}, {38, c.code}, {42, "20"}, {45, c.constant}}));
    p.run(lines);
    EXPECT_EQ(p.numbers(), c.messages);
    auto fields = p.fields();
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].error != 0, c.refused);
    ASSERT_NE(fields[0].constant, nullptr);
    dict_entry& lit = *fields[0].constant;
    if (lit.kind != EK_CHAR_LITERAL) return;
    EXPECT_EQ(lit.char_literal().editword != 0, c.edit_word);
    EXPECT_EQ(lit.char_literal().editcode_qual != 0, c.qualifier);
}

INSTANTIATE_TEST_SUITE_P(
    constants, FieldConstant,
    ::testing::Values(
        constant_case{"an edit word", " ", "'  ,  0.  '", {}, false, true, false},
        constant_case{"asterisk fill with code 1", "1", "'*'", {}, false, false, true},
        constant_case{"floating currency with code J", "J", "'$'", {}, false, false, true},
        constant_case{"asterisk fill with code X", "X", "'*'", {744}, true, false, true},
        constant_case{"currency with code Z", "Z", "'$'", {744}, true, false, true},
        constant_case{"an edit word with code Y", "Y", "'  /  /  '", {782}, true, false, false},
        constant_case{"an edit word with code 1", "1", "'  ,  0.  '", {782}, true, false, false},
        constant_case{"the currency symbol alone is no edit word", " ", "'$'", {755}, true, false, true},
        constant_case{"an asterisk alone is an edit word", " ", "'*'", {}, false, true, true},
        constant_case{"no digit position", " ", "'TOTAL'", {755}, true, false, false},
        constant_case{"a hexadecimal literal", " ", "X'F1F2'", {750}, true, false, false},
        constant_case{"a numeric literal", " ", "12", {750}, true, false, false},
        constant_case{"more than 15 digit positions, portably", " ", "'" + std::string(16, ' ') + "'", {1142},
                      false, true, false, true},
        constant_case{"15 digit positions, portably", " ", "'" + std::string(15, ' ') + "'", {}, false, true,
                      false, true}));

TEST(EditWordOnTheLiteral, PartsAreStoredForTheLengthChecks) {
    test::output_phase p;
    std::vector<std::string> lines = head;
    lines.push_back(ospec('O', {{32, "AMOUNT"}, {42, "20"}, {45, "'   .  CR'"}}));
    p.run(lines);
    EXPECT_THAT(p.numbers(), IsEmpty());
    dict_entry* lit = p.entry("'   .  CR'");
    ASSERT_NE(lit, nullptr);
    const char_literal_body& b = lit->char_literal();
    EXPECT_EQ(b.editword, 1);
    EXPECT_EQ(b.editcode_qual, 0);
    EXPECT_EQ(b.bodylen, 6);
    EXPECT_EQ(b.statuslen, 2);
    EXPECT_EQ(b.expanslen, 0);
    EXPECT_EQ(b.zsupp_stop, 0);
    EXPECT_EQ(b.currsym, 0);
    EXPECT_EQ(b.digit_replace, 5);
}

TEST(EditWordOnTheLiteral, TheControlStatementsCurrencySymbol) {
    test::output_phase p;
    std::vector<std::string> lines = head;
    lines[0] = ospec('H', {{18, "#"}});
    lines.push_back(ospec('O', {{32, "AMOUNT"}, {38, "1"}, {42, "20"}, {45, "'#'"}}));
    lines.push_back(ospec('O', {{32, "AMOUNT"}, {42, "40"}, {45, "'  #0.  '"}}));
    p.run(lines);
    EXPECT_THAT(p.numbers(), IsEmpty());
    EXPECT_EQ(p.entry("'#'")->char_literal().editcode_qual, 1);
    EXPECT_EQ(p.entry("'  #0.  '")->char_literal().currsym, 3);
}

TEST(EditCodeCheck, UserCodesArePortabilityFindingsOnly) {
    test::output_phase p;
    p.before_output = [](run_context& rc) { rc.opt.saaflag = true; };
    std::vector<std::string> lines = head;
    lines.push_back(ospec('O', {{32, "AMOUNT"}, {38, "5"}, {42, "20"}}));
    p.run(lines);
    EXPECT_THAT(p.numbers(), ElementsAre(1140));
    ASSERT_EQ(p.fields().size(), 1u);
    EXPECT_EQ(p.fields()[0].edit_code, edit_code_index('5'));
}

}  // namespace
}  // namespace zelt
