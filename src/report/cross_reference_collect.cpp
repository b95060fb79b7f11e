// The cross-reference collection: every file, record format, name, literal
// and indicator of the member with the statements that define, change or
// reference it, gathered from the ordered dictionary and the three
// intermediate text streams after relational diagnostics have run (they
// reduced the literal names to their values).
#include "report/cross_reference_collect.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "diagnostics/calc_view.hpp"
#include "dictionary/dictionary.hpp"
#include "driver/run_context.hpp"
#include "external/external_fields.hpp"
#include "specs/calc_scanner.hpp"
#include "specs/file_keywords.hpp"
#include "specs/operation_table.hpp"
#include "util/text.hpp"

namespace zelt {

namespace {

// The number of slots of an open table for `n` keys: a power of two, at
// least twice as many, so that probes stay short.
std::size_t open_table_slots(std::size_t n) {
    std::size_t slots = 16;
    while (slots < 2 * n) slots *= 2;
    return slots;
}

bool is_array_like(const field_body& f) { return f.fldtype == FLD_ARRAY || f.fldtype == FLD_TABLE; }

bool is_indicator_field(const dict_entry* e) {
    return e != nullptr && e->kind == EK_FIELD && std::get<field_body>(e->body).indicator;
}

bool is_indicator_array(const dict_entry* e) {
    return is_indicator_field(e) && std::get<field_body>(e->body).fldtype == FLD_ARRAY;
}

// The value of a numeric literal when it is a whole number.
std::optional<long> literal_whole_value(const dict_entry* e) {
    numeric_value v = literal_number(e);
    if (!v.valid || v.fraction || v.digits == 0) return std::nullopt;
    return static_cast<long>(v.negative ? -v.whole : v.whole);
}

std::string doubled_quotes(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 2);
    for (char c : value) {
        out.push_back(c);
        if (c == '\'') out.push_back('\'');
    }
    return out;
}

std::string indicator_text(const run_context& rc, int row) {
    if (row <= 0 || row >= ind_end_row) return {};
    const char* code = rc.dict.indicators[static_cast<std::size_t>(row)].code;
    return std::string(code, strnlen(code, 2));
}

void indicator_row_ref(run_context& rc, xref_collection& c, int row, int32_t stmt, uint8_t kind) {
    if (stmt == 0 || row <= 0 || row >= ind_end_row) return;
    if (c.row_nodes.empty()) c.row_nodes.assign(static_cast<std::size_t>(ind_end_row), nullptr);
    xref_node*& node = c.row_nodes[static_cast<std::size_t>(row)];
    if (node == nullptr) {
        std::string text = indicator_text(rc, row);
        if (text.empty()) return;
        node = &c.indicators.find_or_insert(text, nullptr);
    }
    xref_add_ref(*node, stmt, kind);
}

const char* level_text(uint8_t level) {
    static constexpr const char* texts[] = {"", "L1", "L2", "L3", "L4", "L5", "L6", "L7", "L8", "L9", "LR"};
    return level >= 1 && level <= 10 ? texts[level] : "";
}

// ---------------------------------------------------------------------
// The dictionary walk

void walk_formats(xref_collection& c, dict_entry& file) {
    xref_node& file_node = c.files.find_or_insert(xref_entry_text(file), &file);
    for (record_node* n = file.file().records; n != nullptr; n = n->next) {
        dict_entry* format = resolve_entry(n->record);
        if (format == nullptr || format->kind != EK_RECORD || format->nam_len == 0) continue;
        xref_node& node = file_node.sub.find_or_insert(xref_entry_text(*format), format);
        if (n->ignored != 0 || format->error) node.flagged = true;
        xref_add_ref(node, static_cast<int32_t>(file.seq), format->defined ? XREF_DEFINED : XREF_REFERENCED);
        if (dict_entry* ext = resolve_entry(format->record().extname); ext != nullptr && ext->text().size() > 1)
            node.sub.find_or_insert(ext->text().substr(1), ext);
    }
}

void walk_file(run_context& rc, xref_collection& c, dict_entry& e) {
    file_body& f = e.file();
    const auto seq = static_cast<int32_t>(e.seq);
    xref_name_ref(c, &e, seq, XREF_DEFINED);
    if (f.line_counter_stmt != 0) xref_name_ref(c, &e, static_cast<int32_t>(f.line_counter_stmt), XREF_REFERENCED);
    if (f.raf_stmt != 0) {
        xref_name_ref(c, &e, static_cast<int32_t>(f.raf_stmt), XREF_REFERENCED);
        xref_name_ref(c, f.rafile, static_cast<int32_t>(f.raf_stmt), XREF_REFERENCED);
    }
    if (f.oflow_index != 0) indicator_row_ref(rc, c, f.oflow_index, seq, XREF_DEFINED);
    if (f.extind != 0) indicator_row_ref(rc, c, f.extind, seq, XREF_DEFINED);
    walk_formats(c, e);
    for (filec_node* n = f.filec; n != nullptr; n = n->next) xref_name_ref(c, filec_recno(*n), seq, XREF_REFERENCED);
    for (dict_entry* k : {f.recno, f.infds, f.infsr, f.plist, f.prtctl, f.sln}) xref_name_ref(c, k, seq, XREF_REFERENCED);
}

void walk_subfields(xref_collection& c, const ds_desc& d, std::size_t limit) {
    std::size_t steps = 0;
    for (dict_entry* raw = d.subfield; raw != nullptr && steps <= limit; ++steps) {
        dict_entry* sf = resolve_entry(raw);
        if (sf->kind != EK_FIELD) break;
        field_body& f = sf->field();
        uint32_t stmt = sf->seq;
        if (f.fldtype == FLD_ARRAY && f.array != nullptr && f.array->placed_stmt != 0) stmt = f.array->placed_stmt;
        xref_name_ref(c, sf, static_cast<int32_t>(stmt), XREF_DEFINED);
        if (f.init_value != nullptr) xref_name_ref(c, f.init_value, static_cast<int32_t>(sf->seq), XREF_REFERENCED);
        raw = f.nextsf;
    }
}

void walk_field(run_context& rc, xref_collection& c, dict_entry& e) {
    field_body& f = e.field();
    const auto seq = static_cast<int32_t>(e.seq);
    if (is_array_like(f)) {
        if (f.indicator) return;
        xref_name_ref(c, &e, seq, XREF_DEFINED);
        if (f.array != nullptr && f.array->alt == nullptr) {
            xref_name_ref(c, f.array->fromf, seq, XREF_REFERENCED);
            xref_name_ref(c, f.array->tof, seq, XREF_REFERENCED);
        }
        return;
    }
    if (f.fldtype != FLD_DATA_STRUCTURE) return;
    xref_name_ref(c, &e, seq, XREF_DEFINED);
    // A subfield chain never holds more entries than the dictionary.
    const std::size_t limit = rc.dict.arena.entry_count();
    if (e.nam_len != 0) {
        if (f.ds != nullptr) walk_subfields(c, *f.ds, limit);
        return;
    }
    // The unnamed structures share one entry: each has its own description.
    bool own_seen = false;
    for (const ds_desc* d : rc.rel.unnamed_structures) {
        if (d == nullptr) continue;
        own_seen = own_seen || d == f.ds;
        walk_subfields(c, *d, limit);
    }
    if (!own_seen && f.ds != nullptr) walk_subfields(c, *f.ds, limit);
}

void walk_dictionary(run_context& rc, xref_collection& c) {
    for (dict_entry* e = dict_ordered(rc); e != nullptr; e = e->next) {
        switch (e->kind) {
            case EK_FILE: walk_file(rc, c, *e); break;
            case EK_FIELD: walk_field(rc, c, *e); break;
            case EK_NAMED_CONSTANT:
                xref_name_ref(c, e, static_cast<int32_t>(e->seq), XREF_DEFINED);
                xref_name_ref(c, e->named_constant().con, static_cast<int32_t>(e->seq), XREF_REFERENCED);
                break;
            default: break;
        }
    }
}

// ---------------------------------------------------------------------
// Stream 1: input

void input_records(run_context& rc, xref_collection& c) {
    auto& stream = rc.it.input;
    it_open(stream);
    while (const input_item* item = it_next(stream)) {
        const auto stmt = static_cast<int32_t>(header_of(*item).stmt);
        if (const auto* r = std::get_if<input_record_line>(item)) {
            xref_name_ref(c, r->file_or_format, stmt, XREF_REFERENCED);
            if (r->indicator != 0) indicator_row_ref(rc, c, r->indicator, stmt, XREF_DEFINED);
        } else if (const auto* a = std::get_if<input_and_or_line>(item)) {
            if (a->indicator != 0) indicator_row_ref(rc, c, a->indicator, stmt, XREF_DEFINED);
        } else if (const auto* f = std::get_if<input_field_line>(item)) {
            for (dict_entry* s : f->subscripts) xref_name_ref(c, s, stmt, XREF_REFERENCED);
            if (f->field != nullptr) {
                xref_name_ref(c, f->field, f->subscripts, stmt, XREF_DEFINED);
                dict_entry* field = resolve_entry(f->field);
                if (is_indicator_field(field)) xref_indicator_field_ref(c, field, f->subscripts, stmt, XREF_DEFINED);
            }
            if (f->control_level >= 1 && f->control_level <= 9)
                xref_indicator_ref(c, level_text(f->control_level), stmt, XREF_DEFINED);
            if (f->relation != 0) indicator_row_ref(rc, c, f->relation, stmt, XREF_REFERENCED);
            for (uint8_t row : {f->plus, f->minus, f->zero})
                if (row != 0) indicator_row_ref(rc, c, row, stmt, XREF_DEFINED);
        }
    }
}

// ---------------------------------------------------------------------
// Stream 2: calculations

// The operand count MOVEA moves from or into one side, and where it starts.
struct movea_side {
    long count = 0;
    long start = 1;
    bool unbounded = false;
};

movea_side movea_count(const dict_entry* e, const dict_entry* index, bool factor2) {
    movea_side s;
    if (e == nullptr) return s;
    switch (e->kind) {
        case EK_CHAR_LITERAL: s.count = e->nam_len; break;
        case EK_HEX_LITERAL:
            if (factor2 && e->nam_len >= 3) s.count = (e->nam_len - 3) / 2;
            break;
        case EK_FIELD: {
            const field_body& f = std::get<field_body>(e->body);
            const dict_entry* i = resolve_entry(index);
            if (auto v = literal_whole_value(i)) s.start = *v;
            if (i != nullptr && i->kind == EK_FIELD && is_indicator_array(e)) s.unbounded = true;
            s.count = f.leng;
            if (f.fldtype == FLD_ARRAY && f.array != nullptr) s.count = f.leng * (f.array->elems[0] - s.start + 1);
            break;
        }
        default: break;
    }
    return s;
}

void movea_indicators(run_context& rc, xref_collection& c, int32_t stmt) {
    const dict_entry* f = resolve_entry(c.factor2);
    if (f != nullptr && f->kind == EK_NAMED_CONSTANT) f = resolve_entry(std::get<named_constant_body>(f->body).con);
    const dict_entry* r = resolve_entry(c.result);
    movea_side from = movea_count(f, c.factor2_index, true);
    movea_side to = movea_count(r, c.result_index, false);
    long n;
    if (from.unbounded || to.unbounded) {
        n = 99;
        from.start = to.start = 1;
    } else {
        n = std::min(from.count, to.count);
    }
    if (n <= 0) return;
    auto rows = [&](const movea_side& side, uint8_t kind) {
        long first = std::max(side.start, 1L), last = std::min(side.start + n - 1, 99L);
        for (long row = first; row <= last; ++row) indicator_row_ref(rc, c, static_cast<int>(row), stmt, kind);
    };
    if (is_indicator_array(f)) rows(from, XREF_REFERENCED);
    if (is_indicator_array(r)) rows(to, XREF_MODIFIED);
}

void calc_operands(run_context& rc, xref_collection& c, calc_view& v, int32_t stmt) {
    const calc_operation_item& item = v.op();
    const op_entry& op = op_entry_at(item.op);
    c.movea_indicators = false;
    c.factor2 = c.factor2_index = c.result = c.result_index = nullptr;
    for (int place : {P_F1, P_F1S, P_F2, P_F2S, P_RES}) {
        dict_entry* operand = v.at(place);
        if (operand == nullptr) continue;
        uint8_t kind = XREF_REFERENCED;
        if (place == P_F1) {
            if ((op.factor1_rule & OPR_DEFINES) != 0 && (item.errors & CE_FACTOR1) == 0)
                kind = XREF_DEFINED;
            else if ((op.factor1_rule & OPR_MODIFIES) != 0)
                kind = XREF_MODIFIED;
        } else if (place == P_F2) {
            if ((op.factor2_rule & OPR_MODIFIES) != 0) kind = XREF_MODIFIED;
        } else if (place == P_RES) {
            if ((op.result_rule & OPR_DEFINES) != 0 && (item.errors & CE_RESULT) == 0 &&
                (item.errors & CE_RESULT_DEFINED_HERE) != 0)
                kind = XREF_DEFINED;
            else if ((op.result_rule & OPR_MODIFIES) != 0)
                kind = XREF_MODIFIED;
        }
        dict_entry* index[3] = {v.at(place + 1), v.at(place + 2), v.at(place + 3)};
        const uint8_t index_kind = place == P_F2 && item.op == OPC_LOKUP ? XREF_MODIFIED : XREF_REFERENCED;
        for (dict_entry* i : index) xref_name_ref(c, i, stmt, index_kind);
        xref_name_ref(c, operand, index, stmt, kind);
        if (place == P_F2) {
            c.factor2 = operand;
            c.factor2_index = index[0];
        } else if (place == P_RES) {
            c.result = operand;
            c.result_index = index[0];
        }
        dict_entry* e = resolve_entry(operand);
        if (!is_indicator_field(e)) continue;
        if (item.op == OPC_MOVEA && is_indicator_array(e)) {
            xref_indicator_ref(c, "*IN", stmt, kind);
            auto first = literal_whole_value(resolve_entry(index[0]));
            if (!(first && (*first < 1 || *first > 99))) c.movea_indicators = true;
        } else {
            xref_indicator_field_ref(c, e, index, stmt, kind);
        }
    }
    if (c.movea_indicators && c.factor2 != nullptr && c.result != nullptr) movea_indicators(rc, c, stmt);
    if ((item.presence & CP_RESULTING_INDICATORS) != 0) {
        calc_resulting_item r = v.resulting_item();
        for (uint8_t row : {r.hi, r.lo, r.eq})
            if (row != 0) indicator_row_ref(rc, c, row, stmt, XREF_MODIFIED);
    }
}

void calc_records(run_context& rc, xref_collection& c) {
    auto& stream = rc.it.calc;
    c.level = 0;
    it_open(stream);
    // The records are read where they lie: the collection only reads them.
    while (calc_record* record = it_next(stream)) {
        fetch_ahead(stream);
        calc_record& work = *record;
        const auto stmt = static_cast<int32_t>(work.stmt);
        if (work.level >= 1 && work.level <= 10) {
            c.level = work.level;
            xref_indicator_ref(c, level_text(work.level), stmt, XREF_REFERENCED);
        } else if (work.level == CALC_LEVEL_CONTINUES) {
            if (c.level != 0) xref_indicator_ref(c, level_text(c.level), stmt, XREF_REFERENCED);
        } else if (work.level == 14) {  // L0
            c.level = 0;
        }
        for (const calc_item& item : work.items)
            if (const auto* cond = std::get_if<calc_condition_item>(&item); cond != nullptr && cond->row != 0)
                indicator_row_ref(rc, c, cond->row, stmt, XREF_REFERENCED);
        calc_view v(work);
        if (v.has_operation) calc_operands(rc, c, v, stmt);
    }
}

// ---------------------------------------------------------------------
// Stream 3: output

void output_indicators(run_context& rc, xref_collection& c, const output_indicator (&ind)[3], int32_t stmt) {
    for (const output_indicator& i : ind)
        if (i.row != 0) indicator_row_ref(rc, c, i.row, stmt, XREF_REFERENCED);
}

void output_records(run_context& rc, xref_collection& c) {
    auto& stream = rc.it.output;
    c.skip = false;
    c.workstn_file = nullptr;
    c.input_list_format = nullptr;
    it_open(stream);
    while (const output_item* item = it_next(stream)) {
        const auto stmt = static_cast<int32_t>(header_of(*item).stmt);
        if (const auto* r = std::get_if<output_record_line>(item)) {
            c.skip = false;
            dict_entry* target = resolve_entry(r->file_or_format);
            if (target != nullptr && target->kind == EK_FILE) {
                c.workstn_file = target->file().device == DEV_WORKSTN ? target : nullptr;
                xref_name_ref(c, target, stmt, XREF_REFERENCED);
            } else if (target != nullptr && target->kind == EK_RECORD) {
                // The output list of a format that also has an input list
                // repeats the same fields at the same statement.
                if (r->generated == 2 && c.input_list_format == target)
                    c.skip = true;
                else
                    xref_name_ref(c, target, stmt, XREF_REFERENCED);
                if (r->generated == 1) c.input_list_format = target;
            }
            if (!c.skip) {
                output_indicators(rc, c, r->indicators, stmt);
                xref_name_ref(c, r->excpt, stmt, XREF_REFERENCED);
            }
        } else if (const auto* a = std::get_if<output_and_or_line>(item)) {
            output_indicators(rc, c, a->indicators, stmt);
        } else if (const auto* f = std::get_if<output_field_line>(item)) {
            if (c.skip) continue;
            if (f->entry != nullptr) {
                for (dict_entry* i : f->index) xref_name_ref(c, i, stmt, XREF_REFERENCED);
                dict_entry* e = resolve_entry(f->entry);
                bool defines = f->generated && e->kind == EK_FIELD && !is_indicator_field(e);
                xref_name_ref(c, e, f->index, stmt, defines ? XREF_DEFINED : XREF_REFERENCED);
                if (is_indicator_field(e)) xref_indicator_field_ref(c, e, f->index, stmt, XREF_REFERENCED);
            }
            output_indicators(rc, c, f->indicators, stmt);
            if (dict_entry* k = resolve_entry(f->constant)) {
                if (f->format_name_line && (k->kind == EK_CHAR_LITERAL || k->kind == EK_HEX_LITERAL) &&
                    c.workstn_file != nullptr && c.workstn_file->nam_len != 0 && stmt != 0) {
                    xref_node& file = c.files.find_or_insert(xref_entry_text(*c.workstn_file), c.workstn_file);
                    xref_add_ref(file.sub.find_or_insert(k->text(), k), stmt, XREF_REFERENCED);
                }
                xref_name_ref(c, k, stmt, XREF_REFERENCED);
            }
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------

xref_collection::xref_collection() {
    placeholder.kind = EK_FILE;
    placeholder.body = body_for_kind(EK_FILE);
}

xref_list::xref_list() = default;
xref_list::~xref_list() = default;

xref_list::item xref_list::iterator::operator*() const { return item((*at_)->text, *at_); }

xref_list::iterator xref_list::begin() const {
    if (!ordered_) {
        // Sorted by the first eight bytes beside each node, so that most
        // comparisons read neither the node nor its text.
        struct keyed {
            uint64_t prefix;
            std::unique_ptr<xref_node>* node;
        };
        std::vector<keyed> keys;
        keys.reserve(nodes_.size());
        for (std::unique_ptr<xref_node>& n : nodes_) keys.push_back(keyed{name_prefix(n->text), &n});
        std::sort(keys.begin(), keys.end(), [](const keyed& a, const keyed& b) {
            if (a.prefix != b.prefix) return a.prefix < b.prefix;
            return (*a.node)->text < (*b.node)->text;
        });
        std::vector<std::unique_ptr<xref_node>> ordered;
        ordered.reserve(nodes_.capacity());
        for (keyed& k : keys) ordered.push_back(std::move(*k.node));
        nodes_.swap(ordered);
        ordered_ = true;
    }
    return iterator(nodes_.data());
}

xref_node* xref_list::find(std::string_view text) const {
    if (nodes_.empty()) return nullptr;
    index_all();
    std::size_t mask = slots_.size() - 1;
    std::size_t h = hash(text);
    for (std::size_t i = h & mask; slots_[i].node != nullptr; i = (i + 1) & mask)
        if (slots_[i].hash == h && slots_[i].node->text == text) return slots_[i].node;
    return nullptr;
}

void xref_list::reserve(std::size_t n) {
    if (n > nodes_.capacity()) nodes_.reserve(n);
}

xref_node* xref_list::at(std::string_view text) const {
    xref_node* n = find(text);
    if (n == nullptr) throw std::out_of_range("no cross-reference node of that text");
    return n;
}

void xref_list::place(std::vector<slot>& slots, const slot& s) {
    std::size_t mask = slots.size() - 1;
    std::size_t i = s.hash & mask;
    while (slots[i].node != nullptr) i = (i + 1) & mask;
    slots[i] = s;
}

void xref_list::rehash(std::size_t size) const {
    std::vector<slot> slots(size);
    for (const slot& s : slots_)
        if (s.node != nullptr) place(slots, s);
    slots_.swap(slots);
}

std::size_t xref_list::table_slots_for(std::size_t n) const {
    // A table made for the room the list was given, so that it is not
    // made again and again as the list fills that room.
    return open_table_slots(std::max(n, nodes_.capacity()));
}

void xref_list::index_all() const {
    if (indexed_ == nodes_.size()) return;
    if (open_table_slots(nodes_.size()) > slots_.size()) rehash(table_slots_for(nodes_.size()));
    for (; indexed_ < nodes_.size(); ++indexed_) {
        xref_node* node = nodes_[indexed_].get();
        place(slots_, slot{hash(node->text), node});
    }
}

xref_node& xref_list::find_or_insert(std::string_view text, dict_entry* entry) {
    // A text after the last of an ordered list is new: no search, and no
    // room in the table until a search wants it.
    bool after_last = ordered_ && (nodes_.empty() || std::string_view(nodes_.back()->text) < text);
    if (!after_last)
        if (xref_node* known = find(text)) return *known;
    auto node = std::make_unique<xref_node>();
    node->entry = entry;
    node->text.assign(text);
    // Room first: once the node is in the list nothing may fail.
    if (!after_last && open_table_slots(nodes_.size() + 1) > slots_.size()) rehash(table_slots_for(nodes_.size() + 1));
    if (nodes_.size() == nodes_.capacity()) nodes_.reserve(std::max<std::size_t>(8, 2 * nodes_.capacity()));
    xref_node& added = *node;
    nodes_.push_back(std::move(node));
    if (!after_last) {
        // find took every earlier node into the table; this one joins them.
        ordered_ = false;
        index_all();
    }
    return added;
}

void xref_add_ref(xref_node& node, int32_t stmt, uint8_t kind) {
    if (stmt == 0) return;
    if (!node.refs.empty() && stmt < node.refs.back().stmt) node.unsettled = true;
    node.refs.push_back(xref_ref{stmt, kind, static_cast<uint32_t>(node.refs.size())});
}

void xref_settle(xref_node& node) {
    if (node.unsettled) {
        // References of one statement keep the order they came in (a sort
        // that needs no storage of its own).
        std::sort(node.refs.begin(), node.refs.end(), [](const xref_ref& a, const xref_ref& b) {
            return a.stmt != b.stmt ? a.stmt < b.stmt : a.added < b.added;
        });
        node.unsettled = false;
    }
    xref_settle(node.sub);
}

void xref_settle(xref_list& list) {
    for (const auto& [text, node] : list) xref_settle(*node);
}

std::string xref_entry_text(const dict_entry& e) {
    std::string_view name = e.text();
    switch (e.kind) {
        case EK_CHAR_LITERAL: return "'" + doubled_quotes(name) + "'";
        case EK_DBCS_LITERAL: return std::string("G'\x1e") + std::string(name) + "\x1f'";
        case EK_FIGURATIVE:
            if (std::get<figurative_body>(e.body).figtype == FIG_ALL && name.size() >= 6 &&
                name.substr(0, 5) == "*ALL'" && name.back() == '\'')
                return "*ALL'" + doubled_quotes(name.substr(5, name.size() - 6)) + "'";
            return std::string(name);
        case EK_FIELD: {
            const field_body& f = std::get<field_body>(e.body);
            if (is_array_like(f)) {
                const array_desc* a = f.array;
                char buf[64];
                long e0 = a != nullptr ? a->elems[0] : 0, e1 = a != nullptr ? a->elems[1] : 0,
                     e2 = a != nullptr ? a->elems[2] : 0;
                int dims = a != nullptr ? a->dims : 1;
                if (dims <= 1)
                    std::snprintf(buf, sizeof buf, "(%ld)", e0);
                else if (dims == 2)
                    std::snprintf(buf, sizeof buf, "(%ld,%ld)", e0, e1);
                else
                    std::snprintf(buf, sizeof buf, "(%ld,%ld,%ld)", e0, e1, e2);
                return std::string(name) + buf;
            }
            if (f.fldtype == FLD_DATA_STRUCTURE) {
                if (f.ds != nullptr && f.ds->ocur > 0) return std::string(name) + "(" + std::to_string(f.ds->ocur) + ")";
                return std::string(name);
            }
            // An indicator named as a field is written *INxx.
            if (f.indicator && name.size() == 2) return "*IN" + std::string(name);
            return std::string(name);
        }
        default: return std::string(name);
    }
}

void xref_name_ref(xref_collection& c, dict_entry* raw, dict_entry* const* index, int32_t stmt, uint8_t kind) {
    dict_entry* e = resolve_entry(raw);
    if (e == nullptr || e->nam_len == 0 || stmt == 0) return;
    if (kind == XREF_DEFINED && !e->defined) kind = XREF_REFERENCED;
    xref_node*& cached = c.entry_nodes[e];
    if (cached == nullptr) {
        if (e->kind == EK_FILE) {
            cached = &c.files.find_or_insert(xref_entry_text(*e), e);
        } else if (e->kind == EK_RECORD) {
            dict_entry* file = resolve_entry(e->record().file);
            if (file == nullptr || file->kind != EK_FILE || file->nam_len == 0) file = &c.placeholder;
            xref_node& file_node = c.files.find_or_insert(xref_entry_text(*file), file);
            cached = &file_node.sub.find_or_insert(xref_entry_text(*e), e);
        } else {
            cached = &c.names.find_or_insert(xref_entry_text(*e), e);
        }
    }
    xref_node& node = *cached;
    if (e->kind == EK_FIELD && is_array_like(e->field()) && index != nullptr && index[0] != nullptr) {
        std::string text(e->text());
        for (int i = 0; i < 3; ++i) {
            dict_entry* x = resolve_entry(index[i]);
            if (x == nullptr) continue;
            text += ',';
            text += x->text();
        }
        xref_add_ref(node.sub.find_or_insert(text, e), stmt, kind);
        return;
    }
    xref_add_ref(node, stmt, kind);
}

void xref_indicator_ref(xref_collection& c, std::string_view text, int32_t stmt, uint8_t kind) {
    if (stmt == 0 || text.empty()) return;
    xref_add_ref(c.indicators.find_or_insert(text, nullptr), stmt, kind);
}

void xref_indicator_field_ref(xref_collection& c, const dict_entry* raw, dict_entry* const* index, int32_t stmt,
                              uint8_t kind) {
    const dict_entry* e = resolve_entry(raw);
    if (!is_indicator_field(e) || stmt == 0) return;
    if (is_indicator_array(e)) {
        const dict_entry* first = index != nullptr ? resolve_entry(index[0]) : nullptr;
        if (auto v = literal_whole_value(first); v && *v >= 1 && *v <= 99) {
            char code[3] = {static_cast<char>('0' + *v / 10), static_cast<char>('0' + *v % 10), 0};
            xref_indicator_ref(c, code, stmt, kind);
        }
        xref_indicator_ref(c, "*IN", stmt, kind);
        return;
    }
    std::string_view name = e->text();
    if (name.size() > 3 && name.substr(0, 3) == "*IN") name.remove_prefix(3);
    if (name.empty()) return;
    xref_indicator_ref(c, name, stmt, kind);
    if (name.front() >= '0' && name.front() <= '9')
        xref_indicator_ref(c, "*IN", stmt, kind == XREF_DEFINED ? uint8_t{XREF_REFERENCED} : kind);
}

void xref_collect(run_context& rc, xref_collection& c, std::string_view placeholder_name) {
    c.placeholder_name.assign(placeholder_name.substr(0, 10));
    c.placeholder.name = c.placeholder_name.data();
    c.placeholder.nam_len = static_cast<uint16_t>(c.placeholder_name.size());
    c.placeholder.text_len = c.placeholder.nam_len;
    c.placeholder.key_prefix = name_prefix(c.placeholder_name);
    c.placeholder.defined = false;
    c.entry_nodes.reserve(rc.dict.arena.entry_count());
    c.names.reserve(rc.dict.arena.entry_count());
    walk_dictionary(rc, c);
    input_records(rc, c);
    calc_records(rc, c);
    output_records(rc, c);
    xref_settle(c.files);
    xref_settle(c.names);
    xref_settle(c.indicators);
}

// ---------------------------------------------------------------------
// Attributes and data

std::string xref_attribute(const dict_entry* e, const xref_texts& t) {
    if (e == nullptr) return {};
    if (!e->defined) return xref_fitted(t.not_defined, 11);
    // TYPE(LENGTH) or TYPE(LENGTH,DECIMALS)
    auto described = [](std::string_view type, long length, std::optional<int> decimals = std::nullopt) {
        std::string out(type);
        out += '(';
        out += std::to_string(length);
        if (decimals) {
            out += ',';
            out += std::to_string(*decimals);
        }
        out += ')';
        return out;
    };
    switch (e->kind) {
        case EK_FIELD: {
            const field_body& f = std::get<field_body>(e->body);
            if (f.fldtype == FLD_DATA_STRUCTURE)
                return described("DS", f.leng != 0 || f.ds == nullptr ? f.leng : f.ds->dsleng);
            switch (f.dtatype) {
                case DT_NUMERIC:
                    return described(f.intfmt == 0 ? "Z" : f.intfmt == 1 ? "P" : "B", f.leng, static_cast<int>(f.decd));
                case DT_CHARACTER: return described("A", f.leng);
                case DT_GRAPHIC: return described("G", f.leng);
                default: return {};
            }
        }
        case EK_SUBROUTINE: return "BEGSR";
        case EK_TAG: return "TAG";
        case EK_PLIST: return "PLIST";
        case EK_KLIST: return "KLIST";
        case EK_EXCPT: return "EXCPT";
        case EK_NAMED_CONSTANT: return xref_fitted(t.named_constant, 11);
        case EK_CHAR_LITERAL:
        case EK_HEX_LITERAL:
        case EK_DBCS_LITERAL:
        case EK_NUMERIC_LITERAL:
        case EK_FIGURATIVE: return xref_fitted(t.literal, 11);
        default: return {};
    }
}

std::string xref_device_text(const dict_entry* file, const xref_texts& t) {
    if (file == nullptr || file->kind != EK_FILE || !file->defined) return xref_fitted(t.not_defined, 11);
    switch (file->file().device) {
        case DEV_DISK: return xref_fitted(t.disk, 11);
        case DEV_PRINTER: return xref_fitted(t.printer, 11);
        case DEV_SEQ: return xref_fitted(t.seq, 11);
        case DEV_SPECIAL: return xref_fitted(t.special, 11);
        case DEV_WORKSTN: return xref_fitted(t.workstn, 11);
        default: return {};
    }
}

namespace {

std::vector<xref_use> uses_of(const xref_node& n) {
    std::vector<xref_use> out;
    out.reserve(n.refs.size());
    for (const xref_ref& r : n.refs) out.push_back(xref_use{r.stmt, static_cast<xref_mark>(r.kind)});
    return out;
}

bool in_generated_block(const run_context& rc, uint32_t stmt) {
    return stmt != 0 && rc.drv.generated_owners.count(stmt / copy_block + 1) != 0;
}

bool file_is_external(const dict_entry* f) {
    return f != nullptr && f->kind == EK_FILE && f->file().format == FF_EXTERNAL;
}

const char* device_code(const dict_entry* file) {
    if (file == nullptr || file->kind != EK_FILE || !file->defined) return "";
    switch (file->file().device) {
        case DEV_DISK: return "DISK";
        case DEV_PRINTER: return "PRINTER";
        case DEV_SEQ: return "SEQ";
        case DEV_SPECIAL: return "SPECIAL";
        case DEV_WORKSTN: return "WORKSTN";
        default: return "";
    }
}

xref_item_kind name_kind(const dict_entry* e) {
    if (e == nullptr) return xref_item_kind::other;
    switch (e->kind) {
        case EK_FIELD: {
            const field_body& f = std::get<field_body>(e->body);
            if (f.fldtype == FLD_ARRAY) return xref_item_kind::array;
            if (f.fldtype == FLD_TABLE) return xref_item_kind::table;
            if (f.fldtype == FLD_DATA_STRUCTURE) return xref_item_kind::data_structure;
            return xref_item_kind::field;
        }
        case EK_NAMED_CONSTANT: return xref_item_kind::named_constant;
        case EK_CHAR_LITERAL:
        case EK_HEX_LITERAL:
        case EK_DBCS_LITERAL:
        case EK_NUMERIC_LITERAL:
        case EK_FIGURATIVE: return xref_item_kind::literal;
        case EK_SUBROUTINE: return xref_item_kind::subroutine;
        case EK_TAG: return xref_item_kind::tag;
        case EK_PLIST: return xref_item_kind::plist;
        case EK_KLIST: return xref_item_kind::klist;
        case EK_EXCPT: return xref_item_kind::excpt;
        default: return xref_item_kind::other;
    }
}

// The name of a data area as the EXTNAME line shows it; empty when the
// field is not a data area on the data-area lists.
std::string data_area_name(const run_context& rc, const dict_entry* e) {
    if (e == nullptr || e->kind != EK_FIELD || !std::get<field_body>(e->body).dataarea) return {};
    for (const data_area_node& d : rc.specs.calc.data_areas) {
        if (resolve_entry(d.field) != e) continue;
        if (d.lda) return "*LDA";
        if (d.pda) return "*PDA";
        std::string_view n = trim(d.name);
        return n.empty() ? std::string(e->text()) : std::string(n);
    }
    for (const data_area_record& d : rc.specs.input.data_areas) {
        if (resolve_entry(d.structure) != e) continue;
        std::string_view n = trim(std::string_view(d.name, strnlen(d.name, sizeof d.name)));
        if (n.substr(0, 4) == "*LDA") return "*LDA";
        return n.empty() ? std::string(e->text()) : std::string(n);
    }
    return {};
}

}  // namespace

std::string xref_external_name(const run_context& rc, const dict_entry* e) {
    if (e == nullptr || e->kind != EK_FIELD) return {};
    const field_body& f = std::get<field_body>(e->body);
    if (f.dataarea)
        if (std::string area = data_area_name(rc, e); !area.empty()) return area;
    if (const dict_entry* x = resolve_entry(f.extname); x != nullptr && !x->text().empty()) return std::string(x->text().substr(1));
    return {};
}

namespace {

xref_item name_item(const run_context& rc, const xref_node& n, const xref_texts& t) {
    xref_item item;
    const dict_entry* e = n.entry;
    item.kind = name_kind(e);
    item.text = n.text;
    item.name = n.text;
    item.attribute = xref_attribute(e, t);
    item.defined = e == nullptr || e->defined;
    item.uses = uses_of(n);
    if (e != nullptr && e->kind == EK_FIELD) {
        const field_body& f = std::get<field_body>(e->body);
        if (is_array_like(f) || f.fldtype == FLD_DATA_STRUCTURE) item.name = std::string(e->text());
        if (f.fldtype == FLD_DATA_STRUCTURE) {
            item.length = f.leng != 0 || f.ds == nullptr ? f.leng : f.ds->dsleng;
            if (f.ds != nullptr) item.elements = f.ds->ocur;
            item.external = f.ds != nullptr && (f.ds->field_list != nullptr || f.extname != nullptr);
        } else {
            switch (f.dtatype) {
                case DT_NUMERIC:
                    item.data_type = f.intfmt == 0 ? 'Z' : f.intfmt == 1 ? 'P' : 'B';
                    item.decimals = f.decd;
                    break;
                case DT_CHARACTER: item.data_type = 'A'; break;
                case DT_GRAPHIC: item.data_type = 'G'; break;
                default: break;
            }
            item.length = f.leng;
            if (is_array_like(f) && f.array != nullptr) {
                long elements = 1;
                int dims = std::clamp<int>(f.array->dims, 1, 3);
                for (int i = 0; i < dims; ++i) elements *= std::max<int32_t>(f.array->elems[i], 1);
                item.elements = static_cast<int32_t>(elements);
            }
            item.external = f.generating_file != nullptr || in_generated_block(rc, e->seq);
        }
        item.external_name = xref_external_name(rc, e);
        if (is_array_like(f))
            for (const auto& [text, sub] : n.sub) {
                xref_item child;
                child.kind = xref_item_kind::index_form;
                child.text = child.name = sub->text;
                child.defined = item.defined;
                child.uses = uses_of(*sub);
                item.children.push_back(std::move(child));
            }
    }
    return item;
}

}  // namespace

cross_reference_data xref_data(run_context& rc, const xref_collection& c, const xref_texts& t) {
    cross_reference_data data;
    for (const auto& [text, node] : c.files) {
        const dict_entry* file = node->entry;
        if (file == nullptr || file->kind != EK_FILE) continue;
        xref_item item;
        item.kind = xref_item_kind::file;
        item.text = item.name = node->text;
        item.attribute = xref_device_text(file, t);
        item.defined = file->defined;
        item.external = file_is_external(file);
        item.device = device_code(file);
        item.uses = uses_of(*node);
        for (const auto& [sub_text, sub] : node->sub) {
            xref_item child;
            const dict_entry* e = sub->entry;
            child.kind = e != nullptr && e->kind == EK_RECORD ? xref_item_kind::record_format : xref_item_kind::format_name;
            child.text = child.name = sub->text;
            child.defined = e == nullptr || e->defined;
            child.flagged = sub->flagged;
            child.external = child.kind == xref_item_kind::record_format && item.external;
            if (!child.defined) child.attribute = xref_fitted(t.not_defined, 11);
            if (!sub->sub.empty()) {
                child.external_name = sub->sub.begin()->second->text;
                child.attribute += xref_fitted(child.external_name, 9);
            }
            child.uses = uses_of(*sub);
            item.children.push_back(std::move(child));
        }
        data.files.push_back(std::move(item));
    }
    for (const auto& [text, node] : c.names) data.names.push_back(name_item(rc, *node, t));
    for (const auto& [text, node] : c.indicators) {
        xref_item item;
        item.kind = xref_item_kind::indicator;
        item.text = item.name = node->text;
        item.uses = uses_of(*node);
        data.indicators.push_back(std::move(item));
    }
    return data;
}

}  // namespace zelt
