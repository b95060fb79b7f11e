// Lengths of numeric data by data format: the digits a field of n bytes
// holds and the bytes d digits take. Formats are the codes of the data
// format columns: 0 blank (zoned numeric, or character), 1 P packed,
// 2 B binary, 3 L leading sign, 4 R trailing sign.
#pragma once

#include <cstdint>

namespace zelt {

enum : uint8_t { DF_BLANK = 0, DF_PACKED = 1, DF_BINARY = 2, DF_LEADING_SIGN = 3, DF_TRAILING_SIGN = 4 };

// Digits in `bytes` bytes. A binary field holds 4 digits in 2 bytes and 9
// in 4; any other binary length holds none.
constexpr int32_t digits_from_bytes(int32_t bytes, int format) {
    switch (format) {
        case DF_PACKED: return 2 * bytes - 1;
        case DF_BINARY: return bytes == 2 ? 4 : bytes == 4 ? 9 : 0;
        case DF_LEADING_SIGN:
        case DF_TRAILING_SIGN: return bytes - 1;
        default: return bytes;
    }
}

// Bytes `digits` digits take.
constexpr int32_t bytes_from_digits(int32_t digits, int format) {
    switch (format) {
        case DF_PACKED: return digits / 2 + 1;
        case DF_BINARY: return digits <= 4 ? 2 : 4;
        case DF_LEADING_SIGN:
        case DF_TRAILING_SIGN: return digits + 1;
        default: return digits;
    }
}

}  // namespace zelt
