#include "specs/control_spec.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "driver/run_context.hpp"
#include "support/run_fixture.hpp"

namespace zelt {
namespace {

// An H statement with the given entries (1-based column, text).
std::string h_statement(std::initializer_list<std::pair<int, std::string>> fields) {
    std::string line(80, ' ');
    line[5] = 'H';
    for (const auto& [column, text] : fields) line.replace(static_cast<std::size_t>(column - 1), text.size(), text);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

struct found_msg {
    int number;
    int column;
    int end;
    friend bool operator==(const found_msg&, const found_msg&) = default;
};
std::ostream& operator<<(std::ostream& os, const found_msg& m) {
    return os << "{" << m.number << " at " << m.column << "-" << m.end << "}";
}

std::vector<found_msg> messages_of(const test::run_result& r) {
    std::vector<found_msg> out;
    for (const diagnostic& d : r.diagnostics) out.push_back({d.number, d.start_column, d.end_column});
    return out;
}

TEST(ControlSpec, ColumnChecks) {
    struct {
        const char* name;
        std::string line;
        std::vector<found_msg> expected;
    } cases[] = {
        {"blank statement", h_statement({}), {}},
        {"every valid entry", h_statement({{15, "1"}, {18, "#"}, {19, "Y"}, {20, "/"}, {21, "J"}, {26, "S"}, {41, "1"}, {43, "F"}, {57, "1"}, {75, "PAYROL"}}),
         {{1080, 0, 0}, {1075, 0, 0}}},  // the file translation and collating sequence records are missing
        {"entries in blank columns", h_statement({{7, "X"}, {16, "Y"}, {23, "Z"}, {30, "A"}, {42, "B"}, {50, "C"}, {55, "D"}, {56, "E"}, {70, "F"}}),
         {{54, 7, 14}, {54, 16, 17}, {54, 22, 25}, {54, 27, 40}, {54, 42, 42}, {54, 44, 54}, {54, 56, 56}, {54, 58, 74}, {54, 55, 55}}},
        {"bad debug", h_statement({{15, "2"}}), {{55, 15, 15}}},
        {"currency C", h_statement({{18, "C"}}), {{61, 18, 18}}},
        {"currency R", h_statement({{18, "R"}}), {{61, 18, 18}}},
        {"currency comma", h_statement({{18, ","}}), {{61, 18, 18}}},
        {"bad date format", h_statement({{19, "X"}}), {{60, 19, 19}}},
        {"bad inverted print", h_statement({{21, "X"}}), {{56, 21, 21}}},
        {"bad collating sequence", h_statement({{26, "X"}}), {{57, 26, 26}}},
        {"bad forms alignment", h_statement({{41, "2"}}), {{62, 41, 41}}},
        {"bad file translation", h_statement({{43, "X"}}), {{58, 43, 43}}},
        {"bad transparency check", h_statement({{57, "X"}}), {{63, 57, 57}}},
        {"program name with leading blank", h_statement({{75, " ABC"}}), {{16, 75, 80}}},
        {"program name starting with a digit", h_statement({{75, "1ABC"}}), {{65, 75, 80}}},
    };
    for (const auto& c : cases) {
        test::member_run run;
        run.lines({c.line, test::program_end});
        EXPECT_EQ(messages_of(run.run()), c.expected) << c.name;
    }
}

TEST(ControlSpec, DateFormatAndDecimalPointFollowInvertedPrint) {
    struct {
        std::string line;
        uint8_t date_format;
        char decimal_point;
    } cases[] = {
        {h_statement({}), 1, '.'},
        {h_statement({{21, "J"}}), 2, ','},
        {h_statement({{21, "I"}}), 2, ','},
        {h_statement({{21, "D"}}), 2, '.'},
        {h_statement({{19, "Y"}, {21, "I"}}), 3, ','},
        {h_statement({{19, "M"}, {21, "D"}}), 1, '.'},
        {h_statement({{19, "Q"}}), 1, '.'},  // invalid: reported, then the default
    };
    auto cat = test::project_catalog();
    for (const auto& c : cases) {
        auto rc = std::make_unique<run_context>();
        rc->drv.catalog = cat.get();
        start_messages(*rc);
        std::memset(rc->src.stmt.text, ' ', stmt_text_size);
        std::memcpy(rc->src.stmt.text, c.line.data(), c.line.size());
        rc->specs.control.statements = 1;
        scan_control_statement(*rc);
        EXPECT_EQ(rc->specs.control.date_format, c.date_format) << c.line;
        EXPECT_EQ(rc->specs.control.decimal_point, c.decimal_point) << c.line;
        EXPECT_EQ(rc->dict.lit.decimal_point, c.decimal_point) << c.line;
    }
}

TEST(ControlSpec, OnlyTheFirstOfSeveralHStatementsCounts) {
    test::member_run run;
    run.lines({h_statement({}), h_statement({{15, "X"}}), h_statement({{15, "Y"}}), "     F* next phase", test::program_end});
    test::run_result r = run.run();
    ASSERT_EQ(r.diagnostics.size(), 1u);  // the second is reported once; neither is checked
    EXPECT_EQ(r.diagnostics[0].number, 64);
    EXPECT_EQ(r.diagnostics[0].line, 2u);
    EXPECT_EQ(r.diagnostics[0].start_column, 0);
}

TEST(ControlSpec, DefaultStatementWhenTheMemberHasNone) {
    struct {
        const char* name;
        std::string default_file;  // empty: no file
        std::string listed;        // the default statement as listed
        std::vector<int> numbers;
    } cases[] = {
        // The input file has no input specifications: 1026 from the checks of the whole program.
        {"no default file", "", "  100001  H                                                                                  *****", {1026}},
        {"default file with an H statement", "     H                   S\r\n", "  100001  H                   S", {1026, 1075}},
        {"default file with a bad entry", "     H        X\n", "  100001  H        X", {55, 1026}},
        {"default file without an H statement", "     F\n", "  100002  H                                                                                  *****", {59, 1026}},
    };
    for (const auto& c : cases) {
        test::member_run run;
        run.listing = true;
        if (!c.default_file.empty()) run.dir.write("RPGHSPEC.RPG", c.default_file);
        run.lines({"     FINPUT   IP  F      80            DISK"});
        test::run_result r = run.run();
        std::vector<int> numbers;
        for (const diagnostic& d : r.diagnostics) numbers.push_back(d.number);
        EXPECT_EQ(numbers, c.numbers) << c.name;
        EXPECT_NE(r.listing.find(c.listed + "\n"), std::string::npos) << c.name << "\n" << r.listing;
        // The member's own first statement keeps its number.
        EXPECT_NE(r.listing.find("       1  FINPUT"), std::string::npos) << c.name;
    }
}

TEST(ControlSpec, DefaultStatementInAnEmptyMember) {
    test::member_run run;
    run.listing = true;
    run.raw = "";
    test::run_result r = run.run();
    // Nothing in it can end the program.
    ASSERT_EQ(r.diagnostics.size(), 1u);
    EXPECT_EQ(r.diagnostics[0].number, 863);
    EXPECT_EQ(r.outcome.code, 1);
    EXPECT_NE(r.listing.find("  100001  H"), std::string::npos) << r.listing;
}

}  // namespace
}  // namespace zelt
