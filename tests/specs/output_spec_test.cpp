// The output specification as relational diagnostics and the
// cross-reference see it: the records of the output stream a member leaves
// behind, the dictionary entries it defines and marks, and the messages
// that depend on what other phases left (EXCPT operations, arrays, fields).
// The column-by-column messages are in the annotated end-to-end cases
// (tests/cases/output_*).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "external/external_fields.hpp"
#include "specs/edit_codes.hpp"
#include "specs/output_phase_support.hpp"

namespace zelt {
namespace {

using test::ospec;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::string control = ospec('H', {});
const std::string input_file = ospec('F', {{7, "INPUT"}, {15, "IP"}, {19, "F"}, {26, "80"}, {40, "DISK"}});
const std::string report_file =
    ospec('F', {{7, "REPORT"}, {15, "O"}, {19, "F"}, {25, "132"}, {33, "OF"}, {40, "PRINTER"}});

std::vector<std::string> program(std::initializer_list<std::string> output) {
    std::vector<std::string> lines = {control, input_file, report_file};
    lines.insert(lines.end(), output);
    return lines;
}

constexpr int row_1p = 127;
constexpr int row_of = 124;
constexpr int row_oa = 119;

TEST(OutputStream, RecordGroupWithItsLines) {
    test::output_phase p;
    ASSERT_EQ(p.run(program({
                  ospec('O', {{7, "REPORT"}, {15, "H"}, {17, "2"}, {19, "01"}, {24, "1P"}}),
                  ospec('O', {{14, "OR"}, {24, "OF"}}),
                  ospec('O', {{32, "PAGE"}, {42, "80"}}),
                  ospec('O', {{7, "REPORT"}, {15, "D"}, {16, "F"}, {18, "1"}, {23, "N01"}}),
                  ospec('O', {{42, "+5"}, {45, "'TOTAL'"}}),
                  ospec('O', {{32, "AMOUNT"}, {38, "J"}, {39, "B"}, {41, "-12"}}),
                  ospec('O', {{7, "REPORT"}, {15, "T"}, {17, "1"}, {24, "L1"}}),
              })),
              0);
    EXPECT_THAT(p.numbers(), IsEmpty());

    auto records = p.records();
    ASSERT_EQ(records.size(), 3u);
    const output_record_line& heading = records[0];
    EXPECT_EQ(heading.stmt, 4u);
    EXPECT_EQ(heading.group, OG_DETAIL);
    EXPECT_EQ(heading.file_or_format, p.entry("REPORT"));
    // A printer line that gives some spacing has the others 0.
    EXPECT_EQ(heading.space_before, 2);
    EXPECT_EQ(heading.space_after, 0);
    EXPECT_EQ(heading.skip_before, 1);
    EXPECT_EQ(heading.skip_after, 0);
    EXPECT_EQ(heading.indicators[0].row, row_1p);
    EXPECT_GE(heading.sequence, 300);

    auto or_lines = p.and_or_lines();
    ASSERT_EQ(or_lines.size(), 1u);
    EXPECT_TRUE(or_lines[0].is_or);
    EXPECT_EQ(or_lines[0].group, OG_DETAIL_OVERFLOW);  // the file's own overflow indicator
    EXPECT_EQ(or_lines[0].indicators[0].row, row_of);
    // Without spacing of its own an OR line takes the record's.
    EXPECT_EQ(or_lines[0].space_before, 2);
    EXPECT_EQ(or_lines[0].skip_before, 1);

    const output_record_line& detail = records[1];
    EXPECT_EQ(detail.fetch_release, 1);
    EXPECT_TRUE(detail.indicators[0].negated);
    EXPECT_EQ(detail.indicators[0].row, 1);
    EXPECT_EQ(detail.space_after, 1);
    EXPECT_GT(detail.sequence, heading.sequence);
    EXPECT_EQ(records[2].group, OG_TOTAL);

    auto fields = p.fields();
    ASSERT_EQ(fields.size(), 3u);
    // PAGE without an edit code is edited with Z.
    EXPECT_EQ(fields[0].entry, p.entry("PAGE"));
    EXPECT_EQ(fields[0].edit_code, EC_Z);
    EXPECT_EQ(fields[0].end_position, 80);
    EXPECT_EQ(fields[0].end_code, OEP_ABSOLUTE);
    EXPECT_TRUE(fields[0].program_described);
    EXPECT_TRUE(p.entry("PAGE")->used);
    // A constant placed relative to the field before it.
    ASSERT_NE(fields[1].constant, nullptr);
    EXPECT_EQ(fields[1].constant->text(), "'TOTAL'");
    EXPECT_EQ(fields[1].end_code, OEP_PLUS);
    EXPECT_EQ(fields[1].end_position, 5);
    EXPECT_EQ(fields[1].entry, nullptr);
    EXPECT_EQ(fields[2].edit_code, edit_code_index('J'));
    EXPECT_TRUE(fields[2].blank_after);
    EXPECT_EQ(fields[2].end_code, OEP_MINUS);
    EXPECT_EQ(fields[2].end_position, 12);
    for (const output_field_line& f : fields) EXPECT_EQ(f.error, 0);
}

TEST(OutputStream, AnAndLineAfterAFieldLineRefusesItsRecord) {
    test::output_phase p;
    p.run(program({
        ospec('O', {{7, "REPORT"}, {15, "D"}, {18, "1"}, {24, "01"}}),
        ospec('O', {{32, "LINE"}, {42, "80"}}),
        ospec('O', {{14, "AND"}, {24, "02"}}),
        ospec('O', {{32, "LINE"}, {42, "90"}}),
    }));
    EXPECT_THAT(p.numbers_on(6), ElementsAre(758));
    auto records = p.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].error, 1);
    ASSERT_EQ(p.and_or_lines().size(), 1u);
    EXPECT_EQ(p.and_or_lines()[0].error, 1);
    // The later lines of the record are refused with it, without messages.
    ASSERT_EQ(p.fields().size(), 2u);
    EXPECT_EQ(p.fields()[1].error, 1);
}

TEST(OutputStream, SkipValues) {
    struct skip_case {
        const char* text;
        int16_t value;
        std::vector<int> messages;
    } cases[] = {
        {"01", 1, {}},   {" 9", 9, {}},   {"99", 99, {}},    {"A0", 100, {}},   {"A9", 109, {}},
        {"B0", 110, {}}, {"B2", 112, {}}, {"B3", 0, {737}}, {"00", 0, {737}}, {"C1", 0, {737}},
        {"1 ", 0, {737}},
    };
    for (const skip_case& c : cases) {
        SCOPED_TRACE(c.text);
        test::output_phase p;
        p.run(program({ospec('O', {{7, "REPORT"}, {15, "D"}, {21, c.text}, {24, "01"}})}));
        EXPECT_EQ(p.numbers(), c.messages);
        ASSERT_EQ(p.records().size(), 1u);
        EXPECT_EQ(p.records()[0].skip_after, c.value);
    }
}

TEST(OutputStream, SkipsBeyondTheFormLengthOfALineCounterStatement) {
    for (bool line_counter : {false, true}) {
        test::output_phase p;
        p.before_output = [&](run_context& rc) {
            if (!line_counter) return;
            file_body& fb = qlookup(rc, "REPORT")->file();
            fb.form_length = 40;
            fb.line_counter_stmt = 3;
        };
        p.run(program({ospec('O', {{7, "REPORT"}, {15, "D"}, {19, "41"}, {24, "01"}}),
                       ospec('O', {{7, "REPORT"}, {15, "D"}, {19, "40"}, {24, "01"}})}));
        EXPECT_EQ(p.numbers_on(4), line_counter ? std::vector<int>{731} : std::vector<int>{});
        EXPECT_THAT(p.numbers_on(5), IsEmpty());
    }
}

TEST(OutputStream, ExceptionNamesAgainstTheCalculations) {
    test::output_phase p;
    dict_entry* unnamed = nullptr;
    p.before_output = [&](run_context& rc) {
        // What the calculation scanner leaves for EXCPT PRTLIN and a bare EXCPT.
        dict_entry* named = dict_find_or_add(rc, "PRTLIN", EK_EXCPT);
        named->excpt().calc_mark = 1;
        unnamed = dict_find_or_add(rc, "", 0, EK_EXCPT);
        unnamed->excpt().unnamed = 1;
        unnamed->excpt().calc_mark = 1;
    };
    p.run(program({
        ospec('O', {{7, "REPORT"}, {15, "E"}, {18, "1"}, {32, "PRTLIN"}}),
        ospec('O', {{7, "REPORT"}, {15, "E"}, {18, "1"}}),
        ospec('O', {{7, "REPORT"}, {15, "E"}, {18, "1"}, {24, "OF"}, {32, "OFLINE"}}),
        ospec('O', {{7, "REPORT"}, {15, "E"}, {18, "1"}, {24, "01"}}),
        ospec('O', {{7, "REPORT"}, {15, "E"}, {18, "1"}, {24, "02"}, {32, "NOCALC"}}),
    }));
    EXPECT_THAT(p.seen.size(), 1u);
    EXPECT_THAT(p.numbers_on(8), ElementsAre(790));
    auto records = p.records();
    ASSERT_EQ(records.size(), 5u);

    dict_entry* prtlin = p.entry("PRTLIN");
    EXPECT_EQ(records[0].excpt, prtlin);
    EXPECT_TRUE(prtlin->defined);
    EXPECT_EQ(prtlin->seq, 4u);
    EXPECT_EQ(prtlin->def_column, 31);
    EXPECT_EQ(prtlin->excpt().ocount, 1);

    // Both lines without a name share the calculations' unnamed entry.
    EXPECT_EQ(records[1].excpt, unnamed);
    EXPECT_EQ(records[3].excpt, unnamed);
    EXPECT_EQ(unnamed->excpt().ocount, 2);

    // An overflow-conditioned exception needs no EXCPT operation; it is
    // counted apart.
    dict_entry* ofline = p.entry("OFLINE");
    ASSERT_NE(ofline, nullptr);
    EXPECT_EQ(ofline->kind, EK_EXCPT);
    EXPECT_EQ(records[2].excpt, ofline);
    EXPECT_EQ(records[2].group, OG_EXCEPTION_OVERFLOW);
    EXPECT_EQ(ofline->excpt().ocount2, 1);

    EXPECT_EQ(records[4].excpt, nullptr);  // refused by 790
}

TEST(OutputStream, ExceptionNameThatIsAnotherName) {
    test::output_phase p;
    p.before_output = [](run_context& rc) {
        dict_entry* f = dict_find_or_add(rc, "TOTAL", EK_FIELD);
        f->defined = true;
    };
    p.run(program({ospec('O', {{7, "REPORT"}, {15, "E"}, {18, "1"}, {32, "TOTAL"}})}));
    EXPECT_THAT(p.numbers(), ElementsAre(800));
    ASSERT_EQ(p.records().size(), 1u);
    EXPECT_EQ(p.records()[0].error, 1);
    EXPECT_EQ(p.records()[0].error_bits & ORE_EXCPT, ORE_EXCPT);
}

TEST(OutputStream, ImplicitOverflowLineOfADefaultOverflowIndicator) {
    test::output_phase p;
    p.run({control, input_file,
           ospec('F', {{7, "LIST"}, {15, "O"}, {19, "F"}, {25, "132"}, {40, "PRINTER"}}),
           ospec('F', {{7, "SPARE"}, {15, "O"}, {19, "F"}, {25, "132"}, {40, "PRINTER"}}),
           ospec('O', {{7, "LIST"}, {15, "D"}, {18, "1"}, {24, "01"}})});
    // Only the overflow indicators the file statements were given by default.
    EXPECT_THAT(p.numbers(), ElementsAre(232, 232));
    auto records = p.records();
    ASSERT_EQ(records.size(), 2u);  // the unused printer gets none
    const output_record_line& implicit = records[1];
    EXPECT_GT(implicit.stmt, copy_block);
    EXPECT_EQ(implicit.file_or_format, p.entry("LIST"));
    EXPECT_EQ(implicit.indicators[0].row, row_oa);
    EXPECT_EQ(implicit.group, OG_DETAIL_OVERFLOW);
    EXPECT_EQ(implicit.skip_after, 1);
    EXPECT_EQ(implicit.space_before, 0);
    EXPECT_EQ(implicit.error, 0);
}

TEST(OutputStream, ArrayElements) {
    test::output_phase p;
    p.before_output = [](run_context& rc) {
        dict_entry* arr = dict_find_or_add(rc, "ARR", EK_FIELD);
        arr->defined = true;
        field_body& f = arr->field();
        f.fldtype = FLD_ARRAY;
        f.dtatype = DT_CHARACTER;
        f.leng = 3;
        f.array = new_array_desc(rc);
        f.array->dims = 1;
        f.array->elems[0] = 5;
        dict_entry* text = dict_find_or_add(rc, "TX", EK_FIELD);
        text->defined = true;
        text->field().dtatype = DT_CHARACTER;
        text->field().leng = 4;
    };
    p.run(program({
        ospec('O', {{7, "REPORT"}, {15, "D"}, {18, "1"}}),
        ospec('O', {{32, "ARR,3"}, {42, "10"}}),
        ospec('O', {{32, "ARR,9"}, {42, "20"}}),
        ospec('O', {{32, "ARR,N"}, {42, "30"}}),
        ospec('O', {{32, "ARR,TX"}, {42, "40"}}),
        ospec('O', {{32, "ARR"}, {42, "60"}}),
        ospec('O', {{32, "*IN,50"}, {42, "70"}}),
    }));
    EXPECT_THAT(p.numbers_on(4), IsEmpty());
    EXPECT_THAT(p.numbers_on(5), IsEmpty());
    EXPECT_THAT(p.numbers_on(6), ElementsAre(768));
    EXPECT_THAT(p.numbers_on(7), IsEmpty());  // N is not defined yet: checked later
    EXPECT_THAT(p.numbers_on(8), ElementsAre(769));
    auto fields = p.fields();
    ASSERT_EQ(fields.size(), 6u);
    ASSERT_NE(fields[0].index[0], nullptr);
    EXPECT_EQ(fields[0].index[0]->text(), "3");
    EXPECT_EQ(fields[1].index[0], p.rc().dict.lit_one);  // the index becomes 1
    EXPECT_EQ(fields[3].error_bits & OFE_INDEX, OFE_INDEX);
    EXPECT_EQ(fields[4].index[0], nullptr);
    // A constant index of *IN marks its indicator referenced through *IN.
    EXPECT_NE(p.rc().dict.indicators[50].state & ind_state_in_ref, 0u);
}

TEST(OutputStream, BlankAfterOnFieldsTheProgramCannotClear) {
    test::output_phase p;
    p.before_output = [](run_context& rc) {
        dict_entry* look = dict_find_or_add(rc, "LOOK", EK_FIELD);
        look->defined = true;
        look->field().lookahead = true;
    };
    p.run(program({
        ospec('O', {{7, "REPORT"}, {15, "D"}, {18, "1"}}),
        ospec('O', {{32, "LOOK"}, {39, "B"}, {42, "10"}}),
        ospec('O', {{32, "UDATE"}, {39, "B"}, {42, "20"}}),
        ospec('O', {{32, "FREE"}, {39, "B"}, {42, "30"}}),
    }));
    EXPECT_THAT(p.numbers_on(5), ElementsAre(775));
    EXPECT_THAT(p.numbers_on(6), ElementsAre(811));
    EXPECT_THAT(p.numbers_on(7), IsEmpty());
    auto fields = p.fields();
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_FALSE(fields[0].blank_after);
    EXPECT_FALSE(fields[1].blank_after);
    EXPECT_TRUE(fields[2].blank_after);
}

TEST(OutputStream, FormatNameLine) {
    test::output_phase p;
    p.run({control, input_file, ospec('F', {{7, "WS"}, {15, "CF"}, {19, "F"}, {26, "80"}, {40, "WORKSTN"}}),
           ospec('O', {{7, "WS"}, {15, "D"}}), ospec('O', {{40, "K  6"}, {45, "'SCREEN'"}}),
           ospec('O', {{32, "FIELD"}, {42, "10"}})});
    EXPECT_THAT(p.numbers(), IsEmpty());
    auto fields = p.fields();
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_TRUE(fields[0].format_name_line);
    EXPECT_EQ(fields[0].end_position, 6);
    ASSERT_NE(fields[0].constant, nullptr);
    EXPECT_EQ(fields[0].constant->text(), "'SCREEN'");
    EXPECT_FALSE(fields[1].format_name_line);
}

// ---------------------------------------------------------------------
// Externally described records

const std::string printer_list = ospec('F', {{7, "PRTLIST"}, {15, "O"}, {19, "E"}, {40, "PRINTER"}});

TEST(OutputExternal, RecordWithoutFieldLinesWritesEveryOutputField) {
    test::output_phase p;
    p.use_local_host();
    ASSERT_EQ(p.run({control, printer_list, ospec('O', {{7, "DETAIL"}, {15, "D"}, {24, "01"}})}), 0);
    EXPECT_THAT(p.numbers(), IsEmpty());
    auto items = p.stream();
    ASSERT_GE(items.size(), 4u);
    const auto* record = std::get_if<output_record_line>(&items[0]);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->file_or_format, p.entry("DETAIL"));
    EXPECT_EQ(record->generated, 0);

    struct want {
        const char* name;
        int32_t end;
        uint8_t format;
    } fields[] = {{"CUSTNO", 7, 0}, {"CUSTNM", 37, 0}, {"BALANC", 43, 1}};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(fields[i].name);
        const auto* f = std::get_if<output_field_line>(&items[i + 1]);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->generated);
        EXPECT_FALSE(f->program_described);
        EXPECT_EQ(f->entry, p.entry(fields[i].name));
        EXPECT_EQ(f->end_position, fields[i].end);
        EXPECT_EQ(f->data_format, fields[i].format);
        EXPECT_GT(f->stmt, copy_block);  // a generated line
        EXPECT_EQ(f->error, 0);
    }
    // The fields of a printer format are the program's, as the format says.
    dict_entry* balance = p.entry("BALANC");
    ASSERT_NE(balance, nullptr);
    EXPECT_TRUE(balance->defined);
    EXPECT_TRUE(balance->used);
    EXPECT_EQ(balance->field().dtatype, DT_NUMERIC);
    EXPECT_EQ(balance->field().leng, 11);
    EXPECT_EQ(balance->field().decd, 2);
    EXPECT_EQ(balance->field().byteleng, 6);
    EXPECT_TRUE(balance->field().autofield);
    EXPECT_EQ(balance->field().generating_file, p.entry("PRTLIST"));
}

TEST(OutputExternal, ExtractedFormatsAtTheEndOfThePhase) {
    test::output_phase p;
    p.use_local_host();
    p.run({control, ospec('F', {{7, "CUSTMAST"}, {15, "IF"}, {19, "E"}, {31, "K"}, {40, "DISK"}}), printer_list});
    EXPECT_THAT(p.numbers(), IsEmpty());
    std::vector<std::pair<std::string, int>> lists;
    for (const output_record_line& r : p.records()) {
        EXPECT_EQ(r.group, OG_EXCEPTION);
        lists.emplace_back(std::string(r.file_or_format->text()), r.generated);
    }
    // A database format has both lists; printer formats only their output.
    EXPECT_THAT(lists, ElementsAre(std::pair<std::string, int>{"CUSTREC", 1}, std::pair<std::string, int>{"CUSTREC", 2},
                                   std::pair<std::string, int>{"HEADER", 2}, std::pair<std::string, int>{"DETAIL", 2},
                                   std::pair<std::string, int>{"LONGER", 2}));
    dict_entry* title = p.entry("TITLE");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->defined);
    EXPECT_EQ(title->field().leng, 30);
}

TEST(OutputExternal, FieldLinesNameFieldsOfTheFormat) {
    test::output_phase p;
    p.use_local_host();
    p.run({control, printer_list, ospec('O', {{7, "DETAIL"}, {15, "D"}}),
           ospec('O', {{32, "CUSTNO"}, {39, "B"}}),      // 4
           ospec('O', {{32, "CUSTNO"}}),                 // 5: named already
           ospec('O', {{32, "OTHER"}}),                  // 6: not in the format
           ospec('O', {{32, "CUSTNM"}, {38, "1"}, {42, "20"}, {44, "P"}, {45, "'X'"}}),  // 7
           ospec('O', {{32, "*PLACE"}}),                 // 8
           ospec('O', {{32, "*ALL"}}),                   // 9: not first
           ospec('O', {{32, "BALANC"}, {24, "OF"}})});   // 10
    EXPECT_THAT(p.numbers_on(4), IsEmpty());
    EXPECT_THAT(p.numbers_on(5), ElementsAre(816));
    EXPECT_THAT(p.numbers_on(6), ElementsAre(793));
    EXPECT_THAT(p.numbers_on(7), ElementsAre(813, 795, 814, 815));
    EXPECT_THAT(p.numbers_on(8), ElementsAre(794));
    EXPECT_THAT(p.numbers_on(9), ElementsAre(796));
    EXPECT_THAT(p.numbers_on(10), ElementsAre(812));
    auto fields = p.fields();
    // Only the named fields are written, then the extracted formats.
    ASSERT_GE(fields.size(), 7u);
    EXPECT_EQ(fields[0].entry, p.entry("CUSTNO"));
    EXPECT_TRUE(fields[0].blank_after);
    EXPECT_FALSE(fields[0].generated);
    EXPECT_EQ(fields[0].end_position, 7);
    EXPECT_EQ(fields[3].entry, p.entry("CUSTNM"));
    EXPECT_EQ(fields[3].error, 0);
}

TEST(OutputExternal, AllWritesEveryFieldUnderItsIndicators) {
    test::output_phase p;
    p.use_local_host();
    p.run({control, printer_list, ospec('O', {{7, "DETAIL"}, {15, "D"}}), ospec('O', {{24, "02"}, {32, "*ALL"}})});
    EXPECT_THAT(p.numbers(), IsEmpty());
    auto items = p.stream();
    ASSERT_GE(items.size(), 5u);
    const auto* all = std::get_if<output_field_line>(&items[1]);
    ASSERT_NE(all, nullptr);
    EXPECT_FALSE(all->generated);
    for (std::size_t i = 2; i < 5; ++i) {
        const auto* f = std::get_if<output_field_line>(&items[i]);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(f->generated);
        EXPECT_EQ(f->indicators[0].row, 2);
    }
    // No second generation when the record closes.
    EXPECT_NE(std::get_if<output_record_line>(&items[5]), nullptr);
}

TEST(OutputExternal, ProgramFieldsThatDifferFromTheFormat) {
    test::output_phase p;
    p.use_local_host();
    p.before_output = [](run_context& rc) {
        auto define = [&](const char* name, uint8_t type, int32_t length, uint8_t decimals) {
            dict_entry* e = dict_find_or_add(rc, name, EK_FIELD);
            e->defined = true;
            e->field().dtatype = type;
            e->field().leng = length;
            e->field().decd = decimals;
        };
        define("CUSTNO", DT_CHARACTER, 7, 0);
        define("CUSTNM", DT_CHARACTER, 20, 0);
        define("BALANC", DT_NUMERIC, 11, 0);
    };
    p.run({control, printer_list, ospec('O', {{7, "DETAIL"}, {15, "D"}})});
    // Reported at the record line whose fields they are.
    EXPECT_THAT(p.numbers_on(3), ElementsAre(760, 754, 763));
    auto fields = p.fields();
    ASSERT_GE(fields.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(fields[i].error, 1);
}

TEST(OutputExternal, FieldNamesLongerThanTheProgramsNames) {
    test::output_phase p;
    p.use_local_host();
    p.run({control, printer_list, ospec('O', {{7, "LONGER"}, {15, "D"}})});
    ASSERT_THAT(p.numbers_on(3), ElementsAre(761));
    EXPECT_NE(p.seen[0].text.find("CUSTOMERNO"), std::string::npos);
}

TEST(OutputExternal, DisplayFileOptionIndicatorsAndOutputFields) {
    test::output_phase p;
    p.use_local_host();
    p.run({control, ospec('F', {{7, "SCREEN"}, {15, "CF"}, {19, "E"}, {40, "WORKSTN"}}),
           ospec('O', {{7, "PROMPT"}, {15, "D"}})});
    EXPECT_THAT(p.numbers(), IsEmpty());
    auto items = p.stream();
    std::vector<std::string> names;
    for (std::size_t i = 1; i < items.size(); ++i) {
        const auto* f = std::get_if<output_field_line>(&items[i]);
        if (f == nullptr) break;
        names.emplace_back(f->entry != nullptr ? f->entry->text() : "");
    }
    // The indicator area is in the record: *IN03 is indicator 03. The
    // input-only field is not written.
    EXPECT_THAT(names, ElementsAre("03", "MSG", "SHOWNO"));
}

TEST(OutputExternal, AddAndDeleteAgainstTheFile) {
    test::output_phase p;
    p.use_local_host();
    p.run({control, ospec('F', {{7, "CUSTMAST"}, {15, "UF"}, {19, "E"}, {31, "K"}, {40, "DISK"}}),
           ospec('O', {{7, "CUSTREC"}, {15, "D"}, {16, "DEL"}}),
           ospec('O', {{7, "CUSTREC"}, {15, "D"}, {16, "ADD"}}),
           ospec('O', {{7, "CUSTREC"}, {15, "D"}, {16, "DEL"}, {19, "01"}}),
           ospec('O', {{7, "CUSTREC"}, {15, "D"}, {16, "F"}, {18, "1"}})});
    EXPECT_THAT(p.numbers_on(3), IsEmpty());
    EXPECT_THAT(p.numbers_on(4), ElementsAre(789));
    EXPECT_THAT(p.numbers_on(5), ElementsAre(806));
    EXPECT_THAT(p.numbers_on(6), ElementsAre(807, 806));
    auto records = p.records();
    ASSERT_GE(records.size(), 4u);
    EXPECT_EQ(records[0].add_del, 1);
    EXPECT_EQ(records[1].add_del, 0);
    EXPECT_NE(p.entry("CUSTMAST")->file().used_ops & file_op_bit(FOP_DELET), 0u);
}

TEST(OutputExternal, GeneratedLinesAreListedWithTheirExternalForm) {
    test::member_run run;
    run.host_project = test::output_host_project();
    run.listing = true;
    run.lines({control, printer_list, test::program_end, ospec('O', {{7, "HEADER"}, {15, "H"}, {24, "1P"}})});
    test::run_result r = run.run();
    // Only the notes that the formats DETAIL and LONGER are not used.
    ASSERT_EQ(r.diagnostics.size(), 2u);
    EXPECT_EQ(r.diagnostics[0].number, 926);
    EXPECT_EQ(r.diagnostics[1].number, 926);
    EXPECT_EQ(r.outcome.code, 9);
    // Columns 1-5 ("EXT  ") stand where the listing shows the sequence area.
    std::size_t at = r.listing.find("  100001  O                         PAGENO     4");
    ASSERT_NE(at, std::string::npos) << r.listing;
    std::size_t end = r.listing.find('\n', at);
    std::string line = r.listing.substr(at, end - at);
    EXPECT_NE(line.find("EXT"), std::string::npos) << line;
    EXPECT_NE(r.listing.find("  100002  O                         TITLE     34"), std::string::npos);
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

TEST(OutputPortability, ReleaseAndLongEditWordsAreFlagged) {
    test::output_phase p;
    p.before_output = [](run_context& rc) { rc.opt.saaflag = true; };
    std::string piece = "'" + std::string(24, ' ') + "-";
    std::string more = std::string(25, '&') + "-";
    p.run({control, input_file,
           ospec('F', {{7, "WS"}, {15, "CF"}, {19, "F"}, {26, "80"}, {40, "WORKSTN"}}),
           ospec('F', {{53, "K"}, {54, "NUM"}, {65, "5"}}),
           ospec('O', {{7, "WS"}, {15, "D"}, {16, "R"}}),
           ospec('O', {{32, "AMOUNT"}, {42, "90"}, {45, piece}}),
           ospec('O', {{45, more}}),
           ospec('O', {{45, more}}),
           ospec('O', {{45, more}}),
           ospec('O', {{45, more}}),
           ospec('O', {{45, "&&&&'"}})});
    // The release, the continued literal and the edit word it makes.
    EXPECT_THAT(p.numbers_on(5), ElementsAre(1141));
    EXPECT_THAT(p.numbers_on(6), ElementsAre(1133));
    EXPECT_THAT(p.numbers_on(11), ElementsAre(1142, 1124));  // 24 digit positions, 128 characters
    auto fields = p.fields();
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].stmt, 6u);
    EXPECT_EQ(fields[0].error, 0);
    ASSERT_EQ(p.records().size(), 1u);
    EXPECT_EQ(p.records()[0].fetch_release, 2);
}

}  // namespace
}  // namespace zelt
