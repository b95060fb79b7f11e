#include "dictionary/dictionary_entries.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

#include "driver/run_context.hpp"
#include "driver/run_control.hpp"

namespace zelt {

namespace {

constexpr std::array<std::string_view, entry_kind_count> kind_names = {
    "UNKNOWN",          "FILE",           "RECORD",
    "FIELD",            "SUBROUTINE",     "TAG",
    "PLIST",            "KLIST",          "EXCPT",
    "DATA AREA",        "NAMED CONSTANT", "CHARACTER LITERAL",
    "HEXADECIMAL LITERAL", "DBCS LITERAL", "NUMERIC LITERAL",
    "FIGURATIVE CONSTANT", "SPECIAL WORD", "EXTERNAL NAME",
    "TRANSLATE TABLE",  "SQL CURSOR NAME", "REDEFINED",
};

constexpr int header_size = 32;

// Body lengths by kind; bodies shorter than 4 bytes count 4.
constexpr int body_length(int kind) {
    int n = 4;
    switch (kind) {
        case EK_FILE: n = 164; break;
        case EK_RECORD: n = 48; break;
        case EK_FIELD: n = 52; break;
        case EK_SUBROUTINE: n = 3; break;
        case EK_TAG: n = 8; break;
        case EK_PLIST: n = 8; break;
        case EK_KLIST: n = 4; break;
        case EK_EXCPT: n = 20; break;
        case EK_NAMED_CONSTANT: n = 4; break;
        case EK_CHAR_LITERAL: n = 9; break;
        case EK_HEX_LITERAL: n = 1; break;
        case EK_NUMERIC_LITERAL: n = 8; break;
        case EK_FIGURATIVE: n = 4; break;
        case EK_SPECIAL_WORD: n = 1; break;
        default: n = 4; break;
    }
    return n < 4 ? 4 : n;
}

}  // namespace

std::string_view kind_name(int kind) {
    if (kind < 0 || kind >= entry_kind_count) return kind_names[0];
    return kind_names[static_cast<std::size_t>(kind)];
}

uint16_t entry_size(int kind) {
    if (kind == EK_UNKNOWN) return static_cast<uint16_t>(header_size + body_length(EK_FILE));
    return static_cast<uint16_t>(header_size + body_length(kind));
}

entry_body body_for_kind(int kind) {
    switch (kind) {
        case EK_FILE: return file_body{};
        case EK_RECORD: return record_body{};
        case EK_FIELD: return field_body{};
        case EK_SUBROUTINE: return subroutine_body{};
        case EK_TAG: return tag_body{};
        case EK_PLIST: return plist_body{};
        case EK_KLIST: return klist_body{};
        case EK_EXCPT: return excpt_body{};
        case EK_NAMED_CONSTANT: return named_constant_body{};
        case EK_CHAR_LITERAL: return char_literal_body{};
        case EK_HEX_LITERAL: return hex_literal_body{};
        case EK_NUMERIC_LITERAL: return numeric_literal_body{};
        case EK_FIGURATIVE: return figurative_body{};
        case EK_SPECIAL_WORD: return special_word_body{};
        case EK_REDEFINED: return redefined_body{};
        default: return opaque_body{};
    }
}

// ---------------------------------------------------------------------
// Arena

dict_entry* dict_arena::new_entry() {
    if (chunk_used_ == entry_chunk) {
        entry_chunks_.reserve(entry_chunks_.size() + 1 + entry_chunks_.size() / 2);
        entry_chunks_.push_back(std::make_unique<dict_entry[]>(entry_chunk));
        chunk_used_ = 0;
    }
    ++entries_used_;
    return &entry_chunks_.back()[chunk_used_++];
}

char* dict_arena::new_name(std::size_t bytes) {
    if (bytes > name_room_ - name_used_ || name_chunks_.empty()) {
        std::size_t size = std::max(bytes, name_chunk);
        name_chunks_.reserve(name_chunks_.size() + 1 + name_chunks_.size() / 2);
        name_chunks_.push_back(std::make_unique<char[]>(size));
        name_used_ = 0;
        name_room_ = size;
    }
    char* p = name_chunks_.back().get() + name_used_;
    name_used_ += bytes;
    return p;
}

void dict_arena::make_side_room() {
    if (side_.size() == side_.capacity()) side_.reserve(std::max<std::size_t>(64, side_.capacity() * 2));
}

void* dict_arena::side_space(std::size_t bytes) {
    constexpr std::size_t unit = sizeof(std::max_align_t);
    std::size_t units = (bytes + unit - 1) / unit;
    if (side_chunks_.empty() || units * unit > side_room_ - side_used_) {
        std::size_t size = std::max(units, side_chunk / unit);
        side_chunks_.reserve(side_chunks_.size() + 1 + side_chunks_.size() / 2);
        side_chunks_.push_back(std::make_unique_for_overwrite<std::max_align_t[]>(size));
        side_used_ = 0;
        side_room_ = size * unit;
    }
    void* p = reinterpret_cast<char*>(side_chunks_.back().get()) + side_used_;
    side_used_ += units * unit;
    return p;
}

void dict_arena::clear() {
    for (side_record& r : side_) r.destroy(r.block);
    side_.clear();
    side_chunks_.clear();
    side_used_ = 0;
    side_room_ = 0;
    entry_chunks_.clear();
    chunk_used_ = entry_chunk;
    entries_used_ = 0;
    name_chunks_.clear();
    name_used_ = 0;
    name_room_ = 0;
}

// ---------------------------------------------------------------------
// Entries

dict_entry* create_entry(run_context& rc, const char* name, int length, int kind) {
    alloc_poll(rc);
    if (length < 0) length = 0;
    if (length > UINT16_MAX) length = UINT16_MAX;
    std::size_t n = static_cast<std::size_t>(length);
    // Everything is allocated before the entry is touched, so a failure
    // leaves no half-made entry behind.
    entry_body body = body_for_kind(kind);
    char* text = rc.dict.arena.new_name(n + 1);
    dict_entry* e = rc.dict.arena.new_entry();
    std::size_t copied = 0;
    if (name != nullptr)
        while (copied < n && name[copied] != '\0') ++copied;
    if (copied > 0) std::memcpy(text, name, copied);
    std::memset(text + copied, 0, n + 1 - copied);

    *e = dict_entry{};
    e->name = text;
    e->number = static_cast<uint32_t>(rc.dict.arena.entry_count());
    e->kind = static_cast<uint8_t>(kind);
    e->nam_len = static_cast<uint16_t>(n);
    e->text_len = static_cast<uint16_t>(copied);
    e->key_prefix = name_prefix(e->text());
    e->body = std::move(body);
    return e;
}

dict_entry* resolve_entry(dict_entry* e) {
    while (e != nullptr && e->kind == EK_REDEFINED) {
        auto* r = std::get_if<redefined_body>(&e->body);
        if (r == nullptr || r->redef == nullptr) break;
        e = r->redef;
    }
    return e;
}

const dict_entry* resolve_entry(const dict_entry* e) { return resolve_entry(const_cast<dict_entry*>(e)); }

dict_entry* change_kind(run_context& rc, dict_entry* e, int kind) {
    e = resolve_entry(e);
    if (e == nullptr) return nullptr;
    if (entry_size(e->kind) >= entry_size(kind)) {
        // Reuse: only the key, the first occurrence and `used` stay.
        dict_entry keep = dict_entry{};
        keep.next = e->next;
        keep.name = e->name;
        keep.number = e->number;
        keep.nam_len = e->nam_len;
        keep.text_len = e->text_len;
        keep.key_prefix = e->key_prefix;
        keep.ref_stmt = e->ref_stmt;
        keep.ref_column = e->ref_column;
        keep.ref_length = e->ref_length;
        keep.used = e->used;
        keep.kind = static_cast<uint8_t>(kind);
        keep.body = body_for_kind(kind);
        *e = std::move(keep);
        return e;
    }
    // Grow: a new entry takes over the name; the old one forwards to it,
    // so every reference held so far still leads to the entry.
    dict_entry* n = create_entry(rc, nullptr, 0, kind);
    n->name = e->name;
    n->nam_len = e->nam_len;
    n->text_len = e->text_len;
    n->key_prefix = e->key_prefix;
    n->ref_stmt = e->ref_stmt;
    n->ref_column = e->ref_column;
    n->ref_length = e->ref_length;
    n->used = e->used;
    e->kind = EK_REDEFINED;
    e->body = redefined_body{n};
    return n;
}

void shorten_name(dict_entry& e, int front, int back) {
    front = std::clamp(front, 0, static_cast<int>(e.nam_len));
    back = std::clamp(back, 0, static_cast<int>(e.nam_len) - front);
    int len = e.nam_len - front - back;
    std::memmove(e.name, e.name + front, static_cast<std::size_t>(len));
    e.name[len] = '\0';
    e.nam_len = static_cast<uint16_t>(len);
    e.text_len = static_cast<uint16_t>(std::strlen(e.name));
    e.key_prefix = name_prefix(e.text());
}

// ---------------------------------------------------------------------
// Side records

namespace {

template <class T>
T* side_record(run_context& rc) {
    alloc_poll(rc);
    return rc.dict.arena.new_side<T>();
}

}  // namespace

array_desc* new_array_desc(run_context& rc) { return side_record<array_desc>(rc); }
ds_desc* new_ds_desc(run_context& rc) { return side_record<ds_desc>(rc); }
record_node* new_record_node(run_context& rc) { return side_record<record_node>(rc); }
filec_node* new_filec_node(run_context& rc) { return side_record<filec_node>(rc); }
keyword_node* new_keyword_node(run_context& rc) { return side_record<keyword_node>(rc); }
rename_node* new_rename_node(run_context& rc) { return side_record<rename_node>(rc); }
param_node* new_param_node(run_context& rc) { return side_record<param_node>(rc); }
key_node* new_key_node(run_context& rc) { return side_record<key_node>(rc); }

}  // namespace zelt
