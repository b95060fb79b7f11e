#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "dictionary/dictionary_test_run.hpp"

namespace zelt {
namespace {

using test::dictionary_run;

TEST(entry_size, keeps_the_order_that_decides_reuse_or_growth) {
    EXPECT_EQ(entry_size(EK_UNKNOWN), 196);
    EXPECT_EQ(entry_size(EK_FILE), 196);
    EXPECT_EQ(entry_size(EK_RECORD), 80);
    EXPECT_EQ(entry_size(EK_FIELD), 84);
    EXPECT_EQ(entry_size(EK_SUBROUTINE), 36);  // 3-byte body counts 4
    EXPECT_EQ(entry_size(EK_TAG), 40);
    EXPECT_EQ(entry_size(EK_PLIST), 40);
    EXPECT_EQ(entry_size(EK_KLIST), 36);
    EXPECT_EQ(entry_size(EK_EXCPT), 52);
    EXPECT_EQ(entry_size(EK_CHAR_LITERAL), 41);
    EXPECT_EQ(entry_size(EK_HEX_LITERAL), 36);
    EXPECT_EQ(entry_size(EK_NUMERIC_LITERAL), 40);
    EXPECT_EQ(entry_size(EK_SPECIAL_WORD), 36);
    EXPECT_EQ(entry_size(EK_REDEFINED), 36);
    EXPECT_EQ(entry_size(EK_DATA_AREA), 36);
}

TEST(kind_name, names_every_kind) {
    EXPECT_EQ(kind_name(EK_FILE), "FILE");
    EXPECT_EQ(kind_name(EK_NAMED_CONSTANT), "NAMED CONSTANT");
    EXPECT_EQ(kind_name(EK_HEX_LITERAL), "HEXADECIMAL LITERAL");
    EXPECT_EQ(kind_name(EK_REDEFINED), "REDEFINED");
    EXPECT_EQ(kind_name(99), "UNKNOWN");
    EXPECT_EQ(kind_name(-1), "UNKNOWN");
}

TEST_F(dictionary_run, create_entry_copies_the_name_up_to_a_nul_and_pads_it) {
    dict_entry* e = create_entry(*rc, "AB\0CD", 5, EK_TAG);
    EXPECT_EQ(e->kind, EK_TAG);
    EXPECT_EQ(e->nam_len, 5);
    EXPECT_EQ(e->text(), "AB");
    EXPECT_EQ(std::memcmp(e->name, "AB\0\0\0\0", 6), 0);
    EXPECT_EQ(e->next, nullptr);
    EXPECT_FALSE(e->defined || e->used || e->error || e->setup || e->noredefine);
    EXPECT_EQ(e->tag().subr, nullptr);
}

TEST_F(dictionary_run, entries_are_numbered_from_one_in_the_order_they_are_made) {
    dict_entry* a = create_entry(*rc, "A", 1, EK_TAG);
    dict_entry* unnamed = dict_find_or_add(*rc, "", 0, EK_EXCPT);
    dict_entry* b = dict_find_or_add(*rc, "B", EK_FIELD);
    EXPECT_EQ(b->number, rc->dict.arena.entry_count());
    EXPECT_EQ(unnamed->number, b->number - 1);
    EXPECT_EQ(a->number, b->number - 2);
    EXPECT_GE(a->number, 1u);
    EXPECT_EQ(dict_find_or_add(*rc, "B", EK_FIELD)->number, b->number) << "a found entry is not renumbered";
}

class change_kind_test : public dictionary_run {
protected:
    // A FIELD named "FLD1" met at statement 12, column 20, used, defined.
    dict_entry* field() {
        dict_entry* e = dict_find_or_add(*rc, "FLD1", EK_FIELD);
        e->ref_stmt = 12;
        e->ref_column = 20;
        e->ref_length = 4;
        e->used = true;
        e->defined = true;
        e->noredefine = true;
        e->setup = true;
        e->seq = 9;
        e->field().leng = 7;
        return e;
    }
};

TEST_F(change_kind_test, a_field_grown_to_a_file_leaves_a_forwarding_stub) {
    dict_entry* old = field();
    dict_entry* grown = change_kind(*rc, old, EK_FILE);

    ASSERT_NE(grown, old);
    EXPECT_NE(grown->number, old->number) << "the grown entry is numbered as a new one";
    EXPECT_EQ(grown->number, rc->dict.arena.entry_count());
    EXPECT_EQ(old->kind, EK_REDEFINED);
    EXPECT_EQ(old->redefined().redef, grown);
    EXPECT_EQ(resolve_entry(old), grown);
    EXPECT_EQ(grown->kind, EK_FILE);
    EXPECT_EQ(grown->text(), "FLD1");
    EXPECT_EQ(grown->name, old->name);  // one name text for both
    EXPECT_EQ(grown->nam_len, 4);
    // The first occurrence and `used` survive; the definition does not.
    EXPECT_EQ(grown->ref_stmt, 12u);
    EXPECT_EQ(grown->ref_column, 20);
    EXPECT_EQ(grown->ref_length, 4);
    EXPECT_TRUE(grown->used);
    EXPECT_FALSE(grown->defined);
    EXPECT_FALSE(grown->noredefine);
    EXPECT_FALSE(grown->setup);
    EXPECT_EQ(grown->seq, 0u);
    // Every later lookup finds the grown entry.
    EXPECT_EQ(qlookup(*rc, "FLD1"), grown);
    EXPECT_EQ(dict_find_or_add(*rc, "FLD1", EK_FIELD), grown);
    // A change through the old reference reaches the same entry.
    EXPECT_EQ(change_kind(*rc, old, EK_FIELD), grown);
    EXPECT_EQ(grown->kind, EK_FIELD);
}

TEST_F(change_kind_test, a_file_shrunk_to_a_field_reuses_the_entry_with_a_zero_body) {
    dict_entry* e = dict_find_or_add(*rc, "FILEA", EK_FILE);
    e->file().reclen = 80;
    e->ref_stmt = 3;
    e->used = true;
    e->defined = true;
    e->error = true;
    e->def_column = 6;
    dict_entry* next = dict_find_or_add(*rc, "FILEA", EK_FILE);
    ASSERT_EQ(next, e);

    uint32_t number = e->number;
    dict_entry* same = change_kind(*rc, e, EK_FIELD);
    EXPECT_EQ(same, e);
    EXPECT_EQ(e->number, number) << "a reused entry keeps its number";
    EXPECT_EQ(e->kind, EK_FIELD);
    EXPECT_EQ(e->field().leng, 0);
    EXPECT_EQ(e->field().array, nullptr);
    EXPECT_EQ(e->ref_stmt, 3u);
    EXPECT_TRUE(e->used);
    EXPECT_FALSE(e->defined);
    EXPECT_FALSE(e->error);
    EXPECT_EQ(e->def_column, 0);
    EXPECT_EQ(e->text(), "FILEA");
    EXPECT_EQ(qlookup(*rc, "FILEA"), e);
}

TEST_F(change_kind_test, growth_through_several_kinds_keeps_one_identity) {
    dict_entry* first = dict_find_or_add(*rc, "X", EK_TAG);
    dict_entry* second = change_kind(*rc, first, EK_FIELD);  // grows: TAG 40 < FIELD 84
    dict_entry* third = change_kind(*rc, first, EK_FILE);    // grows again, through the stub
    EXPECT_NE(second, first);
    EXPECT_NE(third, second);
    EXPECT_EQ(resolve_entry(first), third);
    EXPECT_EQ(resolve_entry(second), third);
    EXPECT_EQ(qlookup(*rc, "X"), third);

    // The merge lists the name once, as the last entry it grew into.
    dicmerg(*rc);
    int count = 0;
    for (dict_entry* e = rc->dict.ordered; e != nullptr; e = e->next) {
        EXPECT_NE(e->kind, EK_REDEFINED);
        if (e->text() == "X") {
            ++count;
            EXPECT_EQ(e, third);
        }
    }
    EXPECT_EQ(count, 1);
    EXPECT_EQ(rc->dict.redefined.size(), 2u);
}

TEST_F(change_kind_test, same_size_kinds_are_reused) {
    dict_entry* e = dict_find_or_add(*rc, "LIST1", EK_TAG);
    EXPECT_EQ(change_kind(*rc, e, EK_PLIST), e);  // both 40
    EXPECT_EQ(change_kind(*rc, e, EK_SUBROUTINE), e);
    EXPECT_EQ(e->kind, EK_SUBROUTINE);
}

TEST_F(dictionary_run, side_records_live_with_the_dictionary) {
    array_desc* a = new_array_desc(*rc);
    ds_desc* d = new_ds_desc(*rc);
    param_node* p = new_param_node(*rc);
    key_node* k = new_key_node(*rc);
    keyword_node* w = new_keyword_node(*rc);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->dims, 0);
    EXPECT_EQ(d->subfield, nullptr);
    EXPECT_EQ(p->next, nullptr);
    EXPECT_EQ(k->field, nullptr);
    EXPECT_EQ(w->entry, nullptr);
    dict_release(*rc);  // frees them; nothing to observe but no leak or crash (sanitizers)
}

TEST_F(dictionary_run, shorten_name_drops_the_quotes_of_a_literal) {
    dict_entry* e = dict_find_or_add(*rc, "'AB'C'", EK_CHAR_LITERAL);
    shorten_name(*e, 1, 1);
    EXPECT_EQ(e->text(), "AB'C");
    EXPECT_EQ(e->nam_len, 4);
    EXPECT_EQ(e->name[4], '\0');
    shorten_name(*e, 10, 10);  // more than there is: empty, never out of bounds
    EXPECT_EQ(e->nam_len, 0);
}

// A FILE body lives apart from its entry: a copied entry has a body of its
// own, a moved one takes the body along, and a body assigned from a plain
// file body is a copy of it.
TEST(file_box, copies_own_their_body_and_moves_hand_it_over) {
    dict_entry a;
    a.body = body_for_kind(EK_FILE);
    a.file().reclen = 5;
    dict_entry b = a;
    b.file().reclen = 7;
    EXPECT_EQ(a.file().reclen, 5);
    EXPECT_EQ(b.file().reclen, 7);

    const file_body* before = &b.file();
    dict_entry c = std::move(b);
    EXPECT_EQ(&c.file(), before);
    a = c;
    EXPECT_EQ(a.file().reclen, 7);
    EXPECT_NE(&a.file(), &c.file());

    file_body plain;
    plain.reclen = 9;
    c.body = plain;
    plain.reclen = 1;
    EXPECT_EQ(c.file().reclen, 9);
    ASSERT_NE(std::as_const(c).file_if(), nullptr);
    c.body = body_for_kind(EK_FIELD);
    EXPECT_EQ(c.file_if(), nullptr);
}

}  // namespace
}  // namespace zelt
