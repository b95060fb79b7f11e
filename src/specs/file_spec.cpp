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

namespace zelt {

namespace {

// Columns (0-based) of a main F statement.
constexpr int c_name = 6, n_name = 8;        // 7-14
constexpr int c_type = 14;                   // 15
constexpr int c_desig = 15;                  // 16
constexpr int c_eof = 16;                    // 17
constexpr int c_seq = 17;                    // 18
constexpr int c_format = 18;                 // 19
constexpr int c_reclen = 23, n_reclen = 4;   // 24-27
constexpr int c_mode = 27;                   // 28
constexpr int c_keylen = 28, n_keylen = 2;   // 29-30
constexpr int c_rat = 30;                    // 31
constexpr int c_org = 31;                    // 32
constexpr int c_oflow = 32, n_oflow = 2;     // 33-34
constexpr int c_keystart = 34, n_keystart = 4;  // 35-38
constexpr int c_ext = 38;                    // 39
constexpr int c_device = 39, n_device = 7;   // 40-46
constexpr int c_cont = 52;                   // 53
constexpr int c_routine = 53, n_routine = 6; // 54-59
constexpr int c_addition = 65;               // 66
constexpr int c_condition = 70, n_condition = 2;  // 71-72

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

bool blank(const source_stmt& st, int first, int last) {
    for (int c = first; c <= last; ++c)
        if (st.col(c) != ' ') return false;
    return true;
}

int one_column(run_context& rc, int column, const char* values, int message) {
    return match_column_value(rc, column, 1, values, static_cast<int>(std::strlen(values)), 1, message);
}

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

// Once per statement for the messages whose checks overlap.
bool first_time(run_context& rc, unsigned note) {
    unsigned& notes = phase(rc).statement_notes;
    if ((notes & note) != 0) return false;
    notes |= note;
    return true;
}

void saa_raf_length(run_context& rc) {
    if (rc.opt.saaflag && first_time(rc, note_1148)) issue_msg(rc, 1148, c_reclen, n_reclen);
}

// The end of the run after a host failure the run cannot get past.
[[noreturn]] void host_failure(run_context& rc, bool unreachable) {
    clear_slots(rc);
    if (unreachable)
        issue_msg(rc, 47, 0, 0);
    else
        issue_msg(rc, 48, 0, 0);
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
            issue_msg(rc, 234, c_name, n_name);
        } else {
            set_slot(rc, 1, f.text());
            issue_msg(rc, 171, c_name, n_name);
        }
        f.error = true;
        return;
    }
    std::memcpy(fb.library, "*LIBL", 6);
    fs.formats = std::move(formats);
    fs.formats_file = &f;

    if (fb.device != DEV_PRINTER && fb.device != DEV_WORKSTN) return;
    device_info info;
    status = host_device_info(rc, rc.drv.system_name, "*LIBL", f.text(), info);
    if (status == hs_not_device_file) {
        issue_msg(rc, 149, c_name, n_name);
        f.error = true;
        return;
    }
    if (status != hs_ok) {
        if (!cache_only(rc)) host_failure(rc, status == hs_unreachable);
        set_slot(rc, 1, f.text());
        issue_msg(rc, 171, c_name, n_name);
        f.error = true;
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
    source_stmt& st = rc.src.stmt;
    bool special = fb.device == DEV_SPECIAL;
    int status = check_name_field(rc, st.text + c_routine, n_routine);
    if (status == 0) {
        if (special) {
            issue_msg(rc, 135, c_routine, n_routine);
            f.error = true;
        } else {
            issue_msg(rc, 83, c_routine, n_routine);
        }
    } else if (status == 1) {
        if (special) {
            int n = 0;
            while (n < n_routine && st.text[c_routine + n] != ' ') ++n;
            std::memcpy(fb.labexit, st.text + c_routine, static_cast<std::size_t>(n));
            fb.labexit[n] = '\0';
        } else {
            issue_msg(rc, 148, c_routine, n_routine);
        }
    } else if (special) {
        issue_msg(rc, 135, c_routine, n_routine);
        f.error = true;
    }
    if (!blank(st, 60, 65)) issue_msg(rc, 83, 59, 6);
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
        issue_msg(rc, 125, 0, 0, f.seq);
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
            issue_msg(rc, 211, 0, 0, f.seq);
            continue;
        }
        if (!valid_format_name(name)) issue_msg(rc, 173, 0, 0, f.seq);
        if (rec->kind != EK_RECORD) rec = change_kind(rc, rec, EK_RECORD);
        record_body& rb = rec->record();
        rb.file = &f;
        rec->defined = true;
        rec->seq = f.seq;
        rec->def_column = c_name;
        rec->def_length = n_name;
        if (rec->ref_stmt == 0) {
            rec->ref_stmt = f.seq;
            rec->ref_column = c_name;
            rec->ref_length = n_name;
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
                issue_msg(rc, 178, 0, 0, f.seq);
                rn->ignored = 1;
            } else if (rc.src.external_formats >= max_input_records) {
                issue_msg(rc, 43, 0, 0, f.seq);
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
            issue_msg(rc, 95, 0, 0, f.seq);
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
        dict_entry* ind = enter_indicator(rc, row, c_oflow, false);
        if (ind == nullptr) return;
        // As if coded in columns 33-34 of the file's statement.
        ind->defined = true;
        ind->seq = f.seq;
        ind->def_column = c_oflow;
        ind->def_length = n_oflow;
        ind->ref_stmt = f.seq;
        ind->ref_column = c_oflow;
        r.def_bits |= 1;
        fb.oflow_index = static_cast<uint8_t>(row);
        fb.default_overflow = true;
        clear_slots(rc);
        set_slot(rc, 1, std::string_view(r.code, 2));
        issue_msg(rc, 232, c_oflow, n_oflow, f.seq);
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
    int status = parse_operand(rc, c_name, n_name, kind_bit(EK_FILE), out, OPERAND_NO_CONTINUATION);
    if (status == PARSE_BLANK) {
        // A continuation statement has K in column 53; this one is a main
        // statement without a file name.
        if (st.col(53) != ' ' && first_time(rc, note_138)) issue_msg(rc, 138, c_cont, 1);
        issue_msg(rc, 207, c_name, n_name);
        take_scratch(rc, false);
        return;
    }
    if (status != PARSE_VALID || out.entry == nullptr) {
        issue_msg(rc, 71, c_name, n_name);
        take_scratch(rc, true);
        return;
    }
    dict_entry* e = out.entry;
    const field_body* fld = e->field_if();
    bool builtin = fld != nullptr && (fld->pagefield || fld->dateword);
    if (e->defined) {
        if (e->kind == EK_FILE) {
            issue_msg(rc, 92, c_name, n_name);
        } else if (builtin) {
            set_slot(rc, 1, e->text());
            issue_msg(rc, 213, c_name, n_name);
            issue_msg(rc, 208, c_name, n_name);
        } else if (e->kind == EK_NUMERIC_LITERAL) {
            issue_msg(rc, 71, c_name, n_name);
        } else {
            issue_msg(rc, 208, c_name, n_name);
        }
        take_scratch(rc, true);
        return;
    }
    if (builtin) {
        set_slot(rc, 1, e->text());
        issue_msg(rc, 213, c_name, n_name);
        take_scratch(rc, true);
        return;
    }
    if (e->noredefine) {
        issue_msg(rc, 198, c_name, n_name);
        take_scratch(rc, true);
        return;
    }
    if (e->kind != EK_FILE) e = change_kind(rc, e, EK_FILE);
    e->defined = true;
    e->file().next_file = nullptr;
    e->seq = st.stmt_no;
    e->def_column = c_name;
    e->def_length = n_name;
    alloc_poll(rc);
    fs.entered.push_back(e);
    ++fs.files;
    if (fs.files > max_files) {
        if (fs.files == max_files + 1) issue_msg(rc, 96, 0, 0);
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
    int device = match_column_value(rc, c_device, n_device, "DISK   PRINTERSEQ    SPECIALWORKSTN", 5, 7, 80);
    fb.device = static_cast<uint8_t>(device < 0 ? DEV_DISK : device);
    if (rc.opt.saaflag && fb.device == DEV_WORKSTN) issue_msg(rc, 1125, c_device, n_device);

    // File type.
    int type = one_column(rc, c_type, "IOUC", 72);
    fb.type = static_cast<uint8_t>(type >= 0 ? type : st.col(16) == ' ' ? FT_OUTPUT : FT_INPUT);

    // Designation; a file with a valid one joins the file list.
    int desig = one_column(rc, c_desig, " PSFTR", 121);
    if (desig >= 0) {
        fb.desig = static_cast<uint8_t>(desig);
        if (fb.type == FT_OUTPUT && fb.desig != FD_NONE) {
            issue_msg(rc, 106, c_desig, 1);
            fb.desig = FD_NONE;
        }
        if (fb.desig == FD_PRIMARY) {
            if (fs.primary != nullptr) {
                issue_msg(rc, 114, c_desig, 1);
                fb.desig = FD_SECONDARY;
            } else if (!scratch) {
                fs.primary = &f;
            }
        } else if (fb.desig == FD_RAF) {
            if (fb.device == DEV_SPECIAL) {
                issue_msg(rc, 113, c_desig, 1);
                fb.desig = FD_FULLPROC;
            } else {
                if (fs.raf_seen) {
                    issue_msg(rc, 100, c_desig, 1);
                    f.error = true;
                } else if (!scratch) {
                    fs.statement_notes |= note_first_raf;
                }
                if (fb.type != FT_INPUT) {
                    issue_msg(rc, 235, c_type, 1);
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
    int eof = one_column(rc, c_eof, " E", 73);
    fb.eof = static_cast<uint8_t>(eof > 0 ? FEO_EOF : FEO_NONE);

    // Sequence: all primary and secondary files share the first one given.
    int seq = one_column(rc, c_seq, " AD", 74);
    fb.seq = static_cast<uint8_t>(seq > 0 ? seq : FS_NONE);
    if (fb.seq != FS_NONE) {
        if (fb.desig == FD_PRIMARY || fb.desig == FD_SECONDARY) {
            if (fs.first_sequence == FS_NONE) {
                if (!scratch) fs.first_sequence = fb.seq;
            } else if (fb.seq != fs.first_sequence) {
                issue_msg(rc, 115, c_seq, 1);
                fb.seq = fs.first_sequence;
            }
        } else {
            issue_msg(rc, 112, c_seq, 1);
            fb.seq = FS_NONE;
        }
    }

    // File format. An externally described record-address file is
    // refused; only an accepted one counts as the program's one.
    int format = one_column(rc, c_format, "FE", 75);
    fb.format = static_cast<uint8_t>(format > 0 ? FF_EXTERNAL : FF_INTERNAL);
    bool first_raf = (fs.statement_notes & note_first_raf) != 0;
    if (fb.format == FF_EXTERNAL && fb.desig == FD_RAF && !fs.raf_seen) {
        issue_msg(rc, 220, c_desig, 1);
        f.error = true;
        first_raf = false;
    }
    if (first_raf && fb.desig == FD_RAF) fs.raf_seen = true;
    if (rc.opt.saaflag && fb.format == FF_EXTERNAL) issue_msg(rc, 1126, c_format, 1);

    // Record length. Columns 29-30 and 32 are looked at as they stand:
    // their own checks come later.
    bool raf_tag = fb.desig == FD_RAF && st.col(32) == 'T';
    int32_t value = 0;
    int status = parse_number(rc, c_reclen, n_reclen, 76, value);
    if (status == PARSE_VALID) {
        fb.reclen = value;
        if (raf_tag && value == 3) saa_raf_length(rc);
    } else if (status == PARSE_BLANK) {
        fb.reclen = 0;
        if (raf_tag && blank(st, 29, 30)) {
            if (first_time(rc, note_183)) issue_msg(rc, 183, c_reclen, n_reclen);
            saa_raf_length(rc);
        }
    } else {
        fb.reclen = max_record_length;
    }

    // Mode of processing.
    int mode = one_column(rc, c_mode, " L", 132);
    fb.mode = static_cast<uint8_t>(mode > 0 ? FMD_LIMITS : FMD_NONE);
    if (fb.mode == FMD_LIMITS && table_or_raf) {
        issue_msg(rc, 133, c_mode, 1);
        fb.mode = FMD_NONE;
    }

    // File organization.
    int org = one_column(rc, c_org, " IT", 169);
    fb.org = static_cast<uint8_t>(org > 0 ? org : FO_NONE);

    // Record address type.
    if (fb.device == DEV_SPECIAL && st.col(31) != ' ') {
        issue_msg(rc, 97, c_rat, 1);
        fb.rat = FRA_NONE;
    } else {
        int rat = one_column(rc, c_rat, " APK", 0);
        if (rat < 0) {
            issue_msg(rc, 107, c_rat, 1);
            fb.rat = FRA_CHAR;
        } else {
            fb.rat = static_cast<uint8_t>(rat);
        }
    }

    // Limits processing without an index needs keys from the host; an index needs DISK.
    if (fb.org != FO_INDEXED && fb.mode == FMD_LIMITS && fb.rat != FRA_EXTERNAL) {
        issue_msg(rc, 109, c_mode, 1);
        fb.mode = FMD_NONE;
    }
    if (fb.org == FO_INDEXED && fb.device != DEV_DISK) {
        issue_msg(rc, 78, c_org, 1);
        fb.org = FO_NONE;
    }

    // Key or record-address length.
    status = parse_number(rc, c_keylen, n_keylen, 77, value);
    if (status == PARSE_VALID) {
        fb.keylen = value;
        if (fb.desig == FD_RAF && fb.org == FO_TAG_RELATIVE) {
            if (value != 3 && value != 4) {
                issue_msg(rc, 154, c_keylen, n_keylen);
                fb.keylen = 4;
            }
        } else if (fb.desig == FD_RAF && fb.org == FO_NONE && fb.format == FF_INTERNAL && fb.reclen < 2 * value) {
            issue_msg(rc, 150, c_keylen, n_keylen);
            fb.keylen = 1;
        }
    } else if (status == PARSE_BLANK) {
        fb.keylen = 0;
        if ((fb.desig == FD_RAF && fb.org == FO_NONE) || fb.org == FO_INDEXED) {
            issue_msg(rc, 77, c_keylen, n_keylen);
            fb.keylen = 1;
        } else if (fb.desig == FD_RAF && fb.org == FO_TAG_RELATIVE) {
            // The length follows from the record length (3 or 4) in the
            // checks across columns.
            issue_msg(rc, 147, c_keylen, n_keylen);
            if (fb.reclen == 0 && first_time(rc, note_183)) issue_msg(rc, 183, c_reclen, n_reclen);
            if (fb.reclen == 0 || fb.reclen == 3) saa_raf_length(rc);
        }
    } else {
        fb.keylen = 1;
    }

    // Overflow indicator: one that no other file has defined.
    int row = 0;
    status = parse_indicator(rc, c_oflow, row);
    fb.oflow_index = 0;
    if (status == PARSE_INVALID) {
        issue_msg(rc, 81, c_oflow, n_oflow);
    } else if (status == PARSE_VALID) {
        indicator_row& r = rc.dict.indicators[static_cast<std::size_t>(row)];
        dict_entry* ind = r.entry != nullptr ? r.entry : qlookup(rc, r.code, 2);
        if ((r.usage & 1) == 0) {
            issue_msg(rc, 81, c_oflow, n_oflow);
        } else {
            if (is_printer_overflow(row) && fb.format == FF_EXTERNAL) issue_msg(rc, 81, c_oflow, n_oflow);
            if (ind != nullptr && ind->defined) {
                issue_msg(rc, 103, c_oflow, n_oflow);
            } else if (ind != nullptr) {
                ind->defined = true;
                ind->seq = st.stmt_no;
                ind->def_column = c_oflow;
                ind->def_length = n_oflow;
                r.def_bits |= 1;
                fb.oflow_index = static_cast<uint8_t>(row);
            }
        }
    }

    // Key starting location, only for an indexed file.
    status = parse_number(rc, c_keystart, n_keystart, 87, value);
    fb.keystart = 0;
    if (status == PARSE_VALID || status == PARSE_INVALID) {
        if (fb.org == FO_INDEXED)
            fb.keystart = status == PARSE_VALID ? value : 1;
        else
            issue_msg(rc, 215, c_keystart, n_keystart);
    }

    // Extension code.
    int ext = one_column(rc, c_ext, " EL", 79);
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
                issue_msg(rc, 159, c_desig, 1);
                fb.desig = FD_SECONDARY;
            }
            break;
        case DEV_WORKSTN:
            fb.type = FT_COMBINED;
            set_slot(rc, 1, "C");
            issue_msg(rc, 119, c_type, 1);
            break;
        case DEV_SEQ:
            fb.type = fb.desig == FD_TABLE ? FT_COMBINED : FT_INPUT;
            set_slot(rc, 1, fb.type == FT_COMBINED ? "C" : "I");
            issue_msg(rc, 119, c_type, 1);
            break;
        case DEV_PRINTER:
            fb.type = FT_OUTPUT;
            set_slot(rc, 1, "O");
            issue_msg(rc, 119, c_type, 1);
            break;
        default: break;
        }
    }

    // File condition: UC (opened by the program) or an external indicator.
    int condition =
        match_column_value(rc, c_condition, n_condition, "  UCU1U2U3U4U5U6U7U8", 10, 2, 0);
    fb.extind = 0;
    fb.useropen = FC_NONE;
    if (condition < 0) {
        issue_msg(rc, 84, c_condition, n_condition);
    } else if (condition == 1) {
        if ((fb.type == FT_INPUT || fb.type == FT_UPDATE) &&
            designation_is(fb, {FD_PRIMARY, FD_SECONDARY, FD_TABLE, FD_RAF}))
            issue_msg(rc, 146, c_condition, n_condition);
        else
            fb.useropen = FC_USEROPEN;
    } else if (condition >= 2) {
        if (fb.desig == FD_TABLE) issue_msg(rc, 140, c_condition, n_condition);
        int urow = 0;
        if (parse_indicator_external(rc, c_condition, urow) == PARSE_VALID) {
            if (dict_entry* u = rc.dict.indicators[static_cast<std::size_t>(urow)].entry) {
                u->defined = true;
                u->used = true;
            }
            fb.extind = static_cast<uint8_t>(urow);
        }
    }

    // File addition.
    int addition = one_column(rc, c_addition, " A", 82);
    fb.adduno = static_cast<uint8_t>(addition > 0 ? FAU_ADD : FAU_NONE);
    if (fb.adduno == FAU_ADD && fb.device != DEV_DISK) {
        issue_msg(rc, 94, c_addition, 1);
        fb.adduno = FAU_NONE;
    }

    // Continuation: a keyword on the main statement, or the routine
    // columns.
    bool keyword = st.col(53) == 'K';
    if (keyword && fb.device == DEV_SPECIAL) {
        issue_msg(rc, 176, c_cont, 1);
        keyword = false;
    }
    if (keyword) {
        check_file_combinations(rc, f);
        scan_file_keyword(rc, true);
    } else {
        if (st.col(53) != ' ' && st.col(53) != 'K' && first_time(rc, note_138)) issue_msg(rc, 138, c_cont, 1);
        scan_routine_columns(rc, f);
    }

    // Columns that must be blank.
    for (auto [first, last] : {std::pair{20, 23}, std::pair{47, 52}, std::pair{67, 70}, std::pair{73, 74}})
        if (!blank(st, first, last)) issue_msg(rc, 83, first - 1, last - first + 1);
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
                issue_msg(rc, 156, c_desig, 1);
                fb.desig = FD_FULLPROC;
            }
        } else if ((fb.device == DEV_DISK || fb.device == DEV_SEQ) && fb.desig != FD_TABLE) {
            fb.type = FT_INPUT;
            set_slot(rc, 1, "I");
            issue_msg(rc, 119, c_type, 1);
        } else if (fb.device == DEV_PRINTER) {
            fb.type = FT_OUTPUT;
            set_slot(rc, 1, "O");
            issue_msg(rc, 119, c_type, 1);
        }
    }
    // Tables and record-address files are read only.
    if (fb.type == FT_UPDATE && (fb.desig == FD_TABLE || fb.desig == FD_RAF)) {
        issue_msg(rc, 235, c_type, 1);
        fb.type = FT_INPUT;
    }
    // Tables come from program-described DISK or SEQ files.
    if (fb.desig == FD_TABLE && ((fb.device != DEV_DISK && fb.device != DEV_SEQ) || external)) {
        issue_msg(rc, 155, c_desig, 1);
        fb.desig = FD_FULLPROC;
    }
    // End of file applies to files read in the program cycle.
    if (fb.eof == FEO_EOF && (fb.mode == FMD_LIMITS || fb.type == FT_OUTPUT ||
                              !designation_is(fb, {FD_PRIMARY, FD_SECONDARY, FD_RAF}))) {
        issue_msg(rc, 111, c_eof, 1);
        fb.eof = FEO_NONE;
    }
    // Record length: needed for program-described files, taken from the host otherwise.
    if (fb.reclen == 0 && !external) {
        issue_msg(rc, 76, c_reclen, n_reclen);
        fb.reclen = max_record_length;
    } else if (fb.reclen != 0 && external) {
        issue_msg(rc, 217, c_reclen, n_reclen);
        fb.reclen = 0;
    }
    // Indexed organization.
    if (fb.org == FO_INDEXED) {
        if (fb.desig == FD_TABLE || fb.desig == FD_RAF) {
            issue_msg(rc, 93, c_org, 1);
            fb.org = FO_NONE;
        } else if (fb.device != DEV_DISK) {
            issue_msg(rc, 78, c_org, 1);
            fb.org = FO_NONE;
        }
    }
    if (fb.org == FO_INDEXED && fb.rat == FRA_NONE && fb.mode == FMD_NONE) {
        issue_msg(rc, 221, c_org, 1);
        fb.org = FO_NONE;
        fb.keylen = 0;
    }
    // Key length.
    if (fb.keylen != 0 && external) {
        issue_msg(rc, 204, c_keylen, n_keylen);
        fb.keylen = 0;
    } else if (fb.keylen != 0 && fb.org == FO_NONE && fb.desig != FD_RAF) {
        issue_msg(rc, 216, c_keylen, n_keylen);
        fb.keylen = 0;
    }
    // Key starting location.
    if (fb.keystart != 0 && fb.org != FO_INDEXED) {
        issue_msg(rc, 215, c_keystart, n_keystart);
        fb.keystart = 0;
    }
    // An index is described by the program and needs a key length.
    if (fb.org == FO_INDEXED && external) {
        issue_msg(rc, 201, c_org, 1);
        fb.org = FO_NONE;
        fb.keylen = 0;
    } else if (fb.org == FO_INDEXED && fb.keylen == 0) {
        issue_msg(rc, 203, c_org, 1);
        fb.org = FO_NONE;
    }
    // Record address type.
    if ((fb.rat == FRA_CHAR || fb.rat == FRA_PACKED) &&
        (external || (fb.org != FO_INDEXED && fb.desig != FD_RAF))) {
        issue_msg(rc, 199, c_rat, 1);
        fb.rat = FRA_NONE;
    } else if (fb.rat == FRA_EXTERNAL && external && fb.device != DEV_DISK) {
        issue_msg(rc, 205, c_rat, 1);
        fb.rat = FRA_NONE;
    } else if (fb.rat == FRA_EXTERNAL && !external) {
        issue_msg(rc, 97, c_rat, 1);
        fb.rat = FRA_NONE;
    }
    // Organization T: a record-address file of 3- or 4-byte entries.
    if (fb.org == FO_TAG_RELATIVE && external) {
        issue_msg(rc, 202, c_org, 1);
        fb.org = FO_NONE;
    }
    if (fb.org == FO_TAG_RELATIVE) {
        if (fb.device == DEV_SPECIAL || fb.device == DEV_PRINTER) {
            issue_msg(rc, 168, c_org, 1);
            fb.org = FO_NONE;
        } else if (fb.rat != FRA_NONE) {
            issue_msg(rc, 199, c_rat, 1);
            fb.rat = FRA_NONE;
        }
    }
    if (fb.org == FO_TAG_RELATIVE) {
        if (fb.desig == FD_RAF) {
            if (fb.keylen != 3 && fb.keylen != 4) {
                if (!blank(rc.src.stmt, 29, 30)) issue_msg(rc, 154, c_keylen, n_keylen);
                fb.keylen = fb.reclen == 3 ? 3 : 4;
            }
        } else {
            issue_msg(rc, 167, c_org, 1);
            fb.org = FO_NONE;
        }
    }
    // Overflow indicator.
    if (fb.oflow_index != 0) {
        if (fb.device == DEV_PRINTER) {
            if (external && is_printer_overflow(fb.oflow_index)) {
                issue_msg(rc, 206, c_oflow, n_oflow);
                fb.oflow_index = 0;
            }
        } else {
            issue_msg(rc, 177, c_oflow, n_oflow);
            if (dict_entry* ind = rc.dict.indicators[fb.oflow_index].entry) ind->defined = false;
            fb.oflow_index = 0;
        }
    }
    // The key must lie in the record.
    if (fb.keystart + fb.keylen > fb.reclen + 1) {
        if (fb.reclen < fb.keystart) {
            issue_msg(rc, 88, c_keystart, n_keystart);
            fb.keystart = 1;
        } else {
            issue_msg(rc, 110, c_keylen, n_keylen);
            fb.keylen = fb.reclen + 1 - fb.keystart;
        }
    }
    if (fb.org == FO_INDEXED && fb.keystart == 0) {
        issue_msg(rc, 87, c_keystart, n_keystart);
        fb.keystart = 1;
    }
    // Extension code.
    bool table_or_raf = fb.desig == FD_TABLE || fb.desig == FD_RAF;
    if (fb.ext == FX_NONE && table_or_raf) {
        issue_msg(rc, 193, c_ext, 1);
        fb.ext = FX_EXTENSION;
    } else if (fb.ext == FX_EXTENSION && !table_or_raf) {
        issue_msg(rc, 194, c_ext, 1);
        fb.ext = FX_NONE;
    } else if (fb.ext == FX_LINE_COUNTER && !(fb.device == DEV_PRINTER && !external)) {
        issue_msg(rc, 210, c_ext, 1);
        fb.ext = FX_NONE;
    }
    // An input file needs a designation.
    if (fb.type == FT_INPUT && fb.desig == FD_NONE && fb.device != DEV_PRINTER) {
        issue_msg(rc, 153, c_desig, 1);
        fb.desig = FD_FULLPROC;
    }
    // Limits processing.
    if (fb.mode == FMD_LIMITS && (fb.type == FT_OUTPUT || fb.type == FT_COMBINED)) {
        issue_msg(rc, 102, c_mode, 1);
        fb.mode = FMD_NONE;
    } else if (fb.mode == FMD_LIMITS && fb.adduno == FAU_ADD) {
        issue_msg(rc, 104, c_mode, 1);
        fb.mode = FMD_NONE;
    }
    // Printer files.
    if (fb.device == DEV_PRINTER) {
        if (!scratch) {
            ++fs.printers;
            if (fs.printers > max_printers) {
                if (fs.printers == max_printers + 1) issue_msg(rc, 122, 0, 0);
                f.error = true;
            }
        }
        if (fb.type != FT_OUTPUT) {
            fb.type = FT_OUTPUT;
            set_slot(rc, 1, "O");
            issue_msg(rc, 119, c_type, 1);
        }
        if (fb.desig != FD_NONE) {
            issue_msg(rc, 121, c_desig, 1);
            fb.desig = FD_NONE;
        }
        fb.form_length = 66;
        fb.overflow_line = 60;
    }
    // SPECIAL files are neither tables nor record-address files.
    if (fb.device == DEV_SPECIAL && (fb.desig == FD_TABLE || fb.desig == FD_RAF)) {
        issue_msg(rc, 113, c_desig, 1);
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

void scan_file_statement(run_context& rc) {
    file_phase_state& fs = phase(rc);
    source_stmt& st = rc.src.stmt;
    st.pending = false;
    fs.statement_notes = 0;
    if (blank(st, 7, 14) && st.col(53) == 'K') {
        list_statement(rc);
        if (fs.current == nullptr) {
            issue_msg(rc, 85, c_cont, 1);
            take_scratch(rc, false);
        }
        scan_file_keyword(rc, false);
        return;
    }
    finish_file(rc);
    list_statement(rc);
    enter_file_name(rc);
    scan_file_columns(rc, *fs.current);
}

void scan_file_specs(run_context& rc) {
    file_phase_state& fs = phase(rc);
    take_scratch(rc, false);
    fs.current = nullptr;
    fs.current_open = false;
    if (trace_on(rc, "DUMPRULES")) dump_file_rules(rc);

    while (pending_form_type(rc) == 'F') scan_file_statement(rc);
    finish_file(rc);

    if (fs.primary == nullptr && fs.file_list != nullptr && fs.file_list->file().desig == FD_SECONDARY) {
        dict_entry* first = fs.file_list;
        first->file().desig = FD_PRIMARY;
        fs.primary = first;
        clear_slots(rc);
        issue_msg(rc, 91, 0, 0, first->seq);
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
