// The whole-program checks in their order: the dictionary walk by entry
// kind, the re-check of the three streams, the indicators and the end of
// the program; then the section trailer and the resolved end positions.
#include <algorithm>
#include <string>
#include <unordered_set>

#include "diagnostics/relational_diagnostics.hpp"
#include "diagnostics/relational_report.hpp"
#include "dictionary/dictionary.hpp"
#include "driver/run_context.hpp"
#include "external/external_fields.hpp"
#include "external/input_lines.hpp"
#include "report/listing.hpp"
#include "report/messages.hpp"
#include "specs/calc_scanner.hpp"
#include "specs/file_keywords.hpp"
#include "specs/input_state.hpp"

namespace zelt {

namespace {

relational_state& state(run_context& rc) { return rc.rel; }

// Indicator classes of the indicator table.
enum : uint32_t {
    IC_USER = 1,       // U1-U8, set outside the program
    IC_LEVEL = 3,      // L1-L9
    IC_HALT = 4,       // H1-H9
    IC_RETURN = 5,     // RT
    IC_FUNCTION = 6,   // KA-KY
    IC_NUMBERED = 7,   // 01-99
    IC_FIRST = 8,      // 1P
    IC_MATCHING = 9,   // MR
    IC_LAST = 10,      // LR
};

// ---------------------------------------------------------------------
// Before the walk

// The program names of host fields the run's options leave out: their
// uses are covered by the message about the format or data structure.
void gather_left_out_names(run_context& rc) {
    relational_state& s = state(rc);
    auto add = [&](const field_descriptor* d) {
        for (; d != nullptr; d = d->next)
            if (d->unsupported != 0) s.left_out_names.insert(d->name);
    };
    for (dict_entry* raw : rc.specs.files.entered) {
        dict_entry* file = resolve_entry(raw);
        if (file == nullptr || file->kind != EK_FILE) continue;
        for (record_node* n = file->file().records; n != nullptr; n = n->next) {
            dict_entry* format = n->record != nullptr ? resolve_entry(n->record) : nullptr;
            if (format == nullptr || format->kind != EK_RECORD) continue;
            add(format_fields(*format));
            const record_body& rb = format->record();
            for (auto* r = static_cast<const input_rename_node*>(rb.field_renames); r != nullptr; r = r->next) {
                if (r->extname == nullptr || r->field == nullptr) continue;
                std::string_view host = r->extname->text();
                if (!host.empty() && host.front() == '!') host.remove_prefix(1);
                if (s.left_out_names.count(std::string(host)) != 0) s.left_out_names.insert(std::string(r->field->text()));
            }
        }
    }
}

// Entries whose definition was found in error on a line the scanners
// refused: the fields of input lines in error, and the names a calculation
// tried to define although they are something else already. Their uses
// only repeat that error.
void definitions_in_error(run_context& rc) {
    for (dict_entry* e : rc.specs.calc.refused_definitions) resolve_entry(e)->error = true;
    const auto& stream = rc.it.input;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        const auto* rec = std::get_if<input_field_line>(&stream[i]);
        if (rec == nullptr || rec->error == 0 || rec->field == nullptr) continue;
        dict_entry* field = resolve_entry(rec->field);
        if (field->defined && field->seq == rec->stmt) field->error = true;
    }
}

void prepare(run_context& rc, dict_entry* list) {
    relational_state& s = state(rc);
    s.descriptions_missing = rc.specs.description_missing;
    gather_left_out_names(rc);
    definitions_in_error(rc);
    // Each unnamed structure once, however many subfields it has.
    std::unordered_set<const ds_desc*> unnamed_seen(s.unnamed_structures.begin(), s.unnamed_structures.end());
    for (dict_entry* e = list; e != nullptr; e = e->next) {
        // The literals are known by their values from here on (the
        // cross-reference lists them so).
        if (e->kind == EK_CHAR_LITERAL) shorten_name(*e, 1, 1);
        if (e->kind == EK_DBCS_LITERAL) shorten_name(*e, 3, 2);
        if (e->kind == EK_FIELD) {
            const field_body& f = e->field();
            const ds_desc* in = f.subfield_of;
            if (in != nullptr && f.dsptr != nullptr && resolve_entry(f.dsptr)->nam_len == 0 && unnamed_seen.insert(in).second)
                s.unnamed_structures.push_back(in);
            if (f.fldtype == FLD_DATA_STRUCTURE && f.ds != nullptr && f.ds->field_list != nullptr)
                for (auto* d = static_cast<const field_descriptor*>(f.ds->field_list); d != nullptr; d = d->next)
                    if (d->unsupported != 0) s.left_out_names.insert(d->name);
        }
    }
    std::sort(s.unnamed_structures.begin(), s.unnamed_structures.end(),
              [](const ds_desc* a, const ds_desc* b) { return a->header_stmt < b->header_stmt; });
}

// A name the program uses without a definition that may have come from a
// description the run could not have in full.
bool may_come_from_description(run_context& rc, const dict_entry& e) {
    const relational_state& s = state(rc);
    return s.descriptions_missing || s.left_out_names.count(std::string(e.text())) != 0;
}

// Columns 53-58 hold a name only on input specifications, where the name
// is defined: a name first met there and still undefined stood on a line
// the input scanner refused, and that line has its message.
constexpr int input_name_column = 52;  // 0-based

// "Used but not defined" at the first reference.
void report_undefined(run_context& rc, dict_entry& e) {
    rel_at(rc, e.ref_stmt);
    rel_item(rc, &e, e.ref_stmt);
    bool refused_definition = e.kind == EK_FIELD && e.ref_column == input_name_column;
    if (!may_come_from_description(rc, e) && !refused_definition) report_entry(rc, msg::rel_not_defined, e);
    e.error = true;
}

// "Defined but not used" at the definition.
void report_unused(run_context& rc, dict_entry& e) {
    rel_at(rc, e.seq);
    rel_item(rc, &e, e.seq);
    report_entry(rc, msg::rel_not_referenced, e);
}

// ---------------------------------------------------------------------
// Fields and data structures

void data_structure_checks(run_context& rc, dict_entry& e, const ds_desc* d) {
    if (d == nullptr) return;
    bool all = d->i_option;
    auto initialized = [all](const dict_entry* s) { return all || std::get<field_body>(s->body).initialize; };
    bool overlap = false;
    for (dict_entry* a = d->subfield; a != nullptr && !overlap; a = a->field().nextsf) {
        if (a->kind != EK_FIELD) break;
        if (!initialized(a)) continue;
        const field_body& fa = a->field();
        for (dict_entry* b = fa.nextsf; b != nullptr && !overlap; b = b->field().nextsf) {
            if (b->kind != EK_FIELD) break;
            if (!initialized(b)) continue;
            const field_body& fb = b->field();
            if (!(fa.endpos < fb.strpos || fb.endpos < fa.strpos)) overlap = true;
        }
    }
    if (overlap) report_entry(rc, msg::rel_initialized_subfields_overlap, e);

    uint8_t left_out = d->ext_flags2;
    if ((left_out & (dsf_date | dsf_time | dsf_timestamp)) != 0) report_entry(rc, msg::rel_ds_date_fields, e);
    if ((left_out & dsf_graphic) != 0) report_entry(rc, msg::rel_ds_graphic_fields, e);
    if ((left_out & (dsf_varchar | dsf_vargraphic)) != 0) report_entry(rc, msg::rel_ds_varying_fields, e);
}

bool is_literal_kind(int kind) {
    return kind == EK_CHAR_LITERAL || kind == EK_HEX_LITERAL || kind == EK_DBCS_LITERAL || kind == EK_NUMERIC_LITERAL;
}

// Digits of a numeric literal's text that count: integer digits without
// the leading zeros, decimal digits without the trailing zeros.
void significant_digits(std::string_view text, int& integer, int& decimals) {
    integer = decimals = 0;
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    std::size_t point = text.find_first_of(".,", i);
    std::string_view whole = text.substr(i, point == std::string_view::npos ? std::string_view::npos : point - i);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    std::size_t first = whole.find_first_not_of('0');
    if (first != std::string_view::npos) integer = static_cast<int>(whole.size() - first);
    std::size_t last = fraction.find_last_not_of('0');
    if (last != std::string_view::npos) decimals = static_cast<int>(last + 1);
}

void initial_value_checks(run_context& rc, dict_entry& sub) {
    field_body& f = sub.field();
    dict_entry* value = resolve_entry(f.init_value);
    if (!is_literal_kind(value->kind) && value->kind != EK_NAMED_CONSTANT) {
        if (!f.init_error) {
            report_entry_pair(rc, msg::rel_initial_value_kind, *value, sub);
            f.init_value = nullptr;
        }
        return;
    }
    if (value->kind != EK_NAMED_CONSTANT || !value->defined) return;
    dict_entry* literal = constant_value(value);
    if (literal == nullptr) return;
    if (!compatible(rc, &sub, value)) {
        report_entry_pair(rc, msg::rel_initial_value_type, sub, *value);
        f.init_value = nullptr;
        return;
    }
    bool too_long = false;
    switch (literal->kind) {
        case EK_CHAR_LITERAL: too_long = literal->nam_len > f.leng; break;
        case EK_HEX_LITERAL: too_long = hex_bytes(literal) > f.leng; break;
        case EK_NUMERIC_LITERAL: {
            int integer = 0, decimals = 0;
            significant_digits(literal->text(), integer, decimals);
            too_long = integer > f.leng - f.decd || decimals > f.decd;
            break;
        }
        default: break;  // the length of a graphic value is not compared
    }
    if (too_long) {
        report_entry_pair(rc, msg::rel_initial_value_too_long, sub, *value);
        f.init_value = nullptr;
    }
}

void field_checks(run_context& rc, dict_entry& e) {
    field_body& f = e.field();
    if (f.indicator) return;  // the indicator checks at the end take them
    if (f.pagefield) e.defined = true;
    if (!e.defined) {
        if (e.nam_len == 0) return;  // a scratch entry of a scanner
        report_undefined(rc, e);
        return;
    }
    rel_at(rc, e.seq);
    rel_item(rc, &e, e.seq);
    if ((f.fldtype == FLD_ARRAY || f.fldtype == FLD_TABLE) && !e.used && f.array != nullptr &&
        f.array->tof != nullptr) {
        const dict_entry* to = resolve_entry(f.array->tof);
        if (to->kind == EK_FILE && to->defined) {
            report_entry(rc, msg::rel_array_to_file_unused, e);
            e.error = true;
        }
    }
    if (f.dataarea) ++state(rc).data_area_count;
    if (f.fldtype == FLD_DATA_STRUCTURE) {
        if (e.nam_len != 0) {
            data_structure_checks(rc, e, f.ds);
        } else {
            for (const ds_desc* d : state(rc).unnamed_structures) {
                rel_at(rc, d->header_stmt);
                data_structure_checks(rc, e, d);
            }
        }
    }
    if (e.nam_len == 0) return;
    if (f.dsptr != nullptr && f.init_value != nullptr) initial_value_checks(rc, e);
    if (!e.used && !f.pagefield && !f.dateword) report_unused(rc, e);
}

// ---------------------------------------------------------------------
// Files

void workstn_flags(run_context& rc, dict_entry& file) {
    relational_state& s = state(rc);
    const file_body& f = file.file();
    if (f.device != DEV_WORKSTN) return;
    if (f.type != FT_OUTPUT || f.filec != nullptr) s.function_keys_passed = true;
    if (f.format == FF_INTERNAL && (f.allowed_ops & file_allows_noind) == 0 && !s.indicators_passed) {
        for (int row = 1; row <= 99; ++row) {
            indicator_row& r = rc.dict.indicators[static_cast<std::size_t>(row)];
            if (r.entry != nullptr)
                resolve_entry(r.entry)->defined = true;
            else
                r.state |= ind_state_defined;
        }
        s.indicators_passed = true;
    }
}

// ---------------------------------------------------------------------
// The walk

void check_entry(run_context& rc, dict_entry& e) {
    switch (e.kind) {
        case EK_UNKNOWN: report_undefined(rc, e); break;
        case EK_FILE:
            workstn_flags(rc, e);
            check_file(rc, e);
            set_file_access(rc, e);
            break;
        case EK_RECORD: check_record_format(rc, e); break;
        case EK_FIELD: field_checks(rc, e); break;
        case EK_SUBROUTINE:
        case EK_TAG:
        case EK_KLIST:
            if (e.defined && !e.used) report_unused(rc, e);
            break;
        case EK_PLIST:
            if (e.nam_len != 0 && e.plist().entry_list == 0 && e.defined && !e.used) report_unused(rc, e);
            break;
        case EK_EXCPT: {
            const excpt_body& x = e.excpt();
            if (x.unnamed != 0 && e.defined && x.ocount + x.ocount2 > 0) state(rc).unnamed_exception_output = true;
            break;
        }
        case EK_NAMED_CONSTANT:
            if (!e.defined)
                report_undefined(rc, e);
            else if (!e.used)
                report_unused(rc, e);
            break;
        case EK_CHAR_LITERAL:
        case EK_DBCS_LITERAL:  // shortened before the walk
        case EK_DATA_AREA:
        case EK_HEX_LITERAL:
        case EK_NUMERIC_LITERAL:
        case EK_FIGURATIVE:
        case EK_SPECIAL_WORD:
        case EK_EXTERNAL_NAME:
        case EK_SQL_CURSOR:
        case EK_REDEFINED: break;
        default: rel_internal_error(rc, "DIAG-03"); break;
    }
}

// ---------------------------------------------------------------------
// Indicators

bool matching_fields_coded(run_context& rc) {
    for (dict_entry* raw : rc.specs.files.entered) {
        const dict_entry* f = resolve_entry(raw);
        if (f != nullptr && f->kind == EK_FILE && f->file().has_match_fields) return true;
    }
    return false;
}

// The program cycle sets LR after the last record of the primary file.
bool has_primary_file(run_context& rc) {
    const dict_entry* first = rc.specs.files.file_list;
    return first != nullptr && first->file().desig == FD_PRIMARY;
}

void indicator_checks(run_context& rc) {
    relational_state& s = state(rc);
    bool matching = matching_fields_coded(rc);
    bool cycle_ends = has_primary_file(rc);
    // When LR comes on, so do L1 to L9 (the last total time).
    const indicator_row& lr = rc.dict.indicators[ind_lr];
    bool last_record = cycle_ends || (lr.entry != nullptr && resolve_entry(lr.entry)->defined);
    for (int row = 1; row < ind_end_row; ++row) {
        indicator_row& r = rc.dict.indicators[static_cast<std::size_t>(row)];
        rel_clear_item(rc);
        if (r.entry == nullptr) {
            if ((r.state & ind_state_in_ref) != 0 && (r.state & ind_state_defined) == 0 && r.first_in_ref != 0 &&
                !s.descriptions_missing) {
                rel_at(rc, r.first_in_ref);
                std::string name = "*IN";
                name += r.code[0];
                name += r.code[1];
                report_text(rc, msg::rel_not_defined, name);
            }
            continue;
        }
        dict_entry& e = *resolve_entry(r.entry);
        if ((r.cls == IC_MATCHING && matching) || (r.cls == IC_FUNCTION && s.function_keys_passed) ||
            (r.cls == IC_NUMBERED && s.indicators_passed) || (r.cls == IC_LAST && cycle_ends && e.used) ||
            (r.cls == IC_LEVEL && last_record && e.used))
            e.defined = true;
        if (r.cls == IC_USER) continue;
        if (!e.defined && e.used) {
            // An indicator that only an external description uses (an
            // option indicator of a display or printer file) may stay off.
            if (e.field().generating_file == nullptr) report_undefined(rc, e);
        } else if (e.defined) {
            if (r.cls == IC_LAST || r.cls == IC_RETURN || r.cls == IC_HALT)
                s.program_can_end = true;
            else if (r.cls != IC_FIRST && !e.used && (r.state & ind_state_in_ref) == 0)
                report_unused(rc, e);
        }
        if (r.cls == IC_FUNCTION && rc.opt.saaflag && !e.error) {
            rel_at(rc, 0);
            rel_clear_item(rc);
            report_entry(rc, msg::rel_saa_function_key, e);
        }
    }
    rel_clear_item(rc);
}

// ---------------------------------------------------------------------
// The end of the program

// A statement was left out entirely (a form type out of sequence or not
// valid, an operation code that is none): what ends the program may have
// been in it, and its message said so.
bool statements_ignored(const run_context& rc) {
    for (int32_t number : rc.msg.issued)
        if (number == msg::form_type_out_of_sequence.number || number == msg::calc_operation_invalid.number) return true;
    return false;
}

void end_checks(run_context& rc) {
    relational_state& s = state(rc);
    rel_at(rc, 0);
    rel_clear_item(rc);
    if (!s.program_can_end && !has_primary_file(rc) && !statements_ignored(rc)) report_plain(rc, msg::rel_no_way_to_end);
    if (s.commitment_operation && !s.commitment_file) report_plain(rc, msg::rel_commit_without_file);
}

}  // namespace

// ---------------------------------------------------------------------

void check_input_stream(run_context& rc) {
    auto& stream = rc.it.input;
    it_open(stream);
    input_item item;
    while (it_next_copy(stream, item)) {
        auto* rec = std::get_if<input_field_line>(&item);
        if (rec == nullptr) continue;
        rel_at(rc, rec->stmt);
        rel_clear_item(rc);
        bool changed = false;
        uint8_t error = rec->error;
        dict_entry* field = rec->field != nullptr ? resolve_entry(rec->field) : nullptr;
        if (field != rec->field) {
            rec->field = field;
            changed = true;
        }
        if ((rec->error_bits & IFE_SUBSCRIPTS) == 0) {
            const dict_entry* array = (rec->error_bits & IFE_NAME) != 0 ? nullptr : field;
            for (int i = 0; i < 3; ++i) {
                if (rec->subscripts[i] == nullptr) continue;
                dict_entry* sub = resolve_entry(rec->subscripts[i]);
                if (sub != rec->subscripts[i]) {
                    rec->subscripts[i] = sub;
                    changed = true;
                }
                if (check_index(rc, sub, array, i)) rec->error = 1;
            }
        }
        if (field != nullptr && rec->error == 0 && !field->error && field->kind == EK_FIELD && field->field().dataarea) {
            rel_item(rc, field, rec->stmt);
            report_entry(rc, msg::rel_input_field_data_area, *field);
            rec->error = 1;
            rel_clear_item(rc);
        }
        if (changed || rec->error != error) it_rewrite(stream, item);
    }
    rel_clear_item(rc);
}

void relational_diagnostics(run_context& rc) {
    relational_state& s = state(rc);
    uint32_t saved = rc.src.stmt.stmt_no;

    // 1. Depth 0 stands for a group that was never opened.
    s.group_error[0] = 1;

    // Fields defined like an output-only field of an external format
    // (which the output phase defined) are defined now.
    define_remaining_likes(rc);

    // 2. The dictionary by name.
    dict_entry* list = dict_ordered(rc);
    prepare(rc, list);
    for (dict_entry* e = list; e != nullptr; e = e->next) {
        check_entry(rc, *e);
        rel_clear_item(rc);
    }

    // 3.-5. The streams, in the order the flags need.
    check_input_stream(rc);
    handle_c_diag(rc);
    check_output_stream(rc);

    // 6.-7.
    indicator_checks(rc);
    end_checks(rc);

    // 8. The section's trailer follows its heading (printed with its first message).
    if (rc.msg.diag_heading_printed) {
        add_space(rc, 1);
        list_text(rc, text::end_of_diagnostics);
        add_space(rc, 1);
    }
    // 9.
    if (s.positions_resolved && rc.opt.source_listing) list_resolved_positions(rc);

    // 10.
    rc.src.stmt.stmt_no = saved;
    rel_clear_item(rc);
}

}  // namespace zelt
