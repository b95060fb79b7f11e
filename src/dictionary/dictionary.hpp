// The dictionary: every name, literal, figurative constant, special word and
// indicator a member uses. During the scans it is a hash table of sorted
// chains; dicmerg turns it into one list ordered by name.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "dictionary/builtin_words.hpp"
#include "dictionary/dictionary_entries.hpp"
#include "dictionary/indicator_table.hpp"

namespace zelt {

struct run_context;

inline constexpr int dict_table_size = 7151;

// Storage of the run's entries, names and side records. Everything lives
// until dict_release (or the end of the run); addresses never move.
class dict_arena {
public:
    dict_arena() = default;
    dict_arena(const dict_arena&) = delete;
    dict_arena& operator=(const dict_arena&) = delete;
    ~dict_arena() { clear(); }

    dict_entry* new_entry();
    char* new_name(std::size_t bytes);
    // A side record (field descriptors, key lists, ...) placed in the
    // arena's own blocks: a run makes many, and each is destroyed with the
    // arena.
    template <class T>
    T* new_side() {
        static_assert(alignof(T) <= alignof(std::max_align_t));
        make_side_room();  // may throw before anything is owned
        void* place = side_space(sizeof(T));
        T* p = new (place) T();  // storage it fails to fill stays with the arena
        side_.push_back(side_record{p, [](void* q) { static_cast<T*>(q)->~T(); }});
        return p;
    }
    void clear();
    std::size_t entry_count() const { return entries_used_; }

private:
    void make_side_room();
    void* side_space(std::size_t bytes);
    static constexpr std::size_t entry_chunk = 256;
    static constexpr std::size_t side_chunk = 32768;
    static constexpr std::size_t name_chunk = 16384;
    struct side_record {
        void* block;
        void (*destroy)(void*);
    };
    std::vector<std::unique_ptr<dict_entry[]>> entry_chunks_;
    std::size_t chunk_used_ = entry_chunk;
    std::size_t entries_used_ = 0;
    std::vector<std::unique_ptr<char[]>> name_chunks_;
    std::size_t name_used_ = 0;
    std::size_t name_room_ = 0;
    std::vector<side_record> side_;
    std::vector<std::unique_ptr<std::max_align_t[]>> side_chunks_;
    std::size_t side_used_ = 0;  // bytes used of the last side chunk
    std::size_t side_room_ = 0;  // its size in bytes
};

struct dict_stats {
    uint32_t total_entries = 0;
    uint32_t buckets_used = 0;
    uint32_t longest_chain = 0;
    uint32_t add_operations = 0;
    uint32_t add_comparisons = 0;
    uint32_t merge_comparisons = 0;
};

// How literals are read; the control specification sets them.
struct literal_rules {
    char decimal_point = '.';  // ',' with inverted print I or J
    bool dbcs_check = false;   // transparency check: shift characters in literals are checked
};

struct dictionary_state {
    dict_arena arena;

    // Each bucket's sorted chain is kept as a block of small slots side by
    // side in one pool, in the chain's order, so that a search reads one
    // stretch of storage instead of following links through the far larger
    // entries; the order, the comparisons and the statistics are those of
    // chains through the entries. A slot's entry stands apart: a search
    // reads it only for the slot it stops at. The first slot of a block is
    // its head: `entry` holds the chain's length and `prefix` the room
    // after the head. A full block moves to a place with twice the room;
    // the places left are kept by their room for the next chains that grow.
    struct chain_slot {
        uint64_t prefix;     // the entry's key_prefix
        uint32_t entry;      // index + 1 into slot_entries
        uint16_t nam_len;    // the entry's nam_len
        uint16_t text_len;   // the entry's text_len
    };
    std::vector<uint32_t> table;         // each bucket's block (index + 1 of its head in `slots`), 0 when empty;
                                         // allocated at the first named lookup
    // One bit per bucket that holds a chain, so that the walks over the
    // table skip the empty buckets, most of them in a short member.
    std::array<uint64_t, (dict_table_size + 63) / 64> used_buckets{};
    std::vector<chain_slot> slots;
    // Blocks left by chains that grew, by room (1, 2, 4, ...): each holds the
    // next one of its room (index + 1 of its head) in its head's `entry`.
    std::array<uint32_t, 32> free_blocks{};
    std::vector<dict_entry*> slot_entries;  // each slot's entry (or the stub that forwards from it)
    dict_entry*& entry_of(const chain_slot& s) { return slot_entries[s.entry - 1]; }
    dict_entry* entry_of(const chain_slot& s) const { return slot_entries[s.entry - 1]; }
    dict_entry* unnamed = nullptr;       // entries of length 0, most recent first
    dict_entry* ordered = nullptr;       // the merged list
    std::vector<dict_entry*> redefined;  // stubs taken out of the chains by the merge
    bool open = true;                    // false once dicmerg has run
    dict_stats stats;

    indicator_table indicators = indicator_master;
    dict_entry* page_slots[8] = {};
    dict_entry* pssr = nullptr;       // the program's *PSSR
    dict_entry* inzsr = nullptr;      // the program's *INZSR
    dict_entry* in_array = nullptr;   // *IN
    dict_entry* lit_zero = nullptr;   // the literal "0"
    dict_entry* lit_one = nullptr;    // the literal "1"

    int32_t excpt_counter = 300;               // numbers of unnamed EXCPT entries
    int32_t gen_counters[3] = {100, 100, 100};  // generated names of the calculation scanner

    literal_rules lit;
};

// Bucket of a name (trace "HASH" shows it).
int dict_hash(const run_context& rc, const char* name, int length);

// The entries of one chain while the dictionary is open, in chain order.
std::vector<dict_entry*> dict_chain(const run_context& rc, int bucket);

// Finds the entry of that name and length (resolved), or null. Only
// allowed while the dictionary is open: afterwards it is an internal error
// that ends the run.
dict_entry* qlookup(run_context& rc, const char* name, int length);
inline dict_entry* qlookup(run_context& rc, std::string_view name) {
    return qlookup(rc, name.data(), static_cast<int>(name.size()));
}

// Finds the entry of that name and length, whatever its kind, or adds a
// new one of `kind` (all flags clear, zero body). Length 0 always makes a
// new unnamed entry; after dicmerg every call makes a new entry.
dict_entry* dict_find_or_add(run_context& rc, const char* name, int length, int kind);
inline dict_entry* dict_find_or_add(run_context& rc, std::string_view name, int kind) {
    return dict_find_or_add(rc, name.data(), static_cast<int>(name.size()), kind);
}

// Called by the driver.
void dict_enter_builtin_literals(run_context& rc);  // "0" and "1"
void dict_enter_date_words(run_context& rc);
// Closes the table and builds the ordered list (once; later calls keep it).
void dicmerg(run_context& rc);
void dict_release(run_context& rc);

// The ordered list (merging first when that has not happened yet): the
// unnamed entries, most recent first, then every named entry by name.
dict_entry* dict_ordered(run_context& rc);

// Calls f with every bucket of the open table that holds a chain, in
// bucket order.
template <class F>
void dict_each_used_bucket(const dictionary_state& d, F&& f) {
    if (d.table.empty()) return;
    for (std::size_t w = 0; w < d.used_buckets.size(); ++w)
        for (uint64_t bits = d.used_buckets[w]; bits != 0; bits &= bits - 1)
            f(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
}

// Calls f for every entry of the bucket's chain, in its order.
template <class F>
void dict_each_in_chain(const dictionary_state& d, std::size_t bucket, F&& f) {
    if (bucket >= d.table.size() || d.table[bucket] == 0) return;
    const dictionary_state::chain_slot* head = &d.slots[d.table[bucket] - 1];
    for (uint32_t i = 1; i <= head->entry; ++i) f(d.entry_of(head[i]));
}

// Calls f for every entry of the open table, bucket by bucket and each
// chain in its order.
template <class F>
void dict_each_in_table(const dictionary_state& d, F&& f) {
    dict_each_used_bucket(d, [&](std::size_t bucket) { dict_each_in_chain(d, bucket, f); });
}

}  // namespace zelt
