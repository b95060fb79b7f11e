// The generic column checker (one row per field kind and outcome) and the
// declared layouts (every field inside the statement, in column order, no
// two fields sharing a column).
#include "specs/column_layout.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "dictionary/dictionary_test_run.hpp"
#include "specs/calc_layout.hpp"
#include "source/compile_time_layout.hpp"
#include "specs/control_layout.hpp"
#include "specs/extension_layout.hpp"
#include "specs/file_layout.hpp"
#include "specs/input_layout.hpp"
#include "specs/output_layout.hpp"

namespace zelt {
namespace {

using ::testing::ElementsAreArray;

constexpr msg_id wrong{900, 30, msg_forms::plain, "wrong"};

struct column_case {
    const char* what;
    col_field field;
    std::string text;   // what the statement holds at the field's first column
    int status;
    int index = -1;
    int32_t number = 0;
    std::vector<int> messages = {};
    int row = 0;
};

void PrintTo(const column_case& c, std::ostream* os) { *os << c.what; }

class column_check : public test::dictionary_run, public ::testing::WithParamInterface<column_case> {};

TEST_P(column_check, reports_and_reads_the_field) {
    const column_case& c = GetParam();
    put(c.field.first, c.text);
    col_value v = check_field(*rc, c.field);
    EXPECT_EQ(v.status, c.status);
    EXPECT_EQ(v.index, c.index);
    EXPECT_EQ(v.number, c.number);
    if (c.row != 0) {
        EXPECT_EQ(v.row, c.row);
    }
    EXPECT_THAT(numbers(), ElementsAreArray(c.messages));
    for (const diagnostic& d : seen) {
        if (d.number != 900) continue;
        // The message marks the whole field, 1-based in the events columns.
        EXPECT_EQ(d.start_column, c.field.first);
        EXPECT_EQ(d.end_column, c.field.last);
    }
}

constexpr col_field letter{"letter", 15, 15, col_kind::values, " AB", wrong};
constexpr col_field word{"word", 40, 46, col_kind::values, "DISK   PRINTER", wrong};
constexpr col_field length{"length", 24, 27, col_kind::number, {}, wrong};
constexpr col_field count{"count", 24, 27, col_kind::number_or_zero, {}, wrong};
constexpr col_field position{"position", 40, 43, col_kind::position, {}, wrong};
constexpr col_field indicator{"indicator", 33, 34, col_kind::indicator, {}, wrong};
constexpr col_field reserved{"reserved", 20, 23, col_kind::blank, {}, wrong};
constexpr col_field name{"name", 7, 14, col_kind::name, {}, wrong};
constexpr col_field free_text{"text", 18, 18, col_kind::text};

INSTANTIATE_TEST_SUITE_P(
    kinds, column_check,
    ::testing::Values(
        column_case{"value blank", letter, " ", PARSE_VALID, 0},
        column_case{"value second", letter, "B", PARSE_VALID, 2},
        column_case{"value wrong", letter, "C", PARSE_INVALID, -1, 0, {900}},
        column_case{"word exact", word, "PRINTER", PARSE_VALID, 1},
        column_case{"word short", word, "DISK   ", PARSE_VALID, 0},
        column_case{"word lower case", word, "disk   ", PARSE_INVALID, -1, 0, {900}},
        column_case{"number", length, "  80", PARSE_VALID, -1, 80},
        column_case{"number blank", length, "    ", PARSE_BLANK},
        column_case{"number zero", length, "0000", PARSE_INVALID, -1, 0, {900}},
        column_case{"number left", length, "80  ", PARSE_VALID, -1, 80, {17}},
        column_case{"number letters", length, " 8A ", PARSE_INVALID, -1, 0, {900}},
        column_case{"zero allowed", count, "   0", PARSE_VALID, -1, 0},
        column_case{"position plus", position, "+  2", PARSE_VALID, -1, 2},
        column_case{"position sign only", position, "-   ", PARSE_BLANK},
        column_case{"indicator", indicator, "LR", PARSE_VALID, -1, 0, {}, 109},
        column_case{"indicator blank", indicator, "  ", PARSE_BLANK},
        column_case{"indicator wrong", indicator, "ZZ", PARSE_INVALID, -1, 0, {900}},
        column_case{"blank", reserved, "    ", PARSE_BLANK},
        column_case{"not blank", reserved, "  X ", PARSE_INVALID, -1, 0, {900}},
        column_case{"name", name, "CUSTMAST", PARSE_VALID},
        column_case{"name shifted", name, "  CUST  ", PARSE_VALID, -1, 0, {16}},
        column_case{"name bad", name, "1CUST   ", PARSE_INVALID, -1, 0, {900}},
        column_case{"name blank", name, "        ", PARSE_BLANK},
        column_case{"text", free_text, "$", PARSE_VALID},
        column_case{"text blank", free_text, " ", PARSE_BLANK}));

using column_run = test::dictionary_run;

TEST_F(column_run, a_shifted_name_is_left_adjusted_in_the_statement) {
    put(7, "  CUST  ");
    check_field(*rc, name);
    EXPECT_EQ(field_text(*rc, name), "CUST    ");
}

struct layout_case {
    const char* name;
    std::span<const col_field* const> fields;
    int first, last;  // the columns the layout covers
    bool complete;    // every column from first to last belongs to a field
};

void PrintTo(const layout_case& c, std::ostream* os) { *os << c.name; }

class layout_check : public ::testing::TestWithParam<layout_case> {};

TEST_P(layout_check, fields_are_in_order_and_apart) {
    const layout_case& c = GetParam();
    int next = c.first;
    for (const col_field* f : c.fields) {
        SCOPED_TRACE(std::string(f->label) + " " + std::to_string(f->first) + "-" + std::to_string(f->last));
        EXPECT_LE(f->first, f->last);
        EXPECT_GE(f->first, next) << "overlaps the field before it";
        if (c.complete) {
            EXPECT_EQ(f->first, next) << "columns before it belong to no field";
        }
        EXPECT_LE(f->last, c.last);
        if (f->kind == col_kind::values) {
            EXPECT_GT(f->value_count(), 0);
            EXPECT_EQ(f->values.size() % static_cast<std::size_t>(f->width()), 0u) << "values of another width";
        }
        if (f->kind == col_kind::values || f->kind == col_kind::blank) {
            EXPECT_NE(f->wrong.number, 0);
        }
        next = f->last + 1;
    }
    if (c.complete) {
        EXPECT_EQ(next, c.last + 1);
    }
}

INSTANTIATE_TEST_SUITE_P(layouts, layout_check,
                         ::testing::Values(layout_case{"control", layout::control::all, 7, 80, true},
                                           layout_case{"file", layout::file_main::all, 7, 74, false},
                                           layout_case{"extension", layout::extension::all, 7, 57, true},
                                           layout_case{"line_counter", layout::line_counter::all, 7, 74, true},
                                           layout_case{"input_record", layout::input_record::all, 7, 74, true},
                                           layout_case{"input_and_or", layout::input_and_or::all, 7, 74, false},
                                           layout_case{"input_format", layout::input_format::all, 7, 74, true},
                                           layout_case{"input_field", layout::input_field::all, 7, 74, true},
                                           layout_case{"external_field", layout::external_field::all, 7, 74, true},
                                           layout_case{"structure", layout::structure::all, 7, 74, true},
                                           layout_case{"external_structure", layout::structure::all_external, 7, 74, true},
                                           layout_case{"subfield", layout::subfield::all, 7, 74, true},
                                           layout_case{"named_constant", layout::named_constant::all, 7, 74, true},
                                           layout_case{"output record", layout::output_record::all, 7, 74, true},
                                           layout_case{"output AND/OR", layout::output_and_or::all, 7, 74, true},
                                           layout_case{"output field", layout::output_field::all, 7, 74, true},
                                           layout_case{"calculation", layout::calc_standard_all, 7, 74, true},
                                           layout_case{"calculation, indented", layout::calc_indented_all, 7, 92,
                                                       true},
                                           layout_case{"**CTDATA separator", layout::array_separator::all, 1, 15, true},
                                           layout_case{"ALTSEQ record", layout::altseq_record::all, 1, 80, true},
                                           layout_case{"*FILES record", layout::files_record::all, 1, 80, true},
                                           layout_case{"*EQUATE record", layout::equate_record::all, 1, 80, true},
                                           layout_case{"named-file record", layout::named_file_record::all, 1, 80, true}));

}  // namespace
}  // namespace zelt
