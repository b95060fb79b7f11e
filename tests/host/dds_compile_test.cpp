// Compiling DDS members on their own: the columns and continuations of the
// source, the rules of each kind of file, and the clear refusal (member and
// line) of what cannot be compiled.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>

#include "external/hrq_link.h"
#include "host/dds_source.hpp"
#include "host/file_descriptions.hpp"

namespace zelt::host {
namespace {

// A DDS line with each entry at its column (1-based), "A" in column 6.
std::string at(std::initializer_list<std::pair<int, std::string_view>> entries) {
    std::string s(80, ' ');
    s[5] = 'A';
    for (const auto& [column, text] : entries) {
        std::size_t from = static_cast<std::size_t>(column - 1);
        if (s.size() < from + text.size()) s.resize(from + text.size(), ' ');
        s.replace(from, text.size(), text);
    }
    s.erase(s.find_last_not_of(' ') + 1);
    return s;
}

std::string member(std::initializer_list<std::string> lines) {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

// Files the members refer to, described in JSON.
class dds_compile : public ::testing::Test {
protected:
    std::map<std::string, std::shared_ptr<const file_description>> files;

    void add_json(const std::string& name, const std::string& json) {
        files[name] = std::make_shared<const file_description>(parse_description(json, name + ".json"));
    }
    void add_dds(const std::string& name, const std::string& text, dds_kind kind) {
        files[name] = std::make_shared<const file_description>(compile(text, kind));
    }

    file_description compile(const std::string& text, dds_kind kind, const std::string& member_text = "") {
        return compile_dds(text, kind, "LIB/QDDSSRC/MBR", member_text,
                           [this](std::string_view library, std::string_view file, std::string& why) {
                               auto it = files.find(std::string(file));
                               if (it == files.end()) {
                                   why = "file " + std::string(file) + " is not in the library list";
                                   return std::shared_ptr<const file_description>();
                               }
                               return it->second;
                           });
    }

    // The compile error's text; empty when the member compiles.
    std::string error_of(const std::string& text, dds_kind kind) {
        try {
            compile(text, kind);
        } catch (const dds_error& e) {
            return e.what();
        }
        return {};
    }
};

const field_description& field(const format_description& f, const std::string& name) {
    for (const field_description& x : f.fields)
        if (x.name == name) return x;
    static field_description none;
    ADD_FAILURE() << "no field " << name;
    return none;
}

TEST_F(dds_compile, sequence_numbers_comments_continuations_and_line_ends) {
    std::string text = "\xEF\xBB\xBF" + at({{1, "00010"}, {7, "* a comment line"}}) + "\r\n" +
                       at({{1, "00020"}, {17, "R"}, {19, "REC"}, {45, "TEXT('Record +"}}) + "\r\n" +
                       at({{45, "     text')"}}) + "\r\n" +
                       "\r\n" +
                       at({{1, "00030"}}) + "\r\n" +
                       at({{1, "00040"}, {19, "NAME"}, {32, "20"}, {45, "COLHDG('Customer' -"}}) + "\r\n" +
                       at({{7, "* a comment between continued lines"}}) + "\r\n" +
                       at({{45, "  'name')"}}) + "\r\n" +
                       at({{1, "00050"}, {19, "AMOUNT"}, {33, "9"}, {36, " 2"}, {81, "CHANGED 2019-03-12"}}) + "\r\n" +
                       at({{45, "TEXT('Amount -"}}) + "\r\n" +
                       at({{45, "  due')"}}) + "\r\n" +
                       // column 6 is only the form type by custom
                       "     C" + at({{19, "FLAG"}, {34, "1"}}).substr(6) + "\r\n" +
                       at({{18, ""}, {45, "ALIAS(FLAG_ALIAS)"}});  // no line end at the end
    file_description d = compile(text, dds_kind::physical, "Customers");
    EXPECT_EQ(d.attribute, "PF");
    EXPECT_EQ(d.text, "Customers");
    ASSERT_EQ(d.formats.size(), 1u);
    const format_description& f = d.formats[0];
    EXPECT_EQ(f.name, "REC");
    EXPECT_EQ(f.text, "Record text");  // "+" goes on at the first non-blank character
    ASSERT_EQ(f.fields.size(), 3u);
    EXPECT_EQ(field(f, "NAME").text, "Customer name");
    EXPECT_EQ(field(f, "NAME").type_code, type_character);
    EXPECT_EQ(field(f, "AMOUNT").text, "Amount   due");  // "-" goes on at column 45
    EXPECT_EQ(field(f, "AMOUNT").type_code, type_packed);  // decimals without a type: packed
    EXPECT_EQ(field(f, "AMOUNT").decimals, 2);
    EXPECT_EQ(field(f, "FLAG").alternate_name, "FLAG_ALIAS");
    EXPECT_EQ(field(f, "FLAG").input_offset, 25);  // 20 + 5 bytes of the packed field
    EXPECT_EQ(d.record_length, 26);
}

TEST_F(dds_compile, references_with_overrides_across_files_and_within_the_member) {
    add_json("FLDREF", R"({"type": "PF", "formats": [{"name": "REFR", "fields": [
        {"name": "QTY", "type": "packed", "length": 7, "decimals": 2, "text": "Quantity", "alternate_name": "QUANTITY"},
        {"name": "NOTE", "type": "char", "length": 30, "varying": true, "allow_null": true},
        {"name": "CODE", "type": "hex", "length": 2}]},
        {"name": "OTHER", "fields": [{"name": "QTY", "type": "binary", "length": 4}]}]})");
    file_description d = compile(member({
        at({{45, "REF(FLDREF)"}}),
        at({{17, "R"}, {19, "REC"}}),
        at({{19, "QTY"}, {29, "R"}}),
        at({{19, "QTYBIG"}, {29, "R"}, {33, "+2"}, {36, "-1"}, {45, "REFFLD(QTY)"}}),
        at({{19, "QTYSET"}, {29, "R"}, {33, "5"}, {36, " 0"}, {45, "REFFLD(QTY) TEXT('Set')"}}),
        at({{19, "QTYBIN"}, {29, "R"}, {45, "REFFLD(OTHER/QTY)"}}),
        at({{19, "QTYZONED"}, {29, "R"}, {35, "S"}, {45, "REFFLD(QTY *LIBL/FLDREF)"}}),
        at({{19, "NOTE"}, {29, "R"}}),
        at({{19, "COPY"}, {29, "R"}, {45, "REFFLD(QTYSET *SRC)"}}),
    }), dds_kind::physical);
    const format_description& f = d.formats[0];
    struct expected {
        const char* name;
        int16_t type;
        uint16_t length, decimals;
        const char* text;
        const char* alternate;
    } want[] = {
        {"QTY", type_packed, 7, 2, "Quantity", "QUANTITY"},
        {"QTYBIG", type_packed, 9, 1, "Quantity", "QUANTITY"},
        {"QTYSET", type_packed, 5, 0, "Set", "QUANTITY"},
        {"QTYBIN", type_binary, 4, 0, "", ""},
        {"QTYZONED", type_zoned, 7, 2, "Quantity", "QUANTITY"},
        {"NOTE", type_character, 30, 0, "", ""},
        {"COPY", type_packed, 5, 0, "Set", "QUANTITY"},
    };
    ASSERT_EQ(f.fields.size(), std::size(want));
    for (std::size_t i = 0; i < f.fields.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(f.fields[i].name, want[i].name);
        EXPECT_EQ(f.fields[i].type_code, want[i].type);
        EXPECT_EQ(f.fields[i].length, want[i].length);
        EXPECT_EQ(f.fields[i].decimals, want[i].decimals);
        EXPECT_EQ(f.fields[i].text, want[i].text);
        EXPECT_EQ(f.fields[i].alternate_name, want[i].alternate);
    }
    // Varying length comes with the reference; null values are the field's own.
    EXPECT_TRUE(field(f, "NOTE").varying);
    EXPECT_FALSE(field(f, "NOTE").allow_null);

    // A display file shows packed, binary and hexadecimal fields zoned or as characters.
    file_description screen = compile(member({
        at({{17, "R"}, {19, "SCREEN"}}),
        at({{19, "QTY"}, {29, "R"}, {38, "B"}, {39, "  2"}, {42, "  2"}, {45, "REFFLD(QTY FLDREF)"}}),
        at({{19, "CODE"}, {29, "R"}, {38, "O"}, {39, "  3"}, {42, "  2"}, {45, "REFFLD(CODE FLDREF)"}}),
    }), dds_kind::display);
    EXPECT_EQ(field(screen.formats[0], "QTY").type_code, type_zoned);
    EXPECT_EQ(field(screen.formats[0], "QTY").decimals, 2);
    EXPECT_EQ(field(screen.formats[0], "CODE").type_code, type_character);
}

// Many fields of one file looked up by one member (past the first few
// lookups a file's format is searched through an index): each still finds
// its own field, a renamed one included, and a name the file lacks is
// still refused.
TEST_F(dds_compile, many_fields_taken_from_one_file_find_their_own) {
    std::string fields;
    for (int i = 1; i <= 40; ++i)
        fields += std::string(i == 1 ? "" : ", ") + "{\"name\": \"F" + std::to_string(100 + i) +
                  "\", \"type\": \"char\", \"length\": " + std::to_string(i) + "}";
    add_json("FLDREF", R"({"type": "PF", "formats": [{"name": "REFR", "fields": [)" + fields + "]}]}");
    auto order = [](int k) { return 100 + 1 + (k * 17) % 40; };  // every field once, out of order
    std::vector<std::string> referring = {at({{45, "REF(FLDREF)"}}), at({{17, "R"}, {19, "REC"}})};
    for (int k = 0; k < 40; ++k) referring.push_back(at({{19, "F" + std::to_string(order(k))}, {29, "R"}}));
    std::string text;
    for (const std::string& l : referring) text += l + "\n";
    add_dds("BASE", text, dds_kind::physical);
    const format_description& base = files["BASE"]->formats[0];
    ASSERT_EQ(base.fields.size(), 40u);
    for (const field_description& f : base.fields) EXPECT_EQ(f.length, std::stoi(f.name.substr(1)) - 100) << f.name;

    std::string view = member({at({{17, "R"}, {19, "REC"}, {45, "PFILE(BASE)"}})});
    for (int k = 0; k < 20; ++k) view += at({{19, "F" + std::to_string(order(k))}}) + "\n";
    view += at({{19, "OTHER"}, {45, "RENAME(F103)"}}) + "\n";
    file_description d = compile(view, dds_kind::logical);
    ASSERT_EQ(d.formats[0].fields.size(), 21u);
    for (int k = 0; k < 20; ++k) EXPECT_EQ(d.formats[0].fields[k].length, order(k) - 100) << k;
    EXPECT_EQ(field(d.formats[0], "OTHER").length, 3);

    EXPECT_NE(error_of(text + at({{19, "NOPE"}, {29, "R"}}) + "\n", dds_kind::physical)
                  .find("the referenced field NOPE is not in FLDREF"),
              std::string::npos);
    EXPECT_NE(error_of(view + at({{19, "NOPE"}}) + "\n", dds_kind::logical).find("field NOPE is not in BASE"),
              std::string::npos);
}

// A field named twice in one format is refused however many fields the
// format has, and formats of one member may use the same names.
TEST_F(dds_compile, a_name_twice_in_a_format_is_refused_in_long_formats_too) {
    auto format = [](const std::string& name, int count) {
        std::string text = at({{17, "R"}, {19, name}}) + "\n";
        for (int i = 1; i <= count; ++i)
            text += at({{19, "F" + std::to_string(100 + i)}, {33, "2"}, {35, "A"}, {38, "B"},
                        {39, std::to_string(1 + i / 20)}, {42, std::to_string(1 + (i % 20) * 3)}}) +
                    "\n";
        return text;
    };
    file_description screen = compile(format("ONE", 60) + format("TWO", 60) + format("THREE", 5), dds_kind::display);
    ASSERT_EQ(screen.formats.size(), 3u);
    EXPECT_EQ(screen.formats[1].fields.size(), screen.formats[0].fields.size());
    for (int count : {5, 31, 32, 33, 60}) {
        SCOPED_TRACE(count);
        std::string twice = at({{19, "F" + std::to_string(100 + count / 2 + 1)}, {33, "2"}, {35, "A"}, {38, "B"},
                                {39, "24"}, {42, "70"}});
        EXPECT_NE(error_of(format("ONE", count) + twice + "\n", dds_kind::display).find("F" + std::to_string(100 + count / 2 + 1) +
                                                                                        " is described twice in ONE"),
                  std::string::npos);
        EXPECT_NE(error_of(format("ONE", 60) + format("TWO", count) + twice + "\n", dds_kind::display)
                      .find("described twice in TWO"),
                  std::string::npos);
    }
}

TEST_F(dds_compile, display_file_indicators_are_fields_of_the_record_area_unless_indara) {
    auto screen = [](bool indara) {
        std::string text;
        if (indara) text += at({{45, "INDARA"}}) + "\n";
        text += member({
            at({{45, "CA03(03 'Exit')"}}),
            at({{45, "PRINT(*PGM)"}}),
            at({{17, "R"}, {19, "PANEL"}, {45, "CF05(05) CHANGE(60)"}}),
            at({{8, " 41N42"}, {45, "OVERLAY"}}),
            at({{19, "FLD"}, {33, "5"}, {38, "B"}, {39, "  4"}, {42, "  2"}}),
            at({{9, "50"}, {45, "ERRMSG('Wrong' 50)"}}),
            at({{7, "A 41"}}),
            at({{8, "N03"}, {39, "  1"}, {42, "  2"}, {45, "'Title'"}}),
            at({{45, "DSPATR(HI)"}}),
            at({{9, "*DS3"}, {45, "DSPATR(RI)"}}),
            at({{19, "OUT"}, {33, "3"}, {35, "Y"}, {36, " 0"}, {38, "O"}, {39, "  5"}, {42, "  2"}}),
            at({{17, "R"}, {19, "OTHER"}}),
        });
        return text;
    };
    file_description d = compile(screen(false), dds_kind::display);
    EXPECT_EQ(d.attributes & HRQ_ATTR_DISPLAY, HRQ_ATTR_DISPLAY);
    EXPECT_EQ(d.indicators_in_record, 'Y');
    struct expected {
        const char* name;
        char usage;
        int16_t in, out;
    } panel[] = {
        {"*IN03", 'B', 0, 0},   // a response (CA03) and an option indicator (N03)
        {"*IN05", 'I', 1, -1},  // response indicators: input buffer
        {"*IN60", 'I', 2, -1},
        {"*IN41", 'O', -1, 1},  // option indicators: output buffer
        {"*IN42", 'O', -1, 2},
        {"*IN50", 'B', 3, 3},   // ERRMSG sets its indicator off: a response indicator too
        {"FLD", 'B', 4, 4},
        {"OUT", 'O', -1, 9},
    };
    const format_description& f = d.formats[0];
    ASSERT_EQ(f.fields.size(), std::size(panel));
    for (std::size_t i = 0; i < f.fields.size(); ++i) {
        SCOPED_TRACE(panel[i].name);
        EXPECT_EQ(f.fields[i].name, panel[i].name);
        EXPECT_EQ(f.fields[i].usage, panel[i].usage);
        EXPECT_EQ(f.fields[i].input_offset, panel[i].in);
        EXPECT_EQ(f.fields[i].output_offset, panel[i].out);
    }
    EXPECT_EQ(field(f, "OUT").type_code, type_zoned);
    // The file's command keys are in every format's input buffer.
    ASSERT_EQ(d.formats[1].fields.size(), 1u);
    EXPECT_EQ(d.formats[1].fields[0].name, "*IN03");
    EXPECT_EQ(d.formats[1].fields[0].usage, 'I');
    EXPECT_EQ(d.record_length, 12);

    file_description separate = compile(screen(true), dds_kind::display);
    EXPECT_EQ(separate.indicators_in_record, 'N');
    ASSERT_EQ(separate.formats[0].fields.size(), 2u);
    EXPECT_EQ(separate.formats[0].fields[0].name, "FLD");
    EXPECT_EQ(separate.formats[0].fields[0].input_offset, 0);
    EXPECT_TRUE(separate.formats[1].fields.empty());
    EXPECT_EQ(separate.record_length, 8);
}

TEST_F(dds_compile, logical_files_select_rename_and_combine_fields) {
    add_json("BASE", R"({"type": "PF", "formats": [{"name": "BASER", "fields": [
        {"name": "A", "type": "char", "length": 4, "text": "Field A"},
        {"name": "B", "type": "zoned", "length": 3, "decimals": 1},
        {"name": "C", "type": "zoned", "length": 2},
        {"name": "D", "type": "char", "length": 10, "allow_null": true},
        {"name": "K", "type": "packed", "length": 5}]}]})");
    file_description d = compile(member({
        at({{17, "R"}, {19, "VIEW"}, {45, "PFILE(BASE)"}}),
        at({{19, "A"}}),
        at({{19, "RENAMED"}, {45, "RENAME(B)"}}),
        at({{19, "DIGITS"}, {45, "CONCAT(C B)"}}),
        at({{19, "TEXTS"}, {45, "CONCAT(A C)"}}),
        at({{19, "PART"}, {45, "SST(D 3 4)"}}),
        at({{19, "D"}, {33, "8"}}),
        at({{19, "K"}, {38, "N"}}),
        at({{17, "K"}, {19, "K"}, {45, "DESCEND"}}),
        at({{17, "K"}, {19, "RENAMED"}, {45, "ABSVAL"}}),
        at({{17, "K"}, {19, "A"}, {45, "ZONE"}}),
        at({{17, "K"}, {19, "A"}}),  // named again: the first stands
        at({{17, "S"}, {19, "C"}, {45, "COMP(GT 0)"}}),
        at({{19, "A"}, {45, "VALUES('X' 'Y')"}}),  // ANDed with the select line
        at({{17, "O"}, {45, "ALL"}}),
    }), dds_kind::logical);
    EXPECT_EQ(d.attributes & (HRQ_ATTR_LOGICAL | HRQ_ATTR_KEYED), HRQ_ATTR_LOGICAL | HRQ_ATTR_KEYED);
    const format_description& f = d.formats[0];
    struct expected {
        const char* name;
        int16_t type;
        uint16_t length, decimals;
        char usage;
        int16_t offset;
    } want[] = {
        {"A", type_character, 4, 0, 'B', 0},   {"RENAMED", type_zoned, 3, 1, 'B', 4},
        {"DIGITS", type_zoned, 5, 1, 'I', 7},  {"TEXTS", type_character, 6, 0, 'I', 12},
        {"PART", type_character, 4, 0, 'I', 18}, {"D", type_character, 8, 0, 'B', 22},
    };
    ASSERT_EQ(f.fields.size(), std::size(want));
    for (std::size_t i = 0; i < f.fields.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(f.fields[i].name, want[i].name);
        EXPECT_EQ(f.fields[i].type_code, want[i].type);
        EXPECT_EQ(f.fields[i].length, want[i].length);
        EXPECT_EQ(f.fields[i].decimals, want[i].decimals);
        EXPECT_EQ(f.fields[i].usage, want[i].usage);
        EXPECT_EQ(f.fields[i].input_offset, want[i].offset);
    }
    EXPECT_EQ(field(f, "A").text, "Field A");
    EXPECT_TRUE(field(f, "D").allow_null);  // a logical file's field keeps what the physical field allows
    ASSERT_EQ(f.keys.size(), 3u);
    EXPECT_EQ(f.keys[0].field.name, "K");  // a field of the physical file only (usage N)
    EXPECT_EQ(f.keys[0].field.type_code, type_packed);
    EXPECT_EQ(f.keys[0].attributes, 0x8000);
    EXPECT_EQ(f.keys[1].attributes, 0x2000);
    EXPECT_EQ(f.keys[2].attributes, 0x0400);
    EXPECT_EQ(f.keys[2].field.text, "");
    EXPECT_EQ(f.key_length, 3 + 3 + 4);

    // A format that lists no fields has those of the physical file's format.
    file_description all = compile(member({at({{17, "R"}, {19, "BASER"}, {45, "PFILE(BASE)"}}),
                                           at({{17, "K"}, {19, "A"}})}),
                                   dds_kind::logical);
    EXPECT_EQ(all.formats[0].fields, files["BASE"]->formats[0].fields);
    // Without key fields of its own, REFACCPTH gives another file's keys.
    files["KEYED"] = std::make_shared<const file_description>(all);
    file_description shared = compile(member({at({{45, "REFACCPTH(KEYED)"}}),
                                              at({{17, "R"}, {19, "BASER"}, {45, "PFILE(BASE)"}})}),
                                      dds_kind::logical);
    EXPECT_EQ(shared.formats[0].keys, all.formats[0].keys);
    EXPECT_NE(shared.attributes & HRQ_ATTR_KEYED, 0u);
}

TEST_F(dds_compile, members_that_cannot_be_compiled_name_the_line_and_the_reason) {
    add_json("BASE", R"({"type": "PF", "formats": [{"name": "BASER", "fields": [{"name": "A", "type": "char", "length": 4}]}]})");
    add_json("TWO", R"({"type": "LF", "formats": [{"name": "F1", "fields": [{"name": "A", "type": "char", "length": 4}]},
                                                   {"name": "F2", "fields": [{"name": "A", "type": "char", "length": 4}]}]})");
    struct bad {
        const char* what;
        dds_kind kind;
        std::string text;
        const char* says;
    } cases[] = {
        {"no format", dds_kind::physical, member({at({{45, "UNIQUE"}})}), "MBR: the member describes no record format"},
        {"field first", dds_kind::physical, member({at({{19, "A"}, {34, "1"}})}), "line 1: a line before the first record format"},
        {"packed too long", dds_kind::physical,
         member({at({{17, "R"}, {19, "R"}}), at({{19, "A"}, {33, "40"}, {35, "P"}})}), "line 2: the length of field A must be from 1 to 31"},
        {"unknown type", dds_kind::physical,
         member({at({{17, "R"}, {19, "R"}}), at({{19, "A"}, {34, "1"}, {35, "Q"}})}), "line 2: data type 'Q' in column 35"},
        {"decimals beyond digits", dds_kind::physical,
         member({at({{17, "R"}, {19, "R"}}), at({{19, "A"}, {34, "3"}, {35, "S"}, {36, " 4"}})}), "has 4 decimal positions for 3 digits"},
        {"characters with decimals", dds_kind::physical,
         member({at({{17, "R"}, {19, "R"}}), at({{19, "A"}, {34, "3"}, {35, "A"}, {36, " 1"}})}), "not numeric"},
        {"no length", dds_kind::physical, member({at({{17, "R"}, {19, "R"}}), at({{19, "A"}})}), "line 2: field A has no length"},
        {"bad length", dds_kind::physical, member({at({{17, "R"}, {19, "R"}}), at({{19, "A"}, {32, "1X"}})}), "'1X' is not a number"},
        {"twice", dds_kind::physical,
         member({at({{17, "R"}, {19, "R"}}), at({{19, "A"}, {34, "1"}}), at({{19, "A"}, {34, "2"}})}), "line 3: field A is described twice"},
        {"bad name", dds_kind::physical, member({at({{17, "R"}, {19, "R"}}), at({{19, "1A"}, {34, "1"}})}), "'1A' cannot name a field"},
        {"open literal", dds_kind::physical,
         member({at({{17, "R"}, {19, "R"}, {45, "TEXT('open"}}), at({{19, "A"}, {34, "1"}})}), "line 1: a literal is not closed"},
        {"open parenthesis", dds_kind::physical,
         member({at({{17, "R"}, {19, "R"}, {45, "TEXT('x'"}}), at({{19, "A"}, {34, "1"}})}), "line 1: the parenthesis after TEXT is not closed"},
        {"stray parenthesis", dds_kind::physical,
         member({at({{17, "R"}, {19, "R"}}), at({{19, "A"}, {34, "1"}}), at({{45, "'x')"}})}), "line 3: a parenthesis without a keyword"},
        {"bad indicator", dds_kind::display, member({at({{17, "R"}, {19, "R"}}), at({{8, " AB"}, {45, "BLINK"}})}), "line 2: conditioning indicator ' AB'"},
        {"bad column 17", dds_kind::physical, member({at({{17, "X"}, {19, "R"}})}), "line 1: column 17 holds 'X'"},
        {"no reference", dds_kind::physical, member({at({{17, "R"}, {19, "R"}}), at({{19, "A"}, {29, "R"}})}), "needs the file-level REF keyword"},
        {"reference missing", dds_kind::physical,
         member({at({{17, "R"}, {19, "R"}}), at({{19, "A"}, {29, "R"}, {45, "REFFLD(A NOFILE)"}})}), "line 2: REFFLD(NOFILE): file NOFILE is not in the library list"},
        {"field not in reference", dds_kind::physical,
         member({at({{17, "R"}, {19, "R"}}), at({{19, "Z"}, {29, "R"}, {45, "REFFLD(Z BASE)"}})}), "the referenced field Z is not in BASE"},
        {"delta without reference", dds_kind::physical,
         member({at({{17, "R"}, {19, "R"}}), at({{19, "A"}, {33, "+2"}})}), "+n and -n change a referenced field"},
        {"key not a field", dds_kind::physical,
         member({at({{17, "R"}, {19, "R"}}), at({{19, "A"}, {34, "1"}}), at({{17, "K"}, {19, "B"}})}), "line 3: key field B is no field of record format R"},
        {"sign and force", dds_kind::physical,
         member({at({{17, "R"}, {19, "R"}}), at({{19, "A"}, {34, "1"}, {35, "S"}}), at({{17, "K"}, {19, "A"}, {45, "SIGNED ZONE"}})}), "cannot be combined"},
        {"two formats", dds_kind::physical,
         member({at({{17, "R"}, {19, "R"}}), at({{19, "A"}, {34, "1"}}), at({{17, "R"}, {19, "S"}})}), "line 3: a physical file has one record format"},
        {"no fields", dds_kind::physical, member({at({{17, "R"}, {19, "R"}})}), "record format R has no fields"},
        {"logical in a PF", dds_kind::physical, member({at({{17, "R"}, {19, "BASER"}, {45, "PFILE(BASE)"}})}), "PFILE belongs to a logical file"},
        {"no based-on file", dds_kind::logical, member({at({{17, "R"}, {19, "V"}}), at({{19, "A"}})}), "names no physical file"},
        {"not in the based-on file", dds_kind::logical,
         member({at({{17, "R"}, {19, "BASER"}, {45, "PFILE(BASE)"}}), at({{19, "NOPE"}})}), "line 2: field NOPE is not in BASE"},
        {"format not in the based-on file", dds_kind::logical,
         member({at({{17, "R"}, {19, "V"}, {45, "PFILE(TWO)"}})}), "PFILE(TWO) has no record format V"},
        {"keys in a display file", dds_kind::display, member({at({{17, "R"}, {19, "R"}}), at({{17, "K"}, {19, "A"}})}), "belong to physical and logical files"},
        {"printer usage", dds_kind::printer,
         member({at({{17, "R"}, {19, "R"}}), at({{19, "A"}, {34, "1"}, {38, "I"}, {42, "  1"}})}), "usage 'I' in column 38"},
        {"bad location", dds_kind::display,
         member({at({{17, "R"}, {19, "R"}}), at({{19, "A"}, {34, "1"}, {38, "B"}, {39, " X1"}, {42, "  1"}})}), "is not a line and position"},
        {"record too long", dds_kind::physical,
         member({at({{17, "R"}, {19, "R"}}), at({{19, "A"}, {30, "30000"}}), at({{19, "B"}, {30, "30000"}})}), "longer than 32767"},
    };
    for (const bad& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error = error_of(c.text, c.kind);
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.rfind("LIB/QDDSSRC/MBR", 0), 0u) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST_F(dds_compile, a_line_taken_out_of_a_continuation_closes_what_was_open) {
    file_description d = compile(member({
        at({{17, "R"}, {19, "R"}}),
        at({{19, "A"}, {34, "1"}, {45, "COLHDG('First' -"}}),
        at({{7, "*"}, {45, "'second')"}}),
        at({{19, "B"}, {34, "2"}}),
    }), dds_kind::physical);
    ASSERT_EQ(d.formats[0].fields.size(), 2u);
    EXPECT_EQ(d.formats[0].fields[0].text, "First");
    EXPECT_EQ(d.formats[0].fields[1].name, "B");
}

TEST_F(dds_compile, utf8_literals_count_characters_not_bytes) {
    // 36 characters from column 45, most of them of three bytes each.
    std::string kanji = "\xE6\x97\xA5\xE6\x9C\xAC";  // two characters
    std::string literal = "'" + kanji + kanji + kanji + kanji + kanji + kanji + kanji + kanji + "'";
    file_description d = compile(member({
        at({{17, "R"}, {19, "R"}}),
        at({{39, "  1"}, {42, "  2"}, {45, literal}}) + "  past column 80",
        at({{19, "A"}, {34, "1"}, {38, "B"}, {39, "  2"}, {42, "  2"}, {45, "TEXT(" + literal + ")"}}),
    }), dds_kind::display);
    ASSERT_EQ(d.formats[0].fields.size(), 1u);
    EXPECT_EQ(d.formats[0].fields[0].text.size(), 48u);  // cut to 50 bytes at a character's start
}

// Damaged members of every kind compile or are refused with a dds_error;
// nothing else escapes, and nothing hangs.
TEST_F(dds_compile, damaged_members_are_refused_cleanly) {
    std::vector<std::pair<std::string, dds_kind>> members;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(ZELT_TEST_DIR) / "host/data/dds")) {
        if (!entry.is_regular_file()) continue;
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        member_type t = classify_member_type(split_member_file_name(entry.path().filename().string()).extension);
        members.emplace_back(text.str(), t.verdict == member_type_verdict::dds ? t.kind : dds_kind::physical);
    }
    ASSERT_FALSE(members.empty());
    std::mt19937 gen(1313);
    const char noise[] = "ARKSOJH*+-'() 0123456789PBSFLTZGAHXYNDIMEO\r\n\t\x80\xff";
    int compiled = 0, refused = 0;
    for (int round = 0; round < 3000; ++round) {
        auto [text, kind] = members[gen() % members.size()];
        int edits = 1 + static_cast<int>(gen() % 6);
        for (int e = 0; e < edits && !text.empty(); ++e) {
            std::size_t at = gen() % text.size();
            switch (gen() % 4) {
            case 0: text[at] = noise[gen() % (sizeof noise - 1)]; break;
            case 1: text.erase(at, gen() % 40); break;
            case 2: text.insert(at, text.substr(gen() % text.size(), gen() % 90)); break;
            default: text.resize(at); break;
            }
        }
        for (dds_kind k : {kind, static_cast<dds_kind>(gen() % 5)}) {
            try {
                compile(text, k);
                ++compiled;
            } catch (const dds_error& e) {
                ++refused;
                EXPECT_EQ(std::string(e.what()).rfind("LIB/QDDSSRC/MBR", 0), 0u) << e.what();
            }
            sniff_dds_kind(text);
        }
    }
    EXPECT_GT(compiled, 0);
    EXPECT_GT(refused, 0);
}

TEST(dds_members, file_names_and_source_types) {
    struct name_case {
        const char* file;
        const char* member;
        const char* text;
        member_type_verdict verdict;
        dds_kind kind;
    } cases[] = {
        {"CUSTMAST.PF", "CUSTMAST", "", member_type_verdict::dds, dds_kind::physical},
        {"custl1.lf", "CUSTL1", "", member_type_verdict::dds, dds_kind::logical},
        {"ORDENT.dspf", "ORDENT", "", member_type_verdict::dds, dds_kind::display},
        {"INVOICE.PRTF38", "INVOICE", "", member_type_verdict::dds, dds_kind::printer},
        {"COMM.ICFF", "COMM", "", member_type_verdict::dds, dds_kind::communications},
        {"ORDHDR-Order headers.PF", "ORDHDR", "Order headers", member_type_verdict::dds, dds_kind::physical},
        {"A#B$C@D_1-x.LF", "A#B$C@D_1", "x", member_type_verdict::dds, dds_kind::logical},
        {"ORDLIN", "ORDLIN", "", member_type_verdict::unknown, dds_kind::physical},
        {"ORDLIN.txt", "ORDLIN", "", member_type_verdict::unknown, dds_kind::physical},
        {"OLD-retired.NOUSE", "OLD", "retired", member_type_verdict::unknown, dds_kind::physical},
        {"PAYROLL.rpg", "PAYROLL", "", member_type_verdict::other, dds_kind::physical},
        {"CUSTMAST.json", "CUSTMAST", "", member_type_verdict::other, dds_kind::physical},
        {"TOOLONGNAME1.PF", "", "", member_type_verdict::dds, dds_kind::physical},
        {"1ABC.PF", "", "", member_type_verdict::dds, dds_kind::physical},
        {"A B.PF", "", "", member_type_verdict::dds, dds_kind::physical},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.file);
        member_file_name m = split_member_file_name(c.file);
        EXPECT_EQ(m.member, c.member);
        EXPECT_EQ(m.text, c.text);
        member_type t = classify_member_type(m.extension);
        EXPECT_EQ(t.verdict, c.verdict);
        if (t.verdict == member_type_verdict::dds) {
            EXPECT_EQ(t.kind, c.kind);
        }
    }
}

TEST(dds_members, the_content_tells_the_kind) {
    auto lines = [](std::initializer_list<std::string> l) { return member(l); };
    struct sniff_case {
        const char* what;
        std::string text;
        std::optional<dds_kind> kind;
    } cases[] = {
        {"physical", lines({at({{7, "* fields"}}), at({{17, "R"}, {19, "REC"}}), at({{19, "A"}, {34, "1"}})}), dds_kind::physical},
        {"logical", lines({at({{17, "R"}, {19, "REC"}, {45, "PFILE(X)"}})}), dds_kind::logical},
        {"display", lines({at({{45, "CA03(03)"}}), at({{17, "R"}, {19, "REC"}})}), dds_kind::display},
        {"display by location", lines({at({{17, "R"}, {19, "REC"}}), at({{39, "  1"}, {42, "  2"}, {45, "'x'"}})}), dds_kind::display},
        {"printer", lines({at({{17, "R"}, {19, "REC"}, {45, "SPACEA(1)"}}), at({{42, "  2"}, {45, "'x'"}})}), dds_kind::printer},
        {"a keyword in a literal counts for nothing", lines({at({{17, "R"}, {19, "REC"}, {45, "TEXT('PFILE(X)')"}})}), dds_kind::physical},
        {"RPG", "     H\n     FCUSTMASTIF  E           K        DISK\n     C                     SETON                     LR\n", std::nullopt},
        {"no record format", lines({at({{19, "A"}, {34, "1"}})}), std::nullopt},
        {"empty", "", std::nullopt},
        {"binary", std::string("\0\1\2\3\xff\xfe", 6), std::nullopt},
    };
    for (const sniff_case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(sniff_dds_kind(c.text), c.kind);
    }
}

}  // namespace
}  // namespace zelt::host
