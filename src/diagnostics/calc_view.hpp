// A calculation record of stream 2 as the re-check reads it: the operation
// item and one slot per operand and index, in the order of the presence
// bits, each slot with its error bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "itext/records.hpp"

namespace zelt {

struct run_context;
struct dict_entry;

// Operand places: the bit number of the operand's presence and error bits.
// Its indexes follow at place + 1 to place + 3.
enum calc_place : int { P_F1 = 0, P_F1S = 4, P_F2 = 8, P_F2S = 12, P_RES = 16 };
inline constexpr int calc_places = 20;
inline constexpr uint32_t place_bit(int place) { return uint32_t{1} << place; }

struct calc_view {
    calc_record& rec;  // the work copy of the record
    bool has_operation = false;
    std::size_t op_item = 0;
    int slot[calc_places] = {};  // index of the operand item in rec.items, -1 for none
    int resulting = -1;          // index of the resulting-indicator item
    bool changed = false;

    // Decodes `r`, which the checks then correct in place.
    explicit calc_view(calc_record& r);

    calc_operation_item& op() { return std::get<calc_operation_item>(rec.items[op_item]); }
    const calc_operation_item& op() const { return std::get<calc_operation_item>(rec.items[op_item]); }

    // The entry of a place, or null when the operand is absent.
    dict_entry* at(int place) const {
        if (place < 0 || place >= calc_places || slot[place] < 0) return nullptr;
        return std::get<calc_operand_item>(rec.items[static_cast<std::size_t>(slot[place])]).entry;
    }
    void set(int place, dict_entry* e);
    // The entry, a named constant replaced by its literal (null when it has
    // no value).
    dict_entry* value(int place) const;
    bool given(int place) const { return at(place) != nullptr; }
    // The operand (or index) is in error.
    bool error(int place) const { return (op().errors & place_bit(place)) != 0; }
    // Given and not in error.
    bool usable(int place) const { return given(place) && !error(place); }
    // Puts the operand in error; with `statement`, the statement too.
    void refuse(int place, bool statement = false);
    void statement_error() {
        if (rec.error == 0) changed = true;
        rec.error = 1;
    }
    // The number of index slots given after a place.
    int indexes(int place) const;

    // The resulting indicators: rows (0 none), and whether they may count.
    calc_resulting_item resulting_item() const;
    bool indicator_accepted(uint32_t error_bit, uint8_t row) const { return row != 0 && (op().errors & error_bit) == 0; }
    void refuse_bits(uint32_t bits) {
        if ((op().errors & bits) != bits) changed = true;
        op().errors |= bits;
    }
    // The operation extender was accepted.
    bool extender() const { return (op().presence & CP_EXTENDER) != 0 && (op().errors & CP_EXTENDER) == 0; }
};

// Key checks of CHAIN, DELET, READE, REDPE, SETGT and SETLL.
void key_checks(run_context& rc, calc_view& v);

}  // namespace zelt
