// Data structures: headers (program described and externally described),
// subfields by positions or by special keyword, initial values, the end of
// a structure; named constants.
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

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

namespace D = layout::structure;
namespace S = layout::subfield;
namespace N = layout::named_constant;

constexpr int32_t local_data_area_length = 1024;
constexpr int max_zoned = 30;
constexpr int max_packed_bytes = 16;
constexpr int max_character = 256;

input_phase_state& phase(run_context& rc) { return rc.specs.input; }

// A subfield keyword of a program status or file information structure.
struct special_keyword {
    std::string_view word;  // compared over columns 44-51
    int16_t from;
    int16_t length;
    bool numeric;
};

constexpr special_keyword status_keywords[] = {
    {"*ROUTINE", 29, 8, false},
    {"*STATUS", 11, 5, true},
    {"*PARMS", 37, 3, true},
    {"*PROGRAM", 1, 10, false},
};

constexpr special_keyword file_keywords[] = {
    {"*ROUTINE", 22, 8, false}, {"*FILE", 1, 8, false},  {"*RECORD", 38, 8, false},
    {"*OPCODE", 16, 6, false},  {"*STATUS", 11, 5, true}, {"*SIZE", 67, 4, true},
    {"*INP", 71, 2, true},      {"*OUT", 73, 2, true},    {"*MODE", 75, 2, true},
};

template <std::size_t n>
const special_keyword* find_keyword(const special_keyword (&table)[n], std::string_view columns) {
    for (const special_keyword& k : table) {
        std::string padded(k.word);
        padded.resize(8, ' ');
        if (columns == padded) return &k;
    }
    return nullptr;
}

bool is_literal_kind(int kind) {
    return kind == EK_CHAR_LITERAL || kind == EK_HEX_LITERAL || kind == EK_DBCS_LITERAL || kind == EK_NUMERIC_LITERAL ||
           kind == EK_FIGURATIVE;
}

bool is_constant_literal(int kind) {
    return kind == EK_CHAR_LITERAL || kind == EK_HEX_LITERAL || kind == EK_DBCS_LITERAL || kind == EK_NUMERIC_LITERAL;
}

ds_desc& description(dict_entry& ds) { return *ds.field().ds; }

bool loaded_array(const field_body& f) {
    return f.fldtype == FLD_ARRAY && f.array != nullptr && f.array->load_time != LOAD_EXECUTION;
}

// The characters of a character literal's value.
int32_t literal_characters(const dict_entry& lit) {
    std::string_view name = lit.text();
    if (lit.kind == EK_DBCS_LITERAL && !name.empty()) name.remove_prefix(1);
    return name.size() >= 2 ? static_cast<int32_t>(name.size() - 2) : 0;
}

// Reads a literal in columns 21-42, continued from the statements `more`
// delivers. Answers the parse status: PARSE_VALID (out.entry is the literal
// or name), PARSE_BLANK or PARSE_INVALID; `unfinished` tells that the
// literal had to be finished early (message 428 is given here).
int read_literal(run_context& rc, continuation_source& more, operand_result& out, bool& unfinished) {
    unfinished = false;
    int status = parse_operand(rc, S::value.position(), S::value.width(), kind_bit(EK_NAMED_CONSTANT), out);
    while (status == PARSE_CONTINUED) {
        if (!more.next(rc)) {
            finish_literal(rc, out);
            status = out.status;
            issue_at(rc, msg::literal_not_continued, S::value);
            unfinished = true;
            more.release(rc);
            break;
        }
        int piece = continue_literal(rc, S::value.position(), S::value.width(), out);
        if (piece == PARSE_CONTINUED) continue;
        if (piece == PARSE_VALID) {
            status = PARSE_VALID;
            break;
        }
        // A continuation line that does not go on with the literal.
        finish_literal(rc, out);
        status = out.status;
        issue_at(rc, msg::literal_not_continued, S::value);
        unfinished = true;
        break;
    }
    return status;
}

// The file whose INFDS keyword names the structure, and the keyword flags.
dict_entry* note_file_keywords(run_context& rc, dict_entry& ds) {
    ds_desc& d = description(ds);
    dict_entry* infds_file = nullptr;
    for (dict_entry* f : rc.specs.files.entered) {
        const file_body* fb = f->file_if();
        if (fb == nullptr) continue;
        if (fb->infds == &ds) {
            d.infds = true;
            if (infds_file == nullptr) infds_file = f;
        }
        if (fb->savds == &ds) d.savds = true;
        if (fb->prtctl == &ds) d.prtctl = true;
    }
    return infds_file;
}

}  // namespace

// ---------------------------------------------------------------------
// Continuation lines from the source

bool source_continuations::next(run_context& rc) {
    source_stmt saved = rc.src.stmt;
    char form = pending_form_type(rc);
    if (form == 'I' && columns_blank(rc, 7, 20) && columns_blank(rc, 43, 74)) {
        rc.src.stmt.pending = false;
        rc.specs.statement_notes = 0;
        list_statement(rc);
        return true;
    }
    // Not a continuation: the unfinished literal is reported on its own
    // line, then the statement read becomes current again.
    held_ = rc.src.stmt;
    holding_ = true;
    rc.src.stmt = saved;
    return false;
}

void source_continuations::release(run_context& rc) {
    if (!holding_) return;
    rc.src.stmt = held_;
    holding_ = false;
}

// ---------------------------------------------------------------------

void start_data_structures(run_context& rc) {
    input_phase_state& s = phase(rc);
    s.unnamed = dict_find_or_add(rc, "", 0, EK_FIELD);
    s.unnamed->defined = true;
    s.unnamed->used = true;
    s.unnamed->setup = true;
    s.scratch_structure = dict_entry{};
    s.scratch_structure.name = s.scratch_name;
    s.scratch_structure.kind = EK_FIELD;
    field_body f;
    f.fldtype = FLD_DATA_STRUCTURE;
    f.dtatype = DT_CHARACTER;
    s.scratch_description = ds_desc{};
    f.ds = &s.scratch_description;
    s.scratch_structure.body = f;
    s.structure = &s.scratch_structure;
}

void scan_data_structure(run_context& rc, bool external) {
    input_phase_state& s = phase(rc);
    source_stmt& st = rc.src.stmt;

    // 1. Blank columns.
    check_field(rc, D::reserved);
    check_field(rc, external ? D::external_middle : D::middle);
    check_field(rc, D::rest);

    // 2. The name.
    operand_result name;
    int status = parse_operand(rc, D::name.position(), D::name.width(), kind_bit(EK_FIELD), name, OPERAND_NO_CONTINUATION);
    dict_entry* ds = nullptr;
    int32_t initial = 0;
    if (status == PARSE_VALID && name.entry != nullptr && name.index_status == INDEX_NONE) {
        dict_entry* e = name.entry;
        if (field_body* f = e->field_if()) {
            if (f->lookahead) {
                issue_at(rc, msg::data_structure_name_lookahead, D::name);
            } else if (f->pagefield || f->indicator || f->dateword) {
                issue_at(rc, msg::data_structure_name_reserved, D::name);
                std::memset(st.text + 6, ' ', 6);
            } else if (f->fldtype == FLD_DATA_STRUCTURE) {
                if (e->defined)
                    issue_at(rc, msg::data_structure_defined_twice, D::name);
                else
                    ds = e;
            } else if (e->defined || e->noredefine) {
                if (f->fldtype == FLD_SCALAR && f->dsptr == nullptr && !e->noredefine) {
                    if (f->dtatype == DT_CHARACTER) {
                        ds = e;
                        initial = f->leng;
                    } else {
                        issue_at(rc, msg::data_structure_name_numeric, D::name);
                    }
                } else {
                    issue_at(rc, msg::data_structure_name_taken, D::name);
                }
            } else {
                ds = e;
                initial = f->leng;
            }
        } else if (e->defined || e->noredefine) {
            issue_at(rc, msg::data_structure_name_taken, D::name);
        } else {
            ds = change_kind(rc, e, EK_FIELD);
        }
    } else if (status != PARSE_BLANK) {
        issue_at(rc, msg::data_structure_name_invalid, D::name);
    }
    bool named = ds != nullptr;
    if (ds == nullptr) ds = s.unnamed;

    // 3. The structure.
    ds->seq = st.stmt_no;
    ds->def_column = static_cast<int16_t>(D::name.position());
    ds->def_length = static_cast<int16_t>(D::name.width());
    field_body& f = ds->field();
    f.dtatype = DT_CHARACTER;
    f.fldtype = FLD_DATA_STRUCTURE;
    f.ds = new_ds_desc(rc);
    ds_desc& d = *f.ds;
    d.dsleng = initial;
    d.header_stmt = st.stmt_no;
    ds->defined = true;
    dict_entry* infds_file = named ? note_file_keywords(rc, *ds) : nullptr;
    s.structure = ds;
    s.infds_file = infds_file;
    s.structure_external = external;

    // 4. Column 17.
    if (!external && st.col(17) != ' ') issue_at(rc, msg::data_structure_column_17, D::external);

    // 5. The option.
    switch (check_field(rc, D::option).index) {
        case 1: issue_at(rc, msg::data_structure_option_invalid, D::option); break;
        case 2: {
            bool ignored = false;
            if (!named) {
                if (s.unnamed_data_area_seen) {
                    issue_at(rc, msg::data_structure_second_lda, D::name);
                    ignored = true;
                } else {
                    s.unnamed_data_area_seen = true;
                }
            }
            if (ignored) break;
            if (d.infds) {
                issue_at(rc, msg::data_structure_infds_option, D::option);
            } else {
                d.dads = true;
                f.dataarea = true;
                if (rc.opt.saaflag && !named) issue_at(rc, msg::saa_local_data_area, D::name);
            }
            break;
        }
        case 3:
            if (s.program_status != nullptr)
                issue_at(rc, msg::data_structure_second_status, D::option);
            else if (d.infds)
                issue_at(rc, msg::data_structure_infds_option, D::option);
            else {
                d.pgmstat = true;
                s.program_status = ds;
            }
            break;
        case 4:
            if (d.infds)
                issue_at(rc, msg::infds_option_i, D::option);
            else
                d.i_option = true;
            break;
        default: break;
    }

    // 6. The external file name.
    bool extract = false;
    if (external) {
        std::string_view file = trim(st.cols(21, 30));
        if (file.empty()) {
            if (named)
                extract = true;
            else
                issue_at(rc, msg::data_structure_external_name, D::file);
        } else {
            dict_entry* x = dict_find_or_add(rc, "!" + std::string(file), EK_EXTERNAL_NAME);
            if (!x->setup) {
                x->defined = true;
                x->setup = true;
                x->ref_stmt = st.stmt_no;
                x->ref_column = static_cast<int16_t>(D::file.position());
                x->ref_length = static_cast<int16_t>(D::file.width());
            }
            f.extname = x;
            extract = true;
        }
    }

    // 7. Occurrences.
    col_value occurs = check_field(rc, D::occurrences);
    if (occurs.valid()) {
        if (d.infds)
            issue_at(rc, msg::infds_occurrences, D::occurrences);
        else if (d.dads)
            issue_at(rc, msg::data_area_occurrences, D::occurrences);
        else if (d.pgmstat)
            issue_at(rc, msg::status_structure_occurrences, D::occurrences);
        else if (!external && d.savds)
            issue_at(rc, msg::savds_occurrences, D::occurrences);
        else
            d.ocur = occurs.number;
    }

    // 8. The length.
    col_value length = check_field(rc, D::length);
    if (length.valid()) {
        bool refused = false;
        if (initial != 0 && length.number != initial) {
            issue_at(rc, msg::data_structure_length_differs, D::length);
            refused = true;
        }
        if (d.infds && infds_file != nullptr) {
            if (length.number > infds_file->file().infds_length) {
                issue_at(rc, msg::data_structure_infds_too_long, D::length);
                refused = true;
            }
        } else if (!named && d.dads && length.number > local_data_area_length) {
            issue_at(rc, msg::local_data_area_too_long, D::length);
            refused = true;
        }
        if (!refused) d.dsleng = length.number;
    }

    // 9. The data-area list.
    if (d.dads) {
        data_area_record r;
        std::string_view n = named ? ds->text().substr(0, 10) : std::string_view("*LDA");
        std::memcpy(r.name, n.data(), n.size());
        std::memset(r.name + n.size(), ' ', 10 - n.size());
        r.name[10] = '\0';
        r.structure = ds;
        alloc_poll(rc);
        s.data_areas.push_back(r);
    }

    // 10. The external description.
    if (external && extract && gen_ds_lines(rc, *ds) == GEN_NOT_FOUND) {
        issue_at(rc, msg::data_structure_not_found, D::name_and_reserved);
        rc.specs.description_missing = true;
    }
}

void scan_subfield_line(run_context& rc, int ext_digits, int ext_decimals, continuation_source& more) {
    input_phase_state& s = phase(rc);
    source_stmt& st = rc.src.stmt;
    dict_entry* ds = s.structure;
    ds_desc& d = description(*ds);
    bool error = false;
    bool initialize = false;
    (void)ext_decimals;

    // 1. Blank columns.
    check_field(rc, S::column7);
    check_field(rc, S::reserved);
    check_field(rc, S::rest);

    // 2. Positions, or a special keyword.
    int32_t from = 0, to = 0;
    bool has_decimals = false;
    int decimals = 0;
    bool keyword_numeric = false;
    bool keyword = st.col(44) == '*';
    bool local_data_area = ds == s.unnamed && d.dads;
    int32_t known = d.dsleng;
    int32_t infds_limit = s.infds_file != nullptr ? s.infds_file->file().infds_length : 0;
    if (keyword) {
        const special_keyword* k = nullptr;
        if (d.infds)
            k = find_keyword(file_keywords, st.cols(44, 51));
        else if (d.pgmstat)
            k = find_keyword(status_keywords, st.cols(44, 51));
        if (!d.infds && !d.pgmstat) {
            issue_at(rc, msg::subfield_keyword_not_allowed, S::keyword);
            error = true;
        } else if (k == nullptr) {
            issue_at(rc, msg::subfield_keyword_unknown, S::keyword);
            error = true;
        } else {
            from = k->from;
            to = k->from + k->length - 1;
            keyword_numeric = k->numeric;
            has_decimals = k->numeric;
            decimals = 0;
        }
        if (st.col(43) != ' ') {
            issue_at(rc, msg::subfield_keyword_format, S::format);
            st.text[42] = ' ';
        }
        if (st.col(52) != ' ') {
            issue_at(rc, msg::subfield_keyword_decimals, S::decimals);
            st.text[51] = ' ';
        }
    } else {
        col_value f = check_field(rc, S::from);
        if (f.valid()) {
            from = f.number;
            if (known > 0 && from > known) {
                issue_at(rc, msg::field_from_invalid, S::from);
                from = 1;
            } else if (local_data_area && from > local_data_area_length) {
                issue_at(rc, msg::local_data_area_from_beyond, S::from);
                error = true;
            } else if (d.infds && infds_limit > 0 && from > infds_limit) {
                issue_at(rc, msg::infds_from_beyond, S::from);
                error = true;
            }
            if (d.infds && rc.opt.saaflag) issue_at(rc, msg::saa_infds, S::keyword);
        } else {
            issue_at(rc, msg::field_from_invalid, S::from);
            from = 1;
        }
        col_value t = check_field(rc, S::to);
        if (t.valid()) {
            to = t.number;
            if (known > 0 && to > known) {
                issue_at(rc, msg::subfield_to_beyond_length, S::to);
            } else if (local_data_area && to > local_data_area_length) {
                issue_at(rc, msg::local_data_area_to_beyond, S::to);
                error = true;
            } else if (to < from) {
                issue_at(rc, msg::field_to_before_from, S::to);
                error = true;
            } else if (d.infds && infds_limit > 0 && to > infds_limit) {
                issue_at(rc, msg::infds_to_beyond, S::to);
                error = true;
            }
        } else {
            issue_at(rc, msg::field_to_invalid, S::to);
            to = from;
        }
        col_value dec = check_field(rc, S::decimals);
        has_decimals = dec.valid();
        decimals = dec.valid() ? dec.number : 0;
    }

    // 3. The data format.
    int format = keyword ? DF_BLANK : check_field(rc, S::format).index;
    if (format < 0) format = DF_BLANK;

    // 4. The name.
    operand_result name;
    int status = parse_operand(rc, S::name.position(), S::name.width(), kind_bit(EK_FIELD), name, OPERAND_NO_CONTINUATION);
    dict_entry* e = status == PARSE_VALID ? name.entry : nullptr;
    if (e != nullptr && e->kind == EK_FIELD && e->field().fldtype == FLD_ARRAY && e->field().dtatype == DT_NUMERIC &&
        !has_decimals && !keyword) {
        has_decimals = true;
        decimals = e->field().decd;
    }
    if (format != DF_BLANK && !has_decimals) {
        issue_at(rc, msg::field_format_without_decimals, S::format);
        format = DF_BLANK;
    }
    if (format == 3) {
        // A graphic subfield with decimal positions has no type: taken as
        // zoned numeric.
        issue_at(rc, msg::subfield_format_invalid, S::format);
        format = DF_BLANK;
    }

    // 5. Name checks.
    if (e == nullptr) {
        issue_at(rc, msg::subfield_name_invalid, S::name);
        error = true;
    } else if (is_literal_kind(e->kind)) {
        issue_at(rc, msg::field_name_literal, S::name);
        error = true;
    } else if (name.index_status != INDEX_NONE) {
        issue_at(rc, msg::subfield_subscript, S::name);
        error = true;
    } else if (field_body* f = e->field_if()) {
        if (f->dateword || f->indicator || f->pagefield) {
            issue_at(rc, msg::subfield_name_reserved, S::name);
            error = true;
        } else if (f->lookahead) {
            issue_at(rc, msg::subfield_lookahead, S::name);
            error = true;
        } else if (e->defined || e->noredefine) {
            if (f->fldtype == FLD_DATA_STRUCTURE || (f->fldtype == FLD_SCALAR && f->leng > max_character)) {
                issue_at(rc, msg::subfield_not_usable, S::name);
                error = true;
            } else if (f->fldtype == FLD_TABLE) {
                issue_at(rc, msg::field_is_table, S::name);
                error = true;
            } else if (f->dsptr != nullptr) {
                issue_at(rc, msg::subfield_in_other_structure, S::name);
                error = true;
            } else if (loaded_array(*f) && d.ocur > 0) {
                issue_at(rc, msg::subfield_loaded_array_occurs, S::name);
                error = true;
            }
        }
    } else if (e->defined || e->noredefine) {
        issue_at(rc, msg::field_name_not_field, S::name);
        error = true;
    } else {
        e = change_kind(rc, e, EK_FIELD);
    }
    if (error) {
        // The filler takes the place of the subfield.
        e = s.unnamed;
        e->defined = true;
        e->used = true;
    }
    uint8_t type = has_decimals || keyword_numeric ? DT_NUMERIC : DT_CHARACTER;
    int32_t digits = 0;

    if (!error) {
        field_body& f = e->field();
        // 6. Length and elements.
        int32_t bytes = to - from + 1;
        int32_t elements = 1;
        if (f.fldtype == FLD_ARRAY && f.array != nullptr && e->defined) {
            const array_desc& a = *f.array;
            elements = std::max(1, a.elems[0] * std::max(1, a.elems[1]) * std::max(1, a.elems[2]));
        }
        // 7. A PAGE word is zoned numeric.
        if (f.pagefield) {
            if (!has_decimals) {
                issue_at(rc, msg::page_field_type, S::decimals);
                decimals = 0;
            } else if (decimals != 0) {
                issue_at(rc, msg::page_field_decimals, S::decimals);
            }
        }
        // 8. Limits by data format.
        if (format == DF_BLANK && type == DT_NUMERIC) {
            if (bytes > max_zoned * elements) {
                issue_at(rc, msg::field_numeric_too_long, S::keyword);
                bytes = max_zoned * elements;
            }
        } else if (format == DF_BLANK) {
            if (bytes > max_character * elements) {
                issue_at(rc, msg::subfield_character_too_long, S::keyword);
                bytes = max_character * elements;
            }
        } else if (format == DF_PACKED) {
            if (ext_digits > max_zoned * elements) {
                issue_at(rc, msg::field_numeric_too_long, S::keyword);
                bytes = max_zoned * elements;
            } else if (bytes > max_packed_bytes * elements) {
                issue_at(rc, msg::field_packed_too_long, S::keyword);
                bytes = max_packed_bytes * elements;
            }
        } else if (format == DF_BINARY) {
            if (bytes != 2 * elements && bytes != 4 * elements) {
                issue_at(rc, msg::field_binary_length, S::keyword);
                bytes = 2 * elements;
            }
        }
        // 9. The definition.
        if (bytes % elements != 0) {
            issue_at(rc, msg::field_length_differs, S::keyword);
            error = true;
        } else {
            digits = ext_digits >= 0 ? ext_digits : digits_from_bytes(bytes / elements, format);
            if (e->defined) {
                int32_t element_bytes = bytes / elements;
                bool from_format = (format == DF_PACKED && digits == f.leng + 1) ||
                                   (format == DF_BINARY && element_bytes == 4 && f.leng <= 4) ||
                                   (format == DF_BINARY && digits == 9 && f.leng >= 5);
                if (f.dtatype != type) {
                    issue_at(rc, msg::field_type_differs, S::name);
                    error = true;
                } else if (f.leng != digits && !from_format) {
                    if (f.fldtype == FLD_ARRAY && f.leng * elements == digits) {
                        f.leng = digits;
                    } else {
                        issue_at(rc, msg::field_length_differs, S::keyword);
                        error = true;
                    }
                }
                if (!error && type == DT_NUMERIC && has_decimals && decimals != f.decd) {
                    issue_at(rc, msg::field_decimals_differ, S::decimals);
                    error = true;
                }
            } else {
                e->defined = true;
                e->seq = st.stmt_no;
                e->def_column = static_cast<int16_t>(S::name.position());
                e->def_length = static_cast<int16_t>(S::name.width());
                f.dtatype = type;
                f.leng = format == DF_PACKED && digits == 31 ? 30 : digits;
                f.byteleng = bytes;
                if (type == DT_NUMERIC) {
                    if (decimals > f.leng) {
                        issue_at(rc, msg::field_decimals_exceed_digits, S::decimals);
                        decimals = 0;
                    }
                    f.decd = static_cast<uint8_t>(decimals);
                    if (rc.opt.saaflag && f.leng > 15) issue_at(rc, msg::saa_long_numeric, S::keyword);
                }
                if (ext_digits >= 0) f.generating_file = ds;
            }
        }
        // 10. The subfield joins its structure.
        if (!error) {
            f.intfmt = static_cast<uint8_t>(format);
            f.strpos = from;
            f.endpos = to;
            f.dsptr = ds;
            f.subfield_of = &d;
            f.nextsf = nullptr;
            // The cross-reference lists an array subfield at this line.
            if (f.fldtype == FLD_ARRAY && f.array != nullptr) f.array->placed_stmt = st.stmt_no;
            if (d.last_subfield != nullptr)
                d.last_subfield->field().nextsf = e;
            else
                d.subfield = e;
            d.last_subfield = e;
        }
    }

    // 11. The initial value.
    field_body* sub = error ? nullptr : &e->field();
    if (st.col(8) == 'I') initialize = true;
    bool init_error = false;
    dict_entry* value = nullptr;
    if (!columns_blank(rc, 21, 42)) {
        operand_result lit;
        bool unfinished = false;
        int ls = read_literal(rc, more, lit, unfinished);
        if (ls == PARSE_INVALID) {
            issue_at(rc, msg::initial_value_invalid, S::value);
            init_error = true;
        } else if (ls == PARSE_VALID && lit.entry != nullptr) {
            value = lit.entry;
            if (!initialize) {
                issue_at(rc, msg::initial_value_without_i, S::initialize);
                init_error = true;
            } else {
                dict_entry* v = value;
                if (v->kind == EK_NAMED_CONSTANT) {
                    v->used = true;
                    if (v->named_constant().con != nullptr) v = v->named_constant().con;
                }
                value = v;
                if (v->kind == EK_NAMED_CONSTANT) {
                    // A constant defined later: its value is checked where it is used.
                } else if (is_constant_literal(v->kind)) {
                    bool numeric_literal = v->kind == EK_NUMERIC_LITERAL;
                    bool character_literal = v->kind == EK_CHAR_LITERAL || v->kind == EK_HEX_LITERAL;
                    if ((numeric_literal && type != DT_NUMERIC) || (character_literal && type != DT_CHARACTER) ||
                        v->kind == EK_DBCS_LITERAL) {
                        issue_at(rc, msg::initial_value_type, S::value);
                        init_error = true;
                    } else if (numeric_literal && sub != nullptr) {
                        const numeric_literal_body& n = v->numeric_literal();
                        int integer = n.digits - n.decpos;
                        if (integer > sub->leng - sub->decd || n.decpos > sub->decd) {
                            issue_at(rc, msg::initial_value_too_long, S::value);
                            init_error = true;
                        }
                    } else if (v->kind == EK_CHAR_LITERAL && sub != nullptr && literal_characters(*v) > sub->leng) {
                        issue_at(rc, msg::initial_value_too_long, S::value);
                        init_error = true;
                    }
                } else {
                    issue_at(rc, msg::initial_value_kind, S::value);
                    init_error = true;
                }
            }
        }
        (void)unfinished;
    }
    if (initialize && !init_error) {
        if (d.dads || d.infds || d.pgmstat) {
            issue_at(rc, msg::initial_value_not_allowed, S::initialize);
            initialize = false;
        } else if (sub != nullptr && loaded_array(*sub) && !d.i_option) {
            issue_at(rc, msg::initial_value_loaded_array, S::initialize);
            initialize = false;
        }
    }
    if (sub != nullptr) {
        sub->initialize = initialize;
        sub->init_error = init_error;
        if (value != nullptr && !init_error) sub->init_value = value;
    }
}

void scan_external_subfield_line(run_context& rc) {
    source_stmt& st = rc.src.stmt;
    // 1. Blank columns.
    check_field(rc, S::column7);
    check_field(rc, S::reserved);
    check_field(rc, S::external_middle);
    check_field(rc, S::rest);

    // 2. An initial value.
    bool initial = st.col(8) == 'I';
    bool continuing = false;
    operand_result lit;
    if (initial && !columns_blank(rc, 21, 42)) {
        int ls = parse_operand(rc, S::value.position(), S::value.width(), kind_bit(EK_NAMED_CONSTANT), lit);
        if (ls == PARSE_CONTINUED) {
            continuing = true;
        } else if (ls == PARSE_INVALID) {
            issue_at(rc, msg::initial_value_invalid, S::value);
            std::memset(st.text + 20, ' ', 22);
        }
    }

    // 3. The subfield's name.
    bool usable = true;
    bool use_current = false;
    operand_result name;
    int status = parse_operand(rc, S::name.position(), S::name.width(), kind_bit(EK_FIELD), name, OPERAND_NO_CONTINUATION);
    if (status == PARSE_BLANK && initial) {
        use_current = true;  // the initial value of the subfield of the line before
    } else if (status != PARSE_VALID || name.entry == nullptr) {
        issue_at(rc, msg::subfield_name_invalid, S::name);
        usable = false;
    } else {
        dict_entry* e = name.entry;
        if (name.index_status != INDEX_NONE) {
            issue_at(rc, msg::subfield_subscript, S::name);
            char* comma = static_cast<char*>(std::memchr(st.text + 52, ',', 6));
            if (comma != nullptr) std::memset(comma, ' ', static_cast<std::size_t>(st.text + 58 - comma));
        }
        const field_body* f = e->field_if();
        if (f != nullptr && e->defined && f->dsptr != nullptr) {
            issue_at(rc, msg::subfield_in_other_structure, S::name);
            usable = false;
        } else if (f != nullptr && f->dateword) {
            issue_at(rc, msg::field_name_reserved, S::name);
            usable = false;
        } else if (e->defined && (f == nullptr || (f->fldtype != FLD_SCALAR && f->fldtype != FLD_ARRAY))) {
            issue_at(rc, msg::field_name_not_field, S::name);
            usable = false;
        }
    }

    // 4. The generated subfield takes the entries.
    if (usable) {
        int applied = apply_ext_line(rc, use_current);
        if (applied == GEN_NO_FIELD) {
            bool by_host_name = !initial && !columns_blank(rc, 21, 30);
            issue_at(rc, msg::external_field_not_found, by_host_name ? S::host_name : S::name);
            usable = false;
        } else if (applied == GEN_RENAMED_TWICE) {
            issue_at(rc, msg::external_field_renamed_twice, S::name);
            usable = false;
        } else if (applied == GEN_INITIALIZED_TWICE) {
            issue_at(rc, msg::initial_value_twice, S::name);
            usable = false;
        }
    }

    // 5. The continuation lines of the initial value.
    if (!continuing) return;
    source_continuations more;
    for (;;) {
        if (!more.next(rc)) {
            if (usable) close_gen_literal(rc);
            issue_at(rc, msg::literal_not_continued, S::value);
            more.release(rc);
            return;
        }
        int piece = continue_literal(rc, S::value.position(), S::value.width(), lit);
        if (piece == PARSE_BLANK)
            issue_at(rc, msg::named_constant_value_missing, S::value);
        else if (piece == PARSE_INVALID)
            issue_at(rc, msg::initial_value_invalid, S::value);
        if (usable) add_gen_continuation(rc);
        if (piece != PARSE_CONTINUED) return;
    }
}

void end_data_structure(run_context& rc) {
    input_phase_state& s = phase(rc);
    dict_entry* ds = s.structure;
    if (ds == nullptr || ds == &s.scratch_structure) return;
    ds_desc& d = description(*ds);
    bool named = ds != s.unnamed;
    uint32_t stmt = d.header_stmt;
    auto name_slot = [&] {
        clear_slots(rc);
        if (named)
            set_slot(rc, 1, ds->text());
        else
            set_slot(rc, 1, std::to_string(stmt));
    };
    if (d.subfield == nullptr) {
        name_slot();
        issue_msg(rc, named ? msg::data_structure_no_subfields : msg::unnamed_structure_no_subfields,
                  D::name.position(), D::name.width(), stmt);
    }
    int32_t length = d.dsleng;
    if (length == 0) {
        for (dict_entry* sf = d.subfield; sf != nullptr; sf = sf->field().nextsf)
            length = std::max(length, sf->field().endpos);
        if (length == 0) {
            if (d.infds && s.infds_file != nullptr) {
                length = s.infds_file->file().infds_length;
            } else {
                name_slot();
                issue_msg(rc, named ? msg::data_structure_no_length : msg::unnamed_structure_no_length,
                          D::length.position(), D::length.width(), stmt);
                length = 1;
            }
        }
    }
    field_body& f = ds->field();
    f.leng = length;
    f.byteleng = length;
    s.structure = &s.scratch_structure;
    s.infds_file = nullptr;
    s.structure_external = false;
}

void scan_named_constant(run_context& rc) {
    // 1. Blank columns.
    check_field(rc, N::leading);
    check_field(rc, N::middle);
    check_field(rc, N::rest);

    // 2. The name.
    operand_result name;
    bool subscripted = field_text(rc, N::name).find(',') != std::string_view::npos;
    int status = subscripted ? PARSE_INVALID
                             : parse_operand(rc, N::name.position(), N::name.width(), kind_bit(EK_NAMED_CONSTANT), name,
                                             OPERAND_NO_CONTINUATION);
    dict_entry* constant = nullptr;
    if (status == PARSE_BLANK) {
        issue_at(rc, msg::named_constant_name_missing, N::name);
    } else if (status != PARSE_VALID || name.entry == nullptr || name.index_status != INDEX_NONE) {
        issue_at(rc, msg::named_constant_name_invalid, N::name);
    } else if (name.entry->defined || name.entry->noredefine) {
        issue_at(rc, msg::named_constant_defined_twice, N::name);
    } else {
        dict_entry* e = name.entry;
        if (e->kind != EK_NAMED_CONSTANT) e = change_kind(rc, e, EK_NAMED_CONSTANT);
        e->defined = true;
        e->seq = rc.src.stmt.stmt_no;
        e->def_column = static_cast<int16_t>(N::name.position());
        e->def_length = static_cast<int16_t>(N::name.width());
        constant = e;
    }

    // 3. The value.
    operand_result lit;
    int ls = parse_operand(rc, N::value.position(), N::value.width(), kind_bit(EK_NAMED_CONSTANT), lit);
    dict_entry* value = nullptr;
    if (ls == PARSE_BLANK) {
        issue_at(rc, msg::named_constant_value_missing, N::value);
    } else if (ls == PARSE_CONTINUED) {
        source_continuations more;
        for (;;) {
            if (!more.next(rc)) {
                if (finish_literal(rc, lit) == nullptr) issue_at(rc, msg::named_constant_not_literal, N::value);
                issue_at(rc, msg::literal_not_continued, N::value);
                more.release(rc);
                break;
            }
            int piece = continue_literal(rc, N::value.position(), N::value.width(), lit);
            if (piece == PARSE_CONTINUED) continue;
            if (piece != PARSE_VALID) {
                if (finish_literal(rc, lit) == nullptr) issue_at(rc, msg::named_constant_not_literal, N::value);
                issue_at(rc, msg::literal_not_continued, N::value);
            }
            break;
        }
        value = lit.entry;
    } else if (ls == PARSE_VALID && lit.entry != nullptr && is_constant_literal(lit.entry->kind)) {
        value = lit.entry;
    } else {
        issue_at(rc, msg::named_constant_not_literal, N::value);
    }
    if (constant != nullptr && value != nullptr && is_constant_literal(value->kind))
        constant->named_constant().con = value;
}

}  // namespace zelt
