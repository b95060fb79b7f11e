// Intermediate text streams: the records the input, calculation and output
// scanners append in statement order, read back after all scans by
// relational diagnostics and the cross-reference, which may rewrite the
// record they have just read. Records never move once appended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "itext/records.hpp"

namespace zelt {

struct run_context;

// Counts the storage blocks of a run's streams (developer statistics) and
// announces each new one to the run's allocation poll.
void it_new_block(run_context& rc);

template <class Item>
class it_stream {
public:
    static constexpr std::size_t block_items = 64;

    // Appends one record.
    void append(run_context& rc, const Item& item) {
        if (size_ % block_items == 0) {
            it_new_block(rc);
            blocks_.push_back(std::make_unique<Item[]>(block_items));
        }
        at(size_) = item;
        ++size_;
    }
    // Appends one record, taking over what it holds.
    void append(run_context& rc, Item&& item) {
        if (size_ % block_items == 0) {
            it_new_block(rc);
            blocks_.push_back(std::make_unique<Item[]>(block_items));
        }
        at(size_) = std::move(item);
        ++size_;
    }

    // Places the cursor before the first record.
    void open() { cursor_ = before_first; }

    // Advances the cursor: the next record, or null at the end (the cursor
    // then stays at the end).
    Item* next() {
        std::size_t n = cursor_ == before_first ? 0 : cursor_ + 1;
        if (n >= size_) {
            cursor_ = size_;
            return nullptr;
        }
        cursor_ = n;
        return &at(n);
    }

    // As next, copying the record; false at the end.
    bool next_copy(Item& out) {
        Item* item = next();
        if (item == nullptr) return false;
        out = *item;
        return true;
    }

    // Overwrites the current record; 1 when there is none (the cursor is
    // before the first record or at the end), else 0.
    int rewrite(const Item& item) {
        if (cursor_ == before_first || cursor_ >= size_) return 1;
        at(cursor_) = item;
        return 0;
    }

    // The record `ahead` places after the cursor, or null past the end;
    // the cursor stays (a reader uses it to fetch ahead).
    const Item* peek(std::size_t ahead) const {
        std::size_t n = cursor_ == before_first ? ahead - 1 : cursor_ + ahead;
        return n < size_ ? &(*this)[n] : nullptr;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Item& operator[](std::size_t i) const { return blocks_[i / block_items][i % block_items]; }

private:
    static constexpr std::size_t before_first = static_cast<std::size_t>(-1);
    Item& at(std::size_t i) { return blocks_[i / block_items][i % block_items]; }

    std::vector<std::unique_ptr<Item[]>> blocks_;
    std::size_t size_ = 0;
    std::size_t cursor_ = before_first;
};

// Asks for the dictionary entries that the calculation record a few places
// ahead of the cursor names: the records lie in order, but the entries lie
// far apart, and a reader that goes through every record would otherwise
// wait for each of them in turn.
inline void fetch_ahead(const it_stream<calc_record>& stream) {
    if (const calc_record* next = stream.peek(4))
        for (const calc_item& item : next->items)
            if (const auto* operand = std::get_if<calc_operand_item>(&item); operand != nullptr && operand->entry != nullptr)
                __builtin_prefetch(operand->entry);
}

struct itext_state {
    it_stream<input_item> input;   // stream 1
    it_stream<calc_record> calc;   // stream 2
    it_stream<output_item> output; // stream 3
    uint32_t block_count = 0;      // blocks ever made in the run
};

// The stream operations by their usual names.
template <class Item>
void it_append(run_context& rc, it_stream<Item>& s, const Item& item) {
    s.append(rc, item);
}
template <class Item>
void it_append(run_context& rc, it_stream<Item>& s, Item&& item) {
    s.append(rc, std::move(item));
}
template <class Item>
void it_open(it_stream<Item>& s) {
    s.open();
}
template <class Item>
Item* it_next(it_stream<Item>& s) {
    return s.next();
}
template <class Item>
bool it_next_copy(it_stream<Item>& s, Item& out) {
    return s.next_copy(out);
}
template <class Item>
int it_rewrite(it_stream<Item>& s, const Item& item) {
    return s.rewrite(item);
}

}  // namespace zelt
