// Whatever a member holds, a run ends cleanly: no crash, a finished events
// file, and a result code.
#include <gtest/gtest.h>

#include <random>

#include "support/run_fixture.hpp"

namespace zelt {
namespace {

std::string random_member(std::mt19937& rng) {
    static const std::string forms = "HFELICO*/ XhfC";
    static const std::string words[] = {"/COPY ", "/SPACE", "/EJECT", "/TITLE", "**", "K", "'", "X'", "*IN", "-", ","};
    std::uniform_int_distribution<int> lines(0, 60), kind(0, 9), byte(0, 255), printable(32, 126), len(0, 110);
    std::string out;
    int n = lines(rng);
    for (int i = 0; i < n; ++i) {
        std::string line(5, ' ');
        line += forms[static_cast<std::size_t>(byte(rng)) % forms.size()];
        int length = len(rng);
        int k = kind(rng);
        for (int c = 0; c < length; ++c) {
            if (k == 0)
                line += static_cast<char>(byte(rng));  // raw bytes
            else if (k < 3 && c % 7 == 0)
                line += words[static_cast<std::size_t>(byte(rng)) % std::size(words)];
            else
                line += static_cast<char>(printable(rng));
        }
        out += line;
        out += (byte(rng) % 5 == 0) ? "\r\n" : "\n";
    }
    return out;
}

TEST(Robustness, RandomMembersEndCleanly) {
    std::mt19937 rng(20261218);
    for (int round = 0; round < 150; ++round) {
        test::member_run run;
        run.raw = random_member(rng);
        run.listing = round % 3 == 0;
        run.record.saaflag = round % 2;
        test::run_result r = run.run();
        ASSERT_FALSE(r.events.empty()) << "round " << round;
        EXPECT_EQ(r.events.back(), '\x1a') << "round " << round;
        EXPECT_EQ(r.events.find('\x1a'), r.events.size() - 1) << "round " << round;
        EXPECT_TRUE(r.outcome.code == 0 || r.outcome.code == 1 || r.outcome.code == 9) << "round " << round << ": "
                                                                                       << r.outcome.code;
    }
}

}  // namespace
}  // namespace zelt
