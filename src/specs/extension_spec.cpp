#include "specs/extension_spec.hpp"

#include <cstdio>
#include <string>
#include <string_view>

#include "dictionary/dictionary.hpp"
#include "driver/run_context.hpp"
#include "driver/run_control.hpp"
#include "source/column_parsers.hpp"
#include "specs/extension_layout.hpp"
#include "specs/field_lengths.hpp"
#include "specs/file_spec.hpp"
#include "specs/statement_frame.hpp"
#include "util/text.hpp"

namespace zelt {

namespace {

namespace E = layout::extension;
namespace L = layout::line_counter;

constexpr int max_arrays = 200;
constexpr int max_compile_record = 80;
constexpr int max_character_entry = 256;
constexpr int max_digits = 30;
constexpr int max_binary_digits = 9;
constexpr int saa_digits = 15;
constexpr int default_form_length = 66;
constexpr int default_overflow_line = 60;
constexpr int max_form_length = 112;

extension_phase_state& phase(run_context& rc) { return rc.specs.extensions; }

// What define_array read for the main array or the alternate.
struct array_def {
    const E::array_columns* cols = nullptr;
    dict_entry* entry = nullptr;  // the FIELD (or a scratch array); null when the name is blank
    int coded_length = 1;         // the entry length as coded
    bool numeric = false;
};

field_body& fld(const array_def& a) { return a.entry->field(); }
array_desc& desc(const array_def& a) { return *fld(a).array; }

// The scratch array that stands in for a refused name, made fresh.
dict_entry* take_scratch(run_context& rc, int which, std::string_view coded_name) {
    dict_entry* e = phase(rc).scratch[which];
    field_body& f = e->field();
    array_desc* a = f.array;
    *a = array_desc{};
    f = field_body{};
    f.array = a;
    // A refused name still tells a table from an array.
    f.fldtype = trim(coded_name).substr(0, 3) == "TAB" ? FLD_TABLE : FLD_ARRAY;
    return e;
}

// Reads the name of one array and its description columns.
array_def define_array(run_context& rc, const E::array_columns& c, int which) {
    array_def def;
    def.cols = &c;
    operand_result name;
    int status = parse_operand(rc, c.name.position(), c.name.width(), kind_bit(EK_FIELD), name, OPERAND_NO_CONTINUATION);
    if (status == PARSE_BLANK) {
        if (!columns_blank(rc, c.first_description, c.last_description))
            issue_at(rc, msg::array_entries_without_name, c.first_description, c.last_description);
        return def;
    }
    std::string_view coded = field_text(rc, c.name);
    dict_entry* e = name.entry;
    if (status != PARSE_VALID || e == nullptr || name.index_status != INDEX_NONE) {
        issue_at(rc, msg::array_name_invalid, c.name);
        def.entry = take_scratch(rc, which, coded);
    } else if (e->defined && e->kind == EK_FIELD &&
               (e->field().fldtype == FLD_ARRAY || e->field().fldtype == FLD_TABLE)) {
        issue_at(rc, msg::array_defined_twice, c.name);
        def.entry = take_scratch(rc, which, coded);
    } else if (e->defined || e->noredefine) {
        issue_at(rc, msg::array_name_taken, c.name);
        def.entry = take_scratch(rc, which, coded);
    } else {
        if (e->kind != EK_FIELD) e = change_kind(rc, e, EK_FIELD);
        e->defined = true;
        e->seq = rc.src.stmt.stmt_no;
        e->def_column = static_cast<int16_t>(c.name.position());
        e->def_length = static_cast<int16_t>(c.name.width());
        field_body& f = e->field();
        f.fldtype = e->text().substr(0, 3) == "TAB" ? FLD_TABLE : FLD_ARRAY;
        f.array = new_array_desc(rc);
        def.entry = e;
    }
    field_body& f = def.entry->field();
    array_desc& a = *f.array;

    col_value length = check_field(rc, c.length);
    if (length.invalid()) {
        def.coded_length = 1;
    } else if (length.number == 0) {
        issue_at(rc, msg::array_length_invalid, c.length);
        def.coded_length = 1;
    } else {
        def.coded_length = length.number;
    }

    int format = check_field(rc, c.format).index;
    if (format < 0) format = DF_BLANK;  // G included: the entry stays character

    col_value decimals = check_field(rc, c.decimals);
    int decd = 0;
    if (decimals.valid()) {
        def.numeric = true;
        decd = decimals.number;
    } else if (decimals.invalid()) {
        def.numeric = true;  // something was coded: a numeric entry, 0 decimal positions
    } else if (format != DF_BLANK) {
        issue_at(rc, msg::array_format_needs_decimals, c.decimals);
        format = DF_BLANK;
    }

    int seq = check_field(rc, c.sequence).index;
    a.seq = static_cast<uint8_t>(seq < 0 ? SEQ_NONE : seq);
    a.extfmt = static_cast<uint8_t>(format);
    f.dtatype = def.numeric ? DT_NUMERIC : DT_CHARACTER;
    f.intfmt = def.numeric ? 1 : 0;
    f.decd = static_cast<uint8_t>(decd);
    f.leng = def.coded_length;
    return def;
}

// The from file (11-18) or the to file (19-26) of an array: the FILE, or
// null when none is named or the name is refused.
dict_entry* array_file(run_context& rc, const col_field& field, const msg_id& undefined) {
    operand_result out;
    int status = parse_operand(rc, field.position(), field.width(), kind_bit(EK_FILE), out, OPERAND_NO_CONTINUATION);
    if (status == PARSE_BLANK) return nullptr;
    dict_entry* f = out.entry;
    if (status != PARSE_VALID || f == nullptr || f->kind != EK_FILE || !f->defined || out.index_status != INDEX_NONE) {
        issue_at(rc, undefined, field);
        return nullptr;
    }
    return f;
}

bool allows(dict_entry* file, file_op op) { return (file->file().allowed_ops & file_op_bit(op)) != 0; }
bool output_or_combined(dict_entry* file) { return file->file().type == FT_OUTPUT || file->file().type == FT_COMBINED; }

// Length and decimal positions of one array against its data format.
void check_length(run_context& rc, array_def& def) {
    field_body& f = fld(def);
    array_desc& a = desc(def);
    const E::array_columns& c = *def.cols;
    if (f.dtatype == DT_NUMERIC) {
        bool signed_format = a.extfmt == DF_LEADING_SIGN || a.extfmt == DF_TRAILING_SIGN;
        int room = signed_format ? def.coded_length - 1 : def.coded_length;
        if (f.decd > room) {
            issue_at(rc, msg::array_decimals_invalid, c.decimals);
            f.decd = 0;
        }
        switch (a.extfmt) {
            case DF_BINARY:
                if (f.leng > max_binary_digits) {
                    issue_at(rc, msg::array_binary_too_long, c.length);
                    f.leng = max_binary_digits;
                }
                break;
            case DF_LEADING_SIGN:
            case DF_TRAILING_SIGN:
                if (def.coded_length == 1) {
                    issue_at(rc, msg::array_signed_length_one, c.length);
                    break;
                }
                f.leng = def.coded_length - 1;  // the sign takes a position
                if (f.leng > max_digits) {
                    issue_at(rc, msg::array_signed_too_long, c.length);
                    f.leng = max_digits;
                } else if (rc.opt.saaflag && f.leng > saa_digits) {
                    issue_at(rc, msg::saa_long_numeric, c.length);
                }
                break;
            default:
                if (f.leng > max_digits) {
                    issue_at(rc, msg::array_numeric_too_long, c.length);
                    f.leng = max_digits;
                } else if (rc.opt.saaflag && f.leng > saa_digits) {
                    issue_at(rc, msg::saa_long_numeric, c.length);
                }
                break;
        }
    } else if (f.leng > max_character_entry) {
        issue_at(rc, msg::array_character_too_long, c.length);
        f.leng = max_character_entry;
    }
}

// Bytes one entry takes in a data record.
int32_t entry_bytes(const array_def& def) {
    const field_body& f = def.entry->field();
    if (f.dtatype != DT_NUMERIC) return f.leng;
    return bytes_from_digits(f.leng, f.array->extfmt);
}

// The data format of an array against the time it is loaded.
void check_format_for_load(run_context& rc, array_def& def, bool has_from_file) {
    array_desc& a = desc(def);
    if (a.perrec == 0) {
        if (a.extfmt != DF_BLANK) {
            issue_at(rc, msg::array_execution_format, def.cols->format);
            a.extfmt = DF_BLANK;
        }
    } else if (!has_from_file && (a.extfmt == DF_PACKED || a.extfmt == DF_BINARY)) {
        issue_at(rc, msg::array_compile_time_packed, def.cols->format);
    }
}

// Counts one more array or table; `main` is the array of columns 27-32.
void count_array(run_context& rc, const col_field& name, bool main) {
    extension_phase_state& es = phase(rc);
    if (++es.array_count != max_arrays + 1) return;
    if (rc.opt.saaflag) issue_at(rc, msg::saa_too_many_arrays, name);
    if (main) issue_at(rc, msg::array_too_many, name);
}

void scan_array_statement(run_context& rc) {
    extension_phase_state& es = phase(rc);
    array_def main = define_array(rc, E::main_array, 0);
    array_def alt = define_array(rc, E::alternate, 1);
    if (main.entry == nullptr) {
        // An alternate without a main array: the main array is missing.
        issue_at(rc, msg::array_name_invalid, E::main_array.name);
        main = array_def{};
        main.cols = &E::main_array;
        main.entry = take_scratch(rc, 0, "");
        main.entry->field().dtatype = DT_CHARACTER;
        main.entry->field().leng = 1;
    }
    field_body& mf = fld(main);
    array_desc& ma = desc(main);
    if (alt.entry != nullptr) ma.alt = alt.entry;

    // Where the data comes from and goes to.
    dict_entry* from = array_file(rc, E::from_file, msg::array_from_file_undefined);
    if (from != nullptr) {
        bool clean = true;
        if (!allows(from, FOP_ATFROM)) {
            issue_at(rc, msg::array_from_file_not_usable, E::from_file);
            clean = false;
        } else if (from->used) {
            issue_at(rc, msg::array_from_file_used, E::from_file);
            clean = false;
        }
        from->used = true;
        from->file().used_ops |= file_op_bit(FOP_ATFROM);
        ma.fromf_used = clean;
    }
    dict_entry* to = array_file(rc, E::to_file, msg::array_to_file_undefined);
    if (to != nullptr) {
        bool clean = true;
        if (!allows(to, FOP_ATTO)) {
            issue_at(rc, msg::array_to_file_not_usable, E::to_file);
            clean = false;
        } else if (to->used && !(output_or_combined(to) && to == from)) {
            issue_at(rc, msg::array_to_file_used, E::to_file);
            clean = false;
        }
        if (!output_or_combined(to)) to->used = true;
        to->file().used_ops |= file_op_bit(FOP_ATTO);
        ma.tof_used = clean;
    }

    col_value per_record = check_field(rc, E::per_record);
    int32_t perrec = 0;
    if (per_record.invalid()) {
        perrec = 1;
    } else if (per_record.valid()) {
        perrec = per_record.number;
        if (perrec == 0) {
            issue_at(rc, msg::array_per_record_invalid, E::per_record);
            perrec = 1;
        }
    }
    col_value entries = check_field(rc, E::entries);
    int32_t count = 1;
    if (entries.valid() && entries.number != 0) {
        count = entries.number;
    } else if (!entries.invalid()) {
        issue_at(rc, msg::array_entries_invalid, E::entries);
    }
    ma.perrec = perrec;
    ma.elems[0] = count;
    ma.elems[1] = 1;
    ma.elems[2] = 1;
    ma.dims = 1;
    ma.fromf = from;
    ma.tof = to;

    // 1. A combined file both loads and receives the array.
    if ((from != nullptr && from->file().type == FT_COMBINED && from != to) ||
        (to != nullptr && to->file().type == FT_COMBINED && to != from)) {
        issue_at(rc, msg::array_combined_file, E::from_file);
        from = to = nullptr;
        ma.fromf = ma.tof = nullptr;
        ma.fromf_used = ma.tof_used = false;
    }
    // 2. Lengths and decimal positions.
    check_length(rc, main);
    if (alt.entry != nullptr) check_length(rc, alt);
    // 3. Data formats against the load time.
    check_format_for_load(rc, main, from != nullptr);
    if (alt.entry != nullptr) {
        desc(alt).perrec = perrec;
        check_format_for_load(rc, alt, from != nullptr);
    }
    // 4. An array alternates with an array, a table with a table.
    if (alt.entry != nullptr && fld(alt).fldtype != mf.fldtype) {
        issue_at(rc, msg::array_alternate_kind_differs, E::alternate.name);
        ma.alt = nullptr;
    }
    bool has_alt = ma.alt != nullptr;
    // 5. The load time.
    uint8_t load = LOAD_EXECUTION;
    if (perrec == 0) {
        if (mf.fldtype == FLD_TABLE) issue_at(rc, msg::array_table_execution, E::main_array.name);
        if (from != nullptr) {
            issue_at(rc, msg::array_execution_from_file, E::from_file);
            ma.fromf = nullptr;
            ma.fromf_used = false;
        }
        if (to != nullptr) {
            issue_at(rc, msg::array_execution_to_file, E::to_file);
            ma.tof = nullptr;
            ma.tof_used = false;
        }
    } else {
        int32_t record = perrec * (entry_bytes(main) + (has_alt ? entry_bytes(alt) : 0));
        if (from == nullptr) {
            if (record > max_compile_record)
                issue_at(rc, msg::array_data_record_too_long, E::per_record);
            else
                load = LOAD_COMPILE;
        } else if (from->file().reclen < record) {
            issue_at(rc, msg::array_file_record_too_short, E::from_file);
            ma.fromf = nullptr;
            ma.fromf_used = false;
        } else {
            load = LOAD_PRE_EXECUTION;
        }
        if (to != nullptr && to->file().reclen < record) issue_at(rc, msg::array_file_record_too_short, E::to_file);
    }
    ma.load_time = load;
    // 6. Entries per record within the number of entries.
    int32_t elements = ma.elems[0] * ma.elems[1] * ma.elems[2];
    if (ma.perrec > elements) {
        issue_at(rc, msg::array_per_record_exceeds, E::per_record);
        ma.perrec = elements;
    }
    // 7. The number of arrays.
    count_array(rc, E::main_array.name, true);
    if (alt.entry != nullptr) count_array(rc, E::alternate.name, false);

    mf.byteleng = entry_bytes(main);
    if (alt.entry != nullptr) {
        array_desc& aa = desc(alt);
        aa.load_time = ma.load_time;
        aa.fromf_used = ma.fromf_used;
        aa.tof_used = ma.tof_used;
        aa.fromf = ma.fromf;
        aa.tof = ma.tof;
        aa.perrec = ma.perrec;
        aa.dims = ma.dims;
        for (int i = 0; i < 3; ++i) aa.elems[i] = ma.elems[i];
        fld(alt).byteleng = entry_bytes(alt);
    }
    if (main.entry != es.scratch[0]) es.load_lists[ma.load_time].push_back(main.entry);
}

// A file named by a record-address statement: the FILE, or null after
// `refused` when the field names none.
dict_entry* raf_statement_file(run_context& rc, const col_field& field, const msg_id& refused) {
    operand_result out;
    int status = parse_operand(rc, field.position(), field.width(), kind_bit(EK_FILE), out, OPERAND_NO_CONTINUATION);
    dict_entry* f = out.entry;
    if (status != PARSE_VALID || f == nullptr || f->kind != EK_FILE || !f->defined || out.index_status != INDEX_NONE) {
        issue_at(rc, refused, field);
        return nullptr;
    }
    return f;
}

// The bytes of a key of a record-address or processed file.
int32_t key_bytes_of(const file_body& f) { return f.rat == FRA_PACKED ? f.keylen / 2 + 1 : f.keylen; }

void scan_record_address_statement(run_context& rc) {
    extension_phase_state& es = phase(rc);
    if (!field_blank(rc, E::array_part)) issue_at(rc, msg::raf_array_columns, E::array_part);

    dict_entry* raf = raf_statement_file(rc, E::from_file, msg::raf_file_invalid);
    bool raf_allowed = false;
    if (raf != nullptr) {
        raf_allowed = allows(raf, FOP_RAFROM);
        if (!raf_allowed) issue_at(rc, msg::raf_file_not_usable, E::from_file);
        raf->used = true;
        raf->file().used_ops |= file_op_bit(FOP_RAFROM);
    }
    dict_entry* proc = raf_statement_file(rc, E::to_file, msg::raf_processed_invalid);
    bool proc_allowed = false;
    if (proc != nullptr) {
        file_body& pb = proc->file();
        if (pb.useropen == FC_USEROPEN) {
            issue_at(rc, msg::raf_processed_condition, E::to_file);
            pb.useropen = FC_NONE;
        } else if (raf != nullptr && pb.extind != 0 && raf->file().extind != 0 && pb.extind != raf->file().extind) {
            issue_at(rc, msg::raf_processed_condition, E::to_file);
        }
        proc_allowed = allows(proc, FOP_RATO);
        if (!proc_allowed) issue_at(rc, msg::raf_processed_not_usable, E::to_file);
        proc->used = true;
        pb.used_ops |= file_op_bit(FOP_RATO);
    }

    if (raf != nullptr && proc != nullptr) {
        file_body& rb = raf->file();
        file_body& pb = proc->file();
        pb.rafile = raf;
        pb.raf_stmt = rc.src.stmt.stmt_no;
        if (raf_allowed && proc_allowed) {
            bool reported = false;
            // 1. Organization T of the record-address file, or limits processing.
            if (rb.org != FO_TAG_RELATIVE && pb.mode != FMD_LIMITS) {
                issue_at(rc, msg::raf_needs_tag_or_limits, E::to_file);
                reported = true;
            } else if (rb.org == FO_TAG_RELATIVE &&
                       (pb.org != FO_NONE || (pb.format == FF_EXTERNAL && pb.rat == FRA_EXTERNAL))) {
                issue_at(rc, msg::raf_tag_processed_organized, E::to_file);
                reported = true;
            }
            // 2. End of file passes to a file read in the cycle.
            if (rb.eof == FEO_EOF) {
                if (pb.desig == FD_PRIMARY || pb.desig == FD_SECONDARY) {
                    pb.eof = FEO_EOF;
                } else {
                    issue_at(rc, msg::raf_eof_not_passed, E::from_file);
                    rb.eof = FEO_NONE;
                    reported = true;
                }
            }
            // 3. Keys and device.
            if (!reported) {
                if (pb.rat == FRA_NONE) pb.rat = rb.rat;
                if (rb.org != FO_TAG_RELATIVE) {
                    if (pb.format == FF_INTERNAL && key_bytes_of(pb) != key_bytes_of(rb)) {
                        issue_msg(rc, msg::raf_key_length_differs, 0, 0);
                        pb.keylen = rb.keylen;
                    }
                    if (pb.reclen < 2 * key_bytes_of(rb)) {
                        clear_slots(rc);
                        set_slot(rc, 1, raf->text());
                        set_slot(rc, 2, proc->text());
                        issue_msg(rc, msg::raf_processed_record_short, 0, 0);
                        raf->error = true;
                    }
                }
                if (pb.device != DEV_DISK) {
                    issue_at(rc, msg::raf_processed_not_disk, E::to_file);
                    pb.device = DEV_DISK;
                }
                pb.allowed_ops &= ~(file_op_bit(FOP_READP) | file_op_bit(FOP_CHAIN) | file_op_bit(FOP_SETLL) |
                                    file_op_bit(FOP_SETGT));
            }
        }
    }
    if (es.raf_statement_seen) issue_msg(rc, msg::raf_second_statement, 0, 0);
    es.raf_statement_seen = true;
}

void scan_extension_statement(run_context& rc) {
    ++phase(rc).statements;
    check_field(rc, E::reserved);
    if (field_blank(rc, E::main_array.name) && field_blank(rc, E::alternate.name))
        scan_record_address_statement(rc);
    else
        scan_array_statement(rc);
}

// A line counter statement whose file is refused works on this entry.
dict_entry& unnamed_printer(run_context& rc) {
    extension_phase_state& es = phase(rc);
    es.scratch_file = dict_entry{};
    es.scratch_file.name = es.scratch_file_name;
    es.scratch_file.kind = EK_FILE;
    es.scratch_file.body = file_body{};
    return es.scratch_file;
}

void scan_line_counter_statement(run_context& rc) {
    operand_result out;
    int status = parse_operand(rc, L::file.position(), L::file.width(), kind_bit(EK_FILE), out, OPERAND_NO_CONTINUATION);
    dict_entry* file = nullptr;
    if (status != PARSE_VALID || out.entry == nullptr || out.index_status != INDEX_NONE) {
        issue_at(rc, msg::line_counter_file_invalid, L::file);
    } else {
        dict_entry* e = out.entry;
        if (e->kind != EK_FILE || !e->defined || e->file().device != DEV_PRINTER || e->file().format != FF_INTERNAL) {
            issue_at(rc, msg::line_counter_not_printer, L::file);
        } else {
            file = e;
            if (e->file().ext != FX_LINE_COUNTER) issue_at(rc, msg::line_counter_needs_code_l, L::file);
            if (e->file().has_line_counter) issue_at(rc, msg::line_counter_twice, L::file);
        }
    }
    file_body& fb = file != nullptr ? file->file() : unnamed_printer(rc).file();
    fb.line_counter_stmt = rc.src.stmt.stmt_no;
    fb.has_line_counter = true;

    // Form length with FL.
    col_value length = check_field(rc, L::form_length);
    int fl = check_field(rc, L::fl).index;
    int32_t form = default_form_length;
    if (length.valid()) {
        form = length.number;
        if (form < 2 || form > max_form_length) {
            issue_at(rc, msg::line_counter_form_length_range, L::form_length);
            form = max_form_length;
        }
        if (fl == 0) issue_at(rc, msg::line_counter_fl_missing, L::fl);
    } else if (length.blank() && fl == 1) {
        issue_at(rc, msg::line_counter_fl_without_value, L::fl);
        form = max_form_length;
    }
    // Overflow line with OL.
    col_value overflow = check_field(rc, L::overflow);
    int ol = check_field(rc, L::ol).index;
    int32_t line = default_overflow_line;
    if (overflow.valid()) {
        line = overflow.number;
        if (line < 2 || line > max_form_length) {
            issue_at(rc, msg::line_counter_overflow_range, L::overflow);
            line = form;
        }
        if (ol == 0) issue_at(rc, msg::line_counter_ol_missing, L::ol);
    } else if (overflow.blank() && ol == 1) {
        issue_at(rc, msg::line_counter_ol_without_value, L::ol);
        line = form;
    }
    if (line > form) {
        clear_slots(rc);
        set_slot(rc, 1, std::to_string(line));
        set_slot(rc, 2, std::to_string(form));
        issue_at(rc, msg::line_counter_overflow_past_form, L::overflow);
        line = form;
    }
    fb.form_length = form;
    fb.overflow_line = line;
    check_field(rc, L::rest);
}

void trace_lists(run_context& rc) {
    if (!trace_on(rc, "TRACE")) return;
    extension_phase_state& es = phase(rc);
    auto show = [&](const char* title, int load) {
        std::printf("%s\n", title);
        for (dict_entry* e : es.load_lists[load]) {
            std::printf("MAIN-%s-----\n", e->name);
            if (dict_entry* alt = e->field().array->alt) std::printf("ALT-%s\n", alt->name);
        }
    };
    show("----COMPILE time loaded arrays/tables----", LOAD_COMPILE);
    show("----PRE_EXECUTION time loaded arrays/tables----", LOAD_PRE_EXECUTION);
    std::printf("Number of E specs in input %4d\n", es.statements);
}

void finish_extensions(run_context& rc) {
    extension_phase_state& es = phase(rc);
    for (dict_entry* f : rc.specs.files.entered) {
        if (f->kind != EK_FILE) continue;
        const file_body& fb = f->file();
        if (fb.device == DEV_PRINTER && fb.ext == FX_LINE_COUNTER && !fb.has_line_counter) {
            clear_slots(rc);
            issue_msg(rc, msg::line_counter_missing, 38, 1, f->seq);
        }
    }
    for (dict_entry* s : es.scratch) {
        s->defined = true;
        s->used = true;
    }
    trace_lists(rc);
}

dict_entry* new_scratch_array(run_context& rc) {
    dict_entry* e = dict_find_or_add(rc, "", 0, EK_FIELD);
    e->field().fldtype = FLD_ARRAY;
    e->field().array = new_array_desc(rc);
    e->setup = true;
    return e;
}

}  // namespace

const std::vector<dict_entry*>& arrays_loaded_at(const run_context& rc, int load_time) {
    return rc.specs.extensions.load_lists[load_time < 0 || load_time > 2 ? 0 : load_time];
}

void scan_extension_specs(run_context& rc) {
    extension_phase_state& es = phase(rc);
    es.scratch[0] = new_scratch_array(rc);
    es.scratch[1] = new_scratch_array(rc);
    scan_statements(rc, "EL", [](statement_frame& s) {
        s.list();
        if (s.col(6) == 'E')
            scan_extension_statement(s.rc());
        else
            scan_line_counter_statement(s.rc());
    });
    finish_extensions(rc);
}

}  // namespace zelt
