#include <gtest/gtest.h>

#include <string>

#include "dictionary/dictionary_test_run.hpp"

namespace zelt {
namespace {

using test::dictionary_run;

struct index_case {
    const char* code;
    int row;
};
void PrintTo(const index_case& c, std::ostream* os) { *os << '"' << c.code << '"'; }

class indicator_index_test : public ::testing::TestWithParam<index_case> {};

TEST_P(indicator_index_test, finds_the_row_of_a_code) {
    EXPECT_EQ(indicator_index(std::string_view(GetParam().code, 2)), GetParam().row) << GetParam().code;
}

INSTANTIATE_TEST_SUITE_P(codes, indicator_index_test,
                         ::testing::Values(index_case{"01", 1}, index_case{"99", 99}, index_case{"00", -1},
                                           index_case{"L1", 100}, index_case{"L9", 108}, index_case{"L0", -1},
                                           index_case{"LR", 109}, index_case{"H1", 110}, index_case{"OA", 119},
                                           index_case{"OG", 125}, index_case{"OV", 126}, index_case{"OH", -1},
                                           index_case{"1P", 127}, index_case{"MR", 128}, index_case{"RT", 129},
                                           index_case{"KA", 130}, index_case{"KN", 143}, index_case{"KO", -1},
                                           index_case{"KP", 144}, index_case{"KY", 153}, index_case{"KZ", -1},
                                           index_case{"U1", 154}, index_case{"U8", 161}, index_case{"U9", -1},
                                           index_case{"  ", -1}, index_case{"1 ", -1}, index_case{"lr", -1}));

TEST(indicator_master, rows_carry_class_state_and_usage) {
    EXPECT_EQ(indicator_master.size(), 163u);
    EXPECT_EQ(indicator_master[0].code[0], ' ');
    EXPECT_EQ(indicator_master[0].usage, 0);
    EXPECT_EQ(indicator_master[50].cls, 7u);
    EXPECT_EQ(indicator_master[50].usage, 0x072D);
    EXPECT_EQ(indicator_master[105].cls, 3u);
    EXPECT_EQ(indicator_master[105].usage, 0x07D4);
    EXPECT_EQ(indicator_master[ind_lr].usage, 0x0784);
    EXPECT_EQ(indicator_master[115].usage, 0x072C);
    EXPECT_EQ(indicator_master[126].cls, 2u);
    EXPECT_EQ(indicator_master[ind_1p].state, 3u);
    EXPECT_EQ(indicator_master[ind_mr].state, 2u);
    EXPECT_EQ(indicator_master[ind_mr].usage, 0x0510);
    EXPECT_EQ(indicator_master[129].cls, 5u);
    EXPECT_EQ(indicator_master[140].cls, 6u);
    EXPECT_EQ(indicator_master[158].cls, 1u);
    EXPECT_EQ(indicator_master[158].state, 1u);
    EXPECT_EQ(indicator_master[158].usage, 0x0736);
    EXPECT_EQ(indicator_master[ind_end_row].usage, 0);
    for (const indicator_row& r : indicator_master) {
        EXPECT_EQ(r.entry, nullptr);
        EXPECT_EQ(r.def_bits, 0);
    }
}

TEST_F(dictionary_run, every_run_starts_from_its_own_copy_of_the_table) {
    rc->dict.indicators[5].def_bits = 4;
    auto other = std::make_unique<run_context>();
    EXPECT_EQ(other->dict.indicators[5].def_bits, 0);
    EXPECT_EQ(indicator_master[5].def_bits, 0);
}

TEST_F(dictionary_run, entering_an_indicator_sets_it_up_once) {
    rc->src.stmt.stmt_no = 40;
    dict_entry* e = enter_indicator(*rc, ind_1p, 17, false);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->text(), "1P");
    EXPECT_EQ(e->nam_len, 2);
    EXPECT_TRUE(e->defined);  // state bit 0
    EXPECT_TRUE(e->noredefine);
    EXPECT_TRUE(e->setup);
    EXPECT_EQ(e->ref_stmt, 40u);
    EXPECT_EQ(e->ref_column, 17);
    EXPECT_EQ(e->ref_length, 2);
    EXPECT_TRUE(e->field().indicator);
    EXPECT_TRUE(e->field().nonmodify);  // state bit 1
    EXPECT_EQ(e->field().dtatype, DT_CHARACTER);
    EXPECT_EQ(e->field().leng, 1);
    EXPECT_EQ(e->field().byteleng, 1);
    EXPECT_EQ(rc->dict.indicators[ind_1p].entry, e);

    rc->src.stmt.stmt_no = 41;
    EXPECT_EQ(enter_indicator(*rc, ind_1p, 30, false), e);
    EXPECT_EQ(e->ref_stmt, 40u);  // the first occurrence stays

    dict_entry* i05 = enter_indicator(*rc, 5, 9, false);
    EXPECT_FALSE(i05->defined);
    EXPECT_FALSE(i05->field().nonmodify);
    EXPECT_EQ(i05->text(), "05");
    EXPECT_EQ(enter_indicator(*rc, 0, 9, false), nullptr);
    EXPECT_EQ(enter_indicator(*rc, ind_end_row, 9, false), nullptr);
}

TEST_F(dictionary_run, a_name_met_first_as_an_operand_still_becomes_the_rows_entry) {
    dict_entry* plain = dict_find_or_add(*rc, "LR", EK_FIELD);
    plain->setup = true;
    EXPECT_EQ(enter_indicator(*rc, ind_lr, 5, false), plain);
    EXPECT_EQ(rc->dict.indicators[ind_lr].entry, plain);
}

TEST_F(dictionary_run, external_indicators_are_flagged_only_with_saaflag) {
    enter_indicator(*rc, ind_first_u, 20, false);
    EXPECT_FALSE(has(1143));
    rc->opt.saaflag = true;
    enter_indicator(*rc, ind_first_u + 1, 20, true);
    EXPECT_FALSE(has(1143));
    enter_indicator(*rc, ind_last_u, 20, false);
    ASSERT_TRUE(has(1143));
    EXPECT_EQ(find(1143)->start_column, 21);
    EXPECT_EQ(find(1143)->end_column, 22);
    seen.clear();
    enter_indicator(*rc, 153, 20, false);  // KY is no external indicator
    EXPECT_FALSE(has(1143));
}

TEST_F(dictionary_run, the_indicator_array_is_entered_once) {
    dict_entry* in = enter_indicator_array(*rc, 30);
    EXPECT_EQ(in->text(), "*IN");
    EXPECT_EQ(in->kind, EK_FIELD);
    field_body& f = in->field();
    EXPECT_EQ(f.fldtype, FLD_ARRAY);
    EXPECT_EQ(f.dtatype, DT_CHARACTER);
    EXPECT_TRUE(f.indicator);
    EXPECT_FALSE(f.nonmodify);
    ASSERT_NE(f.array, nullptr);
    EXPECT_EQ(f.array->dims, 1);
    EXPECT_EQ(f.array->elems[0], 99);
    EXPECT_EQ(f.array->elems[1], 1);
    EXPECT_EQ(f.array->load_time, LOAD_EXECUTION);
    EXPECT_TRUE(in->defined && in->noredefine && in->setup);
    EXPECT_EQ(rc->dict.in_array, in);
    array_desc* first = f.array;
    EXPECT_EQ(enter_indicator_array(*rc, 40), in);
    EXPECT_EQ(in->field().array, first);
}

}  // namespace
}  // namespace zelt
