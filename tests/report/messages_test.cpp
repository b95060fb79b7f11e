#include "report/messages.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>

#include "driver/run_context.hpp"
#include "driver/run_control.hpp"
#include "report/message_catalog.hpp"
#include "support/run_fixture.hpp"

namespace zelt {
namespace {

// A run context with the collector started, the events file and the
// listing open in a scratch directory, and a statement current.
class Collector : public ::testing::Test {
protected:
    // Issues by number: these tests use catalogs of their own.
    void issue(run_context& r, int number, int column = 0, int length = 0) {
        issue_msg_number(r, number, column, length, r.src.stmt.stmt_no);
    }
    void issue(run_context& r, int number, int column, int length, uint32_t stmt) {
        issue_msg_number(r, number, column, length, stmt);
    }

    void SetUp() override { start(test::project_catalog()); }

    // A catalog with only what the collector reads at start.
    static std::shared_ptr<const message_catalog> minimal(const std::string& more = "") {
        return message_catalog::parse("4 0 E\n5 0 I\n1223 0 ABC\n" + more, "minimal");
    }

    void start(std::shared_ptr<const message_catalog> catalog, bool with_listing = true) {
        cat = std::move(catalog);
        rc = std::make_unique<run_context>();
        rc->drv.catalog = cat.get();
        rc->drv.system_name = "LOCAL";
        rc->drv.source_name = "X.RPG";
        rc->drv.events_path = dir.file("X.EVT");
        rc->drv.listing_path = dir.file("X.LST");
        rc->drv.short_member_name = "X";
        rc->drv.on_diagnostic = [this](const diagnostic& d) { seen.push_back(d); };
        start_messages(*rc);
        open_events_file(*rc, "");
        rc->opt.source_listing = rc->opt.copy_listing = with_listing;
        open_listing(*rc);
        rc->drv.run_phase = 1;
    }

    void statement(uint32_t number, const std::string& text) {
        std::memset(rc->src.stmt.text, ' ', stmt_text_size);
        std::memcpy(rc->src.stmt.text, text.data(), std::min<std::size_t>(text.size(), stmt_text_size));
        rc->src.stmt.stmt_no = number;
        list_statement(*rc);
    }

    // The ERROR records, after the files were closed.
    std::vector<std::string> errors() {
        close_events_file(*rc);
        std::istringstream in(test::read_file(dir.file("X.EVT")));
        std::vector<std::string> out;
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("ERROR", 0) == 0) out.push_back(line.substr(0, line.size() - 1));  // drop the CR
        return out;
    }

    std::string listing() {
        flush_messages(*rc);
        close_listing(*rc);
        return test::read_file(dir.file("X.LST"));
    }

    test::scratch_dir dir;
    std::shared_ptr<const message_catalog> cat;
    std::unique_ptr<run_context> rc;
    std::vector<diagnostic> seen;
};

TEST_F(Collector, ErrorRecordCarriesFileLineColumnsIdAndText) {
    statement(12, "     F");
    issue(*rc, 9, 6, 5, 12);
    auto records = errors();
    ASSERT_EQ(records.size(), 1u);
    std::string text = cat->find(9)->text;
    EXPECT_EQ(records[0], "ERROR 0 1 1 12 12 7 12 11 GRP0009 E 30 " + std::to_string(text.size()) + " " + text);
}

TEST_F(Collector, StatementNumberGivesFileAndLineColumnZeroGivesNoRange) {
    struct {
        uint32_t stmt;
        int column, length;
        const char* expect;
    } cases[] = {
        {100003, 12, 3, "ERROR 0 2 1 3 3 13 3 15 "},  // line 3 of the first copy member
        {0, 12, 3, "ERROR 0 1 2 0 0 0 0 0 "},         // no statement: kind 2, no columns
        {7, 0, 5, "ERROR 0 1 1 7 7 0 7 0 "},          // column 0 marks no column, whatever the length
        {7, 4, 0, "ERROR 0 1 1 7 7 5 7 5 "},          // length 0: one column
    };
    for (const auto& c : cases) issue(*rc, 9, c.column, c.length, c.stmt);
    auto records = errors();
    ASSERT_EQ(records.size(), std::size(cases));
    for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i].rfind(cases[i].expect, 0), 0u) << records[i];
}

TEST_F(Collector, ErrsevAndErrlmtFilterRecordsButNotTheListing) {
    start(test::catalog_with("30 0 info\n31 10 warning\n9 30 severe\n"));
    rc->opt.errsev = 20;
    rc->opt.errlmt = 2;
    statement(1, "     H");
    for (int n : {30, 31, 9, 9, 9}) issue(*rc, n, 0, 0);
    EXPECT_EQ(errors().size(), 2u);  // only severity 30 qualifies, and only the first two
    EXPECT_EQ(seen.size(), 5u);
    std::string l = listing();
    EXPECT_NE(l.find("* 0030  I"), std::string::npos);
    EXPECT_NE(l.find("* 0031  E"), std::string::npos);
}

TEST_F(Collector, OverlappingRangesGoToSeparateMarkerLines) {
    statement(5, "     C           FACTOR1   ADD  FACTOR2   RESULT");
    issue(*rc, 9, 17, 7);   // columns 18-24
    issue(*rc, 16, 20, 6);  // columns 21-26: overlaps the first
    issue(*rc, 31, 0, 0);   // no range
    std::string l = listing();
    // Column c sits at position c + 5 of both the statement and the marker line.
    EXPECT_NE(l.find("*====>" + std::string(16, ' ') + "AAAAAAA\n"), std::string::npos) << l;
    EXPECT_NE(l.find("*====>" + std::string(19, ' ') + "BBBBBB\n"), std::string::npos) << l;
    EXPECT_NE(l.find("  E  A        "), std::string::npos);
    EXPECT_NE(l.find("  E  B        "), std::string::npos);
    EXPECT_NE(l.find("* 0031  E           "), std::string::npos);  // blank marker
}

TEST_F(Collector, MarkerForColumnEightIsAtPositionThirteen) {
    statement(5, "     C X");
    issue(*rc, 9, 7, 1);
    std::string l = listing();
    std::size_t stmt_line = l.find("       5  C X");
    std::size_t marker = l.find("*====>");
    ASSERT_NE(stmt_line, std::string::npos);
    ASSERT_NE(marker, std::string::npos);
    EXPECT_EQ(l.substr(marker, 13), "*====>      A");
    EXPECT_EQ(l[stmt_line + 12], 'X');
}

TEST_F(Collector, MessageForAnEarlierStatementHasNoMarker) {
    statement(5, "     C");
    statement(6, "     C");
    issue(*rc, 9, 6, 3, 5);
    std::string l = listing();
    EXPECT_EQ(l.find("*====>"), std::string::npos);
    EXPECT_NE(l.find("* 0009  E           "), std::string::npos);
}

TEST_F(Collector, SlotOneIsClearedAfterEveryMessage) {
    statement(1, "     H");
    set_slot(*rc, 1, "SRC.RPG");
    issue(*rc, 1, 0, 0);
    issue(*rc, 1, 0, 0);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0].text.find("SRC.RPG"), std::string::npos);
    EXPECT_EQ(seen[0].number, 1);  // the insert entry shows its base number
    EXPECT_EQ(seen[1].text, cat->find(1)->text);
}

TEST_F(Collector, InsertLookupNeverShowsTheNextMessage) {
    // 26 has no insert entry of its own and 27 is another message.
    statement(1, "     H");
    set_slot(*rc, 1, "MBR");
    issue(*rc, 26, 12, 38);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].number, 26);
    EXPECT_EQ(seen[0].text, cat->find(26)->text);
}

TEST_F(Collector, IssuedNumberListDoublesAtTheFiftyFirst) {
    rc->opt.debug = "MSGALLOC ";
    statement(1, "     H");
    testing::internal::CaptureStdout();
    for (int i = 0; i < 51; ++i) issue(*rc, 9, 0, 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Reallocating 200\n");
    EXPECT_EQ(rc->msg.issued_capacity * sizeof(int32_t), 400u);
    EXPECT_EQ(rc->msg.issued.size(), 51u);
}

TEST_F(Collector, FullIssuedListOverwritesItsLastSlot) {
    statement(1, "     H");
    for (int i = 0; i < 13000; ++i) issue(*rc, 9, 0, 0);
    issue(*rc, 16, 0, 0);
    EXPECT_TRUE(rc->msg.issued_overflow);
    EXPECT_EQ(rc->msg.issued.size(), rc->msg.issued_capacity);
    EXPECT_EQ(rc->msg.issued.back(), 16);
}

TEST_F(Collector, PendingListFullFlushesEarlyAndLosesNothing) {
    statement(3, "     H");
    for (int i = 0; i < 30; ++i) issue(*rc, 9, 6, 1);
    std::string l = listing();
    std::size_t count = 0;
    for (std::size_t p = l.find("* 0009"); p != std::string::npos; p = l.find("* 0009", p + 1)) ++count;
    EXPECT_EQ(count, 30u);
    // The statement is printed again above the messages that did not fit.
    std::size_t first = l.find("       3  H");
    EXPECT_NE(l.find("       3  H", first + 1), std::string::npos);
}

TEST_F(Collector, MessageThreeEndsTheRunWithSixAfterItsRecord) {
    statement(1, "     H");
    try {
        issue(*rc, 3, 0, 0);
        FAIL() << "message 3 must end the run";
    } catch (const run_aborted& a) {
        EXPECT_EQ(a.code, 6);
    }
    auto records = errors();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_NE(records[0].find("GRP0003"), std::string::npos);
}

TEST_F(Collector, SeverityFiftyEndsTheRunWhenPrinted) {
    start(test::catalog_with("9 50 fatal\n"));
    statement(1, "     H");
    issue(*rc, 16, 0, 0);
    issue(*rc, 9, 0, 0);  // issued, not yet printed
    issue(*rc, 31, 0, 0);
    EXPECT_EQ(rc->drv.terminal_code, 2);
    try {
        flush_messages(*rc);
        FAIL() << "severity 50 must end the run";
    } catch (const run_aborted& a) {
        EXPECT_EQ(a.code, 2);
    }
    close_listing(*rc);
    std::string l = test::read_file(dir.file("X.LST"));
    EXPECT_NE(l.find("* 0016"), std::string::npos);   // printed before
    EXPECT_NE(l.find("* 0009"), std::string::npos);
    EXPECT_EQ(l.find("* 0031"), std::string::npos);   // dropped after
    EXPECT_NE(l.find("GRPF0009"), std::string::npos);  // the message summary was printed
}

TEST_F(Collector, TerminalCodeFollowsTheMessageNumber) {
    struct {
        int number, code;
    } cases[] = {{1, 5}, {2, 5}, {3, 6}, {36, 7}, {47, 8}, {48, 8}, {9, 2}};
    for (const auto& c : cases) {
        start(minimal(std::to_string(c.number) + " 50 fatal\n"), false);
        message_text(*rc, msg_family::plain, c.number);
        EXPECT_EQ(rc->drv.terminal_code, c.code) << c.number;
    }
}

TEST_F(Collector, MissingTextEndsTheRunWithMessage31700) {
    start(minimal(), false);
    statement(1, "     H");
    try {
        issue(*rc, 9, 0, 0);
        FAIL();
    } catch (const run_aborted& a) {
        EXPECT_EQ(a.code, 2);
    }
    auto records = errors();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0], "ERROR 0 1 1 1 1 0 1 0 GRP31700 E 50 16 *** GRPF0009 ***");
    EXPECT_TRUE(rc->msg.fallback);
}

TEST_F(Collector, InsertFamilyFallbackNamesTheKeyLookedUp) {
    start(minimal(), false);
    set_slot(*rc, 1, "x");
    msg_text t = message_text(*rc, msg_family::insert, 9);
    EXPECT_FALSE(t.ok);
    EXPECT_EQ(t.text, "*** GRPS0010 ***");
    EXPECT_EQ(t.number, 31700);
    // Once the message file failed, every later lookup answers an empty text.
    msg_text later = message_text(*rc, msg_family::plain, 1);
    EXPECT_TRUE(later.ok);
    EXPECT_EQ(later.text, "");
    EXPECT_EQ(later.severity, 0);
}

TEST_F(Collector, RelationalPhasePrintsAtOnceUnderTheHeading) {
    statement(4, "     C");
    flush_messages(*rc);
    rc->drv.run_phase = 2;
    issue(*rc, 9, 10, 3, 4);
    issue(*rc, 16, 10, 3, 4);
    auto records = errors();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].rfind("ERROR 0 1 1 4 4 0 4 0 ", 0), 0u);  // no columns in this phase
    std::string l = listing();
    std::size_t heading = l.find(cat->find(1175)->text);
    ASSERT_NE(heading, std::string::npos);
    EXPECT_EQ(l.find(cat->find(1175)->text, heading + 1), std::string::npos);  // once
    EXPECT_NE(l.find("* 0009  E         4    "), std::string::npos);
}

TEST_F(Collector, CurrentItemTakesItsStatementAndNoColumns) {
    statement(4, "     C");
    rc->msg.current_item_stmt = 2;
    issue(*rc, 9, 10, 3, 4);
    auto records = errors();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].rfind("ERROR 0 1 1 2 2 0 2 0 ", 0), 0u);
}

}  // namespace
}  // namespace zelt
