// The checks that belong to single operations: where an operation may
// stand in its group or list, the values of its literal operands, the file
// it names against the operations the file allows, the parameter and key
// lists, data areas and the extenders of the input operations.
#include <cstdio>
#include <string>
#include <string_view>

#include "dictionary/dictionary.hpp"
#include "driver/run_context.hpp"
#include "report/messages.hpp"
#include "source/column_parsers.hpp"
#include "source/source_reader.hpp"
#include "specs/calc_scanner.hpp"
#include "specs/file_keywords.hpp"
#include "util/text.hpp"

namespace zelt {

namespace {

calc_phase_state& phase(run_context& rc) { return rc.specs.calc; }
calc_statement& stmt(run_context& rc) { return rc.specs.calc.stmt; }

// A message at an operand that puts it (and the statement) in error.
void refuse(run_context& rc, const msg_id& id, calc_operand& o) {
    calc_issue_operand(rc, id, o);
    calc_refuse(rc, o, true);
}

// A message at an operand that leaves the statement as it is.
void warn(run_context& rc, const msg_id& id, const calc_operand& o) { calc_issue_operand(rc, id, o); }

void refuse_op(run_context& rc, const msg_id& id) {
    calc_issue_op(rc, id);
    calc_statement_error(rc);
}

void saa_operation(run_context& rc) {
    if (rc.opt.saaflag) calc_issue_op(rc, msg::saa_calc_operation);
}

// A message at the result when it is given, else at factor 2.
const calc_operand& result_or_factor2(run_context& rc) {
    calc_statement& st = stmt(rc);
    return st.result.given() || st.result.status != 0 ? st.result : st.factor2;
}

bool usable(const calc_operand& o) { return o.given() && !o.error; }

field_body* field_of(dict_entry* e) { return e != nullptr && e->kind == EK_FIELD ? &e->field() : nullptr; }

int literal_length(const dict_entry* e) {
    if (e == nullptr) return -1;
    switch (e->kind) {
        case EK_CHAR_LITERAL: return static_cast<int>(literal_value(e).size());
        case EK_DBCS_LITERAL: return static_cast<int>(literal_value(e).size());
        case EK_HEX_LITERAL: return static_cast<int>(literal_value(e).size() / 2);
        default: return -1;
    }
}

bool is_char_literal(const dict_entry* e) { return e != nullptr && e->kind == EK_CHAR_LITERAL; }
bool is_dbcs_literal(const dict_entry* e) { return e != nullptr && e->kind == EK_DBCS_LITERAL; }
bool is_special(const dict_entry* e, int type) {
    const special_word_body* w = e != nullptr ? std::get_if<special_word_body>(&e->body) : nullptr;
    return w != nullptr && e->kind == EK_SPECIAL_WORD && w->spwtype == type;
}
bool char_and_dbcs(const dict_entry* a, const dict_entry* b) {
    return (is_char_literal(a) && is_dbcs_literal(b)) || (is_dbcs_literal(a) && is_char_literal(b));
}

// A positive whole numeric literal (or anything else, which is not
// tested here).
bool bad_count(const dict_entry* e, int limit) {
    numeric_value v = literal_number(e);
    if (!v.valid) return false;
    return v.negative || v.zero || v.whole < 1 || v.decimals > 0 || (limit >= 0 && v.whole > limit);
}

// ---------------------------------------------------------------------
// Files

struct file_use {
    dict_entry* file = nullptr;    // the FILE (null: none usable)
    dict_entry* format = nullptr;  // the RECORD named in factor 2, if any
};

// The file of factor 2: the FILE itself or the file of a record format;
// a format without file costs message 582.
file_use factor2_file(run_context& rc) {
    calc_statement& st = stmt(rc);
    file_use u;
    dict_entry* e = st.factor2.entry;
    if (e == nullptr) return u;
    e = resolve_entry(e);
    if (e->kind == EK_RECORD) {
        u.format = e;
        if (e->record().file == nullptr) {
            if (maybe_of_missing_description(rc, e))
                calc_refuse(rc, st.factor2, true);  // the file's own message stands for it
            else
                refuse(rc, msg::calc_format_without_file, st.factor2);
            return u;
        }
        if (st.factor2.error) return u;
        u.file = resolve_entry(e->record().file);
        return u;
    }
    if (st.factor2.error) return u;
    if (e->kind == EK_FILE && e->defined) u.file = e;
    return u;
}

bool allows(const dict_entry* file, file_op op) { return (file->file().allowed_ops & file_op_bit(op)) != 0; }

// Marks the operation used on the file once the statement is known to be
// without error (at the end of the checks).
void use(run_context& rc, dict_entry* file, file_op op) {
    calc_phase_state& cs = phase(rc);
    if (file == nullptr) return;
    cs.used_file = file;
    cs.used_ops |= file_op_bit(op);
}

// The file must allow `op`: otherwise `id` at factor 2.
bool must_allow(run_context& rc, const file_use& u, file_op op, const msg_id& id) {
    if (u.file == nullptr) return false;
    if (!allows(u.file, op)) {
        refuse(rc, id, stmt(rc).factor2);
        return false;
    }
    use(rc, u.file, op);
    return true;
}

bool keyed(dict_entry* file) {
    file_body& f = file->file();
    return f.rat == FRA_EXTERNAL || f.keylen > 0;
}

bool subfile_format(const file_use& u) { return u.format != nullptr && u.format->record().subfile; }

// CHAIN, SETLL, SETGT, DELET: a relative record number in factor 1 of a
// file without key must be a positive whole number.
void key_check(run_context& rc, const file_use& u) {
    calc_statement& st = stmt(rc);
    if (u.file == nullptr || keyed(u.file) || !usable(st.factor1)) return;
    if (bad_count(st.factor1.entry, -1)) refuse(rc, msg::calc_factor1_invalid_required, st.factor1);
}

// The result data structure of the record operations.
void result_data_structure(run_context& rc, const file_use& u) {
    calc_statement& st = stmt(rc);
    if (!usable(st.result) || u.file == nullptr) return;
    file_body& f = u.file->file();
    if (f.format != FF_INTERNAL || u.format != nullptr) {
        warn(rc, msg::calc_result_needs_internal_file, st.result);
        return;
    }
    dict_entry* r = st.result.entry;
    if (!r->defined) return;  // defined later: tested again once the program is known
    if (!is_data_structure(r)) {
        warn(rc, msg::calc_result_needs_ds, st.result);
        return;
    }
    const ds_desc* ds = r->field().ds;
    int32_t length = ds != nullptr && ds->dsleng > 0 ? ds->dsleng : r->field().leng;
    if (f.reclen > 0 && length != f.reclen) refuse(rc, msg::calc_result_ds_length, st.result);
}

// The input operations: the no-lock extender and files without input
// specifications. Answers false when the file needs a result data
// structure it does not have (the operation is then not tested further).
bool input_operation(run_context& rc, const file_use& u) {
    calc_statement& st = stmt(rc);
    if (u.file == nullptr) return true;
    file_body& f = u.file->file();
    if ((st.extender & 2u) != 0 && f.type != FT_UPDATE) {
        const col_field& x = calc_cols(rc).extender;
        issue_at(rc, f.device == DEV_DISK ? msg::calc_no_lock_not_update : msg::calc_no_lock_device, x);
    }
    if (f.format == FF_INTERNAL && !f.input_records_coded && u.format == nullptr && !st.result.given()) {
        refuse(rc, msg::calc_file_without_input, st.factor2);
        return false;
    }
    return true;
}

void output_operation(run_context& rc, const file_use& u) {
    calc_statement& st = stmt(rc);
    if (u.file == nullptr || u.format != nullptr) return;
    file_body& f = u.file->file();
    if (f.format == FF_EXTERNAL) {
        refuse(rc, msg::calc_external_file_needs_format, st.factor2);
        return;
    }
    if (!st.result.given() && st.result.status != 3) {
        calc_operand& where = st.result.status != 0 ? st.result : st.factor2;
        calc_issue_operand(rc, msg::calc_result_needs_ds, where);
        calc_statement_error(rc);
    }
}

// ---------------------------------------------------------------------
// Groups and labels

calc_group* innermost(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    return cs.depth > 0 ? &cs.groups[static_cast<std::size_t>(cs.depth - 1)] : nullptr;
}

void check_and_or(run_context& rc) {
    int prev = phase(rc).previous_op;
    if (op_is_and_or(prev) || op_is_if(prev) || op_is_dou(prev) || op_is_dow(prev) || op_is_when(prev)) return;
    refuse_op(rc, msg::calc_and_or_misplaced);
    calc_op_item(rc).op = OPC_INVALID;
}

void check_else(run_context& rc) {
    calc_group* g = innermost(rc);
    if (g != nullptr && op_is_if(g->op) && !g->else_part) {
        g->else_part = true;
        return;
    }
    refuse_op(rc, msg::calc_else_misplaced);
}

void check_iter_leave(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    for (int i = 0; i < cs.depth; ++i)
        if (op_is_do_group(cs.groups[static_cast<std::size_t>(i)].op)) return;
    refuse_op(rc, msg::calc_iter_leave_outside_do);
}

void check_when(run_context& rc) {
    calc_group* g = innermost(rc);
    if (g != nullptr && g->op == OPC_SELEC && !g->other_part) return;
    refuse_op(rc, msg::calc_when_misplaced);
}

void check_other(run_context& rc) {
    calc_group* g = innermost(rc);
    if (g != nullptr && g->op == OPC_SELEC && !g->other_part) {
        g->other_part = true;
        return;
    }
    refuse_op(rc, msg::calc_other_misplaced);
}

bool conditioned(run_context& rc) {
    const layout::calc_columns& c = calc_cols(rc);
    return !columns_blank(rc, c.conditioning_first(), c.conditioning_last());
}

void end_conditioning(run_context& rc) {
    const layout::calc_columns& c = calc_cols(rc);
    if (conditioned(rc) && op_entry_at(phase(rc).op).cond_rule == COND_ALLOWED)
        issue_at(rc, msg::calc_end_conditioned, c.conditioning_first(), c.conditioning_last());
}

void check_end(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    calc_statement& st = cs.stmt;
    bool do_group = cs.closed_valid && op_is_do_group(cs.closed.op);
    if (do_group) {
        if (cs.closed.op == OPC_DO && usable(st.factor2) && st.factor2.entry->kind == EK_NUMERIC_LITERAL) {
            numeric_value v = literal_number(st.factor2.entry);
            if (v.zero)
                refuse(rc, msg::calc_do_increment, st.factor2);
            else if (v.decimals > 0)
                refuse(rc, msg::calc_literal_decimals, st.factor2);
        }
        if (cs.closed.no_limits && cs.closed.counter != nullptr && (!st.factor2.given() || st.factor2.error))
            cs.closed.counter->error = true;
        return;
    }
    if (st.factor2.given() && !st.factor2.error && !cs.error)
        calc_issue_operand(rc, msg::calc_end_factor2, st.factor2);
    end_conditioning(rc);
}

void check_begsr(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    calc_statement& st = cs.stmt;
    if (st.factor1.given() && st.factor1.entry->kind == EK_SUBROUTINE) cs.subroutine = st.factor1.entry;
    if (++cs.begsr_count == 255) refuse_op(rc, msg::calc_subroutine_limit);
}

bool return_point(std::string_view value) {
    value = trim_end(value);
    for (std::string_view p : {"*DETL", "*GETIN", "*TOTC", "*TOTL", "*DETC", "*OFL", "*CANCL"})
        if (value == p) return true;
    return false;
}

void check_endsr(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    calc_statement& st = cs.stmt;
    if (usable(st.factor1) && st.factor1.entry->kind == EK_TAG) {
        tag_body& t = st.factor1.entry->tag();
        t.subr = cs.subroutine;
        t.csect = CSUBROUTINE;
    }
    if (!usable(st.factor2)) return;
    dict_entry* s = cs.subroutine;
    bool error_routine = s != nullptr && s->kind == EK_SUBROUTINE && (s->subroutine().pssr || s->subroutine().infsr);
    if (!error_routine) {
        refuse(rc, msg::calc_return_point_not_allowed, st.factor2);
        return;
    }
    if (is_char_literal(st.factor2.entry) && !return_point(literal_value(st.factor2.entry)))
        warn(rc, msg::calc_return_point_invalid, st.factor2);
}

void check_tag(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    calc_statement& st = cs.stmt;
    if (!usable(st.factor1) || st.factor1.entry->kind != EK_TAG) return;
    tag_body& t = st.factor1.entry->tag();
    t.csect = cs.section;
    t.subr = cs.in_subroutine ? cs.subroutine : nullptr;
}

// ---------------------------------------------------------------------
// Parameter and key lists

void start_plist(run_context& rc, dict_entry* list, bool from_call) {
    calc_phase_state& cs = phase(rc);
    cs.plist = list != nullptr && list->kind == EK_PLIST ? list : nullptr;
    cs.plist_from_call = from_call;
    cs.parameters = 0;
}

void check_call(run_context& rc) {
    calc_statement& st = stmt(rc);
    dict_entry* program = st.factor2.entry;
    if (usable(st.factor2)) {
        if (program->kind == EK_HEX_LITERAL) program->hex_literal().used_in_call = 1;
        if (rc.opt.saaflag) {
            std::string_view v = literal_value(program);
            bool slash = false;
            if (program->kind == EK_CHAR_LITERAL) slash = v.find('/') != std::string_view::npos;
            if (program->kind == EK_HEX_LITERAL)
                for (std::size_t i = 0; i + 1 < v.size(); i += 2) slash = slash || v.substr(i, 2) == "61";
            if (slash) calc_issue_operand(rc, msg::saa_program_name_library, st.factor2);
        }
    }
    if (st.factor1.given()) {
        bool literal = program != nullptr && (program->kind == EK_CHAR_LITERAL || program->kind == EK_HEX_LITERAL);
        warn(rc, literal ? msg::calc_call_factor1_literal : msg::calc_call_factor1_field, st.factor1);
    }
    dict_entry* list = st.result.entry;
    bool named = list != nullptr && list != phase(rc).unnamed_plist;
    start_plist(rc, list, named);
}

void check_parameter(run_context& rc, bool value) {
    calc_phase_state& cs = phase(rc);
    calc_statement& st = cs.stmt;
    int prev = cs.previous_op;
    bool placed = prev == OPC_CALL || prev == OPC_PLIST || prev == OPC_PARM || prev == OPC_PARMV;
    if (!placed) {
        refuse_op(rc, msg::calc_parm_misplaced);
        return;
    }
    if (value) saa_operation(rc);
    bool refused = false;
    if (cs.plist_from_call) {
        calc_issue_op(rc, msg::calc_parm_after_call_list);
        calc_statement_error(rc);
        refused = true;
    }
    dict_entry* list = cs.plist;
    bool entry_list = list != nullptr && list->plist().entry_list != 0;
    dict_entry* r = usable(st.result) ? st.result.entry : nullptr;
    field_body* f = field_of(r);
    if (!refused && value) {
        if (entry_list) {
            refuse_op(rc, msg::calc_parmv_in_entry_list);
            refused = true;
        } else if (usable(st.factor2) && literal_number(st.factor2.entry).decimals > 0) {
            refuse(rc, msg::calc_parmv_decimals, st.factor2);
            refused = true;
        }
    }
    if (!refused && !value && f != nullptr && r->defined) {
        if (f->indicator || f->fldtype == FLD_TABLE) {
            refuse(rc, msg::calc_parameter_indicator_or_table, st.result);
            refused = true;
        } else if (f->fldtype == FLD_DATA_STRUCTURE && f->ds != nullptr && f->ds->ocur > 1 &&
                   (st.factor1.given() || st.factor2.given())) {
            refuse(rc, msg::calc_parameter_occurs_factors, st.result);
            refused = true;
        }
    }
    if (!refused && !value && entry_list && f != nullptr) {
        bool special_ds = f->fldtype == FLD_DATA_STRUCTURE && f->ds != nullptr &&
                          (f->ds->dads || f->ds->infds || f->ds->pgmstat);
        bool compile_time = f->array != nullptr && f->array->load_time == LOAD_COMPILE;
        if (f->dsptr != nullptr || st.result.index_status == INDEX_GIVEN || compile_time || special_ds) {
            refuse(rc, msg::calc_entry_parameter_invalid, st.result);
            refused = true;
        } else if (f->entry) {
            refuse(rc, msg::calc_entry_parameter_twice, st.result);
            refused = true;
        } else {
            f->entry = true;
        }
    }
    if (list == nullptr) return;
    param_node* node = new_param_node(rc);
    node->factor1 = st.factor1.entry;
    node->factor1_index = st.factor1.index_status == INDEX_GIVEN ? st.factor1.index : nullptr;
    node->factor2 = st.factor2.entry;
    node->factor2_index = st.factor2.index_status == INDEX_GIVEN ? st.factor2.index : nullptr;
    node->result = st.result.entry;
    node->result_index = st.result.index_status == INDEX_GIVEN ? st.result.index : nullptr;
    node->stmt = rc.src.stmt.stmt_no;
    node->kind = value ? 'V' : 'R';
    node->error = refused || cs.error;
    if (!node->error) {
        if (cs.parameters >= calc_max_parameters)
            node->error = true;
        else
            ++cs.parameters;
    }
    param_node** tail = &list->plist().params;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = node;
}

void check_kfld(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    calc_statement& st = cs.stmt;
    if (cs.previous_op != OPC_KLIST && cs.previous_op != OPC_KFLD) {
        refuse_op(rc, msg::calc_kfld_misplaced);
        return;
    }
    if (usable(st.result) && is_table(st.result.entry)) refuse(rc, msg::calc_key_field_table, st.result);
    if (cs.klist == nullptr || st.result.entry == nullptr) return;
    key_node* node = new_key_node(rc);
    node->field = st.result.entry;
    node->stmt = rc.src.stmt.stmt_no;
    key_node** tail = &cs.klist->klist().keys;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = node;
}

// ---------------------------------------------------------------------
// Data areas and DEFN

bool valid_external_name(std::string_view name) {
    if (name.empty() || name.size() > 10 || !is_name_start(name[0])) return false;
    for (char c : name)
        if (!is_name_char(c)) return false;
    return true;
}

void check_namvar(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    calc_statement& st = cs.stmt;
    if (!is_special(st.factor1.entry, SPW_NAMVAR)) {
        refuse(rc, msg::calc_defn_factor1, st.factor1);
        return;
    }
    bool lda = false, pda = false;
    if (st.factor2.given()) {
        dict_entry* w = st.factor2.entry;
        lda = is_special(w, SPW_LDA);
        pda = is_special(w, SPW_PDA);
        if (!lda && !pda && !st.factor2.error) refuse(rc, msg::calc_data_area_name, st.factor2);
        if ((lda || pda) && rc.opt.saaflag) calc_issue_operand(rc, msg::saa_data_area_word, st.factor2);
    } else if (st.factor2.status != 3) {
        std::string_view text = trim(field_text(rc, calc_cols(rc).factor2));
        if (!text.empty() && !valid_external_name(text)) {
            st.factor2.column = calc_cols(rc).factor2.position();
            st.factor2.length = calc_cols(rc).factor2.width();
            refuse(rc, msg::calc_data_area_name, st.factor2);
        }
    }
    if (!usable(st.result)) return;
    dict_entry* r = st.result.entry;
    if (lda && cs.lda_defined) {
        refuse(rc, msg::calc_lda_twice, st.result);
        return;
    }
    if (pda && cs.pda_defined) {
        refuse(rc, msg::calc_pda_twice, st.result);
        return;
    }
    field_body* f = field_of(r);
    if (f == nullptr) return;
    if (f->dataarea) {
        refuse(rc, msg::calc_data_area_twice, st.result);
        return;
    }
    auto restricted_ds = [](const field_body* d) {
        return d != nullptr && d->fldtype == FLD_DATA_STRUCTURE && d->ds != nullptr &&
               (d->ds->ocur > 1 || d->ds->infds || d->ds->pgmstat);
    };
    const field_body* owner = f->dsptr != nullptr && f->dsptr->kind == EK_FIELD ? &f->dsptr->field() : nullptr;
    if (r->defined && (f->fldtype == FLD_ARRAY || f->fldtype == FLD_TABLE || restricted_ds(f) || restricted_ds(owner))) {
        refuse(rc, msg::calc_data_structure_not_allowed, st.result);
        return;
    }
    if (r->defined && (lda || pda)) {
        int32_t length = f->fldtype == FLD_DATA_STRUCTURE && f->ds != nullptr ? f->ds->dsleng : f->byteleng;
        if (length > (lda ? 1024 : 2000)) {
            refuse(rc, msg::calc_data_area_too_long, st.result);
            return;
        }
    }
    if (lda) cs.lda_defined = true;
    if (pda) cs.pda_defined = true;
    f->dataarea = true;
    data_area_node node;
    node.field = r;
    node.name = std::string(r->text().substr(0, 8));
    node.stmt = rc.src.stmt.stmt_no;
    node.lda = lda;
    node.pda = pda;
    cs.data_areas.push_back(std::move(node));
}

void check_defn(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    calc_statement& st = cs.stmt;
    if (cs.op == OPC_DEFN) check_namvar(rc);
    if (!usable(st.result)) return;
    if (is_table(st.result.entry))
        refuse(rc, msg::calc_table_not_allowed, st.result);
    else if (st.factor2.entry != nullptr && resolve_entry(st.factor2.entry) == resolve_entry(st.result.entry))
        refuse(rc, msg::calc_defn_result_is_model, st.result);
}

// ---------------------------------------------------------------------
// Arithmetic and moves

bool zero_value(const dict_entry* e) {
    if (e == nullptr) return false;
    if (e->kind == EK_NUMERIC_LITERAL) return literal_number(e).zero;
    if (e->kind == EK_FIGURATIVE) {
        const figurative_body& f = std::get<figurative_body>(e->body);
        return f.figtype == FIG_ZERO || (f.figtype == FIG_ALL && f.all_zero);
    }
    return false;
}

void check_div(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    calc_statement& st = cs.stmt;
    if (usable(st.factor2) && zero_value(st.factor2.entry)) refuse(rc, msg::calc_divide_by_zero, st.factor2);
}

void check_mvr(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    if (cs.previous_op != OPC_DIV || cs.div_half_adjust) {
        refuse_op(rc, msg::calc_mvr_not_after_div);
        return;
    }
    if (cs.div_whole_array) refuse_op(rc, msg::calc_mvr_after_array_div);
    if (cs.div_error) calc_statement_error(rc);
}

bool in_values(std::string_view s, std::string_view allowed) {
    for (char c : s)
        if (allowed.find(c) == std::string_view::npos) return false;
    return true;
}

// The literal values an operation may move into indicators.
bool indicator_value(const dict_entry* e) {
    if (e == nullptr) return true;
    switch (e->kind) {
        case EK_CHAR_LITERAL: return in_values(literal_value(e), "01");
        case EK_NUMERIC_LITERAL: {
            numeric_value v = literal_number(e);
            return !v.negative && !v.fraction && (v.zero || v.whole == 1);
        }
        case EK_HEX_LITERAL: {
            std::string_view d = literal_value(e);
            for (std::size_t i = 0; i + 1 < d.size(); i += 2)
                if (d.substr(i, 2) != "F0" && d.substr(i, 2) != "F1") return false;
            return true;
        }
        case EK_FIGURATIVE: {
            const figurative_body& f = std::get<figurative_body>(e->body);
            if (f.figtype == FIG_BLANK || f.figtype == FIG_HIVAL || f.figtype == FIG_LOVAL) return false;
            if (f.figtype == FIG_ALL) {
                std::string_view t = e->text();
                if (t.substr(0, 6) == "*ALLX'") {
                    std::string_view d = t.substr(6, t.size() > 7 ? t.size() - 7 : 0);
                    for (std::size_t i = 0; i + 1 < d.size(); i += 2)
                        if (d.substr(i, 2) != "F0" && d.substr(i, 2) != "F1") return false;
                    return true;
                }
                return in_values(literal_value(e), "01");
            }
            return true;
        }
        default: return true;
    }
}

bool into_indicators(const dict_entry* r) {
    const field_body* f = r != nullptr && r->kind == EK_FIELD ? std::get_if<field_body>(&r->body) : nullptr;
    return f != nullptr && f->indicator;
}

void check_move(run_context& rc) {
    calc_statement& st = stmt(rc);
    if (usable(st.result) && usable(st.factor2) && into_indicators(st.result.entry) &&
        !indicator_value(st.factor2.entry))
        refuse(rc, msg::calc_indicator_value, st.factor2);
}

bool character_array(const dict_entry* e) {
    return is_array(e) && std::get<field_body>(e->body).dtatype == DT_CHARACTER;
}

void check_movea(run_context& rc) {
    calc_statement& st = stmt(rc);
    dict_entry* f2 = st.factor2.entry;
    dict_entry* r = st.result.entry;
    if (st.factor2.error || st.result.error || r == nullptr) return;
    bool defined_f2 = f2 == nullptr || f2->defined;
    if (!is_array(f2) && !is_array(r) && defined_f2 && r->defined) {
        refuse(rc, msg::calc_movea_needs_array, st.result);
        return;
    }
    if (f2 != nullptr && resolve_entry(f2) == resolve_entry(r) && is_array(r)) {
        refuse(rc, msg::calc_movea_same_array, st.result);
        return;
    }
    bool indexed_result = st.result.index_status == INDEX_GIVEN;
    if ((st.hi != 0 || st.lo != 0) && indexed_result && (character_array(f2) || character_array(r))) {
        const layout::calc_columns& c = calc_cols(rc);
        issue_at(rc, msg::calc_movea_indicators, c.hi.first, c.lo.last);
        calc_statement_error(rc);
    }
    if (into_indicators(r) && !indicator_value(f2)) refuse(rc, msg::calc_indicator_value, st.factor2);
}

// Bit numbers: a character literal of the digits 0 to 7, or one byte.
void check_bits(run_context& rc, bool test) {
    calc_statement& st = stmt(rc);
    if (!usable(st.factor2)) return;
    dict_entry* e = st.factor2.entry;
    int bits = -1;
    if (e->kind == EK_CHAR_LITERAL) {
        std::string_view v = literal_value(e);
        if (v.empty() || v.size() > 8 || !in_values(v, "01234567")) {
            refuse(rc, msg::calc_bit_numbers_invalid, st.factor2);
            return;
        }
        unsigned mask = 0;
        for (char c : v) mask |= 1u << (c - '0');
        bits = __builtin_popcount(mask);
    } else if (e->kind == EK_HEX_LITERAL) {
        std::string_view d = literal_value(e);
        if (d.size() != 2) {
            refuse(rc, msg::calc_bit_numbers_invalid, st.factor2);
            return;
        }
        unsigned byte = static_cast<unsigned>(std::stoul(std::string(d), nullptr, 16));
        bits = __builtin_popcount(byte);
    }
    if (test && bits >= 0 && bits <= 1 && st.lo != 0 && !st.lo_refused) {
        const layout::calc_columns& c = calc_cols(rc);
        issue_at(rc, msg::calc_testb_mixed_one_bit, c.lo);
    }
}

// ---------------------------------------------------------------------
// Strings

void start_position(run_context& rc, const calc_operand& base) {
    calc_statement& st = stmt(rc);
    calc_operand& start = st.factor2_second;
    if (!usable(start)) return;
    int limit = literal_length(base.entry);
    if (bad_count(start.entry, limit)) refuse(rc, msg::calc_start_position, start);
}

void needs_result_or_eq(run_context& rc) {
    calc_statement& st = stmt(rc);
    if (st.result.given() || st.result.error || st.eq != 0) return;
    issue_at(rc, msg::calc_needs_result_or_eq, calc_cols(rc).eq);
    calc_statement_error(rc);
}

void check_check(run_context& rc) {
    calc_statement& st = stmt(rc);
    start_position(rc, st.factor2);
    if (usable(st.factor1) && usable(st.factor2) && char_and_dbcs(st.factor1.entry, st.factor2.entry))
        refuse(rc, msg::calc_factor1_wrong_kind, st.factor1);
    needs_result_or_eq(rc);
}

void check_scan(run_context& rc) {
    calc_statement& st = stmt(rc);
    int compare = literal_length(st.factor1.entry);
    int base = literal_length(st.factor2.entry);
    calc_operand& length = st.factor1_second;
    if (usable(length) && bad_count(length.entry, compare)) {
        refuse(rc, msg::calc_compare_length, length);
    } else {
        start_position(rc, st.factor2);
        numeric_value from = literal_number(st.factor2_second.entry);
        numeric_value n = literal_number(length.entry);
        int64_t start = from.valid && usable(st.factor2_second) ? from.whole : 1;
        if (base >= 0 && usable(length) && n.valid && start >= 1 && n.whole > base - start + 1)
            refuse(rc, msg::calc_compare_beyond_base, st.factor1);
        else if (base >= 0 && compare > base && usable(st.factor1))
            refuse(rc, msg::calc_compare_beyond_base, st.factor1);
    }
    needs_result_or_eq(rc);
}

void check_subst(run_context& rc) {
    calc_statement& st = stmt(rc);
    int base = literal_length(st.factor2.entry);
    if (usable(st.factor1) && bad_count(st.factor1.entry, base)) {
        refuse(rc, msg::calc_substring_length, st.factor1);
        return;
    }
    start_position(rc, st.factor2);
    numeric_value from = literal_number(st.factor2_second.entry);
    numeric_value n = literal_number(st.factor1.entry);
    if (base >= 0 && n.valid && from.valid && usable(st.factor2_second) && from.whole >= 1 &&
        n.whole > base - from.whole + 1)
        refuse(rc, msg::calc_substring_length, st.factor1);
}

void check_xlate(run_context& rc) {
    calc_statement& st = stmt(rc);
    if (!st.factor1_colon && !st.factor1.error) {
        refuse(rc, msg::calc_xlate_needs_from_to, st.factor1);
    } else if (usable(st.factor1) && usable(st.factor1_second) &&
               char_and_dbcs(st.factor1.entry, st.factor1_second.entry)) {
        refuse(rc, msg::calc_factor1_wrong_kind, st.factor1);
    }
    start_position(rc, st.factor2);
    if (usable(st.factor1) && usable(st.factor2) && char_and_dbcs(st.factor1.entry, st.factor2.entry))
        refuse(rc, msg::calc_factor1_wrong_kind, st.factor1);
}

void check_cat(run_context& rc) {
    calc_statement& st = stmt(rc);
    calc_operand& blanks = st.factor2_second;
    if (usable(blanks) && is_numeric_field(blanks.entry) && blanks.entry->field().decd > 0)
        refuse(rc, msg::calc_blank_count_decimals, blanks);
    if (st.factor1.blank() && !blanks.given() && !blanks.error) refuse(rc, msg::calc_cat_without_factor1, st.factor2);
}

// ---------------------------------------------------------------------
// Arrays, tables and data structures

void check_lokup(run_context& rc) {
    calc_statement& st = stmt(rc);
    dict_entry* f2 = st.factor2.entry;
    if (!usable(st.factor2)) return;
    if (!is_array(f2) && !is_table(f2)) {
        refuse(rc, msg::calc_lokup_factor2, st.factor2);
        return;
    }
    if (is_array(f2) && st.factor2.index_status == INDEX_GIVEN && !st.factor2.index_error) {
        dict_entry* ix = st.factor2.index;
        if (ix != nullptr && ix->kind == EK_FIELD && ix->field().nonmodify) {
            calc_issue_index(rc, msg::calc_index_invalid, st.factor2);
            calc_refuse_index(rc, st.factor2, true);
            st.factor2.index = rc.dict.lit_one;
        }
    }
    const array_desc* a = f2->field().array;
    if ((st.hi != 0 || st.lo != 0) && a != nullptr && a->seq == SEQ_NONE) {
        const layout::calc_columns& c = calc_cols(rc);
        issue_at(rc, msg::calc_lokup_not_sequenced, c.resulting_first(), c.resulting_last());
    }
    if (usable(st.result)) {
        dict_entry* r = st.result.entry;
        if (!is_table(f2) || !is_table(r))
            warn(rc, msg::calc_alternate_needs_tables, st.result);
        else if (array_elements(f2) != array_elements(r))
            refuse(rc, msg::calc_alternate_table_entries, st.result);
    }
}

void check_sorta(run_context& rc) {
    calc_statement& st = stmt(rc);
    if (st.factor2.entry != nullptr && st.factor2.entry == rc.dict.in_array)
        refuse(rc, msg::calc_sorta_indicators, st.factor2);
}

int occurrences(const dict_entry* e) {
    if (!is_data_structure(e)) return 0;
    const ds_desc* d = std::get<field_body>(e->body).ds;
    return d != nullptr ? d->ocur : 0;
}

void check_ocur(run_context& rc) {
    calc_statement& st = stmt(rc);
    dict_entry* ds = usable(st.factor2) ? st.factor2.entry : nullptr;
    if (ds != nullptr && ds->defined && occurrences(ds) <= 1) {
        refuse(rc, msg::calc_occur_needs_occurs, st.factor2);
        ds = nullptr;
    }
    if (!usable(st.factor1)) return;
    dict_entry* f1 = st.factor1.entry;
    if (f1->kind == EK_NUMERIC_LITERAL) {
        numeric_value v = literal_number(f1);
        int limit = ds != nullptr && ds->defined ? occurrences(ds) : -1;
        if (bad_count(f1, limit) || v.digits >= 5) refuse(rc, msg::calc_occurrence_invalid, st.factor1);
    } else if (is_data_structure(f1) && occurrences(f1) <= 1) {
        refuse(rc, msg::calc_occurrence_no_occurs, st.factor1);
    }
}

void check_clear(run_context& rc, bool reset) {
    calc_phase_state& cs = phase(rc);
    calc_statement& st = cs.stmt;
    if (reset && cs.in_subroutine && cs.subroutine != nullptr && cs.subroutine->kind == EK_SUBROUTINE &&
        cs.subroutine->subroutine().inzsr) {
        refuse_op(rc, msg::calc_reset_in_inzsr);
        return;
    }
    if (!usable(st.factor2)) return;
    dict_entry* target = st.factor2.entry;
    field_body* f = field_of(target);
    if (f != nullptr && f->dateword) {
        refuse(rc, msg::calc_clear_date_word, st.factor2);
        return;
    }
    if (st.factor1.given() && (target->kind != EK_RECORD || !is_special(st.factor1.entry, SPW_NOKEY)))
        refuse(rc, msg::calc_clear_factor1, st.factor1);
}

// ---------------------------------------------------------------------
// Data areas by IN, OUT and UNLCK; files by the other operations

void check_in_out(run_context& rc) {
    calc_statement& st = stmt(rc);
    if (st.factor1.given() && !st.factor1.error && !is_special(st.factor1.entry, SPW_LOCK))
        refuse(rc, msg::calc_factor1_invalid, st.factor1);
    if (usable(st.factor2) && st.factor2.entry->kind == EK_SPECIAL_WORD && !is_special(st.factor2.entry, SPW_NAMVAR))
        refuse(rc, msg::calc_needs_namvar, st.factor2);
}

void check_unlck(run_context& rc) {
    calc_statement& st = stmt(rc);
    dict_entry* e = st.factor2.entry;
    if (usable(st.factor2) && e->kind == EK_FILE) {
        file_body& f = e->file();
        if (e->defined && (f.type != FT_UPDATE || f.device != DEV_DISK)) refuse(rc, msg::calc_unlock_file, st.factor2);
        return;
    }
    check_in_out(rc);
}

void check_close(run_context& rc) {
    calc_statement& st = stmt(rc);
    dict_entry* e = st.factor2.entry;
    if (!usable(st.factor2)) return;
    if (e->kind == EK_SPECIAL_WORD) {
        if (!is_special(e, SPW_ALL))
            refuse(rc, msg::calc_factor2_wrong_kind, st.factor2);
        else if (rc.specs.files.files == 0)
            refuse(rc, msg::calc_factor2_not_declared, st.factor2);
        return;
    }
    if (e->kind == EK_FILE) use(rc, e, FOP_CLOSE);
}

void check_device_operation(run_context& rc, uint32_t permission) {
    file_use u = factor2_file(rc);
    if (u.file == nullptr) return;
    if ((u.file->file().allowed_ops & permission) == 0) refuse(rc, msg::calc_device_operation, stmt(rc).factor2);
}

// The file whose information data structure `ds` is.
dict_entry* file_of_infds(run_context& rc, const dict_entry* ds) {
    for (dict_entry* f : rc.specs.files.entered) {
        f = resolve_entry(f);
        if (f->kind == EK_FILE && f->file().infds != nullptr && resolve_entry(f->file().infds) == ds) return f;
    }
    return nullptr;
}

void check_post(run_context& rc) {
    calc_statement& st = stmt(rc);
    saa_operation(rc);
    if (!st.factor2.given() && !st.result.given()) {
        if (!st.factor2.error && !st.result.error) {
            calc_issue_operand(rc, msg::calc_post_needs_operand, result_or_factor2(rc));
            calc_statement_error(rc);
        }
        return;
    }
    dict_entry* file = usable(st.factor2) && st.factor2.entry->kind == EK_FILE ? st.factor2.entry : nullptr;
    bool through_result = false;
    if (file != nullptr && file->defined && file->file().infds == nullptr)
        warn(rc, msg::calc_post_file_no_infds, st.factor2);
    if (usable(st.result) && st.result.entry->defined) {
        dict_entry* r = st.result.entry;
        bool infds = is_data_structure(r) && r->field().ds != nullptr && r->field().ds->infds;
        if (!infds) {
            warn(rc, msg::calc_post_result_not_infds, st.result);
        } else if (file != nullptr) {
            if (file->file().infds != nullptr && resolve_entry(file->file().infds) != r)
                warn(rc, msg::calc_post_result_other_file, st.result);
        } else if (!st.factor2.given()) {
            file = file_of_infds(rc, r);
            through_result = true;
        }
    }
    if (usable(st.factor1)) {
        if (is_array(st.factor1.entry) && st.factor1.index_status != INDEX_GIVEN)
            warn(rc, msg::calc_factor1_whole_array, st.factor1);
        else if (file != nullptr && file->defined && file->file().device != DEV_WORKSTN)
            warn(rc, through_result ? msg::calc_post_device_file : msg::calc_post_device_needs_workstn, st.factor1);
    }
}

void check_force(run_context& rc) {
    if (phase(rc).section == CTOTAL) {
        refuse_op(rc, msg::calc_force_in_total);
        return;
    }
    must_allow(rc, factor2_file(rc), FOP_FORCE, msg::calc_force_not_allowed);
}

void check_debug(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    calc_statement& st = cs.stmt;
    if (!rc.specs.control.debug) calc_issue_op(rc, msg::calc_debug_option_off);
    if (cs.op != OPC_DEBUG) return;
    file_use u = factor2_file(rc);
    if (u.file == nullptr) return;
    file_body& f = u.file->file();
    bool fits = (f.type == FT_OUTPUT || f.type == FT_COMBINED) && allows(u.file, FOP_DUMP) && f.reclen >= 80 &&
                (cs.debug_file == nullptr || cs.debug_file == u.file);
    if (!fits) {
        refuse(rc, msg::calc_debug_file_invalid, st.factor2);
        return;
    }
    if (cs.debug_file == nullptr) cs.debug_file = u.file;
    use(rc, u.file, FOP_DUMP);
}

void check_excpt(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    calc_statement& st = cs.stmt;
    dict_entry* e = st.factor2.entry;
    if (e == nullptr && !st.factor2.error) {
        if (cs.unnamed_excpt == nullptr) {
            cs.unnamed_excpt = dict_find_or_add(rc, "", 0, EK_EXCPT);
            cs.unnamed_excpt->excpt().unnamed = 1;
            cs.unnamed_excpt->used = true;
        }
        e = cs.unnamed_excpt;
        calc_add_item(rc, calc_operand_item{e});
        calc_op_item(rc).presence |= CP_FACTOR2;
    }
    if (e == nullptr || e->kind != EK_EXCPT || st.factor2.error) return;
    excpt_body& x = e->excpt();
    if (x.number == 0) x.number = rc.dict.excpt_counter++;
    x.calc_mark = 1;
}

void check_dsply(run_context& rc) {
    calc_statement& st = stmt(rc);
    saa_operation(rc);
    if (st.factor1.blank() && st.result.blank()) {
        calc_issue_operand(rc, msg::calc_dsply_needs_operand, st.factor2);
        calc_statement_error(rc);
    }
    dict_entry* e = st.factor1.entry;
    if (usable(st.factor1) && e->kind == EK_SPECIAL_WORD && e->special_word().spwtype != SPW_MESSAGE_ID)
        refuse(rc, msg::calc_dsply_word, st.factor1);
}

// CHAIN, READ, READE, READP, REDPE, UPDAT, WRITE and the positioning
// operations.
void check_record_operation(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    calc_statement& st = cs.stmt;
    file_use u = factor2_file(rc);
    if (u.file == nullptr) return;
    file_body& f = u.file->file();
    bool workstn = f.device == DEV_WORKSTN;
    int op = cs.op;
    // Named against the file, whatever the checks below find.
    switch (op) {
        case OPC_CHAIN: f.coded_ops |= file_op_bit(FOP_CHAIN); break;
        case OPC_READ: f.coded_ops |= file_op_bit(FOP_READ); break;
        case OPC_READE: f.coded_ops |= file_op_bit(FOP_READE); break;
        case OPC_READP: f.coded_ops |= file_op_bit(FOP_READP); break;
        case OPC_REDPE: f.coded_ops |= file_op_bit(FOP_REDPE); break;
        case OPC_SETLL: f.coded_ops |= file_op_bit(FOP_SETLL); break;
        case OPC_SETGT: f.coded_ops |= file_op_bit(FOP_SETGT); break;
        case OPC_DELET: f.coded_ops |= file_op_bit(FOP_DELET); break;
        case OPC_UPDAT: f.coded_ops |= file_op_bit(FOP_UPDAT); break;
        case OPC_WRITE: f.coded_ops |= file_op_bit(FOP_WRITE); break;
        default: break;
    }
    bool input = op == OPC_CHAIN || op == OPC_READ || op == OPC_READE || op == OPC_READP || op == OPC_REDPE;
    if (input && !input_operation(rc, u)) return;
    switch (op) {
        case OPC_CHAIN:
            if (workstn && !subfile_format(u))
                refuse(rc, msg::calc_workstn_needs_subfile, st.factor2);
            else
                must_allow(rc, u, FOP_CHAIN, msg::calc_file_operation_not_allowed);
            key_check(rc, u);
            break;
        case OPC_READ:
            if (workstn && subfile_format(u))
                refuse(rc, msg::calc_read_subfile, st.factor2);
            else
                must_allow(rc, u, FOP_READ, msg::calc_read_not_allowed);
            break;
        case OPC_READE: must_allow(rc, u, FOP_READE, msg::calc_read_equal_not_allowed); break;
        case OPC_REDPE: must_allow(rc, u, FOP_REDPE, msg::calc_read_equal_not_allowed); break;
        case OPC_READP: must_allow(rc, u, FOP_READP, msg::calc_file_operation_not_allowed); break;
        case OPC_SETLL:
            must_allow(rc, u, FOP_SETLL, msg::calc_file_operation_not_allowed);
            key_check(rc, u);
            break;
        case OPC_SETGT:
            must_allow(rc, u, FOP_SETGT, msg::calc_file_operation_not_allowed);
            key_check(rc, u);
            break;
        case OPC_DELET: {
            const layout::calc_columns& c = calc_cols(rc);
            if (st.factor1.blank() && st.hi != 0) {
                issue_at(rc, msg::calc_delet_hi_without_key, c.hi);
            } else if (st.factor1.given() && st.hi == 0) {
                issue_at(rc, msg::calc_delet_key_needs_hi, c.hi);
            }
            if (must_allow(rc, u, FOP_DELET, msg::calc_update_not_allowed)) {
                if (st.factor1.given())
                    f.delet_fact1 = true;
                else
                    cs.used_delet_without_key = true;
            }
            key_check(rc, u);
            break;
        }
        case OPC_UPDAT:
            if (workstn && !subfile_format(u))
                refuse(rc, msg::calc_workstn_needs_subfile, st.factor2);
            else
                must_allow(rc, u, FOP_UPDAT, msg::calc_update_not_allowed);
            output_operation(rc, u);
            break;
        case OPC_WRITE:
            if (subfile_format(u))
                use(rc, u.file, FOP_WRITE);
            else
                must_allow(rc, u, FOP_WRITE, msg::calc_write_not_allowed);
            if (st.eq != 0 && f.keywords == nullptr && f.filec == nullptr)
                issue_at(rc, msg::calc_write_eq_needs_continuation, calc_cols(rc).eq);
            output_operation(rc, u);
            break;
        default: break;
    }
    if (input || op == OPC_UPDAT || op == OPC_WRITE) result_data_structure(rc, u);
}

void check_exfmt(run_context& rc) {
    calc_statement& st = stmt(rc);
    saa_operation(rc);
    file_use u = factor2_file(rc);
    if (u.file == nullptr) return;
    if (subfile_format(u))
        refuse(rc, msg::calc_exfmt_not_allowed, st.factor2);
    else
        must_allow(rc, u, FOP_EXFMT, msg::calc_exfmt_not_allowed);
}

void check_readc(run_context& rc) {
    calc_statement& st = stmt(rc);
    saa_operation(rc);
    if (!usable(st.factor2) && !(st.factor2.entry != nullptr && st.factor2.entry->kind == EK_RECORD)) return;
    file_use u = factor2_file(rc);
    if (u.file == nullptr) return;
    if (!subfile_format(u)) {
        refuse(rc, msg::calc_readc_needs_subfile, st.factor2);
        return;
    }
    use(rc, u.file, FOP_READC);
}

}  // namespace

void check_calc_operation(run_context& rc) {
    calc_phase_state& cs = phase(rc);
    calc_statement& st = cs.stmt;
    cs.used_file = nullptr;
    cs.used_ops = 0;
    cs.used_delet_without_key = false;
    int op = cs.op;

    if (op_is_and_or(op)) {
        check_and_or(rc);
    } else if (op_is_when(op)) {
        check_when(rc);
    } else if (op_is_cas(op)) {
        if (op == OPC_CAS && st.factor1.given() && st.hi == 0 && st.lo == 0 && st.eq == 0) {
            const layout::calc_columns& c = calc_cols(rc);
            issue_at(rc, msg::calc_resulting_needed, c.resulting_first(), c.resulting_last());
        }
    } else {
        switch (op) {
            case OPC_ELSE: check_else(rc); break;
            case OPC_ITER:
            case OPC_LEAVE: check_iter_leave(rc); break;
            case OPC_OTHER: check_other(rc); break;
            case OPC_END:
            case OPC_ENDDO: check_end(rc); break;
            case OPC_ENDCS:
            case OPC_ENDIF:
            case OPC_ENDSL:
                if (st.factor2.given() && !st.factor2.error && !cs.error)
                    calc_issue_operand(rc, msg::calc_end_factor2, st.factor2);
                end_conditioning(rc);
                break;
            case OPC_BEGSR: check_begsr(rc); break;
            case OPC_ENDSR: check_endsr(rc); break;
            case OPC_TAG: check_tag(rc); break;
            case OPC_CALL: check_call(rc); break;
            case OPC_PLIST:
                start_plist(rc, st.factor1.error ? nullptr : st.factor1.entry, false);
                break;
            case OPC_PARM: check_parameter(rc, false); break;
            case OPC_PARMV: check_parameter(rc, true); break;
            case OPC_KLIST:
                cs.klist = usable(st.factor1) && st.factor1.entry->kind == EK_KLIST ? st.factor1.entry : nullptr;
                break;
            case OPC_KFLD: check_kfld(rc); break;
            case OPC_DEFN:
            case OPC_DEFN_LIKE: check_defn(rc); break;
            case OPC_DIV: check_div(rc); break;
            case OPC_MVR: check_mvr(rc); break;
            case OPC_SQRT:
                if (usable(st.factor2) && literal_number(st.factor2.entry).negative)
                    refuse(rc, msg::calc_sqrt_negative, st.factor2);
                break;
            case OPC_DO:
                if (usable(st.result) && usable(st.factor2) && st.result.entry == st.factor2.entry &&
                    st.result.index == st.factor2.index)
                    warn(rc, msg::calc_do_index_is_limit, st.result);
                for (calc_operand* o : {&st.factor1, &st.factor2})
                    if (usable(*o) && literal_number(o->entry).decimals > 0) warn(rc, msg::calc_literal_decimals, *o);
                break;
            case OPC_CAT: check_cat(rc); break;
            case OPC_CHECK:
            case OPC_CHEKR: check_check(rc); break;
            case OPC_SCAN: check_scan(rc); break;
            case OPC_SUBST: check_subst(rc); break;
            case OPC_XLATE: check_xlate(rc); break;
            case OPC_MOVEA: check_movea(rc); break;
            case OPC_MOVE:
            case OPC_MOVEL: check_move(rc); break;
            case OPC_BITON:
            case OPC_BITOF: check_bits(rc, false); break;
            case OPC_TESTB: check_bits(rc, true); break;
            case OPC_TESTZ:
            case OPC_COMIT:
            case OPC_FREE:
            case OPC_ROLBK:
            case OPC_SHTDN: saa_operation(rc); break;
            case OPC_LOKUP: check_lokup(rc); break;
            case OPC_SORTA: check_sorta(rc); break;
            case OPC_OCUR: check_ocur(rc); break;
            case OPC_CLEAR: check_clear(rc, false); break;
            case OPC_RESET: check_clear(rc, true); break;
            case OPC_IN:
            case OPC_OUT: check_in_out(rc); break;
            case OPC_UNLCK: check_unlck(rc); break;
            case OPC_OPEN: must_allow(rc, factor2_file(rc), FOP_OPEN, msg::calc_open_not_allowed); break;
            case OPC_CLOSE: check_close(rc); break;
            case OPC_ACQ:
                saa_operation(rc);
                check_device_operation(rc, file_allows_acq);
                break;
            case OPC_REL: check_device_operation(rc, file_allows_rel); break;
            case OPC_NEXT:
                saa_operation(rc);
                check_device_operation(rc, file_allows_next);
                break;
            case OPC_POST: check_post(rc); break;
            case OPC_FEOD:
                saa_operation(rc);
                must_allow(rc, factor2_file(rc), FOP_FEOD, msg::calc_feod_not_allowed);
                break;
            case OPC_FORCE: check_force(rc); break;
            case OPC_DEBUG:
            case OPC_DUMP: check_debug(rc); break;
            case OPC_EXFMT: check_exfmt(rc); break;
            case OPC_EXCPT: check_excpt(rc); break;
            case OPC_DSPLY: check_dsply(rc); break;
            case OPC_READC: check_readc(rc); break;
            case OPC_CHAIN:
            case OPC_READ:
            case OPC_READE:
            case OPC_READP:
            case OPC_REDPE:
            case OPC_SETLL:
            case OPC_SETGT:
            case OPC_DELET:
            case OPC_UPDAT:
            case OPC_WRITE: check_record_operation(rc); break;
            default: break;
        }
    }

    if (op == OPC_DIV) {
        cs.div_half_adjust = (st.extender & 1u) != 0;
        cs.div_whole_array = st.result.whole_dims > 0;
        cs.div_error = cs.error;
    }
    // The file knows which operations the program codes against it.
    if (cs.used_file != nullptr) {
        file_body& f = cs.used_file->file();
        f.coded_ops |= cs.used_ops;
        if (!cs.error) {
            f.used_ops |= cs.used_ops;
            if (cs.used_delet_without_key) f.delet_nfac1 = true;
        }
    }
}

}  // namespace zelt
