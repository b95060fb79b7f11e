#include "specs/file_spec.hpp"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dictionary/dictionary.hpp"
#include "driver/run_context.hpp"
#include "driver/run_control.hpp"
#include "external/external_fields.hpp"
#include "external/host_boundary.hpp"
#include "source/column_parsers.hpp"
#include "specs/file_keywords.hpp"
#include "specs/file_layout.hpp"
#include "specs/statement_frame.hpp"
#include "util/text.hpp"

namespace zelt {

namespace {

namespace F = layout::file_main;

constexpr int max_record_length = 9999;
constexpr int max_files = 50;
constexpr int max_printers = 8;
constexpr int max_input_formats = 255;
constexpr int max_input_records = 1295;

// Messages a statement must not get twice (their checks overlap).
constexpr unsigned note_138 = 1;
constexpr unsigned note_183 = 2;
constexpr unsigned note_1148 = 4;
constexpr unsigned note_first_raf = 8;

constexpr int row_first_overflow = 119;  // OA
constexpr int row_last_overflow = 126;   // OV

file_phase_state& phase(run_context& rc) { return rc.specs.files; }

bool is_printer_overflow(int row) { return row >= row_first_overflow && row <= row_last_overflow; }

bool designation_is(const file_body& f, std::initializer_list<uint8_t> codes) {
    return std::find(codes.begin(), codes.end(), f.desig) != codes.end();
}

// Takes the scratch entry from zeros and makes it current.
dict_entry& take_scratch(run_context& rc, bool in_error) {
    file_phase_state& fs = phase(rc);
    fs.scratch = dict_entry{};
    fs.scratch_name[0] = '\0';
    fs.scratch.name = fs.scratch_name;
    fs.scratch.kind = EK_FILE;
    fs.scratch.body = file_body{};
    fs.scratch.error = in_error;
    fs.current = &fs.scratch;
    fs.current_open = true;
    return fs.scratch;
}

void saa_raf_length(run_context& rc) {
    if (rc.opt.saaflag && once_per_statement(rc, note_1148)) issue_at(rc, msg::saa_raf_tag_length, F::record_length);
}

// The end of the run after a host failure the run cannot get past.
[[noreturn]] void host_failure(run_context& rc, bool unreachable) {
    clear_slots(rc);
    if (unreachable)
        issue_msg(rc, msg::host_unreachable, 0, 0);
    else
        issue_msg(rc, msg::host_refused, 0, 0);
    flush_messages(rc);
    abort_run(rc, 8);
}

bool cache_only(const run_context& rc) { return rc.opt.cache && !rc.opt.refresh; }

// The record formats (and, for a device file, its attributes) of an
// externally described file.
void retrieve_description(run_context& rc, dict_entry& f) {
    file_phase_state& fs = phase(rc);
    file_body& fb = f.file();
    if (!rc.ext.prepared) host_prepare(rc, rc.drv.library, rc.drv.file, rc.drv.member_name);

    std::string library = "*LIBL";
    std::vector<record_format_node> formats;
    int status = host_record_formats(rc, rc.drv.system_name, library, f.text(), formats);
    if (status != hs_ok) {
        if (!cache_only(rc)) {
            if (status == hs_unreachable) host_failure(rc, true);
            if (status != hs_object_not_found && status != hs_wrong_object_type && status != hs_library_not_found)
                host_failure(rc, false);
        }
        clear_slots(rc);
        if (status == hs_wrong_object_type || status == hs_library_not_found) {
            issue_at(rc, msg::file_library_not_on_host, F::name);
        } else {
            set_slot(rc, 1, f.text());
            issue_at(rc, msg::file_not_on_host, F::name);
        }
        f.error = true;
        rc.specs.description_missing = true;
        return;
    }
    std::memcpy(fb.library, "*LIBL", 6);
    fs.formats = std::move(formats);
    fs.formats_file = &f;

    if (fb.device != DEV_PRINTER && fb.device != DEV_WORKSTN) return;
    device_info info;
    status = host_device_info(rc, rc.drv.system_name, "*LIBL", f.text(), info);
    if (status == hs_not_device_file) {
        issue_at(rc, msg::file_not_device_file, F::name);
        f.error = true;
        rc.specs.description_missing = true;
        return;
    }
    if (status != hs_ok) {
        if (!cache_only(rc)) host_failure(rc, status == hs_unreachable);
        set_slot(rc, 1, f.text());
        issue_at(rc, msg::file_not_on_host, F::name);
        f.error = true;
        rc.specs.description_missing = true;
        return;
    }
    fb.reclen = info.record_length;
    fb.yes_no_attr = static_cast<uint8_t>(info.indicators_in_record);
    if (info.indicators_in_record == 'Y')
        fb.yes_no_count = static_cast<int32_t>(info.indicator_count);
    else
        fb.allowed_ops |= file_allows_noind;
}

// The routine columns of a main statement without K.
void scan_routine_columns(run_context& rc, dict_entry& f) {
    file_body& fb = f.file();
    bool special = fb.device == DEV_SPECIAL;
    col_value routine = check_field(rc, F::routine);
    if (routine.invalid()) {
        if (special) {
            issue_at(rc, msg::file_special_needs_routine, F::routine);
            f.error = true;
        } else {
            issue_at(rc, msg::file_must_be_blank, F::routine);
        }
    } else if (routine.valid()) {
        if (special) {
            std::string_view name = trim(field_text(rc, F::routine));
            std::memcpy(fb.labexit, name.data(), name.size());
            fb.labexit[name.size()] = '\0';
        } else {
            issue_at(rc, msg::file_routine_needs_special, F::routine);
        }
    } else if (special) {
        issue_at(rc, msg::file_special_needs_routine, F::routine);
        f.error = true;
    }
    check_field(rc, F::routine_rest);
    check_file_combinations(rc, f);
}

// The format of this file that carries the external name "!name".
dict_entry* renamed_format(run_context& rc, const file_body& fb, std::string_view name) {
    std::string external = "!" + std::string(name);
    dict_entry* x = qlookup(rc, external);
    if (x == nullptr) return nullptr;
    for (record_node* n = fb.records; n != nullptr; n = n->next)
        if (n->record != nullptr && n->record->kind == EK_RECORD && n->record->record().extname == x) return n->record;
    return nullptr;
}

bool valid_format_name(std::string_view name) {
    if (name.empty() || name.size() > 10) return false;
    auto first = [](char c) { return (c >= 'A' && c <= 'Z') || c == '@' || c == '$' || c == '#'; };
    if (!first(name[0])) return false;
    for (char c : name.substr(1))
        if (!first(c) && !(c >= '0' && c <= '9')) return false;
    return true;
}

// The record formats the host gave for a finished file.
void enter_record_formats(run_context& rc, dict_entry& f) {
    file_phase_state& fs = phase(rc);
    file_body& fb = f.file();
    fb.key_field_count = 0;
    if (fs.formats_file != &f || fs.formats.empty()) {
        issue_msg(rc, msg::file_no_formats_from_host, 0, 0, f.seq);
        f.error = true;
        fs.formats.clear();
        fs.formats_file = nullptr;
        return;
    }
    std::vector<record_format_node> formats = std::move(fs.formats);
    fs.formats.clear();
    fs.formats_file = nullptr;

    bool start_line_served = false;
    for (const record_format_node& node : formats) {
        if ((node.flag1 & 1) != 0) start_line_served = true;
        dict_entry* rec = renamed_format(rc, fb, node.name);
        std::string name = rec != nullptr ? std::string(rec->text()) : node.name;
        if (rec == nullptr) rec = dict_find_or_add(rc, name, EK_RECORD);
        bool of_other_file = rec->kind == EK_RECORD && rec->record().file != nullptr && rec->record().file != &f;
        bool of_this_file = rec->kind == EK_RECORD && rec->record().file == &f;
        if (of_other_file || (rec->defined && !of_this_file)) {
            clear_slots(rc);
            set_slot(rc, 1, name);
            issue_msg(rc, msg::file_format_name_taken, 0, 0, f.seq);
            continue;
        }
        if (!valid_format_name(name)) issue_msg(rc, msg::file_format_name_invalid, 0, 0, f.seq);
        if (rec->kind != EK_RECORD) rec = change_kind(rc, rec, EK_RECORD);
        record_body& rb = rec->record();
        rb.file = &f;
        rec->defined = true;
        rec->seq = f.seq;
        rec->def_column = F::name.position();
        rec->def_length = F::name.width();
        if (rec->ref_stmt == 0) {
            rec->ref_stmt = f.seq;
            rec->ref_column = F::name.position();
            rec->ref_length = F::name.width();
        }
        rec->setup = true;
        if (!node.description.empty()) {
            alloc_poll(rc);
            std::string* text = rc.dict.arena.new_side<std::string>();
            *text = node.description;
            rb.description = text->c_str();
        }
        record_node* rn = file_record_node(rc, fb, rec, true);
        rn->flag = 1;

        if (fb.type != FT_OUTPUT && !rn->ignored) {
            if (++fs.input_formats > max_input_formats) {
                issue_msg(rc, msg::file_too_many_input_formats, 0, 0, f.seq);
                rn->ignored = 1;
            } else if (rc.src.external_formats >= max_input_records) {
                issue_msg(rc, msg::too_many_formats_and_copies, 0, 0, f.seq);
                rn->ignored = 1;
            } else {
                ++rc.src.external_formats;
            }
        }
        if (!rn->ignored) {
            extract_format_fields(rc, f, *rec, node);
            rb.extracted = true;
        }
    }

    if (fb.sln != nullptr) {
        if (!start_line_served) {
            issue_msg(rc, msg::file_sln_no_start_line, 0, 0, f.seq);
            fb.sln = nullptr;
        } else {
            fb.sln->defined = true;
        }
    }
    check_keyword_formats(rc, f);
    set_external_key_position(f);
}

// End of phase: the first free overflow indicator OA to OG, OV for a
// program-described printer file that has none.
void default_overflow_indicator(run_context& rc, dict_entry& f) {
    file_body& fb = f.file();
    for (int row = row_first_overflow; row <= row_last_overflow; ++row) {
        indicator_row& r = rc.dict.indicators[static_cast<std::size_t>(row)];
        if (r.entry != nullptr || qlookup(rc, r.code, 2) != nullptr) continue;
        dict_entry* ind = enter_indicator(rc, row, F::overflow.position(), false);
        if (ind == nullptr) return;
        // As if coded in columns 33-34 of the file's statement.
        ind->defined = true;
        ind->seq = f.seq;
        ind->def_column = F::overflow.position();
        ind->def_length = F::overflow.width();
        ind->ref_stmt = f.seq;
        ind->ref_column = F::overflow.position();
        r.def_bits |= 1;
        fb.oflow_index = static_cast<uint8_t>(row);
        fb.default_overflow = true;
        clear_slots(rc);
        set_slot(rc, 1, std::string_view(r.code, 2));
        issue_msg(rc, msg::file_default_overflow, F::overflow.position(), F::overflow.width(), f.seq);
        return;
    }
}

int link_group(const file_body& f) { return f.desig == FD_PRIMARY ? 0 : f.desig == FD_SECONDARY ? 1 : 2; }

}  // namespace

bool is_scratch_file(const run_context& rc, const dict_entry* file) { return file == &rc.specs.files.scratch; }

void link_file(run_context& rc, dict_entry& file) {
    file_phase_state& fs = phase(rc);
    int group = link_group(file.file());
    file.file().next_file = nullptr;
    if (fs.file_list == nullptr || group < link_group(fs.file_list->file())) {
        file.file().next_file = fs.file_list;
        fs.file_list = &file;
        return;
    }
    dict_entry* after = fs.file_list;
    for (dict_entry* p = fs.file_list; p != nullptr; p = p->file().next_file)
        if (link_group(p->file()) <= group) after = p;
    file.file().next_file = after->file().next_file;
    after->file().next_file = &file;
}

void enter_file_name(run_context& rc) {
    file_phase_state& fs = phase(rc);
    source_stmt& st = rc.src.stmt;
    fs.sln_coded = false;
    fs.sfile_coded = false;

    operand_result out;
    int status = parse_operand(rc, F::name.position(), F::name.width(), kind_bit(EK_FILE), out, OPERAND_NO_CONTINUATION);
    if (status == PARSE_BLANK) {
        // A continuation statement has K in column 53; this one is a main
        // statement without a file name.
        if (!field_blank(rc, F::continuation) && once_per_statement(rc, note_138)) issue_at(rc, msg::file_continuation_column_invalid, F::continuation);
        issue_at(rc, msg::file_name_missing, F::name);
        take_scratch(rc, false);
        return;
    }
    if (status != PARSE_VALID || out.entry == nullptr) {
        issue_at(rc, msg::file_name_invalid, F::name);
        take_scratch(rc, true);
        return;
    }
    dict_entry* e = out.entry;
    const field_body* fld = e->field_if();
    bool builtin = fld != nullptr && (fld->pagefield || fld->dateword);
    if (e->defined) {
        if (e->kind == EK_FILE) {
            issue_at(rc, msg::file_described_twice, F::name);
        } else if (builtin) {
            set_slot(rc, 1, e->text());
            issue_at(rc, msg::name_reserved, F::name);
            issue_at(rc, msg::file_name_taken, F::name);
        } else if (e->kind == EK_NUMERIC_LITERAL) {
            issue_at(rc, msg::file_name_invalid, F::name);
        } else {
            issue_at(rc, msg::file_name_taken, F::name);
        }
        take_scratch(rc, true);
        return;
    }
    if (builtin) {
        set_slot(rc, 1, e->text());
        issue_at(rc, msg::name_reserved, F::name);
        take_scratch(rc, true);
        return;
    }
    if (e->noredefine) {
        issue_at(rc, msg::file_name_reserved, F::name);
        take_scratch(rc, true);
        return;
    }
    if (e->kind != EK_FILE) e = change_kind(rc, e, EK_FILE);
    e->defined = true;
    e->file().next_file = nullptr;
    e->seq = st.stmt_no;
    e->def_column = F::name.position();
    e->def_length = F::name.width();
    alloc_poll(rc);
    fs.entered.push_back(e);
    ++fs.files;
    if (fs.files > max_files) {
        if (fs.files == max_files + 1) issue_msg(rc, msg::file_too_many, 0, 0);
        e->error = true;
    }
    fs.current = e;
    fs.current_open = true;
}

void scan_file_columns(run_context& rc, dict_entry& f) {
    file_phase_state& fs = phase(rc);
    file_body& fb = f.file();
    source_stmt& st = rc.src.stmt;
    bool scratch = is_scratch_file(rc, &f);

    // Device.
    int device = check_field(rc, F::device).index;
    fb.device = static_cast<uint8_t>(device < 0 ? DEV_DISK : device);
    if (rc.opt.saaflag && fb.device == DEV_WORKSTN) issue_at(rc, msg::saa_workstn, F::device);

    // File type.
    int type = check_field(rc, F::type).index;
    fb.type = static_cast<uint8_t>(type >= 0 ? type : field_blank(rc, F::designation) ? FT_OUTPUT : FT_INPUT);

    // Designation; a file with a valid one joins the file list.
    int desig = check_field(rc, F::designation).index;
    if (desig >= 0) {
        fb.desig = static_cast<uint8_t>(desig);
        if (fb.type == FT_OUTPUT && fb.desig != FD_NONE) {
            issue_at(rc, msg::file_output_designation, F::designation);
            fb.desig = FD_NONE;
        }
        if (fb.desig == FD_PRIMARY) {
            if (fs.primary != nullptr) {
                issue_at(rc, msg::file_second_primary, F::designation);
                fb.desig = FD_SECONDARY;
            } else if (!scratch) {
                fs.primary = &f;
            }
        } else if (fb.desig == FD_RAF) {
            if (fb.device == DEV_SPECIAL) {
                issue_at(rc, msg::file_special_table_or_raf, F::designation);
                fb.desig = FD_FULLPROC;
            } else {
                if (fs.raf_seen) {
                    issue_at(rc, msg::file_second_raf, F::designation);
                    f.error = true;
                } else if (!scratch) {
                    rc.specs.statement_notes |= note_first_raf;
                }
                if (fb.type != FT_INPUT) {
                    issue_at(rc, msg::file_table_or_raf_not_input, F::type);
                    fb.type = FT_INPUT;
                }
            }
        }
        if (!scratch && !f.error) link_file(rc, f);
    } else {
        fb.desig = fb.type == FT_OUTPUT ? FD_NONE : FD_FULLPROC;
    }
    bool table_or_raf = fb.desig == FD_TABLE || fb.desig == FD_RAF;

    // End of file.
    int eof = check_field(rc, F::end_of_file).index;
    fb.eof = static_cast<uint8_t>(eof > 0 ? FEO_EOF : FEO_NONE);

    // Sequence: all primary and secondary files share the first one given.
    int seq = check_field(rc, F::sequence).index;
    fb.seq = static_cast<uint8_t>(seq > 0 ? seq : FS_NONE);
    if (fb.seq != FS_NONE) {
        if (fb.desig == FD_PRIMARY || fb.desig == FD_SECONDARY) {
            if (fs.first_sequence == FS_NONE) {
                if (!scratch) fs.first_sequence = fb.seq;
            } else if (fb.seq != fs.first_sequence) {
                issue_at(rc, msg::file_sequence_differs, F::sequence);
                fb.seq = fs.first_sequence;
            }
        } else {
            issue_at(rc, msg::file_sequence_needs_primary, F::sequence);
            fb.seq = FS_NONE;
        }
    }

    // File format. An externally described record-address file is
    // refused; only an accepted one counts as the program's one.
    int format = check_field(rc, F::format).index;
    fb.format = static_cast<uint8_t>(format > 0 ? FF_EXTERNAL : FF_INTERNAL);
    bool first_raf = (rc.specs.statement_notes & note_first_raf) != 0;
    if (fb.format == FF_EXTERNAL && fb.desig == FD_RAF && !fs.raf_seen) {
        issue_at(rc, msg::file_external_raf, F::designation);
        f.error = true;
        first_raf = false;
    }
    if (first_raf && fb.desig == FD_RAF) fs.raf_seen = true;
    if (rc.opt.saaflag && fb.format == FF_EXTERNAL) issue_at(rc, msg::saa_external_file, F::format);

    // Record length. Columns 29-30 and 32 are looked at as they stand:
    // their own checks come later.
    bool raf_tag = fb.desig == FD_RAF && field_text(rc, F::organization)[0] == 'T';
    col_value reclen = check_field(rc, F::record_length);
    if (reclen.valid()) {
        fb.reclen = reclen.number;
        if (raf_tag && reclen.number == 3) saa_raf_length(rc);
    } else if (reclen.blank()) {
        fb.reclen = 0;
        if (raf_tag && field_blank(rc, F::key_length)) {
            if (once_per_statement(rc, note_183)) issue_at(rc, msg::file_raf_tag_needs_record_length, F::record_length);
            saa_raf_length(rc);
        }
    } else {
        fb.reclen = max_record_length;
    }

    // Mode of processing.
    int mode = check_field(rc, F::mode).index;
    fb.mode = static_cast<uint8_t>(mode > 0 ? FMD_LIMITS : FMD_NONE);
    if (fb.mode == FMD_LIMITS && table_or_raf) {
        issue_at(rc, msg::file_limits_table_or_raf, F::mode);
        fb.mode = FMD_NONE;
    }

    // File organization.
    int org = check_field(rc, F::organization).index;
    fb.org = static_cast<uint8_t>(org > 0 ? org : FO_NONE);

    // Record address type.
    if (fb.device == DEV_SPECIAL && !field_blank(rc, F::address_type)) {
        issue_at(rc, msg::file_rat_not_usable, F::address_type);
        fb.rat = FRA_NONE;
    } else {
        int rat = check_field(rc, F::address_type).index;
        if (rat < 0) {
            fb.rat = FRA_CHAR;
        } else {
            fb.rat = static_cast<uint8_t>(rat);
        }
    }

    // Limits processing without an index needs keys from the host; an index needs DISK.
    if (fb.org != FO_INDEXED && fb.mode == FMD_LIMITS && fb.rat != FRA_EXTERNAL) {
        issue_at(rc, msg::file_limits_needs_rat_k, F::mode);
        fb.mode = FMD_NONE;
    }
    if (fb.org == FO_INDEXED && fb.device != DEV_DISK) {
        issue_at(rc, msg::file_indexed_needs_disk, F::organization);
        fb.org = FO_NONE;
    }

    // Key or record-address length.
    col_value keylen = check_field(rc, F::key_length);
    int32_t value = keylen.number;
    if (keylen.valid()) {
        fb.keylen = value;
        if (fb.desig == FD_RAF && fb.org == FO_TAG_RELATIVE) {
            if (value != 3 && value != 4) {
                issue_at(rc, msg::file_raf_tag_length_invalid, F::key_length);
                fb.keylen = 4;
            }
        } else if (fb.desig == FD_RAF && fb.org == FO_NONE && fb.format == FF_INTERNAL && fb.reclen < 2 * value) {
            issue_at(rc, msg::file_raf_length_too_long, F::key_length);
            fb.keylen = 1;
        }
    } else if (keylen.blank()) {
        fb.keylen = 0;
        if ((fb.desig == FD_RAF && fb.org == FO_NONE) || fb.org == FO_INDEXED) {
            issue_at(rc, msg::file_key_length_invalid, F::key_length);
            fb.keylen = 1;
        } else if (fb.desig == FD_RAF && fb.org == FO_TAG_RELATIVE) {
            // The length follows from the record length (3 or 4) in the
            // checks across columns.
            issue_at(rc, msg::file_raf_tag_length_missing, F::key_length);
            if (fb.reclen == 0 && once_per_statement(rc, note_183)) issue_at(rc, msg::file_raf_tag_needs_record_length, F::record_length);
            if (fb.reclen == 0 || fb.reclen == 3) saa_raf_length(rc);
        }
    } else {
        fb.keylen = 1;
    }

    // Overflow indicator: one that no other file has defined.
    col_value overflow = check_field(rc, F::overflow);
    int row = overflow.row;
    fb.oflow_index = 0;
    if (overflow.valid()) {
        indicator_row& r = rc.dict.indicators[static_cast<std::size_t>(row)];
        dict_entry* ind = r.entry != nullptr ? r.entry : qlookup(rc, r.code, 2);
        if ((r.usage & 1) == 0) {
            issue_at(rc, msg::file_overflow_not_usable, F::overflow);
        } else {
            if (is_printer_overflow(row) && fb.format == FF_EXTERNAL) issue_at(rc, msg::file_overflow_not_usable, F::overflow);
            if (ind != nullptr && ind->defined) {
                issue_at(rc, msg::file_overflow_in_use, F::overflow);
            } else if (ind != nullptr) {
                ind->defined = true;
                ind->seq = st.stmt_no;
                ind->def_column = F::overflow.position();
                ind->def_length = F::overflow.width();
                r.def_bits |= 1;
                fb.oflow_index = static_cast<uint8_t>(row);
            }
        }
    }

    // Key starting location, only for an indexed file.
    col_value keystart = check_field(rc, F::key_start);
    fb.keystart = 0;
    if (!keystart.blank()) {
        if (fb.org == FO_INDEXED)
            fb.keystart = keystart.valid() ? keystart.number : 1;
        else
            issue_at(rc, msg::file_key_start_needs_index, F::key_start);
    }

    // Extension code.
    int ext = check_field(rc, F::extension).index;
    if (ext >= 0)
        fb.ext = static_cast<uint8_t>(ext);
    else
        fb.ext = fb.device == DEV_PRINTER ? FX_LINE_COUNTER : table_or_raf ? FX_EXTENSION : FX_NONE;

    // Update files on devices that cannot update.
    if (fb.type == FT_UPDATE) {
        switch (fb.device) {
        case DEV_DISK:
        case DEV_SPECIAL:
            if (!designation_is(fb, {FD_PRIMARY, FD_SECONDARY, FD_FULLPROC})) {
                issue_at(rc, msg::file_update_designation, F::designation);
                fb.desig = FD_SECONDARY;
            }
            break;
        case DEV_WORKSTN:
            fb.type = FT_COMBINED;
            set_slot(rc, 1, "C");
            issue_at(rc, msg::file_type_for_device, F::type);
            break;
        case DEV_SEQ:
            fb.type = fb.desig == FD_TABLE ? FT_COMBINED : FT_INPUT;
            set_slot(rc, 1, fb.type == FT_COMBINED ? "C" : "I");
            issue_at(rc, msg::file_type_for_device, F::type);
            break;
        case DEV_PRINTER:
            fb.type = FT_OUTPUT;
            set_slot(rc, 1, "O");
            issue_at(rc, msg::file_type_for_device, F::type);
            break;
        default: break;
        }
    }

    // File condition: UC (opened by the program) or an external indicator.
    int condition = check_field(rc, F::condition).index;
    fb.extind = 0;
    fb.useropen = FC_NONE;
    if (condition == 1) {
        if ((fb.type == FT_INPUT || fb.type == FT_UPDATE) &&
            designation_is(fb, {FD_PRIMARY, FD_SECONDARY, FD_TABLE, FD_RAF}))
            issue_at(rc, msg::file_uc_not_usable, F::condition);
        else
            fb.useropen = FC_USEROPEN;
    } else if (condition >= 2) {
        if (fb.desig == FD_TABLE) issue_at(rc, msg::file_table_external_indicator, F::condition);
        col_value external = check_field(rc, F::condition_indicator);
        if (external.valid()) {
            if (dict_entry* u = rc.dict.indicators[static_cast<std::size_t>(external.row)].entry) {
                u->defined = true;
                u->used = true;
            }
            fb.extind = static_cast<uint8_t>(external.row);
        }
    }

    // File addition.
    int addition = check_field(rc, F::addition).index;
    fb.adduno = static_cast<uint8_t>(addition > 0 ? FAU_ADD : FAU_NONE);
    if (fb.adduno == FAU_ADD && fb.device != DEV_DISK) {
        issue_at(rc, msg::file_addition_needs_disk, F::addition);
        fb.adduno = FAU_NONE;
    }

    // Continuation: a keyword on the main statement, or the routine
    // columns.
    const char continuation = field_text(rc, F::continuation)[0];
    bool keyword = continuation == 'K';
    if (keyword && fb.device == DEV_SPECIAL) {
        issue_at(rc, msg::file_special_no_keywords, F::continuation);
        keyword = false;
    }
    if (keyword) {
        check_file_combinations(rc, f);
        scan_file_keyword(rc, true);
    } else {
        if (continuation != ' ' && continuation != 'K' && once_per_statement(rc, note_138)) issue_at(rc, msg::file_continuation_column_invalid, F::continuation);
        scan_routine_columns(rc, f);
    }

    // Columns that must be blank.
    check_fields(rc, F::blanks);
}

void check_file_combinations(run_context& rc, dict_entry& f) {
    file_phase_state& fs = phase(rc);
    file_body& fb = f.file();
    bool scratch = is_scratch_file(rc, &f);
    bool external = fb.format == FF_EXTERNAL;

    // Combined files.
    if (fb.type == FT_COMBINED) {
        if (fb.device == DEV_SPECIAL || fb.device == DEV_WORKSTN) {
            if (fb.desig == FD_NONE) {
                issue_at(rc, msg::file_combined_needs_designation, F::designation);
                fb.desig = FD_FULLPROC;
            }
        } else if ((fb.device == DEV_DISK || fb.device == DEV_SEQ) && fb.desig != FD_TABLE) {
            fb.type = FT_INPUT;
            set_slot(rc, 1, "I");
            issue_at(rc, msg::file_type_for_device, F::type);
        } else if (fb.device == DEV_PRINTER) {
            fb.type = FT_OUTPUT;
            set_slot(rc, 1, "O");
            issue_at(rc, msg::file_type_for_device, F::type);
        }
    }
    // Tables and record-address files are read only.
    if (fb.type == FT_UPDATE && (fb.desig == FD_TABLE || fb.desig == FD_RAF)) {
        issue_at(rc, msg::file_table_or_raf_not_input, F::type);
        fb.type = FT_INPUT;
    }
    // Tables come from program-described DISK or SEQ files.
    if (fb.desig == FD_TABLE && ((fb.device != DEV_DISK && fb.device != DEV_SEQ) || external)) {
        issue_at(rc, msg::file_table_device, F::designation);
        fb.desig = FD_FULLPROC;
    }
    // End of file applies to files read in the program cycle.
    if (fb.eof == FEO_EOF && (fb.mode == FMD_LIMITS || fb.type == FT_OUTPUT ||
                              !designation_is(fb, {FD_PRIMARY, FD_SECONDARY, FD_RAF}))) {
        issue_at(rc, msg::file_eof_not_usable, F::end_of_file);
        fb.eof = FEO_NONE;
    }
    // Record length: needed for program-described files, taken from the host otherwise.
    if (fb.reclen == 0 && !external) {
        issue_at(rc, msg::file_record_length_invalid, F::record_length);
        fb.reclen = max_record_length;
    } else if (fb.reclen != 0 && external) {
        issue_at(rc, msg::file_external_record_length, F::record_length);
        fb.reclen = 0;
    }
    // Indexed organization.
    if (fb.org == FO_INDEXED) {
        if (fb.desig == FD_TABLE || fb.desig == FD_RAF) {
            issue_at(rc, msg::file_indexed_table_or_raf, F::organization);
            fb.org = FO_NONE;
        } else if (fb.device != DEV_DISK) {
            issue_at(rc, msg::file_indexed_needs_disk, F::organization);
            fb.org = FO_NONE;
        }
    }
    if (fb.org == FO_INDEXED && fb.rat == FRA_NONE && fb.mode == FMD_NONE) {
        issue_at(rc, msg::file_indexed_needs_rat_or_limits, F::organization);
        fb.org = FO_NONE;
        fb.keylen = 0;
    }
    // Key length.
    if (fb.keylen != 0 && external) {
        issue_at(rc, msg::file_external_key_length, F::key_length);
        fb.keylen = 0;
    } else if (fb.keylen != 0 && fb.org == FO_NONE && fb.desig != FD_RAF) {
        issue_at(rc, msg::file_key_length_not_usable, F::key_length);
        fb.keylen = 0;
    }
    // Key starting location.
    if (fb.keystart != 0 && fb.org != FO_INDEXED) {
        issue_at(rc, msg::file_key_start_needs_index, F::key_start);
        fb.keystart = 0;
    }
    // An index is described by the program and needs a key length.
    if (fb.org == FO_INDEXED && external) {
        issue_at(rc, msg::file_indexed_external, F::organization);
        fb.org = FO_NONE;
        fb.keylen = 0;
    } else if (fb.org == FO_INDEXED && fb.keylen == 0) {
        issue_at(rc, msg::file_indexed_needs_key_length, F::organization);
        fb.org = FO_NONE;
    }
    // Record address type.
    if ((fb.rat == FRA_CHAR || fb.rat == FRA_PACKED) &&
        (external || (fb.org != FO_INDEXED && fb.desig != FD_RAF))) {
        issue_at(rc, msg::file_rat_with_organization, F::address_type);
        fb.rat = FRA_NONE;
    } else if (fb.rat == FRA_EXTERNAL && external && fb.device != DEV_DISK) {
        issue_at(rc, msg::file_rat_k_needs_external_disk, F::address_type);
        fb.rat = FRA_NONE;
    } else if (fb.rat == FRA_EXTERNAL && !external) {
        issue_at(rc, msg::file_rat_not_usable, F::address_type);
        fb.rat = FRA_NONE;
    }
    // Organization T: a record-address file of 3- or 4-byte entries.
    if (fb.org == FO_TAG_RELATIVE && external) {
        issue_at(rc, msg::file_tag_external, F::organization);
        fb.org = FO_NONE;
    }
    if (fb.org == FO_TAG_RELATIVE) {
        if (fb.device == DEV_SPECIAL || fb.device == DEV_PRINTER) {
            issue_at(rc, msg::file_tag_special_or_printer, F::organization);
            fb.org = FO_NONE;
        } else if (fb.rat != FRA_NONE) {
            issue_at(rc, msg::file_rat_with_organization, F::address_type);
            fb.rat = FRA_NONE;
        }
    }
    if (fb.org == FO_TAG_RELATIVE) {
        if (fb.desig == FD_RAF) {
            if (fb.keylen != 3 && fb.keylen != 4) {
                if (!field_blank(rc, F::key_length)) issue_at(rc, msg::file_raf_tag_length_invalid, F::key_length);
                fb.keylen = fb.reclen == 3 ? 3 : 4;
            }
        } else {
            issue_at(rc, msg::file_tag_needs_raf, F::organization);
            fb.org = FO_NONE;
        }
    }
    // Overflow indicator.
    if (fb.oflow_index != 0) {
        if (fb.device == DEV_PRINTER) {
            if (external && is_printer_overflow(fb.oflow_index)) {
                issue_at(rc, msg::file_external_printer_overflow, F::overflow);
                fb.oflow_index = 0;
            }
        } else {
            issue_at(rc, msg::file_overflow_needs_printer, F::overflow);
            if (dict_entry* ind = rc.dict.indicators[fb.oflow_index].entry) ind->defined = false;
            fb.oflow_index = 0;
        }
    }
    // The key must lie in the record.
    if (fb.keystart + fb.keylen > fb.reclen + 1) {
        if (fb.reclen < fb.keystart) {
            issue_at(rc, msg::file_key_start_beyond_record, F::key_start);
            fb.keystart = 1;
        } else {
            issue_at(rc, msg::file_key_past_record, F::key_length);
            fb.keylen = fb.reclen + 1 - fb.keystart;
        }
    }
    if (fb.org == FO_INDEXED && fb.keystart == 0) {
        issue_at(rc, msg::file_key_start_invalid, F::key_start);
        fb.keystart = 1;
    }
    // Extension code.
    bool table_or_raf = fb.desig == FD_TABLE || fb.desig == FD_RAF;
    if (fb.ext == FX_NONE && table_or_raf) {
        issue_at(rc, msg::file_table_needs_extension, F::extension);
        fb.ext = FX_EXTENSION;
    } else if (fb.ext == FX_EXTENSION && !table_or_raf) {
        issue_at(rc, msg::file_extension_needs_table, F::extension);
        fb.ext = FX_NONE;
    } else if (fb.ext == FX_LINE_COUNTER && !(fb.device == DEV_PRINTER && !external)) {
        issue_at(rc, msg::file_line_counter_needs_printer, F::extension);
        fb.ext = FX_NONE;
    }
    // An input file needs a designation.
    if (fb.type == FT_INPUT && fb.desig == FD_NONE && fb.device != DEV_PRINTER) {
        issue_at(rc, msg::file_input_needs_designation, F::designation);
        fb.desig = FD_FULLPROC;
    }
    // Limits processing.
    if (fb.mode == FMD_LIMITS && (fb.type == FT_OUTPUT || fb.type == FT_COMBINED)) {
        issue_at(rc, msg::file_limits_output_or_combined, F::mode);
        fb.mode = FMD_NONE;
    } else if (fb.mode == FMD_LIMITS && fb.adduno == FAU_ADD) {
        issue_at(rc, msg::file_limits_with_addition, F::mode);
        fb.mode = FMD_NONE;
    }
    // Printer files.
    if (fb.device == DEV_PRINTER) {
        if (!scratch) {
            ++fs.printers;
            if (fs.printers > max_printers) {
                if (fs.printers == max_printers + 1) issue_msg(rc, msg::file_too_many_printers, 0, 0);
                f.error = true;
            }
        }
        if (fb.type != FT_OUTPUT) {
            fb.type = FT_OUTPUT;
            set_slot(rc, 1, "O");
            issue_at(rc, msg::file_type_for_device, F::type);
        }
        if (fb.desig != FD_NONE) {
            issue_at(rc, msg::file_designation_not_usable, F::designation);
            fb.desig = FD_NONE;
        }
        fb.form_length = 66;
        fb.overflow_line = 60;
    }
    // SPECIAL files are neither tables nor record-address files.
    if (fb.device == DEV_SPECIAL && (fb.desig == FD_TABLE || fb.desig == FD_RAF)) {
        issue_at(rc, msg::file_special_table_or_raf, F::designation);
        fb.desig = FD_FULLPROC;
    }
    // The description of an externally described file.
    if (external && !scratch && !f.error) retrieve_description(rc, f);
}

void finish_file(run_context& rc) {
    file_phase_state& fs = phase(rc);
    if (fs.current == nullptr || !fs.current_open) return;
    fs.current_open = false;
    dict_entry& f = *fs.current;
    file_body& fb = f.file();
    if (!is_scratch_file(rc, &f)) {
        apply_file_rules(rc, f);
        if (fb.format == FF_EXTERNAL && !f.error) enter_record_formats(rc, f);
    }
    fb.infds_length = fb.device == DEV_WORKSTN ? 630 : 528;
    if (fb.device == DEV_DISK && fb.keylen > 127) fb.infds_length = fb.keylen + 400;
}

void scan_file_statement(statement_frame& s) {
    run_context& rc = s.rc();
    file_phase_state& fs = phase(rc);
    if (s.blank(F::name) && s.text(F::continuation)[0] == 'K') {
        s.list();
        if (fs.current == nullptr) {
            issue_at(rc, msg::continuation_without_file, F::continuation);
            take_scratch(rc, false);
        }
        scan_file_keyword(rc, false);
        return;
    }
    finish_file(rc);
    s.list();
    enter_file_name(rc);
    scan_file_columns(rc, *fs.current);
}

void scan_file_specs(run_context& rc) {
    file_phase_state& fs = phase(rc);
    take_scratch(rc, false);
    fs.current = nullptr;
    fs.current_open = false;
    if (trace_on(rc, "DUMPRULES")) dump_file_rules(rc);

    scan_statements(rc, "F", [](statement_frame& s) { scan_file_statement(s); });
    finish_file(rc);

    if (fs.primary == nullptr && fs.file_list != nullptr && fs.file_list->file().desig == FD_SECONDARY) {
        dict_entry* first = fs.file_list;
        first->file().desig = FD_PRIMARY;
        fs.primary = first;
        clear_slots(rc);
        issue_msg(rc, msg::file_no_primary, 0, 0, first->seq);
    }
    fs.has_primary = fs.primary != nullptr;

    for (dict_entry* f = fs.file_list; f != nullptr; f = f->file().next_file) {
        file_body& fb = f->file();
        if (fb.reclen == 0) {
            if (fb.format == FF_EXTERNAL && fb.records == nullptr) {
                fb.reclen = max_record_length;
            } else {
                for (record_node* n = fb.records; n != nullptr; n = n->next) {
                    if (n->record == nullptr || n->record->kind != EK_RECORD) continue;
                    int32_t out = 0, in = 0;
                    for (field_descriptor* d = format_fields(*n->record); d != nullptr; d = d->next) {
                        out = std::max(out, d->output_end);
                        in = std::max(in, d->input_end);
                    }
                    n->record->record().output_length = out;
                    fb.reclen = std::max({fb.reclen, out, in});
                }
            }
        }
        if (fb.device == DEV_PRINTER && fb.format == FF_INTERNAL && fb.oflow_index == 0 && !f->error)
            default_overflow_indicator(rc, *f);
    }
}

}  // namespace zelt
