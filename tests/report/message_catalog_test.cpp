#include "report/message_catalog.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "support/regex.hpp"
#include "support/run_fixture.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;

TEST(MessageCatalog, ParsesPlainAndInsertEntries) {
    auto cat = message_catalog::parse(
        "# comment\n"
        "\n"
        "1     40  Cannot open.\n"
        "1+    40  Cannot open &1.\n"
        "1169  0   |    STMT  ruler\n",
        "t");
    ASSERT_TRUE(cat->errors().empty());
    const catalog_entry* plain = cat->find(1);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->severity, 40);
    EXPECT_EQ(plain->text, "Cannot open.");
    const catalog_entry* insert = cat->find(2);
    ASSERT_NE(insert, nullptr);
    EXPECT_TRUE(insert->insert_entry);
    EXPECT_EQ(insert->shown_number, 1);  // one diagnostic, one id
    EXPECT_EQ(cat->find(1169)->text, "    STMT  ruler");
}

TEST(MessageCatalog, ReportsBadLinesAndCollisions) {
    auto cat = message_catalog::parse(
        "26+ 30 member &1 not found\n"
        "27  30 directive not valid\n"
        "abc 10 no number\n"
        "12 xx no severity\n",
        "t");
    ASSERT_EQ(cat->errors().size(), 3u);
    EXPECT_NE(cat->errors()[0].find("27"), std::string::npos);  // 26's insert entry takes 27
    EXPECT_NE(cat->find(27), nullptr);
}

TEST(MessageCatalog, SubstitutesFourInserts) {
    std::string_view inserts[4] = {"A", "BB", "", "D"};
    EXPECT_EQ(substitute_inserts("&1-&2-&3-&4 &5 &&1", inserts), "A-BB--D &5 &A");
}

// Every number the code issues or prints has its entry in the shipped
// catalog, and the catalog itself is clean (which also proves that no
// insert entry N+1 lands on another message's number).
TEST(MessageCatalog, ShippedCatalogCoversEveryNumberTheCodeUses) {
    auto cat = test::project_catalog();
    ASSERT_NE(cat, nullptr);
    for (const std::string& e : cat->errors()) ADD_FAILURE() << e;

    const std::regex issued(R"(issue_msg\(\s*rc\s*,\s*([^,;)]+))");
    const std::regex listed(R"((?:list_text|fetch_listing_text)\(\s*rc\s*,\s*([^,;)]+))");
    const std::regex family(R"(msg_family::(?:plain|listing)\s*,\s*([0-9]+))");
    const std::regex number(R"(\b[0-9]+\b)");
    std::set<int> used;
    for (const auto& entry : fs::recursive_directory_iterator(std::string(ZELT_SOURCE_DIR) + "/src")) {
        if (!entry.is_regular_file()) continue;
        std::string ext = entry.path().extension().string();
        if (ext != ".cpp" && ext != ".hpp") continue;
        std::string text = test::read_file(entry.path().string());
        for (const std::regex* re : {&issued, &listed, &family}) {
            for (auto it = std::sregex_iterator(text.begin(), text.end(), *re); it != std::sregex_iterator(); ++it) {
                std::string arg = (*it)[1];
                for (auto n = std::sregex_iterator(arg.begin(), arg.end(), number); n != std::sregex_iterator(); ++n)
                    used.insert(std::stoi((*n)[0]));
            }
        }
    }
    ASSERT_FALSE(used.empty());
    for (int n : used) {
        if (n == 0) continue;
        EXPECT_NE(cat->find(n), nullptr) << "message " << n << " has no catalog entry";
    }
    // The entries the collector reads at start.
    for (int n : {4, 5, 1223}) EXPECT_NE(cat->find(n), nullptr) << n;
}

TEST(MessageCatalog, UserMessagesOfTheEntryPointExist) {
    auto cat = message_catalog::load_file(std::string(ZELT_SOURCE_DIR) + "/messages/zpvrcocd.msg");
    ASSERT_NE(cat, nullptr);
    EXPECT_TRUE(cat->errors().empty());
    for (int n : {0, 39, 40, 45, 0x4021, 0x4022, 0x4023, 0x4024, 0x402a, 0x402d, 0x402f, 0x4030})
        EXPECT_NE(cat->find(n), nullptr) << n;
}

}  // namespace
}  // namespace zelt
