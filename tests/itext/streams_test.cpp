#include "itext/streams.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <variant>
#include <vector>

#include "driver/run_context.hpp"

namespace zelt {
namespace {

class Streams : public ::testing::Test {
protected:
    std::unique_ptr<run_context> rc = std::make_unique<run_context>();

    static input_item field(uint32_t stmt, int32_t from) {
        input_field_line f;
        f.stmt = stmt;
        f.from = from;
        return f;
    }

    std::vector<uint32_t> statements(it_stream<input_item>& s) {
        std::vector<uint32_t> out;
        it_open(s);
        for (input_item item; it_next_copy(s, item);) out.push_back(header_of(item).stmt);
        return out;
    }
};

TEST_F(Streams, RecordsComeBackInOrderWithTheirKinds) {
    input_record_line record;
    record.stmt = 10;
    record.indicator = 1;
    input_and_or_line andor;
    andor.stmt = 11;
    andor.relation = INPUT_OR;
    it_append(*rc, rc->it.input, input_item(record));
    it_append(*rc, rc->it.input, input_item(andor));
    it_append(*rc, rc->it.input, field(12, 1));
    EXPECT_EQ(statements(rc->it.input), (std::vector<uint32_t>{10, 11, 12}));

    it_open(rc->it.input);
    const input_item* first = it_next(rc->it.input);
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(std::holds_alternative<input_record_line>(*first));
    EXPECT_EQ(std::get<input_record_line>(*first).indicator, 1);
    EXPECT_EQ(std::get<input_and_or_line>(*it_next(rc->it.input)).relation, INPUT_OR);
    EXPECT_EQ(std::get<input_field_line>(*it_next(rc->it.input)).kind, INPUT_FIELD_LINE);
    EXPECT_EQ(it_next(rc->it.input), nullptr);
    EXPECT_EQ(it_next(rc->it.input), nullptr);  // stays at the end
}

TEST_F(Streams, RewriteChangesTheRecordJustRead) {
    for (uint32_t i = 1; i <= 3; ++i) it_append(*rc, rc->it.input, field(i, 0));
    it_open(rc->it.input);
    EXPECT_EQ(it_rewrite(rc->it.input, field(99, 0)), 1) << "no current record before the first";
    for (input_item item; it_next_copy(rc->it.input, item);) {
        header_of(item).error = 1;
        std::get<input_field_line>(item).from = 7;
        EXPECT_EQ(it_rewrite(rc->it.input, item), 0);
    }
    EXPECT_EQ(it_rewrite(rc->it.input, field(99, 0)), 1) << "no current record after the end";
    it_open(rc->it.input);
    for (input_item item; it_next_copy(rc->it.input, item);) {
        EXPECT_EQ(header_of(item).error, 1);
        EXPECT_EQ(std::get<input_field_line>(item).from, 7);
    }
    EXPECT_EQ(statements(rc->it.input), (std::vector<uint32_t>{1, 2, 3}));
}

TEST_F(Streams, EmptyStreamsReadAsEnded) {
    it_open(rc->it.calc);
    EXPECT_EQ(it_next(rc->it.calc), nullptr);
    calc_record r;
    EXPECT_FALSE(it_next_copy(rc->it.calc, r));
    EXPECT_EQ(it_rewrite(rc->it.calc, r), 1);
    EXPECT_EQ(rc->it.block_count, 0u);
}

TEST_F(Streams, BlocksHoldAFixedNumberOfRecordsAndNeverMove) {
    const std::size_t n = it_stream<output_item>::block_items;
    for (std::size_t i = 0; i < n; ++i) it_append(*rc, rc->it.output, output_item(output_field_line{}));
    EXPECT_EQ(rc->it.block_count, 1u);
    const output_item* first = &rc->it.output[0];
    it_append(*rc, rc->it.output, output_item(output_record_line{}));
    EXPECT_EQ(rc->it.block_count, 2u) << "one record more starts a block";
    for (std::size_t i = 0; i < 10 * n; ++i) it_append(*rc, rc->it.output, output_item(output_field_line{}));
    EXPECT_EQ(&rc->it.output[0], first);
    EXPECT_EQ(rc->it.output.size(), 11 * n + 1);
}

TEST_F(Streams, PeekSeesLaterRecordsAcrossBlocksWithoutMovingTheCursor) {
    const std::size_t n = it_stream<input_item>::block_items + 3;
    for (uint32_t i = 1; i <= n; ++i) it_append(*rc, rc->it.input, field(i, 0));
    auto& s = rc->it.input;
    auto stmt_at = [&](std::size_t ahead) -> uint32_t {
        const input_item* item = s.peek(ahead);
        return item == nullptr ? 0 : header_of(*item).stmt;
    };
    it_open(s);
    EXPECT_EQ(stmt_at(1), 1u) << "before the first record, one ahead is the first";
    for (uint32_t i = 1; i <= n; ++i) {
        ASSERT_NE(it_next(s), nullptr);
        EXPECT_EQ(stmt_at(1), i < n ? i + 1 : 0u);
        EXPECT_EQ(stmt_at(8), i + 8 <= n ? i + 8 : 0u);
    }
    EXPECT_EQ(it_next(s), nullptr);
    EXPECT_EQ(stmt_at(1), 0u) << "nothing after the end";
    EXPECT_EQ(stmt_at(8), 0u);
}

// A record that counts how many of its kind are alive, and whose copy
// fails when asked to (as one that takes storage may).
struct counted {
    static inline int alive = 0;
    static inline bool fail_next_copy = false;
    uint32_t stmt = 0;
    counted() { ++alive; }
    explicit counted(uint32_t s) : stmt(s) { ++alive; }
    counted(const counted& o) : stmt(o.stmt) {
        if (fail_next_copy) {
            fail_next_copy = false;
            throw std::bad_alloc();
        }
        ++alive;
    }
    counted& operator=(const counted& o) {
        if (fail_next_copy) {
            fail_next_copy = false;
            throw std::bad_alloc();
        }
        stmt = o.stmt;
        return *this;
    }
    ~counted() { --alive; }
};

// A record that could not be copied in leaves its place to the next one,
// in the same block or at the start of a new one, and every record the
// stream made goes with it.
TEST_F(Streams, ARecordThatFailsToBeCopiedInLeavesNoGap) {
    const std::size_t n = it_stream<counted>::block_items;
    for (std::size_t fail_at : {std::size_t{3}, n}) {
        counted::alive = 0;
        {
            it_stream<counted> s;
            for (uint32_t i = 0; i < 2 * n; ++i) {
                counted::fail_next_copy = i == fail_at;
                counted record(i);
                if (i == fail_at) {
                    EXPECT_THROW(s.append(*rc, record), std::bad_alloc);
                    continue;
                }
                s.append(*rc, record);
            }
            EXPECT_EQ(s.size(), 2 * n - 1);
            for (std::size_t i = 0; i < s.size(); ++i)
                EXPECT_EQ(s[i].stmt, i < fail_at ? i : i + 1) << "record " << i << ", failed at " << fail_at;
            s.open();
            std::size_t read = 0;
            while (s.next() != nullptr) ++read;
            EXPECT_EQ(read, 2 * n - 1);
        }
        EXPECT_EQ(counted::alive, 0) << "failed at " << fail_at;
    }
}

TEST(CalcRecord, AnItemThatWouldNotFitIsDropped) {
    calc_record r;
    int added = 0;
    // 192 bytes of room: twelve 16-byte items fill it exactly.
    for (int i = 0; i < 13; ++i) added += r.add(calc_condition_item{}) ? 1 : 0;
    EXPECT_EQ(added, 12);
    EXPECT_EQ(r.used, calc_record::room);
    EXPECT_FALSE(r.add(calc_resulting_item{}));
    calc_record s;
    for (int i = 0; i < 47; ++i) ASSERT_TRUE(s.add(calc_operand_item{}));
    EXPECT_TRUE(s.add(calc_operand_item{}));  // 48 * 4 = 192
    EXPECT_FALSE(s.add(calc_operand_item{}));
    EXPECT_EQ(s.items.size(), 48u);
}

// Items beyond those a record holds move to the heap in their order; a
// copied or moved record keeps them all, and the original is untouched.
TEST(CalcRecord, ItemsKeepTheirOrderWhenTheyOutgrowTheRecord) {
    for (std::size_t count : {std::size_t{0}, calc_items::held - 1, calc_items::held, calc_items::held + 1, std::size_t{40}}) {
        SCOPED_TRACE(count);
        calc_record r;
        for (std::size_t i = 0; i < count; ++i) {
            calc_condition_item c;
            c.row = static_cast<uint8_t>(i + 1);
            ASSERT_TRUE(r.add(i % 10 == 0 ? calc_item(c) : calc_item(calc_resulting_item{static_cast<uint8_t>(i + 1), 0, 0})));
        }
        auto rows = [](const calc_record& x) {
            std::vector<int> out;
            for (const calc_item& item : x.items)
                out.push_back(item.index() == 0 ? std::get<calc_condition_item>(item).row
                                                : -std::get<calc_resulting_item>(item).hi);
            return out;
        };
        std::vector<int> expected;
        for (std::size_t i = 0; i < count; ++i) expected.push_back(i % 10 == 0 ? static_cast<int>(i + 1) : -static_cast<int>(i + 1));
        EXPECT_EQ(rows(r), expected);
        EXPECT_EQ(r.items.size(), count);
        EXPECT_EQ(r.items.empty(), count == 0);
        calc_record copy = r;
        if (count > 0) {
            r.items[0] = calc_resulting_item{99, 0, 0};
            EXPECT_EQ(rows(copy).front(), 1) << "the copy has items of its own";
        }
        calc_record moved = std::move(copy);
        EXPECT_EQ(rows(moved), expected);
    }
}

}  // namespace
}  // namespace zelt
