#include <gtest/gtest.h>

#include "dictionary/dictionary_test_run.hpp"

namespace zelt {
namespace {

using test::dictionary_run;

TEST_F(dictionary_run, the_literals_zero_and_one_are_ready_for_every_part) {
    dict_enter_builtin_literals(*rc);
    dict_entry* zero = rc->dict.lit_zero;
    dict_entry* one = rc->dict.lit_one;
    ASSERT_NE(zero, nullptr);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(zero->text(), "0");
    EXPECT_EQ(zero->kind, EK_NUMERIC_LITERAL);
    EXPECT_TRUE(zero->defined);
    EXPECT_EQ(zero->numeric_literal().digits, 1);
    EXPECT_EQ(zero->numeric_literal().zero, 1);
    EXPECT_EQ(zero->numeric_literal().one, 0);
    EXPECT_EQ(one->numeric_literal().one, 1);
    EXPECT_EQ(one->numeric_literal().zero, 0);
    EXPECT_EQ(qlookup(*rc, "1"), one);
}

TEST_F(dictionary_run, date_words_are_defined_and_used_before_any_statement) {
    dict_enter_date_words(*rc);
    struct {
        const char* name;
        int length;
    } expected[] = {{"UDAY", 2}, {"UMONTH", 2}, {"UYEAR", 2}, {"UDATE", 6},
                    {"*DAY", 2}, {"*MONTH", 2}, {"*YEAR", 4}, {"*DATE", 8}};
    for (auto& x : expected) {
        dict_entry* e = qlookup(*rc, x.name);
        ASSERT_NE(e, nullptr) << x.name;
        EXPECT_EQ(e->kind, EK_FIELD);
        EXPECT_TRUE(e->defined && e->used && e->setup && e->noredefine) << x.name;
        EXPECT_TRUE(e->field().dateword);
        EXPECT_TRUE(e->field().nonmodify);
        EXPECT_EQ(e->field().dtatype, DT_NUMERIC);
        EXPECT_EQ(e->field().intfmt, 0);
        EXPECT_EQ(e->field().leng, x.length) << x.name;
        EXPECT_EQ(e->field().byteleng, x.length);
    }
}

TEST(word_lists, figurative_constants_fold_their_plural_forms) {
    EXPECT_EQ(figurative_type("BLANK"), FIG_BLANK);
    EXPECT_EQ(figurative_type("BLANKS"), FIG_BLANK);
    EXPECT_EQ(figurative_type("HIVAL"), FIG_HIVAL);
    EXPECT_EQ(figurative_type("LOVAL"), FIG_LOVAL);
    EXPECT_EQ(figurative_type("ZERO"), FIG_ZERO);
    EXPECT_EQ(figurative_type("ZEROS"), FIG_ZERO);
    EXPECT_EQ(figurative_type("ON"), FIG_ON);
    EXPECT_EQ(figurative_type("OFF"), FIG_OFF);
    EXPECT_EQ(figurative_type("ZEROES"), -1);
    EXPECT_EQ(figurative_type(""), -1);
    EXPECT_EQ(figurative_type("BLANKSHIVAL"), -1);
}

TEST(word_lists, special_words_answer_their_slot) {
    EXPECT_EQ(special_word_type("ALL"), SPW_ALL);
    EXPECT_EQ(special_word_type("ENTRY"), SPW_ENTRY);
    EXPECT_EQ(special_word_type("LIKE"), SPW_LIKE);
    EXPECT_EQ(special_word_type("INZSR"), SPW_INZSR);
    EXPECT_EQ(special_word_type("DATE"), SPW_DATE);
    EXPECT_EQ(special_word_type("NOKEY"), SPW_NOKEY);
    EXPECT_EQ(special_word_type("*"), -1);  // closes the list, never matched
    EXPECT_EQ(special_word_type("LIK"), -1);
}

TEST_F(dictionary_run, page_words_become_page_fields) {
    dict_entry* e = dict_find_or_add(*rc, "PAGE3", EK_FILE);
    dict_entry* p = enter_page_word(*rc, e);
    EXPECT_EQ(p, e);  // a FILE is large enough to be reused
    EXPECT_EQ(p->kind, EK_FIELD);
    EXPECT_TRUE(p->field().pagefield);
    EXPECT_TRUE(p->noredefine);
    EXPECT_EQ(p->field().dtatype, DT_NUMERIC);
    EXPECT_EQ(p->field().intfmt, 1);
    EXPECT_EQ(p->field().leng, 4);
    EXPECT_EQ(p->field().byteleng, 4);
    EXPECT_EQ(rc->dict.page_slots[3], p);

    dict_entry* tag = dict_find_or_add(*rc, "PAGE", EK_TAG);
    dict_entry* grown = enter_page_word(*rc, tag);
    EXPECT_NE(grown, tag);  // TAG is smaller than FIELD
    EXPECT_EQ(resolve_entry(tag), grown);
    EXPECT_EQ(rc->dict.page_slots[0], grown);

    for (const char* other : {"PAGE8", "PAGES", "PAG", "PAGE12", "XAGE1"}) {
        dict_entry* o = dict_find_or_add(*rc, other, EK_FIELD);
        EXPECT_EQ(enter_page_word(*rc, o), o);
        EXPECT_FALSE(o->field().pagefield) << other;
    }
}

}  // namespace
}  // namespace zelt
