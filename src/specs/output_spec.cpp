#include "specs/output_spec.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "dictionary/dictionary.hpp"
#include "driver/run_context.hpp"
#include "driver/run_control.hpp"
#include "external/external_fields.hpp"
#include "external/host_boundary.hpp"
#include "external/output_lines.hpp"
#include "source/column_parsers.hpp"
#include "specs/edit_codes.hpp"
#include "specs/file_keywords.hpp"
#include "specs/file_spec.hpp"
#include "specs/output_layout.hpp"
#include "specs/statement_frame.hpp"
#include "util/text.hpp"

namespace zelt {

namespace {

namespace R = layout::output_record;
namespace A = layout::output_and_or;
namespace FL = layout::output_field;
namespace I = layout::output_indicators;
namespace S = layout::output_spacing;

constexpr uint32_t overflow_class = 2;
constexpr uint32_t first_page_class = 8;
constexpr int max_k_length = 8;

output_phase_state& phase(run_context& rc) { return rc.specs.output; }

// The line kinds the conditioning rules tell apart.
enum class line_kind { record, and_line, or_line, field };

char col(const run_context& rc, int c) { return rc.src.stmt.col(c); }

void blank_columns(run_context& rc, int first, int last) {
    for (int c = first; c <= last; ++c) rc.src.stmt.text[c - 1] = ' ';
}

const file_body* body_of(const dict_entry* file) { return file != nullptr ? file->file_if() : nullptr; }

bool is_printer(const dict_entry* file) {
    const file_body* fb = body_of(file);
    return fb != nullptr && fb->device == DEV_PRINTER;
}

// The output indicators of columns 23-31.
struct indicators_read {
    output_indicator ind[3];
    uint8_t error_bits = 0;          // ORE_INDICATOR1 to 3
    bool overflow = false;           // a non-negated overflow indicator that stands
    bool file_overflow = false;      // conditioned by the file's own overflow indicator
    bool any = false;                // some indicator was given
};

indicators_read check_indicators(run_context& rc, line_kind kind, dict_entry* file, bool external, uint8_t fetch) {
    output_phase_state& st = phase(rc);
    indicators_read out;
    static constexpr uint8_t bits[3] = {ORE_INDICATOR1, ORE_INDICATOR2, ORE_INDICATOR3};
    for (int i = 0; i < 3; ++i) {
        const col_field& nf = *I::n_columns[i];
        const col_field& f = *I::indicators[i];
        col_value n = check_field(rc, nf);
        bool negated = n.index == 1;
        if (field_blank(rc, f)) {
            if (negated) issue_at(rc, msg::out_n_without_indicator, nf);
            continue;
        }
        out.any = true;
        int row = 0;
        if (parse_indicator(rc, f.position(), row) != PARSE_VALID) {
            issue_at(rc, msg::out_indicator_invalid, f);
            out.error_bits |= bits[i];
            continue;
        }
        indicator_row& r = rc.dict.indicators[static_cast<std::size_t>(row)];
        if (r.entry != nullptr) r.entry->used = true;
        out.ind[i].negated = negated;
        out.ind[i].row = static_cast<uint8_t>(row);
        bool refused = false;
        if (r.cls == overflow_class) {
            if (external) {
                issue_at(rc, msg::out_ext_overflow, f);
                refused = true;
            } else if (kind == line_kind::and_line) {
                issue_at(rc, msg::out_and_overflow, f);
                refused = true;
            } else if (kind != line_kind::field) {
                const file_body* fb = file != nullptr ? &file->file() : nullptr;
                bool own = fb != nullptr && fb->oflow_index == row;
                if (!own || (fb->default_overflow && !st.implicit_lines)) {
                    issue_at(rc, msg::out_overflow_not_file, f);
                    refused = true;
                } else {
                    out.file_overflow = true;
                    if (fetch == 1) issue_at(rc, msg::out_overflow_with_fetch, f);
                }
            }
            if (!refused && !negated && kind != line_kind::field) out.overflow = true;
        } else if (r.cls == first_page_class) {
            if (st.record_type == OT_TOTAL || st.record_type == OT_EXCEPTION) {
                issue_at(rc, msg::out_1p_total_or_exception, f);
                refused = true;
            } else if (file != nullptr && file->file().useropen == FC_USEROPEN) {
                issue_at(rc, msg::out_1p_user_open, f);
                refused = true;
            }
        }
        if (refused) out.error_bits |= bits[i];
    }
    return out;
}

// A skip entry: -1 blank, 1 to 112, or 0 after message 737 (the columns
// are blanked).
int16_t read_skip(run_context& rc, const col_field& f, const dict_entry* file) {
    std::string_view t = field_text(rc, f);
    if (t == "  ") return -1;
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    int value = 0;
    if (digit(t[1]) && (digit(t[0]) || t[0] == ' ')) {
        value = (t[0] == ' ' ? 0 : (t[0] - '0') * 10) + (t[1] - '0');
    } else if (t[0] == 'A' && digit(t[1])) {
        value = 100 + (t[1] - '0');
    } else if (t[0] == 'B' && t[1] >= '0' && t[1] <= '2') {
        value = 110 + (t[1] - '0');
    }
    if (value == 0) {
        issue_at(rc, msg::out_skip_invalid, f);
        blank_columns(rc, f.first, f.last);
        return 0;
    }
    // The form length is known only from a line counter statement: without
    // one it comes from the printer file when the program runs.
    const file_body* fb = body_of(file);
    if (fb != nullptr && fb->line_counter_stmt != 0 && fb->form_length > 0 && value > fb->form_length)
        issue_at(rc, msg::out_skip_beyond_form, f);
    return static_cast<int16_t>(value);
}

int16_t read_space(run_context& rc, const col_field& f) {
    col_value v = check_field(rc, f);  // 736 when not a digit
    if (v.blank()) return -1;
    if (!v.valid()) return 0;
    if (v.number > 3) {
        issue_at(rc, msg::out_space_invalid, f);
        return 0;
    }
    return static_cast<int16_t>(v.number);
}

// Space and skip entries of a PRINTER record or OR line.
void read_printer_spacing(run_context& rc, dict_entry* file, int16_t values[4], bool record_line) {
    bool none_given = columns_blank(rc, 17, 22);
    values[0] = read_space(rc, S::space_before);
    values[1] = read_space(rc, S::space_after);
    values[2] = read_skip(rc, S::skip_before, file);
    values[3] = read_skip(rc, S::skip_after, file);
    if (!record_line || !none_given || file == nullptr) return;
    const file_body& fb = file->file();
    if (fb.prtctl != nullptr) {
        dict_entry* ds = resolve_entry(fb.prtctl);
        const field_body* f = ds != nullptr ? ds->field_if() : nullptr;
        if (f != nullptr && ds->defined && !ds->error && f->fldtype == FLD_DATA_STRUCTURE && f->leng < 9) {
            clear_slots(rc);
            set_slot(rc, 1, ds->text());
            issue_at(rc, msg::out_prtctl_too_short, S::all_columns);
            ds->error = true;
        }
    } else {
        issue_at(rc, msg::out_printer_no_spacing, S::all_columns);
    }
}

// Missing values of a printer line that gives some become 0.
void complete_spacing(int16_t values[4]) {
    bool any = std::any_of(values, values + 4, [](int16_t v) { return v >= 0; });
    if (!any) return;
    for (int i = 0; i < 4; ++i)
        if (values[i] < 0) values[i] = 0;
}

bool names_devices(const file_body& fb) {
    return has_keyword(fb, KW_ID) || has_keyword(fb, KW_SAVDS) || has_keyword(fb, KW_IND) || has_keyword(fb, KW_NUM);
}

// Column 16 without ADD or DEL: 0 blank, 1 F, 2 R.
uint8_t read_fetch_release(run_context& rc, dict_entry* file, bool external) {
    char c = col(rc, 16);
    if (external && c == 'F') {
        issue_msg(rc, msg::out_ext_fetch, 15, 1);
        return 0;
    }
    col_value v = check_field(rc, R::fetch_release);  // 729
    if (v.index == 1) {
        const file_body* fb = file != nullptr ? &file->file() : nullptr;
        bool ok = fb != nullptr && fb->device == DEV_PRINTER && fb->oflow_index != 0 &&
                  rc.dict.indicators[fb->oflow_index].cls == overflow_class;
        if (!ok && file != nullptr) {
            issue_at(rc, msg::out_fetch_needs_overflow, R::fetch_release);
            return 0;
        }
        return ok ? 1 : 0;
    }
    if (v.index == 2) {
        const file_body* fb = file != nullptr ? &file->file() : nullptr;
        bool ok = fb != nullptr && fb->device == DEV_WORKSTN && names_devices(*fb);
        if (!ok && file != nullptr) {
            issue_at(rc, msg::out_release_needs_devices, R::fetch_release);
            return 0;
        }
        if (ok && rc.opt.saaflag) issue_at(rc, msg::saa_release, R::fetch_release);
        return ok ? 2 : 0;
    }
    return 0;
}

// True when an externally described file of the program got no
// description: names of its formats are unknown then.
bool external_file_failed(run_context& rc) {
    for (dict_entry* raw : rc.specs.files.entered) {
        dict_entry* f = resolve_entry(raw);
        if (f != nullptr && f->kind == EK_FILE && f->error && f->file().format == FF_EXTERNAL) return true;
    }
    return false;
}

// The unnamed EXCPT entry that every E line without a name shares: the
// calculations' one when an EXCPT without a name made it.
dict_entry* unnamed_excpt(run_context& rc) {
    output_phase_state& st = phase(rc);
    if (st.unnamed_excpt != nullptr) return st.unnamed_excpt;
    for (dict_entry* e = rc.dict.unnamed; e != nullptr; e = e->next) {
        dict_entry* r = resolve_entry(e);
        if (r != nullptr && r->kind == EK_EXCPT && r->excpt().unnamed != 0) return st.unnamed_excpt = r;
    }
    dict_entry* e = dict_find_or_add(rc, "", 0, EK_EXCPT);
    e->excpt().unnamed = 1;
    e->excpt().number = rc.dict.excpt_counter++;
    e->setup = true;
    return st.unnamed_excpt = e;
}

void count_excpt(dict_entry& e, bool overflow) {
    excpt_body& b = e.excpt();
    if (overflow)
        ++b.ocount2;
    else
        ++b.ocount;
}

// Columns 32-37 of a record line.
void read_excpt_name(run_context& rc, output_record_line& rec, bool overflow) {
    output_phase_state& st = phase(rc);
    bool exception = st.record_type == OT_EXCEPTION;
    if (field_blank(rc, R::excpt)) {
        if (!exception) return;
        dict_entry* e = unnamed_excpt(rc);
        if (e->excpt().calc_mark == 0 && !overflow) issue_at(rc, msg::out_no_unnamed_excpt, R::excpt);
        e->defined = true;
        if (e->seq == 0) {
            e->seq = rec.stmt;
            e->def_column = static_cast<int16_t>(R::type.position());
            e->def_length = 1;
        }
        count_excpt(*e, overflow);
        rec.excpt = e;
        return;
    }
    if (!exception) {
        issue_at(rc, msg::out_excpt_name_not_e, R::excpt);
        rec.error_bits |= ORE_EXCPT;
        return;
    }
    operand_result out;
    int status = parse_operand(rc, R::excpt.position(), R::excpt.width(), kind_bit(EK_EXCPT), out,
                               OPERAND_NO_CONTINUATION);
    dict_entry* e = status == PARSE_VALID ? out.entry : nullptr;
    bool plain_name = e != nullptr && e->kind != EK_CHAR_LITERAL && e->kind != EK_HEX_LITERAL &&
                      e->kind != EK_DBCS_LITERAL && e->kind != EK_NUMERIC_LITERAL && e->kind != EK_FIGURATIVE &&
                      e->kind != EK_SPECIAL_WORD && !(e->kind == EK_FIELD && e->field().indicator);
    if (!plain_name) {
        issue_at(rc, msg::out_excpt_name_invalid, R::excpt);
        rec.error_bits |= ORE_EXCPT;
        return;
    }
    if (e->kind != EK_EXCPT) {
        if (e->defined || e->error || e->noredefine) {
            issue_at(rc, msg::out_excpt_name_taken, R::excpt);
            rec.error_bits |= ORE_EXCPT;
            rec.error = 1;
            return;
        }
        e = change_kind(rc, e, EK_EXCPT);
    }
    if (!overflow && e->excpt().calc_mark == 0) {
        issue_at(rc, msg::out_excpt_not_in_calcs, R::excpt);
        return;
    }
    if (!e->defined) {
        e->defined = true;
        e->seq = rec.stmt;
        e->def_column = static_cast<int16_t>(R::excpt.position());
        e->def_length = static_cast<int16_t>(R::excpt.width());
    }
    e->used = true;
    count_excpt(*e, overflow);
    rec.excpt = e;
}

uint8_t group_code(uint8_t type, bool overflow) {
    switch (type) {
    case OT_TOTAL: return overflow ? OG_TOTAL_OVERFLOW : OG_TOTAL;
    case OT_EXCEPTION: return overflow ? OG_EXCEPTION_OVERFLOW : OG_EXCEPTION;
    default: return overflow ? OG_DETAIL_OVERFLOW : OG_DETAIL;
    }
}

// Marks the record line of the current group in error (it is in the
// stream already).
void mark_record_in_error(run_context& rc, std::size_t index) {
    it_open(rc.it.output);
    for (std::size_t i = 0;; ++i) {
        output_item* item = it_next(rc.it.output);
        if (item == nullptr) return;
        if (i == index) {
            header_of(*item).error = 1;
            return;
        }
    }
}

// An externally described record without field lines writes every field of
// its format.
void close_record(run_context& rc) {
    output_phase_state& st = phase(rc);
    if (st.external && st.format != nullptr && st.file != nullptr && !st.record_error && !st.fields_written)
        gen_output_fields(rc, *st.file, *st.format, nullptr, st.record_stmt);
    st.fields_written = true;
}

// ---------------------------------------------------------------------
// Record lines

void scan_record_line(statement_frame& s, uint8_t type, bool type_missing) {
    run_context& rc = s.rc();
    output_phase_state& st = phase(rc);
    close_record(rc);

    st.record_type = type;
    st.field_lines = 0;
    st.k_line = false;
    st.all_given = false;
    st.fields_written = false;
    st.named.clear();
    st.record_seen = true;
    st.record_stmt = s.number();

    output_record_line rec;
    rec.stmt = s.number();
    if (type_missing) issue_at(rc, msg::out_record_type_missing, R::type);

    // File or record format name.
    dict_entry* target = nullptr;
    bool refused = false;
    if (s.blank(R::name)) {
        target = st.previous_format != nullptr ? st.previous_format : st.previous_file;
        if (target == nullptr) {
            if (!st.previous_refused) issue_at(rc, msg::out_no_previous_file, R::name);
            refused = true;
        }
    } else {
        operand_result out;
        int status = parse_operand(rc, R::name.position(), R::name.width(), kind_bit(EK_FILE) | kind_bit(EK_RECORD),
                                   out, OPERAND_NO_CONTINUATION);
        dict_entry* e = status == PARSE_VALID ? resolve_entry(out.entry) : nullptr;
        if (e != nullptr && e->kind == EK_RECORD) {
            dict_entry* owner = e->record().file != nullptr ? resolve_entry(e->record().file) : nullptr;
            if (!e->defined || owner == nullptr || !owner->defined || owner->error) {
                issue_at(rc, msg::out_name_invalid, R::name);
                refused = true;
                if (owner != nullptr) owner->used = true;
                e->used = true;
            } else {
                target = e;
            }
        } else if (e != nullptr && e->kind == EK_FILE) {
            if (!e->defined || e->error || is_scratch_file(rc, e)) {
                issue_at(rc, msg::out_name_invalid, R::name);
                refused = true;
            } else if (e->file().format == FF_EXTERNAL) {
                issue_at(rc, msg::out_file_external, R::name);
                refused = true;
            } else {
                target = e;
            }
            e->used = true;
        } else if (e != nullptr && !e->defined && external_file_failed(rc)) {
            // Most likely a format of the externally described file whose
            // description could not be had: that file is reported already.
            refused = true;
        } else {
            issue_at(rc, msg::out_name_invalid, R::name);
            refused = true;
        }
        st.previous_refused = refused;
        if (refused) {
            st.previous_file = nullptr;
            st.previous_format = nullptr;
        }
    }
    bool external = target != nullptr && target->kind == EK_RECORD;
    dict_entry* file = target == nullptr ? nullptr : external ? resolve_entry(target->record().file) : target;
    if (target != nullptr) {
        target->used = true;
        file->used = true;
        if (file_body* fb = file->file_if()) fb->output_records_coded = true;
        if (external) {
            st.previous_format = target;
            st.previous_file = nullptr;
        } else {
            st.previous_file = target;
            st.previous_format = nullptr;
        }
        const file_body& fb = file->file();
        if (fb.type == FT_INPUT && fb.adduno != FAU_ADD) {
            issue_at(rc, msg::out_input_file_no_add, R::name);
            refused = true;
        }
    }
    if (refused) {
        rec.error = 1;
        rec.error_bits |= ORE_NAME;
    }
    rec.file_or_format = target;
    st.file = file;
    st.format = external ? target : nullptr;
    st.external = external;

    // ADD or DEL.
    int add_del = match_column_value(rc, R::add_del.position(), R::add_del.width(), R::add_del_values.data(), 3, 3,
                                     no_msg);
    if (add_del == 1 || add_del == 2) {
        bool ok = file == nullptr;  // without a file the entry cannot be judged
        if (file != nullptr) {
            file_body& fb = file->file();
            if (add_del == 1)
                ok = external ? (fb.allowed_ops & file_op_bit(FOP_DELET)) != 0 : fb.type == FT_UPDATE;
            else
                ok = !file->error && (fb.adduno == FAU_ADD || (external && (fb.allowed_ops & file_op_bit(FOP_WRITE)) != 0));
            if (ok) fb.used_ops |= file_op_bit(add_del == 1 ? FOP_DELET : FOP_WRITE);
        }
        if (ok) {
            rec.add_del = static_cast<uint8_t>(add_del == 1 ? 1 : 2);
        } else {
            issue_at(rc, msg::out_add_del_not_allowed, R::add_del);
            blank_columns(rc, R::add_del.first, R::add_del.last);
        }
    } else if (add_del == 0 && file != nullptr) {
        file_body& fb = file->file();
        if ((fb.type == FT_OUTPUT || fb.type == FT_INPUT) && fb.adduno == FAU_ADD) {
            issue_at(rc, msg::out_add_assumed, R::add_del);
            rec.add_del = 2;
            fb.used_ops |= file_op_bit(FOP_WRITE);
        }
    }
    st.add_del = rec.add_del;

    // Fetch overflow or release, spacing and skipping.
    int16_t spacing[4] = {-1, -1, -1, -1};
    bool add_del_coded = add_del == 1 || add_del == 2;
    if (add_del_coded) {
        if (!columns_blank(rc, 19, 22)) {
            issue_at(rc, external ? msg::out_ext_spacing : msg::out_spacing_not_printer, S::skips);
            blank_columns(rc, 19, 22);
        }
        std::fill(spacing, spacing + 4, int16_t{0});
    } else {
        rec.fetch_release = read_fetch_release(rc, file, external);
        if (external || (file != nullptr && !is_printer(file))) {
            if (!columns_blank(rc, 17, 22))
                issue_at(rc, external ? msg::out_ext_spacing : msg::out_spacing_not_printer, S::all_columns);
            std::fill(spacing, spacing + 4, int16_t{0});
        } else if (file != nullptr) {
            read_printer_spacing(rc, file, spacing, true);
        }
    }

    // Output indicators.
    bool overflow = false;
    if (columns_blank(rc, 23, 31)) {
        if ((type == OT_HEADING || type == OT_DETAIL) && file != nullptr && file->file().useropen == FC_USEROPEN)
            issue_at(rc, msg::out_user_open_needs_indicators, I::all_columns);
    } else {
        indicators_read ind = check_indicators(rc, line_kind::record, file, external, rec.fetch_release);
        std::copy(ind.ind, ind.ind + 3, rec.indicators);
        rec.error_bits |= ind.error_bits;
        overflow = ind.overflow;
    }
    st.overflow = overflow;

    // Exception name.
    read_excpt_name(rc, rec, overflow);

    check_field(rc, R::rest);  // 778

    rec.group = group_code(type, overflow);
    if (type == OT_TOTAL && file != nullptr && file->file().type == FT_UPDATE && file->file().desig != FD_FULLPROC)
        issue_msg(rc, msg::out_total_update, 5, 1);
    if (is_printer(file) && !external) complete_spacing(spacing);
    rec.space_before = spacing[0];
    rec.space_after = spacing[1];
    rec.skip_before = spacing[2];
    rec.skip_after = spacing[3];
    std::copy(spacing, spacing + 4, st.spacing);
    rec.sequence = rc.dict.excpt_counter++;

    st.record_error = rec.error != 0;
    st.record_index = rc.it.output.size();
    it_append(rc, rc.it.output, output_item(rec));
}

// ---------------------------------------------------------------------
// AND and OR lines

void scan_and_or_line(statement_frame& s, bool is_or) {
    run_context& rc = s.rc();
    output_phase_state& st = phase(rc);
    output_and_or_line rec;
    rec.stmt = s.number();
    rec.is_or = is_or;
    rec.add_del = st.add_del;
    if (st.previous != OL_RECORD && st.previous != OL_AND && st.previous != OL_OR) {
        issue_msg(rc, msg::out_andor_misplaced, 5, 1);
        rec.error = 1;
        if (!st.record_error && st.record_seen) mark_record_in_error(rc, st.record_index);
        st.record_error = true;
        it_append(rc, rc.it.output, output_item(rec));
        return;
    }
    if (st.record_error) rec.error = 1;
    check_field(rc, A::reserved);  // 724

    dict_entry* file = st.file;
    bool external = st.external;
    int16_t spacing[4] = {-1, -1, -1, -1};
    if (!is_or) {
        if (!columns_blank(rc, 17, 22)) issue_at(rc, msg::out_and_spacing, S::all_columns);
    } else {
        int add_del = match_column_value(rc, A::add_del.position(), A::add_del.width(), R::add_del_values.data(), 3,
                                         3, no_msg);
        if (add_del == 1 || add_del == 2) {
            issue_at(rc, msg::out_andor_add_del, A::add_del);
            blank_columns(rc, 16, 18);
        }
        if (external) {
            if (col(rc, 16) != ' ') issue_msg(rc, msg::out_ext_fetch, 15, 1);
            if (!columns_blank(rc, 17, 22)) issue_at(rc, msg::out_ext_spacing, S::all_columns);
            std::fill(spacing, spacing + 4, int16_t{0});
        } else {
            rec.fetch_release = read_fetch_release(rc, file, false);
            if (file != nullptr && !is_printer(file)) {
                if (!columns_blank(rc, 17, 22)) issue_at(rc, msg::out_spacing_not_printer, S::all_columns);
                std::fill(spacing, spacing + 4, int16_t{0});
            } else if (file != nullptr) {
                read_printer_spacing(rc, file, spacing, false);
            }
        }
    }

    line_kind kind = is_or ? line_kind::or_line : line_kind::and_line;
    bool overflow = st.overflow;
    if (columns_blank(rc, 23, 31)) {
        issue_at(rc, msg::out_or_needs_indicator, I::all_columns);
        rec.error = 1;
    } else {
        indicators_read ind = check_indicators(rc, kind, file, external, rec.fetch_release);
        std::copy(ind.ind, ind.ind + 3, rec.indicators);
        if (is_or) overflow = ind.overflow;
    }
    check_field(rc, A::names);  // 798
    check_field(rc, A::rest);   // 778

    if (is_or) {
        rec.group = group_code(st.record_type, overflow);
        bool own = std::any_of(spacing, spacing + 4, [](int16_t v) { return v >= 0; });
        if (!own) {
            std::copy(st.spacing, st.spacing + 4, spacing);
        } else if (is_printer(file)) {
            complete_spacing(spacing);
        }
        rec.space_before = spacing[0];
        rec.space_after = spacing[1];
        rec.skip_before = spacing[2];
        rec.skip_after = spacing[3];
    }
    it_append(rc, rc.it.output, output_item(rec));
}

// ---------------------------------------------------------------------
// Field lines of program-described records

// The value of a numeric literal without decimal positions, or -1.
long literal_index_value(const dict_entry* lit) {
    if (lit == nullptr || lit->kind != EK_NUMERIC_LITERAL) return -1;
    const numeric_literal_body& b = std::get<numeric_literal_body>(lit->body);
    if (b.decpos != 0 || b.negative != 0 || b.zero != 0) return -1;
    long value = 0;
    for (char c : lit->text()) {
        if (c < '0' || c > '9') continue;
        value = value * 10 + (c - '0');
        if (value > 99999999) break;
    }
    return value;
}

// The index of an array element in columns 32-37.
void check_output_index(run_context& rc, output_field_line& rec, dict_entry& array, const operand_result& out) {
    dict_entry* index = resolve_entry(out.index[0]);
    const array_desc* a = array.field().array;
    long value = -1;
    bool ok = false;
    if (index != nullptr) {
        switch (index->kind) {
        case EK_NUMERIC_LITERAL:
            value = literal_index_value(index);
            ok = value > 0;
            break;
        case EK_NAMED_CONSTANT: {
            dict_entry* con = index->named_constant().con;
            if (con == nullptr) {
                ok = true;  // not given a value yet: checked again later
            } else {
                value = literal_index_value(resolve_entry(con));
                ok = value > 0;
            }
            break;
        }
        case EK_FIELD: {
            const field_body& f = index->field();
            ok = !index->defined || (f.dtatype == DT_NUMERIC && f.fldtype == FLD_SCALAR);
            index->used = true;
            break;
        }
        default: break;
        }
    }
    if (!ok) {
        issue_msg(rc, msg::out_index_invalid, out.index_column, out.index_length);
        rec.error = 1;
        rec.error_bits |= OFE_INDEX;
        rec.index[0] = index;
        return;
    }
    if (value > 0 && a != nullptr && a->dims > 0 && value > a->elems[0]) {
        issue_msg(rc, msg::out_index_too_large, out.index_column, out.index_length);
        index = rc.dict.lit_one;
        value = 1;
    }
    if (value > 0 && &array == rc.dict.in_array && value <= 99) {
        indicator_row& r = rc.dict.indicators[static_cast<std::size_t>(value)];
        r.state |= ind_state_in_ref;
        if (r.entry == nullptr && r.first_in_ref == 0) r.first_in_ref = rec.stmt;
    }
    rec.index[0] = index;
}

bool valid_k_name(std::string_view name) {
    if (name.empty() || name.size() > static_cast<std::size_t>(max_k_length)) return false;
    if (!is_name_start(name[0])) return false;
    return std::all_of(name.begin() + 1, name.end(), [](char c) { return is_name_char(c); });
}

// The K length of columns 40-43: "K" and 1 to 8, blanks allowed; 0 when
// malformed.
int k_length(std::string_view text) {
    std::string_view t = trim(text);
    if (t.empty() || t[0] != 'K') return 0;
    std::string_view n = trim(t.substr(1));
    if (n.size() != 1 || n[0] < '1' || n[0] > '8') return 0;
    return n[0] - '0';
}

// The name a format-name constant holds, in workstation characters.
bool k_constant_name(run_context& rc, const dict_entry& lit, std::string& name) {
    std::string_view text = lit.text();
    if (lit.kind == EK_CHAR_LITERAL) {
        name = std::string(text.substr(1, text.size() >= 2 ? text.size() - 2 : 0));
        return true;
    }
    if (lit.kind == EK_HEX_LITERAL) {
        std::string_view digits = text.size() >= 3 ? text.substr(2, text.size() - 3) : std::string_view();
        std::string bytes;
        auto hex = [](char c) { return c <= '9' ? c - '0' : c - 'A' + 10; };
        for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
            bytes.push_back(static_cast<char>(hex(digits[i]) * 16 + hex(digits[i + 1])));
        name.assign(bytes.size(), ' ');
        // Without a translation the name cannot be judged.
        if (!host_translate(rc, bytes.data(), name.data(), bytes.size(), 1)) name = "?";
        return true;
    }
    return false;
}

// Reads a constant of columns 45-70 that may go on in the following
// statements. Answers the entry, or none when it is not usable. When a
// statement that does not continue the literal ends it, that statement is
// kept in `deferred` and the last line of the literal is made current
// again, so that the rest of the field line is checked on its own line.
dict_entry* read_constant(run_context& rc, operand_result& lit, std::optional<source_stmt>& deferred) {
    int status = parse_operand(rc, FL::constant.position(), FL::constant.width(), kind_bit(EK_NAMED_CONSTANT), lit);
    while (status == PARSE_CONTINUED) {
        source_stmt last_line = rc.src.stmt;
        char form = pending_form_type(rc);
        bool continuation = form == 'O' && columns_blank(rc, 7, 44);
        if (!continuation) {
            deferred = rc.src.stmt;
            rc.src.stmt = last_line;
            issue_at(rc, msg::literal_unclosed, FL::constant);
            finish_literal(rc, lit);
            return lit.status == PARSE_VALID ? lit.entry : nullptr;
        }
        rc.src.stmt.pending = false;
        rc.specs.statement_notes = 0;
        ++phase(rc).statements;
        list_statement(rc);
        status = continue_literal(rc, FL::constant.position(), FL::constant.width(), lit);
    }
    return status == PARSE_VALID ? lit.entry : nullptr;
}

void scan_program_field_line(statement_frame& s) {
    run_context& rc = s.rc();
    output_phase_state& st = phase(rc);
    output_field_line rec;
    rec.stmt = s.number();
    rec.program_described = true;
    if (st.record_error) rec.error = 1;
    bool has_name = !s.blank(FL::name);

    // End position.
    bool k_line = false;
    int k_len = 0;
    rec.end_code = OEP_PLUS;
    if (!s.blank(FL::end_position)) {
        int32_t value = 0;
        int sign = 0;
        // The sign may stand after leading blanks, right before the digits.
        int first = FL::end_position.first;
        while (first < FL::end_position.last && col(rc, first) == ' ') ++first;
        int status = parse_position(rc, first - 1, FL::end_position.last - first + 1, no_msg, value, sign);
        if (status == PARSE_VALID) {
            if (sign == 0 && value == 0) {
                issue_at(rc, msg::out_end_position_zero, FL::end_position);
            } else {
                rec.end_position = value;
                rec.end_code = sign == 0 ? OEP_ABSOLUTE : sign == 1 ? OEP_PLUS : OEP_MINUS;
            }
        } else if (status == PARSE_INVALID && !has_name &&
                   s.text(FL::end_position).find('K') != std::string_view::npos) {
            k_line = true;
            k_len = k_length(s.text(FL::end_position));
            if (k_len == 0) issue_at(rc, msg::out_k_form_invalid, FL::end_position);
        } else {
            issue_at(rc, msg::out_end_position_invalid, FL::end_position);
        }
    }

    // Output indicators.
    if (k_line) {
        if (!s.blank(I::all_columns)) issue_at(rc, msg::out_k_entries, I::all_columns);
    } else if (!s.blank(I::all_columns)) {
        indicators_read ind = check_indicators(rc, line_kind::field, st.file, false, 0);
        std::copy(ind.ind, ind.ind + 3, rec.indicators);
    }

    // Field name.
    dict_entry* field = nullptr;
    bool place = false;
    if (has_name) {
        operand_result out;
        int status = parse_operand(rc, FL::name.position(), FL::name.width(), kind_bit(EK_FIELD), out,
                                   OPERAND_NO_CONTINUATION);
        dict_entry* e = status == PARSE_VALID ? resolve_entry(out.entry) : nullptr;
        auto refuse = [&](const msg_id& id) {
            issue_at(rc, id, FL::name);
            rec.error = 1;
            rec.error_bits |= OFE_NAME;
        };
        if (e == nullptr) {
            refuse(msg::out_field_name_invalid);
        } else {
            rec.entry = e;
            e->used = true;
            switch (e->kind) {
            case EK_FILE:
            case EK_RECORD: refuse(msg::out_field_is_file); break;
            case EK_FIELD:
                field = e;
                if (out.index_status == INDEX_INVALID) {
                    issue_msg(rc, msg::out_index_invalid, out.index_column, out.index_length);
                    rec.error = 1;
                    rec.error_bits |= OFE_INDEX;
                } else if (out.index_count > 0) {
                    const field_body& f = e->field();
                    bool array = f.fldtype == FLD_ARRAY && f.array != nullptr;
                    if (array) {
                        check_output_index(rc, rec, *e, out);
                    } else if (e->defined) {
                        // An undefined name is reported as undefined later.
                        issue_at(rc, msg::out_index_needs_array, FL::name);
                        rec.error = 1;
                        rec.error_bits |= OFE_INDEX;
                    } else {
                        rec.index[0] = resolve_entry(out.index[0]);
                    }
                }
                break;
            case EK_NAMED_CONSTANT: refuse(msg::out_index_invalid); break;
            case EK_SPECIAL_WORD: {
                uint8_t type = e->special_word().spwtype;
                if (type == SPW_ALL) {
                    refuse(msg::out_all_not_allowed);
                } else if (type == SPW_PLACE) {
                    place = true;
                        if (st.field_lines == 0) refuse(msg::out_place_first);
                } else {
                    refuse(msg::out_field_name_invalid);
                }
                break;
            }
            default: refuse(msg::out_field_name_invalid); break;
            }
        }
    }

    // Edit code.
    edit_context ctx;
    ctx.format_name_line = k_line;
    ctx.has_field = has_name;
    ctx.field = field;
    ctx.field_column = FL::name.first;
    int edit_code = check_edit_code(rc, ctx);

    // Blank after.
    bool blank_after = false;
    if (k_line) {
        if (!s.blank(FL::blank_after)) issue_at(rc, msg::out_k_entries, FL::blank_after);
    } else {
        col_value v = check_field(rc, FL::blank_after);
        if (v.index == 1) {
            if (!has_name)
                issue_at(rc, msg::out_blank_after_no_field, FL::blank_after);
            else
                blank_after = true;
        }
    }

    // Data format.
    int format = check_field(rc, FL::data_format).index;
    if (format < 0) format = 0;

    // A field or a constant.
    bool has_constant = !s.blank(FL::constant);
    if (!has_name && !has_constant && !k_line) {
        issue_msg(rc, msg::out_no_field_or_constant, FL::name.position(), FL::constant.last - FL::name.position());
        rec.error = 1;
    }
    check_field(rc, FL::rest);  // 752

    // Constant or edit word.
    std::optional<source_stmt> deferred;
    if (k_line) {
        const file_body* fb = st.file != nullptr ? &st.file->file() : nullptr;
        if (fb == nullptr || fb->device != DEV_WORKSTN || st.external) {
            issue_at(rc, msg::out_k_needs_workstn, FL::end_position);
            rec.error = 1;
        }
        if (st.k_line) {
            issue_at(rc, msg::out_second_k_line, FL::end_position);
            rec.error = 1;
        }
        st.k_line = true;
        rec.format_name_line = true;
        rec.end_position = k_len;
        if (!has_constant) {
            issue_at(rc, msg::out_k_needs_constant, FL::constant);
            rec.error = 1;
        } else {
            operand_result lit;
            dict_entry* e = read_constant(rc, lit, deferred);
            dict_entry* value = e != nullptr && e->kind == EK_NAMED_CONSTANT ? e->named_constant().con : e;
            value = resolve_entry(value);
            std::string name;
            rec.constant = e;
            if (value == nullptr || !k_constant_name(rc, *value, name)) {
                issue_at(rc, msg::out_k_constant_invalid, FL::constant);
                rec.error = 1;
            } else if (name == "?") {
                if (k_len == 0) rec.end_position = 0;
            } else if (!valid_k_name(name)) {
                issue_at(rc, msg::out_k_name_invalid, FL::constant);
                rec.error = 1;
            } else if (k_len != 0 && static_cast<int>(name.size()) != k_len) {
                issue_at(rc, msg::out_k_length_differs, FL::end_position);
                rec.end_position = static_cast<int32_t>(name.size());
            } else if (k_len == 0) {
                rec.end_position = static_cast<int32_t>(name.size());
            }
        }
    } else if (has_constant) {
        operand_result lit;
        dict_entry* e = read_constant(rc, lit, deferred);
        dict_entry* value = e;
        bool open_constant = false;  // a named constant without a value yet
        if (e != nullptr && e->kind == EK_NAMED_CONSTANT) {
            value = resolve_entry(e->named_constant().con);
            open_constant = value == nullptr;
        }
        rec.constant = e;
        if (has_name) {
            if (value != nullptr && value->kind == EK_CHAR_LITERAL) {
                if (!place) analyse_edit_word(rc, *value, rec, edit_code);
            } else if (!open_constant) {
                issue_at(rc, msg::out_edit_word_invalid, FL::constant);
                rec.error = 1;
                rec.error_bits |= OFE_EDIT_WORD;
            }
        } else if (!open_constant && (value == nullptr || (value->kind != EK_CHAR_LITERAL &&
                                                           value->kind != EK_HEX_LITERAL &&
                                                           value->kind != EK_DBCS_LITERAL))) {
            issue_at(rc, msg::out_constant_invalid, FL::constant);
            rec.error = 1;
        }
    }

    // Entries that do not go together.
    if (!k_line) {
        if (format != 0 && has_name && (edit_code != EC_NONE || has_constant)) {
            issue_at(rc, msg::out_format_with_editing, FL::data_format);
            format = 0;
        } else if (format != 0 && has_constant && !has_name) {
            issue_at(rc, msg::out_format_with_constant, FL::data_format);
            format = 0;
        }
        if (place) {
            if (rec.end_code == OEP_MINUS) issue_at(rc, msg::out_place_minus, FL::end_position);
            if (edit_code != EC_NONE) {
                issue_at(rc, msg::out_place_entries, FL::edit_code);
                edit_code = EC_NONE;
            }
            if (blank_after) {
                issue_at(rc, msg::out_place_entries, FL::blank_after);
                blank_after = false;
            }
            if (format != 0) {
                issue_at(rc, msg::out_place_entries, FL::data_format);
                format = 0;
            }
            if (has_constant) {
                issue_at(rc, msg::out_place_entries, FL::constant);
                rec.constant = nullptr;
            }
        }
        if (blank_after && field != nullptr) {
            const field_body& f = field->field();
            if (f.lookahead) {
                issue_at(rc, msg::out_blank_after_lookahead, FL::blank_after);
                blank_after = false;
            } else if (f.nonmodify) {
                issue_at(rc, msg::out_blank_after_nonmodify, FL::blank_after);
                blank_after = false;
            }
        } else if (blank_after && rec.entry != nullptr && rec.entry->kind == EK_NAMED_CONSTANT) {
            issue_at(rc, msg::out_blank_after_constant, FL::blank_after);
            blank_after = false;
        }
        if (field != nullptr && field->field().pagefield && edit_code == EC_NONE && format == 0 && !has_constant)
            edit_code = EC_Z;
    }

    rec.edit_code = static_cast<uint8_t>(edit_code);
    rec.blank_after = blank_after;
    rec.data_format = static_cast<uint8_t>(format);
    if (has_name || has_constant) ++st.field_lines;
    it_append(rc, rc.it.output, output_item(rec));
    if (deferred) rc.src.stmt = *deferred;
}

// ---------------------------------------------------------------------
// Field lines of externally described records

void scan_external_field_line(statement_frame& s) {
    run_context& rc = s.rc();
    output_phase_state& st = phase(rc);
    output_field_line rec;
    rec.stmt = s.number();
    if (st.record_error) rec.error = 1;
    st.fields_written = true;

    indicators_read ind;
    if (!s.blank(I::all_columns)) {
        ind = check_indicators(rc, line_kind::field, st.file, true, 0);
        std::copy(ind.ind, ind.ind + 3, rec.indicators);
    }

    auto refuse = [&](const msg_id& id) {
        issue_at(rc, id, FL::name);
        rec.error = 1;
        rec.error_bits |= OFE_NAME;
    };
    const field_descriptor* descriptor = nullptr;
    bool all = false, special = false;
    dict_entry* field = nullptr;
    if (s.blank(FL::name)) {
        refuse(msg::out_field_name_invalid);
    } else {
        std::string name(trim(s.text(FL::name)));
        operand_result out;
        int status = parse_operand(rc, FL::name.position(), FL::name.width(), kind_bit(EK_FIELD), out,
                                   OPERAND_NO_CONTINUATION);
        dict_entry* e = status == PARSE_VALID ? resolve_entry(out.entry) : nullptr;
        if (e == nullptr) {
            refuse(msg::out_field_name_invalid);
        } else if (e->kind == EK_FILE || e->kind == EK_RECORD) {
            refuse(msg::out_field_is_file);
        } else if (e->kind == EK_SPECIAL_WORD) {
            special = true;
            rec.entry = e;
            uint8_t type = e->special_word().spwtype;
            if (type == SPW_ALL) {
                if (st.field_lines == 0 && !st.all_given)
                    all = true;
                else
                    refuse(msg::out_ext_all_not_first);
            } else if (type == SPW_PLACE) {
                refuse(msg::out_ext_place);
            } else {
                refuse(msg::out_field_name_invalid);
            }
        } else {
            rec.entry = e;
            e->used = true;
            descriptor = st.format != nullptr ? find_format_field(rc, *st.format, name) : nullptr;
            if (descriptor == nullptr || descriptor->output_end == 0 || descriptor->unsupported ||
                (is_indicator_field(*descriptor) && st.file != nullptr && indicators_outside_record(*st.file))) {
                refuse(msg::out_ext_field_not_in_format);
                descriptor = nullptr;
            } else if (std::find(st.named.begin(), st.named.end(), descriptor) != st.named.end()) {
                refuse(msg::out_ext_field_repeated);
                descriptor = nullptr;
            } else {
                st.named.push_back(descriptor);
                if (e->kind == EK_FIELD) field = e;
                if (st.file != nullptr && !match_program_field(rc, *st.file, *descriptor, *e, field_check::one_message))
                    rec.error = 1;
                rec.end_position = descriptor->output_end;
                rec.data_format = descriptor->ext_format == xf_packed ? 1 : descriptor->ext_format == xf_binary ? 2 : 0;
            }
        }
    }
    if (st.file != nullptr && st.file->error) {
        issue_at(rc, msg::out_all_not_allowed, FL::name);
        rec.error = 1;
    }
    if (!s.blank(FL::edit_code)) issue_at(rc, msg::out_ext_edit_code, FL::edit_code);
    if (!s.blank(FL::end_position)) issue_at(rc, msg::out_ext_end_position, FL::end_position);
    if (!s.blank(FL::data_format)) issue_at(rc, msg::out_ext_data_format, FL::data_format);
    if (!s.blank(FL::constant)) issue_at(rc, msg::out_ext_constant, FL::constant);
    check_field(rc, FL::rest);  // 752

    col_value b = check_field(rc, FL::blank_after);
    if (b.index == 1) {
        if (special) {
            issue_at(rc, msg::out_ext_blank_after_special, FL::blank_after);
        } else if (field != nullptr && field->field().lookahead) {
            issue_at(rc, msg::out_blank_after_lookahead, FL::blank_after);
        } else if (field != nullptr && field->field().nonmodify) {
            issue_at(rc, msg::out_blank_after_nonmodify, FL::blank_after);
        } else if (rec.entry != nullptr) {
            rec.blank_after = true;
        }
    }
    ++st.field_lines;
    it_append(rc, rc.it.output, output_item(rec));

    if (all && rec.error == 0 && st.format != nullptr && st.file != nullptr) {
        st.all_given = true;
        for (const field_descriptor* d = format_fields(*st.format); d != nullptr; d = d->next) st.named.push_back(d);
        gen_output_fields(rc, *st.file, *st.format, rec.indicators, st.record_stmt);
    }
}

void scan_field_line(statement_frame& s) {
    output_phase_state& st = phase(s.rc());
    if (st.external)
        scan_external_field_line(s);
    else
        scan_program_field_line(s);
}

// ---------------------------------------------------------------------
// The end of the phase

void implicit_overflow_lines(run_context& rc) {
    output_phase_state& st = phase(rc);
    for (dict_entry* raw : rc.specs.files.entered) {
        dict_entry* file = resolve_entry(raw);
        if (file == nullptr || file->kind != EK_FILE || !file->used || file->error) continue;
        const file_body& fb = file->file();
        if (fb.device != DEV_PRINTER || fb.format != FF_INTERNAL || !fb.default_overflow || fb.oflow_index == 0)
            continue;
        std::string text(80, ' ');
        text[5] = 'O';
        std::string_view name = file->text();
        text.replace(6, std::min<std::size_t>(name.size(), 8), name.substr(0, 8));
        text[14] = 'D';
        text[21] = '1';
        const indicator_row& r = rc.dict.indicators[fb.oflow_index];
        text[23] = r.code[0];
        text[24] = r.code[1];
        st.implicit_lines = true;
        with_generated_statement(rc, text, true, [&] {
            statement_frame frame(rc);
            scan_record_line(frame, OT_DETAIL, false);
            st.previous = OL_RECORD;
        }, file->seq);
        st.implicit_lines = false;
    }
}

void trace_groups(run_context& rc) {
    static constexpr struct {
        uint8_t group;
        const char* heading;
    } groups[] = {
        {OG_DETAIL, "*DETL(%ld)------\n"},          {OG_TOTAL, "*TOTL(%ld)-----\n"},
        {OG_DETAIL_OVERFLOW, "*OFLDETL (%ld)------\n"}, {OG_TOTAL_OVERFLOW, "*OFLTOTL (%ld)------\n"},
        {OG_EXCEPTION_OVERFLOW, "*OFLEXCPT (%ld)------\n"},
    };
    const auto& stream = rc.it.output;
    for (const auto& g : groups) {
        for (std::size_t i = 0; i < stream.size(); ++i) {
            const auto* r = std::get_if<output_record_line>(&stream[i]);
            if (r != nullptr && r->group == g.group) std::printf(g.heading, static_cast<long>(r->sequence));
        }
    }
    for (std::size_t i = 0; i < stream.size(); ++i) {
        const auto* r = std::get_if<output_record_line>(&stream[i]);
        if (r == nullptr || r->group != OG_EXCEPTION) continue;
        std::string name = r->excpt != nullptr ? std::string(r->excpt->text()) : std::string();
        std::printf("*EXCPT(%s)(%ld)-----\n", name.c_str(), static_cast<long>(r->sequence));
    }
    std::printf("Number of O specs in input %4d\n", phase(rc).statements);
    std::fflush(stdout);
}

}  // namespace

int classify_output_line(run_context& rc) {
    output_phase_state& st = phase(rc);
    char type = col(rc, 15);
    if (type != ' ' && R::type_values.find(type) != std::string_view::npos) return OC_RECORD;
    if (!st.record_seen) return OC_RECORD;
    std::string_view relation = rc.src.stmt.cols(14, 16);
    if (relation == "AND") return OC_AND;
    if (relation.substr(0, 2) == "OR") return OC_OR;
    if (st.external) return OC_FIELD;
    if (columns_blank(rc, 7, 22) &&
        (!columns_blank(rc, 32, 37) || !columns_blank(rc, 45, 70) || !columns_blank(rc, 40, 43)))
        return OC_FIELD;
    if (columns_blank(rc, 38, 74)) return OC_RECORD;
    return OC_INVALID;
}

void scan_output_statement(statement_frame& s) {
    run_context& rc = s.rc();
    output_phase_state& st = phase(rc);
    int kind = classify_output_line(rc);
    // The fields of the record before are listed under it, before this line.
    if (kind == OC_RECORD) close_record(rc);
    s.list();
    ++st.statements;
    switch (kind) {
    case OC_RECORD: {
        char type = col(rc, 15);
        std::size_t at = R::type_values.find(type);
        bool known = type != ' ' && at != std::string_view::npos;
        scan_record_line(s, static_cast<uint8_t>(known ? at : std::size_t{OT_DETAIL}), !known);
        st.previous = OL_RECORD;
        break;
    }
    case OC_AND:
    case OC_OR: {
        bool accepted = st.previous == OL_RECORD || st.previous == OL_AND || st.previous == OL_OR;
        scan_and_or_line(s, kind == OC_OR);
        if (accepted) st.previous = kind == OC_OR ? OL_OR : OL_AND;
        break;
    }
    case OC_FIELD:
        if (st.previous == OL_NONE) {
            issue_msg(rc, msg::out_field_misplaced, 5, 1);
            break;
        }
        scan_field_line(s);
        st.previous = OL_FIELD;
        break;
    default: issue_msg(rc, msg::out_line_invalid, 5, 1); break;
    }
}

void scan_output_specs(run_context& rc) {
    output_phase_state& st = phase(rc);
    st = output_phase_state{};
    scan_statements(rc, "O", [](statement_frame& s) { scan_output_statement(s); });
    close_record(rc);
    st.external = false;
    implicit_overflow_lines(rc);
    close_record(rc);
    gen_extracted_formats(rc);
    if (trace_on(rc, "TRACE")) trace_groups(rc);
}

}  // namespace zelt
