#include "source/source_reader.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "support/in_memory_editor.hpp"
#include "support/run_fixture.hpp"

namespace zelt {
namespace {

struct numbered {
    uint32_t line;
    int number;
    int column;
    friend bool operator==(const numbered&, const numbered&) = default;
};

std::vector<numbered> found(const test::run_result& r) {
    std::vector<numbered> out;
    for (const diagnostic& d : r.diagnostics) out.push_back({d.line, d.number, d.start_column});
    return out;
}

std::ostream& operator<<(std::ostream& os, const numbered& n) {
    return os << "{line " << n.line << ", msg " << n.number << ", col " << n.column << "}";
}

test::run_result run_lines(const std::vector<std::string>& lines, bool saa = false) {
    test::member_run run;
    run.record.saaflag = saa ? 1 : 0;
    run.lines(lines);
    return run.run();
}

TEST(SourceReader, SpecificationOrder) {
    // Statements each phase accepts without a message.
    auto columns = [](char form, std::initializer_list<std::pair<int, std::string>> fields) {
        std::string line(80, ' ');
        line[5] = form;
        for (const auto& [column, text] : fields) line.replace(static_cast<std::size_t>(column - 1), text.size(), text);
        return line;
    };
    auto printer = [&](const std::string& name, const std::string& overflow = "OF") {
        return columns('F', {{7, name}, {15, "O"}, {19, "F"}, {24, " 132"}, {33, overflow}, {39, "L"}, {40, "PRINTER"}});
    };
    auto line_counter = [&](const std::string& name) { return columns('L', {{7, name}, {15, " 66FL 60OL"}}); };
    const std::string array = columns('E', {{27, "ARR"}, {36, "  10"}, {40, "  5"}});
    const std::string array2 = columns('E', {{27, "ARR2"}, {36, "  10"}, {40, "  5"}});
    const std::string constant = columns('I', {{21, "'A'"}, {43, "C"}, {53, "CONA"}});
    struct {
        const char* name;
        std::vector<std::string> lines;
        std::vector<numbered> expected;
    } cases[] = {
        {"in order", {"     H", "     FINPUT   IP  F      80            DISK", printer("LIST"), array, line_counter("LIST"),
                      "     IINPUT   AA  01", "     C                     SETON                     LR", "     O"},
         // A bare O statement is a record line without its type and file;
         // then the checks of the whole program: the array, the record
         // indicator and the overflow indicator are not used, the input
         // file's records can be blocked, the printer gets no output.
         {{8, 727, 15}, {8, 818, 7}, {4, 875, 0}, {2, 955, 0}, {3, 924, 0}, {6, 875, 0}, {3, 875, 0}}},
        {"E and L alternate", {printer("LISTA"), printer("LISTB", "OV"), array, line_counter("LISTA"), array2,
                               line_counter("LISTB")},
         {{3, 875, 0}, {5, 875, 0}, {1, 924, 0}, {2, 924, 0}, {1, 875, 0}, {2, 875, 0}, {0, 863, 0}}},
        {"F after E", {array, "     F", constant}, {{2, 9, 6}, {1, 875, 0}, {3, 875, 0}}},
        {"F after I, C still taken",
         {constant, "     F", "     C                     SETON                     LR",
          "     C                     SETON                     LR"},
         {{2, 9, 6}, {1, 875, 0}}},
        {"comment inside H does not end H", {"     H", "     H* note", "     H", "     FINPUT   IP  F      80            DISK"},
         {{3, 64, 0}, {4, 1026, 0}}},
        // A statement that was ignored may have ended the program: no 863 then.
        {"not a form type", {"     H", "     X", "      "}, {{2, 9, 6}, {3, 9, 6}}},
        {"CTDATAX is a statement", {"     H", "**CTDATAX"}, {{2, 9, 6}}},
        // The records after them are compile-time data the program has no use for.
        {"** ends the specifications", {"     C                     SETON                     LR", "** ", "     F"},
         {{2, 1072, 0}}},
        {"**CTDATA ends them", {"     C                     SETON                     LR", "**CTDATA ARR1", "     F"},
         {{2, 1103, 0}}},
        {"**FTRANS ends them", {"     C                     SETON                     LR", "**FTRANS       ", "     F"},
         {{2, 1103, 0}}},
        {"SQL bracketing lines are comments", {"     C/EXEC SQL", "     C+ SELECT", "     C/END-EXEC", "     H"}, {{0, 863, 0}}},
    };
    for (const auto& c : cases) {
        test::run_result r = run_lines(c.lines);
        EXPECT_EQ(found(r), c.expected) << c.name;
    }
}

TEST(SourceReader, Directives) {
    struct {
        std::string line;
        std::vector<numbered> expected;
    } cases[] = {
        {"     H/SPACE", {}},
        {"     H/SPACE 5", {}},
        {"     H/SPACE 113", {{1, 31, 14}}},
        {"     H/SPACE  5", {{1, 31, 14}}},
        {"     H/SPACE 0", {{1, 31, 14}}},
        {"     H/SPACE 1X", {{1, 31, 14}}},
        {"     H/EJECT", {}},
        {"     H/EJECT   NOW", {{1, 30, 13}}},
        {"     H/TITLE  A TITLE", {}},
        {"     H/COPYX MBR", {{1, 27, 7}}},
        {"     H/SKIP 2", {{1, 27, 7}}},
        {"     H/COPY", {{1, 25, 13}}},
        {"     H/COPY MBR", {{1, 26, 13}}},
        {"     H/COPY MYSRC,MBR", {{1, 26, 13}}},
        {"     H/COPY MYLIB/MYSRC,MBR", {{1, 26, 13}}},
        {"     H/COPY MYLIB/MYSRC", {{1, 25, 13}}},
        {"     H/COPY \"my.lib\"/SRC,MBR", {{1, 26, 13}}},
        {"     H/COPY 1MBR", {{1, 25, 13}}},
        {"     H/COPY MEMBERNAME11", {{1, 25, 13}}},
        {"     H/COPY MBR,", {{1, 25, 13}}},
        {"     H/COPY MBR  X", {{1, 28, 18}}},
        {"     H/COPY MBR" + std::string(34, ' ') + "COMMENT", {{1, 26, 13}}},  // from column 50 on is free
    };
    for (const auto& c : cases) {
        test::run_result r = run_lines({c.line, test::program_end});
        EXPECT_EQ(found(r), c.expected) << c.line;
    }
    // The range of message 27 is the directive word, of 28 the rest up to column 49.
    test::run_result r = run_lines({"     H/SKIP 2", "     H/COPY MBR  X", test::program_end});
    ASSERT_EQ(r.diagnostics.size(), 2u);
    EXPECT_EQ(r.diagnostics[0].end_column, 11);
    EXPECT_EQ(r.diagnostics[1].end_column, 49);
}

TEST(SourceReader, CopyDirectivesAreFlaggedForPortability) {
    struct {
        const char* line;
        bool flagged;
    } cases[] = {
        {"     H/COPY MBR", false},
        {"     H/COPY MEMBER789", true},  // longer than 8 characters
        {"     H/COPY SRC,MBR", true},
        {"     H/COPY LIB/SRC,MBR", true},
        {"     H/COPY LIB/SRC", false},  // not a valid operand
    };
    for (const auto& c : cases) {
        test::run_result r = run_lines({c.line, test::program_end}, true);
        EXPECT_EQ(r.has(1123), c.flagged) << c.line;
        if (c.flagged) { EXPECT_EQ(r.diagnostics.back().number, 1123) << "flagged last: " << c.line; }
    }
}

TEST(SourceReader, EveryLineTakesANumber) {
    test::run_result r = run_lines({"     H* comment", "     H/SPACE", "", "     FINPUT   IP  F      80            DISK", "     X"});
    ASSERT_EQ(r.diagnostics.size(), 3u);
    EXPECT_EQ(r.diagnostics[0].line, 3u);  // a blank line is no specification
    EXPECT_EQ(r.diagnostics[1].line, 5u);
    EXPECT_EQ(r.diagnostics[2].line, 4u);  // the file is never read (1026)
}

TEST(SourceReader, WorkstationLinesAsRealLibrariesHaveThem) {
    struct {
        const char* name;
        std::string bytes;
        std::vector<numbered> expected;
    } cases[] = {
        {"CR LF and LF mixed, no final line end", "     H\r\n     F*\n     X", {{3, 9, 6}}},
        {"byte-order mark is no part of column 1", "\xEF\xBB\xBF     H\n     X\n", {{2, 9, 6}}},
        {"lone CR ends a line", "     H\r     X\r", {{2, 9, 6}}},
        {"100-column records with change marks", std::string("     C*") + std::string(73, ' ') + "CHG 2024-01-15 ABCDE\n     X\n", {{2, 9, 6}}},
        {"text in columns 1-5", "/*STDH\n0001 X\n", {{2, 9, 6}}},
        {"tab in column 6 is not a form type", "     \tH\n", {{1, 9, 6}}},
        {"bytes above 127 and UTF-8", "     H* caf\xc3\xa9 \xe9\xe8\n     X\n", {{2, 9, 6}}},
        {"NUL bytes", std::string("     C*\0\0\n     X\n", 17), {{2, 9, 6}}},
        {"0x1A inside a line is a character", "     C* \x1a\n     \x1a\n", {{2, 9, 6}}},
        {"0x1A after the last line ends the file", "     H\n\x1a", {}},
        {"120-column line is cut and the next line follows", "     C*" + std::string(113, 'Z') + "\n     X\n", {{2, 9, 6}}},
        {"empty member", "", {}},
        // The reader takes a file in blocks of 64 KiB: line ends and lines
        // on the border of two blocks.
        {"CR LF split by the block border", "     C*" + std::string(65535 - 7, 'A') + "\r\n     X\r\n", {{2, 9, 6}}},
        {"long line across the block border", "     C*" + std::string(65530, 'A') + "\n     X\n", {{2, 9, 6}}},
        {"statement across the block border", "     C*" + std::string(65532 - 7, 'A') + "\n     X\n", {{2, 9, 6}}},
        {"many lines ended by CR alone", [] {
             std::string text;
             for (int i = 0; i < 3000; ++i) text += "     C* a comment\r";
             return text + "     X\r";
         }(), {{3001, 9, 6}}},
    };
    for (const auto& c : cases) {
        test::member_run run;
        run.raw = c.bytes;
        test::run_result r = run.run();
        std::vector<numbered> expected = c.expected;
        // None of these programs can end, unless a statement was ignored (9).
        bool ignored = false;
        for (const numbered& n : expected) ignored = ignored || n.number == 9;
        if (!ignored) expected.push_back({0, 863, 0});
        EXPECT_EQ(found(r), expected) << c.name;
        EXPECT_TRUE(r.outcome.completed) << c.name;
        for (const diagnostic& d : r.diagnostics) EXPECT_EQ(d.text.find('\x1a'), std::string::npos);
    }
}

TEST(SourceReader, SourcesThatCannotBeReadEndTheRunWithTwo) {
    test::scratch_dir dir;
    std::filesystem::create_directory(dir.file("ADIR.RPG"));
    dir.write("BINARY.RPG", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3e\0\x01\0\0\0", 24) +
                                std::string(200, '\0'));
    for (const std::string& name : {dir.file("MISSING.RPG"), dir.file("ADIR.RPG"), dir.file("BINARY.RPG")}) {
        verify_options record{};
        default_options(record);
        run_inputs in;
        in.system_name = "LOCAL";
        in.source_name = name;
        in.events_path = dir.file("OUT.EVT");
        in.options = &record;
        in.configuration_path = dir.file("none.CNF");
        in.catalog = test::project_catalog();
        std::vector<diagnostic> seen;
        in.on_diagnostic = [&seen](const diagnostic& d) { seen.push_back(d); };
        run_outcome o = run_verifier_ex(in);
        EXPECT_EQ(o.code, 2) << name;
        ASSERT_EQ(seen.size(), 1u) << name;
        EXPECT_EQ(seen[0].number, 1) << name;
        EXPECT_NE(seen[0].text.find(name), std::string::npos);
        std::string events = test::read_file(dir.file("OUT.EVT"));
        EXPECT_EQ(events.back(), '\x1a') << name;
    }
}

TEST(SourceReader, UnreadableSourceIsMessageOne) {
    test::member_run run;
    // A link that leads to itself cannot be opened by anyone; a file
    // without permissions by anyone but the superuser.
    std::vector<std::string> sources = {run.dir.file("LOOP.RPG")};
    ASSERT_EQ(symlink("LOOP.RPG", sources[0].c_str()), 0);
    if (geteuid() != 0) {
        run.dir.write("LOCKED.RPG", "     H\n");
        chmod(run.dir.file("LOCKED.RPG").c_str(), 0);
        sources.push_back(run.dir.file("LOCKED.RPG"));
    }
    for (const std::string& source : sources) {
        std::vector<diagnostic> seen;
        verify_options record{};
        default_options(record);
        run_inputs in;
        in.system_name = "LOCAL";
        in.source_name = source;
        in.events_path = run.events_path();
        in.options = &record;
        in.catalog = test::project_catalog();
        in.on_diagnostic = [&](const diagnostic& d) { seen.push_back(d); };
        EXPECT_EQ(run_verifier(in), 2) << source;
        ASSERT_EQ(seen.size(), 1u) << source;
        EXPECT_EQ(seen[0].number, 1);
        EXPECT_NE(seen[0].text.find(source), std::string::npos) << seen[0].text;
        EXPECT_EQ(test::read_file(run.events_path()).back(), '\x1a');
    }
}

TEST(SourceReader, EditorViewSkipsDisplayLinesAndPadsTo103) {
    test::in_memory_editor editor("<LOCAL>/work/PAY.RPG");
    editor.add_line("     H");
    editor.add_line("==== a display line ====", true);
    editor.add_line("     X" + std::string(200, 'Q'));
    editor.add_line("     FINPUT   IP  F      80            DISK");
    test::member_run run;
    run.editor = editor.context();
    test::run_result r = run.run();
    ASSERT_EQ(r.diagnostics.size(), 2u);  // and 1026: the file is never read
    EXPECT_EQ(r.diagnostics[0].line, 2u);  // the display line takes no number
    EXPECT_EQ(r.diagnostics[1].number, 1026);
    EXPECT_EQ(r.outcome.code, 1);
}

}  // namespace
}  // namespace zelt
