#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dictionary/dictionary_test_run.hpp"
#include "source/column_parsers.hpp"
#include "source/source_reader.hpp"

namespace zelt {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr int caller_message = 9900;
// The message a caller passes, by number (0 for none).
msg_id as_id(int number) { return number == 0 ? no_msg : msg_id{number, 20, msg_forms::plain, "caller"}; }

using field_run = test::dictionary_run;

struct number_case {
    std::string field;  // at column 30 (1-based)
    bool strict;
    int message;
    int status;
    int32_t value;
    std::vector<int> messages;
};
void PrintTo(const number_case& c, std::ostream* os) { *os << '"' << c.field << '"'; }

class number_test : public test::dictionary_run, public ::testing::WithParamInterface<number_case> {};

TEST_P(number_test, reads_the_field) {
    const number_case& c = GetParam();
    put(30, c.field);
    int32_t value = -1;
    int n = static_cast<int>(c.field.size());
    int status = c.strict ? parse_number(*rc, 29, n, as_id(c.message), value)
                          : parse_number_lenient(*rc, 29, n, as_id(c.message), value);
    EXPECT_EQ(status, c.status) << '"' << c.field << '"';
    EXPECT_EQ(value, c.value) << '"' << c.field << '"';
    EXPECT_THAT(numbers(), ElementsAreArray(c.messages)) << '"' << c.field << '"';
    for (const diagnostic& d : seen) {
        EXPECT_EQ(d.start_column, 30);  // every message marks the whole field
        EXPECT_EQ(d.end_column, 29 + n);
    }
}

INSTANTIATE_TEST_SUITE_P(
    fields, number_test,
    ::testing::Values(number_case{"  12", true, caller_message, PARSE_VALID, 12, {}},
                      number_case{"12  ", true, caller_message, PARSE_VALID, 12, {17}},
                      number_case{"1 2 ", true, caller_message, PARSE_INVALID, 0, {caller_message}},
                      number_case{"1 2", false, caller_message, PARSE_INVALID, 0, {caller_message}},
                      number_case{"0000", true, caller_message, PARSE_INVALID, 0, {caller_message}},
                      number_case{"0000", false, caller_message, PARSE_VALID, 0, {}},
                      number_case{"  0 ", false, caller_message, PARSE_VALID, 0, {17}},
                      number_case{"    ", true, caller_message, PARSE_BLANK, 0, {}},
                      number_case{"    ", false, caller_message, PARSE_BLANK, 0, {}},
                      number_case{"-5  ", true, caller_message, PARSE_INVALID, 0, {caller_message}},
                      number_case{"+5", false, caller_message, PARSE_INVALID, 0, {caller_message}},
                      number_case{"12.5", true, caller_message, PARSE_INVALID, 0, {caller_message}},
                      number_case{"AB  ", true, 0, PARSE_INVALID, 0, {}},
                      number_case{"0", true, 0, PARSE_INVALID, 0, {}},
                      number_case{"007", true, caller_message, PARSE_VALID, 7, {}},
                      // Larger than any field needs: kept at the largest value, never wrapped.
                      number_case{"99999999999999", true, 0, PARSE_VALID, INT32_MAX, {}}));

TEST_F(field_run, numbers_outside_the_statement_are_blank) {
    int32_t value = 5;
    EXPECT_EQ(parse_number(*rc, 200, 4, as_id(caller_message), value), PARSE_BLANK);
    EXPECT_EQ(parse_number(*rc, 10, 0, as_id(caller_message), value), PARSE_BLANK);
    EXPECT_EQ(parse_number_lenient(*rc, -3, 2, as_id(caller_message), value), PARSE_BLANK);
    EXPECT_EQ(value, 0);
    EXPECT_THAT(seen, IsEmpty());
}

struct position_case {
    std::string field;
    int status;
    int32_t value;
    int sign;
    std::vector<int> messages;
};
void PrintTo(const position_case& c, std::ostream* os) { *os << '"' << c.field << '"'; }

class position_test : public test::dictionary_run, public ::testing::WithParamInterface<position_case> {};

TEST_P(position_test, reads_an_optional_sign_and_a_number) {
    const position_case& c = GetParam();
    put(40, c.field);
    int32_t value = -1;
    int sign = -1;
    EXPECT_EQ(parse_position(*rc, 39, static_cast<int>(c.field.size()), as_id(caller_message), value, sign), c.status)
        << c.field;
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(sign, c.sign);
    EXPECT_THAT(numbers(), ElementsAreArray(c.messages));
}

INSTANTIATE_TEST_SUITE_P(fields, position_test,
                         ::testing::Values(position_case{"+5", PARSE_VALID, 5, 1, {}},
                                           position_case{"-  7", PARSE_VALID, 7, 2, {}},
                                           position_case{"  12", PARSE_VALID, 12, 0, {}},
                                           position_case{"0000", PARSE_VALID, 0, 0, {}},
                                           position_case{"-", PARSE_BLANK, 0, 2, {}},
                                           position_case{"+   ", PARSE_BLANK, 0, 1, {}},
                                           position_case{"+12 ", PARSE_VALID, 12, 1, {17}},
                                           position_case{" +5 ", PARSE_INVALID, 0, 0, {caller_message}},
                                           position_case{"+A", PARSE_INVALID, 0, 1, {caller_message}}));

struct indicator_case {
    std::string field;
    int status;
    int row;
};
void PrintTo(const indicator_case& c, std::ostream* os) { *os << '"' << c.field << '"'; }

class indicator_test : public test::dictionary_run, public ::testing::WithParamInterface<indicator_case> {};

TEST_P(indicator_test, reads_a_two_column_field) {
    const indicator_case& c = GetParam();
    put(10, c.field);
    int row = -1;
    EXPECT_EQ(parse_indicator(*rc, 9, row), c.status) << c.field;
    EXPECT_EQ(row, c.row) << c.field;
    if (c.status == PARSE_VALID) {
        dict_entry* e = rc->dict.indicators[static_cast<std::size_t>(c.row)].entry;
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->text(), c.field);
        EXPECT_EQ(e->ref_column, 9);
        EXPECT_EQ(e->ref_stmt, 12u);
    }
    EXPECT_THAT(seen, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(fields, indicator_test,
                         ::testing::Values(indicator_case{"01", PARSE_VALID, 1}, indicator_case{"99", PARSE_VALID, 99},
                                           indicator_case{"00", PARSE_INVALID, 0},
                                           indicator_case{"LR", PARSE_VALID, 109},
                                           indicator_case{"L0", PARSE_INVALID, 0},
                                           indicator_case{"KO", PARSE_INVALID, 0},
                                           indicator_case{"KP", PARSE_VALID, 144},
                                           indicator_case{"1P", PARSE_VALID, 127},
                                           indicator_case{"  ", PARSE_BLANK, 0},
                                           indicator_case{" 1", PARSE_INVALID, 0},
                                           indicator_case{"U1", PARSE_VALID, 154}));

TEST_F(field_run, saaflag_flags_external_indicators_unless_they_are_expected) {
    rc->opt.saaflag = true;
    put(10, "U1");
    int row = 0;
    EXPECT_EQ(parse_indicator(*rc, 9, row), PARSE_VALID);
    EXPECT_THAT(numbers(), ElementsAre(1143));
    EXPECT_EQ(seen[0].start_column, 10);
    seen.clear();
    EXPECT_EQ(parse_indicator_external(*rc, 9, row), PARSE_VALID);
    EXPECT_EQ(row, 154);
    EXPECT_THAT(seen, IsEmpty());
    put(10, "55");
    EXPECT_EQ(parse_indicator(*rc, 9, row), PARSE_VALID);
    EXPECT_THAT(seen, IsEmpty());
}

struct match_case {
    std::string field;
    int index;
};
void PrintTo(const match_case& c, std::ostream* os) { *os << '"' << c.field << '"'; }

class match_test : public test::dictionary_run, public ::testing::WithParamInterface<match_case> {};

TEST_P(match_test, finds_the_first_equal_entry) {
    const match_case& c = GetParam();
    put(16, c.field);
    int n = static_cast<int>(c.field.size());
    EXPECT_EQ(match_column_value(*rc, 15, n, "   ADDDEL", 3, 3, as_id(caller_message)), c.index) << c.field;
    if (c.index < 0) {
        ASSERT_THAT(numbers(), ElementsAre(caller_message));
        EXPECT_EQ(seen[0].start_column, 16);
        EXPECT_EQ(seen[0].end_column, 15 + n);
    } else {
        EXPECT_THAT(seen, IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(fields, match_test,
                         ::testing::Values(match_case{"   ", 0}, match_case{"ADD", 1}, match_case{"DEL", 2},
                                           match_case{"XYZ", -1}, match_case{"ADX", -1}, match_case{"add", -1}));

TEST_F(field_run, match_checks_the_rest_of_a_longer_field) {
    const char* list = "   ADDDEL";
    put(16, "ADD  ");
    EXPECT_EQ(match_column_value(*rc, 15, 5, list, 3, 3, as_id(caller_message)), 1);
    put(16, "DELX ");
    EXPECT_EQ(match_column_value(*rc, 15, 5, list, 3, 3, as_id(caller_message)), -1);
    EXPECT_THAT(numbers(), ElementsAre(caller_message));
    seen.clear();
    put(16, "  ");  // a field shorter than the width compares only its own columns
    EXPECT_EQ(match_column_value(*rc, 15, 2, list, 3, 3, as_id(caller_message)), 0);
    put(16, "XX");
    EXPECT_EQ(match_column_value(*rc, 15, 2, list, 3, 3, as_id(0)), -1);
    EXPECT_THAT(seen, IsEmpty());
}

struct name_case {
    std::string field;
    int result;
    std::string after;  // the field after the check
    bool shifted;       // message 16
};
void PrintTo(const name_case& c, std::ostream* os) { *os << '"' << c.field << '"'; }

class name_field_test : public test::dictionary_run, public ::testing::WithParamInterface<name_case> {};

TEST_P(name_field_test, checks_and_left_adjusts) {
    const name_case& c = GetParam();
    put(75, c.field);
    int n = static_cast<int>(c.field.size());
    EXPECT_EQ(check_name_field(*rc, rc->src.stmt.text + 74, n), c.result) << '"' << c.field << '"';
    EXPECT_EQ(std::string(rc->src.stmt.text + 74, static_cast<std::size_t>(n)), c.after);
    if (c.shifted) {
        ASSERT_THAT(numbers(), ElementsAre(16));
        EXPECT_EQ(seen[0].start_column, 75);
        EXPECT_EQ(seen[0].end_column, 74 + n);
    } else {
        EXPECT_THAT(seen, IsEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(fields, name_field_test,
                         ::testing::Values(name_case{"ABC   ", 1, "ABC   ", false},
                                           name_case{"      ", 2, "      ", false},
                                           name_case{" ABC  ", 1, "ABC   ", true},
                                           name_case{"   1AB", 0, "1AB   ", true},
                                           name_case{"1ABC  ", 0, "1ABC  ", false},
                                           name_case{"AB C  ", 0, "AB C  ", false},
                                           name_case{"$#@A9Z", 1, "$#@A9Z", false},
                                           name_case{"abc   ", 0, "abc   ", false},
                                           name_case{"AB-C  ", 0, "AB-C  ", false}));

}  // namespace
}  // namespace zelt
