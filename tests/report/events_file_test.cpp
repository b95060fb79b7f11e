#include "report/events_file.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/run_context.hpp"
#include "support/in_memory_editor.hpp"
#include "support/regex.hpp"
#include "support/run_fixture.hpp"

namespace zelt {
namespace {

TEST(EventsFile, CleanRunHasOnlyTheOpeningRecordsAndTheEndByte) {
    test::member_run run;
    run.lines({"     H", test::program_end});
    test::run_result r = run.run();
    EXPECT_EQ(r.outcome.code, 0);
    std::string name = "<LOCAL>" + run.dir.file("TESTPGM.RPG");
    std::string expected = "TIMESTAMP 0 YYYYMMDDHHMMSS\r\nPROCESSOR 0 0 1\r\nFILEID 0 1 0 " +
                           std::to_string(name.size()) + " " + name + " 00000000000000\r\n\x1a";
    EXPECT_EQ(test::mask_run_time(r.events), expected);
    EXPECT_TRUE(std::regex_search(r.events, std::regex("^TIMESTAMP 0 20[0-9]{12}\r\n")));
}

// The events file of a run context of its own for `source_name`: opened,
// given what `write` adds, closed and read back.
template <class Write>
std::string events_written(const std::string& source_name, Write write) {
    test::scratch_dir dir;
    auto cat = test::project_catalog();
    auto rc = std::make_unique<run_context>();
    rc->drv.catalog = cat.get();
    rc->drv.system_name = "LOCAL";
    rc->drv.source_name = source_name;
    rc->drv.events_path = dir.file("E.EVT");
    open_events_file(*rc, "");
    write(*rc);
    close_events_file(*rc);
    return test::read_file(dir.file("E.EVT"));
}

TEST(EventsFile, NoRecordHoldsAnEndOfFileByteOrALineEnd) {
    std::string text = events_written("A\x1a" "B\rC\nD.RPG", [](run_context& rc) {
        write_event_error(rc, 1, 1, 3, 1, 2, 9, '\x1a', 30, "bad\x1atext\r\nhere");
        close_events_file(rc);  // the second close, after this, does nothing
    });
    ASSERT_EQ(text.back(), '\x1a');
    std::string body = text.substr(0, text.size() - 1);
    EXPECT_EQ(body.find('\x1a'), std::string::npos);
    std::size_t crlf = 0;
    for (std::size_t p = 0; p < body.size(); ++p) {
        if (body[p] == '\r' || body[p] == '\n') {
            ASSERT_TRUE(body[p] == '\r' && p + 1 < body.size() && body[p + 1] == '\n') << "at " << p;
            ++crlf;
            ++p;
        }
    }
    EXPECT_EQ(crlf, 4u);
    EXPECT_NE(body.find("ERROR 0 1 1 3 3 1 3 2 GRP0009   30 14 bad text  here"), std::string::npos) << body;
}

// Records of any length are written whole: a long file name and a long text.
TEST(EventsFile, LongRecordsAreWrittenWhole) {
    for (std::size_t length : {10u, 505u, 511u, 512u, 2000u}) {
        std::string source_name = std::string(length, 'N') + ".RPG";
        std::string text(length, 'T');
        std::string body = events_written(source_name, [&](run_context& rc) {
            write_event_error(rc, 1, 1, 3, 1, 2, 9, ' ', 30, text);
        });
        std::string name = "<LOCAL>" + source_name;
        EXPECT_NE(body.find(" " + std::to_string(name.size()) + " " + name + " "), std::string::npos) << length;
        EXPECT_NE(body.find("ERROR 0 1 1 3 3 1 3 2 GRP0009   30 " + std::to_string(length) + " " + text + "\r\n"),
                  std::string::npos)
            << length;
    }
}

// The numbers of an ERROR record as a formatted print writes them: the
// message number in four digits at least, large and negative numbers whole.
TEST(EventsFile, ErrorRecordsWriteTheirNumbersInFull) {
    struct case_t {
        uint32_t file, line;
        int kind, start, end, shown, severity;
        char marker;
        std::string text, record;
    };
    const std::vector<case_t> cases = {
        {1, 3, 1, 1, 2, 9, 30, ' ', "x", "ERROR 0 1 1 3 3 1 3 2 GRP0009   30 1 x\r\n"},
        {2, 0, 0, 0, 0, 0, 0, 'E', "", "ERROR 0 2 0 0 0 0 0 0 GRP0000 E 0 0 \r\n"},
        {7, 4294967295u, 1, 75, 80, 12345, 99, ' ', "long",
         "ERROR 0 7 1 4294967295 4294967295 75 4294967295 80 GRP12345   99 4 long\r\n"},
        {1, 10, 1, -1, -20, -5, -3, ' ', "a\nb", "ERROR 0 1 1 10 10 -1 10 -20 GRP-005   -3 3 a b\r\n"},
    };
    for (const case_t& c : cases) {
        std::string body = events_written("A.RPG", [&](run_context& rc) {
            write_event_error(rc, c.file, c.kind, c.line, c.start, c.end, c.shown, c.marker, c.severity, c.text);
        });
        EXPECT_NE(body.find(c.record), std::string::npos) << c.record << "\nin\n" << body;
    }
}

TEST(EventsFile, UnwritablePathEndsWithResultTwoAndTheListingIsStillWritten) {
    test::member_run run;
    run.listing = true;
    run.lines({"     H", "     X"});
    run.dir.write("TESTPGM.EVT", "");
    std::filesystem::remove(run.events_path());
    std::filesystem::create_directory(run.events_path());  // a directory cannot be opened as the file
    test::run_result r = run.run();
    EXPECT_EQ(r.outcome.code, 2);
    EXPECT_TRUE(r.outcome.completed);
    EXPECT_TRUE(r.has(9));
    EXPECT_NE(r.listing.find("* 0009"), std::string::npos);
}

TEST(EventsFile, UntitledDocumentUsesTheDocumentNumber) {
    test::in_memory_editor editor("");
    editor.docnum = "3";
    editor.set_lines({"     H", test::program_end});
    test::scratch_dir dir;
    verify_options record{};
    default_options(record);
    std::strcpy(record.fallback_source, ":3");
    run_inputs in;
    in.editor = editor.context();
    in.edit = test::in_memory_edit_api();
    in.system_name = "LOCAL";
    in.source_name = "";
    in.events_path = dir.file("Untitled.evt.EVT");
    in.options = &record;
    in.configuration_path = dir.file("none.CNF");
    in.catalog = test::project_catalog();
    EXPECT_EQ(run_verifier(in), 0);
    std::string text = test::read_file(dir.file("Untitled.evt.EVT"));
    EXPECT_NE(text.find("FILEID 0 1 0 7 <LOCAL> 00000000000000"), std::string::npos) << text;
}

TEST(EventsFile, AdmMarkerFollowsTheSystemName) {
    test::in_memory_editor editor("<SYS1/ADM>QGPL/QRPGSRC(PAYROLL)");
    editor.set_lines({"     H", test::program_end});
    test::scratch_dir dir;
    verify_options record{};
    default_options(record);
    run_inputs in;
    in.editor = editor.context();
    in.edit = test::in_memory_edit_api();
    in.system_name = "SYS1";
    in.source_name = "QGPL/QRPGSRC(PAYROLL)";
    in.adm = 1;
    in.path_form = 0;
    in.events_path = dir.file("PAYROLL.EVT");
    in.options = &record;
    in.configuration_path = dir.file("none.CNF");
    in.catalog = test::project_catalog();
    EXPECT_EQ(run_verifier(in), 0);
    EXPECT_NE(test::read_file(dir.file("PAYROLL.EVT")).find("FILEID 0 1 0 31 <SYS1/ADM>QGPL/QRPGSRC(PAYROLL) "),
              std::string::npos);
}

}  // namespace
}  // namespace zelt
