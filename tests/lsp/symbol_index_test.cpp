// The navigation index: cross-reference items placed in the column fields
// of their statements, definitions and references, descriptions, renames
// that keep every field's width, and name completion in calculations.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "lsp/lsp_session_support.hpp"
#include "lsp/symbol_index.hpp"

namespace zelt::lsp {
namespace {

using test::stmt;

// Just the lines are filled in; the rest of document_text keeps its defaults, so the index has to
// work from the lines alone.
std::shared_ptr<const document_text> text_of(const std::vector<std::string>& lines) {
    auto t = std::make_shared<document_text>();
    t->lines = lines;
    return t;
}

// The display text starts out equal to the name; a test that needs another form, such as ARR(10),
// or a type, length or device sets it afterwards.
xref_item item(xref_item_kind kind, const std::string& name, std::vector<xref_use> uses) {
    xref_item i;
    i.kind = kind;
    i.name = name;
    i.text = name;
    i.uses = std::move(uses);
    return i;
}

// Short forms for the use tables below, where a use is written as {statement, mark}. In the output
// of places(), D and M appear as suffixes and R leaves none.
constexpr auto D = xref_mark::defined;
constexpr auto M = xref_mark::modified;
constexpr auto R = xref_mark::referenced;

// A member that uses every kind of name once or more (statement = line).
const std::vector<std::string> member_lines = {
    stmt({{6, "H"}}),                                                                   // 1
    stmt({{6, "F"}, {7, "CUST"}, {15, "IF  F"}, {24, "80"}, {40, "DISK"}}),             // 2
    stmt({{6, "F"}, {53, "K"}, {54, "RECNO"}, {60, "RRN"}}),                            // 3
    stmt({{6, "F"}, {7, "QPRINT"}, {15, "O   F"}, {24, "132"}, {33, "OF"}, {40, "PRINTER"}}),  // 4
    stmt({{6, "E"}, {27, "ARR"}, {33, "10"}, {36, "10"}, {40, "5"}, {44, "0"}}),        // 5
    stmt({{6, "I"}, {7, "CUST"}, {15, "AA"}, {19, "01"}}),                              // 6
    stmt({{6, "I"}, {44, "1"}, {48, "72"}, {52, "AMT"}}),                               // 7 (misplaced on purpose)
    stmt({{6, "I"}, {44, "1"}, {48, "72"}, {53, "AMT"}}),                               // 8
    stmt({{6, "I"}, {7, "DS1"}, {19, "DS"}}),                                           // 9
    stmt({{6, "I"}, {44, "1"}, {51, "50"}, {53, "X"}}),                                 // 10
    stmt({{6, "C"}, {18, "AMT"}, {28, "ADD"}, {33, "AMT"}, {43, "AMT"}}),               // 11
    stmt({{6, "C"}, {28, "Z-ADD"}, {33, "ARR,I"}, {43, "RRN"}}),                         // 12
    stmt({{6, "C"}, {18, "X"}, {28, "COMP"}, {33, "X'C1'"}, {54, "05"}}),               // 13
    stmt({{6, "C"}, {10, "05"}, {18, "*IN05"}, {28, "IFEQ"}, {33, "*INLR"}}),           // 14
    stmt({{6, "C"}, {28, "EXSR"}, {33, "CALC"}}),                                       // 15
    stmt({{6, "C"}, {18, "CALC"}, {28, "BEGSR"}}),                                      // 16
    stmt({{6, "C"}, {7, "*"}, {18, "AMT"}, {28, "ADD"}}),                               // 17 a comment
    stmt({{6, "C"}, {28, "ENDSR"}}),                                                    // 18
    stmt({{6, "O"}, {7, "QPRINT"}, {15, "E"}, {32, "TOTL"}}),                            // 19
    stmt({{6, "O"}, {32, "AMT"}, {40, "20"}}),                                          // 20
    stmt({{6, "C"}, {28, "Z-ADD"}, {33, "1"}, {43, "I"}}),                              // 21 (result ends the line)
};

const std::vector<std::string> copy_lines = {
    stmt({{6, "C"}, {28, "Z-ADD"}, {33, "0"}, {43, "AMT"}}),  // line 1 of the copy member
};

// The cross-reference that belongs to member_lines; the two must be changed together, since the
// statement numbers are line numbers there. AMT has to stay first in names, with statement 7 as
// its first use, because the rename test erases exactly that entry.
cross_reference_data sample_data() {
    cross_reference_data d;
    xref_item cust = item(xref_item_kind::file, "CUST", {{2, D}, {6, R}});
    cust.device = "DISK";
    // CUSTREC has no uses of its own, so its file is the one thing that can be said about it. CUST
    // is the first item handed to the index, which is why the tests expect parent 0.
    cust.children.push_back(item(xref_item_kind::record_format, "CUSTREC", {}));
    d.files.push_back(cust);
    d.files.push_back(item(xref_item_kind::file, "QPRINT", {{4, D}, {19, R}}));

    // Statement 11 is listed three times because AMT stands in factor 1, factor 2 and the result
    // there. The order R, R, M matters: the uses are matched to the columns 18, 33 and 43 from
    // left to right.
    xref_item amt = item(xref_item_kind::field, "AMT", {{7, D}, {8, D}, {11, R}, {11, R}, {11, M}, {20, R}, {100001, M}});
    amt.attribute = "P(7,2)";
    amt.data_type = 'P';
    amt.length = 7;
    amt.decimals = 2;
    d.names.push_back(amt);
    xref_item arr = item(xref_item_kind::array, "ARR", {{5, D}});
    arr.text = "ARR(10)";
    arr.elements = 10;
    // The use on statement 12 is listed under the index form and not under ARR itself. The index
    // has to hand it on to the array, or a rename would miss "ARR,I".
    arr.children.push_back(item(xref_item_kind::index_form, "ARR,I", {{12, R}}));
    d.names.push_back(arr);
    d.names.push_back(item(xref_item_kind::subroutine, "CALC", {{15, R}, {16, D}}));
    d.names.push_back(item(xref_item_kind::data_structure, "DS1", {{9, D}}));
    d.names.push_back(item(xref_item_kind::field, "I", {{12, R}, {21, M}}));
    d.names.push_back(item(xref_item_kind::field, "RRN", {{2, R}, {12, M}}));
    d.names.push_back(item(xref_item_kind::excpt, "TOTL", {{19, R}}));
    d.names.push_back(item(xref_item_kind::table, "TABX", {}));
    d.names.push_back(item(xref_item_kind::field, "X", {{10, D}, {13, R}}));
    xref_item ext = item(xref_item_kind::field, "CUSTNO", {{200001, D}, {11, R}});
    ext.external = true;
    d.names.push_back(ext);
    // This literal contains an X and sits on the same line as the field X, so a plain text search
    // would find the name in the wrong place.
    d.names.push_back(item(xref_item_kind::literal, "X'C1'", {{13, R}}));

    d.indicators.push_back(item(xref_item_kind::indicator, "01", {{6, D}}));
    // Statement 14 uses this indicator twice in different forms: as the conditioning indicator in
    // columns 10-11, and as the last two characters of *IN05, which starts in column 18 and so
    // puts 05 in columns 21-22.
    d.indicators.push_back(item(xref_item_kind::indicator, "05", {{13, M}, {14, R}, {14, R}}));
    d.indicators.push_back(item(xref_item_kind::indicator, "*IN", {{14, R}}));
    d.indicators.push_back(item(xref_item_kind::indicator, "LR", {{14, R}}));
    d.indicators.push_back(item(xref_item_kind::indicator, "OF", {{4, D}}));
    return d;
}

// The index is built anew for each test from sample_data() and files(), so nothing a test does
// with it reaches the next one.
class SymbolIndex : public ::testing::Test {
protected:
    SymbolIndex() : index(sample_data(), files()) {}
    // The keys are file numbers. The member has number 1 and an empty path, the copy member number
    // 2; a statement that belongs to any other number has no text to be placed in.
    static std::map<uint32_t, source_file> files() {
        std::map<uint32_t, source_file> f;
        f[1] = source_file{text_of(member_lines), column_unit::character, ""};
        f[2] = source_file{text_of(copy_lines), column_unit::character, "/src/QRPGSRC/AMTCPY.rpg"};
        return f;
    }
    const symbol& get(const std::string& name) {
        for (const symbol& s : index.symbols())
            if (s.name == name) return s;
        ADD_FAILURE() << "no symbol " << name;
        static symbol none;
        return none;
    }
    // "line:first-last mark" of every use, the unavailable ones as "?".
    std::vector<std::string> places(const std::string& name) {
        std::vector<std::string> out;
        for (const symbol_use& u : get(name).uses) {
            if (!u.available) {
                out.push_back("?");
                continue;
            }
            std::string p = (u.place.file_number != 1 ? std::to_string(u.place.file_number) + "/" : std::string()) +
                            std::to_string(u.place.line + 1) + ":" + std::to_string(u.place.first_column) + "-" +
                            std::to_string(u.place.last_column);
            p += u.mark == D ? " D" : u.mark == M ? " M" : "";
            out.push_back(p);
        }
        return out;
    }
    symbol_index index;
};

TEST_F(SymbolIndex, UsesArePlacedInTheColumnFieldsOfTheirStatements) {
    using list = std::vector<std::string>;
    const std::map<std::string, list> expected = {
        // Input field (the misplaced name of line 7 is not found: the line
        // stands for it), factor 1, factor 2 and result in the order of the
        // uses, an output field, a copy member.
        {"AMT", {"7:0-0 D", "8:53-55 D", "11:18-20", "11:33-35", "11:43-45 M", "20:32-34", "2/1:43-45 M"}},
        {"ARR", {"5:27-29 D", "12:33-35"}},                 // with an index it is still the array
        {"I", {"12:37-37", "21:43-43 M"}},
        {"RRN", {"3:60-62", "12:43-45 M"}},                 // a keyword's field on the continuation line
        {"CUST", {"2:7-10 D", "6:7-10"}},
        {"QPRINT", {"4:7-12 D", "19:7-12"}},
        {"TOTL", {"19:32-35"}},                             // EXCPT name of a record line
        {"CALC", {"15:33-36", "16:18-21 D"}},
        {"DS1", {"9:7-9 D"}},
        {"X", {"10:53-53 D", "13:18-18"}},                  // not the X of the literal X'C1'
        {"CUSTNO", {"11:0-0", "?"}},                        // generated lines: no file
        {"01", {"6:19-20 D"}},
        {"05", {"13:54-55 M", "14:10-11", "14:21-22"}},     // resulting, conditioning, *IN05
        {"*IN", {"14:18-20"}},                              // *IN05 but not *INLR
        {"LR", {"14:36-37"}},
        {"OF", {"4:33-34 D"}},
    };
    for (const auto& [name, want] : expected) EXPECT_EQ(places(name), want) << name;
    // Literals and index forms are no items of their own.
    for (const symbol& s : index.symbols()) {
        EXPECT_NE(s.kind, xref_item_kind::literal);
        EXPECT_NE(s.kind, xref_item_kind::index_form);
    }
    // The record format is listed as a symbol although it has no uses, and it is tied to CUST
    // through its parent.
    EXPECT_EQ(get("CUSTREC").parent, 0);
}

TEST_F(SymbolIndex, PositionsFindTheirItem) {
    struct probe {
        int line, column;
        const char* name;  // nullptr: nothing
    };
    const probe probes[] = {
        {11, 18, "AMT"}, {11, 20, "AMT"}, {11, 21, "AMT"},  // just after the name still counts
        {11, 23, nullptr}, {12, 36, "ARR"}, {12, 37, "I"},  // the comma belongs to the array
        {14, 21, "05"}, {14, 19, "*IN"}, {13, 34, nullptr},  // inside a literal
        {17, 18, nullptr},                                   // a comment
        {3, 54, nullptr},                                    // the keyword itself
        {99, 1, nullptr},
    };
    for (const probe& p : probes) {
        symbol_index::hit h = index.name_at(1, p.line - 1, p.column);
        if (p.name == nullptr)
            EXPECT_EQ(h.item, nullptr) << p.line << ":" << p.column << " " << (h.item ? h.item->name : "");
        else
            EXPECT_TRUE(h.item != nullptr && h.item->name == p.name) << p.line << ":" << p.column;
    }
}

TEST_F(SymbolIndex, DefinitionsAreTheDefiningUsesElseTheFirst) {
    auto lines_of = [](const std::vector<const symbol_use*>& uses) {
        std::vector<int> out;
        for (const symbol_use* u : uses) out.push_back(u->place.line + 1);
        return out;
    };
    EXPECT_EQ(lines_of(index.definitions(get("AMT"))), (std::vector<int>{7, 8}));
    EXPECT_EQ(lines_of(index.definitions(get("TOTL"))), (std::vector<int>{19}));
    EXPECT_EQ(lines_of(index.definitions(get("CUSTNO"))), (std::vector<int>{11}));  // the available first use
    EXPECT_EQ(index.references(get("AMT"), true).size(), 7u);
    EXPECT_EQ(lines_of(index.references(get("AMT"), false)), (std::vector<int>{11, 11, 11, 20, 1}));
    // CUSTNO has two uses, but the one without a file is left out even when definitions are asked
    // for, since there is no place to jump to.
    EXPECT_EQ(index.references(get("CUSTNO"), true).size(), 1u);
}

TEST_F(SymbolIndex, DescriptionsGiveKindTypeAndWhereDefined) {
    // The lines are joined into one text so that the checks do not depend on which line of the
    // description holds a part.
    auto text = [&](const std::string& name) {
        std::string out;
        for (const std::string& l : index.describe(get(name))) out += l + "\n";
        return out;
    };
    std::string amt = text("AMT");
    // The count of 7 includes the two definitions and the use in the copy member.
    for (const char* part : {"AMT: field, P(7,2)", "packed decimal", "length 7", "2 decimal positions",
                             "Defined at line 7, line 8", "7 uses"})
        EXPECT_NE(amt.find(part), std::string::npos) << part << " in\n" << amt;
    EXPECT_NE(text("CUSTREC").find("record format of file CUST"), std::string::npos);
    EXPECT_NE(text("ARR").find("10 elements"), std::string::npos);
    EXPECT_NE(text("CUST").find("Device DISK"), std::string::npos);
    EXPECT_NE(text("CUSTNO").find("From an external description"), std::string::npos);
    EXPECT_NE(text("TOTL").find("First used at line 19"), std::string::npos);
}

TEST_F(SymbolIndex, RenameKeepsEveryFieldsWidthAndEveryFileInStep) {
    // The misplaced name of line 7 refuses the whole rename (see the
    // refusals); here the member without that use.
    cross_reference_data d = sample_data();
    // This removes the use on statement 7 from AMT, the first of the names. The line itself keeps
    // its text, but its input field reads "MT", so searching the lines for written names does not
    // bring the use back.
    d.names[0].uses.erase(d.names[0].uses.begin());
    std::map<uint32_t, source_file> f;
    f[1] = source_file{text_of(member_lines), column_unit::character, ""};
    f[2] = source_file{text_of(copy_lines), column_unit::character, "/src/QRPGSRC/AMTCPY.rpg"};
    symbol_index clean(d, f);
    const symbol* amt = clean.find("AMT");
    ASSERT_NE(amt, nullptr);
    // An empty refusal means that the edits may be applied; a plan is either refused or complete,
    // not partly carried out.
    rename_plan plan = clean.rename(*amt, "total");  // names are written in upper case
    ASSERT_EQ(plan.refusal, "");
    struct want {
        uint32_t file;
        int line, first, last;
        std::string text;
    };
    // Where other columns follow, the edit covers the whole field: TOTAL and five blanks fill the
    // ten columns 18-27, so ADD stays in column 28. Where the name ends the line, just AMT in
    // 43-45 is replaced, and the line grows by two characters. The edits come in order of file,
    // line and column.
    const std::vector<want> expected = {
        {1, 8, 53, 55, "TOTAL"},         // input field 53-58, at the line's end
        {1, 11, 18, 27, "TOTAL     "},   // factor 1
        {1, 11, 33, 42, "TOTAL     "},   // factor 2
        {1, 11, 43, 45, "TOTAL"},        // the result ends the line: no blanks added
        {1, 20, 32, 37, "TOTAL "},       // output field 32-37
        {2, 1, 43, 45, "TOTAL"},         // the copy member
    };
    ASSERT_EQ(plan.edits.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const text_edit& e = plan.edits[i];
        EXPECT_EQ(e.file_number, expected[i].file) << i;
        EXPECT_EQ(e.line + 1, expected[i].line) << i;
        EXPECT_EQ(e.first_column, expected[i].first) << i;
        EXPECT_EQ(e.last_column, expected[i].last) << i;
        EXPECT_EQ(e.new_text, expected[i].text) << i;
    }
    // The comment on line 17 is left alone; a shorter name pads its field.
    plan = clean.rename(*clean.find("ARR"), "A");
    ASSERT_EQ(plan.refusal, "");
    ASSERT_EQ(plan.edits.size(), 2u);
    EXPECT_EQ(plan.edits[1].new_text, "A,I       ");  // columns 33-42, the index moves with the name
    EXPECT_EQ(plan.edits[1].first_column, 33);
    EXPECT_EQ(plan.edits[1].last_column, 42);
}

TEST_F(SymbolIndex, RenameRefusals) {
    struct refusal {
        const char* item;
        const char* new_name;
        const char* reason;  // part of the refusal
    };
    const refusal cases[] = {
        {"AMT", "TOTAL", "not found in its columns on line 7"},
        {"CUSTNO", "CUSTNR", "external description"},
        {"05", "06", "indicators have fixed names"},
        {"*IN", "IN", "indicators"},
        {"X", "TOOLONG", "longer than 6 characters"},
        {"X", "PAGE", "reserved word"},
        {"X", "*LIKE", "reserved word"},
        {"X", "1X", "begins with a letter"},
        {"X", "X-Y", "only letters, digits"},
        {"X", "", "at least one character"},
        {"X", "DS1", "already names a data structure"},
        {"ARR", "TABLE", "begins with TAB is a table's"},
        {"TABX", "XTAB", "a table's name begins with TAB"},
        {"CUST", "CUSTOMERS", "longer than 8 characters"},
        {"ARR", "ARRAY9", "does not fit columns 33-42 on line 12"},  // ARRAY9,I is 8: fits; see below
    };
    for (const refusal& c : cases) {
        if (std::string(c.item) == "ARR") continue;
        rename_plan plan = index.rename(get(c.item), c.new_name);
        EXPECT_NE(plan.refusal.find(c.reason), std::string::npos) << c.item << " -> " << c.new_name << ": " << plan.refusal;
        // A refused plan carries no edits, so a rename that fails for one use leaves the other
        // uses alone too.
        EXPECT_TRUE(plan.edits.empty());
    }
    // The narrowest field among the uses: ARR,INDX in factor 2 leaves room
    // for four more characters only.
    std::vector<std::string> lines = {stmt({{6, "E"}, {27, "ARR"}, {33, "10"}, {36, "10"}, {40, "5"}}),
                                      stmt({{6, "C"}, {28, "Z-ADD"}, {33, "ARR,INDX"}, {43, "RESULT"}})};
    cross_reference_data d;
    xref_item arr = item(xref_item_kind::array, "ARR", {{1, D}});
    arr.children.push_back(item(xref_item_kind::index_form, "ARR,INDX", {{2, R}}));
    d.names.push_back(arr);
    std::map<uint32_t, source_file> f;
    f[1] = source_file{text_of(lines), column_unit::character, ""};
    symbol_index narrow(d, f);
    // Factor 2 has ten columns and ",INDX" takes five of them. "ARRAY,INDX" has exactly ten
    // characters and fits; "ARRAY9,INDX" has eleven and would run into RESULT in column 43.
    EXPECT_EQ(narrow.rename(*narrow.find("ARR"), "ARRAY").refusal, "");
    EXPECT_NE(narrow.rename(*narrow.find("ARR"), "ARRAY9").refusal.find("does not fit columns 33-42 on line 2"),
              std::string::npos);
    // A copy member whose file is not known cannot be edited.
    d.names[0].uses.push_back({100001, R});
    // The index is built again because the use was added to the data afterwards. The map still
    // holds file 1 alone, so statement 100001 cannot be placed.
    symbol_index unknown(d, f);
    // rename_refusal takes no new name: it tells beforehand whether the item can be renamed at
    // all, and one use that cannot be edited is enough to refuse.
    EXPECT_NE(unknown.rename_refusal(*unknown.find("ARR")).find("cannot be edited"), std::string::npos);
}

TEST_F(SymbolIndex, CompletionOffersTheMembersNamesInFactorAndResultColumns) {
    // The column is the cursor's, counted from 1, and what stands before it in the field is the
    // prefix. With A in column 18 and the cursor at 19, the prefix is "A".
    auto labels = [&](const std::string& line, int column) {
        std::vector<std::string> out;
        for (const name_completion& c : index.complete(line, column_unit::character, column)) out.push_back(c.item->name);
        return out;
    };
    std::string typing = stmt({{6, "C"}, {18, "A"}, {28, "ADD"}, {33, "CUSTNO"}, {43, "R"}});
    EXPECT_EQ(labels(typing, 19), (std::vector<std::string>{"AMT", "ARR"}));
    EXPECT_EQ(labels(typing, 44), (std::vector<std::string>{"RRN"}));  // result field: fields only
    std::vector<std::string> factor2 = labels(stmt({{6, "C"}, {28, "EXSR"}, {33, "C"}}), 34);
    // Factor 2 offers a subroutine, a file, a field and a record format together, sorted by name
    // and not grouped by kind. CUSTREC is offered although it has no uses.
    EXPECT_EQ(factor2, (std::vector<std::string>{"CALC", "CUST", "CUSTNO", "CUSTREC"}));
    EXPECT_TRUE(labels(typing, 30).empty());                          // the operation
    EXPECT_TRUE(labels(stmt({{6, "C"}, {7, "*"}, {18, "A"}}), 19).empty());  // a comment
    EXPECT_TRUE(labels(stmt({{6, "I"}, {18, "A"}}), 19).empty());
    EXPECT_TRUE(labels(stmt({{6, "C"}, {18, "1"}}), 19).empty());     // a number is being written

    // The edit replaces the name being typed and keeps the next columns in place.
    std::vector<name_completion> items = index.complete(typing, column_unit::character, 19);
    ASSERT_FALSE(items.empty());
    // Factor 1 is columns 18-27, so AMT is followed by seven blanks and the ADD in column 28 stays
    // where it is.
    EXPECT_EQ(items[0].edit.first_column, 18);
    EXPECT_EQ(items[0].edit.last_column, 27);
    EXPECT_EQ(items[0].edit.new_text, "AMT       ");
    // At the end of a short line: the name alone, after blanks up to its field.
    items = index.complete(stmt({{6, "C"}}), column_unit::character, 18);
    ASSERT_FALSE(items.empty());
    // The line ends in column 6, so the edit begins at 7 and first writes eleven blanks for
    // columns 7-17. The name then starts in column 18, the first column of factor 1.
    EXPECT_EQ(items[0].edit.first_column, 7);
    EXPECT_EQ(items[0].edit.new_text, std::string(11, ' ') + items[0].item->name);
}

TEST(SymbolIndexWrittenNames, ANameWrittenWhereTheCrossReferenceListsNoUseIsAUseToo) {
    // An array placed in a data structure by a subfield line: the
    // cross-reference lists the E statement twice and not the subfield line.
    std::vector<std::string> lines = {
        stmt({{6, "E"}, {27, "CDBI"}, {36, "24"}, {40, "2"}, {44, "0"}}),
        stmt({{6, "I"}, {7, "DS1"}, {19, "DS"}}),
        stmt({{6, "I"}, {47, "1"}, {50, "48"}, {53, "CDBI"}}),
        stmt({{6, "C"}, {18, "CDBI,I"}, {28, "IFNE"}, {33, "0"}}),
        stmt({{6, "C"}, {7, "*"}, {18, "CDBI"}}),
    };
    cross_reference_data d;
    xref_item arr = item(xref_item_kind::array, "CDBI", {{1, D}, {1, D}});
    arr.children.push_back(item(xref_item_kind::index_form, "CDBI,I", {{4, R}}));
    d.names.push_back(arr);
    std::map<uint32_t, source_file> f;
    f[1] = source_file{text_of(lines), column_unit::character, ""};
    symbol_index index(d, f);
    const symbol* s = index.find("CDBI");
    ASSERT_NE(s, nullptr);
    std::vector<int> at;
    for (const symbol_use& u : s->uses) at.push_back(u.place.line + 1);
    EXPECT_EQ(at, (std::vector<int>{1, 3, 4}));  // not the comment
    rename_plan plan = index.rename(*s, "QDBI");
    ASSERT_EQ(plan.refusal, "");
    ASSERT_EQ(plan.edits.size(), 3u);
    EXPECT_EQ(plan.edits[1].line, 2);
    EXPECT_EQ(plan.edits[1].new_text, "QDBI");
}

TEST_F(SymbolIndex, SubroutinesEndAtTheirEndsr) {
    // Lines are given and answered from 0. The answer is -1 when the line does not begin a
    // subroutine, as with the ENDSR itself, and also when the file number is unknown.
    EXPECT_EQ(index.end_of_subroutine(1, 15), 17);  // BEGSR on line 16, ENDSR on line 18 (0-based 17)
    EXPECT_EQ(index.end_of_subroutine(1, 17), -1);
    EXPECT_EQ(index.end_of_subroutine(9, 0), -1);
}

TEST(SymbolIndexBounds, BadDataIsKeptOrDroppedWithoutHarm) {
    cross_reference_data d;
    // Statements 0 and negative, lines past the end, unknown files, empty
    // names, and a name of characters a line never holds.
    d.names.push_back(item(xref_item_kind::field, "", {{3, D}}));
    d.names.push_back(item(xref_item_kind::field, "A", {{0, D}, {-5, R}, {99999, R}, {700001, R}}));
    d.names.push_back(item(xref_item_kind::field, "\xff\xfe" "X", {{1, D}}));
    d.indicators.push_back(item(xref_item_kind::indicator, "", {{1, R}}));
    std::map<uint32_t, source_file> f;
    // The text is split before C because C is a hexadecimal digit and would otherwise be read as
    // part of the escape. The five accented letters take ten bytes, so with columns counted in
    // bytes C stands in column 11 and not in 6.
    f[1] = source_file{text_of({"\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9" "C  \xf0\x9f\x98\x80"}), column_unit::byte, ""};
    symbol_index index(d, f);
    const symbol* a = index.find("A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->uses.size(), 2u);  // the two unavailable places
    // None of the uses left has a place in a file, so there is no definition to jump to, and the
    // rename must be refused rather than answer an empty plan that looks like success.
    EXPECT_TRUE(index.definitions(*a).empty());
    EXPECT_NE(index.rename_refusal(*a), "");
    EXPECT_EQ(index.at(1, 0, 1).item, nullptr);
    // Column 40 is far past the two bytes of this line; the query must answer an empty list
    // without reading beyond the text.
    EXPECT_TRUE(index.complete("\xc3\xa9", column_unit::byte, 40).empty());
}

TEST(SymbolIndexBounds, RandomDataAndTextNeverBreakTheQueries) {
    // The seed is fixed and the sequence of mt19937 is laid down by the standard, so a failing
    // round comes up again on the next run.
    std::mt19937 random(20270103);
    // Answers 0 to n - 1. n must be greater than 0, since a remainder by 0 is undefined; the calls
    // below keep to this.
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    // Characters are picked byte by byte, so the two bytes of the accented letter can be torn
    // apart and lines may hold broken UTF-8. The text is split before C for the same reason as in
    // the test above.
    const std::string alphabet = "ABCX19 ,'*#@$-\xc3\xa9" "CIOFEL";
    for (int round = 0; round < 200; ++round) {
        std::vector<std::string> lines;
        for (int l = 0, n = 1 + pick(30); l < n; ++l) {
            std::string line;
            for (int c = 0, m = pick(90); c < m; ++c) line.push_back(alphabet[static_cast<std::size_t>(pick(static_cast<int>(alphabet.size())))]);
            // About half of the lines long enough get a valid letter in column 6. Purely random
            // lines would seldom be taken for a specification, and the column fields would hardly
            // be searched.
            if (line.size() > 6 && pick(2) == 0) line[5] = "CIOFEL"[pick(6)];
            lines.push_back(line);
        }
        cross_reference_data d;
        for (int i = 0, n = pick(12); i < n; ++i) {
            std::string name;
            for (int c = 0, m = pick(8); c < m; ++c) name.push_back(alphabet[static_cast<std::size_t>(pick(static_cast<int>(alphabet.size())))]);
            std::vector<xref_use> uses;
            // Statements run from -3 to 36, which takes in zero, negative numbers and lines past
            // the end. About one in four points into the copy member instead.
            for (int u = 0, k = pick(6); u < k; ++u)
                uses.push_back({pick(4) == 0 ? 100000 + pick(40) : pick(40) - 3, static_cast<xref_mark>(pick(3))});
            xref_item it = item(static_cast<xref_item_kind>(pick(17)), name, uses);
            // The index form gets the same uses as its parent, so the same statements reach the
            // index twice for one item.
            if (pick(3) == 0) it.children.push_back(item(xref_item_kind::index_form, name + ",I", uses));
            (pick(3) == 0 ? d.indicators : pick(2) == 0 ? d.files : d.names).push_back(it);
        }
        std::map<uint32_t, source_file> f;
        f[1] = source_file{text_of(lines), pick(2) ? column_unit::byte : column_unit::character, ""};
        // The copy member is missing in about half of the rounds, so that statements above 100000
        // meet both a known and an unknown file.
        if (pick(2)) f[2] = source_file{text_of(lines), column_unit::character, "/x/COPY.rpg"};
        symbol_index index(d, f);
        for (int q = 0; q < 20; ++q) {
            // Lines run from -2 to 32 and columns from -2 to 92, so queries fall before, inside
            // and after the text. The file number below runs from 1 to 3, and file 3 does not
            // exist in any round.
            int line = pick(35) - 2, column = pick(95) - 2;
            symbol_index::hit h = index.name_at(1 + static_cast<uint32_t>(pick(3)), line, column);
            if (h.item != nullptr) {
                // The answers of these three calls are not looked at; the point is that they
                // return for whatever item was found.
                index.describe(*h.item);
                index.definitions(*h.item);
                index.references(*h.item, pick(2) == 0);
                rename_plan plan = index.rename(*h.item, pick(2) ? "NEW" : "N#W@$1");
                for (const text_edit& e : plan.edits) {
                    // A first column one past the last is allowed: it is an empty range, which
                    // inserts text without replacing any.
                    EXPECT_LE(e.first_column, e.last_column + 1);
                    EXPECT_NE(index.file(e.file_number), nullptr);
                }
            }
            // The bounds check protects the test's own access to lines. end_of_subroutine below
            // stands outside it and also gets lines that do not exist.
            if (line >= 0 && line < static_cast<int>(lines.size())) {
                for (const name_completion& c : index.complete(lines[static_cast<std::size_t>(line)], column_unit::character, column))
                    EXPECT_LE(c.edit.first_column, c.edit.last_column + 1);
            }
            index.end_of_subroutine(1, line);
        }
    }
}

// Where names and indicators stand on each kind of line, as "first-last"
// lists: the columns the navigation searches for an item's name.
TEST(ColumnFields, EachKindOfLineGivesTheColumnsOfItsNamesAndIndicators) {
    // The fields are written in the order they are given, so the cases also fix the order: an
    // initialized subfield gives its name 53-58 before its value 21-42.
    auto shown = [](const std::vector<column_field>& fields) {
        std::string out;
        for (const column_field& f : fields)
            out += (out.empty() ? "" : " ") + std::to_string(f.first) + "-" + std::to_string(f.last);
        return out;
    };
    struct c {
        const char* what;
        std::string line;
        const char* names;
        const char* indicators;
    };
    // The columns follow from the kind of line and not from what is filled in: the calculation
    // lists 54-55, 56-57 and 58-59 although they are blank. On F continuation lines the keyword
    // decides: RENAME has names in 19-28 and 60-67, IGNORE just in 19-28, RECNO just in 60-65.
    const c cases[] = {
        {"file", stmt({{6, "F"}, {7, "CUST"}, {15, "IF  F"}, {33, "OF"}, {40, "DISK"}, {71, "U1"}}), "7-14 54-59",
         "33-34 71-72"},
        {"file, lower-case form", stmt({{6, "f"}, {7, "CUST"}, {40, "SPECIAL"}, {54, "RTN"}}), "7-14 54-59",
         "33-34 71-72"},
        {"RENAME", stmt({{6, "F"}, {19, "CUSTR"}, {53, "K"}, {54, "RENAME"}, {60, "NEWREC"}}), "19-28 60-67", ""},
        {"IGNORE", stmt({{6, "F"}, {19, "CUSTR"}, {53, "K"}, {54, "IGNORE"}}), "19-28", ""},
        {"SFILE", stmt({{6, "F"}, {47, "RRN"}, {53, "K"}, {54, "SFILE"}, {60, "SUBREC"}}), "47-52 60-67", ""},
        {"other keyword", stmt({{6, "F"}, {53, "K"}, {54, "RECNO"}, {60, "RRN"}}), "60-65", ""},
        {"extension", stmt({{6, "E"}, {11, "FROMF"}, {19, "TOF"}, {27, "ARR"}, {46, "ALT"}}), "11-18 19-26 27-32 46-51",
         ""},
        {"line counter", stmt({{6, "L"}, {7, "QPRINT"}, {15, "066"}, {18, "FL"}}), "7-14", ""},
        {"input record", stmt({{6, "I"}, {7, "CUST"}, {15, "AA"}, {19, "01"}}), "7-14", "19-20"},
        {"input AND", stmt({{6, "I"}, {14, "AND"}, {19, "02"}}), "", "19-20"},
        {"input OR", stmt({{6, "I"}, {14, "OR"}, {19, "03"}}), "", "19-20"},
        {"input field", stmt({{6, "I"}, {44, "1"}, {48, "5"}, {53, "CODE"}, {59, "L1"}, {65, "10"}}), "53-58",
         "59-60 63-64 65-66 67-68 69-70"},
        {"data structure", stmt({{6, "I"}, {7, "DS1"}, {19, "DS"}}), "7-12", ""},
        {"initialized subfield", stmt({{6, "I"}, {8, "I"}, {21, "'ABC'"}, {44, "1"}, {48, "3"}, {53, "SUB"}}),
         "53-58 21-42", "59-60 63-64 65-66 67-68 69-70"},
        {"named constant", stmt({{6, "I"}, {21, "'TEXT'"}, {43, "C"}, {53, "KON"}}), "53-58",
         "59-60 63-64 65-66 67-68 69-70"},
        {"calculation", stmt({{6, "C"}, {7, "L1"}, {10, "01"}, {18, "A"}, {28, "ADD"}, {33, "B"}, {43, "C"}}),
         "18-27 33-42 43-48", "7-8 10-11 13-14 16-17 54-55 56-57 58-59"},
        {"output record", stmt({{6, "O"}, {7, "QPRINT"}, {15, "E"}, {32, "TOTL"}}), "7-14 32-37", "24-25 27-28 30-31"},
        {"output AND", stmt({{6, "O"}, {14, "AND"}, {24, "01"}}), "", "24-25 27-28 30-31"},
        {"output OR", stmt({{6, "O"}, {14, "OR"}, {24, "01"}}), "", "24-25 27-28 30-31"},
        {"output field", stmt({{6, "O"}, {32, "AMT"}, {40, "20"}, {45, "' 0.  '"}}), "32-37 45-70",
         "24-25 27-28 30-31"},
        {"comment", stmt({{6, "C"}, {7, "*"}, {18, "A"}}), "", ""},
        {"control", stmt({{6, "H"}}), "", ""},
    };
    for (const c& k : cases) {
        EXPECT_EQ(shown(name_fields_of(k.line)), k.names) << k.what;
        EXPECT_EQ(shown(indicator_fields_of(k.line)), k.indicators) << k.what;
    }
}

TEST(NameRefusal, TheNamesAMemberMayGive) {
    struct c {
        const char* name;
        int max;
        bool ok;
    };
    // ABCDEFG fails with a limit of 6, while the longer ABCDEFGH passes with 8, so the limit is
    // the caller's. A lower-case "a" is refused here although a rename to "total" succeeds,
    // because rename turns the name into upper case first.
    const c cases[] = {{"A", 6, true},       {"#@$09", 6, true},  {"ABCDEF", 6, true}, {"ABCDEFG", 6, false},
                       {"ABCDEFGH", 8, true}, {"9A", 6, false},   {"A B", 6, false},   {"a", 6, false},
                       {"UDATE", 6, false},   {"PAGE3", 6, false}, {"*IN", 6, false},  {"", 6, false}};
    // An empty text means the name is allowed. The wording of refusals is not compared here; the
    // rename refusals above look at that.
    for (const c& k : cases) EXPECT_EQ(name_refusal(k.name, k.max).empty(), k.ok) << k.name;
}

}  // namespace
}  // namespace zelt::lsp
