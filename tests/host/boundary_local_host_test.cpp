// The verifier's host operations over the local host of the tests: what the
// file scanner and the /COPY reader will see.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "driver/run_context.hpp"
#include "external/host_boundary.hpp"
#include "host/host_config.hpp"
#include "host_test_support.hpp"

namespace zelt {
namespace {

class over_local_host : public ::testing::Test {
protected:
    void SetUp() override {
        HrqLocalLink(session.get(), &link);
        rc.drv.host = &link;
        rc.drv.system_name = "TESTHOST";
        rc.drv.source_name = "APPLIB/QRPGSRC(PROG)";
        ASSERT_EQ(host_prepare(rc, "APPLIB", "QRPGSRC", "PROG"), hs_ok);
    }

    std::vector<record_format_node> formats(const char* file, int& status, std::string lib = "*LIBL") {
        std::vector<record_format_node> list;
        status = host_record_formats(rc, "TESTHOST", lib, file, list);
        return list;
    }

    test::session_ptr session = test::open_test_host();
    HrqLink link{};
    run_context rc;
};

TEST_F(over_local_host, display_file_formats_with_their_kinds) {
    std::string lib = "*LIBL";
    std::vector<record_format_node> list;
    ASSERT_EQ(host_record_formats(rc, "TESTHOST", lib, "CUSTDSP", list), hs_ok);
    EXPECT_EQ(lib, "APPLIB");
    ASSERT_EQ(list.size(), 5u);
    const char* names[] = {"PROMPT", "CUSTSFL", "CUSTCTL", "MSGSFL", "POPUP"};
    const uint8_t kinds[] = {fmt_kind_record, fmt_kind_sfl, fmt_kind_sflctl, fmt_kind_sflmsg, fmt_kind_record};
    for (std::size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].name, names[i]);
        EXPECT_EQ(list[i].kind, kinds[i]);
        EXPECT_EQ(list[i].flag1, i == 4 ? 1 : 0);  // the start line of POPUP is set by the program
    }
    EXPECT_EQ(list[0].description, "Ask for a customer");
    EXPECT_EQ(rc.ext.slot.kind, HRQ_HANDLE_NONE);
}

TEST_F(over_local_host, a_keyed_file_and_a_logical_file_with_two_formats) {
    std::string lib = "*LIBL";
    std::vector<field_node> fields, keys;
    ASSERT_EQ(host_field_list(rc, "TESTHOST", lib, "CUSTMAST", "CUSTREC", fields, keys), hs_ok);
    ASSERT_EQ(fields.size(), 4u);
    EXPECT_EQ(fields[2].name, "BALANCE");
    EXPECT_EQ(fields[2].internal_type, ft_packed);
    EXPECT_EQ(fields[2].input_offset, 37);
    EXPECT_EQ(fields[2].description, "Balance");
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].name, "CUSTNO");
    EXPECT_EQ(keys[0].key_count, 1);
    EXPECT_EQ(keys[0].key_length, 7);

    int status = 0;
    auto list = formats("ORDERS", status);
    ASSERT_EQ(status, hs_ok);
    ASSERT_EQ(list.size(), 2u);
    lib = "*LIBL";
    ASSERT_EQ(host_field_list(rc, "TESTHOST", lib, "ORDERS", "ORDLIN", fields, keys), hs_ok);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[1].name, "LINENO");
    EXPECT_EQ(keys[1].key_count, 2);
    EXPECT_EQ(keys[1].key_length, 9);
    EXPECT_EQ(keys[1].key_attributes, 0x8000);
    lib = "*LIBL";
    EXPECT_EQ(host_field_list(rc, "TESTHOST", lib, "ORDERS", "NOFMT", fields, keys), hs_format_not_found);
}

TEST_F(over_local_host, field_types_of_every_kind) {
    std::string lib = "*LIBL";
    std::vector<field_node> fields, keys;
    ASSERT_EQ(host_field_list(rc, "TESTHOST", lib, "TYPES", "TYPREC", fields, keys), hs_ok);
    EXPECT_EQ(lib, "QGPL");
    ASSERT_EQ(fields.size(), 16u);
    struct expected {
        uint8_t type;
        uint16_t length;
        bool fixed, not_null;
    } want[] = {{ft_binary, 4, true, true},       {ft_binary, 5, true, true},      {ft_float, 9, true, true},
                {ft_zoned, 5, true, true},        {ft_packed, 7, true, true},      {ft_character, 10, true, true},
                {ft_character, 22, false, true},  {ft_character, 5, true, false},  {ft_character, 4, true, true},
                {ft_graphic, 12, true, true},     {ft_graphic, 14, false, true},   {ft_date, 10, true, true},
                {ft_time, 8, true, true},         {ft_timestamp, 26, true, true},  {ft_unsupported, 8, true, true},
                {ft_character, 3, true, true}};
    for (std::size_t i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(fields[i].name);
        EXPECT_EQ(fields[i].internal_type, want[i].type);
        EXPECT_EQ(fields[i].length, want[i].length);
        EXPECT_EQ(fields[i].fixed_length, want[i].fixed);
        EXPECT_EQ(fields[i].not_null, want[i].not_null);
    }
    EXPECT_EQ(fields[15].second_name, "LONG_NAME");
    EXPECT_TRUE(keys.empty());
}

TEST_F(over_local_host, device_files) {
    device_info info;
    ASSERT_EQ(host_device_info(rc, "TESTHOST", "*LIBL", "CUSTDSP", info), hs_ok);
    EXPECT_EQ(info.record_length, 50);
    EXPECT_EQ(info.indicators_in_record, 'Y');
    EXPECT_EQ(info.indicator_count, 99u);
    ASSERT_EQ(host_device_info(rc, "TESTHOST", "*LIBL", "MENUDSP", info), hs_ok);
    EXPECT_EQ(info.indicators_in_record, 'N');
    ASSERT_EQ(host_device_info(rc, "TESTHOST", "*LIBL", "CUSTPRT", info), hs_ok);
    EXPECT_EQ(info.record_length, 132);
    EXPECT_EQ(host_device_info(rc, "TESTHOST", "*LIBL", "CUSTMAST", info), hs_not_device_file);
    EXPECT_EQ(host_device_info(rc, "TESTHOST", "*LIBL", "NOFILE", info), hs_object_not_found);
}

TEST_F(over_local_host, not_found_statuses_for_what_is_not_there) {
    int status = 0;
    EXPECT_TRUE(formats("NOFILE", status).empty());
    EXPECT_EQ(status, hs_object_not_found);  // the file scanner's message 171
    formats("CUSTMAST", status, "NOLIB");
    EXPECT_EQ(status, hs_library_not_found);
    formats("BROKEN", status);
    EXPECT_EQ(status, hs_invalid);  // an unusable description is a failure, not a missing file
    struct member_case {
        const char* library;
        const char* file;
        const char* member;
        int status;
    } cases[] = {
        {"*LIBL", "QRPGSRC", "NOPE", hs_member_not_found},
        {"*LIBL", "NOSRC", "CUSTCPY", hs_object_not_found},
        {"NOLIB", "QRPGSRC", "CUSTCPY", hs_library_not_found},
        {"*LIBL", "CUSTMAST", "CUSTCPY", hs_wrong_object_type},
        // Names that would leave the root: "..",CUSTCPY and the like.
        {"*LIBL", "\"..\"", "CUSTCPY", hs_object_not_found},
        {"*LIBL", "..", "CUSTCPY", hs_object_not_found},
        {"\"..\"", "QRPGSRC", "CUSTCPY", hs_library_not_found},
        {"*LIBL", "QRPGSRC", "../QRPGSRC/CUSTCPY", hs_member_not_found},
        {"*LIBL", "QRPGSRC", "A/B", hs_member_not_found},
        {"*LIBL", "QRPGSRC", "A\\B", hs_member_not_found},
        {"*LIBL", "QRPGSRC", "\".CUSTCPY\"", hs_member_not_found},
    };
    for (const member_case& c : cases) {
        SCOPED_TRACE(std::string(c.library) + "/" + c.file + "," + c.member);
        std::string lib = c.library;
        EXPECT_EQ(host_open_member(rc, "TESTHOST", lib, c.file, c.member, "X"), c.status);
        EXPECT_EQ(lib, c.library);
        std::string line;
        EXPECT_EQ(host_read_member_line(rc, line), hs_end_of_data);
    }
}

TEST_F(over_local_host, copy_members_in_their_three_forms) {
    struct form {
        const char* library;
        const char* file;
        const char* member;
        const char* resolved;
        std::size_t lines;
    } forms[] = {
        {"*LIBL", "QRPGSRC", "CUSTCPY", "APPLIB", 4},  // MBR
        {"*LIBL", "MYSRC", "OTHER", "APPLIB", 1},      // FILE,MBR
        {"QGPL", "QRPGSRC", "CUSTCPY", "QGPL", 1},     // LIB/FILE,MBR
        {"*LIBL", "QRPGSRC", "COMMON", "QGPL", 1},     // found in the second library
        {"*LIBL", "QRPGSRC", "NOEXT", "APPLIB", 1},
        {"*LIBL", "QRPGSRC", "EMPTY", "APPLIB", 0},
    };
    for (const form& f : forms) {
        SCOPED_TRACE(f.member);
        std::string lib = f.library;
        ASSERT_EQ(host_open_member(rc, "TESTHOST", lib, f.file, f.member, rc.drv.source_name), hs_ok);
        EXPECT_EQ(lib, f.resolved);
        std::vector<std::string> lines;
        std::string line;
        while (host_read_member_line(rc, line) == hs_ok) lines.push_back(line);
        EXPECT_EQ(lines.size(), f.lines);
        EXPECT_EQ(rc.ext.context->timestamp.size(), 14u);
        EXPECT_FALSE(rc.ext.context->member_path.empty());
        host_close_member(rc);
        EXPECT_EQ(rc.ext.slot.kind, HRQ_HANDLE_NONE);
    }
    std::string lib = "*LIBL";
    EXPECT_EQ(host_open_member(rc, "TESTHOST", lib, "QRPGSRC", "DUP", "X"), hs_member_warning);
    host_close_member(rc);
}

TEST_F(over_local_host, the_member_timestamp_is_its_file_time) {
    std::string lib = "*LIBL";
    ASSERT_EQ(host_open_member(rc, "TESTHOST", lib, "QRPGSRC", "CUSTCPY", "X"), hs_ok);
    struct stat st {};
    ASSERT_EQ(::stat(rc.ext.context->member_path.c_str(), &st), 0);
    std::tm local{};
    localtime_r(&st.st_mtime, &local);
    char want[32];
    std::snprintf(want, sizeof want, "%04d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    EXPECT_EQ(rc.ext.context->timestamp, want);
}

TEST_F(over_local_host, a_member_that_includes_itself) {
    std::string lib = "*LIBL";
    EXPECT_EQ(host_open_member(rc, "TESTHOST", lib, "QRPGSRC", "SELF", "APPLIB/QRPGSRC(SELF)"), hs_self_include);
    // The same member verified as a workstation file.
    std::string path = (test::test_host_root() / "APPLIB/QRPGSRC/SELF.rpg").string();
    lib = "*LIBL";
    EXPECT_EQ(host_open_member(rc, "TESTHOST", lib, "QRPGSRC", "SELF", path), hs_self_include);
    lib = "*LIBL";
    EXPECT_EQ(host_open_member(rc, "TESTHOST", lib, "QRPGSRC", "CUSTCPY", path), hs_ok);
}

TEST_F(over_local_host, cache_bits_reach_the_library) {
    rc.opt.cache = true;
    int status = 0;
    formats("CUSTMAST", status);
    EXPECT_EQ(HrqSessionLastCacheBits(session.get()), 0x10);
    rc.opt.refresh = true;
    std::string lib = "*LIBL";
    host_open_member(rc, "TESTHOST", lib, "QRPGSRC", "CUSTCPY", "X");
    EXPECT_EQ(HrqSessionLastCacheBits(session.get()), 0x90);
    rc.opt.cache = false;
    device_info info;
    host_device_info(rc, "TESTHOST", "*LIBL", "CUSTDSP", info);
    EXPECT_EQ(HrqSessionLastCacheBits(session.get()), 0x00);
}

TEST_F(over_local_host, translation_and_the_default_system) {
    char host[5];
    ASSERT_TRUE(host_translate(rc, "HELLO", host, 5, 0));
    EXPECT_EQ(std::string(host, 5), "\xC8\xC5\xD3\xD3\xD6");
    char back[5];
    ASSERT_TRUE(host_translate(rc, host, back, 5, 1));
    EXPECT_EQ(std::string(back, 5), "HELLO");
    std::string name = "LOCAL";
    EXPECT_TRUE(host_alias(rc, name));
    EXPECT_EQ(name, "TESTHOST");
}

// A user without any host data: every file and member is not found, never
// the host out of reach. Only a configured root that is gone is that.
TEST(boundary_local_host_states, no_host_data_and_a_missing_root) {
    test::temp_tree t;
    t.folder("empty");
    for (auto [root, status] : {std::pair{t.path("empty").string(), hs_object_not_found},
                                std::pair{t.path("gone").string(), hs_unreachable}}) {
        test::session_ptr session = test::open_session(root, {});
        HrqLink link{};
        HrqLocalLink(session.get(), &link);
        run_context rc;
        rc.drv.host = &link;
        rc.drv.system_name = "ZELTHOST";
        host_prepare(rc, "", "", "PROG");
        std::string lib = "*LIBL";
        std::vector<record_format_node> list;
        EXPECT_EQ(host_record_formats(rc, "ZELTHOST", lib, "CUSTMAST", list), status);
        lib = "*LIBL";
        EXPECT_EQ(host_open_member(rc, "ZELTHOST", lib, "QRPGSRC", "CUSTCPY", "X"), status);
    }
}

TEST(boundary_local_host_states, two_runs_in_two_threads_with_different_hosts) {
    test::temp_tree a, b;
    a.file("LIB/FA.json", R"({"type": "PF", "formats": [{"name": "RA"}]})");
    b.file("LIB/FB.json", R"({"type": "PF", "formats": [{"name": "RB1"}, {"name": "RB2"}]})");
    auto run = [](std::string root, const char* mine, const char* other, std::size_t count, int& failures) {
        test::session_ptr session = test::open_session(root, {"LIB"});
        HrqLink link{};
        HrqLocalLink(session.get(), &link);
        run_context rc;
        rc.drv.host = &link;
        host_prepare(rc, "LIB", "QRPGSRC", "PROG");
        for (int i = 0; i < 100; ++i) {
            std::string lib = "*LIBL";
            std::vector<record_format_node> list;
            if (host_record_formats(rc, "", lib, mine, list) != hs_ok || list.size() != count) ++failures;
            lib = "*LIBL";
            if (host_record_formats(rc, "", lib, other, list) != hs_object_not_found) ++failures;
        }
    };
    int fa = 0, fb = 0;
    std::thread ta(run, a.root().string(), "FA", "FB", 1, std::ref(fa));
    std::thread tb(run, b.root().string(), "FB", "FA", 2, std::ref(fb));
    ta.join();
    tb.join();
    EXPECT_EQ(fa, 0);
    EXPECT_EQ(fb, 0);
}

}  // namespace
}  // namespace zelt
