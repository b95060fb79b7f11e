// The local host answering from DDS source members: where it finds them,
// the exact records it answers for each kind of file, a member it cannot
// compile, the same answers once frozen into a JSON description, and the
// cache that compiles a member once while it is unchanged.
#include <gtest/gtest.h>
#include <utime.h>

#include <cstring>
#include <ctime>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "host/dds_cache.hpp"
#include "host/file_descriptions.hpp"
#include "host/local_host.h"
#include "host_test_support.hpp"

namespace zelt::test {
namespace {

using zelt::host::field_description;
using zelt::host::file_description;
using zelt::host::format_description;

constexpr uint16_t file_request[4] = {1, 1, HRQ_CHECK_FILE, 1};

std::filesystem::path dds_root() { return std::filesystem::path(ZELT_TEST_DIR) / "host/data/dds"; }

session_ptr open_dds_host() { return open_session(dds_root().string(), {"DDSLIB", "REFLIB"}, "TESTHOST"); }

std::string trimmed(const char* text, std::size_t size) {
    std::string s(text, strnlen(text, size));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

const char* const fixture_files[] = {"CUSTMAST", "ORDHDR", "TYPES",    "CUSTL1",  "CUSTL2", "ORDHIST",
                                     "ORDJOIN",  "ORDLIN", "CUSTINQ", "MENU",    "CUSTLIST", "FLDREF"};

// Everything the verifier can be told about a file, request by request.
struct answers {
    uint16_t code = 0;
    HrqObjectInfo info{};
    std::vector<std::string> formats;
    std::vector<std::vector<std::string>> fields, keys;
    HrqDeviceInfo device{};
};

answers answers_for(HrqSession* s, const std::string& object) {
    answers a;
    std::string check = object + "(*)";
    a.code = HrqCheckObject(s, "", check.c_str(), file_request, &a.info, 0);
    if (a.code != HRQ_RC_OK) return a;
    std::string lib = trimmed(a.info.library, 10), name = trimmed(a.info.name, 10);
    bool device = (a.info.attributes & HRQ_ATTR_DEVICE_FILE) != 0;
    std::string qualified = lib + "/" + name;
    a.formats = request_records(s, qualified + (device ? " RCDNAME(**********)" : " RCDNAME(*)"));
    for (const std::string& f : a.formats) {
        std::string format = f.substr(0, f.find('\0'));
        a.fields.push_back(request_records(s, qualified + " RCDNAME(" + format + ") FLDNAME(*)"));
        a.keys.push_back(request_records(s, qualified + " RCDNAME(" + format + ") FLDNAME(*) FLDTYPE(*KEY)"));
    }
    if (device) {
        char device_name[21];
        std::snprintf(device_name, sizeof device_name, "%-10.10s%-10.10s", name.c_str(), lib.c_str());
        EXPECT_EQ(HrqDeviceFileInfo(s, "", device_name, &a.device, 0), HRQ_RC_OK) << object;
    }
    return a;
}

// The description the answers make, as the describe command reads it back.
file_description description_of(const answers& a) {
    file_description d;
    d.attribute = trimmed(a.info.attribute, 10);
    d.text = trimmed(a.info.text, 50);
    d.attributes = a.info.attributes;
    for (std::size_t i = 0; i < a.formats.size(); ++i) {
        format_description f = host::decode_format_record(a.formats[i]);
        for (const std::string& r : a.fields[i]) f.fields.push_back(host::decode_field_record(r));
        for (const std::string& r : a.keys[i]) {
            uint16_t count = 0, length = 0;
            f.keys.push_back(host::decode_key_record(r, count, length));
            f.key_length = length;
        }
        d.formats.push_back(std::move(f));
    }
    if ((a.info.attributes & HRQ_ATTR_DEVICE_FILE) != 0) {
        d.record_length = a.device.record_length;
        d.indicators_in_record = a.device.indicators_in_record;
    }
    return d;
}

int16_t s16(const std::string& r, std::size_t at) {
    int16_t v;
    std::memcpy(&v, r.data() + at, 2);
    return v;
}
std::string name_of(const std::string& record) { return trimmed(record.data(), 10); }

// One field record, as the tables below write it.
struct field_row {
    const char* name;
    int16_t type;
    uint16_t length, decimals;
    int16_t in, out;
    char usage;
    const char* text;
};

void expect_fields(const std::vector<std::string>& records, std::initializer_list<field_row> rows) {
    ASSERT_EQ(records.size(), rows.size());
    std::size_t i = 0;
    for (const field_row& row : rows) {
        const std::string& r = records[i++];
        SCOPED_TRACE(row.name);
        EXPECT_EQ(name_of(r), row.name);
        EXPECT_EQ(s16(r, 78), row.type);
        EXPECT_EQ(static_cast<uint16_t>(s16(r, 74)), row.length);
        EXPECT_EQ(static_cast<uint16_t>(s16(r, 76)), row.decimals);
        EXPECT_EQ(s16(r, 80), row.in);
        EXPECT_EQ(s16(r, 82), row.out);
        EXPECT_EQ(r[22], row.usage);
        EXPECT_EQ(std::string(r.data() + 23), row.text);
    }
}

class dds_host : public ::testing::Test {
protected:
    session_ptr session = open_dds_host();
    HrqSession* s() { return session.get(); }
    std::vector<std::string> fields(const std::string& file, const std::string& format, bool device = false) {
        return request_records(s(), "*LIBL/" + file + " RCDNAME(" + format + ") FLDNAME(" +
                                        (device ? "**********" : "*") + ")");
    }
    std::vector<std::string> keys(const std::string& file, const std::string& format) {
        return request_records(s(), "*LIBL/" + file + " RCDNAME(" + format + ") FLDNAME(*) FLDTYPE(*KEY)");
    }
};

TEST_F(dds_host, object_checks_find_members_in_the_source_files_of_the_library_list) {
    struct check_case {
        const char* path;
        uint16_t code;
        const char* library;
        uint32_t attributes;
        const char* attribute;
        const char* text;
    } cases[] = {
        {"*LIBL/CUSTMAST", 0, "DDSLIB", HRQ_ATTR_KEYED, "PF", ""},
        {"*LIBL/ORDHDR", 0, "DDSLIB", HRQ_ATTR_KEYED, "PF", "Order headers"},  // the text of "ORDHDR-Order headers.PF"
        {"*LIBL/CUSTL1", 0, "DDSLIB", HRQ_ATTR_KEYED | HRQ_ATTR_LOGICAL, "LF", ""},  // custl1.lf
        {"*LIBL/ORDLIN", 0, "DDSLIB", HRQ_ATTR_KEYED, "PF", ""},  // no source type: its content tells
        {"*LIBL/ORDJOIN", 0, "DDSLIB", HRQ_ATTR_KEYED | HRQ_ATTR_LOGICAL, "LF", ""},
        {"*LIBL/TYPES", 0, "DDSLIB", 0, "PF", ""},
        {"*LIBL/CUSTINQ", 0, "DDSLIB", HRQ_ATTR_DISPLAY, "DSPF", ""},
        {"*LIBL/CUSTLIST", 0, "DDSLIB", HRQ_ATTR_PRINTER, "PRTF", ""},
        {"*LIBL/FLDREF", 0, "REFLIB", 0, "PF", ""},  // in the second library of the list
        {"REFLIB/FLDREF", 0, "REFLIB", 0, "PF", ""},
        {"DDSLIB/FLDREF", HRQ_RC_OBJECT_NOT_FOUND, "", 0, "", ""},
        {"*LIBL/QDDSSRC", 0, "DDSLIB", HRQ_ATTR_SOURCE_FILE, "PF-SRC", "Source file"},
        {"*LIBL/BROKEN", HRQ_RC_OBJECT_NOT_FOUND, "", 0, "", ""},
        {"*LIBL/NOFILE", HRQ_RC_OBJECT_NOT_FOUND, "", 0, "", ""},
        {"NOLIB/CUSTMAST", HRQ_RC_LIBRARY_NOT_FOUND, "", 0, "", ""},
    };
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.path);
        HrqObjectInfo info{};
        std::string path = std::string(c.path) + "(*)";
        EXPECT_EQ(HrqCheckObject(s(), "", path.c_str(), file_request, &info, 0), c.code);
        if (c.code != HRQ_RC_OK) continue;
        EXPECT_EQ(trimmed(info.library, 10), c.library);
        EXPECT_EQ(info.attributes & ~HRQ_ATTR_KEYED & ~HRQ_ATTR_LOGICAL & ~HRQ_ATTR_DEVICE_FILE & ~HRQ_ATTR_SOURCE_FILE, 0u);
        EXPECT_EQ(info.attributes, c.attributes);
        EXPECT_EQ(trimmed(info.attribute, 10), c.attribute);
        EXPECT_EQ(trimmed(info.text, 50), c.text);
    }
}

TEST_F(dds_host, a_reference_chain_across_two_libraries) {
    // CUSTMAST refers to FLDREF of the second library (REF), with a longer
    // length (+2), other decimals (-2) and a format-qualified REFFLD.
    expect_fields(fields("CUSTMAST", "CUSTREC"), {
        {"CUSTNO", 2, 7, 0, 0, 0, 'B', "Customer number"},
        {"CUSTNAME", 4, 30, 0, 7, 7, 'B', "Customer name"},  // COLHDG('Customer' 'name')
        {"CITY", 4, 20, 0, 37, 37, 'B', "City"},
        {"BALANCE", 3, 11, 2, 57, 57, 'B', "Amount"},
        {"CREDIT", 3, 5, 0, 63, 63, 'B', "Amount"},
        {"STATUS", 4, 1, 0, 66, 66, 'B', ""},
    });
    auto records = fields("CUSTMAST", "CUSTREC");
    EXPECT_EQ(trimmed(records[2].data() + 11, 10), "CUST_CITY");  // ALIAS
    EXPECT_EQ(trimmed(records[5].data() + 11, 10), "");  // ALIAS(STATUS_CODE) is longer than a second name can be
    // ORDHDR refers to CUSTMAST, which refers to FLDREF.
    expect_fields(fields("ORDHDR", "ORDHDRR"), {
        {"ORDNO", 3, 7, 0, 0, 0, 'B', "Order number"},
        {"ORDCUST", 2, 7, 0, 4, 4, 'B', "Customer number"},
        {"ORDAMT", 3, 11, 2, 11, 11, 'B', "Amount"},
        {"ORDDATE", 11, 10, 0, 17, 17, 'B', ""},
        {"SHIPDATE", 11, 8, 0, 27, 27, 'B', ""},  // DATFMT(*MDY)
        {"ORDTIME", 12, 8, 0, 35, 35, 'B', ""},
        {"ORDSTAMP", 13, 26, 0, 43, 43, 'B', ""},
    });
    EXPECT_EQ(fields("ORDHDR", "ORDHDRR")[6][99], 0x04);  // ALWNULL
    // The member without a source type refers to the member named "ORDHDR-Order headers.PF".
    expect_fields(fields("ORDLIN", "ORDLINR"), {
        {"ORDNO", 3, 7, 0, 0, 0, 'B', "Order number"},
        {"LINENO", 2, 3, 0, 4, 4, 'B', ""},
        {"ITEM", 4, 15, 0, 7, 7, 'B', ""},
        {"QTY", 3, 5, 0, 22, 22, 'B', "Quantity ordered"},  // past column 80 is not read
    });
    auto k = keys("CUSTMAST", "CUSTREC");
    ASSERT_EQ(k.size(), 1u);
    EXPECT_EQ(name_of(k[0]), "CUSTNO");
    EXPECT_EQ(s16(k[0], 80), 1);
    EXPECT_EQ(s16(k[0], 82), 7);
}

TEST_F(dds_host, packed_binary_and_float_fields_at_the_lengths_where_their_bytes_change) {
    auto records = fields("TYPES", "TYPESR");
    struct expected {
        const char* name;
        int16_t type;
        uint16_t length, decimals;
        uint8_t flags;
        int16_t in;
    } want[] = {
        {"PACK7", 3, 7, 2, 0, 0},   {"PACK8", 3, 8, 0, 0, 4},    // 7 digits: 4 bytes; 8: 5
        {"BIN4", 0, 4, 0, 0, 9},    {"BIN5", 0, 5, 0, 0, 11},    // 4 digits: 2 bytes; 5: 4
        {"BIN9", 0, 9, 2, 0, 15},   {"BIN10", 0, 10, 0, 0, 19},  // 9 digits: 4 bytes; 10: 8
        {"FLT9", 1, 9, 3, 0, 27},   {"FLT10", 1, 10, 0, 0, 31},  // 9 digits: 4 bytes; 10: 8
        {"ZONED", 2, 5, 1, 0, 39},  {"DFTPACK", 3, 5, 0, 0, 44}, // decimals and no type: packed
        {"HEX", 6, 4, 0, 0, 47},    {"VCHAR", 4, 20, 0, 2, 51},  // VARLEN: 2 bytes more
        {"NCHAR", 4, 5, 0, 4, 73},  {"GRAPH", 5, 6, 0, 0, 78},   // ALWNULL; graphic: 2 bytes a character
        {"VGRAPH", 5, 6, 0, 2, 90}, {"OPEN", 4, 8, 0, 0, 104},
    };
    ASSERT_EQ(records.size(), std::size(want));
    for (std::size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(name_of(records[i]), want[i].name);
        EXPECT_EQ(s16(records[i], 78), want[i].type);
        EXPECT_EQ(s16(records[i], 74), want[i].length);
        EXPECT_EQ(s16(records[i], 76), want[i].decimals);
        EXPECT_EQ(static_cast<uint8_t>(records[i][99]), want[i].flags);
        EXPECT_EQ(s16(records[i], 80), want[i].in);
    }
}

TEST_F(dds_host, logical_files_over_a_physical_file) {
    // CUSTL1 lists no fields: those of CUSTMAST; its keys are descending and signed.
    EXPECT_EQ(fields("CUSTL1", "CUSTREC"), fields("CUSTMAST", "CUSTREC"));
    auto k = keys("CUSTL1", "CUSTREC");
    ASSERT_EQ(k.size(), 2u);
    EXPECT_EQ(name_of(k[0]), "BALANCE");
    EXPECT_EQ(static_cast<uint16_t>(s16(k[0], 96)), 0x8000);
    EXPECT_EQ(name_of(k[1]), "CUSTNO");
    EXPECT_EQ(static_cast<uint16_t>(s16(k[1], 96)), 0x4000);
    EXPECT_EQ(s16(k[0], 80), 2);
    EXPECT_EQ(s16(k[0], 82), 6 + 7);  // the key length: packed 11 digits and zoned 7

    // CUSTL2 selects, renames and concatenates.
    expect_fields(fields("CUSTL2", "CUSTR2"), {
        {"CITY", 4, 20, 0, 0, 0, 'B', "City"},
        {"NAME", 4, 30, 0, 20, 20, 'B', "Customer name"},
        {"NUMBER", 2, 7, 0, 50, 50, 'B', "Customer number"},
        {"BALANCE", 2, 11, 2, 57, 57, 'B', "Amount"},  // packed in the physical file, zoned here
        {"CITYNAME", 4, 50, 0, 68, 68, 'I', ""},
    });
    k = keys("CUSTL2", "CUSTR2");
    ASSERT_EQ(k.size(), 3u);
    EXPECT_EQ(static_cast<uint16_t>(s16(k[0], 96)), 0x8000);
    EXPECT_EQ(static_cast<uint16_t>(s16(k[1], 96)), 0x8000);
    EXPECT_EQ(static_cast<uint16_t>(s16(k[2], 96)), 0x2000);

    // A join logical file and a physical file that shares another's format.
    expect_fields(fields("ORDJOIN", "ORDJOINR"), {
        {"ORDNO", 3, 7, 0, 0, 0, 'B', "Order number"},
        {"ORDCUST", 2, 7, 0, 4, 4, 'B', "Customer number"},
        {"LINENO", 2, 3, 0, 11, 11, 'B', ""},
        {"QTY", 2, 7, 0, 14, 14, 'B', "Quantity ordered"},  // packed in ORDLIN, zoned here
    });
    EXPECT_EQ(fields("ORDHIST", "ORDHDRR"), fields("ORDHDR", "ORDHDRR"));
    EXPECT_EQ(keys("ORDHIST", "ORDHDRR").size(), 2u);
}

TEST_F(dds_host, a_display_file_with_a_subfile_and_its_indicators_in_the_record_area) {
    auto formats = request_records(s(), "*LIBL/CUSTINQ RCDNAME(**********)");
    struct expected {
        const char* name;
        const char* kind;
        uint8_t flag1;
    } want[] = {{"PROMPT", "RECORD", 0}, {"CUSTSFL", "SFL", 0},     {"CUSTCTL", "SFLCTL", 0},
                {"MSGSFL", "SFLMSG", 0}, {"WINDOW1", "USRDFN", 0}, {"LINES", "RECORD", 1}};
    ASSERT_EQ(formats.size(), std::size(want));
    for (std::size_t i = 0; i < formats.size(); ++i) {
        format_description f = host::decode_format_record(formats[i]);
        EXPECT_EQ(f.name, want[i].name);
        EXPECT_EQ(f.kind, want[i].kind);
        EXPECT_EQ(f.flag1, want[i].flag1);
    }
    EXPECT_EQ(host::decode_format_record(formats[0]).text, "Ask for a customer");

    // The file's command keys CA03 and CF12, the option indicators 40 and
    // 41 and ERRMSG's indicator 40: in the buffers, before the fields.
    expect_fields(fields("CUSTINQ", "PROMPT", true), {
        {"*IN03", 4, 1, 0, 0, -1, 'I', ""},
        {"*IN12", 4, 1, 0, 1, -1, 'I', ""},
        {"*IN40", 4, 1, 0, 2, 0, 'B', ""},
        {"*IN41", 4, 1, 0, -1, 1, 'O', ""},
        {"CUSTNO", 2, 7, 0, 3, -1, 'I', "Customer number"},
        {"MSG", 4, 40, 0, -1, 2, 'O', ""},
    });
    expect_fields(fields("CUSTINQ", "CUSTSFL", true), {
        {"*IN03", 4, 1, 0, 0, -1, 'I', ""},
        {"*IN12", 4, 1, 0, 1, -1, 'I', ""},
        {"*IN50", 4, 1, 0, -1, 0, 'O', ""},
        {"SCUSTNO", 2, 7, 0, -1, 1, 'O', "Customer number"},
        {"SNAME", 4, 30, 0, -1, 8, 'O', "Customer name"},
        {"SBAL", 2, 11, 2, -1, 38, 'O', "Amount"},  // the packed field referred to is zoned on the screen
        {"SEL", 4, 1, 0, 2, 49, 'B', ""},
    });
    auto control = fields("CUSTINQ", "CUSTCTL", true);
    std::vector<std::string> names;
    for (const std::string& r : control) names.push_back(name_of(r));
    EXPECT_EQ(names, (std::vector<std::string>{"*IN03", "*IN12", "*IN30", "*IN31", "*IN32", "*IN33", "*IN25", "RRN"}));
    EXPECT_EQ(control[7][22], 'H');
    auto messages = fields("CUSTINQ", "MSGSFL", true);
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(s16(messages[2], 74), 4);   // SFLMSGKEY
    EXPECT_EQ(s16(messages[3], 74), 10);  // SFLPGMQ

    HrqDeviceInfo info{};
    ASSERT_EQ(HrqDeviceFileInfo(s(), "", "CUSTINQ   *LIBL     ", &info, 0), HRQ_RC_OK);
    EXPECT_EQ(info.record_length, 78);  // the longest buffer: the output buffer of LINES
    EXPECT_EQ(info.indicators_in_record, 'Y');
    EXPECT_EQ(info.indicator_count, 99u);
}

TEST_F(dds_host, a_display_file_with_indara_and_a_printer_file) {
    expect_fields(fields("MENU", "MENU", true), {
        {"CHOICE", 2, 2, 0, 0, -1, 'I', ""},
        {"NAME", 4, 10, 0, 2, 0, 'B', ""},
        {"DIGITS", 4, 5, 0, 12, 10, 'B', ""},  // D without decimal positions: characters
        {"AMOUNT", 2, 5, 2, 17, 15, 'B', ""},  // N with decimal positions: a number
    });
    HrqDeviceInfo info{};
    ASSERT_EQ(HrqDeviceFileInfo(s(), "", "MENU      DDSLIB    ", &info, 0), HRQ_RC_OK);
    EXPECT_EQ(info.indicators_in_record, 'N');
    EXPECT_EQ(info.indicator_count, 0u);
    EXPECT_EQ(info.record_length, 22);

    EXPECT_TRUE(fields("CUSTLIST", "HEADER", true).empty());  // constants only
    expect_fields(fields("CUSTLIST", "DETAIL", true), {
        {"*IN60", 4, 1, 0, -1, 0, 'O', ""},
        {"*IN61", 4, 1, 0, -1, 1, 'O', ""},
        {"CUSTNO", 2, 7, 0, -1, 2, 'O', "Customer number"},
        {"CUSTNAME", 4, 30, 0, -1, 9, 'O', "Customer name"},
        {"BALANCE", 2, 11, 2, -1, 39, 'O', "Amount"},
    });
    ASSERT_EQ(HrqDeviceFileInfo(s(), "", "CUSTLIST            ", &info, 0), HRQ_RC_OK);
    EXPECT_EQ(info.record_length, 50);
    EXPECT_EQ(info.indicators_in_record, 'Y');
    EXPECT_EQ(HrqDeviceFileInfo(s(), "", "CUSTMAST            ", &info, 0), HRQ_RC_WRONG_OBJECT_TYPE);
}

TEST_F(dds_host, a_member_that_cannot_be_compiled_is_not_found_and_says_where) {
    const std::string why = "DDSLIB/QDDSSRC/BROKEN.PF line 4: the length of field BAD must be from 1 to 31";
    HrqObjectInfo info{};
    EXPECT_EQ(HrqCheckObject(s(), "", "*LIBL/BROKEN(*)", file_request, &info, 0), HRQ_RC_OBJECT_NOT_FOUND);
    EXPECT_EQ(last_error(s()).rfind(why, 0), 0u) << last_error(s());
    uint16_t code = 0;
    EXPECT_TRUE(request_records(s(), "*LIBL/BROKEN RCDNAME(*)", &code).empty());
    EXPECT_EQ(code, HRQ_RC_OBJECT_NOT_FOUND);
    HrqDeviceInfo device{};
    EXPECT_EQ(HrqDeviceFileInfo(s(), "", "BROKEN              ", &device, 0), HRQ_RC_OBJECT_NOT_FOUND);
    HrqDescriptionOrigin origin{};
    EXPECT_EQ(HrqSessionDescriptionOrigin(s(), "BROKEN", &origin), HRQ_RC_OBJECT_NOT_FOUND);
    EXPECT_EQ(std::string(origin.reason).rfind(why, 0), 0u) << origin.reason;
    EXPECT_EQ(origin.kind, HRQ_ORIGIN_NONE);
    // Where the descriptions that work come from.
    ASSERT_EQ(HrqSessionDescriptionOrigin(s(), "*LIBL/FLDREF", &origin), HRQ_RC_OK);
    EXPECT_EQ(origin.kind, HRQ_ORIGIN_DDS);
    EXPECT_STREQ(origin.library, "REFLIB");
    EXPECT_STREQ(origin.attribute, "PF");
    EXPECT_EQ(std::filesystem::path(origin.path).filename(), "FLDREF.PF");
    EXPECT_EQ(HrqSessionDescriptionOrigin(s(), "NOFILE", &origin), HRQ_RC_OBJECT_NOT_FOUND);
    EXPECT_STREQ(origin.reason, "file NOFILE is not in the library list");
}

// Frozen into a JSON description, each member gives the same answers.
TEST_F(dds_host, a_description_frozen_into_json_answers_the_same) {
    temp_tree t;
    for (const char* name : fixture_files) {
        answers from_dds = answers_for(s(), std::string("*LIBL/") + name);
        ASSERT_EQ(from_dds.code, HRQ_RC_OK) << name << ": " << last_error(s());
        std::string json = host::description_to_json(description_of(from_dds));
        t.file(std::string("FROZEN/") + name + ".json", json);
        session_ptr frozen = open_session(t.root().string(), {"FROZEN"});
        answers from_json = answers_for(frozen.get(), std::string("*LIBL/") + name);
        ASSERT_EQ(from_json.code, HRQ_RC_OK) << name << ": " << last_error(frozen.get()) << "\n" << json;
        SCOPED_TRACE(json);
        EXPECT_EQ(from_json.info.attributes, from_dds.info.attributes) << name;
        EXPECT_EQ(trimmed(from_json.info.attribute, 10), trimmed(from_dds.info.attribute, 10)) << name;
        EXPECT_EQ(trimmed(from_json.info.text, 50), trimmed(from_dds.info.text, 50)) << name;
        EXPECT_EQ(from_json.formats, from_dds.formats) << name;
        EXPECT_EQ(from_json.fields, from_dds.fields) << name;
        EXPECT_EQ(from_json.keys, from_dds.keys) << name;
        EXPECT_EQ(from_json.device.record_length, from_dds.device.record_length) << name;
        EXPECT_EQ(from_json.device.indicators_in_record, from_dds.device.indicators_in_record) << name;
        EXPECT_EQ(from_json.device.indicator_count, from_dds.device.indicator_count) << name;
    }
}

// A small PF member.
std::string pf(const std::string& format, const std::string& field, int length, const std::string& extra = "") {
    char line[81];
    std::string text;
    std::snprintf(line, sizeof line, "     A          R %-10s", format.c_str());
    text += line + std::string("\n");
    std::snprintf(line, sizeof line, "     A            %-10s%5d", field.c_str(), length);
    text += line + std::string("\n") + extra;
    return text;
}

TEST(dds_lookup, json_first_then_members_of_any_source_file_in_library_order) {
    temp_tree t;
    // A JSON description anywhere on the list comes before a member.
    t.file("root/LIB1/QDDSSRC/BOTH.PF", pf("FROMDDS", "A", 1));
    t.file("root/LIB2/BOTH.json", R"({"type": "PF", "formats": [{"name": "FROMJSON", "fields": [{"name": "A", "type": "char", "length": 1}]}]})");
    // A source-file folder of that name is a source file.
    t.file("root/LIB1/QDDSSRC/QRPGSRC.PF", pf("R", "A", 1));
    t.file("root/LIB1/QRPGSRC/PGM.rpg", "     H\n");
    // The first library with a member wins; any source-file name counts.
    t.file("root/LIB1/DDSFILES/ONLY1", pf("IN1", "A", 1));
    t.file("root/LIB2/QDDSSRC/ONLY1.PF", pf("IN2", "A", 1));
    t.file("root/LIB2/QDDSSRC/ONLY2.PF", pf("IN2", "A", 1));
    // A member of a DDS source type before one known by its content.
    t.file("root/LIB1/AFOLDER/TYPED.txt", pf("BYCONTENT", "A", 1));
    t.file("root/LIB1/BFOLDER/TYPED.pf", pf("BYTYPE", "A", 1));
    // What is no DDS member.
    t.file("root/LIB1/QRPGSRC/NOTDDS", "     H\n     FNOTDDS  IF  E                    DISK\n");
    t.file("root/LIB1/QDDSSRC/OTHER.rpg", pf("R", "A", 1));
    t.file("root/LIB1/QDDSSRC/.HIDDEN.PF", pf("R", "A", 1));
    t.file("root/LIB1/.hidden/SECRET.PF", pf("R", "A", 1));
    t.file("root/outside/QDDSSRC/OUTSIDE.PF", pf("R", "A", 1));
    t.file("root/LIB1/QDDSSRC/TOOLONGNAME1.PF", pf("R", "A", 1));
    session_ptr session = open_session(t.path("root").string(), {"LIB1", "LIB2"});
    HrqSession* s = session.get();

    struct lookup_case {
        const char* object;
        uint16_t code;
        const char* format;
        const char* library;
    } cases[] = {
        {"*LIBL/BOTH", 0, "FROMJSON", "LIB2"},
        {"LIB1/BOTH", 0, "FROMDDS", "LIB1"},
        {"*LIBL/QRPGSRC", 0, "QRPGSRC", "LIB1"},
        {"*LIBL/ONLY1", 0, "IN1", "LIB1"},
        {"*LIBL/ONLY2", 0, "IN2", "LIB2"},
        {"LIB1/ONLY2", HRQ_RC_OBJECT_NOT_FOUND, "", ""},
        {"*LIBL/TYPED", 0, "BYTYPE", "LIB1"},
        {"*LIBL/typed", 0, "BYTYPE", "LIB1"},
        {"*LIBL/NOTDDS", HRQ_RC_OBJECT_NOT_FOUND, "", ""},
        {"*LIBL/OTHER", HRQ_RC_OBJECT_NOT_FOUND, "", ""},
        {"*LIBL/.HIDDEN", HRQ_RC_OBJECT_NOT_FOUND, "", ""},
        {"*LIBL/HIDDEN", HRQ_RC_OBJECT_NOT_FOUND, "", ""},
        {"*LIBL/SECRET", HRQ_RC_OBJECT_NOT_FOUND, "", ""},
        {"*LIBL/OUTSIDE", HRQ_RC_OBJECT_NOT_FOUND, "", ""},
        {"*LIBL/../outside/QDDSSRC/OUTSIDE", HRQ_RC_OBJECT_NOT_FOUND, "", ""},
        {"\"..\"/OUTSIDE", HRQ_RC_LIBRARY_NOT_FOUND, "", ""},
        {"*LIBL/TOOLONGNAME1", HRQ_RC_OBJECT_NOT_FOUND, "", ""},
    };
    for (const lookup_case& c : cases) {
        SCOPED_TRACE(c.object);
        HrqObjectInfo info{};
        std::string path = std::string(c.object) + "(*)";
        uint16_t code = HrqCheckObject(s, "", path.c_str(), file_request, &info, 0);
        EXPECT_EQ(code, c.code);
        if (code != HRQ_RC_OK) continue;
        EXPECT_EQ(trimmed(info.library, 10), c.library);
        auto formats = request_records(s, std::string(c.object) + " RCDNAME(*)");
        ASSERT_EQ(formats.size(), 1u);
        EXPECT_EQ(name_of(formats[0].substr(0, formats[0].find('\0'))), c.format);
    }

    // A member may refer to a file with a JSON description. (A session
    // serves one run and keeps the member index it took: the member added
    // now is seen by the next session.)
    t.file("root/LIB1/QDDSSRC/USESJSON.PF",
           "     A          R USESJSONR\n     A            A         R               REFFLD(A BOTH)\n");
    session_ptr next = open_session(t.path("root").string(), {"LIB1", "LIB2"});
    HrqObjectInfo info{};
    EXPECT_EQ(HrqCheckObject(next.get(), "", "*LIBL/USESJSON(*)", file_request, &info, 0), HRQ_RC_OK)
        << last_error(next.get());
}

TEST(dds_lookup, references_that_go_round_in_a_circle_are_refused) {
    temp_tree t;
    t.file("root/LIB/QDDSSRC/ONE.PF", "     A          R ONER\n     A            A         R               REFFLD(A TWO)\n");
    t.file("root/LIB/QDDSSRC/TWO.PF", "     A          R TWOR\n     A            A         R               REFFLD(A ONE)\n");
    t.file("root/LIB/QDDSSRC/SELF.LF", "     A          R SELFR                     PFILE(SELF)\n");
    t.file("root/LIB/QDDSSRC/OVER.LF", "     A          R ONER                      PFILE(ONE)\n");
    session_ptr session = open_session(t.path("root").string(), {"LIB"});
    struct circle_case {
        const char* file;
        const char* says;
    } cases[] = {
        {"ONE", "LIB/QDDSSRC/ONE.PF line 2: REFFLD(TWO): LIB/QDDSSRC/TWO.PF line 2: REFFLD(ONE): LIB/QDDSSRC/ONE.PF: refers to itself"},
        {"SELF", "LIB/QDDSSRC/SELF.LF line 1: PFILE(SELF): LIB/QDDSSRC/SELF.LF: refers to itself"},
        {"OVER", "LIB/QDDSSRC/OVER.LF line 1: PFILE(ONE): LIB/QDDSSRC/ONE.PF line 2: REFFLD(TWO)"},
    };
    for (const circle_case& c : cases) {
        SCOPED_TRACE(c.file);
        HrqDescriptionOrigin origin{};
        EXPECT_EQ(HrqSessionDescriptionOrigin(session.get(), c.file, &origin), HRQ_RC_OBJECT_NOT_FOUND);
        EXPECT_EQ(std::string(origin.reason).rfind(c.says, 0), 0u) << origin.reason;
    }
}

// A JSON description is read once while it stays unchanged, and anew
// (by this session and by later ones) when it changes.
TEST(dds_cache, a_json_description_is_read_again_when_it_changes) {
    host::clear_description_cache();
    temp_tree t;
    auto json_for = [](int length) {
        return "{\"type\": \"PF\", \"formats\": [{\"name\": \"USERR\", \"fields\": [{\"name\": \"CODE\", "
               "\"type\": \"char\", \"length\": " + std::to_string(length) + "}]}]}\n";
    };
    auto user = t.file("root/LIB/USER.json", json_for(3));
    auto length_of_code = [&](HrqSession* s) {
        auto records = request_records(s, "*LIBL/USER RCDNAME(USERR) FLDNAME(*)");
        return records.empty() ? -1 : s16(records[0], 74);
    };
    session_ptr first = open_session(t.path("root").string(), {"LIB"});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(length_of_code(first.get()), 3);
    session_ptr second = open_session(t.path("root").string(), {"LIB"});
    EXPECT_EQ(length_of_code(second.get()), 3);
    // Longer text, and a later time: both sessions see the new description.
    t.file("root/LIB/USER.json", json_for(12));
    std::time_t later = std::time(nullptr) + 10;
    utimbuf times{later, later};
    ASSERT_EQ(::utime(user.c_str(), &times), 0);
    EXPECT_EQ(length_of_code(first.get()), 12);
    EXPECT_EQ(length_of_code(second.get()), 12);
}

// Within one session, a DDS member and the file it refers to are looked at
// again at every request: a change to either is seen by the next request,
// and a member that has gone is no longer found.
TEST(dds_cache, a_session_sees_a_member_and_what_it_refers_to_change_between_requests) {
    host::clear_description_cache();
    temp_tree t;
    auto reff = t.file("root/LIB/QDDSSRC/REFF.PF", pf("REFR", "CODE", 3));
    auto user = t.file("root/LIB/QDDSSRC/USER.PF",
                       "     A          R USERR\n     A            CODE      R               REFFLD(CODE REFF)\n"
                       "     A            NAME          5\n");
    session_ptr s = open_session(t.path("root").string(), {"LIB"});
    auto length_of = [&](std::size_t field) {
        auto records = request_records(s.get(), "*LIBL/USER RCDNAME(USERR) FLDNAME(*)");
        return records.size() <= field ? -1 : s16(records[field], 74);
    };
    auto later = [](const std::filesystem::path& p, int seconds) {
        std::time_t when = std::time(nullptr) + seconds;
        utimbuf times{when, when};
        ASSERT_EQ(::utime(p.c_str(), &times), 0);
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(length_of(0), 3);
        EXPECT_EQ(length_of(1), 5);
    }
    t.file("root/LIB/QDDSSRC/REFF.PF", pf("REFR", "CODE", 7));
    later(reff, 10);
    EXPECT_EQ(length_of(0), 7) << "the referenced file changed";
    t.file("root/LIB/QDDSSRC/USER.PF",
           "     A          R USERR\n     A            CODE      R               REFFLD(CODE REFF)\n"
           "     A            NAME         12\n");
    later(user, 20);
    EXPECT_EQ(length_of(1), 12) << "the member itself changed";
    EXPECT_EQ(length_of(0), 7);
    std::filesystem::remove(user);
    HrqObjectInfo info{};
    EXPECT_EQ(HrqCheckObject(s.get(), "", "*LIBL/USER(*)", file_request, &info, 0), HRQ_RC_OBJECT_NOT_FOUND)
        << "a member that has gone";
}

// A member that cannot be compiled fails the same way in later sessions
// without being compiled again, until the member, a file it read or a
// folder of the library list changes.
TEST(dds_cache, a_member_that_does_not_compile_is_tried_again_only_after_a_change) {
    host::clear_description_cache();
    temp_tree t;
    auto bad = t.file("root/LIB/QDDSSRC/BAD.PF", "     A          R BADR\n     A            X             Q\n");
    t.file("root/LIB/QDDSSRC/USER.PF",
           "     A          R USERR\n     A            CODE      R               REFFLD(CODE REFF)\n");
    auto count_for = [&](auto work) {
        uint64_t before = host::dds_compilations();
        work();
        return host::dds_compilations() - before;
    };
    // Each in a session of its own, as the runs of a batch are; the texts
    // of the failures, one per session.
    auto ask = [&](const char* what, uint16_t expected, int sessions) {
        std::vector<std::string> why;
        for (int i = 0; i < sessions; ++i) {
            session_ptr s = open_session(t.path("root").string(), {"LIB"});
            HrqObjectInfo info{};
            EXPECT_EQ(HrqCheckObject(s.get(), "", what, file_request, &info, 0), expected) << what;
            why.push_back(last_error(s.get()));
        }
        return why;
    };
    std::vector<std::string> texts;
    EXPECT_EQ(count_for([&] { texts = ask("*LIBL/BAD(*)", HRQ_RC_OBJECT_NOT_FOUND, 3); }), 1u);
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_NE(texts[0], "");
    EXPECT_EQ(texts[1], texts[0]);
    EXPECT_EQ(texts[2], texts[0]);
    // A reference to a file that is not there: compiled again once it is.
    EXPECT_EQ(count_for([&] { ask("*LIBL/USER(*)", HRQ_RC_OBJECT_NOT_FOUND, 2); }), 1u);
    t.file("root/LIB/QDDSSRC/REFF.PF", pf("REFR", "CODE", 3));
    EXPECT_EQ(count_for([&] { ask("*LIBL/USER(*)", HRQ_RC_OK, 2); }), 2u);
    // The member mended: compiled again, and found.
    t.file("root/LIB/QDDSSRC/BAD.PF", pf("BADR", "X", 4));
    std::time_t later = std::time(nullptr) + 10;
    utimbuf times{later, later};
    ASSERT_EQ(::utime(bad.c_str(), &times), 0);
    EXPECT_EQ(count_for([&] { ask("*LIBL/BAD(*)", HRQ_RC_OK, 2); }), 1u);
}

// The members of one tree, compiled by several sessions at once.
TEST(dds_cache, a_member_is_compiled_once_while_it_and_what_it_refers_to_are_unchanged) {
    host::clear_description_cache();
    temp_tree t;
    auto ref = t.file("root/LIB/QDDSSRC/REFF.PF", pf("REFR", "CODE", 3));
    auto user = t.file("root/LIB/QDDSSRC/USER.PF",
                       "     A          R USERR\n     A            CODE      R               REFFLD(CODE REFF)\n");
    t.file("root/LIB/QDDSSRC/BAD.PF", "     A          R BADR\n     A            X             Q\n");
    auto count_for = [&](auto work) {
        uint64_t before = host::dds_compilations();
        work();
        return host::dds_compilations() - before;
    };
    auto length_of_code = [&](HrqSession* s) {
        auto records = request_records(s, "*LIBL/USER RCDNAME(USERR) FLDNAME(*)");
        return records.empty() ? -1 : s16(records[0], 74);
    };
    session_ptr first = open_session(t.path("root").string(), {"LIB"});
    // The first request compiles USER and REFF; the requests after it, in
    // this session and in another, compile nothing.
    EXPECT_EQ(count_for([&] {
        for (int i = 0; i < 5; ++i) EXPECT_EQ(length_of_code(first.get()), 3);
    }), 2u);
    session_ptr second = open_session(t.path("root").string(), {"LIB"});
    EXPECT_EQ(count_for([&] { EXPECT_EQ(length_of_code(second.get()), 3); }), 0u);
    // Another library list may resolve the references otherwise: compiled anew.
    session_ptr other = open_session(t.path("root").string(), {"LIB", "OTHERLIB"});
    EXPECT_EQ(count_for([&] { EXPECT_EQ(length_of_code(other.get()), 3); }), 2u);

    // A change of the file referred to compiles both again.
    t.file("root/LIB/QDDSSRC/REFF.PF", pf("REFR", "CODE", 12));
    std::time_t later = std::time(nullptr) + 10;
    utimbuf times{later, later};
    ASSERT_EQ(::utime(ref.c_str(), &times), 0);
    EXPECT_EQ(count_for([&] { EXPECT_EQ(length_of_code(first.get()), 12); }), 2u);
    // A change of the member alone compiles the member.
    t.file("root/LIB/QDDSSRC/USER.PF",
           "     A          R USERR\n     A            CODE      R   +1          REFFLD(CODE REFF)\n");
    ASSERT_EQ(::utime(user.c_str(), &times), 0);
    EXPECT_EQ(count_for([&] { EXPECT_EQ(length_of_code(second.get()), 13); }), 1u);

    // A member that cannot be compiled is tried once per session.
    EXPECT_EQ(count_for([&] {
        for (int i = 0; i < 3; ++i) {
            HrqObjectInfo info{};
            EXPECT_EQ(HrqCheckObject(first.get(), "", "*LIBL/BAD(*)", file_request, &info, 0), HRQ_RC_OBJECT_NOT_FOUND);
        }
    }), 1u);
}

// The runs at the start of a batch all need the index of a library's DDS
// members at once: one makes it, the others wait and take it; a member
// added later makes the next session build it again, and be found.
TEST(dds_cache, sessions_asking_at_once_for_a_library_make_its_index_once) {
    host::clear_description_cache();
    temp_tree t;
    for (int i = 0; i < 300; ++i)
        t.file("root/LIB/QDDSSRC/F" + std::to_string(i) + ".PF", pf("R" + std::to_string(i), "CODE", 3));
    t.file("root/LIB/QRPGSRC/PAY.RPG", "     H\n");
    constexpr int runs = 16;
    std::latch start(runs);
    std::vector<uint16_t> codes(runs, 0xFFFF);
    uint64_t before = host::member_indexes_made();
    std::vector<std::thread> threads;
    for (int r = 0; r < runs; ++r)
        threads.emplace_back([&, r] {
            session_ptr s = open_session(t.path("root").string(), {"LIB"});
            start.arrive_and_wait();
            HrqObjectInfo info{};
            std::string file = "*LIBL/F" + std::to_string(r * 17) + "(*)";
            codes[r] = HrqCheckObject(s.get(), "", file.c_str(), file_request, &info, 0);
        });
    for (std::thread& th : threads) th.join();
    for (uint16_t code : codes) EXPECT_EQ(code, HRQ_RC_OK);
    EXPECT_EQ(host::member_indexes_made() - before, 1u);

    t.file("root/LIB/QDDSSRC/NEW.PF", pf("NEWR", "CODE", 3));
    // A later time for the folder, whatever the file system's clock resolution.
    std::time_t when = std::time(nullptr) + 10;
    utimbuf times{when, when};
    ASSERT_EQ(::utime(t.path("root/LIB/QDDSSRC").c_str(), &times), 0);
    session_ptr later = open_session(t.path("root").string(), {"LIB"});
    HrqObjectInfo info{};
    EXPECT_EQ(HrqCheckObject(later.get(), "", "*LIBL/NEW(*)", file_request, &info, 0), HRQ_RC_OK);
    EXPECT_EQ(host::member_indexes_made() - before, 2u);
}

// A batch's first session makes ready what its libraries give every
// session, before any run asks: the runs then find it made.
TEST(dds_cache, a_prepared_session_makes_the_indexes_of_its_libraries_for_every_session) {
    host::clear_description_cache();
    temp_tree t;
    t.file("root/LIB1/QDDSSRC/CUST.PF", pf("CUSTR", "CODE", 3));
    t.file("root/LIB2/QDDSSRC/ITEM.PF", pf("ITEMR", "CODE", 3));
    uint64_t before = host::member_indexes_made();
    session_ptr first = open_session(t.path("root").string(), {"LIB1", "LIB2"});
    EXPECT_EQ(HrqSessionPrepare(first.get()), HRQ_RC_OK);
    EXPECT_EQ(host::member_indexes_made() - before, 2u) << "one index for each library of the list";
    EXPECT_EQ(HrqSessionRequestCount(first.get()), 0u) << "preparing answers no request";
    EXPECT_EQ(HrqSessionPrepare(first.get()), HRQ_RC_OK);
    EXPECT_EQ(host::member_indexes_made() - before, 2u) << "an index still current is not made again";

    session_ptr run = open_session(t.path("root").string(), {"LIB1", "LIB2"});
    HrqObjectInfo info{};
    EXPECT_EQ(HrqCheckObject(run.get(), "", "*LIBL/ITEM(*)", file_request, &info, 0), HRQ_RC_OK);
    EXPECT_EQ(host::member_indexes_made() - before, 2u) << "the run took the index made for it";

    session_ptr nowhere = open_session(t.path("gone").string(), {"LIB1"});
    EXPECT_EQ(HrqSessionPrepare(nowhere.get()), HRQ_RC_NOT_REACHABLE);
    EXPECT_EQ(HrqSessionPrepare(nullptr), HRQ_RC_INVALID_REQUEST);
    EXPECT_EQ(host::member_indexes_made() - before, 2u);
}

TEST(dds_cache, sessions_in_parallel_threads_get_the_same_answers) {
    host::clear_description_cache();
    std::vector<std::vector<std::string>> results(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < results.size(); ++i)
        threads.emplace_back([&, i] {
            session_ptr session = open_dds_host();
            for (int round = 0; round < 3; ++round)
                for (const char* name : fixture_files) {
                    answers a = answers_for(session.get(), std::string("*LIBL/") + name);
                    if (round == 2) {
                        results[i].insert(results[i].end(), a.formats.begin(), a.formats.end());
                        for (const auto& f : a.fields) results[i].insert(results[i].end(), f.begin(), f.end());
                        for (const auto& k : a.keys) results[i].insert(results[i].end(), k.begin(), k.end());
                    }
                }
        });
    for (std::thread& th : threads) th.join();
    ASSERT_FALSE(results[0].empty());
    for (std::size_t i = 1; i < results.size(); ++i) EXPECT_EQ(results[i], results[0]);
    // Every member is in the cache now.
    uint64_t before = host::dds_compilations();
    session_ptr late = open_dds_host();
    for (const char* name : fixture_files) answers_for(late.get(), std::string("*LIBL/") + name);
    EXPECT_EQ(host::dds_compilations(), before);
}

}  // namespace
}  // namespace zelt::test
