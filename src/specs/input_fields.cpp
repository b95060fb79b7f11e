// Field lines of input records: positions, data formats and names, the
// definition of the field, subscripts, field-record relation indicators,
// control levels, matching fields and field indicators; the checks at the
// end of each record and relation group.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dictionary/dictionary.hpp"
#include "driver/run_context.hpp"
#include "driver/run_control.hpp"
#include "external/input_lines.hpp"
#include "source/column_parsers.hpp"
#include "specs/field_lengths.hpp"
#include "specs/input_layout.hpp"
#include "specs/input_scanners.hpp"
#include "util/text.hpp"

namespace zelt {

namespace {

namespace F = layout::input_field;
namespace X = layout::external_field;

constexpr int max_key = 256;
constexpr int max_zoned = 30;
constexpr int max_packed_bytes = 16;
constexpr int max_signed_bytes = 31;
constexpr int max_character = 256;

constexpr uint16_t usage_relation_with_levels = 0x0008;
constexpr uint16_t usage_relation = 0x0010;
constexpr uint16_t usage_field_indicator = 0x0020;

input_phase_state& phase(run_context& rc) { return rc.specs.input; }

uint16_t usage(const run_context& rc, int row) { return rc.dict.indicators[static_cast<std::size_t>(row)].usage; }

bool is_literal_kind(int kind) {
    return kind == EK_CHAR_LITERAL || kind == EK_HEX_LITERAL || kind == EK_DBCS_LITERAL || kind == EK_NUMERIC_LITERAL ||
           kind == EK_FIGURATIVE;
}

record_indicator* find_record_indicator(input_phase_state& s, int row) {
    for (record_indicator& r : s.indicators)
        if (r.row == row) return &r;
    return nullptr;
}

// The subscript part of columns 53-58: after the comma to column 58.
void issue_at_subscripts(run_context& rc, const msg_id& id) {
    std::string_view field = rc.src.stmt.cols(53, 58);
    std::size_t comma = field.find(',');
    int first = comma == std::string_view::npos ? 53 : 53 + static_cast<int>(comma) + 1;
    if (first > 58) first = 58;
    issue_at(rc, id, first, 58);
}

void blank_subscripts(run_context& rc) {
    char* field = rc.src.stmt.text + 52;
    char* comma = static_cast<char*>(std::memchr(field, ',', 6));
    if (comma != nullptr) std::memset(comma, ' ', static_cast<std::size_t>(field + 6 - comma));
}

// The integer value of a numeric literal without decimal positions.
long literal_value(const dict_entry& lit) { return std::strtol(lit.name, nullptr, 10); }

// Defines (or finds) the entry of an indicator and records its definition
// at `column` of the current statement unless it has one.
void define_indicator(run_context& rc, int row, int column, uint32_t stmt) {
    indicator_row& r = rc.dict.indicators[static_cast<std::size_t>(row)];
    dict_entry* e = r.entry;
    if (e == nullptr) e = enter_indicator(rc, row, column, true);
    if (e == nullptr) return;
    e->defined = true;
    if (e->seq == 0) {
        e->seq = stmt;
        e->def_column = static_cast<int16_t>(column);
        e->def_length = 2;
    }
}

}  // namespace

void start_record(run_context& rc, uint32_t stmt, bool error, bool lookahead) {
    input_phase_state& s = phase(rc);
    s.record_stmt = stmt;
    s.record_error = error;
    s.record_lookahead = lookahead;
    s.lookahead_fields = 0;
    s.all_related = true;
    s.indicators.clear();
    s.control_group = 0;
    s.matching_group = 0;
    control_level_state& lv = s.levels;
    std::fill(std::begin(lv.group_uses), std::end(lv.group_uses), false);
    std::fill(std::begin(lv.group_length), std::end(lv.group_length), 0);
    lv.group_any = false;
    matching_state& m = s.matching;
    std::fill(std::begin(m.group_uses), std::end(m.group_uses), false);
    std::fill(std::begin(m.used_outside), std::end(m.used_outside), false);
    m.group_any = false;
}

void end_record_group(run_context& rc, unsigned parts) {
    input_phase_state& s = phase(rc);
    if ((parts & GROUP_CONTROL_LEVELS) != 0) {
        control_level_state& lv = s.levels;
        if (lv.group_any) {
            for (int n = 1; n <= 9; ++n) {
                if (!lv.group_uses[n]) continue;
                if (lv.defined[n] && lv.group_length[n] != lv.length[n]) {
                    const char level[3] = {'L', static_cast<char>('0' + n), '\0'};
                    clear_slots(rc);
                    set_slot(rc, 1, level);
                    issue_msg(rc, msg::control_level_length_differs, 0, 0, s.record_stmt);
                }
                lv.defined[n] = true;
            }
        }
        std::fill(std::begin(lv.group_uses), std::end(lv.group_uses), false);
        std::fill(std::begin(lv.group_length), std::end(lv.group_length), 0);
        lv.group_any = false;
        s.control_group = 0;
    }
    if ((parts & GROUP_MATCHING) != 0) {
        matching_state& m = s.matching;
        if (m.group_any) {
            if (!m.layout_defined) {
                int32_t offset = 0;
                for (int n = 9; n >= 1; --n) {
                    if (m.length[n] == 0) continue;
                    m.offset[n] = offset;
                    offset += m.length[n];
                }
                m.key_length = offset;
                m.layout_defined = true;
                flush_messages(rc);
                clear_slots(rc);
                list_text(rc, text::matching_layout_heading);
                for (int n = 9; n >= 1; --n) {
                    if (m.length[n] == 0) continue;
                    const char level[3] = {'M', static_cast<char>('0' + n), '\0'};
                    char length[16];
                    std::snprintf(length, sizeof length, "%3ld", static_cast<long>(m.length[n]));
                    clear_slots(rc);
                    set_slot(rc, 1, level);
                    set_slot(rc, 2, length);
                    list_text(rc, text::matching_layout_line);
                }
                clear_slots(rc);
            } else {
                for (int n = 1; n <= 9; ++n) {
                    if (m.length[n] == 0 || m.group_uses[n]) continue;
                    if (s.matching_group != 0 && m.used_outside[n]) continue;
                    const char level[3] = {'M', static_cast<char>('0' + n), '\0'};
                    clear_slots(rc);
                    set_slot(rc, 1, level);
                    issue_msg(rc, msg::matching_level_missing, 0, 0, s.record_stmt);
                }
            }
        }
        std::fill(std::begin(m.group_uses), std::end(m.group_uses), false);
        m.group_any = false;
        s.matching_group = 0;
    }
    if ((parts & GROUP_RECORD) != 0) {
        if (s.all_related) s.any_all_related = true;
        if (s.record_lookahead && s.lookahead_fields == 0) {
            clear_slots(rc);
            issue_msg(rc, msg::lookahead_without_fields, 0, 0, s.record_stmt);
        }
    }
}

void check_relation_group(run_context& rc) {
    input_phase_state& s = phase(rc);
    const source_stmt& st = rc.src.stmt;
    int row = indicator_index(st.cols(63, 64));
    if (row <= 0) return;
    uint16_t mask = usage(rc, row);
    if ((mask & (usage_relation_with_levels | usage_relation)) == 0) return;
    if (!(columns_blank(rc, 59, 62) || (mask & usage_relation_with_levels) != 0)) return;
    if (find_record_indicator(s, row) == nullptr) return;
    if (!columns_blank(rc, 61, 62) && row != s.matching_group) end_record_group(rc, GROUP_MATCHING);
    if (!columns_blank(rc, 59, 60) && row != s.control_group) end_record_group(rc, GROUP_CONTROL_LEVELS);
}

void scan_field_line(run_context& rc, int ext_length, int ext_decimals, bool generated) {
    input_phase_state& s = phase(rc);
    source_stmt& st = rc.src.stmt;
    input_field_line rec;
    rec.stmt = st.stmt_no;
    rec.error = s.record_error ? 1 : 0;
    bool no_definition = false;
    bool name_error = false;
    auto refuse = [&](bool definition) {
        rec.error = 1;
        if (definition) no_definition = true;
    };
    dict_entry* file = s.current_file != nullptr ? s.current_file : &s.recovery_file;
    const file_body& fb = file->file();
    int32_t reclen = fb.reclen;

    // 1. Positions.
    int32_t from = 0, to = 0;
    if (st.col(44) == '*') {
        issue_at(rc, msg::subfield_keyword_not_allowed, F::positions);
        refuse(true);
    } else {
        col_value f = check_field(rc, F::from);
        if (f.valid()) {
            from = f.number;
            if (from > reclen) {
                issue_at(rc, msg::field_from_beyond_record, F::from);
                refuse(true);
            }
        } else {
            issue_at(rc, msg::field_from_invalid, F::from);
            from = 1;
        }
        col_value t = check_field(rc, F::to);
        if (!t.valid()) {
            issue_at(rc, msg::field_to_invalid, F::to);
            to = from;
        } else if (t.number < from) {
            issue_at(rc, msg::field_to_before_from, F::to);
            refuse(true);
            to = from;
        } else if (t.number > reclen) {
            issue_at(rc, msg::field_to_beyond_record, F::to);
            refuse(true);
            to = from;
        } else {
            to = t.number;
        }
    }
    rec.from = from;
    rec.to = to;

    // 2.-3. Decimal positions and data format.
    col_value dec = check_field(rc, F::decimals);
    bool has_decimals = dec.valid();
    int decimals = dec.valid() ? dec.number : 0;
    int format = check_field(rc, F::format).index;
    if (format < 0) format = DF_BLANK;

    // 4. The name.
    operand_result name;
    int status = parse_operand(rc, F::name.position(), F::name.width(), kind_bit(EK_FIELD), name, OPERAND_NO_CONTINUATION);
    dict_entry* e = status == PARSE_VALID ? name.entry : nullptr;
    field_body* fld = e != nullptr ? e->field_if() : nullptr;
    if (generated && fld != nullptr) fld->generating_file = file;
    if (fld != nullptr && fld->fldtype == FLD_ARRAY && fld->dtatype == DT_NUMERIC && !has_decimals) {
        has_decimals = true;
        decimals = fld->decd;
    }
    // 5. A data format needs decimal positions.
    if (!has_decimals && format != DF_BLANK) {
        issue_at(rc, msg::field_format_without_decimals, F::format);
        format = DF_BLANK;
    }
    uint8_t type = has_decimals ? DT_NUMERIC : DT_CHARACTER;
    int32_t bytes = to - from + 1;
    int32_t digits = bytes;
    int subscripts_given = name.index_status == INDEX_GIVEN ? name.index_count : 0;
    bool whole_array = fld != nullptr && fld->fldtype == FLD_ARRAY && fld->array != nullptr &&
                       subscripts_given < fld->array->dims;

    bool named = e != nullptr;
    if (!named) {
        // 6. No usable name.
        issue_at(rc, msg::field_name_invalid, F::name);
        name_error = true;
        refuse(false);
    } else if (is_literal_kind(e->kind)) {
        // 7. A literal cannot be a field.
        issue_at(rc, msg::field_name_literal, F::name);
        name_error = true;
        refuse(true);
        named = false;
    }
    if (named) {
        if (fld != nullptr && (fld->dateword || fld->lookahead)) {
            issue_at(rc, msg::field_name_reserved, F::name);
            name_error = true;
            refuse(true);
        }
        if (fld != nullptr && fld->fldtype == FLD_ARRAY && fld->array != nullptr && subscripts_given < fld->array->dims) {
            const array_desc& a = *fld->array;
            int32_t elements = 1;
            for (int d = subscripts_given; d < a.dims && d < 3; ++d) elements *= a.elems[d];
            int32_t element = fld->dtatype == DT_NUMERIC ? bytes_from_digits(fld->leng, format) : fld->leng;
            if (element > 0) {
                if (bytes > element * elements) {
                    issue_at(rc, msg::field_array_too_long, F::positions);
                    name_error = true;
                    refuse(true);
                } else if (bytes % element != 0) {
                    issue_at(rc, msg::field_array_not_multiple, F::positions);
                    refuse(true);
                }
                bytes = element;
            }
        }

        // 8. Type and limits by data format.
        switch (format) {
            case DF_BLANK:
                if (has_decimals) {
                    if (generated && ext_length > max_zoned) {
                        issue_at(rc, msg::field_numeric_too_long, F::positions);
                    } else if (bytes > max_zoned) {
                        issue_at(rc, msg::field_numeric_too_long, F::positions);
                        bytes = max_zoned;
                    } else if (rc.opt.saaflag && bytes > 15) {
                        issue_at(rc, msg::saa_long_numeric, F::positions);
                    }
                    if (generated && ext_decimals > 9) issue_at(rc, msg::field_decimals_invalid, F::decimals);
                } else if (bytes > max_character && !e->defined && !e->noredefine) {
                    issue_at(rc, msg::field_character_too_long, F::positions);
                }
                digits = bytes;
                break;
            case DF_PACKED:
                if (generated && ext_length > max_zoned) {
                    issue_at(rc, msg::field_numeric_too_long, F::positions);
                    bytes = max_packed_bytes;
                } else if (bytes > max_packed_bytes) {
                    issue_at(rc, msg::field_packed_too_long, F::positions);
                    bytes = max_packed_bytes;
                } else if (rc.opt.saaflag && bytes > 8) {
                    issue_at(rc, msg::saa_long_numeric, F::positions);
                }
                digits = generated && ext_length <= max_zoned ? ext_length : 2 * bytes - 1;
                if (generated && ext_decimals > 9) issue_at(rc, msg::field_decimals_invalid, F::decimals);
                break;
            case DF_BINARY:
                if (bytes != 2 && bytes != 4) {
                    issue_at(rc, msg::field_binary_length, F::positions);
                    bytes = 4;
                }
                digits = digits_from_bytes(bytes, DF_BINARY);
                break;
            default:  // L, R
                if (bytes == 1) {
                    issue_at(rc, msg::field_signed_one_byte, F::positions);
                    format = DF_BLANK;
                    digits = 1;
                    break;
                }
                if (bytes > max_signed_bytes) {
                    issue_at(rc, msg::field_numeric_too_long, F::positions);
                    bytes = max_signed_bytes;
                } else if (rc.opt.saaflag && bytes > 16) {
                    issue_at(rc, msg::saa_long_numeric, F::positions);
                }
                digits = bytes - 1;
                break;
        }
        int32_t length = generated ? ext_length : digits;

        // 9. The definition.
        if ((e->defined || e->noredefine) && e->kind != EK_FIELD) {
            issue_at(rc, msg::field_name_not_field, F::name);
            name_error = true;
            refuse(true);
        } else if (fld != nullptr && fld->fldtype == FLD_TABLE) {
            issue_at(rc, msg::field_is_table, F::name);
            name_error = true;
            refuse(true);
        }
        if (!no_definition) {
            bool definition_error = false;
            if (!e->defined && !e->noredefine) {
                if (e->kind != EK_FIELD) e = change_kind(rc, e, EK_FIELD);
                fld = &e->field();
                if (e->seq == 0) {
                    e->seq = st.stmt_no;
                    e->def_column = static_cast<int16_t>(F::name.position());
                    e->def_length = static_cast<int16_t>(F::name.width());
                }
                fld->dtatype = type;
                e->defined = true;
                fld->leng = length;
                fld->byteleng = bytes;
                if (type == DT_NUMERIC) {
                    if (fld->leng < decimals) {
                        issue_at(rc, msg::field_decimals_exceed_digits, F::decimals);
                        decimals = 0;
                    }
                    fld->decd = static_cast<uint8_t>(decimals);
                    fld->intfmt = 1;
                } else {
                    fld->intfmt = 0;
                }
                if (generated) fld->generating_file = file;
            } else {
                fld = &e->field();
                if (fld->dtatype != type) {
                    issue_at(rc, fld->pagefield ? msg::page_field_type : msg::field_type_differs, F::name);
                    name_error = true;
                    definition_error = true;
                    refuse(false);
                } else {
                    if (type == DT_NUMERIC && has_decimals && decimals != fld->decd) {
                        issue_at(rc, fld->pagefield ? msg::page_field_decimals : msg::field_decimals_differ, F::decimals);
                        definition_error = true;
                    }
                    if (length != fld->leng && fld->fldtype != FLD_ARRAY) {
                        if (fld->pagefield && !e->defined) {
                            fld->leng = length;
                        } else {
                            issue_at(rc, msg::field_length_differs, F::positions);
                            name_error = true;
                            definition_error = true;
                            refuse(false);
                        }
                    }
                }
            }
            if (fld->pagefield && !definition_error) e->defined = true;
            if (fld->indicator) {
                if (e->seq == 0) {
                    e->seq = st.stmt_no;
                    e->def_column = static_cast<int16_t>(F::name.position());
                    e->def_length = static_cast<int16_t>(F::name.width());
                }
                e->defined = true;
            }
        }

        // 10. The field of the record; look-ahead fields.
        if (e->kind == EK_FIELD) {
            fld = &e->field();
            rec.field = e;
            if (s.record_lookahead) {
                if (fld->pagefield) {
                    issue_at(rc, msg::lookahead_page_field, F::name);
                    name_error = true;
                    refuse(false);
                } else if (fld->lookahead || fld->input_field) {
                    issue_at(rc, msg::lookahead_field_twice, F::name);
                    name_error = true;
                    refuse(false);
                } else {
                    fld->lookahead = true;
                    ++s.lookahead_fields;
                }
            }
            if (rec.error == 0 && !name_error) fld->input_field = true;
        }
    }
    rec.data_format = static_cast<uint8_t>(format);
    if (name_error) rec.error_bits |= IFE_NAME;

    // 11. Subscripts.
    bool subscript_error = false;
    if (name.index_status == INDEX_INVALID) {
        issue_at_subscripts(rc, msg::subscript_invalid);
        subscript_error = true;
    } else if (name.index_status == INDEX_NONE) {
        if (e != nullptr && e == rc.dict.in_array) {
            for (int row = 1; row <= 99; ++row) define_indicator(rc, row, F::name.position(), st.stmt_no);
        }
    } else if (fld == nullptr || fld->fldtype != FLD_ARRAY || fld->array == nullptr) {
        issue_at_subscripts(rc, msg::subscript_not_array);
        subscript_error = true;
    } else {
        const array_desc& a = *fld->array;
        for (int i = 0; i < name.index_count && i < 3; ++i) {
            dict_entry* x = name.index[i];
            if (x == nullptr) continue;
            if (x->defined) {
                if (x->kind == EK_NAMED_CONSTANT && x->named_constant().con != nullptr) x = x->named_constant().con;
                // A two-digit literal is found as the indicator of that
                // number when the indicator is referenced too.
                bool indicator_number = x->kind == EK_FIELD && x->field().indicator && x->text().size() == 2 &&
                                        x->text()[0] >= '0' && x->text()[0] <= '9' && x->text()[1] >= '0' &&
                                        x->text()[1] <= '9';
                if (indicator_number) {
                    long v = literal_value(*x);
                    if (v > a.elems[i]) {
                        issue_at_subscripts(rc, msg::field_subscript_range);
                        subscript_error = true;
                        x = rc.dict.lit_one;
                    }
                } else if (x->kind == EK_NUMERIC_LITERAL) {
                    if (x->numeric_literal().decpos > 0) {
                        issue_at_subscripts(rc, msg::subscript_invalid);
                        subscript_error = true;
                        x = rc.dict.lit_one;
                    } else {
                        long v = literal_value(*x);
                        if (x->numeric_literal().negative || v <= 0 || v > a.elems[i]) {
                            issue_at_subscripts(rc, msg::field_subscript_range);
                            subscript_error = true;
                            x = rc.dict.lit_one;
                        }
                    }
                } else if (x->kind == EK_FIELD) {
                    const field_body& xf = x->field();
                    if (xf.fldtype == FLD_ARRAY || xf.fldtype == FLD_TABLE) {
                        issue_at_subscripts(rc, msg::subscript_invalid);
                        subscript_error = true;
                    } else if (xf.fldtype != FLD_SCALAR || xf.dtatype != DT_NUMERIC || xf.decd != 0) {
                        issue_at_subscripts(rc, msg::subscript_field_invalid);
                        subscript_error = true;
                    }
                } else {
                    issue_at_subscripts(rc, msg::subscript_invalid);
                    subscript_error = true;
                }
            }
            rec.subscripts[i] = x;
            if (x != nullptr) x->used = true;
        }
        if (name.index_count > a.dims) {
            issue_at_subscripts(rc, msg::subscript_invalid);
            subscript_error = true;
        }
        if (!subscript_error && e == rc.dict.in_array && rec.subscripts[0] != nullptr &&
            (rec.subscripts[0]->kind == EK_NUMERIC_LITERAL || rec.subscripts[0]->kind == EK_FIELD)) {
            long v = literal_value(*rec.subscripts[0]);
            if (v >= 1 && v <= 99) define_indicator(rc, static_cast<int>(v), F::name.position(), st.stmt_no);
        }
    }
    if (subscript_error) {
        rec.error_bits |= IFE_SUBSCRIPTS;
        subscripts_given = 0;
        whole_array = fld != nullptr && fld->fldtype == FLD_ARRAY;
    }

    if (s.record_lookahead) {
        // 12. A look-ahead field has nothing after its name.
        check_field(rc, F::lookahead_rest);
    } else {
        bool level_coded = !columns_blank(rc, 59, 60);
        bool matching_coded = !columns_blank(rc, 61, 62);

        // 13. The field-record relation indicator.
        bool relation_error = false;
        int relation = 0;
        col_value rel = check_field(rc, F::relation);
        if (rel.invalid()) {
            relation_error = true;
        } else if (rel.valid()) {
            relation = rel.row;
            uint16_t mask = usage(rc, relation);
            if ((mask & (usage_relation_with_levels | usage_relation)) == 0) {
                issue_at(rc, msg::relation_indicator_invalid, F::relation);
                relation_error = true;
            } else if ((level_coded || matching_coded) && (mask & usage_relation_with_levels) == 0) {
                issue_at(rc, msg::relation_indicator_with_levels, F::relation);
                relation_error = true;
            } else if (record_indicator* ri = find_record_indicator(s, relation)) {
                if (matching_coded && relation != s.matching_group) {
                    if (ri->matching_group) {
                        issue_at(rc, msg::relation_group_repeated, F::relation);
                        relation_error = true;
                    }
                    s.matching_group = static_cast<uint8_t>(relation);
                    ri->matching_group = true;
                }
                if (level_coded && relation != s.control_group) {
                    if (ri->control_group) {
                        issue_at(rc, msg::relation_group_repeated, F::relation);
                        relation_error = true;
                    }
                    s.control_group = static_cast<uint8_t>(relation);
                    ri->control_group = true;
                }
            } else if (level_coded || matching_coded) {
                issue_at(rc, msg::relation_not_record_indicator, F::relation);
                relation_error = true;
            }
            if (!relation_error) {
                rc.dict.indicators[static_cast<std::size_t>(relation)].def_bits |= ind_def_relation;
                if (dict_entry* ind = rc.dict.indicators[static_cast<std::size_t>(relation)].entry) ind->used = true;
            }
            rec.relation = static_cast<uint8_t>(relation);
        }
        if (relation_error) rec.error_bits |= IFE_RELATION;

        // 14. The control level.
        col_value level = check_field(rc, F::control_level);
        if (level.invalid()) rec.error_bits |= IFE_CONTROL_LEVEL;
        if (level.valid() && level.index > 0) {
            int n = level.index;
            define_indicator(rc, ind_first_letter_row + n - 1, F::control_level.position(), st.stmt_no);
            bool error = false;
            if (fb.desig != FD_PRIMARY && fb.desig != FD_SECONDARY) {
                issue_at(rc, msg::level_needs_cycle_file, F::control_level);
                error = true;
            }
            if (format == DF_BINARY) {
                issue_at(rc, msg::level_field_binary, F::control_level);
                error = true;
            }
            if (whole_array) {
                issue_at(rc, msg::level_whole_array, F::control_level);
                error = true;
            }
            if (s.control_group != 0 && relation == 0) {
                issue_at(rc, msg::control_group_needs_relation, F::relation);
                error = true;
            }
            control_level_state& lv = s.levels;
            if (!error && !lv.defined[n]) {
                if (lv.total + digits > max_key) {
                    issue_at(rc, msg::control_fields_too_long, F::control_level);
                    error = true;
                } else {
                    lv.total += digits;
                    lv.length[n] += digits;
                }
            }
            if (!error) {
                lv.group_uses[n] = true;
                lv.group_length[n] += digits;
                lv.group_any = true;
                rc.dict.indicators[static_cast<std::size_t>(ind_first_letter_row + n - 1)].def_bits |=
                    ind_def_control_level;
                file->file().has_control_levels = true;
                rec.control_level = static_cast<uint8_t>(n);
            } else {
                rec.error_bits |= IFE_CONTROL_LEVEL;
            }
        }

        // 15. The matching field.
        col_value match = check_field(rc, F::matching);
        if (match.valid() && match.index > 0) {
            int n = match.index;
            matching_state& m = s.matching;
            bool error = false;
            if (whole_array) {
                issue_at(rc, msg::level_whole_array, F::matching);
                error = true;
            }
            if (fb.desig != FD_PRIMARY && fb.desig != FD_SECONDARY) {
                issue_at(rc, msg::level_needs_cycle_file, F::matching);
                error = true;
            }
            if (format == DF_BINARY) {
                issue_at(rc, msg::level_field_binary, F::matching);
                error = true;
            }
            if (s.matching_group != 0 && (relation == 0 || relation_error)) {
                issue_at(rc, msg::matching_group_needs_relation, F::matching);
                error = true;
            }
            if (m.group_uses[n]) {
                issue_at(rc, msg::matching_level_twice, F::matching);
                error = true;
            }
            if (!m.layout_defined) {
                int32_t total = digits;
                for (int i = 1; i <= 9; ++i) total += m.length[i];
                if (total > max_key) {
                    issue_at(rc, msg::control_fields_too_long, F::matching);
                    error = true;
                }
            } else if (m.length[n] == 0) {
                issue_at(rc, msg::matching_not_in_layout, F::matching);
                error = true;
            } else if (digits != m.length[n]) {
                issue_at(rc, msg::matching_length_differs, F::matching);
                error = true;
            }
            if (!error) {
                m.group_uses[n] = true;
                m.group_any = true;
                if (s.matching_group == 0) m.used_outside[n] = true;
                rec.matching = static_cast<uint8_t>(n);
                file->file().has_match_fields = true;
                if (!m.layout_defined) m.length[n] = digits;
                if (relation == 0) s.all_related = false;
            }
        }

        // 16. Field indicators.
        static constexpr uint8_t bits[3] = {IFE_PLUS, IFE_MINUS, IFE_ZERO};
        uint8_t* rows[3] = {&rec.plus, &rec.minus, &rec.zero};
        for (int i = 0; i < 3; ++i) {
            const col_field& c = F::indicators[i];
            col_value v = check_field(rc, c);
            if (v.invalid()) {
                rec.error_bits |= bits[i];
                continue;
            }
            if (!v.valid()) continue;
            *rows[i] = static_cast<uint8_t>(v.row);
            bool error = false;
            if (whole_array) {
                issue_at(rc, msg::level_whole_array, c);
                error = true;
            }
            if (i < 2 && type != DT_NUMERIC) {
                issue_at(rc, msg::plus_minus_needs_numeric, c);
                error = true;
            }
            if ((usage(rc, v.row) & usage_field_indicator) == 0) {
                issue_at(rc, msg::field_indicator_invalid, c);
                error = true;
            }
            if (error) {
                rec.error_bits |= bits[i];
                continue;
            }
            indicator_row& r = rc.dict.indicators[static_cast<std::size_t>(v.row)];
            r.def_bits |= ind_def_field;
            uint32_t at = st.stmt_no;
            if (i == 2 && generated && r.entry != nullptr && r.entry->ref_stmt != 0) at = r.entry->ref_stmt;
            define_indicator(rc, v.row, c.position(), at);
        }
        // 17. The columns after the indicators.
        check_field(rc, F::rest);
    }
    check_field(rc, F::leading);

    // 18.
    it_append(rc, rc.it.input, input_item(rec));
}

void scan_external_field_line(run_context& rc) {
    input_phase_state& s = phase(rc);
    source_stmt& st = rc.src.stmt;
    bool usable = true;

    // 1. The host's name of the field.
    dict_entry* external = nullptr;
    bool renames = !columns_blank(rc, 21, 30);
    if (renames) {
        std::string host = "!" + std::string(trim(st.cols(21, 30)));
        external = dict_find_or_add(rc, host, EK_EXTERNAL_NAME);
        if (!external->setup) {
            external->defined = true;
            external->setup = true;
            external->ref_stmt = st.stmt_no;
            external->ref_column = 20;
            external->ref_length = 10;
        }
        if (st.col(21) == ' ') issue_at(rc, msg::name_not_left_adjusted, X::host_name);
    }

    // 2. The program's name.
    operand_result name;
    int status = parse_operand(rc, F::name.position(), F::name.width(), kind_bit(EK_FIELD), name, OPERAND_NO_CONTINUATION);
    input_rename_node* node = nullptr;
    if (status == PARSE_VALID && name.entry != nullptr) {
        dict_entry* e = name.entry;
        if (e->kind == EK_FIELD) {
            const field_body& f = e->field();
            if (f.lookahead || f.dateword) {
                issue_at(rc, msg::field_name_reserved, F::name);
                usable = false;
            } else if (f.fldtype == FLD_ARRAY && name.index_status == INDEX_NONE) {
                issue_at(rc, msg::external_field_whole_array, F::name);
                usable = false;
            }
            if (usable && external != nullptr && s.current_format != nullptr && s.current_format->kind == EK_RECORD) {
                alloc_poll(rc);
                node = rc.dict.arena.new_side<input_rename_node>();
                record_body& rb = s.current_format->record();
                node->next = static_cast<input_rename_node*>(rb.field_renames);
                node->extname = external;
                node->field = e;
                rb.field_renames = node;
            }
            // The name goes to column 53.
            std::string_view field = trim(st.cols(53, 58));
            std::string moved(field);
            moved.resize(6, ' ');
            std::memcpy(st.text + 52, moved.data(), 6);
        } else {
            issue_at(rc, is_literal_kind(e->kind) ? msg::field_name_literal : msg::field_name_not_field, F::name);
            usable = false;
        }
    } else {
        issue_at(rc, msg::field_name_invalid, F::name);
        usable = false;
    }
    if (name.index_status == INDEX_GIVEN && node != nullptr) {
        for (int i = 0; i < name.index_count && i < 3; ++i) node->subscripts[i] = name.index[i];
    } else if (name.index_status == INDEX_INVALID) {
        issue_at_subscripts(rc, msg::subscript_invalid);
        blank_subscripts(rc);
    }

    // 3.-4. Control level, matching field and field indicators.
    if (check_field(rc, F::control_level).invalid()) std::memset(st.text + 58, ' ', 2);
    if (check_field(rc, F::matching).invalid()) std::memset(st.text + 60, ' ', 2);
    for (const col_field& c : F::indicators) {
        int row = 0;
        int ind = parse_indicator(rc, c.position(), row);
        if (ind == PARSE_BLANK) continue;
        if (ind != PARSE_VALID || (usage(rc, row) & usage_field_indicator) == 0) {
            issue_at(rc, msg::field_indicator_invalid, c);
            std::memset(st.text + c.position(), ' ', 2);
        }
    }
    // 5. Columns that must be blank.
    check_field(rc, X::leading);
    check_field(rc, X::middle);
    // A relation indicator is not copied to the field's line.
    if (check_field(rc, X::relation).invalid()) std::memset(st.text + 62, ' ', 2);
    check_field(rc, X::rest);

    // 6. The generated line of the field takes the entries.
    if (!usable) return;
    int applied = apply_ext_line(rc, false);
    if (applied == GEN_NO_FIELD)
        issue_at(rc, msg::external_field_not_found, renames ? X::host_name : F::name);
    else if (applied == GEN_RENAMED_TWICE)
        issue_at(rc, msg::external_field_renamed_twice, F::name);
}

}  // namespace zelt
