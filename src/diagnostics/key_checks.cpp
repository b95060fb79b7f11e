// The key in factor 1 of CHAIN, DELET, READE, REDPE, SETGT and SETLL
// against the file in factor 2: a relative record number, a key of a
// program-described file, or the key fields of an externally described
// file, field by field for a key list.
#include <limits>
#include <string>

#include "diagnostics/calc_view.hpp"
#include "diagnostics/relational_report.hpp"
#include "dictionary/dictionary.hpp"
#include "driver/run_context.hpp"
#include "external/external_fields.hpp"
#include "specs/calc_scanner.hpp"
#include "specs/operation_table.hpp"

namespace zelt {

namespace {

enum key_type : int { KT_NUMERIC = 1, KT_CHARACTER = 2, KT_GRAPHIC = 3 };

const char* type_name(int type) {
    switch (type) {
        case KT_NUMERIC: return "NUMERIC";
        case KT_GRAPHIC: return "DBCS";
        default: return "CHAR";
    }
}

struct key_attributes {
    int type = 0;  // key_type, 0 unknown
    long length = 0;
    int decimals = 0;
};

key_attributes of_key(const field_descriptor& d) {
    key_attributes k;
    k.type = d.cls == fd_class_numeric                                   ? KT_NUMERIC
             : d.ext_format == xf_graphic || d.ext_format == xf_vargraphic ? KT_GRAPHIC
                                                                          : KT_CHARACTER;
    k.length = d.length;
    k.decimals = d.decimals;
    return k;
}

// Factor 1 as a key: a FIELD by its attributes, a literal by its kind and
// length.
key_attributes of_operand(const dict_entry* e) {
    key_attributes k;
    if (e == nullptr) return k;
    switch (e->kind) {
        case EK_FIELD: {
            const field_body& f = std::get<field_body>(e->body);
            k.type = f.dtatype == DT_NUMERIC ? KT_NUMERIC : f.dtatype == DT_GRAPHIC ? KT_GRAPHIC
                     : f.dtatype == DT_CHARACTER ? KT_CHARACTER : 0;
            k.length = f.dtatype == DT_GRAPHIC ? 2L * f.leng : f.leng;
            k.decimals = f.decd;
            break;
        }
        case EK_NUMERIC_LITERAL: {
            const numeric_literal_body& n = std::get<numeric_literal_body>(e->body);
            k.type = KT_NUMERIC;
            k.length = n.digits;
            k.decimals = n.decpos;
            break;
        }
        case EK_CHAR_LITERAL:
            k.type = KT_CHARACTER;
            k.length = e->nam_len;
            break;
        case EK_HEX_LITERAL:
            k.type = KT_CHARACTER;
            k.length = hex_bytes(e);
            break;
        case EK_DBCS_LITERAL:
            k.type = KT_GRAPHIC;
            k.length = e->nam_len;
            break;
        default: break;
    }
    return k;
}

class key_check {
public:
    key_check(run_context& rc, calc_view& v, dict_entry& file) : rc_(rc), v_(v), file_(file), fb_(file.file()) {}

    void run(dict_entry* format_in_factor2);

private:
    run_context& rc_;
    calc_view& v_;
    dict_entry& file_;
    file_body& fb_;

    void program_described();
    void external(dict_entry* format_in_factor2);
    // A key field of a group the description did not admit; `kfld` is the
    // KFLD statement of a key list walk (0 for none). True when refused.
    bool key_field_group(const field_descriptor& d, uint32_t kfld);
};

bool key_check::key_field_group(const field_descriptor& d, uint32_t kfld) {
    const msg_id* id = nullptr;
    if (d.unsupported != 0) {
        switch (d.ext_format) {
            case xf_float: id = kfld != 0 ? &msg::rel_kfld_key_float : &msg::rel_key_float; break;
            case xf_date:
            case xf_time:
            case xf_timestamp:
            case xf_graphic: id = kfld != 0 ? &msg::rel_kfld_key_date_or_graphic : &msg::rel_key_date_or_graphic; break;
            case xf_varchar:
            case xf_vargraphic: id = kfld != 0 ? &msg::rel_kfld_key_variable : &msg::rel_key_variable; break;
            default: break;
        }
    } else if (d.null_capable != 0 && rc_.opt.alwnull && fb_.type == FT_INPUT && fb_.adduno != FAU_ADD) {
        id = kfld != 0 ? &msg::rel_kfld_key_null_capable : &msg::rel_key_null_capable;
    }
    if (id == nullptr) return false;
    if (kfld != 0)
        report_inserts(rc_, *id, {std::to_string(kfld)});
    else
        report_plain(rc_, *id);
    v_.statement_error();
    return true;
}

void key_check::program_described() {
    dict_entry* f1 = v_.at(P_F1);
    const dict_entry* key = constant_value(f1);
    if (key == nullptr) return;
    if (key->kind == EK_KLIST) {
        report_entry_pair(rc_, msg::rel_klist_program_described, *f1, file_);
        v_.refuse(P_F1);
        return;
    }
    if (fb_.rat == FRA_NONE) return;  // tested with the relative record numbers
    long length = 1;
    bool figurative = key->kind == EK_FIGURATIVE;
    switch (key->kind) {
        case EK_FIELD: length = std::get<field_body>(key->body).leng; break;
        case EK_CHAR_LITERAL:
        case EK_DBCS_LITERAL: length = key->nam_len; break;
        case EK_HEX_LITERAL: length = hex_bytes(key); break;
        case EK_NUMERIC_LITERAL: length = std::get<numeric_literal_body>(key->body).digits; break;
        case EK_FIGURATIVE: length = fb_.keylen; break;
        default: break;
    }
    if (fb_.rat == FRA_PACKED && !figurative) length = length / 2 + 1;
    if (key->kind == EK_FIELD && !key->defined) return;  // named as undefined
    int op = v_.op().op;
    bool exact = op == OPC_CHAIN || op == OPC_DELET;
    bool too_long = length > fb_.keylen || (exact && key->kind == EK_FIELD && length != fb_.keylen);
    if (too_long) {
        report_entry(rc_, msg::rel_key_too_long, *f1);
        v_.refuse(P_F1);
        return;
    }
    if (type_class(rc_, f1) == 0) {
        report_entry(rc_, msg::rel_record_number_not_numeric, *f1);
        v_.refuse(P_F1);
    }
}

void key_check::external(dict_entry* format_in_factor2) {
    dict_entry* format = format_in_factor2;
    if (format == nullptr) {
        for (record_node* n = fb_.records; n != nullptr && format == nullptr; n = n->next)
            if (!n->ignored && n->record != nullptr) format = resolve_entry(n->record);
    }
    long limit = format_in_factor2 != nullptr ? std::numeric_limits<long>::max() : fb_.key_field_count;
    if (fb_.key_field_count == 0) {
        report_plain(rc_, msg::rel_file_without_keys);
        v_.statement_error();
        return;
    }
    key_field* keys = format != nullptr && format->kind == EK_RECORD ? format_keys(*format) : nullptr;
    if (keys == nullptr || keys->field == nullptr) {
        report_plain(rc_, msg::rel_no_key_list);
        v_.statement_error();
        return;
    }
    dict_entry* f1 = v_.at(P_F1);
    dict_entry* key = constant_value(f1);
    if (key == nullptr) return;

    if (key->kind == EK_KLIST) {
        long compared = 0;
        const key_node* kf = key->klist().keys;
        for (const key_field* k = keys; k != nullptr && kf != nullptr && compared < limit;
             k = k->next, kf = kf->next, ++compared) {
            if (k->field == nullptr) continue;
            key_field_group(*k->field, kf->stmt);
            // A key field the description could not give is reported with
            // the file; its attributes are not known.
            if (k->field->unsupported != 0) continue;
            dict_entry* field = kf->field != nullptr ? resolve_entry(kf->field) : nullptr;
            if (field == nullptr || field->kind != EK_FIELD || !field->defined || field->error) continue;
            key_attributes want = of_key(*k->field);
            key_attributes have = of_operand(field);
            std::string stmt = std::to_string(kf->stmt);
            if (have.type != want.type) {
                report_inserts(rc_, msg::rel_kfld_type, {stmt, type_name(have.type), type_name(want.type)});
                v_.statement_error();
            } else if (have.length != want.length) {
                report_inserts(rc_, msg::rel_kfld_length, {stmt, std::to_string(have.length), std::to_string(want.length)});
                v_.statement_error();
            } else if (have.type == KT_NUMERIC && have.decimals != want.decimals) {
                report_entry(rc_, msg::rel_kfld_decimals, *field);
                v_.statement_error();
            }
        }
        if (kf != nullptr) {
            report_plain(rc_, msg::rel_klist_too_many_fields);
            v_.statement_error();
        }
        return;
    }
    if (key->kind == EK_FIGURATIVE) {
        unsigned c = type_class(rc_, key);
        long compared = 0;
        for (const key_field* k = keys; k != nullptr && compared < limit; k = k->next, ++compared) {
            if (k->field == nullptr) continue;
            key_field_group(*k->field, 0);
            if ((c == TC_CHARACTER || c == (TC_CHARACTER | TC_GRAPHIC)) && k->field->cls == fd_class_numeric) {
                report_entry(rc_, msg::rel_key_figurative, *f1);
                v_.statement_error();
                break;
            }
        }
        return;
    }
    bool field = key->kind == EK_FIELD;
    bool literal = key->kind == EK_NUMERIC_LITERAL || key->kind == EK_CHAR_LITERAL || key->kind == EK_HEX_LITERAL ||
                   key->kind == EK_DBCS_LITERAL;
    if (!field && !literal) return;
    if (field && (!key->defined || key->error)) return;
    if (keys->field->unsupported != 0) {
        key_field_group(*keys->field, 0);
        return;
    }
    key_attributes want = of_key(*keys->field);
    key_attributes have = of_operand(key);
    if (have.type != want.type) {
        report_plain(rc_, field ? msg::rel_key_field_type : msg::rel_key_literal_type);
        v_.statement_error();
    } else if (have.length != want.length) {
        report_plain(rc_, msg::rel_key_length);
        v_.statement_error();
    } else if (have.type == KT_NUMERIC && have.decimals != want.decimals) {
        report_plain(rc_, msg::rel_key_decimals);
        v_.statement_error();
    }
    key_field_group(*keys->field, 0);
}

void key_check::run(dict_entry* format_in_factor2) {
    if (fb_.rat == FRA_EXTERNAL) {
        external(format_in_factor2);
        return;
    }
    const dict_entry* key = constant_value(v_.at(P_F1));
    if (key == nullptr) return;
    if (fb_.rat == FRA_NONE) {
        bool loval = key->kind == EK_FIGURATIVE && std::get<figurative_body>(key->body).figtype == FIG_LOVAL;
        bool numeric = (type_class(rc_, key) & TC_NUMERIC) != 0;
        if (key->kind == EK_KLIST && fb_.format == FF_INTERNAL) {
            program_described();
        } else if (!numeric || loval) {
            if (!(key->kind == EK_FIELD && !key->defined)) {
                report_entry(rc_, msg::rel_record_number_not_numeric, *v_.at(P_F1));
                v_.refuse(P_F1);
            }
        } else if (key->kind == EK_FIELD && std::get<field_body>(key->body).decd != 0) {
            report_entry(rc_, msg::rel_record_number_decimals, *v_.at(P_F1));
            v_.refuse(P_F1);
        }
        return;
    }
    if (fb_.format == FF_INTERNAL) program_described();
}

}  // namespace

void key_checks(run_context& rc, calc_view& v) {
    if (!v.given(P_F2)) return;
    dict_entry* f2 = resolve_entry(v.at(P_F2));
    if (f2->error) {
        v.refuse(P_F2, true);
        return;
    }
    dict_entry* format = f2->kind == EK_RECORD ? f2 : nullptr;
    dict_entry* file = f2->kind == EK_FILE ? f2 : format != nullptr ? format->record().file : nullptr;
    if (file == nullptr) return;
    file = resolve_entry(file);
    if (file->kind != EK_FILE || !file->defined || file->error) return;
    if (!v.given(P_F1) || v.error(P_F1) || v.error(P_F2)) return;
    key_check(rc, v, *file).run(format);
}

}  // namespace zelt
