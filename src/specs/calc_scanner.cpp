#include "specs/calc_scanner.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/dictionary.hpp"
#include "driver/run_context.hpp"
#include "driver/run_control.hpp"
#include "report/listing.hpp"
#include "report/messages.hpp"
#include "source/column_parsers.hpp"
#include "specs/statement_frame.hpp"

namespace zelt {

namespace {

namespace L = layout;

calc_phase_state& phase(run_context& rc) { return rc.specs.calc; }
const calc_phase_state& phase(const run_context& rc) { return rc.specs.calc; }

// Control-level codes: the index of columns 7-8 in the list of levels.
enum : uint8_t {
    LVL_BLANK = 0,
    LVL_L1 = 1,
    LVL_L9 = 9,
    LVL_LR = 10,
    LVL_AN = 11,
    LVL_OR = 12,
    LVL_SR = 13,
    LVL_L0 = 14,
};

bool is_total_level(uint8_t code) { return (code >= LVL_L1 && code <= LVL_LR) || code == LVL_L0; }
bool is_and_or_level(uint8_t code) { return code == LVL_AN || code == LVL_OR; }

// The usage-mask bits the calculation columns test.
constexpr uint16_t usage_conditioning = 0x100;
constexpr uint16_t usage_resulting = 0x200;
constexpr uint32_t indicator_class_function_key = 6;

// ---------------------------------------------------------------------
// Messages held back until the statement is listed: the sequence and
// group checks run before the listing line exists, and a message always
// appears under its own statement.

enum class at_where : uint8_t { statement = 0, operation = 1 };

void hold(run_context& rc, const msg_id& id, at_where where, std::string_view slot1 = {}) {
    calc_held_message m;
    m.number = id.number;
    m.id = &id;
    m.where = static_cast<uint8_t>(where);
    m.slot1 = std::string(slot1);
    phase(rc).held.push_back(std::move(m));
}

void issue_held(run_context& rc) {
    std::vector<calc_held_message> list;
    list.swap(phase(rc).held);
    for (const calc_held_message& m : list) {
        const msg_id& id = *static_cast<const msg_id*>(m.id);
        clear_slots(rc);
        if (!m.slot1.empty()) set_slot(rc, 1, m.slot1);
        if (m.where == static_cast<uint8_t>(at_where::operation))
            calc_issue_op(rc, id);
        else
            issue_msg(rc, id, 0, 0);
    }
}

// ---------------------------------------------------------------------
// Records

// Starts the statement's record afresh in the phase state (the record
// there is reused, not made anew for each statement).
void start_record(run_context& rc, uint32_t stmt) {
    calc_record& r = phase(rc).record;
    r.stmt = stmt;
    r.error = 0;
    r.section = phase(rc).section;
    r.level = phase(rc).stmt.level;
    r.items.clear();
    r.used = 0;
}

// ---------------------------------------------------------------------
// Groups

std::string_view op_name(int op) { return op_entry_at(op).text(); }

// Closes the innermost open group: message 597 naming the operation that
// opened it, and an END record.
void close_group(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    if (cs.depth <= 0) return;
    const calc_group& g = cs.groups[static_cast<std::size_t>(cs.depth - 1)];
    hold(rc, msg::calc_group_not_ended, at_where::statement, op_name(g.op));
    --cs.depth;
    calc_append_record(rc, OPC_END, cs.overflowed, rc.src.stmt.stmt_no);
    if (cs.depth == 0) cs.overflowed = false;
}

void close_all_groups(run_context& rc) {
    while (phase(rc).depth > 0) close_group(rc);
}

void close_case_group(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    calc_append_record(rc, OPC_END, false, rc.src.stmt.stmt_no);
    cs.case_open = false;
}

// Does `end` close a group opened by `open`?
bool end_matches(int end, const calc_group& g) {
    switch (end) {
        case OPC_ENDDO: return op_is_do_group(g.op);
        case OPC_ENDIF: return op_is_if(g.op);
        case OPC_ENDCS: return op_is_cas(g.op);
        case OPC_ENDSL: return g.op == OPC_SELEC;
        default: return true;
    }
}

// ---------------------------------------------------------------------
// The steps before the listing line

uint8_t match_level(run_context& rc, bool& invalid) {
    const col_field& f = calc_cols(rc).level;
    int index = match_column_value(rc, f.position(), f.width(), f.values.data(), f.value_count(), f.width(), no_msg);
    invalid = index < 0;
    return invalid ? uint8_t{LVL_BLANK} : static_cast<uint8_t>(index);
}

void sequence_and_section(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    calc_statement& st = cs.stmt;
    int op = cs.op;
    int prev = cs.previous_op;

    // 1. What may follow the previous operation.
    if (prev == OPC_KLIST && op != OPC_KFLD) {
        hold(rc, msg::calc_klist_without_kfld, at_where::operation);
    } else if (prev == OPC_PLIST && op != OPC_PARM && op != OPC_PARMV) {
        hold(rc, msg::calc_plist_without_parm, at_where::operation);
    } else if (prev == OPC_SELEC && !op_is_when(op) && op != OPC_END && op != OPC_ENDSL && op != OPC_OTHER) {
        hold(rc, msg::calc_select_needs_when, at_where::operation);
        if (cs.depth > 0 && cs.groups[static_cast<std::size_t>(cs.depth - 1)].op == OPC_SELEC) close_group(rc);
    } else if (cs.case_open && !op_is_cas(op) && op != OPC_END && op != OPC_ENDCS && op != OPC_BLANK) {
        hold(rc, msg::calc_case_group_not_ended, at_where::statement);
        close_case_group(rc);
    }

    // 2. The control level.
    st.level = match_level(rc, st.level_invalid);

    // 3. Total calculations follow the level from line to line.
    if (is_total_level(st.level) || cs.section == CTOTAL) {
        cs.previous_level = cs.level;
        cs.level = st.level;
    }

    // 4. A conditioning line that the next line does not continue.
    if (!cs.previous_error && prev == OPC_BLANK && !is_and_or_level(st.level) && !st.level_invalid) {
        hold(rc, msg::calc_conditioning_line_dangling, at_where::statement);
        calc_append_record(rc, OPC_INVALID, true, cs.previous_stmt);
    }

    // 5. The section moves forward only.
    if (cs.section == CDETAIL && is_total_level(st.level)) {
        close_all_groups(rc);
        cs.section = CTOTAL;
    }
    if (op == OPC_BEGSR && cs.section != CSUBROUTINE) {
        close_all_groups(rc);
        cs.section = CSUBROUTINE;
    }
}

// Structured groups and subroutines; answers the listing's group marker.
std::string nesting(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    const op_entry& e = op_entry_at(cs.op);
    char letter = 0;
    int marked_depth = cs.depth;

    if (e.has(OPF_GROUP_BEGIN)) {
        if (cs.op == OPC_BEGSR) {
            close_all_groups(rc);
            if (cs.in_subroutine) {
                std::string name = cs.subroutine != nullptr ? std::string(cs.subroutine->text()) : std::string();
                hold(rc, msg::calc_subroutine_not_ended, at_where::statement, name);
                calc_append_record(rc, OPC_ENDSR, false, rc.src.stmt.stmt_no);
            }
            cs.in_subroutine = true;
        } else {
            if (cs.depth >= calc_max_groups) {
                cs.nesting_overflow = true;
                cs.overflowed = true;
                cs.error = true;
            } else {
                calc_group& g = cs.groups[static_cast<std::size_t>(cs.depth)];
                g = calc_group{};
                g.op = cs.op;
                ++cs.depth;
                cs.pushed = true;
            }
            letter = 'B';
            marked_depth = cs.depth;
        }
    } else if (e.has(OPF_GROUP_END)) {
        if (cs.case_open) {
            cs.case_open = false;
            cs.closed = calc_group{};
            cs.closed.op = OPC_CAS;
            cs.closed_valid = true;
        } else if (cs.op == OPC_ENDSR) {
            if (!cs.in_subroutine) {
                cs.endsr_without_begsr = true;
                cs.error = true;
            } else {
                close_all_groups(rc);
                cs.in_subroutine = false;
            }
        } else {
            letter = 'E';
            marked_depth = cs.depth;
            if (cs.depth <= 0) {
                cs.depth = -1;
            } else {
                const calc_group& g = cs.groups[static_cast<std::size_t>(cs.depth - 1)];
                cs.closed = g;
                cs.closed_valid = true;
                if (!end_matches(cs.op, g)) {
                    cs.op = OPC_END;
                    cs.mismatched_end = true;
                }
                --cs.depth;
                if (cs.depth == 0) cs.overflowed = false;
            }
        }
    } else if (cs.op == OPC_ELSE || op_is_when(cs.op) || cs.op == OPC_OTHER) {
        letter = 'X';
    }
    if (e.has(OPF_CASE)) cs.case_open = true;

    if (cs.depth < 0) {
        hold(rc, msg::calc_end_without_group, at_where::operation);
        cs.depth = 0;
        cs.unmatched_end = true;
    }
    if (cs.endsr_without_begsr) {
        hold(rc, msg::calc_endsr_without_begsr, at_where::operation);
        cs.endsr_without_begsr = false;
    }
    if (cs.nesting_overflow) {
        hold(rc, msg::calc_nesting_too_deep, at_where::operation);
        cs.nesting_overflow = false;
    }
    if (letter == 0 || marked_depth <= 0) return {};
    // The letter and the depth in three digits, as "B001".
    const int depth = std::min(marked_depth, 999);
    const char marker[] = {letter, static_cast<char>('0' + depth / 100), static_cast<char>('0' + depth / 10 % 10),
                           static_cast<char>('0' + depth % 10)};
    return std::string(marker, sizeof marker);
}

// Rebuilds the current line with the indentation mark: columns 1-27, the
// indentation area, the operation, and columns 33 on from column 51.
void indent_line(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    const std::string& mark = rc.opt.indent;
    int levels = cs.depth;
    const op_entry& e = op_entry_at(cs.op);
    if ((e.has(OPF_GROUP_BEGIN) && cs.op != OPC_BEGSR) || cs.op == OPC_ELSE) --levels;
    if (levels < 0) levels = 0;
    int mark_width = static_cast<int>(mark.size());
    std::string area;
    for (int i = 0; i < levels && static_cast<int>(area.size()) <= L::calc_indent_room; ++i) area += mark;
    if (static_cast<int>(area.size()) > L::calc_indent_room) {
        area.resize(L::calc_indent_room);
        std::string cut = mark_width >= 2 ? "+ " : "+";
        area.replace(area.size() - cut.size(), cut.size(), cut);
    }
    cs.indent_width = static_cast<int>(area.size());

    char* text = rc.src.stmt.text;
    char old[stmt_text_size + 1];
    std::memcpy(old, text, sizeof old);
    std::memset(text + 27, ' ', stmt_text_size - 27);
    std::memcpy(text + 27, area.data(), area.size());
    std::memcpy(text + 27 + area.size(), old + 27, L::calc_operation_width);
    constexpr int from = 32, to = 32 + L::calc_indent_room;  // column 33 to column 51
    std::memcpy(text + to, old + from, static_cast<std::size_t>(stmt_text_size - to));
    text[stmt_text_size] = '\0';
}

// Lists the statement with its markers.
void list_line(statement_frame& s, const std::string& group_marker) {
    run_context& rc = s.rc();
    calc_phase_state& cs = phase(rc);
    const L::calc_columns& c = calc_cols(rc);
    bool hi = !s.blank(c.hi), lo = !s.blank(c.lo), eq = !s.blank(c.eq);
    if (!cs.indent) {
        if (hi || lo || eq) {
            std::string marker = "     ";
            if (hi) marker[0] = '1';
            if (lo) marker[2] = '2';
            if (eq) marker[4] = '3';
            rc.lst.indent_field1 = marker;
        }
        rc.lst.indent_field2 = group_marker;
        s.list();
    } else {
        // The printed copy shows "__" for the resulting indicators left out.
        char* text = rc.src.stmt.text;
        char saved[stmt_text_size + 1];
        std::memcpy(saved, text, sizeof saved);
        if (hi || lo || eq) {
            for (const col_field* f : {&c.hi, &c.lo, &c.eq})
                if (field_blank(rc, *f)) std::memcpy(text + f->position(), "__", 2);
        }
        rc.lst.indented_line = true;
        s.list();
        rc.lst.indented_line = false;
        std::memcpy(text, saved, sizeof saved);
    }
    rc.lst.indent_field1.clear();
    rc.lst.indent_field2.clear();
}

// ---------------------------------------------------------------------
// Operands

enum class role { factor1, factor1_second, factor2, factor2_second, result };

struct operand_messages {
    const msg_id& not_allowed;
    const msg_id& invalid_required;
    const msg_id& invalid_optional;
    const msg_id& missing;
    const msg_id& missing_before_colon;
    const msg_id& not_declared_required;
    const msg_id& not_declared_optional;
    const msg_id& wrong_kind_required;
    const msg_id& wrong_kind_optional;
    const msg_id& whole_array;
};

constexpr operand_messages factor1_messages{
    msg::calc_factor1_not_allowed,        msg::calc_factor1_invalid_required, msg::calc_factor1_invalid,
    msg::calc_factor1_missing,            msg::calc_factor1_missing_before_colon, msg::calc_factor2_not_declared,
    msg::calc_factor2_not_declared_optional, msg::calc_factor1_wrong_kind,  msg::calc_factor1_wrong_kind_optional,
    msg::calc_factor1_whole_array,
};
constexpr operand_messages factor2_messages{
    msg::calc_factor2_not_allowed,        msg::calc_factor2_invalid_required, msg::calc_factor2_invalid,
    msg::calc_factor2_missing,            msg::calc_factor2_missing_before_colon, msg::calc_factor2_not_declared,
    msg::calc_factor2_not_declared_optional, msg::calc_factor2_wrong_kind,  msg::calc_factor2_wrong_kind_optional,
    msg::calc_factor2_whole_array,
};
constexpr operand_messages result_messages{
    msg::calc_result_not_allowed,  msg::calc_result_invalid_required, msg::calc_result_invalid,
    msg::calc_result_missing,      msg::calc_result_missing,          msg::calc_result_not_declared,
    msg::calc_result_not_declared, msg::calc_result_wrong_kind,       msg::calc_result_wrong_kind_optional,
    msg::calc_result_whole_array,
};

struct operand_place {
    role which;
    uint16_t rule;
    uint32_t kinds;
    const operand_messages& messages;
};

uint32_t presence_bit(role r) {
    switch (r) {
        case role::factor1: return CP_FACTOR1;
        case role::factor1_second: return CP_FACTOR1_SECOND;
        case role::factor2: return CP_FACTOR2;
        case role::factor2_second: return CP_FACTOR2_SECOND;
        case role::result: return CP_RESULT;
    }
    return 0;
}

// The first index bit of each operand.
uint32_t index_presence_bit(role r) { return presence_bit(r) << 1; }

role role_of(const run_context& rc, const calc_operand& o) {
    const calc_statement& st = phase(rc).stmt;
    if (&o == &st.factor1) return role::factor1;
    if (&o == &st.factor1_second) return role::factor1_second;
    if (&o == &st.factor2) return role::factor2;
    if (&o == &st.factor2_second) return role::factor2_second;
    return role::result;
}

void add_presence(run_context& rc, uint32_t bits) {
    if (phase(rc).record_open) calc_op_item(rc).presence |= bits;
}

void add_operand_item(run_context& rc, dict_entry* e, uint32_t presence) {
    calc_add_item(rc, calc_operand_item{e});
    add_presence(rc, presence);
}

// The entry a named constant stands for, or null when it has no value yet.
dict_entry* constant_value(dict_entry* e) {
    if (e == nullptr || e->kind != EK_NAMED_CONSTANT) return e;
    e->used = true;
    dict_entry* v = e->named_constant().con;
    return v != nullptr ? resolve_entry(v) : nullptr;
}

bool kind_in(uint32_t kinds, const dict_entry* e) { return (kinds & kind_bit(static_cast<entry_kind>(e->kind))) != 0; }

// How many indicators MOVEA sets from its factor 2 (99: to the end).
int movea_count(run_context& rc) {
    const calc_operand& f2 = phase(rc).stmt.factor2;
    const dict_entry* e = f2.entry;
    if (e == nullptr || f2.error) return 99;
    switch (e->kind) {
        case EK_CHAR_LITERAL: return static_cast<int>(literal_value(e).size());
        case EK_HEX_LITERAL: return static_cast<int>(literal_value(e).size() / 2);
        case EK_NUMERIC_LITERAL: return literal_number(e).digits;
        case EK_FIELD: {
            if (!e->defined) return 99;
            const field_body& f = std::get<field_body>(e->body);
            int n = f.leng;
            if (f2.index_status != INDEX_GIVEN && f.array != nullptr && f.fldtype == FLD_ARRAY) n *= f.array->elems[0];
            return n > 0 ? n : 99;
        }
        default: return 99;
    }
}

// Indicators reached through *IN by an operand that changes them: with a
// literal index that one (MOVEA: as many as factor 2 holds), otherwise
// all of them.
void set_in_indicators(run_context& rc, const calc_operand& o) {
    auto define_row = [&](int row) {
        indicator_row& r = rc.dict.indicators[static_cast<std::size_t>(row)];
        if (r.entry != nullptr)
            resolve_entry(r.entry)->defined = true;
        else
            r.state |= ind_state_defined;
    };
    if (o.index != nullptr && o.index->kind == EK_NUMERIC_LITERAL && !o.index_error) {
        numeric_value v = literal_number(o.index);
        if (v.whole < 1 || v.whole > 99) return;
        int first = static_cast<int>(v.whole);
        int count = phase(rc).op == OPC_MOVEA && role_of(rc, o) == role::result ? movea_count(rc) : 1;
        for (int row = first; row <= 99 && row < first + count; ++row) define_row(row);
        return;
    }
    for (int row = 1; row <= 99; ++row) define_row(row);
}

void define_waiters(run_context& rc, dict_entry* model, uint8_t dtatype, int32_t length, int decimals);

// An indicator named by *INxx that an operation sets: it is defined now.
void indicator_set_here(run_context& rc, dict_entry* e, int column) {
    if (e->defined) return;
    e->defined = true;
    if (e->seq == 0) {
        e->seq = rc.src.stmt.stmt_no;
        e->def_column = static_cast<int16_t>(column);
        e->def_length = static_cast<int16_t>(e->nam_len);
    }
    define_waiters(rc, e, DT_CHARACTER, 1, 0);
    if (phase(rc).section == CTOTAL && e->text().size() == 2 && e->text()[0] == 'L') phase(rc).lr_set = true;
}

void check_index(run_context& rc, calc_operand& o, const operand_place& p) {
    dict_entry* e = o.entry;
    bool array = is_array(e);
    bool required = (p.rule & OPR_REQUIRED) != 0;
    if (o.index_status == INDEX_GIVEN) {
        add_operand_item(rc, o.index, index_presence_bit(p.which));
        dict_entry* ix = o.index;
        if (ix->kind == EK_NAMED_CONSTANT) {
            ix = constant_value(ix);
            if (ix == nullptr) {
                calc_issue_index(rc, msg::calc_index_invalid, o);
                calc_refuse_index(rc, o, required);
                ix = o.index;
            }
        }
        o.index = ix;
        if (!o.index_error && array) {
            bool bad = false;
            if (ix->kind == EK_NUMERIC_LITERAL) {
                numeric_value v = literal_number(ix);
                int elements = array_elements(e);
                bad = v.negative || v.zero || v.whole < 1 || v.decimals > 0 || (elements > 0 && v.whole > elements);
                if (!bad && e == rc.dict.in_array && v.whole <= 99) {
                    indicator_row& r = rc.dict.indicators[static_cast<std::size_t>(v.whole)];
                    r.state |= ind_state_in_ref;
                    if (r.entry == nullptr && r.first_in_ref == 0) r.first_in_ref = rc.src.stmt.stmt_no;
                }
            } else if (ix->kind == EK_FIELD) {
                bad = ix->defined && (!is_numeric_field(ix) || is_array(ix) || is_table(ix));
                if (!bad) ix->used = true;
            } else {
                bad = true;
            }
            if (bad) {
                calc_issue_index(rc, msg::calc_index_invalid, o);
                calc_refuse_index(rc, o, required);
            }
        }
        if (!o.index_error) {
            if (!array) {
                calc_issue_index(rc, msg::calc_index_needs_array, o);
                calc_refuse_index(rc, o, required);
            } else if ((p.rule & OPR_NO_INDEX) != 0) {
                calc_issue_index(rc, p.which == role::factor2 ? msg::calc_factor2_index_not_allowed
                                                              : msg::calc_index_not_allowed,
                                 o);
                calc_refuse_index(rc, o, required);
            }
        }
    } else if (o.index_status == INDEX_INVALID) {
        if (array) {
            calc_issue_index(rc, msg::calc_index_invalid, o);
            o.index = rc.dict.lit_one;
        } else {
            calc_issue_index(rc, msg::calc_index_not_allowed, o);
        }
        calc_refuse_index(rc, o, required);
    } else if (array) {
        o.whole_dims = e->field().array != nullptr ? std::max<int>(1, e->field().array->dims) : 1;
        if ((p.rule & OPR_WHOLE_ARRAY) == 0 && !o.error) {
            calc_issue_operand(rc, p.messages.whole_array, o);
            calc_refuse(rc, o, required);
        }
    }
    if ((p.rule & OPR_MODIFIES) != 0 && e == rc.dict.in_array && e != nullptr) set_in_indicators(rc, o);
}

bool define_label(run_context& rc, calc_operand& o, int kind);

// Checks an entry found in an operand against its rule and kind set.
void check_entry(run_context& rc, calc_operand& o, const operand_place& p) {
    calc_phase_state& cs = phase(rc);
    bool required = (p.rule & OPR_REQUIRED) != 0;
    const operand_messages& m = p.messages;
    dict_entry* e = o.entry;
    add_operand_item(rc, e, presence_bit(p.which));

    if (e->kind == EK_NAMED_CONSTANT) {
        dict_entry* v = constant_value(e);
        if (v == nullptr) {
            calc_issue_operand(rc, m.invalid_required, o);
            calc_refuse(rc, o, required);
            return;
        }
        o.entry = e = v;
    }
    if ((e->kind == EK_FIELD || e->kind == EK_RECORD || e->kind == EK_FILE) && e->text().size() > 8) {
        calc_issue_operand(rc, m.invalid_required, o);
        calc_refuse(rc, o, required);
        return;
    }
    if ((p.rule & OPR_ALLOWED) == 0) {
        // CALL has messages of its own for a factor 1.
        if (cs.op == OPC_CALL && p.which == role::factor1) {
            e->used = true;
            return;
        }
        calc_issue_operand(rc, m.not_allowed, o);
        calc_refuse(rc, o, required);
        return;
    }
    if (p.which == role::factor2) {
        if (e->kind == EK_RECORD && e->record().file == nullptr) {
            calc_refuse(rc, o, required);
            return;
        }
        if ((p.rule & OPR_NO_INDEX) != 0 && !is_array(e)) {
            calc_issue_operand(rc, msg::calc_factor2_needs_array, o);
            calc_refuse(rc, o, required);
            return;
        }
    }
    if ((p.kinds & OPK_DECLARED) != 0 && (p.which == role::factor2 || p.which == role::result) &&
        (!e->defined || e->error)) {
        // An entry whose definition was refused has had its message; one
        // that may belong to a file whose description is missing has had
        // the file's.
        if (!e->error && !maybe_of_missing_description(rc, e))
            calc_issue_operand(rc, required ? m.not_declared_required : m.not_declared_optional, o);
        calc_refuse(rc, o, required);
        return;
    }
    if ((e->defined || e->noredefine) && !kind_in(p.kinds, e)) {
        calc_issue_operand(rc, required ? m.wrong_kind_required : m.wrong_kind_optional, o);
        calc_refuse(rc, o, required);
        return;
    }
    field_body* f = e->field_if();
    if ((p.rule & OPR_MODIFIES) != 0 && f != nullptr && (f->lookahead || f->nonmodify)) {
        calc_issue_operand(rc, msg::calc_field_not_changeable, o);
        calc_refuse(rc, o, required);
        return;
    }
    if ((p.rule & OPR_DEFINES) != 0 && p.which != role::result &&
        !(p.which == role::factor2 && cs.op == OPC_DEFN)) {
        int kind = EK_FIELD;
        for (entry_kind k : {EK_SUBROUTINE, EK_TAG, EK_PLIST, EK_KLIST})
            if ((p.kinds & kind_bit(k)) != 0) kind = k;
        define_label(rc, o, kind);
    } else {
        e->used = true;
    }
    e = o.entry;
    f = e->field_if();
    if ((p.rule & OPR_MODIFIES) != 0 && f != nullptr && f->indicator && !e->defined && e != rc.dict.in_array)
        indicator_set_here(rc, e, o.column);
}

// The colon of an "a:b" operand (outside quotes), or -1.
int find_colon(const run_context& rc, int column, int length) {
    const char* t = rc.src.stmt.text + column;
    bool quoted = false;
    for (int i = 0; i < length; ++i) {
        if (t[i] == '\'') quoted = !quoted;
        else if (t[i] == ':' && !quoted) return i;
    }
    return -1;
}

// Parses and checks one operand in columns [column, column + length).
void read_operand(run_context& rc, calc_operand& o, const operand_place& p, int column, int length,
                  bool split_at_colon) {
    calc_phase_state& cs = phase(rc);
    bool required = (p.rule & OPR_REQUIRED) != 0;
    const operand_messages& m = p.messages;
    o.field_column = column;
    o.field_length = length;
    operand_result out;
    uint32_t hint = p.kinds & ~OPK_DECLARED;
    int status = parse_operand(rc, column, length, hint, out);
    bool continued = status == PARSE_CONTINUED;
    if (continued) {
        issue_msg(rc, msg::calc_literal_continued, out.column, out.length);
        status = parse_operand(rc, column, length, hint, out, OPERAND_NO_CONTINUATION);
        if (p.which == role::result) status = PARSE_INVALID;
    }
    o.status = status;
    o.column = out.column;
    o.length = out.length;
    if (o.length <= 0) {
        o.column = column;
        o.length = length;
    }
    o.index_status = out.index_status;
    o.index_column = out.index_column;
    o.index_length = out.index_length;
    bool defn_factor1 = p.which == role::factor1 && cs.op == OPC_DEFN;
    if (status == PARSE_INVALID) {
        if ((p.rule & OPR_ALLOWED) == 0)
            calc_issue_operand(rc, m.not_allowed, o);
        else if (defn_factor1)
            calc_issue_operand(rc, msg::calc_defn_factor1_invalid, o);
        else if (required)
            calc_issue_operand(rc, m.invalid_required, o);
        else
            calc_issue_operand(rc, m.invalid_optional, o);
        calc_refuse(rc, o, required);
        return;
    }
    if (status == PARSE_BLANK || status == PARSE_NOTHING) {
        o.status = PARSE_BLANK;
        // DEFN says what factor 1 must hold itself.
        if (required && !defn_factor1) {
            o.column = column;
            o.length = length;
            calc_issue_operand(rc, split_at_colon ? m.missing_before_colon : m.missing, o);
            calc_refuse(rc, o, true);
        }
        return;
    }
    o.entry = o.written = out.entry;
    o.index = out.index[0];
    check_entry(rc, o, p);
    if (o.entry != nullptr && o.entry->kind == EK_FIELD) check_index(rc, o, p);
}

// The operand after the colon of an "a:b" operand.
void read_second_operand(run_context& rc, calc_operand& o, const operand_place& p, int colon, int column,
                         int length) {
    bool factor1 = p.which == role::factor1_second;
    const msg_id& invalid = factor1 ? msg::calc_factor1_second_invalid : msg::calc_factor2_second_invalid;
    bool required = ((p.rule & OPR_REQUIRED) != 0);
    o.field_column = column;
    o.field_length = length;
    operand_result out;
    int status = length > 0 ? parse_operand(rc, column, length, kind_bit(EK_FIELD), out) : PARSE_BLANK;
    if (status == PARSE_CONTINUED) {
        issue_msg(rc, msg::calc_literal_continued, out.column, out.length);
        status = parse_operand(rc, column, length, kind_bit(EK_FIELD), out, OPERAND_NO_CONTINUATION);
    }
    o.status = status;
    o.column = out.length > 0 ? out.column : column;
    o.length = out.length > 0 ? out.length : std::max(length, 1);
    o.index_status = out.index_status;
    o.index_column = out.index_column;
    o.index_length = out.index_length;
    if (status == PARSE_INVALID) {
        calc_issue_operand(rc, invalid, o);
        calc_refuse(rc, o, required);
        return;
    }
    if (status != PARSE_VALID) {
        o.status = PARSE_BLANK;
        issue_msg(rc, factor1 ? msg::calc_factor1_second_missing : msg::calc_factor2_second_missing, colon, 1);
        calc_refuse(rc, o, required);
        return;
    }
    o.entry = o.written = out.entry;
    o.index = out.index[0];
    add_operand_item(rc, o.entry, presence_bit(p.which));
    if (o.entry->kind == EK_NAMED_CONSTANT) {
        dict_entry* v = constant_value(o.entry);
        if (v == nullptr) {
            calc_issue_operand(rc, invalid, o);
            calc_refuse(rc, o, required);
            return;
        }
        o.entry = v;
    }
    dict_entry* e = o.entry;
    if ((p.rule & OPR_COLON_NUMERIC) != 0) {
        // A field defined later in the program is tested again once all
        // statements are known.
        bool numeric = e->kind == EK_NUMERIC_LITERAL || (e->kind == EK_FIELD && (!e->defined || is_numeric_field(e)));
        if (!numeric) {
            calc_issue_operand(rc, invalid, o);
            calc_refuse(rc, o, required);
            return;
        }
        if (e->kind == EK_NUMERIC_LITERAL && literal_number(e).decimals > 0) {
            calc_issue_operand(rc, msg::calc_colon_decimals, o);
            calc_refuse(rc, o, required);
            return;
        }
    } else if (e->defined && !kind_in(p.kinds, e)) {
        calc_issue_operand(rc, msg::calc_factor1_wrong_kind, o);
        calc_refuse(rc, o, required);
        return;
    }
    e->used = true;
    if (e->kind == EK_FIELD) {
        operand_place index_place{p.which, static_cast<uint16_t>(p.rule & ~OPR_NO_INDEX), p.kinds,
                                  factor1 ? factor1_messages : factor2_messages};
        check_index(rc, o, index_place);
    }
}

// Factor 1 or factor 2, with an optional second operand after a colon.
void read_factor(run_context& rc, bool factor1) {
    calc_phase_state& cs = phase(rc);
    calc_statement& st = cs.stmt;
    const op_entry& e = op_entry_at(cs.op);
    const L::calc_columns& c = calc_cols(rc);
    const col_field& field = factor1 ? c.factor1 : c.factor2;
    uint16_t rule = factor1 ? e.factor1_rule : e.factor2_rule;
    uint32_t kinds = factor1 ? e.factor1_kinds : e.factor2_kinds;
    operand_place place{factor1 ? role::factor1 : role::factor2, rule, kinds,
                        factor1 ? factor1_messages : factor2_messages};
    calc_operand& o = factor1 ? st.factor1 : st.factor2;
    int column = field.position(), length = field.width();

    bool colon_form = (rule & OPR_COLON_NUMERIC) != 0 || (factor1 && (rule & OPR_COLON_OPERAND) != 0);
    int colon = -1;
    if (colon_form) {
        colon = find_colon(rc, column, length);
        while (colon == 0) {
            issue_msg(rc, factor1 ? msg::calc_factor1_colon_first : msg::calc_factor2_colon_first, column, 1);
            ++column;
            --length;
            colon = find_colon(rc, column, length);
        }
    }
    if (colon < 0) {
        read_operand(rc, o, place, column, length, false);
        return;
    }
    (factor1 ? st.factor1_colon : st.factor2_colon) = true;
    const char* t = rc.src.stmt.text + column;
    if (t[colon - 1] == ' ' && !columns_blank(rc, column + 1, column + colon))
        issue_msg(rc, msg::name_not_left_adjusted, column + colon, 1);
    read_operand(rc, o, place, column, colon, true);
    operand_place second{factor1 ? role::factor1_second : role::factor2_second, rule, kinds, place.messages};
    read_second_operand(rc, factor1 ? st.factor1_second : st.factor2_second, second, column + colon,
                        column + colon + 1, length - colon - 1);
}

// ---------------------------------------------------------------------
// Definitions

enum class def_origin { plain, like_defn, deferred };

struct definition {
    int kind = EK_FIELD;
    uint8_t dtatype = DT_NONE;
    int32_t length = 0;
    int decimals = 0;
    uint32_t stmt = 0;         // where the name is defined
    int column = 0, width = 0;
    def_origin origin = def_origin::plain;
    const msg_id* conflict = &msg::calc_defined_differently;
};

void issue_definition(run_context& rc, const msg_id& id, const definition& d, int first, int last) {
    if (d.origin == def_origin::deferred) {
        char number[16];
        std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(d.stmt));
        clear_slots(rc);
        set_slot(rc, 1, number);
        issue_msg(rc, id, d.column, d.width, d.stmt);
        return;
    }
    issue_at(rc, id, first, last);
}

int32_t byte_length(uint8_t dtatype, int32_t length) {
    switch (dtatype) {
        case DT_NUMERIC: return length / 2 + 1;
        case DT_GRAPHIC: return length * 2;
        default: return length;
    }
}

// Defines the entry `e` (replaced when its kind must change) as `d` says;
// false when the definition fails.
bool define_name(run_context& rc, dict_entry*& e, const definition& d) {
    calc_phase_state& cs = phase(rc);
    const L::calc_columns& c = calc_cols(rc);
    int len_first = c.length.first, len_last = c.length.last;
    int dec_col = c.decimals.first;
    e = resolve_entry(e);
    auto conflict = [&] {
        cs.refused_definitions.push_back(e);
        if (d.origin == def_origin::deferred)
            issue_msg(rc, *d.conflict, d.column, d.width, d.stmt);
        else
            issue_msg(rc, *d.conflict, d.column, d.width);
        return false;
    };
    auto like = cs.likes.find(e);
    bool defined_like = like != cs.likes.end();

    if (e->defined || e->noredefine) {
        if (e->kind != d.kind) return conflict();
        if (d.kind != EK_FIELD) {
            // *PSSR, *INZSR and *ENTRY are there to be defined once.
            if (!e->defined && e->noredefine) {
                e->defined = true;
                if (e->seq == 0) {
                    e->seq = d.stmt;
                    e->def_column = static_cast<int16_t>(d.column);
                    e->def_length = static_cast<int16_t>(d.width);
                }
                return true;
            }
            return conflict();
        }
        field_body& f = e->field();
        bool same = f.dtatype == d.dtatype && f.leng == d.length && (d.dtatype != DT_NUMERIC || f.decd == d.decimals);
        if (same && f.fldtype == FLD_SCALAR) {
            if (defined_like && d.origin == def_origin::plain) return conflict();
            if (!e->defined && f.pagefield) e->defined = true;
            return true;
        }
        if (f.pagefield && !e->defined) {
            if (d.dtatype == DT_NUMERIC && d.decimals == 0) {
                f.leng = d.length;
                f.byteleng = byte_length(DT_NUMERIC, d.length);
                f.decd = 0;
                e->defined = true;
                return true;
            }
            issue_at(rc, msg::calc_page_definition, len_first, dec_col);
            return false;
        }
        return conflict();
    }

    if (defined_like && like->second.waiting && d.origin == def_origin::plain) {
        issue_msg(rc, msg::calc_like_defined_again, d.column, d.width);
    }
    if (e->kind != d.kind) e = change_kind(rc, e, d.kind);
    if (e->text().size() > 6) {
        if (d.origin == def_origin::deferred)
            issue_msg(rc, msg::calc_name_longer_than_6, d.column, d.width, d.stmt);
        else
            issue_msg(rc, msg::calc_name_longer_than_6, d.column, d.width);
    }
    e->defined = true;
    if (e->seq == 0) {
        e->seq = d.stmt;
        e->def_column = static_cast<int16_t>(d.column);
        e->def_length = static_cast<int16_t>(d.width);
    }
    if (d.kind != EK_FIELD) return true;

    field_body& f = e->field();
    bool ok = true;
    int32_t length = d.length;
    int decimals = d.decimals;
    if (length < 1) {
        if (d.origin == def_origin::deferred)
            issue_definition(rc, msg::calc_like_deferred_length, d, len_first, len_last);
        else if (d.origin == def_origin::like_defn)
            issue_at(rc, msg::calc_like_length, len_first, len_last);
        else
            issue_at(rc, msg::calc_length_invalid, len_first, len_last);
        length = 1;
        ok = false;
    }
    uint8_t intfmt = 0;
    switch (d.dtatype) {
        case DT_CHARACTER:
            decimals = 0;
            if (length > 256) {
                issue_definition(rc, msg::calc_character_too_long, d, len_first, len_last);
                length = 256;
            }
            break;
        case DT_GRAPHIC:
            intfmt = 5;
            decimals = 0;
            if (rc.opt.saaflag && length > 128) issue_definition(rc, msg::saa_long_graphic, d, len_first, len_last);
            break;
        case DT_NUMERIC:
            intfmt = 1;
            if (length > 30) {
                issue_definition(rc, msg::calc_numeric_too_long, d, len_first, len_last);
                length = 30;
            } else if (rc.opt.saaflag && length > 15 && d.origin == def_origin::plain) {
                issue_at(rc, msg::saa_long_numeric, len_first, len_last);
            }
            if (decimals > length) {
                if (d.origin == def_origin::plain)
                    issue_at(rc, msg::calc_decimals_beyond_length, dec_col, dec_col);
                else
                    issue_definition(rc, msg::calc_like_decimals_beyond_length, d, len_first, len_last);
                decimals = length;
            }
            break;
        default: break;
    }
    f.fldtype = FLD_SCALAR;
    f.dtatype = d.dtatype;
    f.intfmt = intfmt;
    f.leng = length;
    f.byteleng = byte_length(d.dtatype, length);
    f.decd = static_cast<uint8_t>(std::max(decimals, 0));
    define_waiters(rc, e, f.dtatype, f.leng, f.decd);
    return ok;
}

// Defines in turn every field waiting to be defined like `model`.
void define_waiters(run_context& rc, dict_entry* model, uint8_t dtatype, int32_t length, int decimals) {
    calc_phase_state& cs = phase(rc);
    if (cs.waiting.empty()) return;
    auto it = cs.waiting.find(model);
    if (it == cs.waiting.end()) return;
    guard_stack_depth(rc);
    std::vector<dict_entry*> fields = std::move(it->second);
    cs.waiting.erase(it);
    for (dict_entry* w : fields) {
        w = resolve_entry(w);
        auto like = cs.likes.find(w);
        if (like == cs.likes.end() || !like->second.waiting) continue;
        like->second.waiting = false;
        if (w->error || w->defined || w->kind != EK_FIELD) continue;
        definition d;
        d.dtatype = dtatype;
        d.length = length + like->second.adjust;
        d.decimals = decimals;
        d.stmt = like->second.stmt;
        d.column = like->second.column;
        d.width = like->second.length;
        d.origin = def_origin::deferred;
        define_name(rc, w, d);
    }
}

const msg_id& label_conflict(int op) {
    switch (op) {
        case OPC_BEGSR: return msg::calc_subroutine_defined_twice;
        case OPC_PLIST: return msg::calc_plist_defined_twice;
        case OPC_TAG: return msg::calc_tag_defined_twice;
        default: return msg::calc_label_defined_twice;
    }
}

bool define_label(run_context& rc, calc_operand& o, int kind) {
    definition d;
    d.kind = kind;
    d.stmt = rc.src.stmt.stmt_no;
    d.column = o.column;
    d.width = o.length;
    d.conflict = &label_conflict(phase(rc).op);
    dict_entry* e = o.entry;
    bool ok = define_name(rc, e, d);
    o.entry = e;
    if (!ok) calc_refuse(rc, o, true);
    return ok;
}

// ---------------------------------------------------------------------
// The result field

void read_extender(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    const L::calc_columns& c = calc_cols(rc);
    const op_entry& e = op_entry_at(cs.op);
    col_value v = check_field(rc, c.extender);
    if (!v.valid() || v.index == 0) return;
    char x = " HPN"[v.index];
    bool ok = (x == 'H' && e.has(OPF_HALF_ADJUST)) || (x == 'N' && e.has(OPF_NO_LOCK)) || (x == 'P' && e.has(OPF_PAD));
    if (!ok) {
        issue_at(rc, msg::calc_extender_not_allowed, c.extender);
        return;
    }
    cs.stmt.extender = x == 'H' ? 1u : x == 'N' ? 2u : 4u;
    add_presence(rc, CP_EXTENDER);
}

dict_entry* unnamed_plist(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    if (cs.unnamed_plist == nullptr) {
        cs.unnamed_plist = dict_find_or_add(rc, "", 0, EK_PLIST);
        cs.unnamed_plist->defined = true;
        cs.unnamed_plist->seq = rc.src.stmt.stmt_no;
    }
    return cs.unnamed_plist;
}

dict_entry* do_work_field(run_context& rc) {
    dict_entry* w = dict_find_or_add(rc, "", 0, EK_FIELD);
    w->defined = true;
    w->used = true;
    w->seq = rc.src.stmt.stmt_no;
    field_body& f = w->field();
    f.autofield = true;
    f.dtatype = DT_NUMERIC;
    f.intfmt = 1;
    f.leng = 30;
    f.byteleng = 16;
    f.decd = 0;
    return w;
}

void read_result(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    calc_statement& st = cs.stmt;
    const op_entry& e = op_entry_at(cs.op);
    const L::calc_columns& c = calc_cols(rc);
    operand_place place{role::result, e.result_rule, e.result_kinds, result_messages};
    bool defines = (e.result_rule & OPR_DEFINES) != 0;
    bool required = (e.result_rule & OPR_REQUIRED) != 0;

    // Length and decimal positions.
    bool length_blank = field_blank(rc, c.length), decimals_blank = field_blank(rc, c.decimals);
    bool length_invalid = false;
    if (defines) {
        if (!length_blank) {
            col_value v = check_field(rc, c.length);
            st.length_given = v.valid();
            st.length = v.number;
            length_invalid = v.invalid();
        }
        if (!decimals_blank) {
            col_value v = check_field(rc, c.decimals);
            st.decimals_given = true;
            st.decimals = v.valid() ? v.number : 0;
        }
    } else {
        if (!length_blank) issue_at(rc, msg::calc_length_not_allowed, c.length);
        if (!decimals_blank) issue_at(rc, msg::calc_decimals_not_allowed, c.decimals);
    }
    read_extender(rc);

    calc_operand& o = st.result;
    read_operand(rc, o, place, c.result.position(), c.result.width(), false);
    if (o.status == PARSE_BLANK) {
        if (!required) {
            if (defines && !length_blank) issue_at(rc, msg::calc_length_not_allowed, c.length);
            if (defines && !decimals_blank) issue_at(rc, msg::calc_decimals_not_allowed, c.decimals);
            if ((st.extender & 5u) != 0) issue_at(rc, msg::calc_extender_without_result, c.extender);
        }
        if (cs.op == OPC_CALL) {
            o.entry = unnamed_plist(rc);
            add_operand_item(rc, o.entry, CP_RESULT);
        } else if (cs.op == OPC_DO) {
            o.entry = do_work_field(rc);
            add_operand_item(rc, o.entry, CP_RESULT);
            if (st.factor1.blank() && st.factor2.blank() && cs.depth > 0 && cs.depth <= calc_max_groups &&
                cs.pushed) {
                calc_group& g = cs.groups[static_cast<std::size_t>(cs.depth - 1)];
                g.no_limits = true;
                g.counter = o.entry;
            }
        }
        return;
    }
    if (o.entry == nullptr) return;
    if (defines && st.length_given && !o.error) {
        definition d;
        d.dtatype = st.decimals_given ? DT_NUMERIC : DT_CHARACTER;
        d.length = st.length;
        d.decimals = st.decimals;
        d.stmt = rc.src.stmt.stmt_no;
        d.column = o.column;
        d.width = o.length;
        dict_entry* entry = o.entry;
        if (define_name(rc, entry, d)) {
            calc_op_item(rc).errors |= CE_RESULT_DEFINED_HERE;
        } else if (entry->kind != EK_FIELD) {
            calc_refuse(rc, o, true);
        }
        o.entry = entry;
    } else if (defines && !st.length_given && !length_invalid && st.decimals_given && !o.error) {
        issue_at(rc, msg::calc_decimals_without_length, c.decimals);
    }
    o.entry->used = true;
}

// The result of *LIKE DEFN: a field defined like factor 2.
void read_like_result(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    calc_statement& st = cs.stmt;
    const L::calc_columns& c = calc_cols(rc);
    calc_operand& o = st.result;

    // The length adjustment: a sign and a number, right-adjusted.
    int32_t adjust = 0;
    bool adjust_given = !field_blank(rc, c.length);
    if (adjust_given) {
        std::string_view text = field_text(rc, c.length);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        int sign = 0;
        if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
            sign = text.front() == '+' ? 1 : 2;
            text.remove_prefix(1);
        }
        bool number = !text.empty();
        int32_t value = 0;
        for (char ch : text) {
            if (ch < '0' || ch > '9') number = false;
            else value = value * 10 + (ch - '0');
        }
        if (number) {
            if (sign == 0 || value == 0)
                issue_at(rc, msg::calc_like_length, c.length);
            else
                adjust = sign == 2 ? -value : value;
        }
    }
    if (!field_blank(rc, c.decimals)) issue_at(rc, msg::calc_decimals_not_allowed, c.decimals);
    if (!field_blank(rc, c.extender)) issue_at(rc, msg::calc_extender_not_allowed, c.extender);

    operand_result out;
    int status = parse_operand(rc, c.result.position(), c.result.width(), kind_bit(EK_FIELD), out);
    o.status = status;
    o.column = out.length > 0 ? out.column : c.result.position();
    o.length = out.length > 0 ? out.length : c.result.width();
    o.index_status = out.index_status;
    o.index_column = out.index_column;
    o.index_length = out.index_length;
    if (status == PARSE_CONTINUED || status == PARSE_INVALID) {
        calc_issue_operand(rc, msg::calc_result_invalid_required, o);
        calc_refuse(rc, o, true);
        return;
    }
    if (status != PARSE_VALID) {
        o.status = PARSE_BLANK;
        issue_at(rc, msg::calc_result_missing, c.result);
        calc_refuse(rc, o, true);
        if (adjust_given) issue_at(rc, msg::calc_length_not_allowed, c.length);
        return;
    }
    dict_entry* r = o.entry = o.written = out.entry;
    o.index = out.index[0];
    add_operand_item(rc, r, CP_RESULT);
    if (r->defined) {
        field_body* f = r->field_if();
        const msg_id* stop = nullptr;
        if (f != nullptr && f->fldtype == FLD_SCALAR && f->dateword) {
            calc_issue_operand(rc, msg::calc_field_not_changeable, o);
        } else if (f != nullptr && f->fldtype == FLD_ARRAY) {
            stop = o.index_status == INDEX_GIVEN ? &msg::calc_like_array_element : &msg::calc_result_whole_array;
        } else if (f != nullptr && f->fldtype == FLD_TABLE) {
            stop = &msg::calc_table_not_allowed;
        } else if (f != nullptr && f->fldtype == FLD_DATA_STRUCTURE) {
            stop = &msg::calc_data_structure_not_allowed;
        } else if (f == nullptr) {
            stop = &msg::calc_defined_differently;
        }
        if (stop != nullptr) {
            calc_issue_operand(rc, *stop, o);
            calc_refuse(rc, o, true);
            return;
        }
    }
    if (o.index_status == INDEX_GIVEN || o.index_status == INDEX_INVALID) {
        calc_issue_index(rc, msg::calc_index_needs_array, o);
        calc_refuse_index(rc, o, true);
    }
    if (r->kind == EK_RECORD && !r->defined) o.entry = r = change_kind(rc, r, EK_FIELD);
    if (r->kind != EK_FIELD) {
        calc_issue_operand(rc, msg::calc_defined_differently, o);
        calc_refuse(rc, o, true);
        return;
    }
    if (cs.likes.count(r) != 0) {
        calc_issue_operand(rc, msg::calc_like_defined_again, o);
        calc_refuse(rc, o, true);
        return;
    }
    r->used = true;

    dict_entry* model = st.factor2.entry;
    if (model != nullptr && model->kind == EK_FIELD && !st.factor2.error && model != r) {
        field_body& mf = model->field();
        if (model->defined || mf.indicator) {
            uint8_t dtatype = model->defined ? mf.dtatype : uint8_t{DT_CHARACTER};
            int32_t mlength = model->defined ? mf.leng : 1;
            int mdecimals = model->defined ? mf.decd : 0;
            int32_t length = mlength + adjust;
            if (length < 1) {
                issue_at(rc, msg::calc_like_length, c.length);
                length = mlength;
            }
            definition d;
            d.dtatype = dtatype;
            d.length = length;
            d.decimals = mdecimals;
            d.stmt = rc.src.stmt.stmt_no;
            d.column = o.column;
            d.width = o.length;
            d.origin = def_origin::like_defn;
            dict_entry* entry = r;
            define_name(rc, entry, d);
            o.entry = entry;
            like_definition like;
            like.model = model;
            like.adjust = adjust;
            like.dtatype = dtatype;
            like.stmt = d.stmt;
            like.column = static_cast<int16_t>(o.column);
            like.length = static_cast<int16_t>(o.length);
            cs.likes[entry] = like;
        } else {
            // A model defined later: circular when it waits, directly or
            // through its own model, on this field.
            std::vector<dict_entry*> chain;
            dict_entry* m = model;
            bool circular = false;
            for (std::size_t steps = 0; steps <= cs.likes.size(); ++steps) {
                auto it = cs.likes.find(m);
                if (it == cs.likes.end() || !it->second.waiting) break;
                chain.push_back(m);
                m = resolve_entry(it->second.model);
                if (m == r) {
                    circular = true;
                    break;
                }
            }
            if (circular) {
                clear_slots(rc);
                set_slot(rc, 1, r->text());
                calc_issue_operand(rc, msg::calc_like_circular, o);
                calc_refuse(rc, o, true);
                r->error = true;
                for (dict_entry* f : chain) {
                    f->error = true;
                    const like_definition& fl = cs.likes[f];
                    clear_slots(rc);
                    set_slot(rc, 1, f->text());
                    issue_msg(rc, msg::calc_like_chain_circular, fl.column, fl.length, fl.stmt);
                }
            } else {
                like_definition like;
                like.model = model;
                like.adjust = adjust;
                like.dtatype = mf.dtatype;
                like.waiting = true;
                like.stmt = rc.src.stmt.stmt_no;
                like.column = static_cast<int16_t>(o.column);
                like.length = static_cast<int16_t>(o.length);
                cs.likes[r] = like;
                cs.waiting[model].push_back(r);
            }
        }
    }
    calc_op_item(rc).errors |= CE_RESULT_DEFINED_HERE;
}

// ---------------------------------------------------------------------
// Indicators

void read_conditioning(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    calc_statement& st = cs.stmt;
    const op_entry& e = op_entry_at(cs.op);
    const L::calc_columns& c = calc_cols(rc);
    int found = 0, accepted = 0;
    for (int i = 0; i < 3; ++i) {
        col_value n = check_field(rc, c.negate[i]);
        bool negated = n.valid() && n.index == 1;
        const col_field& f = c.indicator[i];
        int row = 0;
        int status = parse_indicator(rc, f.position(), row);
        if (status == PARSE_BLANK) {
            if (negated) issue_at(rc, msg::calc_n_without_indicator, c.negate[i]);
            continue;
        }
        if (status != PARSE_VALID) {
            issue_at(rc, msg::calc_conditioning_invalid, f);
            continue;
        }
        ++found;
        calc_condition_item item;
        item.negated = negated;
        item.row = static_cast<uint8_t>(row);
        const indicator_row& r = rc.dict.indicators[static_cast<std::size_t>(row)];
        if (e.cond_rule != COND_ALLOWED) {
            issue_at(rc, msg::calc_conditioning_not_allowed, f);
            item.refused = true;
        } else if ((r.usage & usage_conditioning) == 0) {
            issue_at(rc, msg::calc_indicator_not_conditioning, f);
            item.refused = true;
        }
        calc_add_item(rc, item);
        if (!item.refused) {
            st.conditions[accepted++] = static_cast<uint8_t>(row);
            if (r.entry != nullptr) resolve_entry(r.entry)->used = true;
        }
    }
    if (is_and_or_level(st.level) && found == 0) {
        issue_at(rc, msg::calc_and_or_needs_indicator, c.conditioning_first(), c.conditioning_last());
        calc_statement_error(rc);
    }
}

void read_resulting(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    calc_statement& st = cs.stmt;
    const op_entry& e = op_entry_at(cs.op);
    const L::calc_columns& c = calc_cols(rc);
    struct slot {
        const col_field& field;
        uint8_t rule;
        int& row;
        bool& refused;
        uint32_t bit;
        const msg_id* required_msg;
    };
    slot slots[3] = {
        {c.hi, e.hi_rule, st.hi, st.hi_refused, CE_HI, &msg::calc_hi_required},
        {c.lo, e.lo_rule, st.lo, st.lo_refused, CE_LO, nullptr},
        {c.eq, e.eq_rule, st.eq, st.eq_refused, CE_EQ, &msg::calc_eq_required},
    };
    int given = 0, valid = 0;
    for (slot& s : slots) {
        int row = 0;
        int status = parse_indicator(rc, s.field.position(), row);
        if (status == PARSE_INVALID) {
            issue_at(rc, msg::calc_resulting_invalid, s.field);
            if (s.rule == IND_REQUIRED) calc_statement_error(rc);
            continue;
        }
        if (status == PARSE_BLANK) {
            if (s.rule == IND_REQUIRED && s.required_msg != nullptr) {
                issue_at(rc, *s.required_msg, s.field);
                calc_statement_error(rc);
            }
            continue;
        }
        ++given;
        s.row = row;
        const indicator_row& r = rc.dict.indicators[static_cast<std::size_t>(row)];
        dict_entry* ie = r.entry != nullptr ? resolve_entry(r.entry) : nullptr;
        if (ie != nullptr && ie->seq == 0) {
            ie->seq = rc.src.stmt.stmt_no;
            ie->def_column = static_cast<int16_t>(s.field.position());
            ie->def_length = 2;
            define_waiters(rc, ie, DT_CHARACTER, 1, 0);
        }
        const msg_id* refuse = nullptr;
        if (s.rule == IND_NOT_ALLOWED)
            refuse = &msg::calc_resulting_not_allowed;
        else if ((r.usage & usage_resulting) == 0)
            refuse = &msg::calc_indicator_not_resulting;
        else if (r.cls == indicator_class_function_key && cs.op != OPC_SETOF)
            refuse = &msg::calc_function_key_resulting;
        if (refuse != nullptr) {
            issue_at(rc, *refuse, s.field);
            s.refused = true;
            calc_op_item(rc).errors |= s.bit;
            continue;
        }
        ++valid;
        if (!cs.lr_set) cs.lr_set = ie != nullptr && ie == cs.level_indicator;
    }
    if (given > 0) {
        calc_add_item(rc, calc_resulting_item{static_cast<uint8_t>(st.hi), static_cast<uint8_t>(st.lo),
                                              static_cast<uint8_t>(st.eq)});
        add_presence(rc, CP_RESULTING_INDICATORS);
    }
    if (e.has(OPF_NEEDS_INDICATOR) && valid == 0) {
        issue_at(rc, msg::calc_resulting_needed, c.resulting_first(), c.resulting_last());
        calc_statement_error(rc);
    }
}

void refuse_all_resulting(run_context& rc) {
    calc_statement& st = phase(rc).stmt;
    st.hi_refused = st.hi != 0 || st.hi_refused;
    st.lo_refused = st.lo != 0 || st.lo_refused;
    st.eq_refused = st.eq != 0 || st.eq_refused;
    calc_op_item(rc).errors |= CE_RESULTING;
    calc_statement_error(rc);
}

bool valid_indicator(int row, bool refused) { return row != 0 && !refused; }

void factor_relations(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    calc_statement& st = cs.stmt;
    const op_entry& e = op_entry_at(cs.op);
    if (e.has(OPF_FACTOR_PAIR) && (e.factor1_rule & OPR_REQUIRED) == 0 && (e.factor2_rule & OPR_REQUIRED) == 0) {
        if (st.factor1.blank() && st.factor2.given()) {
            calc_issue_operand(rc, msg::calc_factor1_needs_factor2, st.factor2);
            calc_refuse(rc, st.factor2, false);
        } else if (st.factor1.given() && st.factor2.blank()) {
            calc_issue_operand(rc, msg::calc_factor2_needs_factor1, st.factor1);
            calc_refuse(rc, st.factor1, false);
        }
    }
    if (e.has(OPF_ARRAY_SHAPE)) {
        int result = st.result.error ? 0 : st.result.whole_dims;
        auto check = [&](calc_operand& o, const msg_id& id, bool required) {
            if (o.error || o.whole_dims == 0) return;
            if (result == 0 || o.whole_dims != result) {
                if (result != 0) std::printf("GROFSC (scfactsrel) : Wrong message - new msg needed\n");
                calc_issue_operand(rc, id, o);
                calc_refuse(rc, o, required);
            }
        };
        check(st.factor1, msg::calc_factor1_array_shape, (e.factor1_rule & OPR_REQUIRED) != 0);
        check(st.factor2, msg::calc_factor2_array_shape, (e.factor2_rule & OPR_REQUIRED) != 0);
    }
}

void indicator_relations(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    calc_statement& st = cs.stmt;
    const op_entry& e = op_entry_at(cs.op);
    const L::calc_columns& c = calc_cols(rc);
    bool any = valid_indicator(st.hi, st.hi_refused) || valid_indicator(st.lo, st.lo_refused) ||
               valid_indicator(st.eq, st.eq_refused);
    if (e.has(OPF_BRANCH) && !any && (st.result.blank() || st.result.error || st.result.status == 0)) {
        issue_at(rc, msg::calc_branch_needs_target, c.resulting_first(), c.resulting_last());
        refuse_all_resulting(rc);
    }
    if (e.has(OPF_CASE_BLANK) && any && (st.factor1.blank() || st.factor2.blank())) {
        issue_at(rc, msg::calc_cas_indicators_need_factors, c.resulting_first(), c.resulting_last());
        refuse_all_resulting(rc);
    }
    if (e.has(OPF_LOOKUP) && st.hi != 0 && st.lo != 0) {
        issue_at(rc, msg::calc_lokup_high_and_low, c.hi);
        st.hi_refused = true;
        calc_op_item(rc).errors |= CE_HI;
        calc_statement_error(rc);
    }
    any = valid_indicator(st.hi, st.hi_refused) || valid_indicator(st.lo, st.lo_refused) ||
          valid_indicator(st.eq, st.eq_refused);
    if (e.has(OPF_ARRAY_RESULT_NO_IND) && any && st.result.whole_dims > 0 && !st.result.error) {
        issue_at(rc, msg::calc_whole_array_indicators, c.resulting_first(), c.resulting_last());
        refuse_all_resulting(rc);
    }
    for (auto [row, refused] : {std::pair{st.hi, st.hi_refused}, std::pair{st.lo, st.lo_refused},
                                std::pair{st.eq, st.eq_refused}}) {
        if (!valid_indicator(row, refused)) continue;
        const indicator_row& r = rc.dict.indicators[static_cast<std::size_t>(row)];
        if (r.entry != nullptr) resolve_entry(r.entry)->defined = true;
    }
}

// ---------------------------------------------------------------------
// The checks of a statement with a valid or blank operation

void subroutine_section_check(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    if (cs.section == CSUBROUTINE && !cs.in_subroutine && !op_entry_at(cs.op).has(OPF_DECLARATIVE)) {
        calc_issue_op(rc, msg::calc_outside_subroutine);
        calc_statement_error(rc);
    }
}

void control_level(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    calc_statement& st = cs.stmt;
    const op_entry& e = op_entry_at(cs.op);
    const L::calc_columns& c = calc_cols(rc);
    bool total = cs.section == CTOTAL;
    auto set_level = [&](uint8_t code) {
        st.level = code;
        if (total) cs.level = code;
    };

    if (cs.previous_op == OPC_BLANK) {
        if (is_and_or_level(st.level)) {
            ++cs.and_or_count;
            if (cs.and_or_count == 7 && cs.op == OPC_BLANK) issue_at(rc, msg::calc_too_many_and_or, c.level);
        } else if (!st.level_invalid) {
            cs.and_or_count = 0;
        }
    } else if (is_and_or_level(st.level)) {
        if (st.level_invalid) {
            set_level(cs.previous_level);
        } else {
            issue_at(rc, msg::calc_and_or_after_operation, c.level);
            cs.and_or_count = 0;
            set_level(total ? LVL_L0 : LVL_BLANK);
        }
    } else {
        cs.and_or_count = 0;
    }

    if ((cs.op == OPC_BEGSR || cs.op == OPC_ENDSR) && is_total_level(st.level)) {
        issue_at(rc, msg::calc_level_in_subroutine, c.level);
        set_level(LVL_BLANK);
    }
    if (total) {
        if (e.has(OPF_AND_OR) && st.level != cs.previous_level) {
            issue_at(rc, msg::calc_and_or_level, c.level);
            set_level(cs.previous_level);
        } else if (st.level == LVL_BLANK && !e.has(OPF_AND_OR) && !e.has(OPF_NO_LEVEL)) {
            issue_at(rc, msg::calc_level_missing_in_total, c.level);
            set_level(LVL_L0);
        }
    }
    if (cs.section == CSUBROUTINE) {
        if (is_total_level(st.level)) {
            issue_at(rc, msg::calc_level_in_subroutine, c.level);
            set_level(LVL_BLANK);
        }
    } else if (st.level == LVL_SR) {
        issue_at(rc, msg::calc_level_invalid, c.level);
        set_level(LVL_BLANK);
    }

    calc_record& r = cs.record;
    r.section = cs.section;
    r.level = st.level;
    if (total) {
        const op_entry& prev = op_entry_at(cs.previous_op);
        if (st.level == cs.previous_level && !cs.lr_set && !is_and_or_level(st.level) &&
            !prev.has(OPF_GROUP_END))
            r.level = CALC_LEVEL_CONTINUES;
        cs.lr_set = false;
        int row = 0;
        cs.level_indicator = nullptr;
        if (parse_indicator(rc, c.level.position(), row) == PARSE_VALID) {
            const indicator_row& ir = rc.dict.indicators[static_cast<std::size_t>(row)];
            if (ir.entry != nullptr) {
                cs.level_indicator = resolve_entry(ir.entry);
                cs.level_indicator->used = true;
            }
        }
    }
}

void operation_checks(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    calc_statement& st = cs.stmt;

    subroutine_section_check(rc);
    control_level(rc);
    read_conditioning(rc);

    cs.operation_item = cs.record.items.size();
    calc_add_item(rc, calc_operation_item{cs.op, 0, 0});

    read_factor(rc, true);
    if (cs.op == OPC_DEFN && !st.factor1.error) {
        if (st.factor1.blank()) {
            issue_at(rc, msg::calc_defn_factor1_missing, calc_cols(rc).factor1);
            calc_refuse(rc, st.factor1, true);
        } else if (st.factor1.entry != nullptr && st.factor1.entry->kind == EK_SPECIAL_WORD &&
                   st.factor1.entry->special_word().spwtype == SPW_LIKE) {
            cs.op = OPC_DEFN_LIKE;
            calc_op_item(rc).op = OPC_DEFN_LIKE;
        }
    }
    bool defn = cs.op == OPC_DEFN || cs.op == OPC_DEFN_LIKE;
    if (defn && st.factor1.error) return;

    if (cs.op == OPC_DEFN) {
        // Factor 2 names the data area on the host unless it is a "*" word.
        const col_field& f2 = calc_cols(rc).factor2;
        std::string_view text = field_text(rc, f2);
        std::size_t first = text.find_first_not_of(' ');
        if (first != std::string_view::npos && text[first] == '*') read_factor(rc, false);
    } else {
        read_factor(rc, false);
    }
    if (cs.op == OPC_DEFN_LIKE)
        read_like_result(rc);
    else
        read_result(rc);
    read_resulting(rc);
    factor_relations(rc);
    indicator_relations(rc);
    check_calc_operation(rc);
}

// ---------------------------------------------------------------------
// The end of the phase

void end_of_phase(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    if (cs.statements == 0) return;
    uint32_t last = cs.stmt_no;
    // The last statement is no longer the current one: these messages go
    // with its number.
    auto at_last_op = [&](const msg_id& id) {
        clear_slots(rc);
        issue_msg(rc, id, cs.op_column, L::calc_operation_width, last);
    };
    if (cs.op == OPC_BLANK && !cs.error && !cs.stmt.level_invalid) {
        clear_slots(rc);
        issue_msg(rc, msg::calc_conditioning_line_dangling, 0, 0, last);
        calc_append_record(rc, OPC_INVALID, true, last);
    } else if (cs.op == OPC_PLIST) {
        at_last_op(msg::calc_plist_without_parm);
    } else if (cs.op == OPC_KLIST) {
        at_last_op(msg::calc_klist_without_kfld);
    }
    while (cs.depth > 0) {
        const calc_group& g = cs.groups[static_cast<std::size_t>(cs.depth - 1)];
        clear_slots(rc);
        set_slot(rc, 1, op_name(g.op));
        issue_msg(rc, msg::calc_group_not_ended, 0, 0, last);
        --cs.depth;
        calc_append_record(rc, OPC_END, cs.overflowed, last);
    }
    if (cs.in_subroutine) {
        clear_slots(rc);
        if (cs.subroutine != nullptr) set_slot(rc, 1, cs.subroutine->text());
        issue_msg(rc, msg::calc_subroutine_not_ended, 0, 0, last);
        calc_append_record(rc, OPC_ENDSR, false, last);
        cs.in_subroutine = false;
    }
    cs.subroutine = nullptr;
    // PAGE words that are used but never defined: fields defined like them
    // take the PAGE word's own attributes.
    for (dict_entry* p : rc.dict.page_slots) {
        if (p == nullptr) continue;
        p = resolve_entry(p);
        if (p->used && !p->defined) define_waiters(rc, p, DT_NUMERIC, 4, 0);
    }
}

}  // namespace

// ---------------------------------------------------------------------
// Shared helpers

void define_remaining_likes(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    std::vector<dict_entry*> models;
    for (const auto& w : cs.waiting) models.push_back(const_cast<dict_entry*>(w.first));
    for (dict_entry* m : models) {
        dict_entry* model = resolve_entry(m);
        if (model->kind != EK_FIELD || !model->defined) continue;
        const field_body& f = model->field();
        define_waiters(rc, m, f.dtatype, f.leng, f.decd);
    }
}

const layout::calc_columns& calc_cols(const run_context& rc) {
    return phase(rc).indent ? layout::calc_indented : layout::calc_standard;
}

int calc_op_column(const run_context& rc) {
    return calc_cols(rc).operation.position() + phase(rc).indent_width;
}

void calc_issue_op(run_context& rc, const msg_id& id) {
    issue_msg(rc, id, calc_op_column(rc), L::calc_operation_width);
}

void calc_issue_operand(run_context& rc, const msg_id& id, const calc_operand& o) {
    int column = o.length > 0 ? o.column : o.field_column;
    int length = o.length > 0 ? o.length : o.field_length;
    issue_msg(rc, id, column, length);
}

void calc_issue_index(run_context& rc, const msg_id& id, const calc_operand& o) {
    if (o.index_length > 0)
        issue_msg(rc, id, o.index_column, o.index_length);
    else
        calc_issue_operand(rc, id, o);
}

calc_operation_item& calc_op_item(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    // Without a record (or when its operation item was dropped) the bits
    // go to a spare item of the run.
    if (cs.record_open && cs.operation_item < cs.record.items.size()) {
        calc_item& item = cs.record.items[cs.operation_item];
        if (auto* op = std::get_if<calc_operation_item>(&item)) return *op;
    }
    cs.spare_item = calc_operation_item{};
    return cs.spare_item;
}

void calc_statement_error(run_context& rc) { phase(rc).error = true; }

uint32_t calc_error_bit(const run_context& rc, const calc_operand& o) {
    switch (role_of(rc, o)) {
        case role::factor1: return CE_FACTOR1;
        case role::factor1_second: return CE_FACTOR1_SECOND;
        case role::factor2: return CE_FACTOR2;
        case role::factor2_second: return CE_FACTOR2_SECOND;
        case role::result: return CE_RESULT;
    }
    return 0;
}

uint32_t calc_index_error_bit(const run_context& rc, const calc_operand& o) { return calc_error_bit(rc, o) << 1; }

bool maybe_of_missing_description(const run_context& rc, const dict_entry* e) {
    if (!rc.specs.description_missing || e == nullptr || e->defined) return false;
    return e->kind == EK_RECORD || e->kind == EK_FILE || e->kind == EK_FIELD || e->kind == EK_UNKNOWN;
}

void calc_refuse(run_context& rc, calc_operand& o, bool statement) {
    o.error = true;
    calc_op_item(rc).errors |= calc_error_bit(rc, o);
    if (statement) calc_statement_error(rc);
}

void calc_refuse_index(run_context& rc, calc_operand& o, bool statement) {
    o.index_error = true;
    calc_op_item(rc).errors |= calc_index_error_bit(rc, o);
    if (statement) calc_statement_error(rc);
}

void calc_add_item(run_context& rc, const calc_item& item) {
    calc_phase_state& cs = phase(rc);
    if (cs.record_open) cs.record.add(item);
}

void calc_append_record(run_context& rc, int op, bool error, uint32_t stmt) {
    calc_phase_state& cs = phase(rc);
    calc_record r;
    r.stmt = stmt;
    r.error = error ? 1 : 0;
    r.section = cs.section;
    r.level = cs.stmt.level;
    r.add(calc_operation_item{static_cast<uint16_t>(op), 0, 0});
    it_append(rc, rc.it.calc, std::move(r));
}

numeric_value literal_number(const dict_entry* e) {
    numeric_value v;
    if (e == nullptr || e->kind != EK_NUMERIC_LITERAL) return v;
    v.valid = true;
    std::string_view t = e->text();
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) v.negative = t[i++] == '-';
    bool point = false;
    bool all_zero = true;
    for (; i < t.size(); ++i) {
        char ch = t[i];
        if (ch < '0' || ch > '9') {
            point = true;
            continue;
        }
        ++v.digits;
        if (ch != '0') all_zero = false;
        if (point) {
            ++v.decimals;
            if (ch != '0') v.fraction = true;
        } else if (v.whole < 1000000000000LL) {
            v.whole = v.whole * 10 + (ch - '0');
        }
    }
    v.zero = all_zero;
    if (all_zero) v.negative = false;
    return v;
}

std::string_view literal_value(const dict_entry* e) {
    if (e == nullptr) return {};
    std::string_view t = e->text();
    std::size_t q = t.find('\'');
    if (q == std::string_view::npos || t.size() < q + 2) return {};
    return t.substr(q + 1, t.size() - q - 2);
}

namespace {
const field_body* defined_field(const dict_entry* e) {
    if (e == nullptr || !e->defined || e->kind != EK_FIELD) return nullptr;
    return std::get_if<field_body>(&e->body);
}
}  // namespace

bool is_field(const dict_entry* e) { return e != nullptr && e->kind == EK_FIELD; }
bool is_array(const dict_entry* e) {
    const field_body* f = defined_field(e);
    return f != nullptr && f->fldtype == FLD_ARRAY;
}
bool is_table(const dict_entry* e) {
    const field_body* f = defined_field(e);
    return f != nullptr && f->fldtype == FLD_TABLE;
}
bool is_data_structure(const dict_entry* e) {
    const field_body* f = defined_field(e);
    return f != nullptr && f->fldtype == FLD_DATA_STRUCTURE;
}
bool is_numeric_field(const dict_entry* e) {
    const field_body* f = defined_field(e);
    return f != nullptr && f->dtatype == DT_NUMERIC;
}
int array_elements(const dict_entry* e) {
    const field_body* f = defined_field(e);
    if (f == nullptr || f->array == nullptr || (f->fldtype != FLD_ARRAY && f->fldtype != FLD_TABLE)) return 0;
    return f->array->elems[0];
}

dict_entry* file_of(dict_entry* e) {
    if (e == nullptr) return nullptr;
    e = resolve_entry(e);
    if (e->kind == EK_FILE) return e;
    if (e->kind == EK_RECORD && e->record().file != nullptr) return resolve_entry(e->record().file);
    return nullptr;
}

// ---------------------------------------------------------------------
// The phase

void scan_calc_statement(statement_frame& s) {
    run_context& rc = s.rc();
    calc_phase_state& cs = phase(rc);

    cs.previous_op = cs.op;
    cs.previous_error = cs.error;
    cs.previous_stmt = cs.stmt_no;
    cs.error = false;
    cs.stmt_no = s.number();
    cs.indent_width = 0;
    cs.stmt = calc_statement{};
    cs.record_open = false;
    cs.mismatched_end = false;
    cs.pushed = false;
    cs.closed_valid = false;

    op_found found = op_lookup(s.cols(28, 32));
    cs.op = static_cast<uint16_t>(found.index);
    cs.stmt.op = cs.op;

    sequence_and_section(rc);
    std::string marker = nesting(rc);
    if (cs.indent) indent_line(rc);
    list_line(s, marker);
    issue_held(rc);
    cs.op_column = calc_op_column(rc);

    calc_statement& st = cs.stmt;
    const L::calc_columns& c = calc_cols(rc);
    if (st.level_invalid) issue_at(rc, msg::calc_level_invalid, c.level);

    if (cs.op == OPC_BLANK && columns_blank(rc, c.conditioning_first(), c.conditioning_last())) {
        subroutine_section_check(rc);
        if (!cs.error) issue_msg(rc, msg::calc_line_empty, 0, 0);
        cs.error = true;
        return;
    }
    int end_first = calc_op_column(rc) + 4;  // the last two columns of the operation, 1-based
    if (found.end_suffix && !cs.unmatched_end)
        issue_at(rc, msg::calc_end_suffix, end_first, end_first + 1);
    else if (cs.mismatched_end)
        issue_at(rc, msg::calc_end_mismatch, end_first, end_first + 1);

    if (cs.op == OPC_INVALID) {
        subroutine_section_check(rc);
        calc_issue_op(rc, msg::calc_operation_invalid);
        cs.error = true;
        return;
    }

    start_record(rc, cs.stmt_no);
    cs.record_open = true;
    operation_checks(rc);
    if (op_is_input(cs.op) && !cs.error) cs.lr_set = true;
    cs.record.error = cs.error ? 1 : 0;
    cs.record_open = false;
    it_append(rc, rc.it.calc, cs.record);
}

void scan_calc_specs(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    cs.indent = !rc.opt.indent.empty();
    cs.statements = 0;
    cs.active = true;
    message_state& m = rc.msg;
    m.indent_a = L::calc_standard.operation.position();
    m.indent_b = L::calc_indented.factor2.position();
    // The columns of indented lines are mapped back for the messages of
    // calculation statements only (not for the comments and directives
    // between them).
    auto indented_columns = [&](bool on) {
        m.indent_active = on && cs.indent;
        m.listing_shift = on && cs.indent ? L::calc_indent_room : 0;
    };
    scan_statements(rc, "C", [&](statement_frame& s) {
        ++cs.statements;
        indented_columns(true);
        scan_calc_statement(s);
        indented_columns(false);
    });
    if (trace_on(rc, "TRACE")) {
        std::printf("TRACE C scan complete: number of C specs in input %4d\n", static_cast<int>(cs.statements));
        std::fflush(stdout);
    }
    indented_columns(true);
    end_of_phase(rc);
    indented_columns(false);
    cs.active = false;
}

}  // namespace zelt
