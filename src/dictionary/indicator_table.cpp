#include "dictionary/indicator_table.hpp"

#include "driver/run_context.hpp"
#include "report/messages.hpp"

namespace zelt {

static_assert(indicator_master[1].code[0] == '0' && indicator_master[1].code[1] == '1');
static_assert(indicator_master[99].code[0] == '9' && indicator_master[99].code[1] == '9');
static_assert(indicator_master[ind_first_letter_row].code[0] == 'L' &&
              indicator_master[ind_first_letter_row].code[1] == '1');
static_assert(indicator_master[ind_lr].code[1] == 'R' && indicator_master[ind_lr].cls == 10);
static_assert(indicator_master[126].code[1] == 'V');
static_assert(indicator_master[ind_1p].code[1] == 'P' && indicator_master[ind_mr].code[0] == 'M');
static_assert(indicator_master[129].code[0] == 'R' && indicator_master[130].code[1] == 'A');
static_assert(indicator_master[153].code[0] == 'K' && indicator_master[153].code[1] == 'Y');
static_assert(indicator_master[ind_first_u].code[0] == 'U' && indicator_master[ind_last_u].code[1] == '8');
static_assert(indicator_master[ind_end_row].code[0] == '\0');

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int indicator_index(const char* code) {
    if (code == nullptr) return -1;
    char a = code[0];
    char b = a == '\0' ? '\0' : code[1];
    if (is_digit(a) && is_digit(b)) {
        int row = (a - '0') * 10 + (b - '0');
        return row == 0 ? -1 : row;
    }
    for (int row = ind_first_letter_row; row < ind_end_row; ++row)
        if (indicator_master[row].code[0] == a && indicator_master[row].code[1] == b) return row;
    return -1;
}

int indicator_index(std::string_view code) {
    if (code.size() != 2) return -1;
    return indicator_index(code.data());
}

dict_entry* enter_indicator(run_context& rc, int row, int column, bool external_allowed) {
    if (row <= 0 || row >= ind_end_row) return nullptr;
    if (rc.opt.saaflag && row >= ind_first_u && row <= ind_last_u && !external_allowed)
        issue_msg(rc, msg::saa_external_indicator, column, 2);

    indicator_row& r = rc.dict.indicators[static_cast<std::size_t>(row)];
    dict_entry* e = dict_find_or_add(rc, r.code, 2, EK_FIELD);
    if (!e->setup && e->kind == EK_FIELD) {
        e->defined = (r.state & ind_state_defined) != 0;
        e->ref_stmt = rc.src.stmt.stmt_no;
        e->ref_column = static_cast<int16_t>(column);
        e->ref_length = 2;
        e->noredefine = true;
        field_body& f = e->field();
        f.indicator = true;
        f.dtatype = DT_CHARACTER;
        f.intfmt = 0;
        f.leng = 1;
        f.byteleng = 1;
        f.nonmodify = (r.state & ind_state_nonmodify) != 0;
        r.entry = e;
        e->setup = true;
    }
    // A name met before as a plain operand still becomes the row's entry,
    // so that the row never points nowhere once the indicator is referenced.
    if (r.entry == nullptr) r.entry = e;
    return e;
}

dict_entry* enter_indicator_array(run_context& rc, int column) {
    dict_entry* e = dict_find_or_add(rc, "*IN", 3, EK_FIELD);
    if (!e->setup && e->kind == EK_FIELD) {
        field_body& f = e->field();
        f.fldtype = FLD_ARRAY;
        f.dtatype = DT_CHARACTER;
        f.intfmt = 0;
        f.indicator = true;
        f.nonmodify = false;
        f.leng = 1;
        f.byteleng = 1;
        array_desc* a = new_array_desc(rc);
        a->dims = 1;
        a->elems[0] = 99;
        a->elems[1] = 1;
        a->elems[2] = 1;
        a->load_time = LOAD_EXECUTION;
        f.array = a;
        e->defined = true;
        e->noredefine = true;
        if (e->ref_stmt == 0) {
            e->ref_stmt = rc.src.stmt.stmt_no;
            e->ref_column = static_cast<int16_t>(column);
            e->ref_length = 3;
        }
        e->setup = true;
        rc.dict.in_array = e;
    }
    return e;
}

}  // namespace zelt
