// Finding and reading the project file, the configuration without one, and
// the command-line overrides.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/host_config.hpp"
#include "host_test_support.hpp"

namespace zelt::host {
namespace {

using test::temp_tree;
namespace fs = std::filesystem;

constexpr uint16_t member_request[4] = {1, 1, HRQ_CHECK_MEMBER, 0};

TEST(host_config, the_project_file_is_found_walking_up_from_the_member) {
    temp_tree t;
    auto member = t.file("proj/a/b/QRPGSRC/PROG.rpg", "x\n");
    EXPECT_EQ(find_project_file(member.string()), "");
    t.file("proj/zelt-host.json", "{}");
    EXPECT_TRUE(fs::equivalent(find_project_file(member.string()), t.path("proj/zelt-host.json")));
    t.file("proj/a/zelt-host.json", "{}");  // the nearest wins
    EXPECT_TRUE(fs::equivalent(find_project_file(member.string()), t.path("proj/a/zelt-host.json")));
    // A member that does not exist (yet) still has folders above it.
    EXPECT_TRUE(fs::equivalent(find_project_file(t.path("proj/a/NEW.rpg").string()),
                               t.path("proj/a/zelt-host.json")));
}

TEST(host_config, project_file_values_are_taken_from_its_folder) {
    temp_tree t;
    auto file = t.file("proj/zelt-host.json", R"({
        "host_root": "host",
        "library_list": ["applib", {"name": "SRC", "path": "../src"}, "QGPL"],
        "current_library": "QGPL",
        "system_name": "DEVHOST",
        "ccsid": 273,
        "workstation_code_page": "UTF-8",
        "comment": "anything"
    })");
    config cfg = load_project_file(file.string());
    EXPECT_EQ(fs::path(cfg.host_root), (t.root() / "proj/host").lexically_normal());
    ASSERT_EQ(cfg.libraries.size(), 3u);
    EXPECT_EQ(cfg.libraries[0].name, "QGPL");  // the current library comes first
    EXPECT_EQ(cfg.libraries[1].name, "APPLIB");
    EXPECT_EQ(cfg.libraries[1].path, "");
    EXPECT_EQ(cfg.libraries[2].name, "SRC");
    EXPECT_EQ(fs::path(cfg.libraries[2].path), (t.root() / "src").lexically_normal());
    EXPECT_EQ(cfg.system_name, "DEVHOST");
    EXPECT_EQ(cfg.ccsid, 273);
    EXPECT_EQ(cfg.workstation_code_page, "UTF-8");
    EXPECT_FALSE(cfg.implicit);

    // Without host_root the project file's folder is the root.
    auto bare = t.file("bare/zelt-host.json", "{}");
    config b = load_project_file(bare.string());
    EXPECT_EQ(fs::path(b.host_root), (t.root() / "bare").lexically_normal());
    EXPECT_TRUE(b.libraries.empty());
    EXPECT_EQ(b.system_name, "ZELTHOST");
    EXPECT_EQ(b.ccsid, 37);
}

TEST(host_config, project_file_refusals) {
    struct bad {
        const char* json;
        const char* says;
    } cases[] = {
        {"{", "not valid JSON"},
        {"[]", "must hold one object"},
        {R"({"hostroot": "x"})", "unknown key \"hostroot\""},
        {R"({"library_list": "APPLIB"})", "must be a list"},
        {R"({"library_list": ["A/B"]})", "cannot name a library"},
        {R"({"library_list": [".."]})", "cannot name a library"},
        {R"({"library_list": ["TOOLONGLIBNAME"]})", "cannot name a library"},
        {R"({"library_list": ["A", "a"]})", "listed twice"},
        {R"({"library_list": [{"name": "A", "folder": "x"}]})", "unknown key \"folder\""},
        {R"({"system_name": "TWO WORDS"})", "one word"},
        {R"({"ccsid": 0})", "from 1 to 65535"},
        {R"({"host_root": ""})", "non-empty text"},
    };
    temp_tree t;
    for (const bad& c : cases) {
        SCOPED_TRACE(c.json);
        auto file = t.file("zelt-host.json", c.json);
        try {
            load_project_file(file.string());
            ADD_FAILURE() << "accepted";
        } catch (const config_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(load_project_file(t.path("missing.json").string()), config_error);
}

TEST(host_config, without_configuration_the_checkout_is_the_one_library) {
    temp_tree t;
    t.folder("my-project/.git");
    auto member = t.file("my-project/QRPGSRC/sub/PROG.rpg", "x\n");
    config cfg = discover_host_config(member.string());
    EXPECT_TRUE(cfg.implicit);
    EXPECT_TRUE(cfg.host_root.empty());
    ASSERT_EQ(cfg.libraries.size(), 1u);
    EXPECT_EQ(cfg.libraries[0].name, "MY_PROJECT");
    EXPECT_TRUE(fs::equivalent(cfg.libraries[0].path, t.path("my-project")));

    // No checkout: the parent of the member's folder.
    auto loose = t.file("a-very-long-folder-name/QRPGSRC/PROG.rpg", "x\n");
    cfg = discover_host_config(loose.string());
    EXPECT_EQ(cfg.libraries[0].name, "A_VERY_LON");
    EXPECT_TRUE(fs::equivalent(cfg.libraries[0].path, t.path("a-very-long-folder-name")));
}

TEST(host_config, overrides_replace_the_project_file) {
    temp_tree t;
    t.file("proj/zelt-host.json", R"({"library_list": ["APPLIB"], "system_name": "DEVHOST"})");
    auto member = t.file("proj/APPLIB/QRPGSRC/PROG.rpg", "x\n");
    overrides o;
    o.library_list = std::vector<std::string>{"lib1", "LIB2"};
    o.current_library = "LIB2";
    o.system_name = "OTHER";
    o.ccsid = 500;
    config cfg = discover_host_config(member.string(), o);
    ASSERT_EQ(cfg.libraries.size(), 2u);
    EXPECT_EQ(cfg.libraries[0].name, "LIB2");
    EXPECT_EQ(cfg.libraries[1].name, "LIB1");
    EXPECT_EQ(cfg.system_name, "OTHER");
    EXPECT_EQ(cfg.ccsid, 500);
    EXPECT_FALSE(cfg.project_file.empty());

    // Not searching, with a root of our own.
    overrides root_only;
    root_only.no_project_file = true;
    root_only.host_root = t.path("proj").string();
    cfg = discover_host_config(member.string(), root_only);
    EXPECT_FALSE(cfg.implicit);
    EXPECT_TRUE(cfg.libraries.empty());  // every folder of the root
    EXPECT_TRUE(cfg.project_file.empty());

    // A library list needs a root; the current library names the checkout.
    overrides list_only;
    list_only.no_project_file = true;
    list_only.library_list = std::vector<std::string>{"A"};
    EXPECT_THROW(discover_host_config(member.string(), list_only), config_error);
    overrides curlib;
    curlib.no_project_file = true;
    curlib.current_library = "MYLIB";
    cfg = discover_host_config(member.string(), curlib);
    ASSERT_EQ(cfg.libraries.size(), 1u);
    EXPECT_EQ(cfg.libraries[0].name, "MYLIB");
    overrides bad_name;
    bad_name.current_library = "../x";
    EXPECT_THROW(discover_host_config(member.string(), bad_name), config_error);
    overrides named;
    named.project_file = t.path("nowhere.json").string();
    EXPECT_THROW(discover_host_config(member.string(), named), config_error);
}

TEST(host_config, a_checkout_laid_out_as_source_files_works_as_it_is) {
    temp_tree t;
    t.folder("repo/.git");
    auto member = t.file("repo/QRPGSRC/PROG.rpg", "     C/COPY INC\n");
    t.file("repo/QRPGSRC/INC.rpg", "     C* included\n");
    t.file("repo/CUSTMAST.json", R"({"type": "PF", "formats": [{"name": "R"}]})");
    local_session session(discover_host_config(member.string()));
    HrqObjectInfo info{};
    const HrqLink& link = session.link();
    ASSERT_EQ(link.HrqCheckObject(link.session, "", "*ALLLIBL/QRPGSRC(INC)", member_request, &info, 0), HRQ_RC_OK);
    EXPECT_EQ(std::string(info.library, 10), "REPO      ");
    const uint16_t file_request[4] = {1, 1, HRQ_CHECK_FILE, 1};
    EXPECT_EQ(link.HrqCheckObject(link.session, "", "*LIBL/CUSTMAST(*)", file_request, &info, 0), HRQ_RC_OK);
    EXPECT_EQ(link.HrqCheckObject(link.session, "", "*LIBL/NOFILE(*)", file_request, &info, 0),
              HRQ_RC_OBJECT_NOT_FOUND);
    char text[HRQ_ALIAS_TEXT_SIZE];
    EXPECT_NE(link.HrqAlias(link.session, "", HRQ_ALIAS_DEFAULT_SYSTEM, text), 0);
    EXPECT_STREQ(text, "ZELTHOST");
    EXPECT_EQ(session.last_error(), "");
}

TEST(host_config, the_test_host_project_file) {
    config cfg = load_project_file((fs::path(ZELT_TEST_DIR) / "host/data/zelt-host.json").string());
    EXPECT_TRUE(fs::equivalent(cfg.host_root, test::test_host_root()));
    ASSERT_EQ(cfg.libraries.size(), 2u);
    EXPECT_EQ(cfg.libraries[0].name, "APPLIB");
    EXPECT_EQ(cfg.system_name, "TESTHOST");
}

}  // namespace
}  // namespace zelt::host
