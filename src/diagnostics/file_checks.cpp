// Files against the way the program uses them: the declared type against
// the operations coded, the continuation keywords against what their names
// turned out to be, the record formats, and each file's access type.
#include <string>

#include "diagnostics/relational_diagnostics.hpp"
#include "diagnostics/relational_report.hpp"
#include "dictionary/dictionary.hpp"
#include "driver/run_context.hpp"
#include "external/external_fields.hpp"
#include "report/messages.hpp"
#include "specs/file_keywords.hpp"

namespace zelt {

namespace {

constexpr uint32_t op(file_op o) { return file_op_bit(o); }

constexpr uint32_t input_operations = op(FOP_READ) | op(FOP_READE) | op(FOP_READP) | op(FOP_READC) | op(FOP_REDPE) |
                                      op(FOP_CHAIN) | op(FOP_SETLL) | op(FOP_SETGT);

// The used operations with DELET split by its factor 1: two bits of their
// own beside the operation bits.
constexpr uint32_t delet_with_key = uint32_t{1} << 29;
constexpr uint32_t delet_without_key = uint32_t{1} << 30;
constexpr uint32_t sequential_class = op(FOP_READ) | op(FOP_READP) | op(FOP_READC) | op(FOP_WRITE) | op(FOP_UPDAT) |
                                      op(FOP_DELET) | op(FOP_FORCE) | op(FOP_EXFMT) | op(FOP_FEOD) | op(FOP_DUMP) |
                                      delet_without_key;
constexpr uint32_t keyed_class = op(FOP_READE) | op(FOP_REDPE) | op(FOP_CHAIN) | op(FOP_SETLL) | op(FOP_SETGT) |
                                 op(FOP_UPDAT) | op(FOP_DELET) | delet_with_key;
constexpr uint32_t relative_class = op(FOP_READ) | op(FOP_CHAIN) | op(FOP_SETLL) | op(FOP_SETGT) | op(FOP_WRITE) |
                                    op(FOP_UPDAT) | op(FOP_DELET) | delet_with_key;
// Uses that say nothing about the access: opening, closing and the
// extension specifications.
constexpr uint32_t access_neutral = op(FOP_OPEN) | op(FOP_CLOSE) | op(FOP_ATFROM) | op(FOP_ATTO) | op(FOP_RAFROM) |
                                    op(FOP_RATO);

// An operation coded against the file counts as a use even when its
// statement was refused: that statement has its message.
bool uses(const file_body& f, uint32_t ops) { return ((f.used_ops | f.coded_ops) & ops) != 0; }

bool is_defined_ds(const dict_entry* e) {
    if (e == nullptr) return false;
    e = resolve_entry(e);
    return e->kind == EK_FIELD && e->defined && std::get<field_body>(e->body).fldtype == FLD_DATA_STRUCTURE;
}

void resolve_in_place(dict_entry*& e) {
    if (e != nullptr) e = resolve_entry(e);
}

// The formats of a file: those of its list for an externally described
// file, one for a program-described file.
int format_count(const file_body& f) {
    if (f.format != FF_EXTERNAL) return 1;
    int n = 0;
    for (const record_node* r = f.records; r != nullptr; r = r->next) ++n;
    return n;
}

// Messages about an entry a keyword names: at the keyword's statement.
void at_keyword(run_context& rc, const dict_entry& file, int code, const dict_entry* entry = nullptr) {
    rel_at(rc, file.seq);
    keyword_statement(rc, file, code, entry);
}

void special_file_plist(run_context& rc, dict_entry& file) {
    file_body& f = file.file();
    if (f.device != DEV_SPECIAL || f.plist == nullptr) return;
    dict_entry& list = *f.plist;
    at_keyword(rc, file, KW_PLIST, &list);
    if (list.kind != EK_PLIST || !list.defined) {
        report_entry(rc, msg::rel_file_plist_not_plist, list);
        return;
    }
    for (const param_node* p = list.plist().params; p != nullptr; p = p->next) {
        if (p->kind == 'V') {
            report_entry_pair(rc, msg::rel_file_plist_parmv, list, file);
            break;
        }
    }
}

}  // namespace

bool keyword_statement(run_context& rc, const dict_entry& file, int code, const dict_entry* entry) {
    const file_body& f = file.file();
    const keyword_node* found = nullptr;
    for (const keyword_node* k = f.keywords; k != nullptr; k = k->next) {
        if (k->code != code) continue;
        if (entry != nullptr && k->entry != nullptr && resolve_entry(k->entry) != resolve_entry(entry)) continue;
        found = k;
        break;
    }
    if (found == nullptr) return false;
    rel_at(rc, found->stmt);
    return true;
}

void check_keyword_field(run_context& rc, dict_entry*& field) {
    if (field == nullptr) return;
    field = resolve_entry(field);
    dict_entry& e = *field;
    if (e.defined) {
        const field_body* f = e.field_if();
        if (f == nullptr) return;
        if (f->fldtype == FLD_ARRAY || f->fldtype == FLD_TABLE || f->nonmodify) {
            report_entry(rc, msg::rel_recno_not_changeable, e);
            e.error = true;
        } else if (f->dtatype != DT_NUMERIC || f->decd != 0) {
            report_entry(rc, msg::rel_recno_not_numeric, e);
            e.error = true;
        }
    } else {
        report_entry(rc, e.used ? msg::rel_recno_not_defined_used : msg::rel_recno_not_defined, e);
        e.error = true;
    }
}

void check_file(run_context& rc, dict_entry& file) {
    if (!file.defined) return;
    file_body& f = file.file();
    for (dict_entry** p : {&f.rafile, &f.recno, &f.infds, &f.infsr, &f.plist, &f.prtctl, &f.sln, &f.id_field, &f.savds})
        resolve_in_place(*p);
    for (filec_node* n = f.filec; n != nullptr; n = n->next) {
        if (n->words[0] != 0)
            n->words[0] = reinterpret_cast<uintptr_t>(resolve_entry(reinterpret_cast<dict_entry*>(n->words[0])));
    }
    relational_state& s = rc.rel;
    rel_at(rc, file.seq);

    // 1. The record length.
    if (f.reclen > 9999) {
        std::string length = std::to_string(f.reclen);
        if (!file.error) report_inserts(rc, msg::rel_record_length_too_long, {length, file.text()});
        file.error = true;
    }
    // 2. ADD without anything written.
    if (f.adduno == FAU_ADD && !uses(f, op(FOP_WRITE))) {
        report_entry(rc, msg::rel_add_without_write, file);
        f.adduno = FAU_NONE;
    }
    // 3. The declared type against the use.
    bool input_use = uses(f, input_operations);
    bool records_in = f.input_records_coded && f.desig != FD_FULLPROC;
    switch (f.type) {
        case FT_INPUT:
            if (f.desig != FD_TABLE && f.desig != FD_RAF && !uses(f, input_operations) &&
                (f.desig == FD_FULLPROC || !f.input_records_coded)) {
                report_entry(rc, msg::rel_input_file_unused, file);
                file.error = true;
            }
            break;
        case FT_OUTPUT:
            if (!f.output_records_coded && !uses(f, op(FOP_WRITE) | op(FOP_ATTO) | op(FOP_DUMP))) {
                report_entry(rc, msg::rel_output_file_unused, file);
                file.error = true;
            }
            break;
        case FT_UPDATE: {
            bool in = input_use || f.delet_fact1 || records_in;
            bool out = f.output_records_coded || uses(f, op(FOP_UPDAT) | op(FOP_DELET) | op(FOP_WRITE));
            if (!in || !out) {
                report_entry(rc, msg::rel_update_file_use, file);
                file.error = true;
            }
            break;
        }
        case FT_COMBINED:
            if (f.desig != FD_TABLE && !uses(f, op(FOP_EXFMT))) {
                bool in = f.input_records_coded || uses(f, op(FOP_READ));
                bool out = f.output_records_coded || uses(f, op(FOP_WRITE));
                if (!in || !out) {
                    report_entry(rc, msg::rel_update_file_use, file);
                    file.error = true;
                }
            }
            break;
        default: break;
    }
    // 4. A file the program opens itself.
    if (f.useropen == FC_USEROPEN && !uses(f, op(FOP_OPEN))) {
        report_entry(rc, msg::rel_user_open_without_open, file);
        file.error = true;
    }
    // 5. Extension code E without an E specification for the file.
    if (!file.error && f.ext == FX_EXTENSION && !uses(f, op(FOP_ATFROM) | op(FOP_RAFROM))) {
        report_entry(rc, msg::rel_extension_file_unused, file);
        f.ext = FX_NONE;
    }
    // 6. Processing by limits, and a key the options do not admit.
    if (f.mode == FMD_LIMITS && f.rafile == nullptr) report_entry(rc, msg::rel_limits_without_raf, file);
    if (f.key_not_usable) report_entry(rc, msg::rel_key_not_usable, file);
    // 7. PRTCTL.
    if (f.prtctl != nullptr) {
        dict_entry& ds = *f.prtctl;
        at_keyword(rc, file, KW_PRTCTL, &ds);
        if (is_defined_ds(&ds)) {
            const field_body& d = ds.field();
            int32_t length = d.ds != nullptr ? d.ds->dsleng : d.leng;
            if (!ds.error && length < 9) {
                report_entry(rc, msg::rel_prtctl_too_short, ds);
                file.error = true;
            }
        } else {
            report_entry(rc, msg::rel_prtctl_not_ds, ds);
            ds.error = true;
        }
        rel_at(rc, file.seq);
    }
    // 8. The relative-record-number fields.
    if (f.format == FF_EXTERNAL && f.device == DEV_WORKSTN) {
        for (filec_node* n = f.filec; n != nullptr; n = n->next) {
            dict_entry* recno = filec_recno(*n);
            if (recno == nullptr) continue;
            rel_at(rc, file.seq);
            if (!keyword_statement(rc, file, KW_SFILE, filec_record(*n))) keyword_statement(rc, file, KW_RECNO);
            check_keyword_field(rc, recno);
            n->words[1] = reinterpret_cast<uintptr_t>(recno);
            dict_entry* format = filec_record(*n);
            if (format != nullptr && format->kind == EK_RECORD) format->record().sfile_recno = recno;
        }
        if (f.recno != nullptr) {
            at_keyword(rc, file, KW_RECNO);
            check_keyword_field(rc, f.recno);
        }
    } else if (f.recno != nullptr) {
        at_keyword(rc, file, KW_RECNO);
        check_keyword_field(rc, f.recno);
    }
    rel_at(rc, file.seq);
    // 9. INFDS.
    if (f.infds != nullptr && !is_defined_ds(f.infds)) {
        at_keyword(rc, file, KW_INFDS, f.infds);
        report_entry(rc, msg::rel_infds_not_ds, *f.infds);
        f.infds->error = true;
        rel_at(rc, file.seq);
    }
    // 10. IND against the device file's indicators.
    if (f.ind_count != 0 && f.yes_no_attr == 'Y' && f.yes_no_count <= f.ind_count) {
        at_keyword(rc, file, KW_IND);
        report_entry(rc, msg::rel_ind_count_too_large, file);
        file.error = true;
        rel_at(rc, file.seq);
    }
    // 11. Indicators in the record area of a display file.
    if (f.device == DEV_WORKSTN && (f.allowed_ops & file_allows_noind) == 0)
        report_entry(rc, msg::rel_indicators_in_record, file);
    // 12. SAVDS.
    if (f.savds != nullptr && !is_defined_ds(f.savds)) {
        at_keyword(rc, file, KW_SAVDS, f.savds);
        report_entry(rc, msg::rel_savds_not_ds, *f.savds);
        f.savds->error = true;
        rel_at(rc, file.seq);
    }
    // 13.
    if (f.comit) s.commitment_file = true;
    // 14. Files whose records can be blocked.
    if (!file.error && (f.device == DEV_DISK || f.device == DEV_SEQ) && f.recno == nullptr && !f.comit &&
        format_count(f) < 2) {
        bool blocked = false;
        if (f.type == FT_OUTPUT) blocked = true;
        if (f.type == FT_COMBINED && f.desig == FD_TABLE) blocked = true;
        if (f.type == FT_INPUT && f.adduno != FAU_ADD && f.rafile == nullptr &&
            !uses(f, op(FOP_SETLL) | op(FOP_SETGT) | op(FOP_CHAIN) | op(FOP_READE) | op(FOP_REDPE) | op(FOP_READP)))
            blocked = true;
        if (blocked) report_entry(rc, msg::rel_file_blocked, file);
    }
    // 15. INFSR.
    if (f.infsr != nullptr) {
        dict_entry& sr = *f.infsr;
        if (sr.kind != EK_SUBROUTINE || !sr.defined) {
            at_keyword(rc, file, KW_INFSR, &sr);
            report_entry(rc, msg::rel_infsr_not_subroutine, sr);
            sr.error = true;
            rel_at(rc, file.seq);
        }
    }
    // 16. User-controlled open spreads between a file and its record-address file.
    if (f.rafile != nullptr && f.rafile->kind == EK_FILE) {
        file_body& r = f.rafile->file();
        if (f.useropen == FC_USEROPEN)
            r.useropen = FC_USEROPEN;
        else if (r.useropen == FC_USEROPEN)
            f.useropen = FC_USEROPEN;
    }
    // 17. The parameter list of a SPECIAL file.
    special_file_plist(rc, file);
    rel_at(rc, file.seq);
}

void set_file_access(run_context& rc, dict_entry& file) {
    file_body& f = file.file();
    if (f.desig == FD_RAF) {
        f.fib_access_type = FIB_ACCESS_SEQ;
        return;
    }
    if (f.rafile != nullptr) {
        f.fib_access_type = f.mode == FMD_LIMITS ? FIB_ACCESS_KEY : FIB_ACCESS_RRN;
        return;
    }
    if (f.keystart != 0 || f.keylen != 0 || f.rat != FRA_NONE) {
        f.fib_access_type = FIB_ACCESS_KEY;
        return;
    }
    uint32_t used = f.used_ops & ~access_neutral;
    if ((used & op(FOP_DELET)) != 0) {
        if (f.delet_fact1) used |= delet_with_key;
        if (f.delet_nfac1) used |= delet_without_key;
    }
    auto within = [used](uint32_t classes) { return (used & ~classes) == 0; };
    if (within(sequential_class))
        f.fib_access_type = f.recno != nullptr ? FIB_ACCESS_RRN : FIB_ACCESS_SEQ;
    else if (within(keyed_class) || within(relative_class))
        f.fib_access_type = FIB_ACCESS_RRN;
    else if (within(sequential_class | relative_class))
        f.fib_access_type = FIB_ACCESS_RRN;
    else if (within(sequential_class | keyed_class))
        f.fib_access_type = FIB_ACCESS_KEY;
    else {
        rel_at(rc, file.seq);
        rel_internal_error(rc, "DIAG-02");
    }
}

void check_record_format(run_context& rc, dict_entry& format) {
    record_body& rb = format.record();
    dict_entry* file = rb.file != nullptr ? resolve_entry(rb.file) : nullptr;
    if (file != nullptr) rb.file = file;
    if (file == nullptr || file->kind != EK_FILE) return;
    uint32_t saved = rc.src.stmt.stmt_no;
    if (!format.error && !file->error && (rb.unusable_fields || rb.null_capable)) {
        rel_at(rc, format.seq);
        rel_item(rc, &format, format.seq);
        uint8_t left_out = rb.ext_flags;
        auto pair = [&](const msg_id& id) { report_entry_pair(rc, id, *file, format); };
        if ((left_out & rf_float) != 0) pair(msg::rel_format_float_fields);
        if ((left_out & (rf_date | rf_time | rf_timestamp)) != 0) pair(msg::rel_format_date_fields);
        if ((left_out & rf_graphic) != 0) pair(msg::rel_format_graphic_fields);
        if ((left_out & (rf_varchar | rf_vargraphic)) != 0) pair(msg::rel_format_varying_fields);
        if (rb.null_capable) pair(msg::rel_format_null_fields);
        rel_at(rc, saved);
    }
    const file_body& f = file->file();
    if (format.defined && !format.error && !file->error && f.desig != FD_PRIMARY && f.desig != FD_SECONDARY &&
        !format.used) {
        rel_at(rc, format.seq);
        rel_item(rc, &format, format.seq);
        report_entry(rc, msg::rel_format_not_used, format);
    }
    rel_clear_item(rc);
}

}  // namespace zelt
