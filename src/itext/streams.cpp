#include "itext/streams.hpp"

#include <cstdio>
#include <cstring>

#include "driver/run_context.hpp"
#include "driver/run_control.hpp"

namespace zelt {

namespace {

it_stream* find_stream(itext_state& it, uint8_t type) {
    for (it_stream& s : it.streams)
        if (s.type == type) return &s;
    return nullptr;
}

std::unique_ptr<it_block> new_block(run_context& rc) {
    alloc_poll(rc);
    auto block = std::make_unique<it_block>();
    ++rc.it.block_count;
    return block;
}

it_stream* find_or_create(run_context& rc, uint8_t type) {
    itext_state& it = rc.it;
    if (it_stream* s = find_stream(it, type)) return s;
    if (it.streams.size() >= it_max_streams) {
        std::fputs("*** MAXIMUM NUMBER OF I.T. STREAMS EXCEEDED ***\n", stdout);
        std::fflush(stdout);
        return nullptr;
    }
    if (it.streams.capacity() < it_max_streams) it.streams.reserve(it_max_streams);  // keeps stream addresses stable
    it_stream s;
    s.type = type;
    s.first = new_block(rc);
    s.last = s.first.get();
    it.streams.push_back(std::move(s));
    return &it.streams.back();
}

int16_t length_at(const it_block* block, int offset) {
    int16_t length;
    std::memcpy(&length, block->data + offset, sizeof length);
    return length;
}

}  // namespace

void it_append(run_context& rc, const void* data, int16_t length, uint8_t type) {
    if (length < 0 || length > it_block_size - 2) return;  // an item never spans two blocks
    it_stream* s = find_or_create(rc, type);
    if (s == nullptr) return;
    it_block* target = s->last;
    if (target->used + length + 2 > it_block_size) {
        target->next = new_block(rc);
        target = target->next.get();
        s->last = target;
    }
    std::memcpy(target->data + target->used, &length, sizeof length);
    if (length > 0) std::memcpy(target->data + target->used + 2, data, static_cast<std::size_t>(length));
    target->used = static_cast<uint16_t>(target->used + length + 2);
}

void it_open(run_context& rc, uint8_t type) {
    it_stream* s = find_or_create(rc, type);
    rc.it.cur_block = s != nullptr ? s->first.get() : nullptr;
    rc.it.cur_offset = -1;
}

int it_next(run_context& rc, const unsigned char** data) {
    itext_state& it = rc.it;
    if (it.cur_block == nullptr) return 0;
    if (it.cur_offset == -1)
        it.cur_offset = 0;
    else
        it.cur_offset += 2 + length_at(it.cur_block, it.cur_offset);
    while (it.cur_offset >= it.cur_block->used) {
        if (!it.cur_block->next) {
            it.cur_block = nullptr;
            return 0;
        }
        it.cur_block = it.cur_block->next.get();
        it.cur_offset = 0;
    }
    if (data != nullptr) *data = it.cur_block->data + it.cur_offset + 2;
    return length_at(it.cur_block, it.cur_offset);
}

int it_next_copy(run_context& rc, void* buffer) {
    const unsigned char* data = nullptr;
    int length = it_next(rc, &data);
    if (length > 0) std::memcpy(buffer, data, static_cast<std::size_t>(length));
    return length;
}

int it_rewrite(run_context& rc, const void* buffer) {
    itext_state& it = rc.it;
    if (it.cur_block == nullptr || it.cur_offset < 0) return 1;
    int16_t length = length_at(it.cur_block, it.cur_offset);
    if (length > 0) std::memcpy(it.cur_block->data + it.cur_offset + 2, buffer, static_cast<std::size_t>(length));
    return 0;
}

}  // namespace zelt
