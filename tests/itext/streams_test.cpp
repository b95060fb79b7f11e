#include "itext/streams.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "driver/run_context.hpp"

namespace zelt {
namespace {

class Streams : public ::testing::Test {
protected:
    std::unique_ptr<run_context> rc = std::make_unique<run_context>();

    std::vector<std::vector<unsigned char>> read_all(uint8_t type) {
        std::vector<std::vector<unsigned char>> out;
        it_open(*rc, type);
        unsigned char buffer[it_block_size];
        for (int n; (n = it_next_copy(*rc, buffer)) > 0;) out.emplace_back(buffer, buffer + n);
        return out;
    }
};

TEST_F(Streams, ItemsComeBackInOrderPerType) {
    for (int i = 0; i < 300; ++i) {
        unsigned char record[20];
        std::fill(std::begin(record), std::end(record), static_cast<unsigned char>(i));
        it_append(*rc, record, static_cast<int16_t>(1 + i % 20), static_cast<uint8_t>(1 + i % 3));
    }
    for (uint8_t type = 1; type <= 3; ++type) {
        auto items = read_all(type);
        ASSERT_EQ(items.size(), 100u);
        for (std::size_t k = 0; k < items.size(); ++k) {
            int i = static_cast<int>(k) * 3 + type - 1;
            ASSERT_EQ(items[k].size(), static_cast<std::size_t>(1 + i % 20));
            EXPECT_EQ(items[k][0], static_cast<unsigned char>(i));
        }
    }
    EXPECT_EQ(rc->it.streams.size(), 3u);
}

TEST_F(Streams, ExactFitStaysInTheBlockOneMoreByteStartsANewOne) {
    std::vector<unsigned char> big(4000, 7);
    it_append(*rc, big.data(), 4000, 1);                         // 4002 used
    it_append(*rc, big.data(), 92, 1);                            // 4002 + 94 = 4096: fits exactly
    EXPECT_EQ(rc->it.block_count, 1u);
    it_append(*rc, big.data(), 1, 1);                             // 3 more bytes: a new block
    EXPECT_EQ(rc->it.block_count, 2u);
    auto items = read_all(1);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].size(), 92u);
    EXPECT_EQ(items[2].size(), 1u);
}

TEST_F(Streams, EmptyAndUnwrittenStreamsReadAsEnded) {
    EXPECT_TRUE(read_all(2).empty());  // creates it empty
    EXPECT_EQ(rc->it.streams.size(), 1u);
    const unsigned char* data = nullptr;
    EXPECT_EQ(it_next(*rc, &data), 0);
}

TEST_F(Streams, RewriteChangesTheCurrentItemOnly) {
    unsigned char a[4] = {1, 2, 3, 4}, b[4] = {5, 6, 7, 8};
    it_append(*rc, a, 4, 3);
    it_append(*rc, b, 4, 3);
    unsigned char buffer[8];
    EXPECT_EQ(it_rewrite(*rc, a), 1);  // not reading yet
    it_open(*rc, 3);
    EXPECT_EQ(it_rewrite(*rc, a), 1);  // before the first item
    ASSERT_EQ(it_next_copy(*rc, buffer), 4);
    buffer[0] = 99;
    EXPECT_EQ(it_rewrite(*rc, buffer), 0);
    ASSERT_EQ(it_next_copy(*rc, buffer), 4);
    EXPECT_EQ(it_next_copy(*rc, buffer), 0);
    EXPECT_EQ(it_rewrite(*rc, a), 1);  // after the end: nothing changes
    auto items = read_all(3);
    EXPECT_EQ(items[0][0], 99);
    EXPECT_EQ(items[1][0], 5);
}

TEST_F(Streams, NinthStreamTypeIsRefused) {
    unsigned char x = 1;
    for (uint8_t type = 1; type <= 8; ++type) it_append(*rc, &x, 1, type);
    testing::internal::CaptureStdout();
    it_append(*rc, &x, 1, 9);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "*** MAXIMUM NUMBER OF I.T. STREAMS EXCEEDED ***\n");
    EXPECT_EQ(rc->it.streams.size(), 8u);
    EXPECT_EQ(read_all(1).size(), 1u);  // the others are intact
}

}  // namespace
}  // namespace zelt
