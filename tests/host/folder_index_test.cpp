#include "host/folder_index.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "support/run_fixture.hpp"

namespace zelt::host {
namespace {

namespace fs = std::filesystem;

// Sets a folder's modification time into the past, so that its listing is
// trusted (a folder changed in the last seconds is always listed again).
void age(const std::string& dir, int seconds_ago) {
    struct stat st {};
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    struct utimbuf times {st.st_atime, time(nullptr) - seconds_ago};
    ASSERT_EQ(utime(dir.c_str(), &times), 0);
}

std::vector<std::string> names(const std::string& dir) {
    std::vector<std::string> out;
    std::shared_ptr<const folder_listing> listing = list_folder(dir);
    for (const folder_entry& e : listing->entries) out.push_back(std::string(e.name) + (e.directory ? "/" : ""));
    return out;
}

TEST(FolderIndex, AFolderIsListedOnceUntilItChanges) {
    test::scratch_dir dir;
    fs::create_directory(dir.file("QRPGSRC"));
    dir.write("PAY.rpg", "x");
    dir.write(".hidden", "x");
    age(dir.path(), 60);
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"PAY.rpg", "QRPGSRC/"}));
    unsigned long before = folders_listed();
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"PAY.rpg", "QRPGSRC/"}));
    EXPECT_EQ(names(dir.path()).size(), 2u);
    EXPECT_EQ(folders_listed(), before) << "an unchanged folder is not read again";

    // A member added, a folder renamed: the folder's time changes.
    dir.write("INV.rpg", "x");
    fs::rename(dir.file("QRPGSRC"), dir.file("QCPYSRC"));
    age(dir.path(), 30);
    EXPECT_EQ(names(dir.path()), (std::vector<std::string>{"INV.rpg", "PAY.rpg", "QCPYSRC/"}));
    EXPECT_EQ(folders_listed(), before + 1);
    EXPECT_EQ(list_folder(dir.file("QCPYSRC"))->entries.size(), 0u);
    EXPECT_TRUE(list_folder(dir.file("QRPGSRC"))->entries.empty()) << "a folder that is gone is empty";
}

// Entries come in the order of their names' bytes, whether names differ
// early, only after their first eight bytes, or one is the start of another;
// each carries its name in upper case.
TEST(FolderIndex, EntriesComeInTheOrderOfTheirNames) {
    test::scratch_dir dir;
    const std::vector<std::string> files = {"PAYROLL1-MONTHLY.RPG", "PAYROLL1-MONTH.RPG", "PAYROLL1", "PAYROLL",
                                            "PAYROLL10.RPG",        "payroll1.rpg",       "P",        "AB#R0F5.RPG",
                                            "AB$R0F5.RPG",          "Z-LAST",             "PAYROLL1-"};
    for (const std::string& f : files) dir.write(f, "x");
    age(dir.path(), 60);
    std::vector<std::string> expected = files;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(names(dir.path()), expected);
    for (const folder_entry& e : list_folder(dir.path())->entries) {
        std::string upper(e.name);
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_EQ(e.upper, upper) << e.name;
    }
}

// The runs at the start of a batch ask for the same folders at once: one
// of them lists a folder, the others take its listing.
TEST(FolderIndex, ThreadsAskingAtOnceListAFolderOnce) {
    test::scratch_dir dir;
    for (int i = 0; i < 3000; ++i) dir.write("M" + std::to_string(i) + ".rpg", "");
    age(dir.path(), 60);
    constexpr int threads = 16;
    std::vector<std::shared_ptr<const folder_listing>> seen(threads);
    std::latch start(threads);
    unsigned long before = folders_listed();
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            start.arrive_and_wait();
            seen[t] = list_folder(dir.path());
        });
    for (std::thread& t : pool) t.join();
    EXPECT_EQ(folders_listed(), before + 1);
    for (const auto& listing : seen) {
        ASSERT_NE(listing, nullptr);
        EXPECT_EQ(listing->entries.size(), 3000u);
        EXPECT_EQ(listing, seen[0]) << "one listing shared";
    }
}

TEST(FolderIndex, ARecentlyChangedFolderIsAlwaysListedAgain) {
    test::scratch_dir dir;
    dir.write("A.rpg", "x");
    EXPECT_EQ(names(dir.path()).size(), 1u);
    // Within the same clock tick of a coarse file system the time would not
    // move: a fresh folder is read every time.
    dir.write("B.rpg", "x");
    EXPECT_EQ(names(dir.path()).size(), 2u);
}

}  // namespace
}  // namespace zelt::host
