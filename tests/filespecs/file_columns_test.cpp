// The columns of F statements and the checks across them, for
// program-described files (no host needed).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "filespecs/file_phase_support.hpp"

namespace zelt {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using test::file_phase;
using test::fspec;

std::string disk(std::string_view name, std::string_view type_desig) {
    return fspec({{7, name}, {15, type_desig}, {19, "F"}, {26, "80"}, {40, "DISK"}});
}
std::string printer(std::string_view name) {
    return fspec({{7, name}, {15, "O"}, {19, "F"}, {25, "132"}, {40, "PRINTER"}});
}

struct column_case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<int> numbers;  // every message of the phase, in order
    std::function<void(file_phase&)> check;
    friend void PrintTo(const column_case& c, std::ostream* os) { *os << c.name; }
};

class file_columns : public ::testing::TestWithParam<column_case> {};

TEST_P(file_columns, are_checked_and_corrected) {
    const column_case& c = GetParam();
    file_phase f;
    ASSERT_EQ(f.run(c.lines), 0);
    EXPECT_THAT(f.numbers(), ElementsAreArray(c.numbers));
    if (c.check) c.check(f);
}

INSTANTIATE_TEST_SUITE_P(
    edge_cases, file_columns,
    ::testing::Values(
        column_case{"two_primary_files",
                    {disk("FILEA", "IP"), disk("FILEB", "IP")},
                    {114},
                    [](file_phase& f) {
                        EXPECT_EQ(f.file("FILEB").desig, FD_SECONDARY);
                        EXPECT_EQ(f.rc().specs.files.primary, f.entry("FILEA"));
                        EXPECT_TRUE(f.rc().specs.files.has_primary);
                        EXPECT_EQ(f.find(114)->line, 2u);
                        EXPECT_EQ(f.find(114)->start_column, 16);
                    }},
        column_case{"a_secondary_file_first_in_the_list_becomes_primary",
                    {disk("FULL", "IF"), disk("SECOND", "IS"), disk("THIRD", "IS")},
                    {91},
                    [](file_phase& f) {
                        EXPECT_THAT(f.file_list(), ElementsAre("SECOND", "THIRD", "FULL"));
                        EXPECT_EQ(f.file("SECOND").desig, FD_PRIMARY);
                        EXPECT_EQ(f.find(91)->line, 2u);  // at the file's own statement
                    }},
        column_case{"the_file_list_is_in_processing_order",
                    {disk("FULL", "IF"), disk("SEC1", "IS"), disk("PRIM", "IP"), disk("SEC2", "IS"),
                     disk("FULL2", "UF")},
                    {},
                    [](file_phase& f) {
                        EXPECT_THAT(f.file_list(), ElementsAre("PRIM", "SEC1", "SEC2", "FULL", "FULL2"));
                    }},
        column_case{"an_update_printer_file_becomes_output",
                    {fspec({{7, "REPORT"}, {15, "U"}, {19, "F"}, {25, "132"}, {40, "PRINTER"}})},
                    {119, 232},
                    [](file_phase& f) {
                        EXPECT_THAT(f.find(119)->text, HasSubstr("type O"));
                        EXPECT_EQ(f.find(119)->start_column, 15);
                        EXPECT_EQ(f.file("REPORT").type, FT_OUTPUT);
                        EXPECT_EQ(f.file("REPORT").form_length, 66);
                        EXPECT_EQ(f.file("REPORT").overflow_line, 60);
                    }},
        column_case{"an_update_workstation_file_becomes_combined",
                    {fspec({{7, "SCREEN"}, {15, "UF"}, {19, "F"}, {26, "80"}, {40, "WORKSTN"}})},
                    {119},
                    [](file_phase& f) {
                        EXPECT_THAT(f.find(119)->text, HasSubstr("type C"));
                        EXPECT_EQ(f.file("SCREEN").type, FT_COMBINED);
                        EXPECT_EQ(f.file("SCREEN").infds_length, 630);
                    }},
        column_case{"a_blank_file_name_without_k_is_checked_against_the_scratch_entry",
                    {fspec({{15, "IF"}, {19, "F"}, {26, "80"}, {40, "DISKX"}, {53, "X"}})},
                    {138, 207, 80},  // column 53 is reported once
                    [](file_phase& f) {
                        EXPECT_TRUE(f.file_list().empty());
                        EXPECT_EQ(f.rc().specs.files.files, 0);
                        EXPECT_EQ(f.find(207)->start_column, 7);
                        EXPECT_EQ(f.find(207)->end_column, 14);
                    }},
        column_case{"a_k_statement_before_any_file",
                    {fspec({{53, "K"}, {54, "INFDS"}, {60, "DS1"}}), disk("FILEA", "IF")},
                    {85},
                    [](file_phase& f) {
                        EXPECT_EQ(f.find(85)->start_column, 53);
                        EXPECT_EQ(f.file("FILEA").infds, nullptr);  // the keyword went to the scratch entry
                    }},
        column_case{"key_start_10_length_5_record_12",
                    {fspec({{7, "KEYED"}, {15, "IF"}, {19, "F"}, {26, "12"}, {30, "5"}, {31, "A"}, {32, "I"},
                            {37, "10"}, {40, "DISK"}})},
                    {110},
                    [](file_phase& f) {
                        EXPECT_EQ(f.file("KEYED").keylen, 3);
                        EXPECT_EQ(f.file("KEYED").keystart, 10);
                        EXPECT_EQ(f.find(110)->start_column, 29);
                    }},
        column_case{"a_key_start_beyond_the_record",
                    {fspec({{7, "KEYED"}, {15, "IF"}, {19, "F"}, {26, "12"}, {30, "5"}, {31, "A"}, {32, "I"},
                            {37, "20"}, {40, "DISK"}})},
                    {88},
                    [](file_phase& f) { EXPECT_EQ(f.file("KEYED").keystart, 1); }},
        column_case{"two_printers_without_overflow_indicators_get_oa_and_ob",
                    {printer("LIST1"), printer("LIST2")},
                    {232, 232},
                    [](file_phase& f) {
                        ASSERT_EQ(f.seen.size(), 2u);
                        EXPECT_THAT(f.seen[0].text, HasSubstr("OA"));
                        EXPECT_THAT(f.seen[1].text, HasSubstr("OB"));
                        EXPECT_EQ(f.seen[0].line, 1u);
                        EXPECT_EQ(f.seen[1].line, 2u);
                        EXPECT_EQ(f.seen[1].start_column, 33);
                        EXPECT_EQ(f.file("LIST1").oflow_index, 119);
                        EXPECT_EQ(f.file("LIST2").oflow_index, 120);
                        EXPECT_TRUE(f.file("LIST2").default_overflow);
                        dict_entry* ob = f.entry("OB");
                        ASSERT_NE(ob, nullptr);
                        EXPECT_TRUE(ob->defined);
                        EXPECT_EQ(ob->seq, 2u);
                    }},
        column_case{"a_coded_overflow_indicator_is_not_replaced",
                    {fspec({{7, "LIST1"}, {15, "O"}, {19, "F"}, {25, "132"}, {33, "OA"}, {40, "PRINTER"}}),
                     printer("LIST2")},
                    {232},
                    [](file_phase& f) {
                        EXPECT_EQ(f.file("LIST1").oflow_index, 119);
                        EXPECT_FALSE(f.file("LIST1").default_overflow);
                        EXPECT_EQ(f.file("LIST2").oflow_index, 120);
                        EXPECT_EQ(f.rc().dict.indicators[119].def_bits & 1, 1);
                    }},
        column_case{"overflow_indicators_refused",
                    {fspec({{7, "LIST1"}, {15, "O"}, {19, "F"}, {25, "132"}, {33, "OV"}, {40, "PRINTER"}}),
                     fspec({{7, "LIST2"}, {15, "O"}, {19, "F"}, {25, "132"}, {33, "OV"}, {40, "PRINTER"}}),
                     fspec({{7, "LIST3"}, {15, "O"}, {19, "F"}, {25, "132"}, {33, "L1"}, {40, "PRINTER"}}),
                     fspec({{7, "DISKOUT"}, {15, "O"}, {19, "F"}, {26, "80"}, {33, "OB"}, {40, "DISK"}})},
                    {103, 81, 177, 232, 232},
                    [](file_phase& f) {
                        EXPECT_EQ(f.file("DISKOUT").oflow_index, 0);
                        // OB is given back by the DISK file, but it has an entry: the
                        // defaults are OA and OC.
                        EXPECT_FALSE(f.entry("OB")->defined);
                        EXPECT_EQ(f.file("LIST2").oflow_index, 119);
                        EXPECT_EQ(f.file("LIST3").oflow_index, 121);
                    }},
        column_case{"record_address_file_with_organization_t_and_no_key_length",
                    {fspec({{7, "RAF"}, {15, "IR"}, {19, "F"}, {27, "3"}, {32, "T"}, {39, "E"}, {40, "DISK"}})},
                    {147},
                    [](file_phase& f) {
                        EXPECT_EQ(f.file("RAF").keylen, 3);
                        EXPECT_EQ(f.find(147)->start_column, 29);
                    }},
        column_case{"record_address_file_with_organization_t_and_no_lengths",
                    {fspec({{7, "RAF"}, {15, "IR"}, {19, "F"}, {32, "T"}, {39, "E"}, {40, "DISK"}})},
                    {183, 147, 76},  // 183 once, though two checks find it
                    [](file_phase& f) {
                        EXPECT_EQ(f.file("RAF").keylen, 4);
                        EXPECT_EQ(f.file("RAF").reclen, 9999);
                    }},
        column_case{"record_address_file_with_organization_t_and_key_length_5",
                    {fspec({{7, "RAF"}, {15, "IR"}, {19, "F"}, {27, "4"}, {30, "5"}, {32, "T"}, {39, "E"},
                            {40, "DISK"}})},
                    {154},
                    [](file_phase& f) { EXPECT_EQ(f.file("RAF").keylen, 4); }},
        column_case{"organization_t_on_a_table_file",
                    {fspec({{7, "TAB"}, {15, "IT"}, {19, "F"}, {26, "80"}, {32, "T"}, {39, "E"}, {40, "DISK"}})},
                    {167},
                    [](file_phase& f) { EXPECT_EQ(f.file("TAB").org, FO_NONE); }},
        column_case{"a_second_record_address_file",
                    {fspec({{7, "RAF1"}, {15, "IR"}, {19, "F"}, {27, "3"}, {32, "T"}, {39, "E"}, {40, "DISK"}}),
                     fspec({{7, "RAF2"}, {15, "UR"}, {19, "F"}, {27, "3"}, {32, "T"}, {39, "E"}, {40, "DISK"}})},
                    {147, 100, 235, 147},
                    [](file_phase& f) {
                        EXPECT_TRUE(f.entry("RAF2")->error);
                        EXPECT_EQ(f.file("RAF2").type, FT_INPUT);
                        EXPECT_THAT(f.file_list(), ElementsAre("RAF1"));
                    }},
        column_case{"an_externally_described_record_address_file_is_refused",
                    {fspec({{7, "RAFE"}, {15, "IR"}, {19, "E"}, {39, "E"}, {40, "DISK"}}),
                     fspec({{7, "RAF2"}, {15, "IR"}, {19, "F"}, {27, "3"}, {32, "T"}, {39, "E"}, {40, "DISK"}})},
                    {220, 77, 204, 147},  // and the second one is the program's record-address file
                    [](file_phase& f) { EXPECT_TRUE(f.entry("RAFE")->error); }},
        column_case{"invalid_values_take_their_defaults",
                    {fspec({{7, "ODD"}, {15, "X"}, {17, "X"}, {18, "X"}, {19, "X"}, {26, "80"}, {28, "X"}, {32, "X"},
                            {39, "X"}, {40, "TAPE"}, {66, "X"}})},
                    {80, 72, 73, 74, 75, 132, 169, 79, 82},
                    [](file_phase& f) {
                        file_body& b = f.file("ODD");
                        EXPECT_EQ(b.device, DEV_DISK);
                        EXPECT_EQ(b.type, FT_OUTPUT);  // column 16 is blank
                        EXPECT_EQ(b.format, FF_INTERNAL);
                    }},
        column_case{"sequence_entries",
                    {fspec({{7, "PRIM"}, {15, "IP"}, {18, "A"}, {19, "F"}, {26, "80"}, {40, "DISK"}}),
                     fspec({{7, "SEC"}, {15, "IS"}, {18, "D"}, {19, "F"}, {26, "80"}, {40, "DISK"}}),
                     fspec({{7, "FULL"}, {15, "IF"}, {18, "A"}, {19, "F"}, {26, "80"}, {40, "DISK"}})},
                    {115, 112},
                    [](file_phase& f) {
                        EXPECT_EQ(f.file("SEC").seq, FS_ASCENDING);
                        EXPECT_EQ(f.file("FULL").seq, FS_NONE);
                    }},
        column_case{"output_designation_routine_and_blank_columns",
                    {fspec({{7, "OUT"}, {15, "OP"}, {19, "F"}, {21, "12"}, {26, "80"}, {40, "DISK"},
                            {54, "ROUTIN"}, {68, "X"}})},
                    {106, 148, 83, 83},
                    [](file_phase& f) {
                        EXPECT_EQ(f.file("OUT").desig, FD_NONE);
                        EXPECT_EQ(f.seen[2].start_column, 20);
                        EXPECT_EQ(f.seen[3].start_column, 67);
                    }},
        column_case{"special_files",
                    {fspec({{7, "SPEC1"}, {15, "IF"}, {19, "F"}, {26, "80"}, {40, "SPECIAL"}, {53, "K"}}),
                     fspec({{7, "SPEC2"}, {15, "IR"}, {19, "F"}, {26, "80"}, {40, "SPECIAL"}, {54, "ROUT2"}})},
                    {176, 135, 113},
                    [](file_phase& f) {
                        EXPECT_TRUE(f.entry("SPEC1")->error);  // no routine name
                        EXPECT_STREQ(f.file("SPEC2").labexit, "ROUT2");
                        EXPECT_EQ(f.file("SPEC2").desig, FD_FULLPROC);
                    }},
        column_case{"file_conditions",
                    {fspec({{7, "PRIM"}, {15, "IP"}, {19, "F"}, {26, "80"}, {40, "DISK"}, {71, "UC"}}),
                     fspec({{7, "TAB"}, {15, "IT"}, {19, "F"}, {26, "80"}, {39, "E"}, {40, "DISK"}, {71, "U3"}}),
                     fspec({{7, "FULL"}, {15, "IF"}, {19, "F"}, {26, "80"}, {40, "DISK"}, {71, "UC"}}),
                     fspec({{7, "BAD"}, {15, "IF"}, {19, "F"}, {26, "80"}, {40, "DISK"}, {71, "U9"}})},
                    {146, 140, 84},
                    [](file_phase& f) {
                        EXPECT_EQ(f.file("PRIM").useropen, FC_NONE);
                        EXPECT_EQ(f.file("TAB").extind, 156);  // U3
                        EXPECT_TRUE(f.entry("U3")->used);
                        EXPECT_EQ(f.file("FULL").useropen, FC_USEROPEN);
                    }},
        column_case{"names_that_cannot_be_files",
                    {disk("FILEA", "IF"), disk("FILEA", "IF"), disk("UDATE", "IF"), disk("PAGE", "IF"),
                     disk("1FILE", "IF")},
                    {92, 213, 208, 213, 71},
                    [](file_phase& f) {
                        EXPECT_THAT(f.seen[1].text, HasSubstr("UDATE"));
                        EXPECT_THAT(f.file_list(), ElementsAre("FILEA"));
                        EXPECT_EQ(f.rc().specs.files.files, 1);
                    }},
        column_case{"extension_codes_and_file_addition",
                    {fspec({{7, "TAB"}, {15, "IT"}, {19, "F"}, {26, "80"}, {40, "DISK"}}),
                     fspec({{7, "FULL"}, {15, "IF"}, {19, "F"}, {26, "80"}, {39, "E"}, {40, "DISK"}}),
                     fspec({{7, "LINES"}, {15, "IF"}, {19, "F"}, {26, "80"}, {39, "L"}, {40, "DISK"}}),
                     fspec({{7, "TAPE"}, {15, "IF"}, {19, "F"}, {26, "80"}, {40, "SEQ"}, {66, "A"}})},
                    {193, 194, 210, 94},
                    [](file_phase& f) {
                        EXPECT_EQ(f.file("TAB").ext, FX_EXTENSION);
                        EXPECT_EQ(f.file("TAPE").adduno, FAU_NONE);
                    }},
        column_case{"record_length_zero_and_an_input_file_without_designation",
                    {fspec({{7, "NOLEN"}, {15, "I"}, {19, "F"}, {40, "DISK"}})},
                    {76, 153},
                    [](file_phase& f) {
                        EXPECT_EQ(f.file("NOLEN").reclen, 9999);
                        EXPECT_EQ(f.file("NOLEN").desig, FD_FULLPROC);
                    }}),
    [](const ::testing::TestParamInfo<column_case>& info) { return std::string(info.param.name); });

TEST(FileLimits, the_51st_file_is_reported_once_and_every_later_file_is_in_error) {
    std::vector<std::string> lines;
    for (int i = 1; i <= 52; ++i) lines.push_back(disk("F" + std::to_string(i), "IF"));
    file_phase f;
    ASSERT_EQ(f.run(lines), 0);
    EXPECT_THAT(f.numbers(), ElementsAre(96));
    EXPECT_EQ(f.find(96)->line, 51u);
    EXPECT_FALSE(f.entry("F50")->error);
    EXPECT_TRUE(f.entry("F51")->error);
    EXPECT_TRUE(f.entry("F52")->error);
    EXPECT_EQ(f.file_list().size(), 50u);
}

TEST(FileLimits, the_ninth_printer_is_reported_once) {
    std::vector<std::string> lines;
    for (int i = 1; i <= 10; ++i)
        lines.push_back(fspec({{7, "P" + std::to_string(i)}, {15, "O"}, {19, "F"}, {25, "132"},
                               {33, i < 8 ? "0" + std::to_string(i) : std::to_string(i + 10)}, {40, "PRINTER"}}));
    file_phase f;
    ASSERT_EQ(f.run(lines), 0);
    EXPECT_THAT(f.numbers(), ElementsAre(122));
    EXPECT_EQ(f.find(122)->line, 9u);
    EXPECT_FALSE(f.entry("P8")->error);
    EXPECT_TRUE(f.entry("P9")->error);
    EXPECT_TRUE(f.entry("P10")->error);
}

TEST(FileColumns, portability_flags_with_saaflag) {
    file_phase f;
    f.opt().saaflag = true;
    ASSERT_EQ(f.run({fspec({{7, "RAF"}, {15, "IR"}, {19, "F"}, {32, "T"}, {39, "E"}, {40, "DISK"}}),
                     fspec({{7, "SCREEN"}, {15, "CF"}, {19, "F"}, {26, "80"}, {40, "WORKSTN"}})}),
              0);
    // 183 and 1148 once each, though two checks find them.
    EXPECT_THAT(f.numbers(), ElementsAre(183, 1148, 147, 76, 1125));
}

TEST(FileColumns, file_information_length) {
    file_phase f;
    ASSERT_EQ(f.run({disk("PLAIN", "IF"),
                     fspec({{7, "KEYED"}, {15, "IF"}, {19, "F"}, {25, "200"}, {28, "L"}, {29, "50"}, {31, "A"},
                            {32, "I"}, {38, "1"}, {40, "DISK"}})}),
              0);
    EXPECT_EQ(f.file("PLAIN").infds_length, 528);
    EXPECT_EQ(f.file("KEYED").infds_length, 528);  // a key of 50 is not above 127
}

}  // namespace
}  // namespace zelt
