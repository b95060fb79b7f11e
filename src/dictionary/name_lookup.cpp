// Hashing, lookup, the merge into the ordered list and the release of the
// dictionary.
#include <algorithm>
#include <bit>
#include <cstdio>
#include <new>
#include <string_view>

#include "dictionary/dictionary.hpp"
#include "driver/run_context.hpp"
#include "driver/run_control.hpp"
#include "report/messages.hpp"

namespace zelt {

namespace {

// A name as the table compares it: the text up to the first NUL within
// the length, and the length itself.
struct name_key {
    std::string_view text;
    uint16_t length;
    uint64_t prefix;
};

name_key make_key(const char* name, int length) {
    if (length < 0) length = 0;
    if (length > UINT16_MAX) length = UINT16_MAX;
    std::size_t n = 0;
    if (name != nullptr)
        while (n < static_cast<std::size_t>(length) && name[n] != '\0') ++n;  // names are short
    std::string_view text(name != nullptr ? name : "", n);
    return name_key{text, static_cast<uint16_t>(length), name_prefix(text)};
}

std::string_view after_prefix(std::string_view s) { return s.substr(s.size() < 8 ? s.size() : 8); }

using chain_slot = dictionary_state::chain_slot;

// Byte order of the text (unsigned, as strcmp compares), then the shorter
// length first, so that every name and length has exactly one place. The
// entry is read only when the prefixes are equal and one of the texts is
// longer than the prefix: texts hold no NUL, so equal prefixes of texts up
// to eight bytes mean equal texts.
int compare_slot(const dictionary_state& d, const chain_slot& n, const name_key& k) {
    if (n.prefix != k.prefix) return n.prefix < k.prefix ? -1 : 1;
    if (n.text_len > 8 || k.text.size() > 8) {
        int c = after_prefix(d.entry_of(n)->text()).compare(after_prefix(k.text));
        if (c != 0) return c;
    }
    return n.nam_len < k.length ? -1 : (n.nam_len > k.length ? 1 : 0);
}

int compare_slots(const dictionary_state& d, const chain_slot& a, const chain_slot& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix ? -1 : 1;
    if (a.text_len > 8 || b.text_len > 8) {
        int c = after_prefix(d.entry_of(a)->text()).compare(after_prefix(d.entry_of(b)->text()));
        if (c != 0) return c;
    }
    return a.nam_len < b.nam_len ? -1 : (a.nam_len > b.nam_len ? 1 : 0);
}

// Byte i of the name padded with NULs to its length.
uint32_t key_byte(const name_key& k, std::size_t i) {
    return i < k.text.size() ? static_cast<unsigned char>(k.text[i]) : 0u;
}

uint32_t key_word(const name_key& k, std::size_t at) {
    return key_byte(k, at) | key_byte(k, at + 1) << 8 | key_byte(k, at + 2) << 16 | key_byte(k, at + 3) << 24;
}

int bucket_of(const name_key& k) {
    uint32_t value = 0;
    std::size_t len = k.length;
    if (len >= 5) {
        value = key_word(k, 0) + key_word(k, len - 4);
    } else {
        for (std::size_t i = 0; i < len; ++i) value |= key_byte(k, i) << (8 * i);
    }
    // Taken as a signed number and made positive; widened first so that the
    // one value without a positive counterpart still lands in the table.
    int64_t v = static_cast<int32_t>(value);
    if (v < 0) v = -v;
    return static_cast<int>(v % dict_table_size);
}

int traced_bucket(const run_context& rc, const char* name, const name_key& k) {
    int bucket = bucket_of(k);
    if (!rc.opt.debug.empty() && trace_on(rc, "HASH")) {
        int len = k.length;
        std::printf(" hash: input string |%*.*s|, length=%hd, hash=%ld\n", len, len, name != nullptr ? name : "",
                    static_cast<short>(len), static_cast<long>(bucket));
        std::fflush(stdout);
    }
    return bucket;
}

void ensure_table(run_context& rc) {
    if (!rc.dict.table.empty()) return;
    alloc_poll(rc);
    rc.dict.table.assign(dict_table_size, 0);
    rc.dict.slots.reserve(2048);
    rc.dict.slot_entries.reserve(1024);
}

// A block with twice the room of the full one at `at` (room for one when
// there is none), the chain's slots copied; the old block is kept for the
// next chain that needs its room. Answers the new block's head (index + 1).
uint32_t grow_block(dictionary_state& d, uint32_t at) {
    uint32_t length = at == 0 ? 0 : d.slots[at - 1].entry;
    uint64_t room = at == 0 ? 1 : 2 * d.slots[at - 1].prefix;
    std::size_t size_class = static_cast<std::size_t>(std::countr_zero(room));
    if (size_class >= d.free_blocks.size()) throw std::bad_alloc();
    uint32_t moved_to = d.free_blocks[size_class];
    if (moved_to != 0) {
        d.free_blocks[size_class] = d.slots[moved_to - 1].entry;
    } else {
        std::size_t end = d.slots.size();
        if (end + 1 + room > UINT32_MAX) throw std::bad_alloc();
        if (end + 1 + room > d.slots.capacity()) d.slots.reserve(2 * (end + 1 + room));
        d.slots.resize(end + 1 + room);
        moved_to = static_cast<uint32_t>(end + 1);
    }
    chain_slot* head = &d.slots[moved_to - 1];
    if (at != 0) {
        chain_slot& old = d.slots[at - 1];
        std::copy_n(&old + 1, length, head + 1);
        std::size_t old_class = size_class - 1;
        old.entry = d.free_blocks[old_class];
        d.free_blocks[old_class] = at;
    }
    head->entry = length;
    head->prefix = room;
    return moved_to;
}

// The table and its chains go, with their storage.
void release_table(dictionary_state& d) {
    d.used_buckets.fill(0);
    d.table.clear();
    d.table.shrink_to_fit();
    d.slots.clear();
    d.slots.shrink_to_fit();
    d.free_blocks.fill(0);
    d.slot_entries.clear();
    d.slot_entries.shrink_to_fit();
}

[[noreturn]] void lookup_after_merge(run_context& rc) {
    set_slot(rc, 1, "DICT-01");
    issue_msg(rc, msg::internal_error, 0, 0);
    flush_messages(rc);
    abort_run(rc, 2);
}

// One element of a run being merged: the slot's prefix beside its index,
// so that most comparisons read neither the slot nor the entry.
struct run_item {
    uint64_t prefix;
    uint32_t slot;  // index in the pool
};

// Merges the sorted runs a and b into out, as chain b is merged into chain
// a: an element of b goes before an element of a that is not smaller. Each
// step that has an element of both runs left is one comparison, exactly as
// many as the walk along a linked chain makes (it stops once a is used up
// and never looks at the rest of b once b is).
void merge_runs(const dictionary_state& d, const run_item* a, const run_item* a_end, const run_item* b,
                const run_item* b_end, run_item* out, uint32_t& comparisons) {
    while (a != a_end && b != b_end) {
        ++comparisons;
        int c = a->prefix != b->prefix ? (a->prefix < b->prefix ? -1 : 1)
                                       : compare_slots(d, d.slots[a->slot], d.slots[b->slot]);
        *out++ = c >= 0 ? *b++ : *a++;
    }
    out = std::copy(a, a_end, out);
    std::copy(b, b_end, out);
}

}  // namespace

int dict_hash(const run_context& rc, const char* name, int length) {
    return traced_bucket(rc, name, make_key(name, length));
}

std::vector<dict_entry*> dict_chain(const run_context& rc, int bucket) {
    std::vector<dict_entry*> out;
    const dictionary_state& d = rc.dict;
    if (bucket < 0) return out;
    dict_each_in_chain(d, static_cast<std::size_t>(bucket), [&](dict_entry* e) { out.push_back(e); });
    return out;
}

dict_entry* qlookup(run_context& rc, const char* name, int length) {
    name_key k = make_key(name, length);
    if (!rc.dict.open) lookup_after_merge(rc);
    if (k.length == 0) return nullptr;
    ensure_table(rc);
    uint32_t at = rc.dict.table[static_cast<std::size_t>(traced_bucket(rc, name, k))];
    if (at == 0) return nullptr;
    const chain_slot* head = &rc.dict.slots[at - 1];
    for (uint32_t i = 1; i <= head->entry; ++i) {
        int c = compare_slot(rc.dict, head[i], k);
        if (c < 0) continue;
        return c == 0 ? resolve_entry(rc.dict.entry_of(head[i])) : nullptr;
    }
    return nullptr;
}

dict_entry* dict_find_or_add(run_context& rc, const char* name, int length, int kind) {
    dictionary_state& d = rc.dict;
    name_key k = make_key(name, length);
    if (!d.open) {
        dict_entry* e = create_entry(rc, name, k.length, kind);
        e->next = d.ordered;
        d.ordered = e;
        return e;
    }
    if (k.length == 0) {
        dict_entry* e = create_entry(rc, name, 0, kind);
        e->next = d.unnamed;
        d.unnamed = e;
        return e;
    }
    ensure_table(rc);
    ++d.stats.add_operations;
    std::size_t bucket = static_cast<std::size_t>(traced_bucket(rc, name, k));
    uint32_t at = d.table[bucket];
    uint32_t chain_length = 0;
    uint32_t place = 0;  // where the new slot goes among the chain's (0 first)
    if (at != 0) {
        const chain_slot* head = &d.slots[at - 1];
        chain_length = head->entry;
        for (; place < chain_length; ++place) {
            ++d.stats.add_comparisons;
            int c = compare_slot(d, head[place + 1], k);
            if (c == 0) return resolve_entry(d.entry_of(head[place + 1]));
            if (c > 0) break;
        }
    }
    // Room for the slot first: once the entry is made, adding it cannot fail.
    if (at == 0 || chain_length == d.slots[at - 1].prefix) {
        at = grow_block(d, at);
        d.table[bucket] = at;
        d.used_buckets[bucket / 64] |= uint64_t{1} << (bucket % 64);
    }
    if (d.slot_entries.size() == d.slot_entries.capacity()) d.slot_entries.reserve(2 * d.slot_entries.size() + 16);
    dict_entry* e = create_entry(rc, name, k.length, kind);
    d.slot_entries.push_back(e);
    chain_slot* head = &d.slots[at - 1];
    std::copy_backward(head + 1 + place, head + 1 + chain_length, head + 2 + chain_length);
    head[1 + place] = chain_slot{e->key_prefix, static_cast<uint32_t>(d.slot_entries.size()), e->nam_len, e->text_len};
    head->entry = chain_length + 1;
    return e;
}

void dicmerg(run_context& rc) {
    dictionary_state& d = rc.dict;
    if (!d.open) return;

    // The unnamed entries lead, in their order (most recent first).
    d.ordered = d.unnamed;
    dict_entry* tail = nullptr;
    for (dict_entry* e = d.unnamed; e != nullptr; e = e->next) {
        ++d.stats.total_entries;
        tail = e;
    }
    d.unnamed = nullptr;

    if (!d.table.empty()) {
        std::vector<uint32_t> chains;
        chains.reserve(std::min<std::size_t>(d.slot_entries.size(), dict_table_size));
        dict_each_used_bucket(d, [&](std::size_t bucket) {
            uint32_t head = d.table[bucket];
            ++d.stats.buckets_used;
            uint32_t length = d.slots[head - 1].entry;
            for (uint32_t i = 0; i < length; ++i) {
                dict_entry*& entry = d.entry_of(d.slots[head + i]);
                if (entry->kind == EK_REDEFINED) {
                    // The stub leaves the chain; the entry it forwards to
                    // takes its place.
                    dict_entry* target = entry;
                    while (target->kind == EK_REDEFINED && target->redefined().redef != nullptr) {
                        d.redefined.push_back(target);
                        target = target->redefined().redef;
                    }
                    entry->next = nullptr;
                    entry = target;
                }
                ++d.stats.total_entries;
            }
            if (length > d.stats.longest_chain) d.stats.longest_chain = length;
            chains.push_back(head);
        });

        // Bottom-up pairwise merge of the chains in bucket order, on runs
        // side by side in one array (the chains of a level, then their
        // pairs, until one run is left).
        std::vector<run_item> items, merged;
        std::vector<std::size_t> starts;  // where each run begins; one more for the end
        items.reserve(d.slot_entries.size());
        starts.reserve(chains.size() + 1);
        for (uint32_t head : chains) {
            starts.push_back(items.size());
            uint32_t length = d.slots[head - 1].entry;
            for (uint32_t i = head; i < head + length; ++i) items.push_back(run_item{d.slots[i].prefix, i});
        }
        starts.push_back(items.size());
        merged.resize(items.size());
        std::vector<std::size_t> next_starts;
        next_starts.reserve(starts.size() / 2 + 2);
        while (starts.size() > 2) {
            next_starts.clear();
            for (std::size_t r = 0; r + 1 < starts.size(); r += 2) {
                next_starts.push_back(starts[r]);
                std::size_t mid = starts[r + 1];
                std::size_t end = r + 2 < starts.size() ? starts[r + 2] : mid;
                merge_runs(d, items.data() + starts[r], items.data() + mid, items.data() + mid,
                           items.data() + end, merged.data() + starts[r], d.stats.merge_comparisons);
            }
            next_starts.push_back(items.size());
            items.swap(merged);
            starts.swap(next_starts);
        }

        // The entries are linked in the merged order.
        dict_entry** link = tail != nullptr ? &tail->next : &d.ordered;
        for (const run_item& item : items) {
            dict_entry* e = d.entry_of(d.slots[item.slot]);
            *link = e;
            link = &e->next;
        }
        *link = nullptr;
        release_table(d);
    }
    d.open = false;
}

dict_entry* dict_ordered(run_context& rc) {
    dicmerg(rc);
    return rc.dict.ordered;
}

void dict_release(run_context& rc) {
    dictionary_state& d = rc.dict;
    if (trace_on(rc, "STATS")) {
        const dict_stats& s = d.stats;
        auto average = [](uint32_t a, uint32_t b) { return b == 0 ? 0.0 : static_cast<double>(a) / b; };
        std::printf(" \n");
        std::printf(" DICTIONARY STATISTICS\n");
        std::printf(" ---------------------\n");
        std::printf("     Total number of dictionary entries    = %ld\n", static_cast<long>(s.total_entries));
        std::printf("     Total number of hash table entries    = %ld\n", static_cast<long>(dict_table_size));
        std::printf("     Number of hash table entries used     = %ld\n", static_cast<long>(s.buckets_used));
        std::printf("     Maximum number of collisions          = %ld\n", static_cast<long>(s.longest_chain));
        std::printf("     Total number of comparisons (lookup)  = %ld\n", static_cast<long>(s.add_comparisons));
        std::printf("     Average comparisons/dict entry        = %f\n", average(s.add_comparisons, s.total_entries));
        std::printf("     Total number of searches (lookup)     = %ld\n", static_cast<long>(s.add_operations));
        std::printf("     Average comparisons/search            = %f\n", average(s.add_comparisons, s.add_operations));
        std::printf("     Total number of comparisons (dicmerg) = %ld\n", static_cast<long>(s.merge_comparisons));
        std::printf("     Total number of comparisons           = %ld\n",
                    static_cast<long>(s.add_comparisons) + static_cast<long>(s.merge_comparisons));
        std::fflush(stdout);
    }

    // Every entry, stub and side record goes at once; nothing may point
    // into the released storage afterwards.
    release_table(d);
    d.unnamed = nullptr;
    d.ordered = nullptr;
    d.redefined.clear();
    d.indicators = indicator_master;
    for (dict_entry*& slot : d.page_slots) slot = nullptr;
    d.pssr = d.inzsr = d.in_array = d.lit_zero = d.lit_one = nullptr;
    d.arena.clear();
}

}  // namespace zelt
