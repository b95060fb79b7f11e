// The pieces the whole-program checks are built of: the type class of an
// entry and when two entries can meet, the edited length of a numeric
// field under each edit code, the bytes of a numeric field by data format,
// and the reporting forms with their inserts.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "diagnostics/relational_diagnostics.hpp"
#include "diagnostics/relational_report.hpp"
#include "diagnostics/relational_support.hpp"
#include "dictionary/dictionary.hpp"
#include "report/message_catalog.hpp"
#include "report/messages.hpp"
#include "specs/edit_codes.hpp"

namespace zelt {
namespace {

// An entry outside any dictionary, of a kind and with a body.
struct made_entry {
    std::string name;
    dict_entry e;
    made_entry(std::string text, int kind) : name(std::move(text)) {
        e.name = name.data();
        e.nam_len = static_cast<uint16_t>(name.size());
        e.text_len = e.nam_len;
        e.kind = static_cast<uint8_t>(kind);
        e.body = body_for_kind(kind);
        e.defined = true;
    }
};

std::unique_ptr<made_entry> field(uint8_t dtatype) {
    auto m = std::make_unique<made_entry>("FLD", EK_FIELD);
    m->e.field().dtatype = dtatype;
    return m;
}

std::unique_ptr<made_entry> figurative(uint8_t type, bool digits = false, bool nondigit = false) {
    auto m = std::make_unique<made_entry>("*FIG", EK_FIGURATIVE);
    m->e.figurative().figtype = type;
    m->e.figurative().all_digits = digits ? 1 : 0;
    m->e.figurative().all_nondigit = nondigit ? 1 : 0;
    return m;
}

class RelationalForms : public ::testing::Test {
protected:
    void SetUp() override {
        catalog_ = test::project_catalog();
        rc->drv.catalog = catalog_.get();
        rc->drv.on_diagnostic = [this](const diagnostic& d) { seen.push_back(d); };
        rc->drv.run_phase = 3;  // messages go out at once, without a section heading
        start_messages(*rc);
    }
    std::unique_ptr<run_context> rc = std::make_unique<run_context>();
    std::shared_ptr<const message_catalog> catalog_;
    std::vector<diagnostic> seen;
};

TEST_F(RelationalForms, TypeClassOfEveryKindOfEntry) {
    made_entry numeric_literal("12", EK_NUMERIC_LITERAL), char_literal("'A'", EK_CHAR_LITERAL),
        hex_literal("X'C1'", EK_HEX_LITERAL), dbcs_literal("G'..'", EK_DBCS_LITERAL), tag("TAG1", EK_TAG),
        file("FILE1", EK_FILE), constant("CONST", EK_NAMED_CONSTANT), empty_constant("NOVAL", EK_NAMED_CONSTANT);
    constant.e.named_constant().con = &char_literal.e;
    auto n = field(DT_NUMERIC), c = field(DT_CHARACTER), g = field(DT_GRAPHIC), none = field(DT_NONE);
    auto blank = figurative(FIG_BLANK), hival = figurative(FIG_HIVAL), loval = figurative(FIG_LOVAL),
         zero = figurative(FIG_ZERO), on = figurative(FIG_ON), off = figurative(FIG_OFF),
         all_digits = figurative(FIG_ALL, true), all_letters = figurative(FIG_ALL, false, true),
         all_unknown = figurative(FIG_ALL);
    struct {
        const char* what;
        const dict_entry* e;
        unsigned cls;
    } cases[] = {
        {"numeric field", &n->e, 1},
        {"character field", &c->e, 2},
        {"graphic field", &g->e, 4},
        {"field of no type", &none->e, 0},
        {"numeric literal", &numeric_literal.e, 1},
        {"character literal", &char_literal.e, 2},
        {"hexadecimal literal", &hex_literal.e, 2},
        {"DBCS literal", &dbcs_literal.e, 4},
        {"named constant with a value: its literal", &constant.e, 2},
        {"named constant without a value", &empty_constant.e, 0},
        {"*BLANK: character or graphic", &blank->e, 6},
        {"*HIVAL: anything", &hival->e, 7},
        {"*LOVAL: anything", &loval->e, 7},
        {"*ZERO: anything", &zero->e, 7},
        {"*ON", &on->e, 2},
        {"*OFF", &off->e, 2},
        {"*ALL of digits", &all_digits->e, 3},
        {"*ALL with another character", &all_letters->e, 6},
        {"*ALL of nothing known", &all_unknown->e, 0},
        {"a tag", &tag.e, 0},
        {"a file", &file.e, 0},
        {"no entry", nullptr, 0},
    };
    for (const auto& t : cases) EXPECT_EQ(type_class(*rc, t.e), t.cls) << t.what;
    EXPECT_TRUE(seen.empty());
}

TEST_F(RelationalForms, AFigurativeConstantOfAnUnknownTypeIsAnInternalError) {
    auto odd = figurative(5);
    EXPECT_EQ(type_class(*rc, &odd->e), 0u);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].number, 7);
    EXPECT_NE(seen[0].text.find("DERR-01"), std::string::npos) << seen[0].text;
}

TEST_F(RelationalForms, EntriesMeetUnlessBothHaveClassesThatShareNoBit) {
    auto n = field(DT_NUMERIC), c = field(DT_CHARACTER), g = field(DT_GRAPHIC), none = field(DT_NONE);
    auto blank = figurative(FIG_BLANK), zero = figurative(FIG_ZERO), all_digits = figurative(FIG_ALL, true);
    struct {
        const char* what;
        const dict_entry* a;
        const dict_entry* b;
        bool meet;
    } cases[] = {
        {"numeric and character", &n->e, &c->e, false},
        {"character and graphic", &c->e, &g->e, false},
        {"numeric and numeric", &n->e, &n->e, true},
        {"numeric and *BLANK", &n->e, &blank->e, false},
        {"graphic and *BLANK", &g->e, &blank->e, true},
        {"numeric and *ZERO", &n->e, &zero->e, true},
        {"numeric and *ALL'9'", &n->e, &all_digits->e, true},
        {"graphic and *ALL'9'", &g->e, &all_digits->e, false},
        {"a field of no type meets anything", &none->e, &n->e, true},
    };
    for (const auto& t : cases) {
        EXPECT_EQ(compatible(*rc, t.a, t.b), t.meet) << t.what;
        EXPECT_EQ(compatible(*rc, t.b, t.a), t.meet) << t.what << " (turned round)";
    }
}

int code(char letter) { return edit_code_index(letter); }

TEST_F(RelationalForms, EditedLengthByEditCode) {
    struct {
        int length, decimals;
        char code;
        int expected;
    } cases[] = {
        {7, 2, ' ', 7},  {7, 2, 'X', 7},  {7, 2, 'Z', 7},   // no editing, sign only, zero suppression
        {7, 2, '1', 9},  {7, 2, '2', 9},                    // decimal point and one comma
        {7, 2, '3', 8},  {7, 2, '4', 8},                    // decimal point only
        {7, 2, 'A', 11}, {7, 2, 'B', 11},                   // and CR
        {7, 2, 'C', 10}, {7, 2, 'D', 10},
        {7, 2, 'J', 10}, {7, 2, 'K', 10}, {7, 2, 'N', 10}, {7, 2, 'O', 10},  // and a minus sign
        {7, 2, 'L', 9},  {7, 2, 'M', 9},  {7, 2, 'P', 9},  {7, 2, 'Q', 9},
        {7, 0, '1', 9},                                     // no decimal point without decimals: two commas
        {3, 3, '1', 4},                                     // all decimals: no comma
        {4, 0, '1', 5},  {3, 0, '1', 3},
        {7, 2, 'Y', 9},  {6, 0, 'Y', 8},  {5, 0, 'Y', 7},  {4, 0, 'Y', 5},  {3, 0, 'Y', 4},  {2, 0, 'Y', 2},
    };
    for (const auto& t : cases)
        EXPECT_EQ(edited_length(*rc, t.length, t.decimals, code(t.code)), t.expected)
            << t.length << "," << t.decimals << " code " << t.code;
    EXPECT_TRUE(seen.empty());
}

TEST_F(RelationalForms, AUserEditCodeTheHostDoesNotDefineLeavesTheFieldUnedited) {
    // This run has no host: code 5 is defined nowhere.
    EXPECT_EQ(edited_length(*rc, 7, 2, code('5')), 7);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].number, 1065);
    EXPECT_NE(seen[0].text.find("Edit code 5 "), std::string::npos) << seen[0].text;
}

TEST_F(RelationalForms, BytesOfANumericFieldByDataFormat) {
    struct {
        int digits;
        int format;  // 0 blank, 1 P, 2 B, 3 L, 4 R, 5 G
        int bytes;
    } cases[] = {
        {7, 0, 7}, {7, 1, 4}, {8, 1, 5}, {1, 1, 1}, {4, 2, 2}, {5, 2, 4}, {9, 2, 4}, {7, 3, 8}, {7, 4, 8}, {7, 5, 14},
    };
    for (const auto& t : cases) EXPECT_EQ(bytes_from_digits(t.digits, t.format), t.bytes) << t.digits << "/" << t.format;
}

TEST_F(RelationalForms, ReportingFormsFillTheirSlotsAndTakeTheCurrentStatement) {
    made_entry a("AMOUNT", EK_FIELD), b("TOTAL", EK_FIELD);
    rel_at(*rc, 12);
    report_entry(*rc, msg::rel_not_referenced, a.e);
    report_entry_pair(*rc, msg::rel_result_overlaps, a.e, b.e);
    report_text(*rc, msg::rel_not_defined, "*IN50");
    report_inserts(*rc, msg::rel_end_position_short, {"9", "8"});
    report_plain(*rc, msg::rel_no_way_to_end);
    ASSERT_EQ(seen.size(), 5u);
    for (const diagnostic& d : seen) {
        EXPECT_EQ(d.line, 12u);
        EXPECT_EQ(d.start_column, 0);  // statement level
    }
    EXPECT_EQ(seen[0].text, "AMOUNT is defined but never used.");
    EXPECT_NE(seen[1].text.find("AMOUNT and the result field TOTAL"), std::string::npos) << seen[1].text;
    EXPECT_EQ(seen[2].text, "*IN50 is used but never defined.");
    EXPECT_NE(seen[3].text.find("needs 9 positions but ends at 8"), std::string::npos) << seen[3].text;
    EXPECT_EQ(seen[4].number, 863);
    // An entry in error is not reported again.
    a.e.error = true;
    report_entry(*rc, msg::rel_not_referenced, a.e);
    report_entry_pair(*rc, msg::rel_result_overlaps, b.e, a.e);
    EXPECT_EQ(seen.size(), 5u);
}

TEST_F(RelationalForms, MessagesAboutGeneratedLinesPointAtTheirOwner) {
    // Statement 200003 lies in a block of generated lines that belongs to
    // statement 4 (a file statement).
    rc->drv.generated_owners[3] = 4;
    made_entry a("CUSTNM", EK_FIELD);
    rel_at(*rc, 200003);
    report_entry(*rc, msg::rel_not_referenced, a.e);
    rel_at(*rc, 7);
    report_entry(*rc, msg::rel_not_referenced, a.e);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].file_number, 1u);
    EXPECT_EQ(seen[0].line, 4u);
    EXPECT_EQ(seen[1].line, 7u);
    EXPECT_FALSE(rc->msg.current_item_stmt.has_value());
}

}  // namespace
}  // namespace zelt
