#include "specs/file_keywords.hpp"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "dictionary/dictionary.hpp"
#include "driver/run_context.hpp"
#include "driver/run_control.hpp"
#include "source/column_parsers.hpp"
#include "specs/file_layout.hpp"
#include "specs/file_spec.hpp"
#include "util/text.hpp"

namespace zelt {

namespace {

// ---------------------------------------------------------------------
// The rules table

constexpr uint32_t op(file_op o) { return file_op_bit(o); }

constexpr uint32_t O = op(FOP_OPEN), C = op(FOP_CLOSE), R = op(FOP_READ), RE = op(FOP_READE), RP = op(FOP_READP),
                   RC = op(FOP_READC), RPE = op(FOP_REDPE), CH = op(FOP_CHAIN), LL = op(FOP_SETLL),
                   GT = op(FOP_SETGT), W = op(FOP_WRITE), U = op(FOP_UPDAT), D = op(FOP_DELET), F = op(FOP_FORCE),
                   DU = op(FOP_DUMP), FE = op(FOP_FEOD);

constexpr file_rule rules[file_rule_count] = {
    {0x011F1061, C | F | FE},                                    // 0  input primary/secondary DISK
    {0x012F1261, C | W | F | FE},                                // 1  ... with file addition
    {0x011E2061, C | F | FE},                                    // 2  ... limits processing
    {0x011E1081, O | C | R | RE | RP | RPE | CH | LL | GT | FE},  // 3  input full-procedural, keyed
    {0x01111081, O | C | R | RP | CH | LL | GT | FE},            // 4  ... by record number
    {0x012E1081, O | C | R | RE | RP | RPE | CH | LL | GT | W | FE},
    {0x01211081, O | C | R | RP | CH | LL | GT | W | FE},
    {0x011F2081, O | C | R | FE},
    {0x011F1064, C | U | D | F | FE},                            // 8  update primary/secondary DISK
    {0x012F1064, C | W | U | D | F | FE},
    {0x011E2064, C | U | F | FE},
    {0x011E1084, O | C | R | RE | RP | RC | RPE | CH | LL | GT | U | D | FE},  // 11 update full-procedural, keyed
    {0x01111084, O | C | R | RP | CH | LL | GT | U | D | FE},
    {0x012E1084, O | C | R | RE | RP | RC | RPE | CH | LL | GT | W | U | D | FE},
    {0x01211084, O | C | R | RP | CH | LL | GT | W | U | D | FE},
    {0x011E2084, O | C | R | U | FE},
    {0x01171201, O | C | FE},       // 16 record-address DISK file
    {0x0F3F1012, O | C | W | DU | FE},  // 17 output DISK, PRINTER, SEQ, SPECIAL
    {0x0C111061, C | F | FE},       // 18 SEQ and SPECIAL
    {0x08111068, C | W | F | FE},
    {0x08111064, C | U | D | F | FE},
    {0x0C111081, O | C | R | FE},
    {0x08111088, O | C | R | W | FE},
    {0x08111084, O | C | R | U | D | FE},
    {0x04111201, O | C | FE},
    {0x04111108, O | C | W | FE},
    {0x10111061, C | F},            // 26 WORKSTN
    {0x10111068, C | W | F},
    {0x10111081, O | C | R},
    {0x10111088, O | C | R | W},
    {0x10111012, O | C | W | DU},
    {0x10111201, O | C},
};

// ---------------------------------------------------------------------
// Columns of a keyword statement

namespace K = layout::file_keyword;
constexpr int star_noind = 9;  // the index of NOIND among the special words

struct keyword_scan {
    run_context& rc;
    dict_entry& file;
    file_body& fb;
    uint32_t stmt;
};



bool is_builtin_word(const dict_entry* e) {
    const field_body* f = e != nullptr ? std::get_if<field_body>(&e->body) : nullptr;
    return f != nullptr && (f->pagefield || f->dateword);
}

bool is_scalar_field(const dict_entry* e) {
    return e->kind == EK_FIELD && std::get<field_body>(e->body).fldtype == FLD_SCALAR;
}

// True when `e` is already the INFDS, PRTCTL or SAVDS data structure of a file.
bool file_data_structure(run_context& rc, const dict_entry* e) {
    auto names = [e](const dict_entry* f) {
        const file_body* b = f != nullptr ? f->file_if() : nullptr;
        return b != nullptr && (b->infds == e || b->prtctl == e || b->savds == e);
    };
    for (const dict_entry* f : rc.specs.files.entered)
        if (names(f)) return true;
    return names(&rc.specs.files.scratch);
}

// Reads a name token from a value field. False after the blank or invalid
// message; literals and "*" words are no names here unless `star_ok`.
bool read_name(keyword_scan& k, const col_field& field, uint32_t hint, const msg_id& blank_msg, const msg_id& invalid_msg,
               dict_entry*& e, bool star_ok = false) {
    run_context& rc = k.rc;
    operand_result out;
    int status = parse_operand(rc, field.position(), field.width(), hint, out, OPERAND_NO_CONTINUATION);
    e = nullptr;
    if (status == PARSE_BLANK) {
        issue_at(rc, blank_msg, field);
        return false;
    }
    bool name = status == PARSE_VALID && out.entry != nullptr && out.literal_kind == 0 &&
                (star_ok || out.entry->name[0] != '*');
    if (!name) {
        issue_at(rc, invalid_msg, field);
        return false;
    }
    e = out.entry;
    return true;
}

// Message 213 (or another number) with the name as insert for a PAGE or
// date word; true when it was one.
bool refuse_builtin(keyword_scan& k, dict_entry* e, const col_field& field) {
    if (!is_builtin_word(e)) return false;
    set_slot(k.rc, 1, e->text());
    issue_at(k.rc, msg::name_reserved, field);
    return true;
}

bool duplicate(keyword_scan& k, int code) {
    if (!has_keyword(k.fb, code)) return false;
    issue_at(k.rc, msg::keyword_repeated, K::keyword);
    return true;
}

void define_here(keyword_scan& k, dict_entry* e, const col_field& field) {
    e->defined = true;
    if (e->seq == 0) {
        e->seq = k.stmt;
        e->def_column = static_cast<int16_t>(field.position());
        e->def_length = static_cast<int16_t>(field.width());
    }
}

// The scratch entry takes a statement whose file was not entered: its
// keywords are checked (a repeated one too), but what they name is left
// as it is.
bool checked_only(keyword_scan& k, dict_entry* e, int code) {
    if (!is_scratch_file(k.rc, &k.file)) return false;
    add_keyword_record(k.rc, k.file, e, k.stmt, code);
    return true;
}

// Without NUM, a workstation keyword that needs a device count makes it 1.
void default_device_count(keyword_scan& k) {
    if (has_keyword(k.fb, KW_NUM)) return;
    k.fb.num_count = 1;
    issue_at(k.rc, msg::keyword_num_missing, K::keyword);
}

// A RECORD entry for a format name of `length` characters at `column`, or
// null when the name is defined as something else.
dict_entry* enter_format_name(keyword_scan& k, std::string_view name, const col_field& field) {
    run_context& rc = k.rc;
    dict_entry* e = dict_find_or_add(rc, name, EK_RECORD);
    if (e->kind != EK_RECORD) {
        if (e->defined) return nullptr;
        e = change_kind(rc, e, EK_RECORD);
    }
    if (e->ref_stmt == 0) {
        e->ref_stmt = k.stmt;
        e->ref_column = static_cast<int16_t>(field.position());
        e->ref_length = static_cast<int16_t>(field.width());
    }
    e->setup = true;
    return e;
}

// The format of this file whose external name is `x`, or null.
dict_entry* format_with_extname(const file_body& fb, const dict_entry* x) {
    if (x == nullptr) return nullptr;
    for (record_node* n = fb.records; n != nullptr; n = n->next)
        if (n->record != nullptr && n->record->kind == EK_RECORD && n->record->record().extname == x)
            return n->record;
    return nullptr;
}

bool ignored_here(const file_body& fb, const dict_entry* rec) {
    for (record_node* n = fb.records; n != nullptr; n = n->next)
        if (n->record == rec && n->ignored) return true;
    return false;
}

// An ignored format of this file named `name`.
bool ignored_name_here(const file_body& fb, std::string_view name) {
    for (record_node* n = fb.records; n != nullptr; n = n->next)
        if (n->ignored && n->record != nullptr && n->record->text() == name) return true;
    return false;
}

// ---------------------------------------------------------------------
// The keywords

void kw_infds(keyword_scan& k) {
    run_context& rc = k.rc;
    if (duplicate(k, KW_INFDS)) return;
    if (rc.opt.saaflag) issue_at(rc, msg::saa_infds, K::keyword);
    col_value named = check_field(rc, K::value);
    if (named.blank()) {
        issue_at(rc, msg::keyword_name_missing, K::value);
        return;
    }
    if (named.invalid()) {
        issue_at(rc, msg::keyword_infds_name_invalid, K::value);
        return;
    }
    dict_entry* e = nullptr;
    if (!read_name(k, K::value, kind_bit(EK_FIELD), msg::keyword_name_missing, msg::keyword_infds_name_invalid, e)) return;
    if (refuse_builtin(k, e, K::value)) return;
    if (e->defined) {
        issue_at(rc, msg::keyword_ds_name_taken, K::value);
        return;
    }
    if (file_data_structure(rc, e)) {
        issue_at(rc, msg::keyword_infds_ds_taken, K::value);
        return;
    }
    if (checked_only(k, e, KW_INFDS)) return;
    e->used = true;
    k.fb.infds = e;
    add_keyword_record(rc, k.file, e, k.stmt, KW_INFDS);
}

void kw_infsr(keyword_scan& k) {
    run_context& rc = k.rc;
    if (duplicate(k, KW_INFSR)) return;
    dict_entry* e = nullptr;
    if (!read_name(k, K::value, kind_bit(EK_SUBROUTINE), msg::keyword_name_missing, msg::keyword_infsr_name_invalid, e, true)) return;
    if (refuse_builtin(k, e, K::value)) return;
    if (e->kind != EK_SUBROUTINE && (e->defined || e->name[0] == '*')) {
        issue_at(rc, msg::keyword_infsr_name_taken, K::value);
        return;
    }
    if (checked_only(k, e, KW_INFSR)) return;
    if (e->kind != EK_SUBROUTINE) e = change_kind(rc, e, EK_SUBROUTINE);
    e->subroutine().infsr = 1;
    e->used = true;
    k.fb.infsr = e;
    add_keyword_record(rc, k.file, e, k.stmt, KW_INFSR);
}

void kw_recno(keyword_scan& k) {
    run_context& rc = k.rc;
    if (k.fb.device != DEV_DISK) {
        issue_at(rc, msg::keyword_recno_needs_disk, K::keyword);
        return;
    }
    if (duplicate(k, KW_RECNO)) return;
    dict_entry* e = nullptr;
    if (!read_name(k, K::value, kind_bit(EK_FIELD), msg::keyword_name_missing, msg::keyword_recno_name_invalid, e)) return;
    if (refuse_builtin(k, e, K::value)) return;
    if (e->defined && !is_scalar_field(e)) {
        issue_at(rc, msg::keyword_field_unsuitable, K::value);
        return;
    }
    if (k.fb.rat != FRA_NONE) {
        issue_at(rc, msg::keyword_recno_with_rat, K::keyword);  // a keyed file has no record numbers to report
        return;
    }
    if (checked_only(k, e, KW_RECNO)) return;
    e->used = true;
    k.fb.recno = e;
    add_keyword_record(rc, k.file, e, k.stmt, KW_RECNO);
}

void kw_plist(keyword_scan& k) {
    run_context& rc = k.rc;
    if (duplicate(k, KW_PLIST)) return;
    if (k.fb.device != DEV_SPECIAL) {
        issue_at(rc, msg::keyword_plist_needs_special, K::keyword);
        return;
    }
    dict_entry* e = nullptr;
    if (!read_name(k, K::value, kind_bit(EK_PLIST), msg::keyword_name_missing, msg::keyword_plist_name_invalid, e)) return;
    if (refuse_builtin(k, e, K::value)) return;
    if (e->kind != EK_PLIST && e->defined) {
        issue_at(rc, msg::keyword_plist_name_taken, K::value);
        return;
    }
    if (checked_only(k, e, KW_PLIST)) return;
    if (e->kind != EK_PLIST) e = change_kind(rc, e, EK_PLIST);
    e->used = true;
    k.fb.plist = e;
    add_keyword_record(rc, k.file, e, k.stmt, KW_PLIST);
}

void kw_prtctl(keyword_scan& k) {
    run_context& rc = k.rc;
    if (duplicate(k, KW_PRTCTL)) return;
    dict_entry* e = nullptr;
    if (!read_name(k, K::value, kind_bit(EK_FIELD), msg::keyword_name_missing, msg::keyword_prtctl_name_invalid, e)) return;
    if (refuse_builtin(k, e, K::value)) return;
    if (e->defined) {
        issue_at(rc, msg::keyword_ds_name_taken, K::value);
        return;
    }
    if (file_data_structure(rc, e)) {
        issue_at(rc, msg::keyword_prtctl_ds_taken, K::value);
        return;
    }
    if (k.fb.device != DEV_PRINTER) {
        issue_at(rc, msg::keyword_prtctl_needs_printer, K::keyword);
        return;
    }
    if (checked_only(k, e, KW_PRTCTL)) return;
    e->used = true;
    k.fb.prtctl = e;
    add_keyword_record(rc, k.file, e, k.stmt, KW_PRTCTL);
}

void kw_sln(keyword_scan& k) {
    run_context& rc = k.rc;
    file_phase_state& fs = rc.specs.files;
    if (duplicate(k, KW_SLN)) return;
    if (fs.sfile_coded) {
        issue_at(rc, msg::keyword_sln_and_sfile, K::keyword);
        return;
    }
    dict_entry* e = nullptr;
    if (!read_name(k, K::value, kind_bit(EK_FIELD), msg::keyword_name_missing, msg::keyword_sln_name_invalid, e)) return;
    if (refuse_builtin(k, e, K::value)) return;
    if (e->defined) {
        bool two_digits = false;
        if (is_scalar_field(e)) {
            const field_body& f = e->field();
            two_digits = f.dtatype == DT_NUMERIC && f.leng == 2 && f.decd == 0;
        }
        if (!two_digits) {
            issue_at(rc, msg::keyword_field_unsuitable, K::value);
            return;
        }
    }
    if (k.fb.device != DEV_WORKSTN) {
        issue_at(rc, msg::keyword_sln_needs_workstn, K::keyword);
        return;
    }
    fs.sln_coded = true;
    if (checked_only(k, e, KW_SLN)) return;
    if (!e->defined) {
        // The start line is a two-digit number.
        if (e->kind != EK_FIELD) e = change_kind(rc, e, EK_FIELD);
        field_body& f = e->field();
        f.dtatype = DT_NUMERIC;
        f.intfmt = 1;
        f.leng = 2;
        f.byteleng = 2;
        f.decd = 0;
        if ((k.fb.type == FT_OUTPUT || k.fb.type == FT_COMBINED) && k.fb.format == FF_INTERNAL)
            define_here(k, e, K::value);
    }
    e->used = true;
    k.fb.sln = e;
    add_keyword_record(rc, k.file, e, k.stmt, KW_SLN);
}

void kw_pass(keyword_scan& k) {
    run_context& rc = k.rc;
    if (k.fb.device != DEV_WORKSTN || k.fb.format != FF_INTERNAL) {
        issue_at(rc, msg::keyword_pass_needs_workstn, K::keyword);
        return;
    }
    const source_stmt& st = rc.src.stmt;
    if (st.col(60) != '*' || check_field(rc, K::star_word).index != star_noind) {
        issue_msg(rc, msg::keyword_pass_needs_noind, 59, 10);
        return;
    }
    if (duplicate(k, KW_PASS)) return;
    k.fb.allowed_ops |= file_allows_noind;
    add_keyword_record(rc, k.file, nullptr, k.stmt, KW_PASS);
}

bool workstation_keyword(keyword_scan& k, int code, bool refuse_output) {
    if (k.fb.device != DEV_WORKSTN) {
        issue_at(k.rc, msg::keyword_needs_workstn, K::keyword);
        return false;
    }
    if (duplicate(k, code)) return false;
    if (refuse_output && k.fb.type == FT_OUTPUT) {
        issue_at(k.rc, msg::keyword_not_for_output, K::keyword);
        return false;
    }
    return true;
}

void kw_id(keyword_scan& k) {
    run_context& rc = k.rc;
    if (!workstation_keyword(k, KW_ID, false)) return;
    dict_entry* e = nullptr;
    if (!read_name(k, K::value, kind_bit(EK_FIELD), msg::keyword_name_missing, msg::keyword_name_invalid, e)) return;
    if (refuse_builtin(k, e, K::value)) return;
    if (e->defined) {
        issue_at(rc, msg::keyword_id_name_taken, K::value);
        return;
    }
    if (checked_only(k, e, KW_ID)) return;
    // Any undefined name becomes the device-identification field: ten
    // characters.
    if (e->kind != EK_FIELD) e = change_kind(rc, e, EK_FIELD);
    field_body& f = e->field();
    if (f.fldtype == FLD_SCALAR) {
        f.dtatype = DT_CHARACTER;
        f.intfmt = 0;
        f.leng = 10;
        f.byteleng = 10;
        f.decd = 0;
        define_here(k, e, K::value);
    }
    e->used = true;
    k.fb.id_field = e;
    add_keyword_record(rc, k.file, e, k.stmt, KW_ID);
    default_device_count(k);
}

void kw_savds(keyword_scan& k) {
    run_context& rc = k.rc;
    if (!workstation_keyword(k, KW_SAVDS, true)) return;
    dict_entry* e = nullptr;
    if (!read_name(k, K::value, kind_bit(EK_FIELD), msg::keyword_name_missing, msg::keyword_name_invalid, e)) return;
    if (is_builtin_word(e)) {
        set_slot(rc, 1, e->text());
        issue_at(rc, msg::keyword_savds_reserved, K::value);
        return;
    }
    if (name_field_status(rc.src.stmt.text + K::value.position(), K::value.width()) != 1) {
        issue_at(rc, msg::keyword_name_missing, K::value);
        return;
    }
    if (e->defined) {
        issue_at(rc, msg::keyword_ds_name_taken, K::value);
        return;
    }
    if (e->kind != EK_FIELD) return;  // a name of another kind cannot be the save area
    if (checked_only(k, e, KW_SAVDS)) return;
    e->used = true;
    k.fb.savds = e;
    add_keyword_record(rc, k.file, e, k.stmt, KW_SAVDS);
    default_device_count(k);
}

void kw_ind(keyword_scan& k) {
    run_context& rc = k.rc;
    if (!workstation_keyword(k, KW_IND, true)) return;
    col_value count = check_field(rc, K::count);
    if (count.blank()) issue_at(rc, msg::keyword_name_missing, K::value);
    if (!count.valid()) return;
    int32_t value = count.number;
    if (value > 99) {
        issue_at(rc, msg::keyword_ind_too_large, K::value);
        value = 99;
    }
    k.fb.ind_count = value;
    add_keyword_record(rc, k.file, nullptr, k.stmt, KW_IND);
    default_device_count(k);
}

void kw_num(keyword_scan& k) {
    run_context& rc = k.rc;
    if (!workstation_keyword(k, KW_NUM, false)) return;
    col_value count = check_field(rc, K::count);
    if (count.blank()) issue_at(rc, msg::keyword_name_missing, K::value);
    if (!count.valid()) return;
    int32_t value = count.number;
    if (value > 250) {
        issue_at(rc, msg::keyword_num_too_large, K::value);
        return;
    }
    k.fb.num_count = value;
    add_keyword_record(rc, k.file, nullptr, k.stmt, KW_NUM);
}

void kw_comit(keyword_scan& k) {
    run_context& rc = k.rc;
    if (duplicate(k, KW_COMIT)) return;
    if (rc.opt.saaflag) issue_at(rc, msg::saa_continuation_keyword, K::keyword);
    if (k.fb.device != DEV_DISK) {
        issue_at(rc, msg::keyword_comit_needs_disk, K::keyword);
        k.fb.comit = false;
        return;
    }
    k.fb.comit = true;
    add_keyword_record(rc, k.file, nullptr, k.stmt, KW_COMIT);
}

// The format name of columns 19-28; empty after its message.
std::string_view format_name_19(keyword_scan& k) {
    run_context& rc = k.rc;
    col_value named = check_field(rc, K::format);
    if (named.blank()) {
        issue_at(rc, msg::keyword_format_name_missing, K::format);
        return {};
    }
    if (named.invalid()) {
        issue_at(rc, msg::keyword_format_name_invalid, K::format);
        return {};
    }
    return trim(field_text(rc, K::format));
}

std::string external_name_of(std::string_view format) { return "!" + std::string(format); }

void kw_ignore(keyword_scan& k) {
    run_context& rc = k.rc;
    if (k.fb.format != FF_EXTERNAL) {
        issue_at(rc, msg::keyword_ignore_needs_external, K::keyword);
        return;
    }
    std::string_view name = format_name_19(k);
    if (name.empty()) return;
    std::string text(name);
    dict_entry* rec = enter_format_name(k, text, K::format);
    if (rec == nullptr) {
        issue_at(rc, msg::keyword_ignore_other_file, K::format);  // defined as something else: no format of this file
        return;
    }
    dict_entry* x = qlookup(rc, external_name_of(text));
    record_body& rb = rec->record();
    if (rb.rename != nullptr || format_with_extname(k.fb, x) != nullptr || rb.subfile) {
        issue_at(rc, msg::keyword_ignore_renamed_or_subfile, K::format);
        return;
    }
    if (ignored_here(k.fb, rec)) {
        issue_at(rc, msg::keyword_format_ignored_already, K::format);
        return;
    }
    if (rb.file != nullptr && rb.file != &k.file) {
        issue_at(rc, msg::keyword_ignore_other_file, K::format);
        return;
    }
    if (checked_only(k, rec, KW_IGNORE)) return;
    rb.file = &k.file;
    file_record_node(rc, k.fb, rec, true)->ignored = 1;
    add_keyword_record(rc, k.file, rec, k.stmt, KW_IGNORE);
}

void kw_rename(keyword_scan& k) {
    run_context& rc = k.rc;
    if (k.fb.format != FF_EXTERNAL) {
        issue_at(rc, msg::keyword_rename_needs_external, K::keyword);
        return;
    }
    if (rc.opt.saaflag && k.fb.device != DEV_WORKSTN) issue_at(rc, msg::saa_continuation_keyword, K::keyword);

    // The internal name, columns 60-67.
    dict_entry* rec = nullptr;
    if (!read_name(k, K::new_format, kind_bit(EK_RECORD), msg::keyword_format_name_unusable, msg::keyword_rename_new_name_invalid, rec)) return;
    if (refuse_builtin(k, rec, K::new_format)) return;
    if (rec->kind == EK_RECORD && rec->record().file != nullptr && rec->record().file != &k.file) {
        issue_at(rc, msg::keyword_name_missing, K::new_format);
        return;
    }
    if (rec->kind != EK_RECORD) {
        if (rec->defined) {
            issue_at(rc, msg::keyword_rename_new_name_taken, K::new_format);
            return;
        }
        rec = change_kind(rc, rec, EK_RECORD);
    }

    // The external name, columns 19-28.
    std::string_view name = format_name_19(k);
    if (name.empty()) return;
    if (ignored_name_here(k.fb, name)) {
        issue_at(rc, msg::keyword_format_ignored_already, K::format);
        return;
    }
    dict_entry* x = dict_find_or_add(rc, external_name_of(name), EK_EXTERNAL_NAME);
    if (!x->defined) {
        if (x->kind != EK_EXTERNAL_NAME) {
            if (x->noredefine) {
                set_slot(rc, 1, "HDLF-02");
                issue_at(rc, msg::internal_error, K::format);
                return;
            }
            x = change_kind(rc, x, EK_EXTERNAL_NAME);
        }
        if (format_with_extname(k.fb, x) != nullptr) {
            issue_at(rc, msg::keyword_format_name_unusable, K::format);
            return;
        }
        x->used = true;
    } else if (x->kind != EK_EXTERNAL_NAME) {
        issue_at(rc, msg::keyword_rename_external_taken, K::format);
        return;
    }

    if (checked_only(k, rec, KW_RENAME)) return;
    record_body& rb = rec->record();
    rb.extname = x;
    rb.file = &k.file;
    rec->defined = true;
    rec->seq = k.stmt;
    rec->def_column = static_cast<int16_t>(K::new_format.position());
    rec->def_length = static_cast<int16_t>(K::new_format.width());
    if (x->ref_stmt == 0) {
        x->ref_stmt = k.stmt;
        x->ref_column = static_cast<int16_t>(K::format.position());
        x->ref_length = static_cast<int16_t>(K::format.width());
    }
    if (rb.rename == nullptr) rb.rename = new_rename_node(rc);
    rb.rename->extname = x;
    rb.rename->intname = rec;
    file_record_node(rc, k.fb, rec, true);
    add_keyword_record(rc, k.file, rec, k.stmt, KW_RENAME);
}

void kw_sfile(keyword_scan& k) {
    run_context& rc = k.rc;
    file_phase_state& fs = rc.specs.files;
    if (fs.sln_coded) {
        issue_at(rc, msg::keyword_sln_and_sfile, K::keyword);
        return;
    }
    bool good = true;

    // The subfile format, columns 60-67.
    dict_entry* rec = nullptr;
    if (!read_name(k, K::new_format, kind_bit(EK_RECORD), msg::keyword_sfile_needs_format, msg::keyword_format_name_unusable, rec)) {
        good = false;
    } else if (refuse_builtin(k, rec, K::new_format)) {
        good = false;
    } else if (rec->kind == EK_RECORD ? rec->record().file != nullptr && rec->record().file != &k.file
                                      : rec->defined) {
        issue_at(rc, msg::keyword_sfile_format_taken, K::new_format);
        good = false;
    } else if (rec->kind == EK_RECORD && rec->record().subfile) {
        issue_at(rc, msg::keyword_sfile_repeated, K::new_format);
        good = false;
    }

    // The relative-record-number field, columns 47-52.
    dict_entry* field = nullptr;
    operand_result out;
    int status = parse_operand(rc, K::recno_field.position(), K::recno_field.width(), kind_bit(EK_FIELD), out,
                               OPERAND_NO_CONTINUATION);
    if (status != PARSE_VALID || out.entry == nullptr || out.literal_kind != 0 || out.entry->name[0] == '*') {
        issue_at(rc, msg::keyword_sfile_recno_invalid, K::recno_field);
        good = false;
    } else if (out.entry->kind != EK_FIELD && out.entry->defined) {
        issue_at(rc, msg::keyword_sfile_recno_taken, K::recno_field);
        good = false;
    } else {
        field = out.entry;
    }
    if (!good) return;

    if (rec->kind != EK_RECORD) rec = change_kind(rc, rec, EK_RECORD);
    if (field->kind != EK_FIELD) field = change_kind(rc, field, EK_FIELD);
    if (ignored_here(k.fb, rec)) {
        set_slot(rc, 1, rec->text());
        set_slot(rc, 2, k.file.text());
        issue_msg(rc, msg::keyword_sfile_format_missing, 0, 0);
        return;
    }
    if (k.fb.format != FF_EXTERNAL || k.fb.device != DEV_WORKSTN) {
        issue_at(rc, msg::keyword_sfile_needs_workstn, K::keyword);
        return;
    }
    fs.sfile_coded = true;
    if (checked_only(k, rec, KW_SFILE)) return;
    record_body& rb = rec->record();
    rb.subfile = true;
    rb.sfile_recno = field;
    rb.file = &k.file;
    rec->used = true;
    field->used = true;
    filec_node* node = new_filec_node(rc);
    node->words[0] = reinterpret_cast<uintptr_t>(rec);
    node->words[1] = reinterpret_cast<uintptr_t>(field);
    filec_node** tail = &k.fb.filec;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = node;
    file_record_node(rc, k.fb, rec, true);
    add_keyword_record(rc, k.file, rec, k.stmt, KW_SFILE);
}

// Keywords that only a continuation statement may carry.
bool continuation_only(int code) {
    return code == KW_PLIST || code == KW_IGNORE || code == KW_RENAME || code == KW_SFILE;
}

// The columns a continuation statement's keyword does not use.
void check_unused_columns(run_context& rc, int code) {
    auto group = [&](int first, int last) {
        if (!columns_blank(rc, first, last)) issue_at(rc, msg::file_must_be_blank, first, last);
    };
    bool no_value = code == KW_IGNORE || code == KW_COMIT;
    bool long_value = code == KW_RENAME || code == KW_SFILE;  // a name of up to 8 characters in 60-67
    group(7, 18);
    if (code != KW_IGNORE && code != KW_RENAME) group(19, 28);
    group(29, 46);
    if (code != KW_SFILE) group(47, 52);
    if (no_value) group(60, 67);
    group(no_value || long_value ? 68 : 66, 74);
}

}  // namespace

// ---------------------------------------------------------------------

const file_rule* file_rules() { return rules; }

uint32_t file_rule_value(const file_body& f) {
    auto bit = [](int n) { return n >= 0 && n < 32 ? uint32_t{1} << n : 0u; };
    return bit(f.type) | bit(4 + f.desig) | bit(12 + f.mode) | bit(16 + f.rat) | bit(20 + f.adduno) |
           bit(24 + f.device);
}

int find_file_rule(uint32_t value) {
    for (int i = 0; i < file_rule_count; ++i)
        if ((rules[i].value & value) == value) return i;
    return file_rule_count;
}

void apply_file_rules(run_context& rc, dict_entry& file) {
    file_body& f = file.file();
    int row = find_file_rule(file_rule_value(f));
    if (row < file_rule_count) f.allowed_ops = (f.allowed_ops & ~file_rule_operation_mask) | rules[row].operations;
    if (trace_on(rc, "TRACE")) {
        std::printf("..... GROFHDLF: found rule #%d for file %s.\n", row, file.name);
        std::fflush(stdout);
    }

    uint32_t added = 0;
    bool workstn = f.device == DEV_WORKSTN;
    if (f.type == FT_COMBINED && f.desig == FD_FULLPROC && f.format == FF_EXTERNAL && workstn)
        added |= file_op_bit(FOP_EXFMT);
    if ((f.type == FT_INPUT || f.type == FT_COMBINED) && f.desig == FD_TABLE && f.format == FF_INTERNAL &&
        f.ext == FX_EXTENSION)
        added |= file_op_bit(FOP_ATFROM);
    if ((f.type == FT_OUTPUT || f.type == FT_COMBINED) && f.org == FO_NONE) added |= file_op_bit(FOP_ATTO);
    if (f.type == FT_INPUT && f.desig == FD_RAF && f.ext == FX_EXTENSION) added |= file_op_bit(FOP_RAFROM);
    if ((f.type == FT_INPUT || f.type == FT_UPDATE) && f.desig != FD_TABLE) added |= file_op_bit(FOP_RATO);
    if (workstn && f.filec != nullptr)
        added |= file_op_bit(FOP_CHAIN) | file_op_bit(FOP_UPDAT) | file_op_bit(FOP_READC) | file_op_bit(FOP_WRITE);
    if (workstn && (f.id_field != nullptr || f.savds != nullptr || f.ind_count != 0 || f.num_count != 0))
        added |= file_allows_acq | file_allows_rel | file_allows_next;
    f.allowed_ops |= added;

    if (row == file_rule_count && added == 0) {
        clear_slots(rc);
        set_slot(rc, 1, "HDLF-01");
        issue_msg(rc, msg::internal_error, 0, 0, file.seq);
    }
}

void dump_file_rules(run_context&) {
    std::printf("..... GROFHDLF: file operation rules (%d rows)\n", file_rule_count);
    for (int i = 0; i < file_rule_count; ++i)
        std::printf("..... GROFHDLF: rule #%d: value %08X, operations %08X.\n", i,
                    static_cast<unsigned>(rules[i].value), static_cast<unsigned>(rules[i].operations));
    std::fflush(stdout);
}

bool has_keyword(const file_body& file, int code) {
    for (const keyword_node* n = file.keywords; n != nullptr; n = n->next)
        if (n->code == code) return true;
    return false;
}

bool add_keyword_record(run_context& rc, dict_entry& file, dict_entry* entry, uint32_t stmt, int code) {
    file_body& f = file.file();
    keyword_node** tail = &f.keywords;
    for (; *tail != nullptr; tail = &(*tail)->next)
        if ((*tail)->code == code && (*tail)->entry == entry) return false;
    keyword_node* n = new_keyword_node(rc);
    n->entry = entry;
    n->stmt = stmt;
    n->code = code;
    *tail = n;
    return true;
}

record_node* file_record_node(run_context& rc, file_body& file, dict_entry* record, bool add) {
    record_node** tail = &file.records;
    for (; *tail != nullptr; tail = &(*tail)->next)
        if ((*tail)->record == record) return *tail;
    if (!add) return nullptr;
    record_node* n = new_record_node(rc);
    n->record = record;
    *tail = n;
    return n;
}

dict_entry* filec_record(const filec_node& node) { return reinterpret_cast<dict_entry*>(node.words[0]); }
dict_entry* filec_recno(const filec_node& node) { return reinterpret_cast<dict_entry*>(node.words[1]); }

void scan_file_keyword(run_context& rc, bool main_statement) {
    file_phase_state& fs = rc.specs.files;
    dict_entry* file = fs.current != nullptr ? fs.current : &fs.scratch;
    keyword_scan k{rc, *file, file->file(), rc.src.stmt.stmt_no};

    int code = check_field(rc, K::keyword).index;  // an unknown keyword is reported here
    if (code >= 0 && main_statement && continuation_only(code)) {
        issue_at(rc, msg::keyword_continuation_only, K::keyword);
    } else if (code >= 0) {
        switch (code) {
        case KW_INFDS: kw_infds(k); break;
        case KW_INFSR: kw_infsr(k); break;
        case KW_RECNO: kw_recno(k); break;
        case KW_PLIST: kw_plist(k); break;
        case KW_PRTCTL: kw_prtctl(k); break;
        case KW_IGNORE: kw_ignore(k); break;
        case KW_RENAME: kw_rename(k); break;
        case KW_SFILE: kw_sfile(k); break;
        case KW_SLN: kw_sln(k); break;
        case KW_KLIST: break;  // accepted; nothing to keep
        case KW_PASS: kw_pass(k); break;
        case KW_ID: kw_id(k); break;
        case KW_IND: kw_ind(k); break;
        case KW_NUM: kw_num(k); break;
        case KW_SAVDS: kw_savds(k); break;
        case KW_COMIT: kw_comit(k); break;
        default: break;
        }
    }
    if (!main_statement) check_unused_columns(rc, code);
}

void check_keyword_formats(run_context& rc, dict_entry& file) {
    file_body& fb = file.file();
    for (record_node* n = fb.records; n != nullptr; n = n->next) {
        dict_entry* rec = n->record;
        if (rec == nullptr || rec->kind != EK_RECORD) continue;
        const record_body& rb = rec->record();
        bool in_host = n->flag != 0;
        // Reported at the keyword that named the format.
        uint32_t stmt = file.seq;
        for (const keyword_node* kw = fb.keywords; kw != nullptr; kw = kw->next)
            if (kw->entry == rec) stmt = kw->stmt;
        int number = 0;
        if (n->ignored && (!in_host || rb.rename != nullptr))
            number = 151;
        else if (rb.rename != nullptr && !in_host)
            number = 136;
        else if (rb.subfile && !in_host)
            number = 130;
        if (number == 0) continue;
        clear_slots(rc);
        if (number == 136 && rb.extname != nullptr)
            set_slot(rc, 1, rb.extname->text().substr(1));
        else
            set_slot(rc, 1, rec->text());
        set_slot(rc, 2, file.text());
        if (number == 151) issue_msg(rc, msg::keyword_ignored_format_missing, 0, 0, stmt);
        if (number == 136) issue_msg(rc, msg::keyword_renamed_format_missing, 0, 0, stmt);
        if (number == 130) issue_msg(rc, msg::keyword_sfile_format_missing, 0, 0, stmt);
        rec->error = true;
    }
}

}  // namespace zelt
