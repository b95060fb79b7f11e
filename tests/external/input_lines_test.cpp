// The input lines generated from external descriptions: field lines of
// record formats (coded, implicit, modified by the program's lines),
// subfield lines of externally described data structures, and the notes
// and refusals for the types handled only in part.
#include "external/input_lines.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "external/external_fields.hpp"
#include "support/spec_phases.hpp"

namespace zelt {
namespace {

using ::testing::ElementsAre;
using test::spec_phases;
using test::stmt;

struct found {
    bool generated;  // on a generated line
    uint32_t line;   // of the source, or of the generated group
    int number;
    int first, last;
    friend bool operator==(const found&, const found&) = default;
    friend std::ostream& operator<<(std::ostream& os, const found& f) {
        return os << "{" << (f.generated ? "generated " : "line ") << f.line << ": " << f.number << " at " << f.first
                  << "-" << f.last << "}";
    }
};

std::vector<found> messages(const spec_phases& p) {
    std::vector<found> out;
    for (const diagnostic& d : p.seen)
        out.push_back({d.file_number != 1, d.line, d.number, d.start_column, d.end_column});
    return out;
}

const input_field_line* field_record(const spec_phases& p, std::string_view name) {
    static input_field_line copy;
    for (const input_item& item : p.input_stream()) {
        const auto* f = std::get_if<input_field_line>(&item);
        if (f != nullptr && f->field != nullptr && f->field->text() == name) {
            copy = *f;
            return &copy;
        }
    }
    return nullptr;
}

// A modifying line: host name (21-30), program name (53-58), then the
// entries of columns 59-70.
std::string modify(std::string_view host, std::string_view name, std::string_view entries = "") {
    return stmt('I', {{21, host}, {53, name}, {59, entries}});
}
std::string format_line(std::string_view format, std::string_view indicator = "") {
    return stmt('I', {{7, format}, {19, indicator}});
}
std::string external_ds(std::string_view name, std::string_view file = "") {
    return stmt('I', {{7, name}, {17, "E"}, {19, "DS"}, {21, file}});
}

const std::string items = test::external_file("ITEMS", "IF");
const std::string orders = test::external_file("ORDERS", "IP");
const std::string types = test::external_file("TYPES", "IP");
const std::string panels = test::external_file("PANELS", "CF", "WORKSTN");

struct external_case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<found> expected;
    std::function<void(spec_phases&)> check = {};
    std::function<void(options_state&)> options = {};
    friend void PrintTo(const external_case& c, std::ostream* os) { *os << c.name; }
};

class external_input : public ::testing::TestWithParam<external_case> {};

TEST_P(external_input, lines_are_generated_and_scanned) {
    const external_case& c = GetParam();
    spec_phases p;
    p.use_host();
    if (c.options) c.options(p.opt());
    ASSERT_EQ(p.run(c.lines), 0);
    EXPECT_THAT(messages(p), ::testing::ElementsAreArray(c.expected));
    if (c.check) c.check(p);
}

INSTANTIATE_TEST_SUITE_P(
    record_formats, external_input,
    ::testing::Values(
        external_case{"the_fields_of_a_format_by_their_positions",
                      {items, format_line("ITEMREC", "01"), modify("ITEMDESC", "ITMDSC")},
                      {},
                      [](spec_phases& p) {
                          const input_field_line* price = field_record(p, "PRICE");
                          ASSERT_NE(price, nullptr);
                          // A packed field of 7 digits after 10 characters.
                          EXPECT_EQ(price->from, 11);
                          EXPECT_EQ(price->to, 14);
                          EXPECT_EQ(price->data_format, 1);
                          EXPECT_EQ(p.field("PRICE").leng, 7);
                          EXPECT_EQ(p.field("PRICE").decd, 2);
                          EXPECT_EQ(p.field("PRICE").generating_file, p.entry("ITEMS"));
                          // Binary fields of 4 and 5 digits take 2 and 4 bytes.
                          EXPECT_EQ(field_record(p, "QTY")->to, 16);
                          EXPECT_EQ(field_record(p, "STOCK")->from, 17);
                          EXPECT_EQ(field_record(p, "STOCK")->to, 20);
                          EXPECT_EQ(p.field("STOCK").leng, 5);
                          EXPECT_EQ(field_record(p, "ITMDSC")->from, 21);
                          EXPECT_TRUE(p.rc().specs.input.queue.lines.empty());
                          auto* rename = static_cast<input_rename_node*>(p.entry("ITEMREC")->record().field_renames);
                          ASSERT_NE(rename, nullptr);
                          EXPECT_EQ(rename->field, p.entry("ITMDSC"));
                          EXPECT_EQ(rename->extname->text(), "!ITEMDESC");
                          EXPECT_TRUE(p.entry("ITEMREC")->record().iextracted);
                      }},
        external_case{"a_host_name_longer_than_six_characters_must_be_renamed",
                      {items, format_line("ITEMREC")},
                      {{true, 5, 347, 53, 58}},
                      [](spec_phases& p) { EXPECT_EQ(p.entry("ITEMDESC"), nullptr); }},
        external_case{"modifying_lines_that_cannot_be_applied",
                      {items, stmt('E', {{27, "ARR"}, {36, "   3"}, {40, "  5"}}), format_line("ITEMREC"),
                       modify("ITEMDESC", "ITMDSC"), modify("ITEMDESC", "OTHER"), modify("NOSUCH", "XX"), modify("", "YY"),
                       modify("ONHAND", "ARR"), modify("ITEMNO", "ITMNO", "LX"), modify("QTY", "QTYX", "      XX"),
                       modify("STOCK", "STOCKX", "    01")},
                      {{false, 5, 349, 53, 58},
                       {false, 6, 331, 21, 30},
                       {false, 7, 331, 53, 58},
                       {false, 8, 420, 53, 58},
                       {false, 9, 363, 59, 60},
                       {false, 10, 360, 65, 66},
                       {false, 11, 319, 63, 64}},
                      [](spec_phases& p) {
                          EXPECT_TRUE(p.entry("ITMNO")->defined);
                          EXPECT_EQ(field_record(p, "ITMNO")->control_level, 0);
                          EXPECT_EQ(field_record(p, "QTYX")->plus, 0);
                          EXPECT_EQ(field_record(p, "STOCKX")->relation, 0);
                      }},
        external_case{"control_levels_and_matching_fields_from_modifying_lines",
                      {orders, format_line("ORDLIN", "02"), modify("", "ORDNO", "L1M1"), modify("", "LINENO", "      30")},
                      {},
                      [](spec_phases& p) {
                          const input_field_line* ordno = field_record(p, "ORDNO");
                          EXPECT_EQ(ordno->control_level, 1);
                          EXPECT_EQ(ordno->matching, 1);
                          EXPECT_EQ(field_record(p, "LINENO")->plus, 30);
                          EXPECT_TRUE(p.file("ORDERS").has_match_fields);
                          EXPECT_TRUE(p.rc().specs.input.matching.layout_defined);
                          // The other format of the file is generated when its record area ends.
                          EXPECT_TRUE(p.entry("ORDHDR")->record().iextracted);
                      }},
        external_case{"record_format_lines_that_are_refused",
                      {orders, items, format_line("ORDLIN", "**"), format_line("ORDHDR"), format_line("ITEMREC"),
                       modify("ITEMDESC", "ITMDSC"), format_line("ORDLIN")},
                      {{false, 3, 375, 19, 20}, {false, 7, 400, 7, 14}}},
        external_case{"an_input_section_without_statements_still_gets_the_formats",
                      {items, orders},
                      {{true, 6, 347, 53, 58}},
                      [](spec_phases& p) {
                          EXPECT_TRUE(p.entry("ITEMREC")->record().iextracted);
                          EXPECT_TRUE(p.entry("ORDHDR")->record().iextracted);
                          EXPECT_TRUE(p.entry("ORDLIN")->record().iextracted);
                          EXPECT_TRUE(p.entry("AMOUNT")->defined);
                          EXPECT_EQ(p.field("AMOUNT").leng, 9);
                      }},
        external_case{"indicators_of_a_display_file_make_no_lines",
                      {panels, format_line("PANEL")},
                      {},
                      [](spec_phases& p) {
                          EXPECT_TRUE(p.entry("03")->defined);
                          EXPECT_TRUE(p.entry("12")->defined);
                          EXPECT_EQ(field_record(p, "OPTION")->from, 3);
                          EXPECT_EQ(p.entry("MSG"), nullptr);  // an output field has no input line
                          EXPECT_TRUE(p.entry("ITEM")->defined);
                      }}));

INSTANTIATE_TEST_SUITE_P(
    partly_handled_types, external_input,
    ::testing::Values(
        external_case{"without_the_options_those_fields_get_no_lines",
                      {types, format_line("TYPEREC"), modify("NOTE", "NOTE", "      30")},
                      {{true, 2, 437, 65, 66}},
                      [](spec_phases& p) {
                          const record_body& r = p.entry("TYPEREC")->record();
                          EXPECT_NE(r.ext_flags & rf_date, 0);
                          EXPECT_NE(r.ext_flags & rf_varchar, 0);
                          EXPECT_NE(r.ext_flags & rf_float, 0);
                          EXPECT_TRUE(r.unusable_fields);
                          EXPECT_TRUE(r.null_capable);
                          EXPECT_EQ(p.entry("WHEN"), nullptr);
                          EXPECT_EQ(p.entry("VNAME"), nullptr);
                          EXPECT_EQ(field_record(p, "NOTE")->plus, 0);
                      }},
        external_case{"with_the_options_the_fields_are_character_fields",
                      {types, format_line("TYPEREC"), modify("VNAME", "VNAME", "L1"), modify("WHEN", "WHEN", "  M1")},
                      {{true, 5, 436, 59, 60}},
                      [](spec_phases& p) {
                          EXPECT_EQ(p.field("VNAME").leng, 22);  // with the length prefix
                          EXPECT_EQ(p.field("WHEN").dtatype, DT_CHARACTER);
                          EXPECT_EQ(field_record(p, "WHEN")->matching, 1);
                          EXPECT_EQ(field_record(p, "VNAME")->control_level, 0);
                          EXPECT_EQ(p.entry("RATE"), nullptr);
                      },
                      [](options_state& o) {
                          o.varchar = true;
                          o.datetime = true;
                          o.graphic = true;
                      }}));

INSTANTIATE_TEST_SUITE_P(
    data_structures, external_input,
    ::testing::Values(
        external_case{"subfields_from_the_description_of_a_file",
                      {external_ds("ADDR", "ADDRESS"), modify("POSTCODE", "POSTCD"), stmt('I', {{44, "   1   3"}, {53, "PART"}})},
                      {},
                      [](spec_phases& p) {
                          EXPECT_EQ(p.field("STREET").dsptr, p.entry("ADDR"));
                          EXPECT_EQ(p.field("ZIP").strpos, 46);
                          EXPECT_EQ(p.field("ZIP").leng, 5);
                          EXPECT_EQ(p.field("POSTCD").strpos, 65);
                          EXPECT_EQ(p.field("PART").dsptr, p.entry("ADDR"));
                          const ds_desc& d = *p.field("ADDR").ds;
                          EXPECT_NE(d.ext_flags2 & dsf_date, 0);
                          EXPECT_TRUE(d.unusable_subfields);
                          EXPECT_EQ(p.entry("RATE"), nullptr);  // floating point: no subfield, no flag
                          EXPECT_EQ(p.field("ADDR").leng, 112);
                          EXPECT_EQ(p.field("ADDR").extname->text(), "!ADDRESS");
                      }},
        external_case{"initial_values_of_generated_subfields",
                      {external_ds("ADDR", "ADDRESS"), stmt('I', {{8, "I"}, {21, "'MAIN STREET'"}, {53, "STREET"}}),
                       stmt('I', {{8, "I"}, {21, "'ELSEWHERE'"}, {53, "STREET"}}), modify("POSTCODE", "POSTCD"),
                       stmt('I', {{8, "I"}, {21, "'ABCDEFGH'"}}), stmt('I', {{8, "I"}, {21, "'ABCDEFGHIJKLMNOPQRST-"}, {53, "NOTES"}}),
                       stmt('I', {{21, "UVW'"}}), stmt('I', {{8, "I"}, {21, "12345"}, {53, "ZIP"}})},
                      {{false, 3, 477, 53, 58}},
                      [](spec_phases& p) {
                          EXPECT_TRUE(p.field("STREET").initialize);
                          EXPECT_EQ(p.field("STREET").init_value->text(), "'MAIN STREET'");
                          EXPECT_EQ(p.field("POSTCD").init_value->text(), "'ABCDEFGH'");
                          EXPECT_EQ(p.field("NOTES").init_value->text(), "'ABCDEFGHIJKLMNOPQRSTUVW'");
                          EXPECT_EQ(p.field("ZIP").init_value->text(), "12345");
                      }},
        external_case{"a_continued_initial_value_that_does_not_go_on",
                      {external_ds("ADDR", "ADDRESS"), modify("POSTCODE", "POSTCD"),
                       stmt('I', {{8, "I"}, {21, "'SOMEWHERE IN TOWN AB-"}, {53, "STREET"}}),
                       stmt('I', {{7, "AFTER"}, {19, "DS"}}), test::field(1, 2, "AFT1")},
                      {{false, 3, 428, 21, 42}},
                      [](spec_phases& p) {
                          EXPECT_EQ(p.field("STREET").init_value->text(), "'SOMEWHERE IN TOWN AB'");
                      }},
        external_case{"descriptions_that_are_not_there",
                      {external_ds("NOFILE"), external_ds(""), stmt('I', {{7, "NAMED"}, {17, "E"}, {19, "DS"}})},
                      {{false, 1, 366, 7, 14},
                       {false, 1, 398, 7, 12},
                       {false, 1, 452, 48, 51},
                       {false, 2, 417, 21, 30},
                       {false, 2, 457, 7, 12},
                       {false, 2, 459, 48, 51},
                       {false, 3, 366, 7, 14},
                       {false, 3, 398, 7, 12},
                       {false, 3, 452, 48, 51}}},
        external_case{"modifying_lines_of_a_structure_that_cannot_be_applied",
                      {external_ds("ADDR", "ADDRESS"), modify("NOSUCH", "XX"), modify("POSTCODE", "PCODE"),
                       modify("POSTCODE", "PCODE2"), stmt('I', {{53, "CITY,1"}})},
                      {{false, 2, 331, 21, 30}, {false, 4, 349, 53, 58}, {false, 5, 464, 53, 58}}}));

TEST(GeneratedQueue, modifying_lines_find_their_field_and_mark_the_line) {
    spec_phases p;
    run_context& rc = p.rc();
    generated_queue& q = rc.specs.input.queue;
    generated_line a;
    a.external_name = "CUSTNAME";
    std::string text(80, ' ');
    text.replace(0, 6, "EXT  I");
    text.replace(52, 6, "??????");
    std::memcpy(a.text, text.c_str(), 81);
    q.lines.push_back(a);
    q.current = q.lines.end();

    auto current = [&](std::string line, uint32_t number) {
        line.resize(stmt_text_size, ' ');
        std::memcpy(rc.src.stmt.text, line.c_str(), stmt_text_size);
        rc.src.stmt.stmt_no = number;
    };
    current(stmt('I', {{21, "CUSTNAME"}, {53, "CUSNAM"}, {59, "L2"}}), 123);
    EXPECT_EQ(apply_ext_line(rc, false), GEN_APPLIED);
    std::string_view t(q.lines.front().text);
    EXPECT_EQ(t.substr(52, 6), "CUSNAM");
    EXPECT_EQ(t.substr(58, 2), "L2");
    EXPECT_EQ(t.substr(0, 5), "  123");
    EXPECT_EQ(apply_ext_line(rc, false), GEN_RENAMED_TWICE);
    current(stmt('I', {{21, "OTHER"}, {53, "OTHER"}}), 124);
    EXPECT_EQ(apply_ext_line(rc, false), GEN_NO_FIELD);

    // A continued initial value: the continuation follows the current line
    // and the literal is closed when it does not go on.
    current(stmt('I', {{8, "I"}, {21, "'AB-"}, {53, "CUSNAM"}}), 125);
    EXPECT_EQ(apply_ext_line(rc, false), GEN_APPLIED);
    current(stmt('I', {{21, "CD-"}}), 126);
    EXPECT_EQ(add_gen_continuation(rc), GEN_OK);
    EXPECT_EQ(close_gen_literal(rc), GEN_OK);
    ASSERT_EQ(q.lines.size(), 2u);
    EXPECT_EQ(std::string_view(q.lines.back().text).substr(20, 3), "CD'");
    EXPECT_TRUE(q.lines.back().continuation);

    int length = 0, decimals = 0;
    field_descriptor* d = nullptr;
    EXPECT_EQ(next_gen_line(rc, length, decimals, d), GEN_OK);
    EXPECT_TRUE(next_gen_is_continuation(rc));
    EXPECT_EQ(next_gen_line(rc, length, decimals, d), GEN_OK);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(next_gen_line(rc, length, decimals, d), GEN_EMPTY);
    EXPECT_EQ(close_gen_literal(rc), GEN_NO_LINE);
}

// Lines scanned or dropped come back for later lines whole: nothing of
// what a spare line held before shows in the line it becomes.
TEST(GeneratedQueue, spare_lines_take_new_lines_whole) {
    generated_queue q;
    auto line = [](const char* name, bool continuation) {
        generated_line l;
        l.external_name = name;
        l.continuation = continuation;
        l.length = 7;
        std::memcpy(l.text, name, std::strlen(name));
        return l;
    };
    q.push_back(line("FIRSTFIELD", true));
    q.push_back(line("SECOND", false));
    q.pop_front();
    EXPECT_EQ(q.lines.size(), 1u);
    EXPECT_EQ(q.spare.size(), 1u);
    q.clear();
    EXPECT_TRUE(q.lines.empty());
    EXPECT_EQ(q.current, q.lines.end());
    EXPECT_EQ(q.spare.size(), 2u);

    q.push_back(line("A", false));
    auto at = q.insert(q.lines.begin(), line("B", false));
    EXPECT_EQ(at, q.lines.begin());
    q.push_back(line("C", false));  // no spare left: a new line
    EXPECT_TRUE(q.spare.empty());
    std::vector<std::string> names, texts;
    for (const generated_line& l : q.lines) {
        names.push_back(l.external_name);
        texts.emplace_back(l.text);
        EXPECT_FALSE(l.continuation);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(texts, (std::vector<std::string>{"B", "A", "C"}));
}

}  // namespace
}  // namespace zelt
