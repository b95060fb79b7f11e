// The verifier's side of the host boundary against a scripted library: the
// requests it sends, the records it reads back, the statuses it answers.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "driver/run_context.hpp"
#include "external/host_boundary.hpp"
#include "external/hrq_link.h"
#include "host_test_support.hpp"

namespace zelt {
namespace {

// A record answered by the fake, with the read's return code.
struct scripted {
    uint16_t code;
    std::string record;
};

// A host request library whose answers a test sets and whose requests it
// looks at afterwards.
struct fake_host {
    // Answers.
    uint16_t check_code = 0;
    uint32_t attributes = 0;
    std::string library = "APPLIB";
    std::map<std::string, std::vector<scripted>> scripts;  // by request text; the end code follows
    uint16_t end_code = HRQ_RC_END_OF_DATA;
    uint16_t open_code = 0;
    uint16_t open_get_code = 0;
    HrqMemberInfo member_info{};
    std::vector<std::string> member_lines;
    std::string member_path;
    HrqHandle view_handle{};  // when its kind is set, OpenGet answers it
    HrqDeviceInfo device{};
    uint16_t edit_result = 0;
    uint16_t edit_code = 0;
    int alias_answer = 0;
    std::string alias_text;
    bool xcb = true;
    uint16_t xlate_code = 0;

    // Observations.
    std::vector<std::string> checked;
    std::vector<uint16_t> check_requests;  // third request value of each check
    std::vector<uint16_t> cache_bits;      // of every request that carries them
    std::vector<std::string> opened;
    std::vector<uint32_t> open_flags;
    std::vector<std::string> member_opens;
    std::vector<std::string> device_names;
    std::vector<std::string> edit_blocks;
    std::vector<uint16_t> alias_flags;
    int xcb_calls = 0;
    int xlate_calls = 0;
    std::map<uint32_t, std::pair<std::vector<scripted>, std::size_t>> open_handles;
    uint32_t next_id = 1;
    int closes = 0;

    static fake_host& of(void* s) { return *static_cast<fake_host*>(s); }

    uint32_t add(std::vector<scripted> records) {
        records.push_back({end_code, {}});
        open_handles[next_id] = {std::move(records), 0};
        return next_id++;
    }

    HrqLink link() {
        HrqLink l{};
        l.session = this;
        l.HrqCheckObject = [](void* s, const char*, const char* path, const uint16_t* req, HrqObjectInfo* info,
                              uint16_t bits) -> uint16_t {
            fake_host& f = of(s);
            f.checked.push_back(path);
            f.check_requests.push_back(req[2]);
            f.cache_bits.push_back(bits);
            if (f.check_code != 0) return f.check_code;
            info->attributes = f.attributes;
            std::memset(info->library, ' ', 10);
            std::memcpy(info->library, f.library.data(), std::min<std::size_t>(f.library.size(), 10));
            return 0;
        };
        l.HrqOpen = [](void* s, const char*, uint16_t kind, uint32_t flags, const char* text,
                       HrqHandle* h) -> uint16_t {
            fake_host& f = of(s);
            EXPECT_EQ(kind, HRQ_OPEN_DESCRIPTION);
            f.opened.push_back(text);
            f.open_flags.push_back(flags);
            f.cache_bits.push_back(static_cast<uint16_t>(flags & 0x90));
            h->kind = HRQ_HANDLE_RECORDS;
            h->id = f.add(f.scripts[text]);
            return f.open_code;
        };
        l.HrqRead = [](void* s, HrqHandle* h, void* buffer, uint16_t size, uint16_t* length) -> uint16_t {
            fake_host& f = of(s);
            auto it = f.open_handles.find(h->id);
            EXPECT_NE(it, f.open_handles.end()) << "read on a handle that is not open";
            if (it == f.open_handles.end()) return HRQ_RC_INVALID_REQUEST;
            auto& [records, pos] = it->second;
            const scripted& r = records[std::min(pos, records.size() - 1)];
            if (pos < records.size()) ++pos;
            *length = static_cast<uint16_t>(std::min<std::size_t>(r.record.size(), size));
            std::memcpy(buffer, r.record.data(), *length);
            return r.code;
        };
        l.HrqClose = [](void* s, HrqHandle* h) -> uint16_t {
            fake_host& f = of(s);
            ++f.closes;
            return f.open_handles.erase(h->id) ? 0 : HRQ_RC_INVALID_REQUEST;
        };
        l.HrqOpenGet = [](void* s, const char*, const char* path, uint32_t, uint32_t flags, void* info,
                          uint16_t size, HrqHandle* h, char* ws) -> uint16_t {
            fake_host& f = of(s);
            EXPECT_GE(size, sizeof(HrqMemberInfo));
            f.member_opens.push_back(path);
            f.open_flags.push_back(flags);
            f.cache_bits.push_back(static_cast<uint16_t>(flags & 0x90));
            if (f.open_get_code != 0) return f.open_get_code;
            std::memcpy(info, &f.member_info, sizeof f.member_info);
            std::strncpy(ws, f.member_path.c_str(), HRQ_PATH_SIZE - 1);
            if (f.view_handle.kind != HRQ_HANDLE_NONE) {
                *h = f.view_handle;
                return 0;
            }
            std::vector<scripted> records;
            for (const std::string& line : f.member_lines) records.push_back({0, line});
            h->kind = HRQ_HANDLE_RECORDS;
            h->id = f.add(records);
            return 0;
        };
        l.HrqDeviceFileInfo = [](void* s, const char*, const char* name, HrqDeviceInfo* info,
                                 uint16_t bits) -> uint16_t {
            fake_host& f = of(s);
            f.device_names.push_back(std::string(name, 20));
            f.cache_bits.push_back(bits);
            *info = f.device;
            return 0;
        };
        l.HrqEditWord = [](void* s, const char*, const void* block, uint16_t* result, uint16_t bits) -> uint16_t {
            fake_host& f = of(s);
            uint16_t n;
            std::memcpy(&n, block, 2);
            f.edit_blocks.push_back(std::string(static_cast<const char*>(block), 4 + n));
            f.cache_bits.push_back(bits);
            *result = f.edit_result;
            return f.edit_code;
        };
        l.HrqXCB = [](void* s, const char*) -> void* {
            fake_host& f = of(s);
            ++f.xcb_calls;
            return f.xcb ? &f : nullptr;
        };
        l.HrqXlate = [](void* s, int direction, const char* source, char* target, uint16_t length,
                        uint16_t* out, void* block) -> uint16_t {
            fake_host& f = of(s);
            EXPECT_EQ(block, &f);
            ++f.xlate_calls;
            for (uint16_t i = 0; i < length; ++i) target[i] = static_cast<char>(source[i] + (direction == 0 ? 1 : -1));
            *out = length;
            return f.xlate_code;
        };
        l.HrqAlias = [](void* s, const char* name, uint16_t flags, char* text) -> int {
            fake_host& f = of(s);
            EXPECT_STREQ(name, "");
            f.alias_flags.push_back(flags);
            f.cache_bits.push_back(static_cast<uint16_t>(flags & 0x90));
            std::strcpy(text, f.alias_text.c_str());
            return f.alias_answer;
        };
        return l;
    }
};

std::string format_record(const std::string& name, const std::string& kind, uint8_t flag1, uint8_t flag2,
                          uint16_t value, const std::string& text) {
    std::string r = name + '\0' + kind + '\0';
    std::string tail(60, '\0');
    tail[0] = static_cast<char>(flag1);
    tail[1] = static_cast<char>(flag2);
    std::memcpy(&tail[2], &value, 2);
    for (std::size_t i = 0; i < 50; ++i) tail[10 + i] = i < text.size() ? text[i] : ' ';
    return r + tail;
}

struct field_script {
    std::string name;
    int16_t type = 4;
    uint16_t length = 1;
    uint16_t decimals = 0;
    char usage = 'B';
    int16_t in = 0;
    int16_t out = 0;
    uint8_t attributes = 0;
    std::string text;
    uint16_t marker1 = 0, marker2 = 0;
    uint16_t key_count = 0, key_length = 0, key_attributes = 0;
};

field_script named(const std::string& name) {
    field_script f;
    f.name = name;
    return f;
}

void put16(std::string& r, std::size_t at, uint16_t v) { std::memcpy(&r[at], &v, 2); }

std::string field_record(const field_script& f, bool key = false) {
    std::string r(key ? 110 : 120, '\0');
    for (std::size_t i = 0; i < 10; ++i) r[i] = i < f.name.size() ? f.name[i] : ' ';
    for (std::size_t i = 0; i < 10; ++i) r[11 + i] = ' ';
    r[22] = f.usage;
    if (!key) std::memcpy(&r[23], f.text.data(), f.text.size());
    put16(r, 74, f.length);
    put16(r, 76, f.decimals);
    put16(r, 78, static_cast<uint16_t>(f.type));
    if (key) {
        put16(r, 80, f.key_count);
        put16(r, 82, f.key_length);
        put16(r, 96, f.key_attributes);
    } else {
        put16(r, 80, static_cast<uint16_t>(f.in));
        put16(r, 82, static_cast<uint16_t>(f.out));
        put16(r, 84, f.marker1);
        put16(r, 86, f.marker2);
    }
    r[99] = static_cast<char>(f.attributes);
    put16(r, 100, 0x1234);
    r[102] = 0x56;
    r[106] = 0x78;
    return r;
}

class boundary : public ::testing::Test {
protected:
    void SetUp() override {
        link = host.link();
        rc.drv.host = &link;
        rc.drv.system_name = "SYS1";
        rc.drv.source_name = "APPLIB/QRPGSRC(PROG)";
    }
    void prepare() { ASSERT_EQ(host_prepare(rc, "APPLIB", "QRPGSRC", "PROG"), hs_ok); }

    fake_host host;
    HrqLink link{};
    run_context rc;
};

TEST(host_status_mapping, return_codes_become_statuses) {
    const std::pair<uint16_t, int> table[] = {
        {0, 0},    {260, 13}, {287, 10}, {288, 20}, {290, 17}, {291, 8},  {292, 18}, {32752, 1}, {32753, 1},
        {294, 15}, {295, 7},  {298, 16}, {454, 12}, {473, 11}, {497, 22}, {498, 25}, {499, 23},  {500, 24},
        {1, 90},   {328, 90}, {388, 90}, {32751, 90}, {65535, 90},
    };
    for (auto [code, status] : table) EXPECT_EQ(host_status(code), status) << code;
}

TEST(host_cache, bits_follow_the_two_options) {
    run_context rc;
    struct row {
        bool cache, refresh;
        uint16_t bits;
    } rows[] = {{false, false, 0x00}, {false, true, 0x00}, {true, false, 0x10}, {true, true, 0x90}};
    for (const row& r : rows) {
        rc.opt.cache = r.cache;
        rc.opt.refresh = r.refresh;
        EXPECT_EQ(host_cache_bits(rc), r.bits);
    }
}

TEST_F(boundary, every_request_carries_the_cache_bits) {
    for (auto [cache, refresh, bits] : {std::tuple{true, false, 0x10}, std::tuple{false, true, 0x00},
                                        std::tuple{true, true, 0x90}}) {
        SCOPED_TRACE(bits);
        host.cache_bits.clear();
        host.open_flags.clear();
        rc.opt.cache = cache;
        rc.opt.refresh = refresh;
        prepare();
        std::string lib = "*LIBL";
        std::vector<record_format_node> formats;
        host_record_formats(rc, "SYS1", lib, "F", formats);
        host.attributes = host_attr_keyed;
        std::vector<field_node> fields, keys;
        lib = "*LIBL";
        host_field_list(rc, "SYS1", lib, "F", "R", fields, keys);
        host.attributes = 0x01000000u;
        device_info info;
        host_device_info(rc, "SYS1", "*LIBL", "D", info);
        lib = "*LIBL";
        host_open_member(rc, "SYS1", lib, "QRPGSRC", "M", "X");
        host_close_member(rc);
        uint16_t result;
        host_edit_word(rc, "SYS1", "5", result);
        std::string name;
        host_alias(rc, name);
        host.attributes = 0;
        // check, open; check, open, open keys; check, device; check, open; edit; alias
        ASSERT_EQ(host.cache_bits.size(), 11u);
        for (uint16_t b : host.cache_bits) EXPECT_EQ(b, bits);
        EXPECT_EQ(host.open_flags[0], HRQ_OPEN_FORMATS + bits);
        EXPECT_EQ(host.open_flags[1], HRQ_OPEN_FIELDS + bits);
        EXPECT_EQ(host.open_flags[2], HRQ_OPEN_FIELDS + bits);
        EXPECT_EQ(host.open_flags[3], HRQ_OPEN_MEMBER + bits);
        EXPECT_EQ(host.alias_flags.back(), HRQ_ALIAS_DEFAULT_SYSTEM + bits);
    }
}

TEST_F(boundary, prepare_makes_the_context_of_the_source) {
    EXPECT_FALSE(rc.ext.prepared);
    std::string lib = "*LIBL";
    std::vector<record_format_node> formats;
    std::vector<field_node> fields, keys;
    EXPECT_EQ(host_record_formats(rc, "SYS1", lib, "F", formats), hs_no_context);
    EXPECT_EQ(host_field_list(rc, "SYS1", lib, "F", "R", fields, keys), hs_no_context);
    EXPECT_EQ(host_open_member(rc, "SYS1", lib, "QRPGSRC", "M", "X"), hs_no_context);
    EXPECT_TRUE(host.checked.empty());
    prepare();
    EXPECT_TRUE(rc.ext.prepared);
    EXPECT_EQ(rc.ext.context->object_path, "APPLIB/QRPGSRC(PROG)");
    EXPECT_EQ(rc.ext.context->member_name, "PROG");
    // While the connection is unusable, the requests answer 0 without data.
    rc.ext.connection.unusable = true;
    host.scripts["APPLIB/F RCDNAME(*)"] = {{0, format_record("R", "RECORD", 0, 0, 0, "")}};
    EXPECT_EQ(host_record_formats(rc, "SYS1", lib, "F", formats), hs_ok);
    EXPECT_TRUE(formats.empty());
    EXPECT_EQ(host_field_list(rc, "SYS1", lib, "F", "R", fields, keys), hs_ok);
    EXPECT_EQ(host_open_member(rc, "SYS1", lib, "QRPGSRC", "M", "X"), hs_ok);
    std::string line;
    EXPECT_EQ(host_read_member_line(rc, line), hs_end_of_data);
    EXPECT_TRUE(host.checked.empty());
}

TEST_F(boundary, object_checks_by_form) {
    std::string lib = "QGPL";
    uint32_t flags = 0;
    host.attributes = 0x00400000u;
    EXPECT_EQ(host_check_object(rc, "SYS1", lib, "", "", 1, flags), hs_ok);
    EXPECT_EQ(lib, "APPLIB");  // trailing blanks removed
    EXPECT_EQ(flags, 0x00400000u);
    lib = "*LIBL";
    EXPECT_EQ(host_check_object(rc, "SYS1", lib, "CUST", "", 2, flags), hs_ok);
    lib = "*LIBL";
    EXPECT_EQ(host_check_object(rc, "SYS1", lib, "QRPGSRC", "MBR", 3, flags), hs_ok);
    EXPECT_EQ(host.checked, (std::vector<std::string>{"QGPL", "*LIBL/CUST(*)", "*LIBL/QRPGSRC(MBR)"}));
    EXPECT_EQ(host.check_requests, (std::vector<uint16_t>{2, 2, 3}));
    EXPECT_EQ(host_check_object(rc, "SYS1", lib, "CUST", "", 4, flags), hs_invalid);
    host.check_code = HRQ_RC_LIBRARY_NOT_FOUND;
    lib = "NOLIB";
    EXPECT_EQ(host_check_object(rc, "SYS1", lib, "CUST", "", 2, flags), hs_library_not_found);
    EXPECT_EQ(lib, "NOLIB");  // unchanged on failure
}

TEST_F(boundary, record_formats_of_a_device_file_carry_their_kinds) {
    prepare();
    host.attributes = 0x01000000u;  // a display file
    host.scripts["APPLIB/DSP RCDNAME(**********)"] = {
        {0, format_record("PROMPT    ", "RECORD", 0, 0, 0, "Prompt")},
        {0, format_record("SFL1", "SFL", 1, 0, 7, "")},
        {0, format_record("CTL1", "SFLCTL", 0, 1, 0, "Control   ")},
        {0, format_record("MSG1", "SFLMSG", 0, 0, 0, "")},
        {0, format_record("SFLX", "SFLXYZ", 0, 0, 0, "")},
        {0, format_record("USR", "USRDFN", 0, 0, 0, "")},
        {0, format_record("WIN", "WINDOW", 0, 0, 0, "")},
    };
    std::string lib = "*LIBL";
    std::vector<record_format_node> formats;
    ASSERT_EQ(host_record_formats(rc, "SYS1", lib, "DSP", formats), hs_ok);
    EXPECT_EQ(host.opened, std::vector<std::string>{"APPLIB/DSP RCDNAME(**********)"});
    EXPECT_EQ(lib, "APPLIB");
    ASSERT_EQ(formats.size(), 7u);
    const uint8_t kinds[] = {0, 1, 3, 2, 1, 4, 5};
    for (std::size_t i = 0; i < formats.size(); ++i) EXPECT_EQ(formats[i].kind, kinds[i]) << formats[i].name;
    EXPECT_EQ(formats[0].name, "PROMPT");
    EXPECT_EQ(formats[0].description, "Prompt");
    EXPECT_EQ(formats[1].flag1, 1);
    EXPECT_EQ(formats[1].value, 7);
    EXPECT_EQ(formats[2].flag2, 1);
    EXPECT_EQ(formats[2].description, "Control");
    EXPECT_EQ(host.closes, 1);
    EXPECT_EQ(rc.ext.slot.kind, HRQ_HANDLE_NONE);
}

TEST_F(boundary, record_formats_of_a_database_file_and_failures) {
    prepare();
    host.scripts["APPLIB/PF RCDNAME(*)"] = {{0, format_record("REC", "SFL", 1, 0, 0, "")}};
    std::string lib = "*LIBL";
    std::vector<record_format_node> formats;
    ASSERT_EQ(host_record_formats(rc, "SYS1", lib, "PF", formats), hs_ok);
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(formats[0].kind, 0);  // kinds only for device files
    EXPECT_EQ(formats[0].flag1, 1);

    // A record cut short is read as far as it goes.
    host.scripts["APPLIB/PF RCDNAME(*)"] = {{0, std::string("AB")}};
    ASSERT_EQ(host_record_formats(rc, "SYS1", lib, "PF", formats), hs_ok);
    ASSERT_EQ(formats.size(), 1u);
    EXPECT_EQ(formats[0].name, "AB");

    // A failing read ends the list with its status; the handle is closed and
    // the library stays as it was.
    host.end_code = HRQ_RC_CONNECTION_LOST;
    lib = "*LIBL";
    int closes = host.closes;
    EXPECT_EQ(host_record_formats(rc, "SYS1", lib, "PF", formats), hs_unreachable);
    EXPECT_TRUE(formats.empty());
    EXPECT_EQ(lib, "*LIBL");
    EXPECT_EQ(host.closes, closes + 1);
    EXPECT_TRUE(host.open_handles.empty());

    host.end_code = HRQ_RC_END_OF_DATA;
    host.open_code = HRQ_RC_FORMAT_NOT_FOUND;
    EXPECT_EQ(host_record_formats(rc, "SYS1", lib, "PF", formats), hs_format_not_found);
    EXPECT_TRUE(host.open_handles.empty());
    host.open_code = HRQ_RC_PARTIAL;  // accepted
    EXPECT_EQ(host_record_formats(rc, "SYS1", lib, "PF", formats), hs_ok);

    host.check_code = HRQ_RC_OBJECT_NOT_FOUND;
    EXPECT_EQ(host_record_formats(rc, "SYS1", lib, "PF", formats), hs_object_not_found);
    EXPECT_TRUE(formats.empty());
}

TEST_F(boundary, fields_map_their_types_and_flags) {
    prepare();
    struct row {
        int16_t host_type;
        char usage;
        uint8_t attributes;
        uint16_t length;
        uint8_t internal;
        uint16_t adjusted;
        bool not_null, fixed;
    } rows[] = {
        {0, 'B', 0, 4, ft_binary, 4, true, true},       {1, 'D', 0, 9, ft_float_double, 9, true, true},
        {1, 'B', 0, 9, ft_float, 9, true, true},        {2, 'B', 0, 5, ft_zoned, 5, true, true},
        {3, 'B', 0, 7, ft_packed, 7, true, true},       {4, 'B', 0, 10, ft_character, 10, true, true},
        {6, 'B', 0, 10, ft_character, 10, true, true},  {static_cast<int16_t>(32772), 'B', 0, 3, ft_character, 3, true, true},
        {static_cast<int16_t>(32774), 'B', 0, 3, ft_character, 3, true, true},
        {4, 'B', 0x02, 20, ft_character, 22, true, false},  {4, 'B', 0x04, 5, ft_character, 5, false, true},
        {5, 'B', 0, 6, ft_graphic, 12, true, true},     {5, 'B', 0x02, 6, ft_graphic, 14, true, false},
        {static_cast<int16_t>(32773), 'B', 0, 2, ft_graphic, 4, true, true},
        {7, 'B', 0, 8, ft_unsupported, 8, true, true},  {10, 'B', 0, 8, ft_unsupported, 8, true, true},
        {11, 'B', 0, 10, ft_date, 10, true, true},      {12, 'B', 0, 8, ft_time, 8, true, true},
        {13, 'B', 0, 26, ft_timestamp, 26, true, true}, {99, 'B', 0, 1, ft_unsupported, 1, true, true},
    };
    std::vector<scripted> script;
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        field_script f;
        f.name = "F" + std::to_string(i);
        f.type = rows[i].host_type;
        f.usage = rows[i].usage;
        f.attributes = rows[i].attributes;
        f.length = rows[i].length;
        f.in = static_cast<int16_t>(i);
        f.out = -1;
        f.text = "Text  ";
        script.push_back({0, field_record(f)});
    }
    host.scripts["APPLIB/F RCDNAME(R) FLDNAME(*)"] = script;
    std::string lib = "*LIBL";
    std::vector<field_node> fields, keys;
    ASSERT_EQ(host_field_list(rc, "SYS1", lib, "F", "R", fields, keys), hs_ok);
    ASSERT_EQ(fields.size(), std::size(rows));
    for (std::size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(fields[i].internal_type, rows[i].internal);
        EXPECT_EQ(fields[i].length, rows[i].adjusted);
        EXPECT_EQ(fields[i].not_null, rows[i].not_null);
        EXPECT_EQ(fields[i].fixed_length, rows[i].fixed);
        EXPECT_EQ(fields[i].input_offset, static_cast<int16_t>(i));
        EXPECT_EQ(fields[i].output_offset, -1);
        EXPECT_EQ(fields[i].description, "Text");
        EXPECT_EQ(fields[i].carried_word, 0x1234);
        EXPECT_EQ(fields[i].carried_byte, 0x56);
        EXPECT_EQ(fields[i].byte106, 0x78);
        EXPECT_FALSE(fields[i].key_node);
    }
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(host.opened.size(), 1u);  // not keyed: no key request
}

TEST_F(boundary, a_field_in_pieces_and_continued_records) {
    prepare();
    host.attributes = 0x01000000u;  // display file
    field_script a = named("A");
    a.length = 10;
    field_script a2 = a;
    a2.length = 5;
    field_script b = named("B");
    b.marker1 = 1;
    field_script c = named("C");  // a continued record with both markers 0 ends the list
    field_script d = named("D");
    host.scripts["APPLIB/DSP RCDNAME(R) FLDNAME(**********)"] = {
        {0, field_record(a)}, {0, field_record(a2)}, {HRQ_RC_CONTINUED, field_record(b)},
        {HRQ_RC_CONTINUED, field_record(c)}, {0, field_record(d)}};
    std::string lib = "*LIBL";
    std::vector<field_node> fields, keys;
    ASSERT_EQ(host_field_list(rc, "SYS1", lib, "DSP", "R", fields, keys), hs_ok);
    ASSERT_EQ(fields.size(), 2u);
    EXPECT_EQ(fields[0].name, "A");
    EXPECT_EQ(fields[0].length, 15);
    EXPECT_EQ(fields[1].name, "B");
    EXPECT_TRUE(host.open_handles.empty());
}

TEST_F(boundary, keys_of_a_keyed_file) {
    prepare();
    host.attributes = host_attr_keyed;
    field_script k1 = named("K1");
    k1.type = 3;
    k1.length = 7;
    k1.key_count = 2;
    k1.key_length = 9;
    field_script k2 = named("K2");
    k2.type = 4;
    k2.length = 5;
    k2.attributes = 0x04;
    k2.key_count = 2;
    k2.key_length = 9;
    k2.key_attributes = 0x8000;
    host.scripts["APPLIB/PF RCDNAME(R) FLDNAME(*)"] = {{0, field_record(named("X"))}};
    host.scripts["APPLIB/PF RCDNAME(R) FLDNAME(*) FLDTYPE(*KEY)"] = {{0, field_record(k1, true)},
                                                                     {0, field_record(k2, true)},
                                                                     {HRQ_RC_CONTINUED, field_record(k2, true)}};
    std::string lib = "*LIBL";
    std::vector<field_node> fields, keys;
    // Key records are read only while the read answers 0; a failed request
    // leaves the format without fields and keys.
    EXPECT_EQ(host_field_list(rc, "SYS1", lib, "PF", "R", fields, keys), hs_invalid);
    EXPECT_TRUE(fields.empty());
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(lib, "*LIBL");
    host.scripts["APPLIB/PF RCDNAME(R) FLDNAME(*) FLDTYPE(*KEY)"].pop_back();
    lib = "*LIBL";
    ASSERT_EQ(host_field_list(rc, "SYS1", lib, "PF", "R", fields, keys), hs_ok);
    EXPECT_EQ(host.opened.back(), "APPLIB/PF RCDNAME(R) FLDNAME(*) FLDTYPE(*KEY)");
    EXPECT_EQ(lib, "APPLIB");
    ASSERT_EQ(fields.size(), 1u);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_TRUE(keys[0].key_node);
    EXPECT_EQ(keys[0].internal_type, ft_packed);
    EXPECT_EQ(keys[0].key_count, 2);
    EXPECT_EQ(keys[0].key_length, 9);
    EXPECT_EQ(keys[1].key_attributes, 0x8000);
    EXPECT_FALSE(keys[1].not_null);
    EXPECT_TRUE(keys[1].description.empty());
    EXPECT_TRUE(host.open_handles.empty());
}

TEST_F(boundary, members_through_the_library_list) {
    prepare();
    host.member_lines = {"     C* one", "     C* two"};
    host.member_info.year = 2024;
    host.member_info.month = 2;
    host.member_info.day = 29;
    host.member_info.hour = 23;
    host.member_info.minute = 5;
    host.member_info.second = 9;
    std::string lib = "*LIBL";
    ASSERT_EQ(host_open_member(rc, "SYS1", lib, "QRPGSRC", "INC", "APPLIB/QRPGSRC(PROG)"), hs_ok);
    EXPECT_EQ(host.checked, std::vector<std::string>{"*ALLLIBL/QRPGSRC(INC)"});
    EXPECT_EQ(host.member_opens, std::vector<std::string>{"APPLIB/QRPGSRC(INC)"});
    EXPECT_EQ(lib, "APPLIB");
    EXPECT_EQ(rc.ext.context->timestamp, "20240229230509");
    EXPECT_EQ(host.open_flags.back(), HRQ_OPEN_MEMBER);  // no editor, no cache
    std::string line;
    EXPECT_EQ(host_read_member_line(rc, line), hs_ok);
    EXPECT_EQ(line, "     C* one");
    EXPECT_EQ(host_read_member_line(rc, line), hs_ok);
    EXPECT_EQ(line, "     C* two");
    EXPECT_EQ(host_read_member_line(rc, line), hs_end_of_data);
    EXPECT_NE(rc.ext.slot.kind, HRQ_HANDLE_NONE);
    int closes = host.closes;
    host_close_member(rc);
    EXPECT_EQ(host.closes, closes + 1);
    EXPECT_EQ(rc.ext.slot.kind, HRQ_HANDLE_NONE);
    EXPECT_TRUE(host.open_handles.empty());
    EXPECT_EQ(host_read_member_line(rc, line), hs_end_of_data);

    // A named library is not replaced; a warning opens with status 14; with
    // an editor the open flags say so.
    EditContext editor{};
    rc.drv.editor = &editor;
    host.member_info.warning = 1;
    lib = "MYLIB";
    EXPECT_EQ(host_open_member(rc, "SYS1", lib, "QRPGSRC", "INC", "X"), hs_member_warning);
    EXPECT_EQ(host.checked.back(), "MYLIB/QRPGSRC(INC)");
    EXPECT_EQ(lib, "MYLIB");
    EXPECT_EQ(host.open_flags.back(), HRQ_OPEN_MEMBER + HRQ_OPEN_EDITOR);
    host_close_member(rc);

    host.check_code = HRQ_RC_MEMBER_NOT_FOUND;
    EXPECT_EQ(host_open_member(rc, "SYS1", lib, "QRPGSRC", "NONE", "X"), hs_member_not_found);
    host.check_code = 0;
    host.open_get_code = HRQ_RC_NOT_REACHABLE;
    EXPECT_EQ(host_open_member(rc, "SYS1", lib, "QRPGSRC", "INC", "X"), hs_unreachable);
    EXPECT_TRUE(host.open_handles.empty());
}

TEST_F(boundary, a_member_that_includes_itself) {
    prepare();
    host.member_lines = {"x"};
    // By name, once *LIBL is resolved (compared in upper case).
    std::string lib = "*LIBL";
    std::size_t opens = host.member_opens.size();
    EXPECT_EQ(host_open_member(rc, "SYS1", lib, "QRPGSRC", "PROG", "applib/qrpgsrc(prog)"), hs_self_include);
    EXPECT_EQ(host.member_opens.size(), opens);  // never opened
    // By its workstation file, when the run verifies that very file.
    test::temp_tree t;
    auto source = t.file("QRPGSRC/PROG.rpg", "x\n");
    host.member_path = (t.root() / "QRPGSRC/../QRPGSRC/PROG.rpg").string();
    lib = "*LIBL";
    EXPECT_EQ(host_open_member(rc, "SYS1", lib, "QRPGSRC", "OTHER", source.string()), hs_self_include);
    EXPECT_TRUE(host.open_handles.empty());
    EXPECT_EQ(rc.ext.slot.kind, HRQ_HANDLE_NONE);
    // Another file is fine, and its path is kept.
    auto other = t.file("QRPGSRC/OTHER.rpg", "y\n");
    host.member_path = other.string();
    lib = "*LIBL";
    EXPECT_EQ(host_open_member(rc, "SYS1", lib, "QRPGSRC", "OTHER", source.string()), hs_ok);
    EXPECT_EQ(rc.ext.context->member_path, other.string());
}

TEST_F(boundary, a_member_larger_than_the_buffers_is_cut_with_a_warning) {
    prepare();
    host.member_lines.assign(9000, std::string(80, 'x'));
    std::string lib = "*LIBL";
    EXPECT_EQ(host_open_member(rc, "SYS1", lib, "QRPGSRC", "BIG", "X"), hs_member_warning);
    EXPECT_EQ(rc.ext.context->records.size(), 640000u / 81u);
    host_close_member(rc);
    EXPECT_TRUE(host.open_handles.empty());
}

// Results the library placed in an editor view are read line by line
// through the editor's text query.
struct view_line : EditLine {
    std::string text;
};

int query_view_text(EditContext*, EditLine* line, uint16_t* length, const char** text) {
    auto* l = static_cast<view_line*>(line);
    *length = static_cast<uint16_t>(l->text.size());
    *text = l->text.data();
    return 0;
}

TEST_F(boundary, editor_view_results) {
    prepare();
    view_line third;
    third.next = nullptr;
    third.text = std::string(120, 'z');
    view_line second;
    second.next = &third;
    second.text = "line two";
    view_line first;
    first.next = &second;
    first.text = "line one";
    EditContext view{};
    host.view_handle.kind = HRQ_HANDLE_EDITOR_VIEW;
    host.view_handle.id = 77;
    host.view_handle.view = &view;
    host.view_handle.line = &first;
    rc.drv.edit.query_text = query_view_text;
    std::string lib = "*LIBL";
    ASSERT_EQ(host_open_member(rc, "SYS1", lib, "QRPGSRC", "V", "X"), hs_ok);
    const auto& records = rc.ext.context->records;
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0], "line one");
    EXPECT_EQ(records[1], "line two");
    EXPECT_EQ(records[2], std::string(HRQ_MEMBER_RECORD_SIZE, 'z'));
    int closes = host.closes;
    host_close_current(rc);
    EXPECT_EQ(host.closes, closes + 1);  // the view's handle is closed too
}

TEST_F(boundary, close_current_closes_what_is_open) {
    prepare();
    host.member_lines = {"a"};
    std::string lib = "*LIBL";
    ASSERT_EQ(host_open_member(rc, "SYS1", lib, "QRPGSRC", "M", "X"), hs_ok);
    // A request left open in the slot (as after an early end of the run).
    HrqHandle left{HRQ_HANDLE_RECORDS, host.add({}), nullptr, nullptr};
    rc.ext.slot = left;
    host_close_current(rc);
    EXPECT_TRUE(host.open_handles.empty());
    EXPECT_EQ(rc.ext.slot.kind, HRQ_HANDLE_NONE);
    EXPECT_EQ(rc.ext.context->handle.kind, HRQ_HANDLE_NONE);
    int closes = host.closes;
    host_close_current(rc);  // nothing more to close
    EXPECT_EQ(host.closes, closes);
}

TEST_F(boundary, device_information) {
    prepare();
    host.attributes = 0;  // a database file
    device_info info;
    EXPECT_EQ(host_device_info(rc, "SYS1", "*LIBL", "PF", info), hs_not_device_file);
    EXPECT_TRUE(host.device_names.empty());
    host.attributes = 0x02000000u;  // printer
    host.device = HrqDeviceInfo{132, 'Y', 0, 42};
    ASSERT_EQ(host_device_info(rc, "SYS1", "*LIBL", "PRT", info), hs_ok);
    EXPECT_EQ(host.device_names.back(), "PRT       APPLIB    ");
    EXPECT_EQ(info.record_length, 132);
    EXPECT_EQ(info.indicators_in_record, 'Y');
    EXPECT_EQ(info.indicator_count, 42u);
    host.check_code = HRQ_RC_OBJECT_NOT_FOUND;
    EXPECT_EQ(host_device_info(rc, "SYS1", "*LIBL", "PRT", info), hs_object_not_found);
}

TEST_F(boundary, edit_words_and_alias) {
    uint16_t result = 0;
    host.edit_result = 12;
    EXPECT_EQ(host_edit_word(rc, "SYS1", "5", result), hs_ok);
    EXPECT_EQ(result, 12);
    EXPECT_EQ(host.edit_blocks.back(), std::string("\x01\x00" "1 5", 5));
    host.edit_code = HRQ_RC_EDIT_CODE_UNDEFINED;
    EXPECT_EQ(host_edit_word(rc, "SYS1", "  ,  0.  ", result), hs_edit_code_undefined);
    EXPECT_EQ(host.edit_blocks.back().substr(0, 4), std::string("\x09\x00" "1 ", 4));

    std::string name = "LOCAL";
    host.alias_answer = 1;
    host.alias_text = "  SYS9 default system";
    EXPECT_TRUE(host_alias(rc, name));
    EXPECT_EQ(name, "SYS9");
    host.alias_answer = 0;
    EXPECT_FALSE(host_alias(rc, name));
    EXPECT_EQ(name, "");
}

TEST_F(boundary, translation) {
    char text[4] = {'A', 'B', 'C', 'D'};
    char out[4] = {};
    // The control block is made once, from the run's system.
    ASSERT_TRUE(host_translate(rc, text, out, 4, 0));
    EXPECT_EQ(std::string(out, 4), "BCDE");
    ASSERT_TRUE(host_translate(rc, out, out, 4, 1));  // in place
    EXPECT_EQ(std::string(out, 4), "ABCD");
    EXPECT_EQ(host.xcb_calls, 1);
    // A text longer than one request goes in pieces.
    std::string big(70000, 'a');
    std::string big_out(70000, '\0');
    ASSERT_TRUE(host_translate(rc, big.data(), big_out.data(), big.size(), 0));
    EXPECT_EQ(big_out, std::string(70000, 'b'));
    EXPECT_EQ(host.xlate_calls, 4);
    // A failure copies the text unchanged.
    host.xlate_code = HRQ_RC_NOT_TRANSLATABLE;
    EXPECT_FALSE(host_translate(rc, text, out, 4, 0));
    EXPECT_EQ(std::string(out, 4), "ABCD");
    // With CACHE on the text is copied unchanged and that counts as done.
    rc.opt.cache = true;
    int calls = host.xlate_calls;
    char same[4] = {};
    EXPECT_TRUE(host_translate(rc, text, same, 4, 0));
    EXPECT_EQ(std::string(same, 4), "ABCD");
    EXPECT_EQ(host.xlate_calls, calls);
}

TEST_F(boundary, no_translation_block_for_local_or_without_one) {
    for (bool local : {true, false}) {
        run_context r;
        fake_host h;
        h.xcb = false;
        HrqLink l = h.link();
        r.drv.host = &l;
        r.drv.system_name = local ? "LOCAL" : "SYS1";
        char out[3] = {};
        EXPECT_FALSE(host_translate(r, "abc", out, 3, 0));
        EXPECT_EQ(std::string(out, 3), "abc");
        EXPECT_FALSE(host_translate(r, "abc", out, 3, 0));
        EXPECT_EQ(h.xcb_calls, local ? 0 : 1);
    }
}

// Without a host request library nothing is on the host.
TEST(boundary_without_host, every_request_is_not_found) {
    run_context rc;
    rc.drv.system_name = "SYS1";
    ASSERT_EQ(host_prepare(rc, "LIB", "QRPGSRC", "PROG"), hs_ok);
    std::string lib = "*LIBL";
    uint32_t flags = 0;
    EXPECT_EQ(host_check_object(rc, "SYS1", lib, "", "", 1, flags), hs_library_not_found);
    std::vector<record_format_node> formats;
    EXPECT_EQ(host_record_formats(rc, "SYS1", lib, "F", formats), hs_object_not_found);
    std::vector<field_node> fields, keys;
    EXPECT_EQ(host_field_list(rc, "SYS1", lib, "F", "R", fields, keys), hs_object_not_found);
    EXPECT_EQ(host_open_member(rc, "SYS1", lib, "QRPGSRC", "M", "X"), hs_object_not_found);
    device_info info;
    EXPECT_EQ(host_device_info(rc, "SYS1", lib, "F", info), hs_object_not_found);
    uint16_t result = 0;
    EXPECT_EQ(host_edit_word(rc, "SYS1", "5", result), hs_edit_code_undefined);
    std::string name = "LOCAL";
    EXPECT_FALSE(host_alias(rc, name));
    char out[2] = {};
    EXPECT_FALSE(host_translate(rc, "ab", out, 2, 0));
    host_close_current(rc);
}

}  // namespace
}  // namespace zelt
