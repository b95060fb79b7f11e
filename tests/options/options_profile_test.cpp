// The options profile: round trip, values that are not a record, and a
// save that keeps the rest of the file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>

#include "driver/front_end_environment.hpp"
#include "driver/verify_options.hpp"
#include "support/scoped_env.hpp"

#include "support/run_fixture.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;

std::string read_all(const fs::path& p) { return test::read_file(p.string()); }

void write_all(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

std::string hex_of(const verify_options& r) {
    std::string out;
    char two[3];
    for (std::size_t i = 0; i < sizeof r; ++i) {
        std::snprintf(two, sizeof two, "%02X", reinterpret_cast<const unsigned char*>(&r)[i]);
        out += two;
    }
    return out;
}

class profile : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device seed;
        dir = fs::temp_directory_path() / ("zelt-profile-" + std::to_string(seed()) + std::to_string(seed()));
        fs::create_directories(dir);
        path = (dir / "ZPVCVORN.INI").string();
        default_options(record);
        record.source = 1;
        record.refresh = 1;
        record.langid = 51;
        std::memcpy(record.listing_dir, "/lists", 6);
        record.fallback_source[17] = 'z';  // the last byte travels too
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
    std::string path;
    verify_options record;
};

TEST_F(profile, a_saved_record_loads_back_byte_for_byte_without_refresh) {
    ASSERT_EQ(save_options(record, path), 0);
    EXPECT_EQ(record.refresh, 0);  // cleared in the caller's record too

    verify_options loaded;
    std::memset(&loaded, 0x77, sizeof loaded);
    ASSERT_TRUE(load_options(loaded, path));
    EXPECT_EQ(std::memcmp(&loaded, &record, sizeof record), 0);
    EXPECT_EQ(loaded.refresh, 0);

    std::string text = read_all(path);
    EXPECT_EQ(text, "; Application settings\n[Quorvex Workbench]\nZelt Program Verifier=" + hex_of(record) + "\n");
    EXPECT_EQ(hex_of(record).size(), 2280u);
}

TEST_F(profile, a_value_that_is_not_exactly_one_record_is_not_found) {
    verify_options other = record;
    other.xref = 1;
    const std::string good = hex_of(other);
    struct row {
        const char* why;
        std::string text;
        bool found;
    };
    const row rows[] = {
        {"good", "[Quorvex Workbench]\nZelt Program Verifier=" + good + "\n", true},
        {"lower case, blanks, CRLF", "[quorvex workbench]\r\n  zelt program verifier =  " + good + "  \r\n", true},
        {"one byte short", "[Quorvex Workbench]\nZelt Program Verifier=" + good.substr(2) + "\n", false},
        {"one byte long", "[Quorvex Workbench]\nZelt Program Verifier=" + good + "00\n", false},
        {"odd digit count", "[Quorvex Workbench]\nZelt Program Verifier=" + good + "0\n", false},
        {"not hex", "[Quorvex Workbench]\nZelt Program Verifier=" + good.substr(0, 2278) + "G0\n", false},
        {"empty value", "[Quorvex Workbench]\nZelt Program Verifier=\n", false},
        {"other section", "[Other]\nZelt Program Verifier=" + good + "\n", false},
        {"other key", "[Quorvex Workbench]\nZelt Program Verifier 2=" + good + "\n", false},
        {"commented out", "[Quorvex Workbench]\n;Zelt Program Verifier=" + good + "\n", false},
        {"empty file", "", false},
        {"binary", std::string("\0\xff[\x01=\n\n", 7), false},
    };
    for (const row& r : rows) {
        write_all(path, r.text);
        verify_options loaded = record;
        EXPECT_EQ(load_options(loaded, path), r.found) << r.why;
        const verify_options& expected = r.found ? other : record;  // unchanged when not found
        EXPECT_EQ(std::memcmp(&loaded, &expected, sizeof loaded), 0) << r.why;
    }
    verify_options loaded = record;
    EXPECT_FALSE(load_options(loaded, (dir / "missing.ini").string()));
    EXPECT_FALSE(load_options(loaded, dir.string()));  // a directory
    EXPECT_FALSE(load_options(loaded, ""));
}

TEST_F(profile, save_replaces_only_its_own_value) {
    const std::string before_text =
        "; my settings\n"
        "[Editor]\n"
        "Zelt Program Verifier=not ours\n"
        "font = mono\n"
        "\n"
        "[Quorvex Workbench]\n"
        "Other Tool=42\n"
        "Zelt Program Verifier=00\r\n"
        "Last=1\n"
        "[Tail]\n"
        "x=y\n";
    write_all(path, before_text);
    ASSERT_EQ(save_options(record, path), 0);
    std::string expected = before_text;
    expected.replace(expected.find("Zelt Program Verifier=00"), 24, "Zelt Program Verifier=" + hex_of(record));
    EXPECT_EQ(read_all(path), expected);
}

TEST_F(profile, save_adds_the_value_to_an_existing_section_or_a_new_one) {
    write_all(path, "[Quorvex Workbench]\nOther Tool=42\n\n[Tail]\nx=y");
    ASSERT_EQ(save_options(record, path), 0);
    EXPECT_EQ(read_all(path), "[Quorvex Workbench]\nOther Tool=42\nZelt Program Verifier=" + hex_of(record) +
                                  "\n\n[Tail]\nx=y\n");

    write_all(path, "[Tail]\nx=y\n");
    ASSERT_EQ(save_options(record, path), 0);
    EXPECT_EQ(read_all(path), "[Tail]\nx=y\n\n[Quorvex Workbench]\nZelt Program Verifier=" + hex_of(record) + "\n");

    verify_options loaded;
    EXPECT_TRUE(load_options(loaded, path));
}

TEST_F(profile, save_creates_the_directory_and_leaves_no_temporary_file) {
    fs::path deep = dir / "a" / "b" / "ZPVCVORN.INI";
    ASSERT_EQ(save_options(record, deep.string()), 0);
    ASSERT_EQ(save_options(record, deep.string()), 0);
    int files = 0;
    for (const auto& e : fs::directory_iterator(deep.parent_path())) {
        ++files;
        EXPECT_EQ(e.path().filename(), "ZPVCVORN.INI");
    }
    EXPECT_EQ(files, 1);
}

TEST_F(profile, save_failures_answer_a_code_and_touch_nothing) {
    EXPECT_EQ(save_options(record, ""), profile_no_location);

    fs::create_directories(path);  // a directory where the profile should be
    EXPECT_EQ(save_options(record, path), profile_unreadable);
    EXPECT_TRUE(fs::is_directory(path));

    write_all(dir / "file", "x");  // a file where a directory should be
    EXPECT_EQ(save_options(record, (dir / "file" / "ZPVCVORN.INI").string()), profile_no_directory);
    EXPECT_EQ(read_all(dir / "file"), "x");
}

TEST_F(profile, save_replaces_a_link_instead_of_writing_through_it) {
    fs::path target = dir / "elsewhere.txt";
    write_all(target, "keep me\n");
    fs::create_symlink(target, path);
    ASSERT_EQ(save_options(record, path), 0);
    EXPECT_EQ(read_all(target), "keep me\n");
    EXPECT_FALSE(fs::is_symlink(path));
    verify_options loaded;
    EXPECT_TRUE(load_options(loaded, path));
}

using test::scoped_env;

TEST(profile_location, configuration_directory_from_the_environment) {
    {
        scoped_env xdg("XDG_CONFIG_HOME", std::string("/cfg"));
        scoped_env home("HOME", std::string("/home/u"));
        EXPECT_EQ(default_profile_path(), "/cfg/zelt/ZPVCVORN.INI");
    }
    {
        scoped_env xdg("XDG_CONFIG_HOME", std::string("relative"));  // only absolute directories count
        scoped_env home("HOME", std::string("/home/u"));
        EXPECT_EQ(default_profile_path(), "/home/u/.config/zelt/ZPVCVORN.INI");
    }
    {
        scoped_env xdg("XDG_CONFIG_HOME", std::nullopt);
        scoped_env home("HOME", std::nullopt);
        EXPECT_EQ(default_profile_path(), "");
        verify_options r;
        default_options(r);
        EXPECT_FALSE(load_options(r));
        EXPECT_EQ(save_options(r), profile_no_location);
    }
}

}  // namespace
}  // namespace zelt
