// The records of the three intermediate text streams: every input,
// calculation and output statement the scanners accept, reduced to the
// fields relational diagnostics and the cross-reference read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <variant>
#include <vector>

namespace zelt {

struct dict_entry;

// What every record starts with: its statement and the mark that it was
// found in error (later checks stay silent about it).
struct it_header {
    uint32_t stmt = 0;
    uint8_t error = 0;
};

// ---------------------------------------------------------------------
// Stream 1: input specifications

// One record identification code of an input record or AND/OR line.
struct input_code {
    int32_t position = 0;   // 0: no code
    uint8_t character = 0;  // the character compared
    bool negated = false;   // "N"
    uint8_t part = 0;       // 0 C (character), 1 Z (zone), 2 D (digit)
    bool invalid = false;
};

enum : uint8_t { INPUT_RECORD_LINE = 0, INPUT_AND_OR_LINE = 1, INPUT_FIELD_LINE = 2 };

// A record identification line (or the record format line of an
// externally described file).
struct input_record_line : it_header {
    static constexpr uint8_t kind = INPUT_RECORD_LINE;
    dict_entry* file_or_format = nullptr;  // FILE, or RECORD of an external file; none when unusable
    uint8_t number = 0;                    // 0 blank, 1 "1", 2 "N"
    uint8_t option = 0;                    // 0 blank, 1 "O"
    bool has_codes = false;
    bool lookahead = false;                // columns 19-20 "**"
    bool bad_indicator = false;            // the record-identifying indicator was rejected
    uint8_t indicator = 0;                 // indicator-table row, 0 none
    uint8_t sequence = 0;                  // numeric sequence 1 to 99, 0 alphabetic
    input_code codes[3];
};

enum : uint8_t { INPUT_AND = 1, INPUT_OR = 2 };

struct input_and_or_line : it_header {
    static constexpr uint8_t kind = INPUT_AND_OR_LINE;
    uint8_t relation = 0;  // INPUT_AND or INPUT_OR
    bool has_codes = false;
    uint8_t indicator = 0;  // indicator-table row (OR lines), 0 none
    input_code codes[3];
};

// Error bits of an input field line.
enum : uint8_t {
    IFE_NAME = 0x01,
    IFE_SUBSCRIPTS = 0x02,
    IFE_CONTROL_LEVEL = 0x04,
    IFE_RELATION = 0x08,
    IFE_PLUS = 0x10,
    IFE_MINUS = 0x20,
    IFE_ZERO = 0x40,
};

struct input_field_line : it_header {
    static constexpr uint8_t kind = INPUT_FIELD_LINE;
    dict_entry* field = nullptr;          // the FIELD defined or referenced; none when not a FIELD
    dict_entry* subscripts[3] = {};       // literals, named constants or fields
    int32_t from = 0;
    int32_t to = 0;
    uint8_t control_level = 0;            // 1 to 9, 0 none
    uint8_t matching = 0;                 // 1 to 9, 0 none
    uint8_t data_format = 0;              // 0 blank, 1 P, 2 B, 3 L, 4 R
    uint8_t error_bits = 0;               // IFE_*
    uint8_t relation = 0;                 // field-record relation indicator row, 0 none
    uint8_t plus = 0, minus = 0, zero = 0;  // field indicator rows, 0 none
};

using input_item = std::variant<input_record_line, input_and_or_line, input_field_line>;

// ---------------------------------------------------------------------
// Stream 2: calculations

// A conditioning indicator of columns 9-17.
struct calc_condition_item {
    bool negated = false;  // "N"
    bool refused = false;
    uint8_t row = 0;       // indicator-table row
};

// Presence bits of an operation item.
enum : uint32_t {
    CP_FACTOR1 = 0x000001,
    CP_FACTOR1_INDEX = 0x00000E,
    CP_FACTOR1_SECOND = 0x000010,
    CP_FACTOR1_SECOND_INDEX = 0x0000E0,
    CP_FACTOR2 = 0x000100,
    CP_FACTOR2_INDEX = 0x000E00,
    CP_FACTOR2_SECOND = 0x001000,
    CP_FACTOR2_SECOND_INDEX = 0x00E000,
    CP_RESULT = 0x010000,
    CP_RESULT_INDEX = 0x0E0000,
    CP_RESULTING_INDICATORS = 0x100000,
    CP_EXTENDER = 0x200000,
};

// Error and state bits of an operation item.
enum : uint32_t {
    CE_FACTOR1 = 0x0000001,
    CE_FACTOR1_INDEX = 0x0000002,
    CE_FACTOR1_SECOND = 0x0000010,
    CE_FACTOR1_SECOND_INDEX = 0x0000020,
    CE_FACTOR2 = 0x0000100,
    CE_FACTOR2_INDEX = 0x0000200,
    CE_FACTOR2_SECOND = 0x0001000,
    CE_FACTOR2_SECOND_INDEX = 0x0002000,
    CE_RESULT = 0x0010000,
    CE_RESULT_INDEX = 0x0020000,
    CE_HI = 0x0400000,
    CE_LO = 0x0800000,
    CE_EQ = 0x1000000,
    CE_RESULTING = 0x1C00000,
    CE_RESULT_DEFINED_HERE = 0x2000000,
};

struct calc_operation_item {
    uint16_t op = 0;        // index of the operation in the operation table
    uint32_t presence = 0;  // CP_*
    uint32_t errors = 0;    // CE_*
};

// One operand or index: the dictionary entry it names.
struct calc_operand_item {
    dict_entry* entry = nullptr;
};

struct calc_resulting_item {
    uint8_t hi = 0, lo = 0, eq = 0;  // indicator-table rows, 0 none
};

using calc_item = std::variant<calc_condition_item, calc_operation_item, calc_operand_item, calc_resulting_item>;

enum : uint8_t { CALC_LEVEL_CONTINUES = 15 };  // the total level of the previous statement goes on

// The items of one record: the usual few are held in the record itself,
// so that a stream of records lies in one run of storage (the passes that
// read every record go through it in order); more go to the heap.
class calc_items {
public:
    static constexpr std::size_t held = 6;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    calc_item* data() { return spilled_.empty() ? held_ : spilled_.data(); }
    const calc_item* data() const { return spilled_.empty() ? held_ : spilled_.data(); }
    calc_item& operator[](std::size_t i) { return data()[i]; }
    const calc_item& operator[](std::size_t i) const { return data()[i]; }
    calc_item* begin() { return data(); }
    calc_item* end() { return data() + size_; }
    const calc_item* begin() const { return data(); }
    const calc_item* end() const { return data() + size_; }
    calc_item& back() { return data()[size_ - 1]; }
    void clear() {
        spilled_.clear();
        size_ = 0;
    }

    void push_back(const calc_item& item) {
        if (spilled_.empty()) {
            if (size_ < held) {
                held_[size_++] = item;
                return;
            }
            spilled_.reserve(2 * held);
            spilled_.assign(held_, held_ + size_);
        }
        spilled_.push_back(item);
        ++size_;
    }

private:
    calc_item held_[held];
    std::vector<calc_item> spilled_;  // all of them once they outgrow the record
    std::size_t size_ = 0;
};

struct calc_record : it_header {
    uint8_t section = 0;  // 0 detail, 1 total, 2 subroutine
    uint8_t level = 0;    // control-level code; CALC_LEVEL_CONTINUES
    calc_items items;     // in the order the checks produce them

    // The room a record has and what each item takes of it: an item that
    // would not fit is dropped.
    static constexpr int room = 200 - 8;
    static constexpr int item_size(const calc_item& item) {
        switch (item.index()) {
            case 0:
            case 1: return 16;
            case 2: return 4;
            default: return 3;
        }
    }
    int used = 0;

    // Adds the item when it fits; false when it was dropped.
    bool add(const calc_item& item) {
        int size = item_size(item);
        if (used + size > room) return false;
        used += size;
        items.push_back(item);
        return true;
    }
};

// ---------------------------------------------------------------------
// Stream 3: output specifications

// Output groups of record lines and OR lines.
enum : uint8_t {
    OG_DETAIL = 0,
    OG_TOTAL = 1,
    OG_EXCEPTION = 2,
    OG_DETAIL_OVERFLOW = 3,
    OG_EXCEPTION_OVERFLOW = 4,
    OG_TOTAL_OVERFLOW = 5,
};

struct output_indicator {
    bool negated = false;
    uint8_t row = 0;  // indicator-table row, 0 none
};

enum : uint8_t { OUTPUT_RECORD_LINE = 0, OUTPUT_AND_OR_LINE = 1, OUTPUT_FIELD_LINE = 2 };

// Error bits of an output record line.
enum : uint8_t {
    ORE_NAME = 0x01,
    ORE_INDICATOR1 = 0x02,
    ORE_INDICATOR2 = 0x04,
    ORE_INDICATOR3 = 0x08,
    ORE_EXCPT = 0x10,
};

struct output_record_line : it_header {
    static constexpr uint8_t kind = OUTPUT_RECORD_LINE;
    uint8_t group = OG_DETAIL;
    uint8_t generated = 0;     // 0 source line; 1 or 2 the input or output list of an extracted format
    uint8_t error_bits = 0;    // ORE_*
    dict_entry* file_or_format = nullptr;  // FILE, or RECORD of an externally described file
    uint8_t fetch_release = 0;  // column 16: 0 blank, 1 F, 2 R
    uint8_t add_del = 0;        // 0 none, 1 DEL, 2 ADD
    int16_t space_before = -1, space_after = -1, skip_before = -1, skip_after = -1;  // -1 not given
    dict_entry* excpt = nullptr;
    output_indicator indicators[3];
    int32_t sequence = 0;       // from the output counter (shared with unnamed EXCPT numbers)
    const void* field_list = nullptr;  // a generated record: the format's field list
};

struct output_and_or_line : it_header {
    static constexpr uint8_t kind = OUTPUT_AND_OR_LINE;
    uint8_t group = OG_DETAIL;  // OR lines
    bool is_or = false;
    uint8_t add_del = 0;        // of the record line
    uint8_t fetch_release = 0;  // OR lines
    int16_t space_before = -1, space_after = -1, skip_before = -1, skip_after = -1;
    output_indicator indicators[3];
};

// Error bits of an output field line.
enum : uint8_t { OFE_NAME = 0x20, OFE_INDEX = 0x40, OFE_EDIT_WORD = 0x80 };

// End-position codes.
enum : uint8_t { OEP_ABSOLUTE = 0, OEP_PLUS = 1, OEP_MINUS = 2 };

struct output_field_line : it_header {
    static constexpr uint8_t kind = OUTPUT_FIELD_LINE;
    dict_entry* entry = nullptr;     // columns 32-37: FIELD, or the SPECIAL WORD of *PLACE / *ALL
    dict_entry* index[3] = {};       // the index entries of an array element
    uint8_t error_bits = 0;          // OFE_*; for generated fields the indicator error bits
    bool program_described = false;
    bool blank_after = false;
    uint8_t edit_code = 0;           // index of the edit code
    uint8_t data_format = 0;         // 0 blank, 1 P, 2 B, 3 L, 4 R
    bool format_name_line = false;   // a K line
    bool generated = false;          // generated from an external format
    int32_t end_position = 0;        // or the K length
    uint8_t end_code = OEP_ABSOLUTE; // OEP_PLUS also when no end position is given
    output_indicator indicators[3];  // of a generated field
    dict_entry* constant = nullptr;  // constant or edit-word literal; a NAMED CONSTANT entry itself
};

using output_item = std::variant<output_record_line, output_and_or_line, output_field_line>;

// The header of any record.
template <class Variant>
const it_header& header_of(const Variant& item) {
    return std::visit([](const auto& r) -> const it_header& { return r; }, item);
}
template <class Variant>
it_header& header_of(Variant& item) {
    return std::visit([](auto& r) -> it_header& { return r; }, item);
}

}  // namespace zelt
