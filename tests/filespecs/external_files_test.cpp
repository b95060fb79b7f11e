// Externally described files: record formats, fields and keys from the
// local host of these tests (tests/filespecs/host), the keywords that act
// on formats, device files, the format limits and the host failures.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "external/external_fields.hpp"
#include "filespecs/file_phase_support.hpp"
#include "host/host_test_support.hpp"
#include "specs/file_keywords.hpp"

namespace zelt {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using test::file_phase;
using test::fspec;

std::string kw(std::string_view keyword, std::string_view value,
               std::initializer_list<std::pair<int, std::string_view>> more = {}) {
    std::string line = fspec({{53, "K"}, {54, keyword}, {60, value}});
    for (const auto& [column, text] : more) {
        if (line.size() < column - 1 + text.size()) line.resize(column - 1 + text.size(), ' ');
        line.replace(static_cast<std::size_t>(column - 1), text.size(), text);
    }
    return line;
}

std::string ext(std::string_view name, std::string_view type_desig, std::string_view device,
                std::string_view rat = "") {
    return fspec({{7, name}, {15, type_desig}, {19, "E"}, {31, rat}, {40, device}});
}

std::vector<std::string> field_names(const dict_entry& record) {
    std::vector<std::string> names;
    for (field_descriptor* d = format_fields(record); d != nullptr; d = d->next) names.push_back(d->name);
    return names;
}

record_node* node_of(file_body& file, std::string_view format) {
    for (record_node* n = file.records; n != nullptr; n = n->next)
        if (n->record != nullptr && n->record->text() == format) return n;
    return nullptr;
}

class external_files : public ::testing::Test {
protected:
    void SetUp() override { f.use_local_host(); }
    file_phase f;
};

TEST_F(external_files, a_keyed_file_takes_its_key_from_the_host) {
    ASSERT_EQ(f.run({ext("CUSTMAST", "IF", "DISK", "K")}), 0);
    EXPECT_THAT(f.numbers(), IsEmpty());
    file_body& cust = f.file("CUSTMAST");
    EXPECT_STREQ(cust.library, "FLIB");  // resolved from *LIBL
    EXPECT_EQ(cust.key_field_count, 1);
    EXPECT_EQ(cust.keylen, 4);    // packed, 7 digits
    EXPECT_EQ(cust.keystart, 4);  // after the 3 bytes of REGION
    EXPECT_EQ(cust.reclen, 46);
    EXPECT_EQ(cust.infds_length, 528);
    EXPECT_NE(cust.allowed_ops & file_op_bit(FOP_READE), 0u);  // a keyed full-procedural input file

    dict_entry& rec = f.record("CUSTREC");
    EXPECT_EQ(rec.record().file, f.entry("CUSTMAST"));
    EXPECT_TRUE(rec.defined);
    EXPECT_TRUE(rec.record().extracted);
    EXPECT_STREQ(rec.record().description, "Customer record");
    EXPECT_THAT(field_names(rec), ElementsAre("REGION", "CUSTNO", "CUSTNAME", "BALANCE"));
    field_descriptor* custno = format_fields(rec)->next;
    EXPECT_EQ(custno->ext_format, xf_packed);
    EXPECT_EQ(custno->input_end, 7);
    EXPECT_EQ(custno->output_end, 7);
    key_field* key = format_keys(rec);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->field, custno);  // the key field is the field itself
    EXPECT_EQ(key->next, nullptr);
    EXPECT_EQ(f.rc().src.external_formats, 1);
}

TEST_F(external_files, renamed_and_ignored_formats) {
    ASSERT_EQ(f.run({ext("ORDERS", "IF", "DISK", "K"), kw("RENAME", "ORDLINE", {{19, "ORDLIN"}}),
                     kw("IGNORE", "", {{19, "ORDTXT"}})}),
              0);
    EXPECT_THAT(f.numbers(), IsEmpty());
    file_body& orders = f.file("ORDERS");
    dict_entry& renamed = f.record("ORDLINE");
    EXPECT_EQ(renamed.record().file, f.entry("ORDERS"));
    ASSERT_NE(renamed.record().extname, nullptr);
    EXPECT_EQ(renamed.record().extname->text(), "!ORDLIN");
    EXPECT_TRUE(renamed.record().extracted);
    EXPECT_THAT(field_names(renamed), ElementsAre("ORDNO", "LINENO", "QTY"));
    EXPECT_STREQ(renamed.record().description, "One order line");
    EXPECT_EQ(f.entry("ORDLIN"), nullptr);  // the host's name is no format of the program

    record_node* ignored = node_of(orders, "ORDTXT");
    ASSERT_NE(ignored, nullptr);
    EXPECT_EQ(ignored->ignored, 1);
    EXPECT_EQ(ignored->flag, 1);  // the host has it
    EXPECT_FALSE(ignored->record->record().extracted);
    EXPECT_EQ(format_fields(*ignored->record), nullptr);

    // The key of the first usable format: ORDLINE's two key fields.
    EXPECT_EQ(orders.key_field_count, 2);
    EXPECT_EQ(orders.keylen, 9);
    EXPECT_EQ(orders.keystart, 1);
    EXPECT_EQ(orders.reclen, 12);
    EXPECT_EQ(f.rc().src.external_formats, 2);  // the ignored format does not count
}

TEST_F(external_files, keyword_formats_the_host_does_not_have) {
    ASSERT_EQ(f.run({ext("ORDERS", "IF", "DISK"), kw("IGNORE", "", {{19, "NOSUCH"}}),
                     kw("RENAME", "NEWNAME", {{19, "NOTTHERE"}})}),
              0);
    EXPECT_THAT(f.numbers(), ElementsAre(151, 136));
    EXPECT_THAT(f.find(151)->text, HasSubstr("NOSUCH"));
    EXPECT_THAT(f.find(151)->text, HasSubstr("ORDERS"));
    EXPECT_EQ(f.find(151)->line, 2u);  // at the keyword that named it
    EXPECT_THAT(f.find(136)->text, HasSubstr("NOTTHERE"));
    EXPECT_EQ(f.find(136)->line, 3u);
    EXPECT_TRUE(f.record("NEWNAME").error);
    EXPECT_TRUE(f.record("NOSUCH").error);
}

TEST_F(external_files, a_display_file_with_a_subfile) {
    ASSERT_EQ(f.run({ext("SCREENS", "CF", "WORKSTN"), kw("SFILE", "LIST", {{47, "RRN"}})}), 0);
    EXPECT_THAT(f.numbers(), IsEmpty());
    file_body& scr = f.file("SCREENS");
    EXPECT_EQ(scr.reclen, 50);  // the device file's record length
    EXPECT_EQ(scr.yes_no_attr, 'Y');
    EXPECT_EQ(scr.yes_no_count, 40);
    EXPECT_EQ(scr.allowed_ops & file_allows_noind, 0u);
    uint32_t wanted = file_op_bit(FOP_EXFMT) | file_op_bit(FOP_CHAIN) | file_op_bit(FOP_UPDAT) |
                      file_op_bit(FOP_READC) | file_op_bit(FOP_WRITE) | file_op_bit(FOP_READ);
    EXPECT_EQ(scr.allowed_ops & wanted, wanted);
    EXPECT_EQ(scr.infds_length, 630);
    dict_entry& list = f.record("LIST");
    EXPECT_TRUE(list.record().subfile);
    EXPECT_EQ(list.record().sfile_recno, f.entry("RRN"));
    ASSERT_NE(scr.filec, nullptr);
    EXPECT_EQ(filec_record(*scr.filec), &list);
    EXPECT_EQ(filec_recno(*scr.filec), f.entry("RRN"));
    EXPECT_EQ(node_of(scr, "LIST")->flag, 1);
    EXPECT_EQ(f.rc().src.external_formats, 4);
}

TEST_F(external_files, a_subfile_format_the_host_does_not_have) {
    ASSERT_EQ(f.run({ext("SCREENS", "CF", "WORKSTN"), kw("SFILE", "NOSFL", {{47, "RRN"}})}), 0);
    EXPECT_THAT(f.numbers(), ElementsAre(130));
    EXPECT_THAT(f.seen[0].text, HasSubstr("NOSFL"));
    EXPECT_THAT(f.seen[0].text, HasSubstr("SCREENS"));
    EXPECT_TRUE(f.record("NOSFL").error);
}

TEST_F(external_files, start_line_fields) {
    ASSERT_EQ(f.run({ext("SCREENS", "CF", "WORKSTN"), kw("SLN", "LINE"), ext("PANEL", "CF", "WORKSTN"),
                     kw("SLN", "PLINE")}),
              0);
    EXPECT_THAT(f.numbers(), ElementsAre(95));  // PANEL has no format placed by the program
    EXPECT_EQ(f.find(95)->line, 3u);
    EXPECT_EQ(f.file("SCREENS").sln, f.entry("LINE"));
    EXPECT_TRUE(f.entry("LINE")->defined);
    EXPECT_EQ(f.file("PANEL").sln, nullptr);
    EXPECT_FALSE(f.entry("PLINE")->defined);
    // PANEL keeps its indicators out of the record area.
    EXPECT_EQ(f.file("PANEL").yes_no_attr, 'N');
    EXPECT_NE(f.file("PANEL").allowed_ops & file_allows_noind, 0u);
}

TEST_F(external_files, printer_files) {
    ASSERT_EQ(f.run({ext("REPORT", "O", "PRINTER"), ext("CUSTMAST", "O", "PRINTER")}), 0);
    // An externally described printer gets no default overflow indicator;
    // a database file is no printer file.
    EXPECT_THAT(f.numbers(), ElementsAre(149));
    EXPECT_EQ(f.find(149)->line, 2u);
    EXPECT_EQ(f.find(149)->start_column, 7);
    EXPECT_EQ(f.file("REPORT").reclen, 132);
    EXPECT_EQ(f.file("REPORT").oflow_index, 0);
    EXPECT_TRUE(f.record("DETAIL").record().extracted);
    EXPECT_TRUE(f.entry("CUSTMAST")->error);
    EXPECT_EQ(f.rc().src.external_formats, 0);  // formats of output files do not count
}

TEST_F(external_files, files_whose_formats_cannot_be_entered) {
    ASSERT_EQ(f.run({fspec({{7, "PRINTOUT"}, {15, "O"}, {19, "F"}, {25, "132"}, {33, "OF"}, {40, "PRINTER"}}),
                     ext("CLASH", "IF", "DISK"), ext("NOFMT", "IF", "DISK"), ext("NOWHERE", "IF", "DISK")}),
              0);
    EXPECT_THAT(f.numbers(), ElementsAre(211, 125, 171));
    EXPECT_THAT(f.seen[0].text, HasSubstr("PRINTOUT"));
    EXPECT_EQ(f.seen[0].line, 2u);
    EXPECT_TRUE(f.record("CLASHREC").record().extracted);
    EXPECT_EQ(f.entry("PRINTOUT")->kind, EK_FILE);
    EXPECT_TRUE(f.entry("NOFMT")->error);
    EXPECT_EQ(f.file("NOFMT").reclen, 9999);
    EXPECT_THAT(f.seen[2].text, HasSubstr("NOWHERE"));
    EXPECT_EQ(f.seen[2].start_column, 7);
}

TEST_F(external_files, a_key_above_127_bytes_widens_the_file_information) {
    ASSERT_EQ(f.run({ext("BIGKEY", "IF", "DISK", "K")}), 0);
    EXPECT_EQ(f.file("BIGKEY").keylen, 200);
    EXPECT_EQ(f.file("BIGKEY").infds_length, 600);
}

TEST_F(external_files, the_format_count_limit_of_all_record_descriptions) {
    f.rc().src.external_formats = 1295;
    ASSERT_EQ(f.run({ext("CUSTMAST", "IF", "DISK")}), 0);
    EXPECT_THAT(f.numbers(), ElementsAre(43));
    EXPECT_FALSE(f.record("CUSTREC").record().extracted);
    EXPECT_EQ(node_of(f.file("CUSTMAST"), "CUSTREC")->ignored, 1);
}

TEST(ExternalFormats, the_256th_input_format_of_the_run_is_not_used) {
    // 16 files of 16 formats each: the limit counts over all files.
    test::temp_tree tree;
    std::vector<std::string> lines;
    for (int file = 1; file <= 16; ++file) {
        std::string formats;
        for (int i = 1; i <= 16; ++i) {
            char name[8];
            std::snprintf(name, sizeof name, "F%03d", (file - 1) * 16 + i);
            if (i > 1) formats += ",";
            formats += std::string("{\"name\": \"") + name +
                       "\", \"fields\": [{\"name\": \"X\", \"type\": \"char\", \"length\": 1}]}";
        }
        std::string name = "MANY" + std::to_string(file);
        tree.file("root/MLIB/" + name + ".json", "{\"type\": \"PF\", \"formats\": [" + formats + "]}");
        lines.push_back(ext(name, "IF", "DISK"));
    }
    tree.file("zelt-host.json", R"({"host_root": "root", "library_list": ["MLIB"]})");
    file_phase f;
    f.use_local_host(tree.path("zelt-host.json").string());
    ASSERT_EQ(f.run(lines), 0);
    EXPECT_THAT(f.numbers(), ElementsAre(178));
    EXPECT_EQ(f.find(178)->line, 16u);
    EXPECT_TRUE(f.record("F255").record().extracted);
    EXPECT_FALSE(f.record("F256").record().extracted);
    EXPECT_EQ(f.rc().src.external_formats, 255);
}

// ---------------------------------------------------------------------
// Host failures

struct failure_case {
    const char* name;
    uint16_t check_code;   // the object check's return code
    uint16_t device_code;  // the device-file request's
    bool cache;
    int message;
    int result;  // 0: the run goes on
    friend void PrintTo(const failure_case& c, std::ostream* os) { *os << c.name; }
};

class host_failures : public ::testing::TestWithParam<failure_case> {};

TEST_P(host_failures, give_their_message_and_end_the_run_only_where_they_must) {
    const failure_case& c = GetParam();
    file_phase f;
    f.use_local_host();
    test::failing_host host(c.check_code, c.device_code, f.local_link());
    f.host = host.link();
    f.opt().cache = c.cache;
    int code = f.run({ext("REPORT", "O", "PRINTER"), ext("CUSTMAST", "IF", "DISK")});
    EXPECT_EQ(code, c.result);
    ASSERT_FALSE(f.seen.empty());
    EXPECT_EQ(f.seen[0].number, c.message);
    EXPECT_EQ(f.seen[0].line, 1u);
    if (c.result == 0) {
        EXPECT_TRUE(f.entry("REPORT")->error);
        EXPECT_EQ(f.seen.size(), c.device_code != 0 ? 1u : 2u);  // both files fail the object check
    } else {
        EXPECT_EQ(f.seen.size(), 1u);
        EXPECT_EQ(f.seen[0].start_column, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    codes, host_failures,
    ::testing::Values(failure_case{"file_not_found", 291, 0, false, 171, 0},
                      failure_case{"library_not_found", 292, 0, false, 234, 0},
                      failure_case{"not_a_file", 294, 0, false, 234, 0},
                      failure_case{"host_not_reachable", 32752, 0, false, 47, 8},
                      failure_case{"connection_lost", 32753, 0, false, 47, 8},
                      failure_case{"unusable_description", 1002, 0, false, 48, 8},
                      failure_case{"any_other_code", 288, 0, false, 48, 8},
                      failure_case{"not_reachable_with_cache_is_not_found", 32752, 0, true, 171, 0},
                      failure_case{"unusable_with_cache_is_not_found", 1002, 0, true, 171, 0},
                      failure_case{"device_information_fails", 0, 1002, false, 48, 8},
                      failure_case{"device_information_fails_with_cache", 0, 1002, true, 171, 0}),
    [](const ::testing::TestParamInfo<failure_case>& info) { return std::string(info.param.name); });

TEST(HostFailures, an_unusable_description_on_the_host_ends_the_run_with_result_8) {
    file_phase f;
    f.use_local_host();
    EXPECT_EQ(f.run({ext("BROKEN", "IF", "DISK")}), 8);
    EXPECT_THAT(f.numbers(), ElementsAre(48));
}

TEST(HostFailures, a_whole_run_ends_with_result_8_and_the_message_in_the_events_file) {
    test::failing_host host(32752, 0, nullptr);
    test::run_result r = test::run_with_host({ext("CUSTMAST", "IF", "DISK", "K")}, host.link());
    EXPECT_EQ(r.outcome.code, 8);
    EXPECT_FALSE(r.outcome.completed);
    EXPECT_THAT(r.events, HasSubstr("GRP0047"));
}

TEST(HostFailures, without_any_host_a_file_is_only_not_found) {
    test::member_run run;
    run.lines({ext("CUSTMAST", "IF", "DISK", "K"), ext("CUSTINQ", "CF", "WORKSTN")});
    test::run_result r = run.run();
    EXPECT_TRUE(r.outcome.completed);
    EXPECT_EQ(r.count(171), 2);
    EXPECT_NE(r.outcome.code, 8);
}

TEST(HostFailures, a_whole_run_with_the_local_host_finds_the_formats) {
    test::member_run run;
    run.host_project = test::filespec_host_project();
    // The fields whose names are longer than six characters are renamed.
    run.lines({ext("CUSTMAST", "IF", "DISK", "K"), ext("SCREENS", "CF", "WORKSTN"),
               kw("SFILE", "LIST", {{47, "RRN"}}), test::spec('I', {{7, "CUSTREC"}}),
               test::spec('I', {{21, "CUSTNAME"}, {53, "CUSNAM"}}), test::spec('I', {{21, "BALANCE"}, {53, "BALNCE"}})});
    test::run_result r = run.run();
    EXPECT_EQ(run.host_error, "");
    EXPECT_TRUE(r.outcome.completed);
    EXPECT_EQ(r.count(171), 0);
    // The specifications are clean; the program is not complete, which the
    // checks of the whole program say: fields and formats it does not use,
    // a file it does not read, the record number field it does not define,
    // a display file it does not both read and write, no way to end.
    std::vector<int> numbers;
    for (const diagnostic& d : r.diagnostics) numbers.push_back(d.number);
    EXPECT_EQ(numbers, (std::vector<int>{875, 875, 875, 1026, 926, 926, 926, 873, 1024, 863}));
}

}  // namespace
}  // namespace zelt
