// Collection of the cross-reference: the sorted lists of files (with their
// record formats), names (with the index forms of arrays) and indicators,
// each node with its references in statement order. Filled from the
// finished dictionary and the three intermediate text streams; read by the
// listing sections and turned into cross_reference_data.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dictionary/dictionary_entries.hpp"
#include "report/cross_reference_data.hpp"

namespace zelt {

struct run_context;

// Reference kinds: the code stored on every reference.
enum : uint8_t { XREF_MODIFIED = 0, XREF_DEFINED = 1, XREF_REFERENCED = 2 };

struct xref_ref {
    int32_t stmt = 0;
    uint8_t kind = XREF_REFERENCED;
    uint32_t added = 0;  // its place among the node's references as they came
};

// A node's references in the order they are kept. Most names are referred
// to a few times: the first four stay in the node itself, so that adding
// them needs no storage of its own and reads nothing the node does not
// hold; from the fifth on all of them move to the heap.
class xref_refs {
public:
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    xref_ref* begin() { return size_ <= inline_room ? inline_ : spill_.data(); }
    xref_ref* end() { return begin() + size_; }
    const xref_ref* begin() const { return size_ <= inline_room ? inline_ : spill_.data(); }
    const xref_ref* end() const { return begin() + size_; }
    const xref_ref& back() const { return begin()[size_ - 1]; }
    void push_back(const xref_ref& r) {
        if (size_ < inline_room) {
            inline_[size_++] = r;
            return;
        }
        if (size_ == inline_room) {
            spill_.reserve(2 * inline_room);
            spill_.assign(inline_, inline_ + inline_room);
        }
        spill_.push_back(r);
        ++size_;
    }

private:
    static constexpr std::size_t inline_room = 4;
    xref_ref inline_[inline_room];
    std::vector<xref_ref> spill_;  // every reference once there are more than inline_room
    std::size_t size_ = 0;
};

// At most the first `width` characters of a text, as the columns of the
// cross-reference print it.
inline std::string xref_fitted(std::string_view text, std::size_t width) { return std::string(text.substr(0, width)); }

struct xref_node;

// The nodes of a list by their texts, handed out in ascending order of the
// texts' bytes as unsigned values (a text that is a prefix of another sorts
// first). The nodes are kept side by side and found through an open table of
// text hashes; they are put in order when the list is walked after nodes
// came out of order. Most come in order, with the dictionary's walk: a text
// after the last of an ordered list cannot be in it, so such a node is added
// without a search, and the table takes it in only when a search needs it.
class xref_list {
public:
    using item = std::pair<const std::string&, const std::unique_ptr<xref_node>&>;
    class iterator {
    public:
        struct arrow {
            item value;
            const item* operator->() const { return &value; }
        };
        item operator*() const;
        arrow operator->() const { return arrow{**this}; }
        iterator& operator++() {
            ++at_;
            return *this;
        }
        bool operator==(const iterator& o) const { return at_ == o.at_; }

    private:
        friend class xref_list;
        explicit iterator(const std::unique_ptr<xref_node>* at) : at_(at) {}
        const std::unique_ptr<xref_node>* at_;
    };

    xref_list();
    ~xref_list();
    xref_list(const xref_list&) = delete;
    xref_list& operator=(const xref_list&) = delete;

    // The node of `text`, added with `entry` when the list has none.
    xref_node& find_or_insert(std::string_view text, dict_entry* entry);
    // The node of `text`, or null.
    xref_node* find(std::string_view text) const;
    // The node of `text`; std::out_of_range when there is none.
    xref_node* at(std::string_view text) const;
    std::size_t count(std::string_view text) const { return find(text) != nullptr ? 1 : 0; }
    // Room for about `n` nodes without growing.
    void reserve(std::size_t n);
    std::size_t size() const { return nodes_.size(); }
    bool empty() const { return nodes_.empty(); }
    iterator begin() const;
    iterator end() const { return iterator(nodes_.data() + nodes_.size()); }

private:
    static std::size_t hash(std::string_view text) { return std::hash<std::string_view>{}(text); }
    void rehash(std::size_t size) const;
    std::size_t table_slots_for(std::size_t n) const;
    // Takes every node into the table.
    void index_all() const;
    struct slot {
        std::size_t hash = 0;
        xref_node* node = nullptr;  // null where free
    };
    // Puts `s` in the first free slot from its hash on.
    static void place(std::vector<slot>& slots, const slot& s);
    mutable std::vector<std::unique_ptr<xref_node>> nodes_;
    mutable bool ordered_ = true;
    mutable std::vector<slot> slots_;  // a power of two of them, or none
    mutable std::size_t indexed_ = 0;  // the first nodes_ the table holds
};

struct xref_node {
    dict_entry* entry = nullptr;  // none for indicator nodes
    std::string text;             // printed name and sort key
    xref_refs refs;               // ascending by statement (once settled); equal statements in the order added
    xref_list sub;                // formats of a file, index forms of an array, a format's external name
    bool flagged = false;         // a record format ignored or in error
    bool unsettled = false;       // a reference came after a later one: refs wants its stable sort
};

// Dictionary entries to their nodes. An entry of the dictionary finds its
// node at its number, one slot of eight bytes each; the few entries made
// outside the dictionary (number 0: the scanners' stand-ins, the
// placeholder file) are looked for one by one.
class entry_node_table {
public:
    // Room for the entries numbered up to `n` without growing.
    void reserve(std::size_t n) {
        if (n + 1 > by_number_.size()) by_number_.resize(n + 1, nullptr);
    }
    // The node of `e` (null until set), made room for when new; the
    // reference holds until the next call.
    xref_node*& operator[](const dict_entry* e) {
        if (e->number != 0) {
            if (e->number >= by_number_.size())
                by_number_.resize(std::max<std::size_t>(e->number + 1, 2 * by_number_.size()), nullptr);
            return by_number_[e->number];
        }
        for (auto& [entry, node] : unnumbered_)
            if (entry == e) return node;
        return unnumbered_.emplace_back(e, nullptr).second;
    }

private:
    std::vector<xref_node*> by_number_;                                // index: the entry's number
    std::vector<std::pair<const dict_entry*, xref_node*>> unnumbered_;  // entries without a number
};

// The collection state of one cross-reference.
struct xref_collection {
    xref_list files;
    xref_list names;
    xref_list indicators;

    // The placeholder file the formats without a file are listed under: a
    // FILE entry that is never defined, named by the not-defined text.
    std::string placeholder_name;
    dict_entry placeholder;

    // The node each dictionary entry's references go to (without index
    // forms), found once: an entry's node text never changes during the
    // collection, and most references are to entries met before.
    entry_node_table entry_nodes;
    // The same for the rows of the indicator table (their codes do not
    // change during the collection).
    std::vector<xref_node*> row_nodes;

    // Stream state.
    uint8_t level = 0;                    // remembered total-calculation level, 0 none
    bool movea_indicators = false;
    dict_entry* factor2 = nullptr;        // of the current calculation statement
    dict_entry* factor2_index = nullptr;
    dict_entry* result = nullptr;
    dict_entry* result_index = nullptr;
    bool skip = false;                    // stream 3: the record's lines repeat another list
    dict_entry* workstn_file = nullptr;   // stream 3: the current WORKSTN file
    const dict_entry* input_list_format = nullptr;  // stream 3: format of the last generated input list

    xref_collection();
    xref_collection(const xref_collection&) = delete;
    xref_collection& operator=(const xref_collection&) = delete;
};

// Adds a reference; statement 0 adds nothing. References are kept
// ascending, one of a statement already present after the others of it.
// The streams are read in statement order, so a reference almost always
// goes at the end; one that does not is placed when the node is settled,
// which keeps a member whose copy members come before its own later
// statements linear.
void xref_add_ref(xref_node& node, int32_t stmt, uint8_t kind);
// Puts every reference of the node, and of the nodes below it, in place.
void xref_settle(xref_node& node);
void xref_settle(xref_list& list);

// The node text of a dictionary entry in its list (without index forms).
std::string xref_entry_text(const dict_entry& e);

// The reference to a dictionary entry, with its index entries (up to
// three; null when none).
void xref_name_ref(xref_collection& c, dict_entry* e, dict_entry* const* index, int32_t stmt, uint8_t kind);
inline void xref_name_ref(xref_collection& c, dict_entry* e, int32_t stmt, uint8_t kind) {
    xref_name_ref(c, e, nullptr, stmt, kind);
}
// The reference to an indicator by its text ("05", "L1", "LR", "*IN").
void xref_indicator_ref(xref_collection& c, std::string_view text, int32_t stmt, uint8_t kind);
// The indicator references of a FIELD that is an indicator.
void xref_indicator_field_ref(xref_collection& c, const dict_entry* e, dict_entry* const* index, int32_t stmt,
                              uint8_t kind);

// The whole collection: the dictionary walk, then streams 1, 2 and 3.
// `placeholder_name` names the file the formats without a file go under.
void xref_collect(run_context& rc, xref_collection& c, std::string_view placeholder_name);

// The fixed texts the attribute and device columns show.
struct xref_texts {
    std::string not_defined;      // at most 11 characters
    std::string named_constant;
    std::string literal;
    std::string disk, printer, workstn, seq, special;
};

// The attribute column of a name node (empty when it has none).
std::string xref_attribute(const dict_entry* e, const xref_texts& t);
// The device column of a file node.
std::string xref_device_text(const dict_entry* file, const xref_texts& t);

// The external name a FIELD's EXTNAME line shows: its data area, or the
// name of its external description (empty when it has neither).
std::string xref_external_name(const run_context& rc, const dict_entry* e);

// The collected lists as data for front ends.
cross_reference_data xref_data(run_context& rc, const xref_collection& c, const xref_texts& t);

}  // namespace zelt
