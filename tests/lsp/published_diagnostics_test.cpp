// A run's diagnostics in the protocol's terms.
#include <gtest/gtest.h>

#include "lsp/published_diagnostics.hpp"

namespace zelt::lsp {
namespace {

using json = nlohmann::json;

analysis_result result_of(const std::vector<std::string>& lines, std::vector<diagnostic> diagnostics) {
    analysis_result r;
    auto text = std::make_shared<document_text>();
    text->lines = lines;
    r.text = text;
    r.page = code_page::named("ISO-8859-1");
    r.ran = true;
    r.diagnostics = std::move(diagnostics);
    return r;
}

diagnostic at(uint32_t line, int first, int last, int number = 9, int severity = 30) {
    diagnostic d;
    d.file_number = 1;
    d.line = line;
    d.start_column = first;
    d.end_column = last;
    d.number = number;
    d.severity = severity;
    d.text = "text";
    return d;
}

TEST(PublishedDiagnostics, SeverityAndCode) {
    struct row {
        int severity, expected;
    } rows[] = {{0, 3}, {9, 3}, {10, 2}, {19, 2}, {20, 1}, {30, 1}, {50, 1}};
    for (const row& r : rows) EXPECT_EQ(protocol_severity(r.severity), r.expected) << r.severity;
    EXPECT_EQ(diagnostic_code(9), "GRP0009");
    EXPECT_EQ(diagnostic_code(1123), "GRP1123");
    EXPECT_EQ(diagnostic_code(31700), "GRP31700");
}

TEST(PublishedDiagnostics, RangesOfTheMember) {
    analysis_result r = result_of({"     H/SPACE 999   ", "     X"}, {});
    struct row {
        diagnostic d;
        text_range expected;
    } rows[] = {
        {at(1, 14, 16), {0, 13, 0, 16}},
        {at(1, 0, 0), {0, 0, 0, 16}},    // no column: the statement without its trailing blanks
        {at(2, 13, 50), {1, 6, 1, 6}},   // columns past the end of the line
        {at(0, 0, 0), {0, 0, 0, 0}},     // no line: the start
        {at(7, 6, 6), {6, 0, 6, 0}},     // a line the text no longer has
    };
    for (const row& row : rows) {
        text_range got = document_range(r, row.d);
        EXPECT_EQ(range_json(got), range_json(row.expected)) << row.d.line << ":" << row.d.start_column;
    }
}

TEST(PublishedDiagnostics, ACopyMembersDiagnosticSitsOnItsCopyStatement) {
    diagnostic d = at(3, 7, 11, 24, 30);
    d.file_number = 2;
    d.including_stmt = 2;
    d.file_name = "<ZELTHOST>LIB/QRPGSRC(DATES)";
    d.file_path = "/src/lib/QRPGSRC/DATES a.rpg";
    analysis_result r = result_of({"     H", "     C/COPY DATES  "}, {d});
    json list = protocol_diagnostics(r);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["range"], range_json({1, 6, 1, 17}));
    EXPECT_EQ(list[0]["message"], "LIB/QRPGSRC(DATES), line 3: text");
    EXPECT_EQ(list[0]["relatedInformation"][0]["location"]["uri"], "file:///src/lib/QRPGSRC/DATES%20a.rpg");
    EXPECT_EQ(list[0]["relatedInformation"][0]["location"]["range"], range_json({2, 6, 2, 11}));
    EXPECT_EQ(list[0]["relatedInformation"][0]["message"], "text");

    // A block without a file of its own (the default control statement):
    // the start of the document.
    diagnostic generated = at(1, 7, 8, 60, 20);
    generated.file_number = 3;
    EXPECT_EQ(document_range(r, generated).start_line, 0);
}

TEST(PublishedDiagnostics, TextsInTheCodePageBecomeUtf8AndTheListIsBounded) {
    diagnostic d = at(1, 0, 0);
    d.text = "Field \xc4\xd6 is not defined.";
    analysis_result r = result_of({"     H"}, {d});
    r.dropped_diagnostics = 12;
    json list = protocol_diagnostics(r);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["message"], "Field \xc3\x84\xc3\x96 is not defined.");
    EXPECT_EQ(list[0]["source"], "zelt");
    EXPECT_EQ(list[1]["message"], "12 further diagnostics are not shown");
    EXPECT_EQ(list[1]["severity"], 3);
}

TEST(PublishedDiagnostics, AHostThatCannotBeUsedIsOneError) {
    analysis_result r = result_of({"     H"}, {});
    r.ran = false;
    r.host_error = "zelt-host.json: unknown key \"x\"";
    json list = protocol_diagnostics(r);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["severity"], 1);
    EXPECT_NE(list[0]["message"].get<std::string>().find("unknown key"), std::string::npos);
}

}  // namespace
}  // namespace zelt::lsp
