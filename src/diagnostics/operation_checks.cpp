// The re-check of the calculations: every statement of stream 2 checked
// again against the final dictionary, first generically (operand kinds,
// indexes, whole arrays) and then by the rules of its own operation. The
// records are corrected in place so that later readers see the final
// state.
#include <algorithm>
#include <bit>
#include <string>

#include "diagnostics/calc_view.hpp"
#include "diagnostics/relational_diagnostics.hpp"
#include "diagnostics/relational_report.hpp"
#include "dictionary/dictionary.hpp"
#include "driver/run_context.hpp"
#include "report/messages.hpp"
#include "specs/calc_scanner.hpp"
#include "specs/operation_table.hpp"

namespace zelt {

// ---------------------------------------------------------------------
// The record view

calc_view::calc_view(calc_record& r) : rec(r) {
    std::fill(std::begin(slot), std::end(slot), -1);
    const std::size_t n = rec.items.size();
    std::size_t i = 0;
    while (i < n && rec.items[i].index() != 1) ++i;  // the operation item
    if (i == n) return;
    has_operation = true;
    op_item = i;
    // Operand items follow in the order of their presence bits.
    uint32_t pending = op().presence & ((uint32_t{1} << calc_places) - 1);
    for (std::size_t k = i + 1; k < n; ++k) {
        std::size_t kind = rec.items[k].index();
        if (kind == 3) {
            resulting = static_cast<int>(k);
        } else if (kind == 2 && pending != 0) {
            int place = std::countr_zero(pending);
            pending &= pending - 1;
            slot[place] = static_cast<int>(k);
        }
    }
}

void calc_view::set(int place, dict_entry* e) {
    if (place < 0 || place >= calc_places || slot[place] < 0) return;
    std::get<calc_operand_item>(rec.items[static_cast<std::size_t>(slot[place])]).entry = e;
    changed = true;
}

dict_entry* calc_view::value(int place) const { return constant_value(at(place)); }

void calc_view::refuse(int place, bool statement) {
    if (!error(place)) {
        op().errors |= place_bit(place);
        changed = true;
    }
    if (statement) statement_error();
}

int calc_view::indexes(int place) const {
    int n = 0;
    while (n < 3 && slot[place + 1 + n] >= 0) ++n;
    return n;
}

calc_resulting_item calc_view::resulting_item() const {
    if (resulting < 0) return {};
    return std::get<calc_resulting_item>(rec.items[static_cast<std::size_t>(resulting)]);
}

namespace {

// ---------------------------------------------------------------------
// Entries as the checks see them

const field_body* field_of(const dict_entry* e) {
    if (e == nullptr) return nullptr;
    e = resolve_entry(e);
    return e->kind == EK_FIELD ? &std::get<field_body>(e->body) : nullptr;
}

bool is_kind(const dict_entry* e, int kind) { return e != nullptr && resolve_entry(e)->kind == kind; }

bool has_class(run_context& rc, const dict_entry* e, unsigned bits) { return (type_class(rc, e) & bits) != 0; }

// Decimal positions of an operand for the half-adjust check; an absent
// operand counts as having the result's.
int decimals_of(const dict_entry* e, int absent) {
    if (e == nullptr) return absent;
    const dict_entry* v = constant_value(e);
    if (v == nullptr) return 0;
    if (const field_body* f = field_of(v)) return f->decd;
    if (v->kind == EK_NUMERIC_LITERAL) return std::get<numeric_literal_body>(v->body).decpos;
    return 0;
}

bool numeric_without_decimals(const dict_entry* e) {
    e = constant_value(e);
    if (e == nullptr) return false;
    if (e->kind == EK_NUMERIC_LITERAL) return true;
    const field_body* f = field_of(e);
    return f != nullptr && f->dtatype == DT_NUMERIC && f->decd == 0;
}

// A numeric FIELD with decimal positions.
bool field_with_decimals(const dict_entry* e) {
    const field_body* f = field_of(e);
    return f != nullptr && resolve_entry(e)->defined && f->dtatype == DT_NUMERIC && f->decd != 0;
}

bool is_data_structure_field(const dict_entry* e) {
    const field_body* f = field_of(e);
    return f != nullptr && f->fldtype == FLD_DATA_STRUCTURE;
}

// ---------------------------------------------------------------------

class statement_checks {
public:
    statement_checks(run_context& rc, calc_view& v)
        : rc_(rc), s_(rc.rel), v_(v), op_(v.op().op), entry_(op_entry_at(op_)) {}

    void run();

private:
    run_context& rc_;
    relational_state& s_;
    calc_view& v_;
    int op_;
    const op_entry& entry_;

    dict_entry* at(int p) const { return v_.at(p); }
    bool usable(int p) const { return v_.usable(p); }
    bool defined(int p) const { return at(p) != nullptr && resolve_entry(at(p))->defined; }

    // The operand checks: true when the operand is refused.
    bool must_be_numeric(const dict_entry* e) {
        if (has_class(rc_, e, TC_NUMERIC)) return false;
        report_entry(rc_, msg::rel_must_be_numeric, *e);
        return true;
    }
    bool must_be_character(const dict_entry* e) {
        if (has_class(rc_, e, TC_CHARACTER)) return false;
        if (resolve_entry(e)->defined) report_entry(rc_, msg::rel_must_be_character, *e);
        return true;
    }
    bool must_be_string(const dict_entry* e) {
        if (has_class(rc_, e, TC_CHARACTER | TC_GRAPHIC)) return false;
        if (resolve_entry(e)->defined) report_entry(rc_, msg::rel_must_be_string, *e);
        return true;
    }
    bool must_not_be_graphic(const dict_entry* e) {
        unsigned c = type_class(rc_, e);
        if (c != 0 && c != TC_GRAPHIC) return false;
        if (resolve_entry(e)->defined) report_entry(rc_, msg::rel_graphic_not_allowed, *e);
        return true;
    }
    bool check_compatible(const dict_entry* a, const dict_entry* b, const msg_id& id) {
        if (compatible(rc_, a, b)) return false;
        report_entry_pair(rc_, id, *a, *b);
        return true;
    }

    // Each check on a place that is given and not in error; a refusal puts
    // the place in error (and the statement, with `statement`).
    template <class Check>
    void on(int p, Check check, bool statement = false) {
        if (usable(p) && check(at(p))) v_.refuse(p, statement);
    }
    void numeric(int p, bool statement = false) {
        on(p, [this](const dict_entry* e) { return must_be_numeric(e); }, statement);
    }
    void character(int p, bool statement = false) {
        on(p, [this](const dict_entry* e) { return must_be_character(e); }, statement);
    }
    void string(int p) {
        on(p, [this](const dict_entry* e) { return must_be_string(e); });
    }
    void not_graphic(int p) {
        on(p, [this](const dict_entry* e) { return must_not_be_graphic(e); });
    }
    // A numeric FIELD with decimal positions is refused.
    void no_decimals(int p) {
        if (usable(p) && field_with_decimals(at(p))) {
            report_entry(rc_, msg::rel_decimals_not_allowed, *at(p));
            v_.refuse(p);
        }
    }
    void compatible_pair(int a, int b, const msg_id& id, bool statement) {
        if (usable(a) && usable(b) && check_compatible(at(a), at(b), id) && statement) v_.statement_error();
    }

    bool overlap(int a, int r);
    void overlaps_with_result(std::initializer_list<int> places, bool statement);
    void half_adjust(bool with_factor1);
    void kinds();
    void array_shape();
    void whole_array_indicators();
    void own_check();
    void required_operands();

    // The operation families.
    void arithmetic();
    void compare();
    void group_begin();
    void group_else();
    void group_end();
    void cas();
    void label(int place);
    void subroutine_operations();
    void literal_limits();

    void op_devices();
    void op_bits();
    void op_call();
    void op_cat();
    void op_check();
    void op_clear();
    void op_debug();
    void op_do();
    void op_dsply();
    void op_dump();
    void op_excpt();
    void op_data_area();
    void op_lokup();
    void op_move();
    void op_movea();
    void op_ocur();
    void op_parm();
    void op_scan();
    void op_subst();
    void op_testn();
    void op_time();
    void op_xlate();

    int op() const { return op_; }
    const op_entry& entry() const { return entry_; }
};

// ---------------------------------------------------------------------
// Generic checks

void statement_checks::kinds() {
    const op_entry& e = entry();
    auto kind_ok = [](uint32_t kinds, const dict_entry* d) {
        kinds &= ~OPK_DECLARED;
        if (kinds == 0 || d == nullptr) return true;
        return (kinds & kind_bit(static_cast<entry_kind>(d->kind))) != 0;
    };
    auto check = [&](int p, uint32_t kinds, const msg_id& id) {
        if (!v_.given(p) || v_.error(p)) return;
        dict_entry* value = v_.value(p);
        if (value == nullptr) value = resolve_entry(at(p));
        // A name that nothing defined has no kind of its own yet (the walk
        // names it).
        if (!value->defined && !value->noredefine) return;
        if (!kind_ok(kinds, value)) {
            report_entry(rc_, id, *at(p));
            v_.refuse(p);
        }
    };
    auto second_numeric = [&](int p, const msg_id& id) {
        if (!v_.given(p) || v_.error(p)) return;
        if (!numeric_without_decimals(at(p))) {
            report_entry(rc_, id, *at(p));
            v_.refuse(p);
        }
    };
    check(P_F1, e.factor1_kinds, msg::rel_factor1_kind);
    if ((e.factor1_rule & OPR_COLON_NUMERIC) != 0)
        second_numeric(P_F1S, msg::rel_factor1_kind);
    else if ((e.factor1_rule & OPR_COLON_OPERAND) != 0)
        check(P_F1S, e.factor1_kinds, msg::rel_factor1_kind);
    check(P_F2, e.factor2_kinds, msg::rel_factor2_kind);
    second_numeric(P_F2S, msg::rel_factor2_kind);
    check(P_RES, e.result_kinds, msg::rel_result_kind);

    for (int p : {P_F1, P_F1S, P_F2, P_F2S, P_RES}) {
        if (v_.slot[p + 1] < 0 && v_.slot[p + 2] < 0 && v_.slot[p + 3] < 0) continue;
        const dict_entry* array = v_.error(p) ? nullptr : v_.value(p);
        for (int d = 0; d < 3; ++d) {
            int ix = p + 1 + d;
            if (!v_.given(ix) || v_.error(ix)) continue;
            if (check_index(rc_, at(ix), array, d)) v_.refuse(ix);
        }
    }
}

// Dimensions of an operand named without all its indexes (0 for anything
// but an array).
int unindexed_dimensions(const calc_view& v, int p) {
    const field_body* f = field_of(v.value(p));
    if (f == nullptr || f->fldtype != FLD_ARRAY || f->array == nullptr) return 0;
    return std::max(0, f->array->dims - v.indexes(p));
}

void statement_checks::array_shape() {
    int result = v_.error(P_RES) ? -1 : unindexed_dimensions(v_, P_RES);
    auto factor = [&](int p, const msg_id& id) {
        if (!v_.given(p) || v_.error(p)) return;
        int dims = unindexed_dimensions(v_, p);
        bool bad = result == 0 ? dims > 0 : result > 0 && dims > 0 && dims != result;
        if (bad) {
            report_entry(rc_, id, *at(p));
            v_.refuse(p);
        }
    };
    if (result < 0) return;
    factor(P_F1, msg::rel_factor1_kind);
    factor(P_F2, msg::rel_factor2_kind);
}

void statement_checks::whole_array_indicators() {
    calc_resulting_item r = v_.resulting_item();
    bool given = v_.indicator_accepted(CE_HI, r.hi) || v_.indicator_accepted(CE_LO, r.lo) ||
                 v_.indicator_accepted(CE_EQ, r.eq);
    if (!given || !usable(P_RES) || v_.indexes(P_RES) != 0) return;
    const field_body* f = field_of(at(P_RES));
    if (f == nullptr || f->fldtype != FLD_ARRAY) return;
    report_plain(rc_, msg::rel_resulting_indicators_refused);
    v_.refuse_bits(CE_RESULTING);
}

void statement_checks::required_operands() {
    const op_entry& e = entry();
    auto check = [&](int p, uint16_t rule) {
        if ((rule & OPR_REQUIRED) != 0 && (v_.error(p) || v_.error(p + 1))) v_.statement_error();
    };
    check(P_F1, e.factor1_rule);
    check(P_F2, e.factor2_rule);
    check(P_RES, e.result_rule);
}

// ---------------------------------------------------------------------
// Overlapping storage and half adjust

// The positions an operand occupies in its data structure.
void occupied(const calc_view& v, int p, const field_body& f, int32_t& from, int32_t& to) {
    from = f.strpos;
    to = f.endpos;
    const dict_entry* index = v.value(p + 1);
    if (f.fldtype == FLD_ARRAY && f.array != nullptr && f.array->elems[0] > 0 && index != nullptr &&
        index->kind == EK_NUMERIC_LITERAL) {
        int64_t i = literal_number(index).whole;
        int32_t size = (f.endpos - f.strpos + 1) / f.array->elems[0];
        if (i >= 1 && size > 0) {
            from = f.strpos + static_cast<int32_t>(i - 1) * size;
            to = from + size - 1;
        }
    }
}

bool statement_checks::overlap(int a, int r) {
    if (!usable(a) || !usable(r)) return false;
    dict_entry* ea = resolve_entry(at(a));
    dict_entry* er = resolve_entry(at(r));
    if (ea == er || ea->kind != EK_FIELD || er->kind != EK_FIELD) return false;
    const field_body& fa = ea->field();
    const field_body& fr = er->field();
    bool shared = false;
    auto same_structure = [](const field_body& x, const field_body& y) {
        if (x.dsptr == nullptr || y.dsptr == nullptr) return false;
        if (x.subfield_of != nullptr || y.subfield_of != nullptr) return x.subfield_of == y.subfield_of;
        return resolve_entry(x.dsptr) == resolve_entry(y.dsptr);
    };
    if ((fr.dsptr != nullptr && resolve_entry(fr.dsptr) == ea) || (fa.dsptr != nullptr && resolve_entry(fa.dsptr) == er)) {
        shared = true;
    } else if (same_structure(fa, fr)) {
        int32_t a_from = 0, a_to = 0, r_from = 0, r_to = 0;
        occupied(v_, a, fa, a_from, a_to);
        occupied(v_, r, fr, r_from, r_to);
        shared = !(a_to < r_from || r_to < a_from);
    }
    if (!shared) return false;
    report_entry_pair(rc_, msg::rel_result_overlaps, *at(a), *at(r));
    return true;
}

void statement_checks::overlaps_with_result(std::initializer_list<int> places, bool statement) {
    for (int p : places)
        if (overlap(p, P_RES) && statement) v_.statement_error();
}

void statement_checks::half_adjust(bool with_factor1) {
    if (!v_.extender()) return;
    const dict_entry* f1 = with_factor1 ? at(P_F1) : nullptr;
    const dict_entry* f2 = at(P_F2);
    const dict_entry* r = at(P_RES);
    for (const dict_entry* e : {f1, f2, r})
        if (e != nullptr && resolve_entry(e)->error) return;
    int dr = decimals_of(r, 0);
    int d1 = decimals_of(f1, dr), d2 = decimals_of(f2, dr);
    bool needless = op() == OPC_MULT ? d1 + d2 <= dr : d1 <= dr && d2 <= dr;
    if (!needless) return;
    report_plain(rc_, msg::rel_half_adjust_not_needed);
    v_.refuse_bits(CP_EXTENDER);
}

// ---------------------------------------------------------------------
// Families

void statement_checks::arithmetic() {
    if (usable(P_F2) && defined(P_F2)) numeric(P_F2);
    if (usable(P_RES) && defined(P_RES)) numeric(P_RES);
    if (!v_.error(P_F2) && !v_.error(P_RES) && overlap(P_F2, P_RES)) v_.statement_error();
    if (v_.given(P_F1)) {
        numeric(P_F1);
        if (!v_.error(P_F1) && !v_.error(P_RES) && overlap(P_F1, P_RES)) v_.statement_error();
    }
    if (op() != OPC_DIV && !v_.error(P_F2) && !v_.error(P_RES))
        half_adjust(v_.given(P_F1) && !v_.error(P_F1));
}

void statement_checks::compare() {
    if (v_.given(P_F1) && v_.given(P_F2) && !v_.error(P_F1) && !v_.error(P_F2) &&
        check_compatible(at(P_F1), at(P_F2), msg::rel_compare_types))
        v_.statement_error();
}

void statement_checks::group_begin() {
    ++s_.depth;
    if (s_.depth < rel_group_depths) s_.group_error[static_cast<std::size_t>(s_.depth)] = v_.rec.error;
}

void statement_checks::group_else() {
    if (s_.depth < rel_group_depths && s_.group_error[static_cast<std::size_t>(s_.depth)] != 0) v_.statement_error();
}

void statement_checks::group_end() {
    if (usable(P_F2)) {
        if (must_be_numeric(at(P_F2))) {
            v_.refuse(P_F2);
        } else if (field_with_decimals(at(P_F2)) || literal_decimals(at(P_F2)) != 0) {
            report_entry(rc_, msg::rel_decimals_not_allowed, *at(P_F2));
            v_.refuse(P_F2);
        }
    }
    if (s_.in_case_group) {
        if (!s_.case_group_clean) v_.statement_error();
        s_.in_case_group = false;
        s_.case_group_clean = false;
        return;
    }
    if (s_.depth > 0) {
        if (s_.depth < rel_group_depths && s_.group_error[static_cast<std::size_t>(s_.depth)] != 0) v_.statement_error();
        --s_.depth;
    }
}

void statement_checks::cas() {
    s_.in_case_group = true;
    if (v_.given(P_F1) && v_.given(P_F2)) compatible_pair(P_F1, P_F2, msg::rel_compare_types, true);
    if (usable(P_RES)) {
        dict_entry* sr = resolve_entry(at(P_RES));
        bool subroutine = sr->kind == EK_SUBROUTINE && sr->defined;
        if (subroutine && sr == s_.current_subroutine) {
            report_entry(rc_, msg::rel_subroutine_calls_itself, *sr);
            v_.refuse(P_RES, true);
        } else if (!subroutine) {
            report_entry(rc_, msg::rel_cas_not_subroutine, *sr);
            v_.refuse(P_RES, true);
        }
    }
}

void statement_checks::label(int place) {
    if (!usable(place)) return;
    dict_entry* tag = resolve_entry(at(place));
    if (tag->kind != EK_TAG || !tag->defined) {
        report_entry(rc_, msg::rel_label_not_tag, *tag);
        v_.statement_error();
        return;
    }
    const tag_body& t = tag->tag();
    uint8_t section = v_.rec.section;
    if (section == CDETAIL && t.csect == CSUBROUTINE) {
        report_plain(rc_, msg::rel_tag_in_subroutine);
        v_.statement_error();
    } else if (section == CTOTAL && t.csect != CTOTAL) {
        report_plain(rc_, msg::rel_tag_outside_total);
        v_.statement_error();
    } else if (section == CSUBROUTINE && t.subr != nullptr && resolve_entry(t.subr) != s_.current_subroutine) {
        report_plain(rc_, msg::rel_tag_in_other_subroutine);
        v_.statement_error();
    }
}

void statement_checks::subroutine_operations() {
    switch (op()) {
        case OPC_BEGSR:
            if (usable(P_F1)) s_.current_subroutine = resolve_entry(at(P_F1));
            break;
        case OPC_ENDSR:
            if (usable(P_F2)) {
                const dict_entry* e = at(P_F2);
                bool refused = must_be_character(e);
                if (!refused) {
                    const field_body* f = field_of(e);
                    if (f != nullptr && f->leng != 6) {
                        report_entry(rc_, msg::rel_return_point_length, *e);
                        refused = true;
                    }
                }
                if (refused) v_.refuse(P_F2);
            }
            s_.current_subroutine = nullptr;
            break;
        case OPC_EXSR:
            if (usable(P_F2)) {
                dict_entry* sr = resolve_entry(at(P_F2));
                bool subroutine = sr->kind == EK_SUBROUTINE && sr->defined;
                if (subroutine && sr == s_.current_subroutine) {
                    report_entry(rc_, msg::rel_subroutine_calls_itself, *sr);
                    v_.refuse(P_F2, true);
                } else if (!subroutine) {
                    report_entry(rc_, msg::rel_exsr_not_subroutine, *sr);
                    v_.refuse(P_F2, true);
                }
            }
            break;
        default: break;
    }
}

// ---------------------------------------------------------------------
// The operations with checks of their own

void statement_checks::op_devices() {
    if (!usable(P_F1)) return;
    const field_body* f = field_of(at(P_F1));
    if (f != nullptr && resolve_entry(at(P_F1))->defined && f->leng > 10) {
        report_entry(rc_, msg::rel_device_name_long, *at(P_F1));
        v_.refuse(P_F1);
    }
}

void statement_checks::op_bits() {
    character(P_F2);
    character(P_RES);
    if (usable(P_F2)) {
        const field_body* f = field_of(at(P_F2));
        if (f != nullptr && resolve_entry(at(P_F2))->defined && f->leng != 1) {
            report_entry(rc_, msg::rel_bit_field_length, *at(P_F2));
            v_.refuse(P_F2);
        }
    }
    if (usable(P_RES) && defined(P_RES)) {
        const field_body* f = field_of(at(P_RES));
        if (f == nullptr || f->leng != 1) {
            report_entry(rc_, msg::rel_bit_field_length, *at(P_RES));
            v_.refuse(P_RES);
        }
    }
}

void statement_checks::op_call() {
    character(P_F2, true);
    if (!usable(P_RES)) return;
    dict_entry* list = resolve_entry(at(P_RES));
    if (list->kind != EK_PLIST || !list->defined) {
        report_entry(rc_, msg::rel_call_list_not_plist, *list);
        v_.refuse(P_RES);
        return;
    }
    for (const param_node* p = list->plist().params; p != nullptr; p = p->next) {
        if (p->kind == 'V') {
            report_entry(rc_, msg::rel_call_list_parmv, *list);
            break;
        }
    }
}

void statement_checks::op_cat() {
    string(P_F1);
    string(P_F2);
    string(P_RES);
    compatible_pair(P_F1, P_RES, msg::rel_cat_factor1_type, true);
    compatible_pair(P_F2, P_RES, msg::rel_string_result_type, true);
    overlaps_with_result({P_F1, P_F2, P_F2S}, true);
}

// A start position given as a literal beyond the length of `base`.
bool start_beyond(const calc_view& v, int start, int base) {
    const dict_entry* s = v.value(start);
    if (s == nullptr || s->kind != EK_NUMERIC_LITERAL || !v.usable(start)) return false;
    return literal_number(s).whole > operand_length(v.at(base));
}

void statement_checks::op_check() {
    string(P_F1);
    string(P_F2);
    numeric(P_RES);
    no_decimals(P_RES);
    compatible_pair(P_F1, P_F2, msg::rel_compare_types, false);
    overlaps_with_result({P_F1, P_F1S, P_F2, P_F2S}, false);
    if (usable(P_F2) && field_of(at(P_F2)) != nullptr && start_beyond(v_, P_F2S, P_F2)) {
        report_entry(rc_, msg::rel_start_beyond_length, *at(P_F2));
        v_.refuse(P_F2);
    }
}

void statement_checks::op_clear() {
    if (!usable(P_F2)) return;
    dict_entry* format = resolve_entry(at(P_F2));
    if (format->kind != EK_RECORD || !format->record().oextract_req) return;
    dict_entry* file = format->record().file;
    if (file != nullptr) report_entry_pair(rc_, msg::rel_clear_format_not_extracted, *resolve_entry(file), *format);
}

// The length of an identifier (DEBUG, DUMP) as it is printed.
long printed_length(const dict_entry* e, bool character_fields_only) {
    const dict_entry* v = constant_value(e);
    if (v == nullptr) return 0;
    switch (v->kind) {
        case EK_CHAR_LITERAL: return v->nam_len;
        case EK_NUMERIC_LITERAL: return character_fields_only ? 0 : v->nam_len;
        case EK_DBCS_LITERAL: return v->nam_len + 2;
        case EK_HEX_LITERAL: return hex_bytes(v);
        case EK_FIELD: {
            if (!v->defined) return 0;
            const field_body& f = std::get<field_body>(v->body);
            if (f.dtatype == DT_GRAPHIC) return 2L * f.leng + 2;
            if (character_fields_only && f.dtatype != DT_CHARACTER) return 0;
            return f.leng;
        }
        default: return 0;
    }
}

void statement_checks::op_debug() {
    if (usable(P_F1) && printed_length(at(P_F1), false) > 8) {
        report_entry(rc_, msg::rel_debug_identifier_long, *at(P_F1));
        v_.refuse(P_F1);
    }
    if (v_.given(P_F2) && resolve_entry(at(P_F2))->error) v_.statement_error();
}

void statement_checks::op_dump() {
    if (usable(P_F1) && printed_length(at(P_F1), true) > 132) {
        report_entry(rc_, msg::rel_dump_identifier_long, *at(P_F1));
        v_.refuse(P_F1);
    }
}

void statement_checks::op_do() {
    for (int p : {P_F1, P_F2, P_RES}) {
        numeric(p);
        no_decimals(p);
    }
    if (usable(P_RES) && usable(P_F2)) {
        const field_body* counter = field_of(at(P_RES));
        const dict_entry* limit = v_.value(P_F2);
        if (counter != nullptr && defined(P_RES) && limit != nullptr) {
            if (const field_body* f = field_of(limit); f != nullptr && limit->defined && f->leng > counter->leng) {
                report_entry(rc_, msg::rel_do_limit_longer, *at(P_F2));
            } else if (limit->kind == EK_NUMERIC_LITERAL && literal_digits(limit) > counter->leng) {
                report_entry(rc_, msg::rel_do_limit_digits, *at(P_RES));
                v_.refuse(P_RES);
            }
        }
    }
    group_begin();
}

void statement_checks::op_dsply() {
    character(P_F2);
    if (v_.error(P_F1) && v_.error(P_RES)) {
        v_.statement_error();
        return;
    }
    if (v_.rec.error != 0) return;
    long total = 0;
    if (v_.given(P_F1) && !is_kind(at(P_F1), EK_SPECIAL_WORD)) total += operand_length(at(P_F1));
    if (v_.given(P_RES)) total += operand_length(at(P_RES));
    if (total > 52) {
        std::string n = std::to_string(total);
        report_inserts(rc_, msg::rel_dsply_too_long, {n, "52"});
        v_.statement_error();
    }
}

void statement_checks::op_excpt() {
    if (!v_.given(P_F2) || v_.error(P_F2)) return;
    dict_entry* x = resolve_entry(at(P_F2));
    bool unnamed = x->kind == EK_EXCPT && x->excpt().unnamed != 0;
    if (unnamed) {
        if (!s_.unnamed_exception_output) {
            report_plain(rc_, msg::rel_no_unnamed_exception_output);
            v_.refuse(P_F2, true);
        }
        return;
    }
    bool named_by_output = x->kind == EK_EXCPT && x->defined && x->excpt().ocount + x->excpt().ocount2 > 0;
    if (!named_by_output) {
        report_entry(rc_, msg::rel_exception_name_unused, *x);
        v_.refuse(P_F2, true);
    }
}

// The local data area and the program initialization parameters, as a
// special word or as the field or data structure that stands for them.
bool names_data_area(run_context& rc, const dict_entry* e, uint8_t word) {
    if (e == nullptr) return false;
    e = resolve_entry(e);
    if (e->kind == EK_SPECIAL_WORD) return std::get<special_word_body>(e->body).spwtype == word;
    if (e->kind != EK_FIELD) return false;
    if (word == SPW_LDA) {
        for (const data_area_record& d : rc.specs.input.data_areas)
            if (resolve_entry(d.structure) == e && std::string_view(d.name) == "*LDA") return true;
    }
    for (const data_area_node& d : rc.specs.calc.data_areas)
        if (resolve_entry(d.field) == e && (word == SPW_LDA ? d.lda : d.pda)) return true;
    return false;
}

bool is_data_area(const dict_entry* e) {
    const field_body* f = field_of(e);
    return f != nullptr && (f->dataarea || (f->ds != nullptr && f->ds->dads));
}

void statement_checks::op_data_area() {
    if (!usable(P_F2)) return;
    dict_entry* e = resolve_entry(at(P_F2));
    if (op() == OPC_UNLCK && e->kind == EK_FILE) return;
    bool lock = usable(P_F1) && is_kind(at(P_F1), EK_SPECIAL_WORD) &&
                resolve_entry(at(P_F1))->special_word().spwtype == SPW_LOCK;
    if (e->kind == EK_SPECIAL_WORD && e->special_word().spwtype == SPW_NAMVAR) {
        const calc_phase_state& cs = rc_.specs.calc;
        if (s_.data_area_count == 0 && !cs.lda_defined && !cs.pda_defined) {
            report_plain(rc_, msg::rel_namvar_without_data_area);
            v_.statement_error();
        }
        return;
    }
    if (names_data_area(rc_, e, SPW_LDA)) {
        if (op() != OPC_UNLCK && lock) {
            report_plain(rc_, msg::rel_lda_lock);
            v_.refuse(P_F1);
        } else if (op() == OPC_UNLCK) {
            report_plain(rc_, msg::rel_lda_unlock);
            v_.refuse(P_F2);
        }
        return;
    }
    if (names_data_area(rc_, e, SPW_PDA)) {
        if (op() == OPC_IN && lock) {
            report_plain(rc_, msg::rel_lda_lock);
            v_.refuse(P_F1);
        } else if (op() == OPC_OUT || op() == OPC_UNLCK) {
            report_plain(rc_, msg::rel_pda_output);
            v_.refuse(P_F2);
        }
        return;
    }
    if (e->kind == EK_FIELD && e->defined && !is_data_area(e)) {
        report_entry(rc_, msg::rel_not_data_area, *e);
        v_.refuse(P_F2);
    }
}

// Factor 1's length as LOKUP compares it with an element.
long lookup_length(const dict_entry* e) {
    const dict_entry* v = constant_value(e);
    if (v == nullptr) return 0;
    switch (v->kind) {
        case EK_FIELD: return std::get<field_body>(v->body).leng;
        case EK_CHAR_LITERAL: return v->nam_len;
        case EK_HEX_LITERAL: return hex_bytes(v);
        case EK_NUMERIC_LITERAL: return std::get<numeric_literal_body>(v->body).digits;
        default: return 0;
    }
}

void statement_checks::op_lokup() {
    if (!usable(P_F1) || !usable(P_F2)) return;
    const dict_entry* f1 = at(P_F1);
    const dict_entry* f2 = at(P_F2);
    if (is_kind(constant_value(f1), EK_FIGURATIVE)) {
        if (check_compatible(f1, f2, msg::rel_compare_types)) v_.statement_error();
        return;
    }
    if (check_compatible(f1, f2, msg::rel_compare_types)) {
        v_.statement_error();
        return;
    }
    const field_body* element = field_of(f2);
    if (element == nullptr || !resolve_entry(f2)->defined) return;
    const dict_entry* value = constant_value(f1);
    if (value == nullptr || (value->kind == EK_FIELD && !value->defined)) return;
    long length = lookup_length(f1);
    if (length != element->leng) {
        report_entry_pair(rc_, msg::rel_lokup_length, *f1, *f2);
        v_.statement_error();
    }
}

void statement_checks::op_move() {
    if (usable(P_F2) && usable(P_RES)) {
        unsigned c2 = type_class(rc_, at(P_F2)), cr = type_class(rc_, at(P_RES));
        bool string_like_r = (cr & (TC_CHARACTER | TC_GRAPHIC)) != 0;
        bool string_like_2 = (c2 & (TC_CHARACTER | TC_GRAPHIC)) != 0;
        if ((c2 == TC_GRAPHIC && cr != 0 && !string_like_r) || (cr == TC_GRAPHIC && c2 != 0 && !string_like_2)) {
            report_entry_pair(rc_, msg::rel_move_graphic, *at(P_F2), *at(P_RES));
            v_.statement_error();
        }
    }
    if (!v_.error(P_F2)) {
        calc_resulting_item r = v_.resulting_item();
        unsigned cr = type_class(rc_, at(P_RES));
        if (usable(P_RES) && cr != 0 && (cr & TC_NUMERIC) == 0 &&
            (v_.indicator_accepted(CE_HI, r.hi) || v_.indicator_accepted(CE_LO, r.lo))) {
            report_plain(rc_, msg::rel_resulting_indicators_refused);
            v_.refuse_bits(CE_HI | CE_LO);
        }
        overlap(P_F2, P_RES);
    }
}

// The indicators of *IN that MOVEA reaches.
void movea_indicators(run_context& rc, calc_view& v) {
    if (!v.usable(P_RES) || resolve_entry(v.at(P_RES)) != resolve_entry(rc.dict.in_array)) return;
    int first = 1;
    bool to_end = false;
    const dict_entry* index = v.value(P_RES + 1);
    if (index != nullptr && !v.error(P_RES + 1)) {
        if (index->kind == EK_NUMERIC_LITERAL) {
            first = static_cast<int>(std::clamp<int64_t>(literal_number(index).whole, 1, 99));
        } else {
            to_end = true;  // a field index may reach any of them
        }
    }
    long count = 0;
    if (!to_end && v.usable(P_F2)) {
        const dict_entry* f2 = v.value(P_F2);
        if (f2 == nullptr) return;
        switch (f2->kind) {
            case EK_FIELD: {
                const field_body& f = std::get<field_body>(f2->body);
                if (f.fldtype == FLD_DATA_STRUCTURE || f.fldtype == FLD_TABLE) return;
                if (f.fldtype == FLD_ARRAY && f.array != nullptr) {
                    long from = 1;
                    const dict_entry* ix = v.value(P_F2 + 1);
                    if (ix != nullptr && ix->kind == EK_NUMERIC_LITERAL) from = literal_number(ix).whole;
                    count = static_cast<long>(f.leng) * std::max<long>(0, f.array->elems[0] - from + 1);
                } else {
                    count = f.leng;
                }
                break;
            }
            case EK_CHAR_LITERAL: count = f2->nam_len; break;
            case EK_HEX_LITERAL: count = hex_bytes(f2); break;
            case EK_NUMERIC_LITERAL: count = std::get<numeric_literal_body>(f2->body).digits; break;
            case EK_FIGURATIVE: to_end = true; break;
            default: return;
        }
    } else if (!to_end) {
        return;
    }
    int last = to_end ? 99 : static_cast<int>(std::min<long>(99, first + count - 1));
    for (int row = first; row <= last; ++row) {
        indicator_row& r = rc.dict.indicators[static_cast<std::size_t>(row)];
        if (r.entry != nullptr) resolve_entry(r.entry)->defined = true;
    }
}

void statement_checks::op_movea() {
    if (usable(P_F2) && usable(P_RES) && defined(P_RES)) {
        const dict_entry* f2 = v_.value(P_F2);
        const dict_entry* r = at(P_RES);
        if (has_class(rc_, r, TC_NUMERIC) && f2 != nullptr) {
            const field_body* rf = field_of(r);
            bool refused = false;
            if (f2->kind == EK_FIELD) {
                const field_body* ff = field_of(f2);
                if (f2->defined && (ff->dtatype != DT_NUMERIC || (rf != nullptr && ff->leng != rf->leng))) {
                    report_entry_pair(rc_, msg::rel_move_graphic, *at(P_F2), *r);
                    refused = true;
                }
            } else if (f2->kind == EK_CHAR_LITERAL || f2->kind == EK_HEX_LITERAL) {
                report_entry(rc_, msg::rel_movea_literal, *at(P_F2));
                refused = true;
            } else if (f2->kind == EK_NUMERIC_LITERAL) {
                const numeric_literal_body& n = std::get<numeric_literal_body>(f2->body);
                if (n.decpos != 0 || (rf != nullptr && n.digits > rf->leng)) {
                    report_entry(rc_, msg::rel_movea_literal, *at(P_F2));
                    refused = true;
                }
            } else if (f2->kind == EK_FIGURATIVE) {
                uint8_t t = std::get<figurative_body>(f2->body).figtype;
                if (t == FIG_BLANK || t == FIG_ON || t == FIG_OFF || t == FIG_ALL) {
                    report_entry(rc_, msg::rel_movea_figurative, *at(P_F2));
                    refused = true;
                }
            }
            if (refused) v_.statement_error();
        } else {
            if (!compatible(rc_, at(P_F2), r)) {
                report_entry_pair(rc_, msg::rel_move_graphic, *at(P_F2), *r);
                v_.refuse(P_F2);
                v_.refuse(P_RES);
            }
            calc_resulting_item ri = v_.resulting_item();
            if (v_.indicator_accepted(CE_HI, ri.hi) || v_.indicator_accepted(CE_LO, ri.lo)) {
                report_plain(rc_, msg::rel_resulting_indicators_refused);
                v_.refuse_bits(CE_HI | CE_LO);
            }
        }
    }
    overlap(P_F2, P_RES);
    movea_indicators(rc_, v_);
}

void statement_checks::op_ocur() {
    if (usable(P_F1) && field_of(at(P_F1)) != nullptr && !is_data_structure_field(at(P_F1))) {
        numeric(P_F1);
        no_decimals(P_F1);
    }
    if (usable(P_RES) && field_of(at(P_RES)) != nullptr) {
        numeric(P_RES);
        no_decimals(P_RES);
    }
}

void statement_checks::op_parm() {
    if (!v_.given(P_RES)) return;
    for (int p : {P_F1, P_F2}) {
        if (usable(p) && usable(P_RES) && !compatible(rc_, at(p), at(P_RES)) && !resolve_entry(at(p))->error &&
            !resolve_entry(at(P_RES))->error) {
            report_plain(rc_, msg::rel_parm_types);
            v_.refuse(p);
        }
    }
    if (usable(P_RES) && is_data_area(at(P_RES))) {
        report_plain(rc_, msg::rel_parm_data_area);
        v_.refuse(P_RES);
    }
}

void statement_checks::op_scan() {
    string(P_F1);
    string(P_F2);
    numeric(P_RES);
    no_decimals(P_RES);
    compatible_pair(P_F1, P_F2, msg::rel_compare_types, false);
    overlaps_with_result({P_F1, P_F1S, P_F2, P_F2S}, false);
    if (!usable(P_F1) || !usable(P_F2)) return;
    long length1 = operand_length(at(P_F1));
    long length2 = operand_length(at(P_F2));
    long compare = length1;
    const dict_entry* cl = v_.value(P_F1S);
    if (cl != nullptr && cl->kind == EK_NUMERIC_LITERAL && usable(P_F1S)) {
        compare = literal_number(cl).whole;
        if (compare > length1) {
            report_entry(rc_, msg::rel_scan_compare_length, *at(P_F1));
            v_.refuse(P_F1);
            return;
        }
    }
    long start = 1;
    const dict_entry* sp = v_.value(P_F2S);
    if (v_.given(P_F2S)) {
        if (sp == nullptr || sp->kind != EK_NUMERIC_LITERAL || !usable(P_F2S)) return;
        start = literal_number(sp).whole;
        if (start > length2) {
            report_entry(rc_, msg::rel_start_beyond_length, *at(P_F2));
            v_.refuse(P_F2);
            return;
        }
    }
    const dict_entry* v1 = v_.value(P_F1);
    const dict_entry* v2 = v_.value(P_F2);
    if (v1 == nullptr || v2 == nullptr || (v1->kind == EK_FIELD && !v1->defined) || (v2->kind == EK_FIELD && !v2->defined))
        return;
    if (length2 - start + 1 < compare) {
        report_entry_pair(rc_, msg::rel_scan_string_short, *at(P_F1), *at(P_F2));
        v_.refuse(P_F2);
    }
}

void statement_checks::op_subst() {
    numeric(P_F1);
    no_decimals(P_F1);
    string(P_F2);
    string(P_RES);
    compatible_pair(P_F2, P_RES, msg::rel_string_result_type, false);
    overlap(P_F2, P_RES);
    if (!usable(P_F2)) return;
    const dict_entry* v2 = v_.value(P_F2);
    if (v2 == nullptr || (v2->kind == EK_FIELD && !v2->defined)) return;
    long length2 = operand_length(at(P_F2));
    const dict_entry* len = v_.value(P_F1);
    bool literal_length = len != nullptr && len->kind == EK_NUMERIC_LITERAL && usable(P_F1);
    long length = literal_length ? literal_number(len).whole : 0;
    if (literal_length && length > length2) {
        report_entry(rc_, msg::rel_subst_length, *at(P_F1));
        v_.refuse(P_F1);
        return;
    }
    const dict_entry* sp = v_.value(P_F2S);
    long start = 1;
    if (sp != nullptr && sp->kind == EK_NUMERIC_LITERAL && usable(P_F2S)) {
        start = literal_number(sp).whole;
        if (start > length2) {
            report_entry(rc_, msg::rel_start_beyond_length, *at(P_F2));
            v_.refuse(P_F2);
            return;
        }
    }
    if (literal_length && length > length2 - start + 1) {
        report_entry(rc_, msg::rel_subst_length, *at(P_F1));
        v_.refuse(P_F1);
    }
}

void statement_checks::op_testn() {
    character(P_RES);
    if (op() != OPC_TESTN || !usable(P_RES)) return;
    const field_body* f = field_of(at(P_RES));
    calc_resulting_item r = v_.resulting_item();
    if (f != nullptr && defined(P_RES) && f->leng == 1 && v_.indicator_accepted(CE_LO, r.lo)) {
        const indicator_row& row = rc_.dict.indicators[r.lo];
        report_text(rc_, msg::rel_testn_lo_one_character, std::string_view(row.code, 2));
        v_.refuse_bits(CE_LO);
    }
}

void statement_checks::op_time() {
    numeric(P_RES);
    if (!usable(P_RES) || !defined(P_RES)) return;
    const field_body* f = field_of(at(P_RES));
    if (f != nullptr && ((f->leng != 6 && f->leng != 12 && f->leng != 14) || f->decd != 0)) {
        report_entry(rc_, msg::rel_time_result_length, *at(P_RES));
        v_.refuse(P_RES);
    }
}

void statement_checks::op_xlate() {
    string(P_F1);
    string(P_F1S);
    string(P_F2);
    string(P_RES);
    compatible_pair(P_F1, P_F2, msg::rel_compare_types, false);
    compatible_pair(P_F1S, P_F2, msg::rel_compare_types, false);
    if (usable(P_F2) && usable(P_RES)) {
        unsigned c2 = type_class(rc_, at(P_F2)), cr = type_class(rc_, at(P_RES));
        if (c2 != 0 && cr != 0 && c2 != cr) {
            report_entry_pair(rc_, msg::rel_string_result_type, *at(P_F2), *at(P_RES));
            v_.statement_error();
        }
    }
    overlaps_with_result({P_F1, P_F1S, P_F2, P_F2S}, false);
    if (usable(P_F2)) {
        const field_body* f = field_of(at(P_F2));
        const dict_entry* sp = v_.value(P_F2S);
        if (f != nullptr && defined(P_F2) && sp != nullptr && sp->kind == EK_NUMERIC_LITERAL && usable(P_F2S) &&
            literal_number(sp).whole > f->leng) {
            report_entry(rc_, msg::rel_start_beyond_length, *at(P_F2));
            v_.refuse(P_F2);
        }
    }
}

// ---------------------------------------------------------------------

void statement_checks::own_check() {
    int o = op();
    if (entry().has(OPF_LATER_LEVEL)) {
        rel_internal_error(rc_, "DIAG-01");
        return;
    }
    switch (o) {
        case OPC_ADD:
        case OPC_SUB:
        case OPC_MULT:
        case OPC_DIV: arithmetic(); return;
        case OPC_Z_ADD:
        case OPC_Z_SUB:
            numeric(P_F2);
            numeric(P_RES);
            if (!v_.error(P_F2) && !v_.error(P_RES)) {
                overlap(P_F2, P_RES);
                half_adjust(false);
            }
            return;
        case OPC_SQRT:
        case OPC_XFOOT:
            numeric(P_F2);
            numeric(P_RES);
            if (o == OPC_XFOOT && !v_.error(P_F2) && !v_.error(P_RES)) half_adjust(false);
            return;
        case OPC_MVR: numeric(P_RES, true); return;
        case OPC_BEGSR:
        case OPC_ENDSR:
        case OPC_EXSR: subroutine_operations(); return;
        case OPC_GOTO: label(P_F2); return;
        case OPC_ELSE: group_else(); return;
        case OPC_END:
        case OPC_ENDCS:
        case OPC_ENDDO:
        case OPC_ENDIF:
        case OPC_ENDSL: group_end(); return;
        case OPC_SELEC: group_begin(); return;
        case OPC_DO: op_do(); return;
        case OPC_COMP: compare(); return;
        case OPC_RETRN:
            if (v_.rec.error == 0) s_.program_can_end = true;
            return;
        case OPC_COMIT:
        case OPC_ROLBK: s_.commitment_operation = true; return;
        case OPC_ACQ:
        case OPC_NEXT:
        case OPC_REL: op_devices(); return;
        case OPC_BITON:
        case OPC_BITOF:
        case OPC_TESTB: op_bits(); return;
        case OPC_CALL: op_call(); return;
        case OPC_CAT: op_cat(); return;
        case OPC_CHECK:
        case OPC_CHEKR: op_check(); return;
        case OPC_CLEAR:
        case OPC_RESET: op_clear(); return;
        case OPC_DEBUG: op_debug(); return;
        case OPC_DSPLY: op_dsply(); return;
        case OPC_DUMP: op_dump(); return;
        case OPC_EXCPT: op_excpt(); return;
        case OPC_CLOSE:
        case OPC_EXFMT:
        case OPC_FEOD:
        case OPC_FORCE:
        case OPC_OPEN:
        case OPC_READ:
        case OPC_READP:
        case OPC_UPDAT:
        case OPC_WRITE:
            if (v_.given(P_F2) && resolve_entry(at(P_F2))->error) v_.statement_error();
            return;
        case OPC_CHAIN:
        case OPC_DELET:
        case OPC_READE:
        case OPC_REDPE:
        case OPC_SETGT:
        case OPC_SETLL: key_checks(rc_, v_); return;
        case OPC_IN:
        case OPC_OUT:
        case OPC_UNLCK: op_data_area(); return;
        case OPC_LOKUP: op_lokup(); return;
        case OPC_MHHZO:
            character(P_F2);
            character(P_RES);
            return;
        case OPC_MHLZO:
            character(P_F2);
            not_graphic(P_RES);
            return;
        case OPC_MLHZO:
            not_graphic(P_F2);
            character(P_RES);
            return;
        case OPC_MLLZO:
            not_graphic(P_F2);
            not_graphic(P_RES);
            return;
        case OPC_MOVE:
        case OPC_MOVEL: op_move(); return;
        case OPC_MOVEA: op_movea(); return;
        case OPC_OCUR: op_ocur(); return;
        case OPC_PARM: op_parm(); return;
        case OPC_SCAN: op_scan(); return;
        case OPC_SUBST: op_subst(); return;
        case OPC_TESTN:
        case OPC_TESTZ: op_testn(); return;
        case OPC_TIME: op_time(); return;
        case OPC_XLATE: op_xlate(); return;
        default: break;
    }
    if (op_is_and_or(o) || op_is_when(o)) {
        compare();
    } else if (op_is_if(o) || op_is_dou(o) || op_is_dow(o)) {
        compare();
        group_begin();
    } else if (op_is_cab(o)) {
        compare();
        label(P_RES);
    } else if (op_is_cas(o)) {
        cas();
    }
    // The rest (DEFN, FREE, ITER, KFLD, KLIST, LEAVE, OTHER, PARMV, PLIST,
    // POST, READC, SETOF, SETON, SHTDN, SORTA, TAG) has no check here.
}

void statement_checks::run() {
    // 3. Live entries instead of forwarding stubs.
    for (int p = 0; p < calc_places; ++p) {
        dict_entry* e = v_.at(p);
        if (e != nullptr && e->kind == EK_REDEFINED) v_.set(p, resolve_entry(e));
    }
    int o = op();
    if (o == OPC_BLANK || o == OPC_INVALID || o == OPC_DEFN_LIKE) return;
    // 4.-6.
    kinds();
    if (entry().has(OPF_ARRAY_SHAPE)) array_shape();
    if (entry().has(OPF_ARRAY_RESULT_NO_IND)) whole_array_indicators();
    // 7.-8.
    own_check();
    required_operands();
    if (op_is_cas(o) && v_.rec.error == 0) s_.case_group_clean = true;
}

}  // namespace

void handle_c_diag(run_context& rc) {
    // The records are corrected where they lie (records never move), which
    // spares copying each one out and back.
    auto& stream = rc.it.calc;
    it_open(stream);
    while (calc_record* record = it_next(stream)) {
        fetch_ahead(stream);
        rel_at(rc, record->stmt);
        rel_clear_item(rc);
        calc_view v(*record);
        if (!v.has_operation) continue;
        statement_checks(rc, v).run();
    }
    rel_clear_item(rc);
}

}  // namespace zelt
