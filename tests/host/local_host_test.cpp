// The local host request library on its own: names, not-found answers,
// members, description records, device files, translation and the rest of
// its calls.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <cstring>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "host/local_host.h"
#include "host_test_support.hpp"

namespace zelt::test {
namespace {

constexpr uint16_t file_request[4] = {1, 1, HRQ_CHECK_FILE, 1};
constexpr uint16_t member_request[4] = {1, 1, HRQ_CHECK_MEMBER, 0};

std::string field(const char* text, std::size_t size) {
    std::string s(text, size);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

uint16_t u16(const std::string& r, std::size_t at) {
    uint16_t v;
    std::memcpy(&v, r.data() + at, 2);
    return v;
}
int16_t s16(const std::string& r, std::size_t at) { return static_cast<int16_t>(u16(r, at)); }
std::string text_at(const std::string& r, std::size_t at, std::size_t size) {
    std::string s = r.substr(at, size);
    s = s.substr(0, s.find('\0'));
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// All records of an open request.
std::vector<std::string> read_all(HrqSession* s, HrqHandle& h, uint16_t size = 400, uint16_t* end_code = nullptr) {
    std::vector<std::string> records;
    std::vector<char> buffer(size);
    for (;;) {
        uint16_t length = 0;
        uint16_t code = HrqRead(s, &h, buffer.data(), size, &length);
        if (code != HRQ_RC_OK) {
            if (end_code) *end_code = code;
            break;
        }
        records.emplace_back(buffer.data(), length);
    }
    return records;
}

std::vector<std::string> request(HrqSession* s, const std::string& text, uint16_t* rc = nullptr) {
    HrqHandle h{};
    uint16_t code = HrqOpen(s, "TESTHOST", HRQ_OPEN_DESCRIPTION, HRQ_OPEN_FIELDS, text.c_str(), &h);
    if (rc) *rc = code;
    if (code != HRQ_RC_OK) return {};
    auto records = read_all(s, h);
    EXPECT_EQ(HrqClose(s, &h), HRQ_RC_OK);
    return records;
}

class local_host : public ::testing::Test {
protected:
    session_ptr session = open_test_host();
    HrqSession* s() { return session.get(); }

    uint16_t check(const std::string& path, const uint16_t* req, HrqObjectInfo& info) {
        return HrqCheckObject(s(), "TESTHOST", path.c_str(), req, &info, 0);
    }
};

struct check_case {
    const char* path;
    bool member;
    uint16_t code;
    const char* library;  // expected resolved library on success
    uint32_t attributes;  // bits that must be set on success
    const char* attribute;
};

TEST_F(local_host, object_checks_resolve_names_through_the_library_list) {
    const check_case cases[] = {
        {"*LIBL/CUSTMAST(*)", false, 0, "APPLIB", HRQ_ATTR_KEYED, "PF"},
        {"APPLIB/CUSTMAST(*)", false, 0, "APPLIB", HRQ_ATTR_KEYED, "PF"},
        {"custmast(*)", false, 0, "APPLIB", HRQ_ATTR_KEYED, "PF"},
        {"*CURLIB/CUSTMAST(*)", false, 0, "APPLIB", 0, "PF"},
        {"*LIBL/TYPES(*)", false, 0, "QGPL", 0, "PF"},
        {"*LIBL/ORDERS(*)", false, 0, "APPLIB", HRQ_ATTR_LOGICAL | HRQ_ATTR_KEYED, "LF"},
        {"*LIBL/CUSTDSP(*)", false, 0, "APPLIB", HRQ_ATTR_DISPLAY, "DSPF"},
        {"*LIBL/CUSTPRT(*)", false, 0, "APPLIB", HRQ_ATTR_PRINTER, "PRTF"},
        {"*LIBL/QRPGSRC(*)", false, 0, "APPLIB", HRQ_ATTR_SOURCE_FILE, "PF-SRC"},
        {"APPLIB", false, 0, "APPLIB", HRQ_ATTR_LIBRARY, "LIB"},
        {"QGPL/CUSTMAST(*)", false, HRQ_RC_OBJECT_NOT_FOUND, "", 0, ""},
        {"*LIBL/NOFILE(*)", false, HRQ_RC_OBJECT_NOT_FOUND, "", 0, ""},
        {"NOLIB/CUSTMAST(*)", false, HRQ_RC_LIBRARY_NOT_FOUND, "", 0, ""},
        {"NOLIB", false, HRQ_RC_LIBRARY_NOT_FOUND, "", 0, ""},
        {"*ALLLIBL/QRPGSRC(CUSTCPY)", true, 0, "APPLIB", HRQ_ATTR_MEMBER, "PF-SRC"},
        {"*ALLLIBL/QRPGSRC(COMMON)", true, 0, "QGPL", HRQ_ATTR_MEMBER, "PF-SRC"},
        {"*ALLLIBL/QRPGSRC(custcpy)", true, 0, "APPLIB", HRQ_ATTR_MEMBER, "PF-SRC"},
        {"*ALLLIBL/MYSRC(OTHER)", true, 0, "APPLIB", HRQ_ATTR_MEMBER, "PF-SRC"},
        {"APPLIB/QRPGSRC(NOEXT)", true, 0, "APPLIB", HRQ_ATTR_MEMBER, "PF-SRC"},
        {"APPLIB/QRPGSRC(\"CUSTCPY\")", true, 0, "APPLIB", HRQ_ATTR_MEMBER, "PF-SRC"},
        // *LIBL stops at the first library with the file; *ALLLIBL looks on.
        {"*LIBL/QRPGSRC(COMMON)", true, HRQ_RC_MEMBER_NOT_FOUND, "", 0, ""},
        {"*ALLLIBL/QRPGSRC(NOPE)", true, HRQ_RC_MEMBER_NOT_FOUND, "", 0, ""},
        {"APPLIB/NOFILE(X)", true, HRQ_RC_OBJECT_NOT_FOUND, "", 0, ""},
        {"APPLIB/CUSTMAST(X)", true, HRQ_RC_WRONG_OBJECT_TYPE, "", 0, ""},
        {"NOLIB/QRPGSRC(CUSTCPY)", true, HRQ_RC_LIBRARY_NOT_FOUND, "", 0, ""},
    };
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.path);
        HrqObjectInfo info{};
        uint16_t code = check(c.path, c.member ? member_request : file_request, info);
        EXPECT_EQ(code, c.code);
        if (code != HRQ_RC_OK) continue;
        EXPECT_EQ(field(info.library, 10), c.library);
        EXPECT_EQ(info.attributes & c.attributes, c.attributes);
        EXPECT_EQ(field(info.attribute, 10), c.attribute);
        bool device = (info.attributes & HRQ_ATTR_DEVICE_FILE) != 0;
        EXPECT_EQ(device, std::string(c.attribute) == "DSPF" || std::string(c.attribute) == "PRTF");
    }
}

TEST_F(local_host, an_unusable_description_is_a_failure_with_its_reason) {
    HrqObjectInfo info{};
    EXPECT_EQ(check("*LIBL/BROKEN(*)", file_request, info), HRQ_RC_BAD_DESCRIPTION);
    std::string error = last_error(s());
    EXPECT_NE(error.find("BROKEN.json"), std::string::npos) << error;
    EXPECT_NE(error.find("lenght"), std::string::npos) << error;
}

// Names from the source never reach outside the root, a parent or a hidden
// folder: every such name is simply not found, even when a file of that
// spelling exists.
TEST(local_host_names, names_that_would_escape_the_root_find_nothing) {
    temp_tree t;
    t.file("root/LIB/QRPGSRC/MBR.rpg", "     C* inside\n");
    t.file("root/LIB/QRPGSRC/A\\B", "     C* a file whose name holds a backslash\n");
    t.file("root/LIB/QRPGSRC/.SECRET", "hidden member\n");
    t.file("root/LIB/.hidden/SECRET", "hidden source file\n");
    t.file("root/.hidden/QRPGSRC/SECRET", "hidden library\n");
    t.file("root/LIB/.hidden.json", R"({"type": "PF", "formats": []})");
    t.file("outside/QRPGSRC/SECRET", "outside the root\n");
    t.file("outside/SECRET.json", R"({"type": "PF", "formats": []})");
    t.file("root/LIB/..json", R"({"type": "PF", "formats": []})");
    session_ptr session = open_session(t.path("root").string(), {"LIB"});
    HrqSession* s = session.get();

    const char* members[] = {
        "*ALLLIBL/\"..\"(SECRET)",        // "..",SECRET
        "*ALLLIBL/..(MBR)",
        "*LIBL/\"..\"(MBR)",
        "\"..\"/QRPGSRC(SECRET)",         // "..",... as a library
        "../outside/QRPGSRC(SECRET)",
        "LIB/QRPGSRC(../MBR)",            // separators in the member
        "LIB/QRPGSRC(A\\B)",
        "LIB/QRPGSRC(\"A\\B\")",
        "LIB/QRPGSRC(.SECRET)",
        "LIB/QRPGSRC(\".SECRET\")",
        "LIB/.hidden(SECRET)",
        ".hidden/QRPGSRC(SECRET)",
        "LIB/QRPGSRC(.)",
        "LIB/.(MBR)",
        "LIB/QRPGSRC(MB:R)",
        "/outside/QRPGSRC(SECRET)",
        "LIB/QRPGSRC(MBR\001)",
    };
    for (const char* path : members) {
        SCOPED_TRACE(path);
        HrqObjectInfo info{};
        uint16_t code = HrqCheckObject(s, "", path, member_request, &info, 0);
        EXPECT_TRUE(code == HRQ_RC_MEMBER_NOT_FOUND || code == HRQ_RC_OBJECT_NOT_FOUND ||
                    code == HRQ_RC_LIBRARY_NOT_FOUND)
            << code;
        HrqMemberInfo member{};
        HrqHandle h{};
        uint16_t open = HrqOpenGet(s, "", path, 0, HRQ_OPEN_MEMBER, &member, sizeof member, &h, nullptr);
        EXPECT_EQ(open, code);
        EXPECT_EQ(h.kind, HRQ_HANDLE_NONE);
    }
    const char* files[] = {"*LIBL/\"..\"(*)", "../outside/SECRET(*)", "*LIBL/.hidden(*)", "*LIBL/.(*)",
                           "\"..\"/SECRET(*)", "*LIBL/../SECRET(*)"};
    for (const char* path : files) {
        SCOPED_TRACE(path);
        HrqObjectInfo info{};
        uint16_t code = HrqCheckObject(s, "", path, file_request, &info, 0);
        EXPECT_TRUE(code == HRQ_RC_OBJECT_NOT_FOUND || code == HRQ_RC_LIBRARY_NOT_FOUND) << code;
    }
    for (const char* text : {"../outside/SECRET RCDNAME(*)", "*LIBL/\"..\" RCDNAME(*)"}) {
        uint16_t code = 0;
        request(s, text, &code);
        EXPECT_TRUE(code == HRQ_RC_OBJECT_NOT_FOUND || code == HRQ_RC_LIBRARY_NOT_FOUND) << text << " " << code;
    }
    // The one proper name works.
    HrqObjectInfo info{};
    EXPECT_EQ(HrqCheckObject(s, "", "*ALLLIBL/QRPGSRC(MBR)", member_request, &info, 0), HRQ_RC_OK);
}

TEST(local_host_names, clean_names_drop_blanks_and_quotes) {
    HrqObjectInfo info{};
    session_ptr session = open_test_host();
    EXPECT_EQ(HrqCheckObject(session.get(), "", " APPLIB / QRPGSRC ( CUSTCPY )", member_request, &info, 0),
              HRQ_RC_OK);
    EXPECT_EQ(HrqCheckObject(session.get(), "", "\"applib\"/\"qrpgsrc\"(\"custcpy\")", member_request, &info, 0),
              HRQ_RC_OK);
    // Longer than a host name can be.
    EXPECT_EQ(HrqCheckObject(session.get(), "", "APPLIB/QRPGSRC(CUSTCPYCUSTCPY)", member_request, &info, 0),
              HRQ_RC_MEMBER_NOT_FOUND);
}

class members : public ::testing::Test {
protected:
    temp_tree t;
    session_ptr session;
    HrqSession* s() { return session.get(); }

    void open_on_tree() { session = open_session(t.path("root").string(), {"LIB"}); }

    // Opens a member and reads all its records with a buffer of `size`.
    std::vector<std::string> lines(const std::string& path, HrqMemberInfo& info, uint16_t size = 90,
                                   uint16_t* code = nullptr, std::string* workstation = nullptr) {
        HrqHandle h{};
        char ws[HRQ_PATH_SIZE];
        uint16_t rc = HrqOpenGet(s(), "", path.c_str(), 0, HRQ_OPEN_MEMBER, &info, sizeof info, &h, ws);
        if (code) *code = rc;
        if (rc != HRQ_RC_OK) return {};
        if (workstation) *workstation = ws;
        auto records = read_all(s(), h, size);
        EXPECT_EQ(HrqClose(s(), &h), HRQ_RC_OK);
        return records;
    }
};

TEST_F(members, line_ends_byte_order_mark_and_long_lines) {
    t.file("root/LIB/QRPGSRC/ENDS.rpg", std::string("\xEF\xBB\xBF") + "A\r\nB\rC\n\nD");
    t.file("root/LIB/QRPGSRC/LONG.rpg", std::string(200, 'x') + "\nnext\n");
    t.file("root/LIB/QRPGSRC/BIN.rpg", std::string("a\0b\n", 4));
    t.file("root/LIB/QRPGSRC/EMPTY.rpg", "");
    open_on_tree();
    HrqMemberInfo info{};
    EXPECT_EQ(lines("LIB/QRPGSRC(ENDS)", info), (std::vector<std::string>{"A", "B", "C", "", "D"}));
    EXPECT_EQ(info.record_count, 5u);
    EXPECT_EQ(info.record_length, 1u);
    EXPECT_EQ(field(info.type, 10), "RPG");

    auto long_lines = lines("LIB/QRPGSRC(LONG)", info, 90);
    ASSERT_EQ(long_lines.size(), 2u);
    EXPECT_EQ(long_lines[0], std::string(90, 'x'));  // the rest of the line is passed over
    EXPECT_EQ(long_lines[1], "next");
    EXPECT_EQ(info.record_length, 200u);

    EXPECT_EQ(lines("LIB/QRPGSRC(BIN)", info), (std::vector<std::string>{std::string("a\0b", 3)}));

    uint16_t code = 0;
    EXPECT_TRUE(lines("LIB/QRPGSRC(EMPTY)", info, 90, &code).empty());
    EXPECT_EQ(code, HRQ_RC_OK);
    EXPECT_EQ(info.record_count, 0u);
}

TEST_F(members, timestamp_is_the_file_modification_time_in_local_time) {
    auto path = t.file("root/LIB/QRPGSRC/DATED.rpg", "     C*\n");
    std::tm when{};
    when.tm_year = 2021 - 1900;
    when.tm_mon = 2;  // March
    when.tm_mday = 4;
    when.tm_hour = 5;
    when.tm_min = 6;
    when.tm_sec = 7;
    when.tm_isdst = -1;
    std::time_t t_when = std::mktime(&when);
    utimbuf times{t_when, t_when};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
    open_on_tree();
    HrqMemberInfo info{};
    std::string workstation;
    lines("LIB/QRPGSRC(DATED)", info, 90, nullptr, &workstation);
    EXPECT_EQ(info.year, 2021);
    EXPECT_EQ(info.month, 3);
    EXPECT_EQ(info.day, 4);
    EXPECT_EQ(info.hour, 5);
    EXPECT_EQ(info.minute, 6);
    EXPECT_EQ(info.second, 7);
    EXPECT_EQ(field(info.library, 10), "LIB");
    EXPECT_EQ(field(info.file, 10), "QRPGSRC");
    EXPECT_EQ(field(info.member, 10), "DATED");
    EXPECT_TRUE(std::filesystem::equivalent(workstation, path));
}

TEST_F(members, a_name_matching_several_files_opens_the_first_with_a_warning) {
    t.file("root/LIB/QRPGSRC/X.rpg", "from X.rpg\n");
    t.file("root/LIB/QRPGSRC/X", "from X\n");
    t.file("root/LIB/QRPGSRC/Y.txt", "from Y.txt\n");
    t.file("root/LIB/QRPGSRC/Y.rpg", "from Y.rpg\n");
    t.file("root/LIB/QRPGSRC/Z.rpg", "from Z.rpg\n");
    open_on_tree();
    HrqMemberInfo info{};
    EXPECT_EQ(lines("LIB/QRPGSRC(X)", info), std::vector<std::string>{"from X"});  // the exact name first
    EXPECT_EQ(info.warning, HRQ_MEMBER_WARN_AMBIGUOUS);
    EXPECT_EQ(lines("LIB/QRPGSRC(y)", info), std::vector<std::string>{"from Y.rpg"});  // then by name
    EXPECT_EQ(info.warning, HRQ_MEMBER_WARN_AMBIGUOUS);
    EXPECT_EQ(lines("LIB/QRPGSRC(Z)", info), std::vector<std::string>{"from Z.rpg"});
    EXPECT_EQ(info.warning, 0);
}

TEST_F(members, shared_test_host_members) {
    session = open_test_host();
    HrqMemberInfo info{};
    std::string workstation;
    auto records = lines("*ALLLIBL/QRPGSRC(CUSTCPY)", info, 90, nullptr, &workstation);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1], "     C           CLRSUB    BEGSR");
    EXPECT_EQ(field(info.library, 10), "APPLIB");  // before QGPL's member of the same name
    EXPECT_EQ(std::filesystem::path(workstation).filename(), "CUSTCPY.rpg");
    uint16_t code = 0;
    lines("*ALLLIBL/QRPGSRC(DUP)", info, 90, &code);
    EXPECT_EQ(code, HRQ_RC_OK);
    EXPECT_EQ(info.warning, HRQ_MEMBER_WARN_AMBIGUOUS);
    EXPECT_TRUE(lines("APPLIB/QRPGSRC(EMPTY)", info, 90, &code).empty());
    EXPECT_EQ(code, HRQ_RC_OK);
}

TEST_F(local_host, format_records_carry_name_kind_flags_and_text) {
    auto records = request(s(), "*LIBL/CUSTDSP RCDNAME(**********)");
    ASSERT_EQ(records.size(), 5u);
    struct expected {
        const char* name;
        const char* kind;
        uint8_t flag1;
    } want[] = {{"PROMPT", "RECORD", 0}, {"CUSTSFL", "SFL", 0}, {"CUSTCTL", "SFLCTL", 0},
                {"MSGSFL", "SFLMSG", 0}, {"POPUP", "RECORD", 1}};
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string& r = records[i];
        std::string name = r.substr(0, r.find('\0'));
        std::size_t kind_at = name.size() + 1;
        std::string kind = r.substr(kind_at, r.find('\0', kind_at) - kind_at);
        std::size_t base = kind_at + kind.size();
        EXPECT_EQ(name, want[i].name);
        EXPECT_EQ(kind, want[i].kind);
        EXPECT_EQ(static_cast<uint8_t>(r[base + 1]), want[i].flag1);
        EXPECT_LE(r.size(), 200u);
        EXPECT_EQ(r.size(), base + 61);
    }
    EXPECT_EQ(text_at(records[0], 7 + 7 + 10, 50), "Ask for a customer");
    // A database file's list.
    auto db = request(s(), "APPLIB/CUSTMAST RCDNAME(*)");
    ASSERT_EQ(db.size(), 1u);
    EXPECT_EQ(db[0].substr(0, 8), std::string("CUSTREC\0", 8));
}

TEST_F(local_host, field_records_lay_out_the_buffers) {
    auto fields = request(s(), "*LIBL/CUSTMAST RCDNAME(CUSTREC) FLDNAME(*)");
    ASSERT_EQ(fields.size(), 4u);
    // Keywords in any case, values with blanks around them, blanks between.
    EXPECT_EQ(request(s(), "*LIBL/CUSTMAST  rcdname( custrec )   FldName(*) "), fields);
    struct expected {
        const char* name;
        int16_t type;
        uint16_t length, decimals;
        int16_t in, out;
        const char* text;
    } want[] = {{"CUSTNO", 2, 7, 0, 0, 0, "Customer number"},
                {"CUSTNAME", 4, 30, 0, 7, 7, "Customer name"},
                {"BALANCE", 3, 9, 2, 37, 37, "Balance"},
                {"CREDIT", 0, 4, 0, 42, 42, "Credit class"}};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        const std::string& r = fields[i];
        ASSERT_LE(r.size(), 345u);
        EXPECT_EQ(r.substr(0, 11), (std::string(want[i].name) + std::string(10, ' ')).substr(0, 10) + '\0');
        EXPECT_EQ(r[22], 'B');
        EXPECT_EQ(text_at(r, 23, 51), want[i].text);
        EXPECT_EQ(u16(r, 74), want[i].length);
        EXPECT_EQ(u16(r, 76), want[i].decimals);
        EXPECT_EQ(s16(r, 78), want[i].type);
        EXPECT_EQ(s16(r, 80), want[i].in);
        EXPECT_EQ(s16(r, 82), want[i].out);
        EXPECT_EQ(u16(r, 84), 0);
        EXPECT_EQ(u16(r, 86), 0);
    }
    // Display file: option indicators first, input-only and output-only
    // fields in one buffer each.
    auto prompt = request(s(), "APPLIB/CUSTDSP RCDNAME(PROMPT) FLDNAME(**********)");
    ASSERT_EQ(prompt.size(), 4u);
    EXPECT_EQ(text_at(prompt[0], 0, 10), "*IN03");
    EXPECT_EQ(text_at(prompt[1], 0, 10), "*IN12");
    EXPECT_EQ(s16(prompt[2], 80), 2);   // CUSTNO, usage I
    EXPECT_EQ(s16(prompt[2], 82), -1);
    EXPECT_EQ(s16(prompt[3], 80), -1);  // MSG, usage O
    EXPECT_EQ(s16(prompt[3], 82), 2);
    // Printer file: output buffer only.
    auto detail = request(s(), "APPLIB/CUSTPRT RCDNAME(DETAIL) FLDNAME(**********)");
    ASSERT_EQ(detail.size(), 3u);
    EXPECT_EQ(detail[1][22], 'O');
    EXPECT_EQ(s16(detail[1], 80), -1);
    EXPECT_EQ(s16(detail[1], 82), 7);
}

TEST_F(local_host, field_records_of_every_type) {
    auto fields = request(s(), "QGPL/TYPES RCDNAME(TYPREC) FLDNAME(*)");
    ASSERT_EQ(fields.size(), 16u);
    struct expected {
        int16_t type;
        uint16_t length;
        uint8_t flags;
        int16_t in;
    } want[] = {
        {0, 4, 0, 0},    {0, 5, 0, 2},    {1, 9, 0, 6},    {2, 5, 0, 10},   {3, 7, 0, 15},   {4, 10, 0, 19},
        {4, 20, 2, 29},  {4, 5, 4, 51},   {6, 4, 0, 56},   {5, 6, 0, 60},   {5, 6, 2, 72},   {11, 10, 0, 86},
        {12, 8, 0, 96},  {13, 26, 0, 104}, {7, 8, 0, 130}, {4, 3, 0, 138},
    };
    for (std::size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(text_at(fields[i], 0, 10));
        EXPECT_EQ(s16(fields[i], 78), want[i].type);
        EXPECT_EQ(u16(fields[i], 74), want[i].length);
        EXPECT_EQ(static_cast<uint8_t>(fields[i][99]), want[i].flags);
        EXPECT_EQ(s16(fields[i], 80), want[i].in);
    }
    EXPECT_EQ(text_at(fields[15], 11, 10), "LONG_NAME");
}

TEST_F(local_host, key_records_carry_the_format_key_values) {
    auto keys = request(s(), "*LIBL/ORDERS RCDNAME(ORDLIN) FLDNAME(*) FLDTYPE(*KEY)");
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(text_at(keys[0], 0, 10), "ORDNO");
    EXPECT_EQ(text_at(keys[1], 0, 10), "LINENO");
    for (const std::string& k : keys) {
        ASSERT_LE(k.size(), 245u);
        EXPECT_EQ(u16(k, 80), 2);  // key fields of the format
        EXPECT_EQ(u16(k, 82), 9);  // its key length in bytes
    }
    EXPECT_EQ(u16(keys[0], 96), 0);
    EXPECT_EQ(u16(keys[1], 96), 0x8000);  // descending
    EXPECT_EQ(u16(keys[1], 74), 3);
    EXPECT_EQ(s16(keys[1], 78), 2);
    // A file without keys answers no key records.
    EXPECT_TRUE(request(s(), "*LIBL/CUSTPRT RCDNAME(DETAIL) FLDNAME(*) FLDTYPE(*KEY)").empty());
}

TEST_F(local_host, requests_that_name_nothing_or_cannot_be_read) {
    struct bad {
        const char* text;
        uint16_t code;
    } cases[] = {
        {"*LIBL/CUSTMAST RCDNAME(NOFMT) FLDNAME(*)", HRQ_RC_FORMAT_NOT_FOUND},
        {"*LIBL/NOFILE RCDNAME(*)", HRQ_RC_OBJECT_NOT_FOUND},
        {"NOLIB/CUSTMAST RCDNAME(*)", HRQ_RC_LIBRARY_NOT_FOUND},
        {"*LIBL/CUSTMAST", HRQ_RC_INVALID_REQUEST},
        {"*LIBL/CUSTMAST RCDNAME(*) FLDNAME(*)", HRQ_RC_INVALID_REQUEST},
        {"*LIBL/CUSTMAST RCDNAME(CUSTREC) FLDNAME(*) FLDTYPE(*ALL)", HRQ_RC_INVALID_REQUEST},
        {"*LIBL/CUSTMAST RCDNAME(*) COLOR(RED)", HRQ_RC_INVALID_REQUEST},
        {"*LIBL/CUSTMAST RCDNAME(*", HRQ_RC_INVALID_REQUEST},
        {"*LIBL/CUSTMAST RCDNAME(CUSTREC) FLDTYPE(*KEY)", HRQ_RC_INVALID_REQUEST},
        {"*LIBL/CUSTMAST RCD NAME(*)", HRQ_RC_INVALID_REQUEST},
        {"*LIBL/CUSTMAST (*)", HRQ_RC_INVALID_REQUEST},
        {"*LIBL/CUSTMAST FLDNAME(*)", HRQ_RC_INVALID_REQUEST},
        {"*LIBL/CUSTMAST RCDNAME(*) RCDNAME(NOFMT) FLDNAME(*)", HRQ_RC_FORMAT_NOT_FOUND},  // the last one counts
        {"*LIBL/BROKEN RCDNAME(*)", HRQ_RC_BAD_DESCRIPTION},
    };
    for (const bad& c : cases) {
        SCOPED_TRACE(c.text);
        uint16_t code = 0;
        EXPECT_TRUE(request(s(), c.text, &code).empty());
        EXPECT_EQ(code, c.code);
    }
    HrqHandle h{};
    EXPECT_EQ(HrqOpen(s(), "", 1, 0, "*LIBL/CUSTMAST RCDNAME(*)", &h), HRQ_RC_INVALID_REQUEST);
    // A handle that was closed, or never opened, reads nothing.
    ASSERT_EQ(HrqOpen(s(), "", HRQ_OPEN_DESCRIPTION, 0, "*LIBL/CUSTMAST RCDNAME(*)", &h), HRQ_RC_OK);
    EXPECT_EQ(HrqClose(s(), &h), HRQ_RC_OK);
    char buffer[200];
    uint16_t length = 7;
    EXPECT_EQ(HrqRead(s(), &h, buffer, sizeof buffer, &length), HRQ_RC_INVALID_REQUEST);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(HrqClose(s(), &h), HRQ_RC_INVALID_REQUEST);
    // Arguments that are missing are refused, not followed.
    EXPECT_EQ(HrqCheckObject(s(), "", nullptr, file_request, nullptr, 0), HRQ_RC_INVALID_REQUEST);
    EXPECT_EQ(HrqRead(s(), nullptr, buffer, sizeof buffer, &length), HRQ_RC_INVALID_REQUEST);
    EXPECT_EQ(HrqCheckObject(nullptr, "", "APPLIB", file_request, nullptr, 0), HRQ_RC_INVALID_REQUEST);
}

TEST_F(local_host, device_file_information) {
    struct expected {
        const char* name;
        uint16_t code;
        uint16_t record_length;
        char indicators;
        uint32_t count;
    } cases[] = {
        {"CUSTDSP   *LIBL     ", 0, 50, 'Y', 99},
        {"CUSTDSP   APPLIB    ", 0, 50, 'Y', 99},
        {"MENUDSP             ", 0, 2, 'N', 0},
        {"CUSTPRT   *LIBL     ", 0, 132, 'Y', 99},
        {"CUSTMAST  *LIBL     ", HRQ_RC_WRONG_OBJECT_TYPE, 0, 0, 0},
        {"NOFILE    *LIBL     ", HRQ_RC_OBJECT_NOT_FOUND, 0, 0, 0},
    };
    for (const expected& c : cases) {
        SCOPED_TRACE(c.name);
        HrqDeviceInfo info{};
        EXPECT_EQ(HrqDeviceFileInfo(s(), "", c.name, &info, 0), c.code);
        if (c.code != 0) continue;
        EXPECT_EQ(info.record_length, c.record_length);
        EXPECT_EQ(info.indicators_in_record, c.indicators);
        EXPECT_EQ(info.indicator_count, c.count);
    }
}

// A configured root that is not there is the host not being reachable;
// anything missing below it, or without a root, is only not found.
TEST(local_host_reach, only_a_missing_root_is_unreachable) {
    temp_tree t;
    t.file("afile", "x");
    for (std::string root : {t.path("missing").string(), t.path("afile").string()}) {
        SCOPED_TRACE(root);
        session_ptr session = open_session(root, {"LIB"});
        HrqObjectInfo info{};
        EXPECT_EQ(HrqCheckObject(session.get(), "", "*LIBL/F(*)", file_request, &info, 0), HRQ_RC_NOT_REACHABLE);
        HrqHandle h{};
        EXPECT_EQ(HrqOpen(session.get(), "", 2, 0, "*LIBL/F RCDNAME(*)", &h), HRQ_RC_NOT_REACHABLE);
        HrqMemberInfo member{};
        EXPECT_EQ(HrqOpenGet(session.get(), "", "*LIBL/QRPGSRC(M)", 0, 0, &member, sizeof member, &h, nullptr),
                  HRQ_RC_NOT_REACHABLE);
        HrqDeviceInfo device{};
        EXPECT_EQ(HrqDeviceFileInfo(session.get(), "", "F         *LIBL     ", &device, 0), HRQ_RC_NOT_REACHABLE);
    }
    // An empty root, a listed library that does not exist, and no root at all.
    t.folder("empty");
    session_ptr empty = open_session(t.path("empty").string(), {"NOLIB"});
    session_ptr none = open_session("", {});
    for (HrqSession* s : {empty.get(), none.get()}) {
        HrqObjectInfo info{};
        EXPECT_EQ(HrqCheckObject(s, "", "*LIBL/F(*)", file_request, &info, 0), HRQ_RC_OBJECT_NOT_FOUND);
        EXPECT_EQ(HrqCheckObject(s, "", "*ALLLIBL/QRPGSRC(M)", member_request, &info, 0), HRQ_RC_OBJECT_NOT_FOUND);
        EXPECT_EQ(HrqCheckObject(s, "", "NOLIB/F(*)", file_request, &info, 0), HRQ_RC_LIBRARY_NOT_FOUND);
        EXPECT_EQ(HrqCheckObject(s, "", "*CURLIB/F(*)", file_request, &info, 0), HRQ_RC_LIBRARY_NOT_FOUND);
    }
}

TEST(local_host_reach, without_a_library_list_every_library_folder_counts_in_name_order) {
    temp_tree t;
    t.file("root/BLIB/QRPGSRC/M.rpg", "from BLIB\n");
    t.file("root/ALIB/QRPGSRC/M.rpg", "from ALIB\n");
    t.file("root/.GIT/QRPGSRC/M.rpg", "hidden\n");
    session_ptr session = open_session(t.path("root").string(), {});
    HrqObjectInfo info{};
    ASSERT_EQ(HrqCheckObject(session.get(), "", "*ALLLIBL/QRPGSRC(M)", member_request, &info, 0), HRQ_RC_OK);
    EXPECT_EQ(field(info.library, 10), "ALIB");
    ASSERT_EQ(HrqCheckObject(session.get(), "", "*CURLIB", file_request, &info, 0), HRQ_RC_OK);
    EXPECT_EQ(field(info.library, 10), "ALIB");
    EXPECT_EQ(HrqCheckObject(session.get(), "", "BLIB/QRPGSRC(M)", member_request, &info, 0), HRQ_RC_OK);
}

// The cache bits reach the library on every request; the local host gives
// the same answer for each setting.
TEST_F(local_host, every_request_carries_its_cache_bits) {
    for (uint16_t bits : {uint16_t{0x00}, uint16_t{0x10}, uint16_t{0x90}}) {
        SCOPED_TRACE(bits);
        uint32_t before = HrqSessionRequestCount(s());
        HrqObjectInfo info{};
        EXPECT_EQ(HrqCheckObject(s(), "", "*LIBL/CUSTMAST(*)", file_request, &info, bits), HRQ_RC_OK);
        EXPECT_EQ(HrqSessionLastCacheBits(s()), bits);
        HrqHandle h{};
        ASSERT_EQ(HrqOpen(s(), "", 2, HRQ_OPEN_FORMATS + bits, "*LIBL/CUSTMAST RCDNAME(*)", &h), HRQ_RC_OK);
        EXPECT_EQ(HrqSessionLastCacheBits(s()), bits);
        EXPECT_EQ(read_all(s(), h).size(), 1u);
        HrqClose(s(), &h);
        HrqMemberInfo member{};
        ASSERT_EQ(HrqOpenGet(s(), "", "*ALLLIBL/QRPGSRC(CUSTCPY)", 0, HRQ_OPEN_MEMBER + bits + HRQ_OPEN_EDITOR,
                             &member, sizeof member, &h, nullptr),
                  HRQ_RC_OK);
        EXPECT_EQ(HrqSessionLastCacheBits(s()), bits);
        EXPECT_EQ(read_all(s(), h).size(), 4u);
        HrqClose(s(), &h);
        HrqDeviceInfo device{};
        EXPECT_EQ(HrqDeviceFileInfo(s(), "", "CUSTDSP   *LIBL     ", &device, bits), HRQ_RC_OK);
        EXPECT_EQ(HrqSessionLastCacheBits(s()), bits);
        uint16_t result = 0;
        unsigned char word[6] = {2, 0, '1', ' ', 'X', 'X'};
        EXPECT_EQ(HrqEditWord(s(), "", word, &result, bits), HRQ_RC_EDIT_CODE_UNDEFINED);
        EXPECT_EQ(HrqSessionLastCacheBits(s()), bits);
        char text[HRQ_ALIAS_TEXT_SIZE];
        EXPECT_NE(HrqAlias(s(), "", static_cast<uint16_t>(HRQ_ALIAS_DEFAULT_SYSTEM + bits), text), 0);
        EXPECT_EQ(HrqSessionLastCacheBits(s()), bits);
        EXPECT_EQ(HrqSessionRequestCount(s()) - before, 6u);
    }
}

TEST(local_host_translation, workstation_and_host_code_pages) {
    session_ptr session = open_test_host();
    HrqSession* s = session.get();
    void* block = HrqXCB(s, "TESTHOST");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(HrqXCB(s, "TESTHOST"), block);  // one block per session

    const char text[] = "HELLO 123";
    char host[9];
    uint16_t produced = 0;
    ASSERT_EQ(HrqXlate(s, HRQ_XLATE_TO_HOST, text, host, 9, &produced, block), HRQ_RC_OK);
    EXPECT_EQ(produced, 9);
    EXPECT_EQ(std::string(host, 9), "\xC8\xC5\xD3\xD3\xD6\x40\xF1\xF2\xF3");

    // Every byte has its counterpart, so a round trip is the identity.
    char all[256], there[256], back[256];
    for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
    ASSERT_EQ(HrqXlate(s, HRQ_XLATE_TO_HOST, all, there, 256, &produced, block), HRQ_RC_OK);
    ASSERT_EQ(HrqXlate(s, HRQ_XLATE_TO_WORKSTATION, there, back, 256, &produced, block), HRQ_RC_OK);
    EXPECT_EQ(std::memcmp(all, back, 256), 0);

    char dummy;
    EXPECT_EQ(HrqXlate(s, 0, text, host, 9, &produced, &dummy), HRQ_RC_INVALID_REQUEST);
    EXPECT_EQ(HrqXlate(s, 2, text, host, 9, &produced, block), HRQ_RC_INVALID_REQUEST);
}

TEST(local_host_translation, other_code_pages) {
    session_ptr utf8 = open_session("", {}, nullptr, "UTF-8");
    void* block = HrqXCB(utf8.get(), "");
    ASSERT_NE(block, nullptr);
    char host[2];
    uint16_t produced = 0;
    ASSERT_EQ(HrqXlate(utf8.get(), 0, "\xC3\xA9", host, 2, &produced, block), HRQ_RC_OK);  // e acute
    EXPECT_EQ(produced, 1);
    EXPECT_EQ(static_cast<unsigned char>(host[0]), 0x51);
    char ws[1];
    EXPECT_EQ(HrqXlate(utf8.get(), 1, "\x51", ws, 1, &produced, block), HRQ_RC_NOT_TRANSLATABLE);  // no room
    EXPECT_EQ(HrqXlate(utf8.get(), 0, "\xC3", host, 1, &produced, block), HRQ_RC_NOT_TRANSLATABLE);  // cut short

    // Another host code page: "!" is 0x5A in CCSID 37 and 0x4F in CCSID 500.
    for (auto [ccsid, bang] : {std::pair<uint16_t, unsigned char>{0, 0x5A}, {37, 0x5A}, {500, 0x4F}}) {
        HrqSessionConfig config{};
        config.ccsid = ccsid;
        session_ptr s(HrqSessionOpen(&config));
        void* b = HrqXCB(s.get(), "");
        ASSERT_NE(b, nullptr) << ccsid;
        char out;
        ASSERT_EQ(HrqXlate(s.get(), 0, "!", &out, 1, &produced, b), HRQ_RC_OK);
        EXPECT_EQ(static_cast<unsigned char>(out), bang) << ccsid;
    }

    session_ptr unknown = open_session("", {}, nullptr, "NO-SUCH-CODE-PAGE");
    EXPECT_EQ(HrqXCB(unknown.get(), ""), nullptr);
    EXPECT_NE(last_error(unknown.get()).find("NO-SUCH-CODE-PAGE"), std::string::npos);
}

TEST(local_host_misc, alias_sort_sequence_edit_words_and_names) {
    session_ptr configured = open_test_host();
    session_ptr plain = open_session("", {});
    char text[HRQ_ALIAS_TEXT_SIZE];
    ASSERT_NE(HrqAlias(configured.get(), "", HRQ_ALIAS_DEFAULT_SYSTEM, text), 0);
    EXPECT_STREQ(text, "TESTHOST");
    ASSERT_NE(HrqAlias(plain.get(), "", HRQ_ALIAS_DEFAULT_SYSTEM, text), 0);
    EXPECT_STREQ(text, "ZELTHOST");
    EXPECT_EQ(HrqAlias(plain.get(), "OTHER", HRQ_ALIAS_DEFAULT_SYSTEM, text), 0);

    HrqSession* s = configured.get();
    unsigned char answer[HRQ_RSST_ANSWER_SIZE];
    HrqRsstRequest req{};
    req.answer = answer;
    req.answer_length = HRQ_RSST_ANSWER_SIZE;
    std::memcpy(req.sort_sequence, "*HEX      ", 10);
    std::memcpy(req.library, "          ", 10);
    std::memcpy(req.language, "*JOB      ", 10);
    std::memcpy(req.format, "RSST0100", 8);
    ASSERT_EQ(HrqRSST(s, "", 0x10, &req), HRQ_RC_OK);
    EXPECT_EQ(HrqSessionLastCacheBits(s), 0x10);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(answer) + 38, 10), "*HEX      ");
    // The weights come in workstation characters; back in host characters
    // every code weighs itself.
    char weights[256];
    uint16_t produced = 0;
    ASSERT_EQ(HrqXlate(s, 0, reinterpret_cast<char*>(answer) + 63, weights, 256, &produced, HrqXCB(s, "")), 0);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(static_cast<unsigned char>(weights[i]), i);
    std::memcpy(req.sort_sequence, "MYTABLE   ", 10);
    EXPECT_EQ(HrqRSST(s, "", 0, &req), HRQ_RC_REFUSED);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(answer), 7), "HRQ0481");
    std::memcpy(req.format, "RSST0200", 8);
    EXPECT_EQ(HrqRSST(s, "", 0, &req), HRQ_RC_INVALID_REQUEST);

    uint16_t result = 9;
    unsigned char word[6] = {2, 0, '1', ' ', '5', ' '};
    EXPECT_EQ(HrqEditWord(s, "", word, &result, 0), HRQ_RC_EDIT_CODE_UNDEFINED);

    struct name_case {
        const char* name;
        int result;
    } names[] = {{"TESTHOST", 0}, {"sys1", 0},       {"", 1},           {"1ABC", 1},     {"A B", 1},
                 {"ABCDEFGHIJK", 1}, {"\"myTab\"", 0}, {"\"1%x\"", 0}, {"\"\"", 1}, {"\"a b\"", 1},
                 {"\"a*\"", 1},     {"\"abc", 1},      {"\"abcdefghi\"", 1}};
    for (const name_case& c : names) {
        int r = -1;
        EXPECT_EQ(VfyKV4Name(s, nullptr, c.name, 1, &r), HRQ_RC_OK);
        EXPECT_EQ(r, c.result) << c.name;
    }
    EXPECT_EQ(VfyKV4Name(s, nullptr, "X", 1, nullptr), HRQ_RC_INVALID_REQUEST);
}

// Sessions share nothing: two threads, each on its own root, each see only
// their own host.
TEST(local_host_threads, sessions_on_different_roots_do_not_interfere) {
    temp_tree a, b;
    a.file("LIB/QRPGSRC/ONLYA.rpg", "a\n");
    b.file("LIB/QRPGSRC/ONLYB.rpg", "b\nb\n");
    auto work = [](std::string root, const char* mine, const char* other, int& failures) {
        session_ptr session = open_session(root, {"LIB"});
        for (int i = 0; i < 200; ++i) {
            HrqObjectInfo info{};
            std::string own = std::string("*ALLLIBL/QRPGSRC(") + mine + ")";
            std::string theirs = std::string("*ALLLIBL/QRPGSRC(") + other + ")";
            if (HrqCheckObject(session.get(), "", own.c_str(), member_request, &info, 0) != HRQ_RC_OK) ++failures;
            if (HrqCheckObject(session.get(), "", theirs.c_str(), member_request, &info, 0) == HRQ_RC_OK) ++failures;
        }
    };
    int failures_a = 0, failures_b = 0;
    std::thread ta(work, a.root().string(), "ONLYA", "ONLYB", std::ref(failures_a));
    std::thread tb(work, b.root().string(), "ONLYB", "ONLYA", std::ref(failures_b));
    ta.join();
    tb.join();
    EXPECT_EQ(failures_a, 0);
    EXPECT_EQ(failures_b, 0);
}

}  // namespace
}  // namespace zelt::test
