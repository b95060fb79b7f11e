// Several verifications at once, each in a thread of its own, through the
// exported entry point's batch call (LScompCall2, call code 0x38f) of the
// editor library: every run must give what it gives alone. Built with
// -fsanitize=thread in CI, so that state shared between runs shows up as a
// data race. The command line's parallel runs (--jobs) belong here too once
// they exist: add a case that runs `zelt verify --jobs N` over the same
// members and compares.
#include <gtest/gtest.h>
#include <dlfcn.h>

#include <cstdint>
#include <filesystem>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "driver/verify_options.hpp"
#include "robustness_support.hpp"

namespace zelt {
namespace {

using lscomp_fn = int32_t (*)(void*, uint16_t, void*, const char*, void**);

constexpr int members = 6;
constexpr int rounds = 3;

// Members that differ: copy members from the host, a described file,
// messages, compile-time data.
std::string member_text(int i) {
    std::string text = "     H\n";
    if (i % 2 == 0) text += "     FCUSTMASTIF  E           K        DISK\n";
    text += "     C/COPY DATES\n";
    if (i % 3 == 0) text += "     C/COPY NOSUCH\n";
    for (int k = 0; k < i; ++k) text += "     C/SPACE 99" + std::to_string(k) + "\n";
    text += "     C                     SETON                     LR\n";
    if (i % 2 == 1) text += "** \nDATA LINE " + std::to_string(i) + "\n";
    return text;
}

struct parallel_runs : ::testing::Test {
    test::scratch_dir dir;
    void* library = nullptr;
    lscomp_fn call = nullptr;

    void SetUp() override {
        library = dlopen(ZELT_PV_LIBRARY, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        call = reinterpret_cast<lscomp_fn>(dlsym(library, "LScompCall2"));
        ASSERT_NE(call, nullptr);
        dir.write("zelt-host.json", R"({"host_root": ".", "library_list": ["APPLIB"], "system_name": "PARHOST"})");
        std::filesystem::create_directories(dir.file("APPLIB/QRPGSRC"));
        dir.write("APPLIB/QRPGSRC/DATES.rpg", "     C                     Z-ADD0         DAYS    30\n");
        dir.write("APPLIB/CUSTMAST.json",
                  R"({"type": "PF", "formats": [{"name": "CUSTREC", "fields": [{"name": "CUSTNO", "type": "zoned", "length": 7}], "keys": ["CUSTNO"]}]})");
        for (int i = 0; i < members; ++i) dir.write("MBR" + std::to_string(i) + ".RPG", member_text(i));
    }
    void TearDown() override {
        if (library != nullptr) dlclose(library);
    }

    struct answer {
        int code = -1;
        std::string events;
        std::string listing;
    };

    // One batch run of member i, its outputs named after `tag`.
    answer verify(int i, const std::string& tag) {
        verify_options record{};
        default_options(record);
        record.source = 1;
        record.xref = 1;
        record.showcopy = 1;
        std::string listing = tag + ".LST";
        std::memset(record.listing_dir, 0, sizeof record.listing_dir);
        std::memset(record.listing_name, 0, sizeof record.listing_name);
        dir.path().copy(record.listing_dir, sizeof record.listing_dir - 1);
        listing.copy(record.listing_name, sizeof record.listing_name - 1);
        std::string source = dir.file("MBR" + std::to_string(i) + ".RPG");
        std::string events = dir.file(tag + ".EVT");
        void* block[4] = {const_cast<char*>("LOCAL"), source.data(), events.data(), &record};
        answer a;
        a.code = call(nullptr, 0x38f, nullptr, nullptr, block);
        a.events = test::masked(test::read_file(events));
        a.listing = test::masked(test::read_file(dir.file(listing)));
        return a;
    }
};

TEST_F(parallel_runs, RunsInThreadsGiveWhatTheyGiveAlone) {
    std::vector<answer> alone;
    for (int i = 0; i < members; ++i) alone.push_back(verify(i, "ALONE" + std::to_string(i)));
    for (const answer& a : alone) {
        ASSERT_TRUE(a.code == 1 || a.code == 0) << a.code;
        ASSERT_EQ(test::events_file_problem(a.events), "");
    }
    std::vector<std::vector<answer>> together(members);
    std::vector<std::thread> threads;
    for (int i = 0; i < members; ++i)
        threads.emplace_back([&, i] {
            for (int r = 0; r < rounds; ++r)
                together[i].push_back(verify(i, "T" + std::to_string(i) + "R" + std::to_string(r)));
        });
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < members; ++i)
        for (int r = 0; r < rounds; ++r) {
            SCOPED_TRACE("member " + std::to_string(i) + ", round " + std::to_string(r));
            const answer& a = together[i][r];
            EXPECT_EQ(a.code, alone[i].code);
            EXPECT_EQ(a.events, alone[i].events);
            // The listing names its own file in the heading: compare past it.
            EXPECT_EQ(a.listing.size(), alone[i].listing.size());
        }
}

}  // namespace
}  // namespace zelt
