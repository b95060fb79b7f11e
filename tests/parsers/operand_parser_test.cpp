#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dictionary/dictionary_test_run.hpp"
#include "source/column_parsers.hpp"

namespace zelt {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr uint32_t any_field = kind_bit(EK_FIELD);

class operand_run : public test::dictionary_run {
protected:
    void SetUp() override {
        test::dictionary_run::SetUp();
        dict_enter_builtin_literals(*rc);
        dict_enter_date_words(*rc);
    }
    // Parses `text` as factor 1 (columns 18-27) or in a field of `length`.
    int parse(std::string_view text, int length = 10, uint32_t hint = any_field, unsigned flags = 0) {
        line("");
        put(18, text);
        return parse_operand(*rc, 17, length, hint, out, flags);
    }
    std::vector<std::pair<int, int>> messages() const {
        std::vector<std::pair<int, int>> m;
        for (const diagnostic& d : seen) m.emplace_back(d.number, d.start_column);
        return m;
    }
    operand_result out;
};

struct operand_case {
    std::string text;
    uint32_t hint;
    int status;
    int kind;              // of the entry, 0 for none
    std::string name;      // the entry's name text
    int index_status;
    std::string index;     // the index entry's name text
    std::vector<std::pair<int, int>> messages;  // number, 1-based start column
};
void PrintTo(const operand_case& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class operand_test : public operand_run, public ::testing::WithParamInterface<operand_case> {};

TEST_P(operand_test, classifies_the_token) {
    const operand_case& c = GetParam();
    int status = parse(c.text, 10, c.hint);
    EXPECT_EQ(status, c.status) << c.text;
    EXPECT_EQ(out.status, c.status);
    if (c.kind != 0) {
        ASSERT_NE(out.entry, nullptr) << c.text;
        EXPECT_EQ(out.entry->kind, c.kind) << c.text;
        EXPECT_EQ(out.entry->text(), c.name) << c.text;
    } else {
        EXPECT_EQ(out.entry, nullptr) << c.text;
    }
    EXPECT_EQ(out.index_status, c.index_status) << c.text;
    if (c.index_status == INDEX_GIVEN) {
        ASSERT_EQ(out.index_count, 1);
        ASSERT_NE(out.index[0], nullptr);
        EXPECT_EQ(out.index[0]->text(), c.index) << c.text;
    } else {
        EXPECT_EQ(out.index_count, 0);
    }
    EXPECT_THAT(messages(), ElementsAreArray(c.messages)) << c.text;
}

constexpr uint32_t files = kind_bit(EK_FILE);
constexpr uint32_t calls = kind_bit(EK_TAG) | kind_bit(EK_PLIST);
constexpr uint32_t declared_fields = 1u | kind_bit(EK_FIELD);

INSTANTIATE_TEST_SUITE_P(
    tokens, operand_test,
    ::testing::Values(
        // Names and where they go.
        operand_case{"CUST", any_field, PARSE_VALID, EK_FIELD, "CUST", INDEX_NONE, "", {}},
        operand_case{"  CUST", any_field, PARSE_VALID, EK_FIELD, "CUST", INDEX_NONE, "", {{16, 18}}},
        operand_case{"", any_field, PARSE_BLANK, 0, "", INDEX_NONE, "", {}},
        operand_case{"$#@9", any_field, PARSE_VALID, EK_FIELD, "$#@9", INDEX_NONE, "", {}},
        operand_case{"FILEA", files, PARSE_VALID, EK_FILE, "FILEA", INDEX_NONE, "", {}},
        operand_case{"FILEB", files | any_field, PARSE_VALID, EK_FIELD, "FILEB", INDEX_NONE, "", {}},
        operand_case{"TAG1", calls, PARSE_VALID, EK_TAG, "TAG1", INDEX_NONE, "", {}},
        operand_case{"NAME1", 0, PARSE_VALID, EK_FIELD, "NAME1", INDEX_NONE, "", {}},
        operand_case{"NAME2", declared_fields, PARSE_VALID, EK_FIELD, "NAME2", INDEX_NONE, "", {}},
        operand_case{"A B", any_field, PARSE_VALID, EK_FIELD, "A", INDEX_NONE, "", {{40, 20}}},
        operand_case{"F1,3", files, PARSE_VALID, EK_FILE, "F1", INDEX_NONE, "", {{40, 20}}},
        operand_case{"ABC-D", any_field, PARSE_INVALID, 0, "", INDEX_NONE, "", {}},
        operand_case{"abc", any_field, PARSE_INVALID, 0, "", INDEX_NONE, "", {}},
        operand_case{"%X", any_field, PARSE_INVALID, 0, "", INDEX_NONE, "", {}},
        // Indexes.
        operand_case{"ARR,3", any_field, PARSE_VALID, EK_FIELD, "ARR", INDEX_GIVEN, "3", {}},
        operand_case{"ARR,I", any_field, PARSE_VALID, EK_FIELD, "ARR", INDEX_GIVEN, "I", {}},
        operand_case{"ARR,", any_field, PARSE_VALID, EK_FIELD, "ARR", INDEX_NONE, "", {{39, 21}}},
        operand_case{"ARR ,3", any_field, PARSE_VALID, EK_FIELD, "ARR", INDEX_GIVEN, "3", {{16, 21}}},
        operand_case{"ARR, 3", any_field, PARSE_VALID, EK_FIELD, "ARR", INDEX_GIVEN, "3", {{16, 22}}},
        operand_case{"ARR,3X", any_field, PARSE_VALID, EK_FIELD, "ARR", INDEX_INVALID, "", {}},
        operand_case{"ARR,3 X", any_field, PARSE_VALID, EK_FIELD, "ARR", INDEX_GIVEN, "3", {{40, 24}}},
        operand_case{"ARR,I,J", any_field, PARSE_VALID, EK_FIELD, "ARR", INDEX_GIVEN, "I", {{40, 23}}},
        operand_case{"*IN,5", any_field, PARSE_VALID, EK_FIELD, "*IN", INDEX_GIVEN, "5", {}},
        // Character literals.
        operand_case{"'AB''C'", any_field, PARSE_VALID, EK_CHAR_LITERAL, "'AB'C'", INDEX_NONE, "", {}},
        operand_case{"'AB'C'", any_field, PARSE_VALID, EK_CHAR_LITERAL, "'AB'C'", INDEX_NONE, "", {{21, 21}}},
        operand_case{"'ABC", any_field, PARSE_VALID, EK_CHAR_LITERAL, "'ABC'", INDEX_NONE, "", {{20, 18}}},
        operand_case{"''''", any_field, PARSE_VALID, EK_CHAR_LITERAL, "'''", INDEX_NONE, "", {}},
        operand_case{"' '", any_field, PARSE_VALID, EK_CHAR_LITERAL, "' '", INDEX_NONE, "", {}},
        operand_case{"'A',B", any_field, PARSE_VALID, EK_CHAR_LITERAL, "'A'", INDEX_NONE, "", {{40, 21}}},
        operand_case{"'A'B", any_field, PARSE_VALID, EK_CHAR_LITERAL, "'A'", INDEX_NONE, "", {{40, 21}}},
        // Hexadecimal literals.
        operand_case{"X'0F'", any_field, PARSE_VALID, EK_HEX_LITERAL, "X'0F'", INDEX_NONE, "", {}},
        operand_case{"X'0F1'", any_field, PARSE_VALID, EK_HEX_LITERAL, "X'0F1'", INDEX_NONE, "", {{46, 18}}},
        operand_case{"X'0F", any_field, PARSE_VALID, EK_HEX_LITERAL, "X'0F'", INDEX_NONE, "", {{45, 18}}},
        operand_case{"X'0G'", any_field, PARSE_INVALID, 0, "", INDEX_NONE, "", {}},
        operand_case{"XY", any_field, PARSE_VALID, EK_FIELD, "XY", INDEX_NONE, "", {}},
        // Numeric literals.
        operand_case{"123", any_field, PARSE_VALID, EK_NUMERIC_LITERAL, "123", INDEX_NONE, "", {}},
        operand_case{"-1.50", any_field, PARSE_VALID, EK_NUMERIC_LITERAL, "-1.50", INDEX_NONE, "", {}},
        operand_case{"+7", any_field, PARSE_VALID, EK_NUMERIC_LITERAL, "+7", INDEX_NONE, "", {}},
        operand_case{".5", any_field, PARSE_VALID, EK_NUMERIC_LITERAL, ".5", INDEX_NONE, "", {}},
        operand_case{"1.2.3", any_field, PARSE_INVALID, 0, "", INDEX_NONE, "", {}},
        operand_case{"12A", any_field, PARSE_INVALID, 0, "", INDEX_NONE, "", {}},
        operand_case{"+", any_field, PARSE_INVALID, 0, "", INDEX_NONE, "", {}},
        operand_case{"-.", any_field, PARSE_INVALID, 0, "", INDEX_NONE, "", {}},
        operand_case{"12,3", any_field, PARSE_VALID, EK_NUMERIC_LITERAL, "12", INDEX_NONE, "", {{40, 20}}},
        // "*" words.
        operand_case{"*BLANK", any_field, PARSE_VALID, EK_FIGURATIVE, "*BLANK", INDEX_NONE, "", {}},
        operand_case{"*ZEROS", any_field, PARSE_VALID, EK_FIGURATIVE, "*ZEROS", INDEX_NONE, "", {}},
        operand_case{"*ALL'AB'", any_field, PARSE_VALID, EK_FIGURATIVE, "*ALL'AB'", INDEX_NONE, "", {}},
        operand_case{"*ALLX'F1'", any_field, PARSE_VALID, EK_FIGURATIVE, "*ALLX'F1'", INDEX_NONE, "", {}},
        operand_case{"*ALL", any_field, PARSE_VALID, EK_SPECIAL_WORD, "*ALL", INDEX_NONE, "", {}},
        operand_case{"*IN", any_field, PARSE_VALID, EK_FIELD, "*IN", INDEX_NONE, "", {}},
        operand_case{"*IN01", any_field, PARSE_VALID, EK_FIELD, "01", INDEX_NONE, "", {}},
        operand_case{"*INLR", any_field, PARSE_VALID, EK_FIELD, "LR", INDEX_NONE, "", {}},
        operand_case{"*INKO", any_field, PARSE_INVALID, 0, "", INDEX_NONE, "", {}},
        operand_case{"*IN00", any_field, PARSE_INVALID, 0, "", INDEX_NONE, "", {}},
        operand_case{"*IN1", any_field, PARSE_INVALID, 0, "", INDEX_NONE, "", {}},
        operand_case{"*IN012", any_field, PARSE_INVALID, 0, "", INDEX_NONE, "", {}},
        operand_case{"*INZSR", any_field, PARSE_VALID, EK_SUBROUTINE, "*INZSR", INDEX_NONE, "", {}},
        operand_case{"*PSSR", any_field, PARSE_VALID, EK_SUBROUTINE, "*PSSR", INDEX_NONE, "", {}},
        operand_case{"*ENTRY", any_field, PARSE_VALID, EK_PLIST, "*ENTRY", INDEX_NONE, "", {}},
        operand_case{"*LIKE", any_field, PARSE_VALID, EK_SPECIAL_WORD, "*LIKE", INDEX_NONE, "", {}},
        operand_case{"*EXTRN", any_field, PARSE_INVALID, 0, "", INDEX_NONE, "", {}},
        operand_case{"*OS", any_field, PARSE_INVALID, 0, "", INDEX_NONE, "", {}},
        operand_case{"*DATE", any_field, PARSE_VALID, EK_FIELD, "*DATE", INDEX_NONE, "", {}},
        operand_case{"*M1234", any_field, PARSE_VALID, EK_SPECIAL_WORD, "*M1234", INDEX_NONE, "", {}},
        operand_case{"*M12345", any_field, PARSE_INVALID, 0, "", INDEX_NONE, "", {}},
        operand_case{"*MA$", any_field, PARSE_INVALID, 0, "", INDEX_NONE, "", {}},
        operand_case{"*BOGUS", any_field, PARSE_INVALID, 0, "", INDEX_NONE, "", {}},
        operand_case{"*BLANK.", any_field, PARSE_INVALID, 0, "", INDEX_NONE, "", {}},
        operand_case{"*", any_field, PARSE_INVALID, 0, "", INDEX_NONE, "", {}}));

TEST_F(operand_run, names_longer_than_ten_characters_are_invalid) {
    EXPECT_EQ(parse("ABCDEFGHIJ", 12), PARSE_VALID);
    EXPECT_EQ(parse("ABCDEFGHIJK", 12), PARSE_INVALID);
    EXPECT_EQ(qlookup(*rc, "ABCDEFGHIJK"), nullptr);
}

TEST_F(operand_run, a_name_gets_its_first_occurrence_once) {
    rc->src.stmt.stmt_no = 30;
    parse("  QTY");
    dict_entry* e = out.entry;
    EXPECT_EQ(e->ref_stmt, 30u);
    EXPECT_EQ(e->ref_column, 19);
    EXPECT_EQ(e->ref_length, 3);
    EXPECT_TRUE(e->setup);
    rc->src.stmt.stmt_no = 31;
    parse("QTY");
    EXPECT_EQ(out.entry, e);
    EXPECT_EQ(e->ref_stmt, 30u);
    // A change of kind keeps the first occurrence, also through the next reference.
    dict_entry* grown = change_kind(*rc, e, EK_FILE);
    rc->src.stmt.stmt_no = 32;
    parse("QTY", 10, files);
    EXPECT_EQ(out.entry, grown);
    EXPECT_EQ(grown->ref_stmt, 30u);
    EXPECT_EQ(grown->ref_column, 19);
}

TEST_F(operand_run, page_words_are_set_up_at_their_first_reference) {
    parse("PAGE2", 10, files);
    ASSERT_EQ(out.entry->kind, EK_FIELD);
    EXPECT_TRUE(out.entry->field().pagefield);
    EXPECT_EQ(rc->dict.page_slots[2], out.entry);
    parse("PAGER");
    EXPECT_FALSE(out.entry->field().pagefield);
}

TEST_F(operand_run, literals_are_entered_defined_with_their_values) {
    parse("-001.00");
    ASSERT_EQ(out.entry->kind, EK_NUMERIC_LITERAL);
    numeric_literal_body n = out.entry->numeric_literal();
    EXPECT_TRUE(out.entry->defined);
    EXPECT_EQ(n.digits, 5);
    EXPECT_EQ(n.decpos, 2);
    EXPECT_EQ(n.one, 1);
    EXPECT_EQ(n.zero, 0);
    EXPECT_EQ(n.negative, 1);
    parse("0.000");
    EXPECT_EQ(out.entry->numeric_literal().zero, 1);
    EXPECT_EQ(out.entry->numeric_literal().one, 0);
    parse("10");
    EXPECT_EQ(out.entry->numeric_literal().one, 0);
    parse("0");
    EXPECT_EQ(out.entry, rc->dict.lit_zero);
    parse("1");
    EXPECT_EQ(out.entry, rc->dict.lit_one);

    parse("'AB''C'");
    dict_entry* lit = out.entry;
    EXPECT_EQ(lit->nam_len, 6);
    EXPECT_TRUE(lit->defined);
    parse("'AB''C'");
    EXPECT_EQ(out.entry, lit);
    parse("X'C1C2'");
    EXPECT_EQ(out.entry->nam_len, 7);  // (7 - 3) / 2 bytes
    EXPECT_TRUE(out.entry->defined);
}

TEST_F(operand_run, numeric_literals_are_cut_to_thirty_digits_and_nine_decimals) {
    std::string digits31(31, '7');
    EXPECT_EQ(parse(digits31, 40), PARSE_VALID);
    EXPECT_THAT(messages(), ElementsAre(std::pair{19, 18}));
    EXPECT_EQ(out.entry->text(), std::string(30, '7'));
    EXPECT_EQ(out.entry->numeric_literal().digits, 30);
    seen.clear();

    EXPECT_EQ(parse("1.1234567891", 40), PARSE_VALID);
    EXPECT_THAT(messages(), ElementsAre(std::pair{19, 18}));
    EXPECT_EQ(out.entry->text(), "1.123456789");
    EXPECT_EQ(out.entry->numeric_literal().decpos, 9);
    seen.clear();

    EXPECT_EQ(parse(std::string(16, '1'), 40), PARSE_VALID);
    EXPECT_THAT(seen, IsEmpty());

    rc->opt.saaflag = true;
    parse(std::string(16, '2'), 40);
    EXPECT_THAT(messages(), ElementsAre(std::pair{1142, 18}));
    seen.clear();
    parse(std::string(30, '3'), 40);
    EXPECT_THAT(messages(), ElementsAre(std::pair{1142, 18}));
    seen.clear();
    parse(std::string(15, '4'), 40);
    EXPECT_THAT(seen, IsEmpty());
    parse(digits31, 40);
    EXPECT_THAT(messages(), ElementsAre(std::pair{19, 18}));
}

TEST_F(operand_run, the_decimal_point_character_of_the_run_is_used) {
    rc->dict.lit.decimal_point = ',';
    EXPECT_EQ(parse("1,5"), PARSE_VALID);
    ASSERT_EQ(out.entry->kind, EK_NUMERIC_LITERAL);
    EXPECT_EQ(out.entry->text(), "1,5");
    EXPECT_EQ(out.entry->numeric_literal().decpos, 1);
    EXPECT_EQ(parse(",25"), PARSE_VALID);
    EXPECT_EQ(out.entry->numeric_literal().decpos, 2);
    EXPECT_EQ(parse("1.5"), PARSE_INVALID);
    EXPECT_EQ(parse("ARR,3"), PARSE_VALID);  // a name still takes its index
    EXPECT_EQ(out.index_status, INDEX_GIVEN);
    EXPECT_EQ(out.index[0]->text(), "3");
}

TEST_F(operand_run, all_literals_carry_their_value_flags) {
    struct {
        const char* text;
        uint8_t zero, digits, nondigit;
    } cases[] = {{"*ALL'00'", 1, 1, 0},   {"*ALL'12'", 0, 1, 0},    {"*ALL'1A'", 0, 0, 1},
                 {"*ALLX'F0F0'", 1, 1, 0}, {"*ALLX'F5C1'", 0, 1, 0}, {"*ALLX'C1'", 0, 0, 1}};
    for (auto& c : cases) {
        ASSERT_EQ(parse(c.text, 12), PARSE_VALID) << c.text;
        const figurative_body& f = out.entry->figurative();
        EXPECT_EQ(f.figtype, FIG_ALL) << c.text;
        EXPECT_EQ(f.all_zero, c.zero) << c.text;
        EXPECT_EQ(f.all_digits, c.digits) << c.text;
        EXPECT_EQ(f.all_nondigit, c.nondigit) << c.text;
    }
    parse("*ZEROS");
    EXPECT_EQ(out.entry->figurative().figtype, FIG_ZERO);
    parse("*HIVAL");
    EXPECT_EQ(out.entry->figurative().figtype, FIG_HIVAL);
}

TEST_F(operand_run, special_words_are_entered_as_the_language_defines_them) {
    parse("*ENTRY");
    EXPECT_EQ(out.entry->plist().entry_list, 1);
    EXPECT_TRUE(out.entry->noredefine && out.entry->used);
    EXPECT_FALSE(out.entry->defined);
    parse("*PSSR");
    EXPECT_EQ(out.entry->subroutine().pssr, 1);
    EXPECT_EQ(rc->dict.pssr, out.entry);
    parse("*INZSR");
    EXPECT_EQ(out.entry->subroutine().inzsr, 1);
    EXPECT_EQ(rc->dict.inzsr, out.entry);
    EXPECT_TRUE(out.entry->noredefine && out.entry->used);
    parse("*LIKE");
    EXPECT_EQ(out.entry->special_word().spwtype, SPW_LIKE);
    EXPECT_TRUE(out.entry->defined);
    parse("*M12");
    EXPECT_EQ(out.entry->special_word().spwtype, SPW_MESSAGE_ID);
    parse("*DAY");
    EXPECT_TRUE(out.entry->field().dateword);
    parse("*IN05");
    EXPECT_TRUE(out.entry->field().indicator);
    EXPECT_EQ(rc->dict.indicators[5].entry, out.entry);
    // *INZSR is never indicator "ZS"; *IN followed by a blank is the array.
    parse("*IN  X");
    EXPECT_EQ(out.entry, rc->dict.in_array);
    EXPECT_THAT(messages(), ElementsAre(std::pair{40, 23}));
}

TEST_F(operand_run, literals_continue_with_a_minus_in_the_last_column) {
    // Named-constant value columns 21-42.
    line("");
    put(21, "'ABCDEFGHIJKLMNOPQRST-");
    ASSERT_EQ(parse_operand(*rc, 20, 22, any_field, out), PARSE_CONTINUED);
    EXPECT_EQ(out.literal_kind, EK_CHAR_LITERAL);
    EXPECT_EQ(out.literal_text, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(out.entry, nullptr);
    EXPECT_THAT(seen, IsEmpty());

    line("");
    put(21, "UV''W'");
    EXPECT_EQ(continue_literal(*rc, 20, 22, out), PARSE_VALID);
    ASSERT_NE(out.entry, nullptr);
    EXPECT_EQ(out.entry->kind, EK_CHAR_LITERAL);
    EXPECT_EQ(out.entry->text(), "'ABCDEFGHIJKLMNOPQRSTUV'W'");
    EXPECT_THAT(seen, IsEmpty());

    // A minus after blanks ends nothing: the literal ended at the blank.
    line("");
    put(21, "12345");
    put(42, "-");
    ASSERT_EQ(parse_operand(*rc, 20, 22, any_field, out), PARSE_VALID);
    EXPECT_EQ(out.entry->text(), "12345");
    EXPECT_THAT(messages(), ElementsAre(std::pair{40, 42}));
    seen.clear();

    // Numeric and hexadecimal literals continue the same way.
    line("");
    put(21, std::string(21, '1') + "-");
    ASSERT_EQ(parse_operand(*rc, 20, 22, any_field, out), PARSE_CONTINUED);
    EXPECT_EQ(out.literal_kind, EK_NUMERIC_LITERAL);
    line("");
    put(21, "  22");
    EXPECT_EQ(continue_literal(*rc, 20, 22, out), PARSE_VALID);
    EXPECT_EQ(out.entry->text(), std::string(21, '1') + "22");
    EXPECT_EQ(out.entry->numeric_literal().digits, 23);

    line("");
    put(21, "X'C1C2C3C4C5C6C7C8C9D-");
    ASSERT_EQ(parse_operand(*rc, 20, 22, any_field, out), PARSE_CONTINUED);
    EXPECT_EQ(out.literal_text, "C1C2C3C4C5C6C7C8C9D");
    line("");
    put(21, "1'");
    EXPECT_EQ(continue_literal(*rc, 20, 22, out), PARSE_VALID);
    EXPECT_EQ(out.entry->text(), "X'C1C2C3C4C5C6C7C8C9D1'");
    EXPECT_THAT(seen, IsEmpty());
    line("");
    put(21, "X'C1");
    put(42, "-");
    ASSERT_EQ(parse_operand(*rc, 20, 22, any_field, out), PARSE_INVALID);  // blanks are no digits
}

TEST_F(operand_run, a_literal_that_keeps_continuing_and_one_finished_early) {
    line("");
    put(21, "'ABC");
    put(42, "-");
    ASSERT_EQ(parse_operand(*rc, 20, 22, any_field, out), PARSE_CONTINUED);
    line("");
    put(21, "DEF");
    put(42, "-");
    EXPECT_EQ(continue_literal(*rc, 20, 22, out), PARSE_CONTINUED);
    line("");
    EXPECT_EQ(continue_literal(*rc, 20, 22, out), PARSE_BLANK);
    dict_entry* e = finish_literal(*rc, out);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text(), "'ABC" + std::string(17, ' ') + "DEF" + std::string(18, ' ') + "'");
    EXPECT_EQ(out.status, PARSE_VALID);
}

TEST_F(operand_run, continuation_is_flagged_with_saaflag_and_can_be_switched_off) {
    rc->opt.saaflag = true;
    line("");
    put(18, "'ABCDEFGH-");
    ASSERT_EQ(parse_operand(*rc, 17, 10, any_field, out), PARSE_CONTINUED);
    EXPECT_THAT(messages(), ElementsAre(std::pair{1133, 18}));
    seen.clear();
    // Read again as a single token: the minus belongs to the value.
    ASSERT_EQ(parse_operand(*rc, 17, 10, any_field, out, OPERAND_NO_CONTINUATION), PARSE_VALID);
    EXPECT_EQ(out.entry->text(), "'ABCDEFGH-'");
    EXPECT_THAT(messages(), ElementsAre(std::pair{20, 18}));
    seen.clear();
    line("");
    put(18, "123456789-");
    EXPECT_EQ(parse_operand(*rc, 17, 10, any_field, out, OPERAND_NO_CONTINUATION), PARSE_INVALID);
}

TEST_F(operand_run, double_byte_literals_with_the_transparency_check) {
    rc->dict.lit.dbcs_check = true;
    EXPECT_EQ(parse("'\x0E\x41\x42\x0F'"), PARSE_VALID);
    EXPECT_EQ(out.entry->kind, EK_DBCS_LITERAL);
    EXPECT_EQ(out.entry->text(), "G'\x0E\x41\x42\x0F'");
    EXPECT_EQ(parse("'A\x0E\x41\x42\x0F'"), PARSE_VALID);
    EXPECT_EQ(out.entry->kind, EK_CHAR_LITERAL);
    EXPECT_THAT(seen, IsEmpty());
    EXPECT_EQ(parse("'\x0E\x41\x42'"), PARSE_VALID);
    EXPECT_THAT(messages(), ElementsAre(std::pair{10, 18}));
    rc->dict.lit.dbcs_check = false;
    seen.clear();
    EXPECT_EQ(parse("'\x0E\x41'"), PARSE_VALID);
    EXPECT_EQ(out.entry->kind, EK_CHAR_LITERAL);
    EXPECT_THAT(seen, IsEmpty());
}

TEST_F(operand_run, odd_fields_never_reach_outside_the_statement) {
    EXPECT_EQ(parse_operand(*rc, 100, 20, any_field, out), PARSE_BLANK);
    EXPECT_EQ(parse_operand(*rc, 200, 20, any_field, out), PARSE_NOTHING);
    EXPECT_EQ(parse_operand(*rc, 5, 0, any_field, out), PARSE_NOTHING);
    EXPECT_EQ(parse_operand(*rc, -5, 3, any_field, out), PARSE_NOTHING);
    // Binary bytes are just invalid.
    line("");
    const char junk[] = {'\x01', '\xff', '\0', '\x7f'};
    std::memcpy(rc->src.stmt.text + 17, junk, sizeof junk);
    EXPECT_EQ(parse_operand(*rc, 17, 4, any_field, out), PARSE_INVALID);
    line("");
    std::memcpy(rc->src.stmt.text + 17, "A\0B", 3);
    EXPECT_EQ(parse_operand(*rc, 17, 3, any_field, out), PARSE_INVALID);
}

TEST_F(operand_run, a_name_lookup_does_not_allocate_once_the_name_exists) {
    parse("CUSTNO");
    dict_entry* e = out.entry;
    std::size_t entries = rc->dict.arena.entry_count();
    for (int i = 0; i < 100; ++i) {
        parse("CUSTNO");
        EXPECT_EQ(out.entry, e);
    }
    EXPECT_EQ(rc->dict.arena.entry_count(), entries);
}

}  // namespace
}  // namespace zelt
