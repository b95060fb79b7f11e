// The cross-reference: the order of references, the node texts of
// dictionary entries, the reference lines of the listing, and the data a
// front end receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "dictionary/dictionary.hpp"
#include "driver/run_context.hpp"
#include "report/cross_reference_collect.hpp"
#include "support/run_fixture.hpp"

namespace zelt {
namespace {

std::string refs_text(const xref_node& n) {
    std::string out;
    for (const xref_ref& r : n.refs) {
        if (!out.empty()) out += ' ';
        out += std::to_string(r.stmt);
        if (r.kind == XREF_MODIFIED) out += 'M';
        if (r.kind == XREF_DEFINED) out += 'D';
    }
    return out;
}

// Every entry keeps its own node however the table grows, whether room
// was made beforehand or not: entries of the dictionary by their numbers
// (some beyond the room made), and entries made elsewhere (number 0)
// among them.
TEST(CrossReferenceEntryNodes, EachEntryKeepsItsNodeAcrossGrowth) {
    std::vector<dict_entry> entries(5000);
    std::vector<xref_node> nodes(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i].number = i % 3 == 0 ? 0 : static_cast<uint32_t>(entries.size() - i);
    for (std::size_t reserved : {std::size_t{0}, std::size_t{100}, entries.size()}) {
        SCOPED_TRACE(reserved);
        entry_node_table table;
        table.reserve(reserved);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            xref_node*& slot = table[&entries[i]];
            ASSERT_EQ(slot, nullptr) << "a new entry starts without a node";
            slot = &nodes[i];
        }
        for (std::size_t i = entries.size(); i-- > 0;) ASSERT_EQ(table[&entries[i]], &nodes[i]);
    }
}

TEST(CrossReferenceOrder, ReferencesStayAscendingAndKeepTheirOrderWithinAStatement) {
    struct step {
        int32_t stmt;
        uint8_t kind;
    };
    const struct {
        const char* what;
        std::vector<step> steps;
        const char* want;
    } cases[] = {
        {"in statement order", {{12, XREF_DEFINED}, {30, XREF_MODIFIED}, {31, XREF_REFERENCED}}, "12D 30M 31"},
        {"one statement three times",
         {{40, XREF_REFERENCED}, {40, XREF_REFERENCED}, {40, XREF_MODIFIED}},
         "40 40 40M"},
        {"an earlier statement goes before", {{20, XREF_REFERENCED}, {30, XREF_REFERENCED}, {10, XREF_DEFINED}}, "10D 20 30"},
        {"a repeated earlier statement goes after its equals",
         {{10, XREF_DEFINED}, {20, XREF_REFERENCED}, {10, XREF_MODIFIED}},
         "10D 10M 20"},
        {"statement 0 adds nothing", {{0, XREF_DEFINED}, {5, XREF_REFERENCED}, {0, XREF_MODIFIED}}, "5"},
        {"copy members sort after the member", {{200003, XREF_REFERENCED}, {7, XREF_REFERENCED}}, "7 200003"},
        {"many earlier ones after a later one",
         {{200001, XREF_REFERENCED}, {200002, XREF_MODIFIED}, {9, XREF_REFERENCED}, {8, XREF_DEFINED}, {9, XREF_MODIFIED}},
         "8D 9 9M 200001 200002M"},
        {"four out of order", {{30, XREF_REFERENCED}, {10, XREF_DEFINED}, {30, XREF_MODIFIED}, {20, XREF_REFERENCED}},
         "10D 20 30 30M"},
        {"nine, equal statements on both sides of the fifth",
         {{50, XREF_REFERENCED}, {40, XREF_REFERENCED}, {40, XREF_MODIFIED}, {50, XREF_MODIFIED}, {40, XREF_DEFINED},
          {10, XREF_REFERENCED}, {50, XREF_REFERENCED}, {40, XREF_REFERENCED}, {5, XREF_DEFINED}},
         "5D 10 40 40M 40D 40 50 50M 50"},
        {"nine in order", {{1, XREF_DEFINED}, {2, XREF_REFERENCED}, {3, XREF_REFERENCED}, {4, XREF_REFERENCED},
                           {5, XREF_MODIFIED}, {6, XREF_REFERENCED}, {7, XREF_REFERENCED}, {8, XREF_REFERENCED},
                           {9, XREF_REFERENCED}},
         "1D 2 3 4 5M 6 7 8 9"},
    };
    for (const auto& c : cases) {
        xref_node n;
        for (const step& s : c.steps) xref_add_ref(n, s.stmt, s.kind);
        xref_settle(n);
        EXPECT_EQ(refs_text(n), c.want) << c.what;
    }
}

TEST(CrossReferenceOrder, ListsSortByUnsignedBytesShorterFirst) {
    xref_list list;
    for (const char* t : {"B", "AB", "A", "*IN", "'X'", "\xC1", "A1", "AB"}) list.find_or_insert(t, nullptr);
    std::vector<std::string> order;
    for (const auto& [text, node] : list) order.push_back(node->text);
    EXPECT_EQ(order, (std::vector<std::string>{"'X'", "*IN", "A", "A1", "AB", "B", "\xC1"}));
}

// Many texts, added in no order and some twice, between walks of the list:
// each keeps its one node across the table's growth, and every walk is in
// order.
TEST(CrossReferenceOrder, ListsKeepOneNodePerTextAndWalkInOrderWhateverTheAdditions) {
    xref_list list;
    std::map<std::string, xref_node*> model;
    auto add = [&](const std::string& t) {
        xref_node& n = list.find_or_insert(t, nullptr);
        auto [it, fresh] = model.emplace(t, &n);
        EXPECT_EQ(it->second, &n) << t;  // a text added again gets its node back
    };
    auto walk_matches_model = [&] {
        std::vector<std::string> walked;
        for (const auto& [text, node] : list) {
            EXPECT_EQ(text, node->text);
            walked.push_back(text);
        }
        std::vector<std::string> expected;
        for (const auto& [t, n] : model) expected.push_back(t);
        EXPECT_EQ(walked, expected);
    };
    for (int i = 0; i < 300; ++i) {
        std::string n = std::to_string((i * 7919) % 401);
        add(i % 3 == 0 ? "PREFIX12" + n : "N" + n);  // some share their first eight bytes
    }
    add("PREFIX12");
    add(std::string("PREFIX1\0", 8));
    walk_matches_model();
    for (int i = 0; i < 300; ++i) add(i % 2 == 0 ? "ZZ" + std::to_string(i) : "A" + std::to_string(i % 50));
    walk_matches_model();
    EXPECT_EQ(list.size(), model.size());
    for (const auto& [t, n] : model) {
        EXPECT_EQ(list.find(t), n);
        EXPECT_EQ(list.at(t), n);
        EXPECT_EQ(list.count(t), 1u);
    }
    EXPECT_EQ(list.find("MISSING"), nullptr);
    EXPECT_EQ(list.count("MISSING"), 0u);
    EXPECT_THROW(list.at("MISSING"), std::out_of_range);
    EXPECT_EQ(list.begin()->first, model.begin()->first);
}

// Entries made by hand, the way the scanners leave them after relational
// diagnostics reduced literals to their values.
struct entries {
    run_context rc;
    dict_entry* make(const char* name, int kind) {
        dict_entry* e = create_entry(rc, name, static_cast<int>(std::strlen(name)), kind);
        e->defined = true;
        return e;
    }
    dict_entry* array(const char* name, int dims, int32_t e0, int32_t e1 = 1, int32_t e2 = 1) {
        dict_entry* e = make(name, EK_FIELD);
        field_body& f = e->field();
        f.fldtype = FLD_ARRAY;
        f.array = new_array_desc(rc);
        f.array->dims = static_cast<int16_t>(dims);
        f.array->elems[0] = e0;
        f.array->elems[1] = e1;
        f.array->elems[2] = e2;
        return e;
    }
};

TEST(CrossReferenceText, NodeTextsOfEntries) {
    entries d;
    dict_entry* ds = d.make("MYDS", EK_FIELD);
    ds->field().fldtype = FLD_DATA_STRUCTURE;
    ds->field().ds = new_ds_desc(d.rc);
    ds->field().ds->ocur = 5;
    dict_entry* plain_ds = d.make("DS2", EK_FIELD);
    plain_ds->field().fldtype = FLD_DATA_STRUCTURE;
    plain_ds->field().ds = new_ds_desc(d.rc);
    dict_entry* all = d.make("*ALL'A'B'", EK_FIGURATIVE);
    all->figurative().figtype = FIG_ALL;
    dict_entry* allx = d.make("*ALLX'7D'", EK_FIGURATIVE);
    allx->figurative().figtype = FIG_ALL;
    dict_entry* ind = d.make("05", EK_FIELD);
    ind->field().indicator = true;
    const struct {
        dict_entry* e;
        const char* want;
    } cases[] = {
        {d.make("CUST", EK_FILE), "CUST"},
        {d.make("IT'S", EK_CHAR_LITERAL), "'IT''S'"},
        {d.make("X'C1'", EK_HEX_LITERAL), "X'C1'"},
        {d.make("AB", EK_DBCS_LITERAL), "G'\x1e" "AB\x1f'"},
        {d.make("FLD", EK_FIELD), "FLD"},
        {d.array("ARR", 1, 10), "ARR(10)"},
        {d.array("TWO", 2, 4, 3), "TWO(4,3)"},
        {d.array("THR", 3, 4, 3, 2), "THR(4,3,2)"},
        {ds, "MYDS(5)"},
        {plain_ds, "DS2"},
        {all, "*ALL'A''B'"},
        {allx, "*ALLX'7D'"},
        {ind, "*IN05"},
        {d.make("SUBR", EK_SUBROUTINE), "SUBR"},
        {d.make("12.5", EK_NUMERIC_LITERAL), "12.5"},
    };
    for (const auto& c : cases) EXPECT_EQ(xref_entry_text(*c.e), c.want) << c.e->text();
}

TEST(CrossReferenceText, IndexFormsGoBelowTheArrayAndUndefinedDefinitionsAreReferences) {
    entries d;
    xref_collection c;
    dict_entry* arr = d.array("ARR", 1, 10);
    dict_entry* i = d.make("I", EK_FIELD);
    dict_entry* three = d.make("3", EK_NUMERIC_LITERAL);
    dict_entry* undefined = d.make("NODEF", EK_FIELD);
    undefined->defined = false;
    dict_entry* by_field[3] = {i, nullptr, nullptr};
    dict_entry* by_literal[3] = {three, nullptr, nullptr};
    xref_name_ref(c, arr, 4, XREF_DEFINED);
    xref_name_ref(c, arr, by_field, 20, XREF_REFERENCED);
    xref_name_ref(c, arr, by_literal, 21, XREF_MODIFIED);
    xref_name_ref(c, arr, 22, XREF_REFERENCED);
    xref_name_ref(c, undefined, 23, XREF_DEFINED);
    xref_name_ref(c, d.make("", EK_FIELD), 24, XREF_REFERENCED);  // unnamed: nothing
    xref_settle(c.names);
    ASSERT_EQ(c.names.count("ARR(10)"), 1u);
    const xref_node& node = *c.names.at("ARR(10)");
    EXPECT_EQ(refs_text(node), "4D 22");
    ASSERT_EQ(node.sub.size(), 2u);
    EXPECT_EQ(node.sub.begin()->first, "ARR,3");
    EXPECT_EQ(refs_text(*node.sub.at("ARR,3")), "21M");
    EXPECT_EQ(refs_text(*node.sub.at("ARR,I")), "20");
    EXPECT_EQ(refs_text(*c.names.at("NODEF")), "23");
    EXPECT_EQ(c.names.size(), 2u);
}

TEST(CrossReferenceText, IndicatorFieldsReachTheirIndicators) {
    entries d;
    xref_collection c;
    dict_entry* in = d.array("*IN", 1, 99);
    in->field().indicator = true;
    dict_entry* i05 = d.make("05", EK_FIELD);
    i05->field().indicator = true;
    dict_entry* lr = d.make("LR", EK_FIELD);
    lr->field().indicator = true;
    dict_entry* seven[3] = {d.make("7", EK_NUMERIC_LITERAL), nullptr, nullptr};
    xref_indicator_field_ref(c, i05, nullptr, 10, XREF_DEFINED);
    xref_indicator_field_ref(c, lr, nullptr, 11, XREF_MODIFIED);
    xref_indicator_field_ref(c, in, seven, 12, XREF_MODIFIED);
    xref_settle(c.indicators);
    EXPECT_EQ(refs_text(*c.indicators.at("05")), "10D");
    EXPECT_EQ(refs_text(*c.indicators.at("LR")), "11M");
    EXPECT_EQ(refs_text(*c.indicators.at("07")), "12M");
    // *IN05 names *IN too (a definition there is a reference); *INLR does not.
    EXPECT_EQ(refs_text(*c.indicators.at("*IN")), "10 12M");
}

// ---------------------------------------------------------------------
// Whole runs

const std::vector<std::string> small_program = {
    "     FINFILE  IF  F      80            DISK",
    "     IINFILE  NS  01   1 CA",
    "     I                                        2   60FLDA",
    "     C   01      FLDA      ADD  FLDA      FLDA",
    "     C                     MOVEA'1010'    *IN,5",
    "     C                     SETON                     LR",
};

const xref_item* find_item(const std::vector<xref_item>& items, const std::string& text) {
    auto it = std::find_if(items.begin(), items.end(), [&](const xref_item& i) { return i.text == text; });
    return it == items.end() ? nullptr : &*it;
}

std::string uses_text(const xref_item& item) {
    std::string out;
    for (const xref_use& u : item.uses) {
        if (!out.empty()) out += ' ';
        out += std::to_string(u.statement);
        if (u.mark == xref_mark::modified) out += 'M';
        if (u.mark == xref_mark::defined) out += 'D';
    }
    return out;
}

TEST(CrossReferenceRun, DataWithoutXrefListsNothingAndIsHandedOverOnce) {
    test::member_run run;
    run.lines(small_program);
    run.want_xref_data = true;
    run.listing = true;  // a source listing, but no cross-reference in it
    test::run_result r = run.run();
    EXPECT_EQ(r.listing.find("C R O S S"), std::string::npos) << r.listing;
    EXPECT_EQ(r.listing.find("REFERENCES"), std::string::npos);
    ASSERT_EQ(r.xref.size(), 1u);
    const cross_reference_data& x = r.xref[0];
    const xref_item* file = find_item(x.files, "INFILE");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->kind, xref_item_kind::file);
    EXPECT_EQ(file->device, "DISK");
    EXPECT_EQ(file->attribute, "DISK");
    EXPECT_EQ(uses_text(*file), "1D 2");
    const xref_item* flda = find_item(x.names, "FLDA");
    ASSERT_NE(flda, nullptr);
    EXPECT_EQ(flda->kind, xref_item_kind::field);
    EXPECT_EQ(flda->attribute, "P(5,0)");
    EXPECT_EQ(flda->data_type, 'P');
    EXPECT_EQ(flda->length, 5);
    EXPECT_EQ(flda->decimals, 0);
    EXPECT_EQ(uses_text(*flda), "3D 4 4 4M");
    const xref_item* literal = find_item(x.names, "'1010'");
    ASSERT_NE(literal, nullptr);
    EXPECT_EQ(literal->kind, xref_item_kind::literal);
    EXPECT_EQ(literal->attribute, "LITERAL");
    std::string indicators;
    for (const xref_item& i : x.indicators) indicators += i.text + "[" + uses_text(i) + "] ";
    EXPECT_EQ(indicators, "*IN[5M] 01[2D 4] 05[5M] 06[5M] 07[5M] 08[5M] LR[6M] ");
}

TEST(CrossReferenceRun, NoHandOverWithoutACallerAndNoListingWithoutXref) {
    test::member_run run;
    run.lines(small_program);
    run.listing = true;
    test::run_result r = run.run();
    EXPECT_TRUE(r.xref.empty());
    EXPECT_EQ(r.listing.find("C R O S S"), std::string::npos);
}

TEST(CrossReferenceRun, ListingAndDataAgree) {
    test::member_run run;
    run.lines(small_program);
    run.want_xref_data = true;
    run.listing = true;
    run.record.xref = 1;
    test::run_result r = run.run();
    ASSERT_EQ(r.xref.size(), 1u);
    EXPECT_NE(r.listing.find("FLDA                 P(5,0)       3D         4          4          4M"),
              std::string::npos)
        << r.listing;
    EXPECT_NE(r.listing.find("INFILE               DISK         1D         2"), std::string::npos);
}

std::string indicator_uses(const cross_reference_data& x) {
    std::string out;
    for (const xref_item& i : x.indicators) out += i.text + "[" + uses_text(i) + "] ";
    return out;
}

TEST(CrossReferenceRun, MoveaIntoAndOutOfTheIndicatorArray) {
    const struct {
        const char* what;
        std::string calc;  // the MOVEA statement (statement 4)
        std::string want;  // the indicators it reaches, 01 to 99 shortened
    } cases[] = {
        {"a literal into *IN at 5", "     C                     MOVEA'1010'    *IN,5", "05[4M] 06[4M] 07[4M] 08[4M] "},
        {"a field index reaches every numbered indicator", "     C                     MOVEA'1010'    *IN,X", "01..99[4M] "},
        {"out of *IN into a field of 3", "     C                     MOVEA*IN,97    FLDC", "97[4] 98[4] 99[4] "},
    };
    for (const auto& c : cases) {
        test::member_run run;
        run.lines({
            "     IDS1         DS",
            "     I                                        1   30X",
            "     I                                        4   6 FLDC",
            c.calc,
            "     C                     SETON                     LR",
        });
        run.want_xref_data = true;
        test::run_result r = run.run();
        ASSERT_EQ(r.xref.size(), 1u) << c.what;
        std::string numbered, rest;
        int full = 0;
        for (const xref_item& i : r.xref[0].indicators) {
            bool digits = i.text.size() == 2 && i.text[0] >= '0' && i.text[0] <= '9';
            if (!digits) continue;
            ++full;
            numbered += i.text + "[" + uses_text(i) + "] ";
        }
        if (full == 99 && numbered.find("99[4M]") != std::string::npos) numbered = "01..99[4M] ";
        EXPECT_EQ(numbered, c.want) << c.what << "\n" << indicator_uses(r.xref[0]);
        const xref_item* in = find_item(r.xref[0].indicators, "*IN");
        ASSERT_NE(in, nullptr) << c.what;
        EXPECT_EQ(uses_text(*in), c.calc.find("*IN,9") != std::string::npos ? "4" : "4M") << c.what;
    }
}

TEST(CrossReferenceRun, LiteralsAreListedAsWrittenAndLongTextsCut) {
    test::member_run run;
    run.lines({
        "     I              'ABCDEFGHIJKLMNOPQRST'C         LONGC",
        "     C                     MOVE 'IT''S'   FLDA    5",
        "     C                     MOVELLONGC     LONG   20",
        "     C                     MOVE *ALL'X''' FLDA",
        "     C                     SETON                     LR",
    });
    run.listing = true;
    run.record.xref = 1;
    run.want_xref_data = true;
    test::run_result r = run.run();
    ASSERT_EQ(r.xref.size(), 1u);
    for (const char* text : {"'IT''S'", "*ALL'X'''", "'ABCDEFGHIJKLMNOPQRST'"}) {
        const xref_item* item = find_item(r.xref[0].names, text);
        ASSERT_NE(item, nullptr) << text << "\n" << r.listing;
        EXPECT_EQ(item->attribute, "LITERAL") << text;
    }
    // The name column holds 20 characters; the attribute starts at 22. The
    // long literal keeps the sort place of its whole text.
    std::size_t cut = r.listing.find("\n'ABCDEFGHIJKLMNOPQRS LITERAL      1          \n");
    std::size_t quote = r.listing.find("\n'IT''S'              LITERAL      2          \n");
    EXPECT_NE(cut, std::string::npos) << r.listing;
    EXPECT_NE(quote, std::string::npos);
    EXPECT_LT(cut, quote);
    EXPECT_NE(r.listing.find("\nLONGC                CONST        1D         3          \n"), std::string::npos);
}

TEST(CrossReferenceRun, FormatNamesOfWorkstationOutputGoUnderTheirFile) {
    test::member_run run;
    run.lines({
        "     FSCREEN  CF  F      80            WORKSTN",
        "     ISCREEN  NS  01",
        "     I                                        1  10 NAME",
        "     C                     EXCPTSHOW",
        "     C                     READ SCREEN                   99",
        "     C                     SETON                     LR",
        "     OSCREEN  E                    SHOW",
        "     O                                 K6   'SCRN01'",
        "     O                         NAME      10",
    });
    run.want_xref_data = true;
    test::run_result r = run.run();
    ASSERT_EQ(r.xref.size(), 1u);
    const xref_item* file = find_item(r.xref[0].files, "SCREEN");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->device, "WORKSTN");
    EXPECT_EQ(uses_text(*file), "1D 2 5 7");
    ASSERT_EQ(file->children.size(), 1u);
    EXPECT_EQ(file->children[0].kind, xref_item_kind::format_name);
    EXPECT_EQ(file->children[0].text, "SCRN01");
    EXPECT_EQ(uses_text(file->children[0]), "8");
    const xref_item* literal = find_item(r.xref[0].names, "'SCRN01'");
    ASSERT_NE(literal, nullptr);
    EXPECT_EQ(uses_text(*literal), "8");
    const xref_item* name = find_item(r.xref[0].names, "NAME");
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(uses_text(*name), "3D 9");
}

TEST(CrossReferenceRun, AnArraySubfieldIsDefinedAtTheSubfieldLineThatPlacesIt) {
    test::member_run run;
    run.lines({
        "     E                    ARR        10  2 0",
        "     I            DS",
        "     I                                        1  20 ARR",
        "     C                     Z-ADD0         ARR",
        "     C                     SETON                     LR",
    });
    run.want_xref_data = true;
    test::run_result r = run.run();
    ASSERT_EQ(r.xref.size(), 1u);
    const xref_item* arr = find_item(r.xref[0].names, "ARR(10)");
    ASSERT_NE(arr, nullptr);
    EXPECT_EQ(uses_text(*arr), "1D 3D 4M");
}

TEST(CrossReferenceRun, FiveReferencesContinueAtColumn35) {
    test::member_run run;
    run.lines({
        "     FINFILE  IP  F      80            DISK",
        "     IINFILE  NS  01",
        "     I                                        1   50FLDA",
        "     C                     ADD  FLDA      FLDA",
        "     C                     ADD  FLDA      FLDA",
        "     C                     SETON                     LR",
    });
    run.listing = true;
    run.record.xref = 1;
    test::run_result r = run.run();
    const std::string blanks34(34, ' ');
    // Four to a line at columns 35, 46, 57 and 68, eleven positions each;
    // the fifth on a line of its own from column 35.
    const std::string want = "FLDA                 P(5,0)       3D         4          4M         5          \n" +
                             blanks34 + "5M         \n";
    EXPECT_NE(r.listing.find(want), std::string::npos) << r.listing;
}

// Two thousand names on pages of ten lines: every page keeps to its
// length, and every name is listed once, in order, across the page breaks.
TEST(CrossReferenceRun, TwoThousandNamesOnPagesOfTenLines) {
    test::member_run run;
    std::vector<std::string> lines;
    char line[96];
    for (int i = 0; i < 2000; ++i) {
        std::snprintf(line, sizeof line, "     C                     Z-ADD%-9d F%04d   40", i % 7, 1999 - i);
        lines.emplace_back(line);
    }
    lines.emplace_back("     C                     SETON                     LR");
    run.lines(lines);
    run.listing = true;
    run.record.xref = 1;
    run.record.linecount = 10;
    std::snprintf(run.record.linecount_text, sizeof run.record.linecount_text, "%d", 10);
    test::run_result r = run.run();
    ASSERT_FALSE(r.listing.empty());

    std::vector<std::vector<std::string>> pages;
    std::size_t at = 0;
    while (at < r.listing.size()) {
        std::size_t end = r.listing.find('\n', at);
        if (end == std::string::npos) end = r.listing.size();
        std::string text = r.listing.substr(at, end - at);
        at = end + 1;
        if (!text.empty() && text[0] == '\f') {
            pages.emplace_back();
            text.erase(0, 1);
        }
        ASSERT_FALSE(pages.empty()) << "text before the first page";
        pages.back().push_back(text);
    }
    for (std::size_t p = 0; p < pages.size(); ++p) EXPECT_LE(pages[p].size(), 10u) << "page " << p + 1;

    std::vector<std::string> listed;
    for (const auto& page : pages)
        for (const std::string& text : page)
            if (text.size() > 5 && text[0] == 'F' && text.compare(5, 16, std::string(16, ' ')) == 0) listed.push_back(text.substr(0, 5));
    ASSERT_EQ(listed.size(), 2000u);
    for (int i = 0; i < 2000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "F%04d", i);
        EXPECT_EQ(listed[static_cast<std::size_t>(i)], name);
    }
    // Each name's own line: its definition and its attribute.
    EXPECT_NE(r.listing.find("F0000                P(4,0)       2000D"), std::string::npos);
    EXPECT_GT(pages.size(), 300u);
}

}  // namespace
}  // namespace zelt
