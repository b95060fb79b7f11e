#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "dictionary/dictionary_test_run.hpp"
#include "driver/run_control.hpp"

namespace zelt {
namespace {

using test::dictionary_run;
using ::testing::ElementsAre;

std::vector<std::string> ordered_names(dict_entry* first) {
    std::vector<std::string> out;
    for (dict_entry* e = first; e != nullptr; e = e->next) out.emplace_back(e->text());
    return out;
}

struct hash_case {
    std::string name;
    int expected;
};
void PrintTo(const hash_case& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class hash_test : public dictionary_run, public ::testing::WithParamInterface<hash_case> {};

TEST_P(hash_test, buckets_follow_the_first_and_last_four_bytes) {
    const hash_case& c = GetParam();
    EXPECT_EQ(dict_hash(*rc, c.name.data(), static_cast<int>(c.name.size())), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    names, hash_test,
    ::testing::Values(hash_case{"A", 65}, hash_case{"AB", (0x4241) % 7151},
                      hash_case{"ABC", 0x434241 % 7151}, hash_case{"ABCD", 0x44434241 % 7151},
                      // Length 5 and more: first word plus last word ("12345" stays positive,
                      // names of letters wrap to negative and are negated).
                      hash_case{"12345", static_cast<int>((0x34333231LL + 0x35343332LL) % 7151)},
                      hash_case{"ABCDE", static_cast<int>((0x100000000LL - 0x44434241LL - 0x45444342LL) % 7151)},
                      // A sum that wraps to a negative number is negated.
                      hash_case{"ZZZZZZZZ", static_cast<int>((0x100000000LL - 2 * 0x5A5A5A5ALL) % 7151)},
                      // The one value whose negation overflows still lands in the table.
                      hash_case{std::string("AAAA\xBF\xBE\xBE\x3E", 8), static_cast<int>(2147483648LL % 7151)}));

TEST_F(dictionary_run, find_or_add_gives_one_entry_per_name_and_length) {
    dict_entry* a = dict_find_or_add(*rc, "CUST", EK_FIELD);
    EXPECT_EQ(a->kind, EK_FIELD);
    EXPECT_EQ(dict_find_or_add(*rc, "CUST", EK_FILE), a);  // whatever its kind
    EXPECT_EQ(qlookup(*rc, "CUST"), a);
    EXPECT_EQ(qlookup(*rc, "CUSTX"), nullptr);
    EXPECT_EQ(qlookup(*rc, "CUS"), nullptr);
    // The name need not be NUL-terminated.
    EXPECT_EQ(qlookup(*rc, "CUSTOMER", 4), a);
}

TEST_F(dictionary_run, trailing_nuls_make_a_different_key_and_each_is_found) {
    dict_entry* two = dict_find_or_add(*rc, "AB", 2, EK_FIELD);
    dict_entry* three = dict_find_or_add(*rc, "AB\0", 3, EK_FIELD);
    dict_entry* four = dict_find_or_add(*rc, "AB\0\0", 4, EK_TAG);
    EXPECT_NE(two, three);
    EXPECT_NE(three, four);
    // Entered in either order, every length finds its own entry again.
    EXPECT_EQ(qlookup(*rc, "AB", 2), two);
    EXPECT_EQ(qlookup(*rc, "AB\0", 3), three);
    EXPECT_EQ(qlookup(*rc, "AB\0\0", 4), four);
    EXPECT_EQ(dict_find_or_add(*rc, "AB", 2, EK_FIELD), two);
    EXPECT_EQ(dict_find_or_add(*rc, "AB\0\0", 4, EK_FIELD), four);
    EXPECT_EQ(qlookup(*rc, "AB\0\0\0", 5), nullptr);

    // Equal text: the shorter length comes first.
    dicmerg(*rc);
    std::vector<int> lengths;
    for (dict_entry* e = rc->dict.ordered; e != nullptr; e = e->next) lengths.push_back(e->nam_len);
    EXPECT_THAT(lengths, ElementsAre(2, 3, 4));
}

TEST_F(dictionary_run, names_sharing_a_bucket_are_each_found) {
    // Length 9, equal first and last four characters: one bucket.
    const char* a = "ABCDXWXYZ";
    const char* b = "ABCDAWXYZ";
    const char* c = "ABCDMWXYZ";
    ASSERT_EQ(dict_hash(*rc, a, 9), dict_hash(*rc, b, 9));
    ASSERT_EQ(dict_hash(*rc, a, 9), dict_hash(*rc, c, 9));
    dict_entry* ea = dict_find_or_add(*rc, a, 9, EK_FIELD);
    dict_entry* eb = dict_find_or_add(*rc, b, 9, EK_FIELD);
    dict_entry* ec = dict_find_or_add(*rc, c, 9, EK_FIELD);
    EXPECT_EQ(qlookup(*rc, a, 9), ea);
    EXPECT_EQ(qlookup(*rc, b, 9), eb);
    EXPECT_EQ(qlookup(*rc, c, 9), ec);

    // The chain is kept in name order.
    std::vector<std::string> chain;
    for (dict_entry* e : dict_chain(*rc, dict_hash(*rc, a, 9))) chain.emplace_back(e->text());
    EXPECT_THAT(chain, ElementsAre("ABCDAWXYZ", "ABCDMWXYZ", "ABCDXWXYZ"));
    EXPECT_EQ(rc->dict.stats.add_operations, 3u);
    EXPECT_EQ(rc->dict.stats.add_comparisons, 0u + 1u + 2u);  // a: none; b: a; c: b, a

    dicmerg(*rc);
    EXPECT_EQ(rc->dict.stats.longest_chain, 3u);
    EXPECT_EQ(rc->dict.stats.buckets_used, 1u);
}

// A long chain, added to in no order while other chains grow between its
// additions, keeps every entry, its name order and the comparison count of
// a walk along a sorted chain.
TEST_F(dictionary_run, a_long_chain_keeps_its_order_entries_and_comparison_count) {
    std::vector<std::string> in_chain;  // the one bucket's names, in chain order
    std::vector<std::pair<std::string, dict_entry*>> added;
    uint32_t expected_comparisons = 0, made_comparisons = 0;
    for (int i = 0; i < 70; ++i) {
        // Length 10 with equal first and last four characters: one bucket.
        int k = (i * 37) % 70;
        std::string n = "ABCD" + std::string(1, static_cast<char>('A' + k / 10)) + std::to_string(k % 10) + "WXYZ";
        auto place = std::lower_bound(in_chain.begin(), in_chain.end(), n);
        // Every smaller name is passed, and the larger one that stops the walk.
        expected_comparisons += static_cast<uint32_t>(place - in_chain.begin()) + (place != in_chain.end() ? 1u : 0u);
        in_chain.insert(place, n);
        uint32_t before = rc->dict.stats.add_comparisons;
        added.emplace_back(n, dict_find_or_add(*rc, n, EK_FIELD));
        made_comparisons += rc->dict.stats.add_comparisons - before;
        std::string other = "N" + std::to_string(i);  // spread over other buckets
        added.emplace_back(other, dict_find_or_add(*rc, other, EK_FIELD));
    }
    ASSERT_EQ(dict_hash(*rc, "ABCDA0WXYZ", 10), dict_hash(*rc, "ABCDG9WXYZ", 10));
    std::vector<std::string> chain;
    for (dict_entry* e : dict_chain(*rc, dict_hash(*rc, "ABCDA0WXYZ", 10))) chain.emplace_back(e->text());
    EXPECT_EQ(chain, in_chain);
    EXPECT_EQ(made_comparisons, expected_comparisons);
    for (const auto& [name, entry] : added) {
        EXPECT_EQ(qlookup(*rc, name), entry) << name;
        EXPECT_EQ(entry->text(), name);
    }
    uint32_t before = rc->dict.stats.add_comparisons;
    EXPECT_EQ(dict_find_or_add(*rc, "ABCDG9WXYZ", EK_FIELD), qlookup(*rc, "ABCDG9WXYZ"));
    EXPECT_EQ(rc->dict.stats.add_comparisons - before, 70u);  // the last of the chain
    dicmerg(*rc);
    EXPECT_EQ(rc->dict.stats.longest_chain, 70u);
    EXPECT_EQ(rc->dict.stats.total_entries, 140u);
}

// Chains that grow in turn take over the room the others left behind: three
// chains of one bucket each, added to by turns in no order, each end with
// all their names in order, none taking another's, and the merge lists
// every name once in order.
TEST_F(dictionary_run, chains_growing_in_turn_keep_their_own_names) {
    const std::vector<std::pair<std::string, std::string>> shapes = {{"ABCD", "WXYZ"}, {"MMMM", "MMMM"},
                                                                       {"ZZZZ", "AAAA"}};
    std::vector<std::vector<std::string>> expected(shapes.size());
    std::vector<std::pair<std::string, dict_entry*>> added;
    for (int i = 0; i < 100; ++i) {
        for (std::size_t s = 0; s < shapes.size(); ++s) {
            int k = (i * 37 + static_cast<int>(s) * 11) % 100;
            std::string n = shapes[s].first + std::to_string(k / 10) + std::to_string(k % 10) + shapes[s].second;
            expected[s].insert(std::lower_bound(expected[s].begin(), expected[s].end(), n), n);
            added.emplace_back(n, dict_find_or_add(*rc, n, EK_FIELD));
        }
        std::string single = "S" + std::to_string(i);
        added.emplace_back(single, dict_find_or_add(*rc, single, EK_FIELD));
    }
    std::set<int> buckets;
    for (std::size_t s = 0; s < shapes.size(); ++s) {
        int b = dict_hash(*rc, expected[s].front().c_str(), 10);
        ASSERT_EQ(b, dict_hash(*rc, expected[s].back().c_str(), 10));
        buckets.insert(b);
        std::vector<std::string> chain;
        for (dict_entry* e : dict_chain(*rc, b)) chain.emplace_back(e->text());
        EXPECT_EQ(chain, expected[s]) << shapes[s].first;
    }
    ASSERT_EQ(buckets.size(), shapes.size());
    for (const auto& [name, entry] : added) EXPECT_EQ(qlookup(*rc, name), entry) << name;
    std::vector<std::string> all;
    for (const auto& [name, entry] : added) all.push_back(name);
    std::sort(all.begin(), all.end());
    std::vector<std::string> ordered;
    for (dict_entry* e = dict_ordered(*rc); e != nullptr; e = e->next) ordered.emplace_back(e->text());
    EXPECT_EQ(ordered, all);
    EXPECT_EQ(rc->dict.stats.longest_chain, 100u);
}

// The walk over the table goes bucket by bucket, each chain in its order,
// and skips no bucket that holds one: the first and last buckets and those
// on either side of a 64-bucket boundary among them.
TEST_F(dictionary_run, the_table_walk_visits_the_used_buckets_in_order) {
    struct placed {
        const char* name;
        int bucket;
    };
    const placed names[] = {{"FFX", 7150}, {"MT", 128}, {"GSC", 64}, {"CYZ", 63},  {"GFX", 0},
                            {"LT", 127},   {"DYZ", 64}, {"HFX", 1},  {"GJQ", 7087}, {"A", 65}};
    for (const placed& p : names) {
        ASSERT_EQ(dict_hash(*rc, p.name, static_cast<int>(std::strlen(p.name))), p.bucket) << p.name;
        dict_find_or_add(*rc, p.name, EK_FIELD);
    }
    std::vector<std::string> walked;
    dict_each_in_table(rc->dict, [&](dict_entry* e) { walked.emplace_back(e->text()); });
    EXPECT_THAT(walked, ElementsAre("GFX", "HFX", "CYZ", "DYZ", "GSC", "A", "LT", "MT", "GJQ", "FFX"));
    dicmerg(*rc);
    EXPECT_EQ(rc->dict.stats.buckets_used, 9u);
    EXPECT_EQ(rc->dict.stats.longest_chain, 2u);
    EXPECT_EQ(ordered_names(rc->dict.ordered).size(), std::size(names));
}

TEST_F(dictionary_run, length_zero_never_touches_the_table) {
    EXPECT_EQ(qlookup(*rc, "", 0), nullptr);
    dict_entry* u1 = dict_find_or_add(*rc, "", 0, EK_EXCPT);
    dict_entry* u2 = dict_find_or_add(*rc, "", 0, EK_EXCPT);
    EXPECT_NE(u1, u2);
    EXPECT_TRUE(rc->dict.table.empty());
    EXPECT_EQ(rc->dict.stats.add_operations, 0u);
    EXPECT_EQ(rc->dict.unnamed, u2);
}

TEST_F(dictionary_run, merge_puts_unnamed_entries_first_then_names_in_byte_order) {
    for (const char* n : {"AB", "A1", "$X", "A", "ZZ", "B", "#1", "@2", "TABLE1", "TAB"})
        dict_find_or_add(*rc, n, EK_FIELD);
    dict_entry* u1 = dict_find_or_add(*rc, "", 0, EK_EXCPT);
    dict_entry* u2 = dict_find_or_add(*rc, "", 0, EK_TRANSLATE_TABLE);
    // A stub in a chain: B grows into a FILE.
    dict_entry* b = qlookup(*rc, "B");
    dict_entry* file_b = change_kind(*rc, b, EK_FILE);

    dicmerg(*rc);
    dict_entry* first = rc->dict.ordered;
    ASSERT_EQ(first, u2);
    ASSERT_EQ(first->next, u1);
    EXPECT_THAT(ordered_names(first->next->next),
                ElementsAre("#1", "$X", "@2", "A", "A1", "AB", "B", "TAB", "TABLE1", "ZZ"));
    int seen_b = 0;
    for (dict_entry* e = first; e != nullptr; e = e->next)
        if (e->text() == "B") {
            ++seen_b;
            EXPECT_EQ(e, file_b);
        }
    EXPECT_EQ(seen_b, 1);
    EXPECT_EQ(rc->dict.stats.total_entries, 12u);
    EXPECT_TRUE(rc->dict.table.empty());
}

TEST_F(dictionary_run, merge_twice_keeps_the_list_and_later_entries_go_in_front) {
    dict_find_or_add(*rc, "B", EK_FIELD);
    dict_find_or_add(*rc, "A", EK_FIELD);
    dicmerg(*rc);
    dict_entry* first = rc->dict.ordered;
    dicmerg(*rc);
    EXPECT_EQ(rc->dict.ordered, first);
    EXPECT_EQ(dict_ordered(*rc), first);

    // Closed: every call adds, without a search.
    dict_entry* again = dict_find_or_add(*rc, "A", EK_FIELD);
    EXPECT_NE(again, first);
    EXPECT_EQ(rc->dict.ordered, again);
    EXPECT_EQ(again->next, first);
    EXPECT_EQ(dict_find_or_add(*rc, "", 0, EK_FIELD), rc->dict.ordered);
    EXPECT_THAT(ordered_names(rc->dict.ordered), ElementsAre("", "A", "A", "B"));
}

TEST_F(dictionary_run, merge_of_many_chains_sorts_the_whole_dictionary) {
    std::vector<std::string> names;
    for (int i = 0; i < 3000; ++i) {
        std::string n = "N" + std::to_string((i * 7919) % 10007);
        names.push_back(n);
        dict_find_or_add(*rc, n, EK_FIELD);
    }
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    dicmerg(*rc);
    EXPECT_EQ(ordered_names(rc->dict.ordered), names);
    EXPECT_GT(rc->dict.stats.merge_comparisons, 0u);
}

// The merge counts the comparisons of merging linked chains pairwise in
// bucket order, whatever way it goes about it: a model of that walk gives
// the expected count for names that share buckets and names that do not.
TEST_F(dictionary_run, merge_counts_the_comparisons_of_the_pairwise_walk_along_the_chains) {
    std::vector<std::string> names;
    for (int i = 0; i < 4000; ++i) {
        // Long names alike in their first and last four characters share
        // buckets; the others spread; some are longer than the prefix.
        std::string n = i % 3 == 0 ? "ABCD" + std::to_string(i % 97) + "WXYZ"
                                   : (i % 3 == 1 ? "N" + std::to_string((i * 7919) % 10007) : "LONGNAME" + std::to_string(i));
        names.push_back(n);
        dict_find_or_add(*rc, n, EK_FIELD);
    }
    using chain = std::vector<std::string>;
    std::vector<chain> chains;
    for (int b = 0; b < dict_table_size; ++b) {
        chain c;
        for (dict_entry* e : dict_chain(*rc, b)) c.emplace_back(e->text());
        if (!c.empty()) chains.push_back(c);
    }
    // The walk: each element of b is placed after the elements of a that
    // are smaller, one comparison for each of them and one for the element
    // that stops it.
    uint32_t expected = 0;
    auto merge = [&](const chain& a, const chain& b) {
        chain out;
        std::size_t i = 0;
        for (const std::string& x : b) {
            while (i < a.size()) {
                ++expected;
                if (!(a[i] < x)) break;
                out.push_back(a[i++]);
            }
            out.push_back(x);
        }
        while (i < a.size()) out.push_back(a[i++]);
        return out;
    };
    while (chains.size() > 1) {
        std::vector<chain> next;
        for (std::size_t i = 0; i < chains.size(); i += 2)
            next.push_back(i + 1 < chains.size() ? merge(chains[i], chains[i + 1]) : chains[i]);
        chains.swap(next);
    }
    uint32_t before = rc->dict.stats.merge_comparisons;
    dicmerg(*rc);
    EXPECT_EQ(rc->dict.stats.merge_comparisons - before, expected);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    EXPECT_EQ(chains.front(), names);
    EXPECT_EQ(ordered_names(rc->dict.ordered), names);
}

TEST_F(dictionary_run, lookup_after_the_merge_is_an_internal_error_that_ends_the_run) {
    dict_find_or_add(*rc, "A", EK_FIELD);
    dicmerg(*rc);
    try {
        qlookup(*rc, "A");
        FAIL() << "qlookup after the merge must end the run";
    } catch (const run_aborted& stop) {
        EXPECT_EQ(stop.code, 2);
    }
    ASSERT_TRUE(has(7));
    EXPECT_NE(find(7)->text.find("DICT-01"), std::string::npos);
}

TEST_F(dictionary_run, hash_trace_line) {
    rc->opt.debug = "HASH ";
    testing::internal::CaptureStdout();
    dict_find_or_add(*rc, "CUST", EK_FIELD);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, " hash: input string |CUST|, length=4, hash=" + std::to_string(0x54535543 % 7151) + "\n");
}

TEST_F(dictionary_run, statistics_trace_at_release) {
    dict_find_or_add(*rc, "A", EK_FIELD);
    dict_find_or_add(*rc, "A", EK_FIELD);
    dict_find_or_add(*rc, "B", EK_FIELD);
    dicmerg(*rc);
    rc->opt.debug = "STATS ";
    testing::internal::CaptureStdout();
    dict_release(*rc);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              " \n"
              " DICTIONARY STATISTICS\n"
              " ---------------------\n"
              "     Total number of dictionary entries    = 2\n"
              "     Total number of hash table entries    = 7151\n"
              "     Number of hash table entries used     = 2\n"
              "     Maximum number of collisions          = 1\n"
              "     Total number of comparisons (lookup)  = 1\n"
              "     Average comparisons/dict entry        = 0.500000\n"
              "     Total number of searches (lookup)     = 3\n"
              "     Average comparisons/search            = 0.333333\n"
              "     Total number of comparisons (dicmerg) = 1\n"
              "     Total number of comparisons           = 2\n");
}

TEST_F(dictionary_run, statistics_of_an_empty_dictionary_print_zero_averages) {
    rc->opt.debug = "STATS ";
    testing::internal::CaptureStdout();
    dict_release(*rc);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Average comparisons/dict entry        = 0.000000\n"), std::string::npos);
    EXPECT_EQ(out.find("nan"), std::string::npos);
}

TEST_F(dictionary_run, release_forgets_every_reference) {
    dict_enter_builtin_literals(*rc);
    dict_find_or_add(*rc, "A", EK_FIELD);
    dict_release(*rc);
    EXPECT_EQ(rc->dict.lit_zero, nullptr);
    EXPECT_EQ(rc->dict.ordered, nullptr);
    EXPECT_TRUE(rc->dict.table.empty());
    EXPECT_EQ(rc->dict.arena.entry_count(), 0u);
}

}  // namespace
}  // namespace zelt
