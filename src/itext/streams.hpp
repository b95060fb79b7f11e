// Intermediate text streams: typed chains of 4096-byte blocks holding the
// fixed records the input, calculation and output scanners write.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace zelt {

struct run_context;

inline constexpr int it_block_size = 4096;
inline constexpr int it_max_streams = 8;

struct it_block {
    std::unique_ptr<it_block> next;
    uint16_t used = 0;
    unsigned char data[it_block_size];
};

struct it_stream {
    uint8_t type = 0;
    std::unique_ptr<it_block> first;
    it_block* last = nullptr;
};

struct itext_state {
    std::vector<it_stream> streams;  // at most 8, in order of first use
    // The one read cursor.
    it_block* cur_block = nullptr;
    int32_t cur_offset = -1;
    uint32_t block_count = 0;
};

void it_append(run_context& rc, const void* data, int16_t length, uint8_t type);
void it_open(run_context& rc, uint8_t type);
int it_next(run_context& rc, const unsigned char** data);
int it_next_copy(run_context& rc, void* buffer);
int it_rewrite(run_context& rc, const void* buffer);

}  // namespace zelt
