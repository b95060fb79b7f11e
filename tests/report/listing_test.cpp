#include "report/listing.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "report/message_catalog.hpp"
#include "support/in_memory_editor.hpp"
#include "support/run_fixture.hpp"

namespace zelt {
namespace {

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

std::vector<std::string> pages(const std::string& listing) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while ((start = listing.find('\f', start)) != std::string::npos) {
        std::size_t next = listing.find('\f', start + 1);
        out.push_back(listing.substr(start + 1, next == std::string::npos ? std::string::npos : next - start - 1));
        start = start + 1;
    }
    return out;
}

std::string text_of(int number) { return test::project_catalog()->find(number)->text; }

TEST(Listing, ShortPagesEachStartWithHeadingAndColumnHeadings) {
    test::member_run run;
    run.listing = true;
    run.record.linecount = 10;
    std::vector<std::string> lines;
    for (int i = 0; i < 30; ++i) lines.push_back("     C*  COMMENT LINE");
    lines.push_back(test::program_end);
    run.lines(lines);
    test::run_result r = run.run();
    EXPECT_EQ(r.outcome.code, 0);
    std::vector<std::string> p = pages(r.listing);
    ASSERT_GT(p.size(), 6u);
    int source_pages = 0;
    for (const std::string& page : p) {
        std::vector<std::string> l = split_lines(page);
        ASSERT_FALSE(l.empty());
        EXPECT_EQ(l[0].rfind("ZELT RPG III PROGRAM VERIFIER", 0), 0u) << l[0];
        EXPECT_LE(l.size(), 10u) << page;  // never more lines than the page length
        if (page.find("C*  COMMENT LINE") != std::string::npos) {
            ++source_pages;
            ASSERT_GE(l.size(), 4u);
            EXPECT_EQ(l[1], "");
            EXPECT_EQ(l[2], text_of(1169));
            EXPECT_EQ(l[3], text_of(1170));
        }
    }
    EXPECT_GE(source_pages, 5);
    // Page numbers count up.
    EXPECT_NE(p[0].find("Page 1"), std::string::npos);
    EXPECT_NE(p[2].find("Page 3"), std::string::npos);
}

TEST(Listing, TitleAppearsAboveTheHeadingFromTheNextPage) {
    test::member_run run;
    run.listing = true;
    run.lines({"     H", "     F/TITLE PAYROLL MASTER UPDATE", "     FINPUT   IP  F      80            DISK"});
    test::run_result r = run.run();
    std::vector<std::string> p = pages(r.listing);
    ASSERT_GE(p.size(), 3u);
    EXPECT_EQ(p[1].find("PAYROLL MASTER UPDATE"), std::string::npos);  // the H page
    EXPECT_EQ(split_lines(p[2])[0], "PAYROLL MASTER UPDATE");
    EXPECT_EQ(split_lines(p[2])[1].rfind("ZELT RPG III PROGRAM VERIFIER", 0), 0u);
    EXPECT_NE(p[2].find("FINPUT"), std::string::npos);
    EXPECT_EQ(r.listing.find("/TITLE"), std::string::npos);  // the directive itself is not listed
}

TEST(Listing, NewFormTypeIsPrecededByTwoBlankLinesAndHeadings) {
    test::member_run run;
    run.listing = true;
    run.lines({"     H", "     FINPUT   IP  F      80            DISK"});
    std::vector<std::string> l = split_lines(run.run().listing);
    std::size_t f = 0;
    while (f < l.size() && l[f].find("FINPUT") == std::string::npos) ++f;
    ASSERT_LT(f, l.size());
    ASSERT_GE(f, 5u);
    EXPECT_EQ(l[f - 1], text_of(1170));
    EXPECT_EQ(l[f - 2], text_of(1169));
    EXPECT_EQ(l[f - 3], "");
    EXPECT_EQ(l[f - 4], "");
    EXPECT_EQ(l[f - 5], "       1  H");
}

TEST(Listing, StatementLineLayout) {
    test::member_run run;
    run.listing = true;
    std::string seton = "00100C                     SETON                     LR";
    seton.resize(74, ' ');
    run.lines({seton + "CHG001"});
    std::vector<std::string> l = split_lines(run.run().listing);
    std::string line;
    for (const std::string& s : l)
        if (s.find("SETON") != std::string::npos) line = s;
    ASSERT_EQ(line.size(), 106u);
    EXPECT_EQ(line.substr(0, 10), "       1  ");
    EXPECT_EQ(line.substr(10, 6), "C     ");          // columns 6 on at position 11
    EXPECT_EQ(line.substr(93, 5), "00100");           // sequence number at 94-98
    EXPECT_EQ(line.substr(100, 6), "CHG001");         // columns 75-80 at 101-106
}

TEST(Listing, SpaceEjectAndLongLines) {
    test::member_run run;
    run.listing = true;
    run.lines({"     H",
               "     H/SPACE 3",
               "     H",
               "     H/EJECT",
               "     H/SPACE 113",
               "     H" + std::string(74, 'X') + "########################################",
               "     H"});
    test::run_result r = run.run();
    std::vector<std::string> l = split_lines(r.listing);
    std::size_t first = 0;
    while (l[first] != "       1  H") ++first;
    EXPECT_EQ(l[first + 1], "");
    EXPECT_EQ(l[first + 2], "");
    EXPECT_EQ(l[first + 3], "");
    EXPECT_EQ(l[first + 4], "       3  H");
    std::vector<std::string> p = pages(r.listing);
    bool ejected = false;
    for (const std::string& page : p)
        if (split_lines(page).size() > 4 && page.find("       5  H/SPACE 113") != std::string::npos)
            ejected = page.find("       3  H") == std::string::npos;
    EXPECT_TRUE(ejected) << "the /EJECT starts a new page";
    EXPECT_TRUE(r.has(31));
    // The long line is cut at column 80: nothing after it is read.
    EXPECT_EQ(r.listing.find('#'), std::string::npos);
    EXPECT_NE(r.listing.find("       7  H"), std::string::npos);
}

TEST(Listing, SummaryCountsEachNumberOnce) {
    test::member_run run;
    run.listing = true;
    run.lines({"     H", "     X", "     Y"});
    test::run_result r = run.run();
    EXPECT_EQ(r.count(9), 2);
    std::size_t at = r.listing.find("GRPF0009");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(r.listing.find("GRPF0009", at + 1), std::string::npos);
    EXPECT_NE(r.listing.find("GRPF0009  E  appears    2 time(s)"), std::string::npos);
}

TEST(Listing, DoubleByteTextCutAtColumn74IsClosedAndReopened) {
    test::member_run run;
    run.listing = true;
    std::string line = "     C*" + std::string(60, ' ') + "\x0e" + std::string(12, 'A') + "\x0f";
    run.lines({line});
    std::vector<std::string> l = split_lines(run.run().listing);
    std::string listed;
    for (const std::string& s : l)
        if (s.find('\x0e') != std::string::npos) listed = s;
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed[79], '\x0f');   // shift-in added at the cut
    EXPECT_EQ(listed[99], '\x0e');   // shift-out before the continuation
    EXPECT_EQ(listed.substr(100, 6), "AAAAAA");
}

TEST(Listing, UnwritableListingIsMessageOneAndTheRunGoesOn) {
    test::member_run run;
    run.record.source = 1;
    std::strcpy(run.record.listing_dir, "/nonexistent-dir/for/zelt");
    run.lines({"     H", "     X"});
    test::run_result r = run.run();
    EXPECT_TRUE(r.has(1));
    EXPECT_TRUE(r.has(9));  // the source was still verified
    EXPECT_EQ(r.outcome.code, 1);
    EXPECT_EQ(r.events.back(), '\x1a');
}

TEST(Listing, StopDuringTheListingEndsWithTenAndClosesTheFiles) {
    test::in_memory_editor editor("<LOCAL>/x/STOPPED.RPG");
    std::vector<std::string> lines;
    for (int i = 0; i < 40; ++i) lines.push_back("     H");
    editor.set_lines(lines);
    editor.stop_at_line = 20;
    test::member_run run;
    run.listing = true;
    run.editor = editor.context();
    test::run_result r = run.run();
    EXPECT_EQ(r.outcome.code, 10);
    EXPECT_FALSE(r.outcome.completed);
    ASSERT_FALSE(r.events.empty());
    EXPECT_EQ(r.events.back(), '\x1a');  // the events file was finished
    EXPECT_NE(r.listing.find("      20  H"), std::string::npos);
    EXPECT_EQ(r.listing.find("      30  H"), std::string::npos);
}

// Wherever a faulty statement falls on a short page, its marker line and
// the messages under it share a page, with the statement shown above them.
TEST(Listing, MarkerLinesStayOnThePageOfTheirMessages) {
    for (int filler = 0; filler < 12; ++filler) {
        std::vector<std::string> lines = {"     H"};
        for (int i = 0; i < filler; ++i) lines.push_back("     F* comment");
        lines.push_back("     H/SPACE 999");  // message 31 with a marker under the value
        lines.push_back("     X");            // message 9, marked too
        for (int i = 0; i < 12; ++i) lines.push_back("     F* comment");
        test::member_run run;
        run.lines(lines);
        run.listing = true;
        run.configuration = "/LINECOUNT:10\n";
        test::run_result r = run.run();
        std::vector<std::string> page;
        std::istringstream in(r.listing);
        std::string line;
        bool seen_marker = false;
        while (std::getline(in, line)) {
            if (!line.empty() && line[0] == '\f') {
                page.clear();
                continue;
            }
            if (line.rfind("*====>", 0) == 0) {
                seen_marker = true;
                ASSERT_FALSE(page.empty()) << "filler " << filler << ": a marker line opens a page";
                const std::string& above = page.back();
                bool statement = above.size() > 10 && above.substr(8, 2) == "  " && above[7] >= '0' && above[7] <= '9';
                EXPECT_TRUE(statement || above.rfind("*====>", 0) == 0)
                    << "filler " << filler << ": a marker line under \"" << above << "\"";
            }
            if (line.rfind("* 0031", 0) == 0) {
                ASSERT_FALSE(page.empty());
                EXPECT_EQ(page.back().rfind("*====>", 0), 0u) << "filler " << filler << ": the message lost its marker";
            }
            page.push_back(line);
        }
        EXPECT_TRUE(seen_marker);
    }
}

TEST(Listing, CrossReferenceFollowsTheCompileTimeData) {
    test::member_run run;
    run.lines({"     H"});
    run.record.xref = 1;
    run.listing = true;
    test::run_result r = run.run();
    std::size_t options = r.listing.find("Options in force:");
    ASSERT_NE(options, std::string::npos);
    EXPECT_NE(r.listing.find(" XREF", options), std::string::npos);
    std::size_t heading = r.listing.find("C R O S S   R E F E R E N C E");
    ASSERT_NE(heading, std::string::npos) << r.listing;
    std::size_t end = r.listing.find("E N D   O F   C R O S S   R E F E R E N C E", heading);
    EXPECT_NE(end, std::string::npos) << r.listing;
    EXPECT_LT(end, r.listing.find("F I N A L   S U M M A R Y"));
}

TEST(Listing, NoListingOptionWritesNoListing) {
    test::member_run run;
    run.lines({"     H"});
    run.run();
    EXPECT_FALSE(test::file_exists(run.listing_path()));
    EXPECT_FALSE(test::file_exists(run.dir.file("VERIFY.LST")));
}

}  // namespace
}  // namespace zelt
