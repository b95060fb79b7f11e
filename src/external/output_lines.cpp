#include "external/output_lines.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dictionary/dictionary.hpp"
#include "driver/run_context.hpp"
#include "external/external_fields.hpp"
#include "itext/streams.hpp"
#include "report/listing.hpp"
#include "report/messages.hpp"
#include "specs/file_keywords.hpp"
#include "util/text.hpp"

namespace zelt {

namespace {

// Columns 32-37 hold the program name of a field.
constexpr int name_column = 31;
constexpr int name_width = 6;

int32_t descriptor_bytes(const field_descriptor& d) {
    switch (d.ext_format) {
    case xf_packed: return d.length / 2 + 1;
    case xf_binary: return d.length <= 4 ? 2 : 4;
    default: return d.length;
    }
}

uint8_t output_data_format(const field_descriptor& d) {
    switch (d.ext_format) {
    case xf_packed: return 1;
    case xf_binary: return 2;
    default: return 0;
    }
}

// The input field lines that renamed fields left the host names on their
// FIELD entries; collected once per phase.
void learn_renames(run_context& rc) {
    output_phase_state& st = rc.specs.output;
    if (st.renames_known) return;
    st.renames_known = true;
    dict_each_in_table(rc.dict, [&](dict_entry* e) {
        dict_entry* r = resolve_entry(e);
        if (r == nullptr || r->kind != EK_FIELD) return;
        dict_entry* ext = r->field().extname;
        if (ext == nullptr) return;
        std::string_view host = ext->text();
        if (!host.empty() && host.front() == '!') host.remove_prefix(1);
        if (!host.empty() && host != r->text()) st.renamed.emplace(std::string(host), r);
    });
}

// The line a generated field record is listed as.
std::string generated_text(const field_descriptor& d, std::string_view name) {
    std::string text(80, ' ');
    std::memcpy(text.data(), "EXT  O", 6);
    if (name.size() <= static_cast<std::size_t>(name_width))
        text.replace(name_column, name.size(), name);
    else
        text.replace(name_column, name_width, std::string(name_width, '?'));
    char end[16];
    std::snprintf(end, sizeof end, "%4d", static_cast<int>(std::min<int32_t>(d.output_end, 9999)));
    text.replace(39, 4, end);
    uint8_t format = output_data_format(d);
    if (format == 1) text[43] = 'P';
    if (format == 2) text[43] = 'B';
    if (d.has_description) text += d.description.substr(0, 23);
    return text;
}

void put_indicator_codes(const run_context& rc, std::string& text, const output_indicator* indicators) {
    if (indicators == nullptr) return;
    for (int i = 0; i < 3; ++i) {
        if (indicators[i].row == 0) continue;
        const indicator_row& r = rc.dict.indicators[indicators[i].row];
        if (indicators[i].negated) text[static_cast<std::size_t>(22 + 3 * i)] = 'N';
        text[static_cast<std::size_t>(23 + 3 * i)] = r.code[0];
        text[static_cast<std::size_t>(24 + 3 * i)] = r.code[1];
    }
}

void define_from_format(dict_entry& e, const dict_entry& file, const field_descriptor& d) {
    field_body& f = e.field();
    e.defined = true;
    e.seq = file.seq;
    e.def_column = 6;
    e.def_length = 8;
    f.fldtype = FLD_SCALAR;
    f.dtatype = d.cls == fd_class_numeric ? DT_NUMERIC : DT_CHARACTER;
    f.intfmt = d.cls == fd_class_numeric ? 1 : 0;
    f.decd = d.cls == fd_class_numeric ? d.decimals : 0;
    f.leng = d.length;
    f.byteleng = descriptor_bytes(d);
    f.autofield = true;
    f.generating_file = const_cast<dict_entry*>(&file);
}

}  // namespace

void with_generated_statement(run_context& rc, std::string_view text, bool block_first,
                              const std::function<void()>& scan, uint32_t owner) {
    source_state& s = rc.src;
    output_phase_state& st = rc.specs.output;
    source_stmt saved = s.stmt;
    bool end_of_specs = s.end_of_specs;
    if (block_first || st.generated_stmt == 0) {
        s.copy_base += copy_block;
        st.generated_stmt = s.copy_base + 1;
        rc.drv.generated_owners[s.copy_base / copy_block + 1] = owner != 0 ? owner : st.record_stmt;
    } else {
        ++st.generated_stmt;
    }
    std::memset(s.stmt.text, ' ', stmt_text_size);
    s.stmt.text[stmt_text_size] = '\0';
    std::memcpy(s.stmt.text, text.data(), std::min<std::size_t>(text.size(), stmt_text_size));
    s.stmt.stmt_no = st.generated_stmt;
    s.stmt.pending = false;
    s.stmt.in_copy = false;
    s.end_of_specs = false;
    rc.specs.statement_notes = 0;
    list_statement(rc);
    scan();
    s.end_of_specs = end_of_specs;
    s.stmt = saved;
}

bool is_indicator_field(const field_descriptor& d) {
    return d.name.size() == 5 && d.name.compare(0, 3, "*IN") == 0;
}

bool indicators_outside_record(const dict_entry& file) {
    const file_body* fb = file.file_if();
    return fb != nullptr && fb->device == DEV_WORKSTN && (fb->allowed_ops & file_allows_noind) != 0;
}

std::string_view program_name(run_context& rc, const field_descriptor& d) {
    learn_renames(rc);
    const auto& renamed = rc.specs.output.renamed;
    if (!renamed.empty()) {
        auto it = renamed.find(d.name);
        if (it != renamed.end()) return it->second->text();
    }
    return d.name;
}

const field_descriptor* find_format_field(run_context& rc, const dict_entry& format, std::string_view name) {
    for (const field_descriptor* d = format_fields(format); d != nullptr; d = d->next)
        if (d->output_end != 0 && !d->unsupported && program_name(rc, *d) == name) return d;
    // A field only in the input buffer cannot be output; it is still the
    // format's field.
    for (const field_descriptor* d = format_fields(format); d != nullptr; d = d->next)
        if (program_name(rc, *d) == name) return d;
    return nullptr;
}

bool match_program_field(run_context& rc, dict_entry& file, const field_descriptor& d, dict_entry& entry,
                         field_check how) {
    bool reported = false;
    auto report = [&](const msg_id& detailed) {
        if (reported) return;
        reported = true;
        if (how == field_check::detailed) issue_msg(rc, detailed, name_column, name_width);
        if (how == field_check::one_message) issue_msg(rc, msg::out_ext_field_mismatch, name_column, name_width);
    };
    if (how == field_check::detailed) {
        if (d.cls == fd_class_numeric && d.length > 30) issue_msg(rc, msg::out_ext_numeric_too_long, name_column, name_width);
        if (d.cls == fd_class_character && d.length > 9999)
            issue_msg(rc, msg::out_ext_character_too_long, name_column, name_width);
    }
    if (entry.kind != EK_FIELD) {
        if (entry.defined || entry.noredefine) {
            report(msg::out_ext_type_differs);
            return false;
        }
        return false;  // the caller makes it a FIELD first
    }
    field_body& f = entry.field();
    if (f.indicator || f.pagefield || f.dateword) return true;
    if (!entry.defined) {
        if (entry.noredefine) return true;
        define_from_format(entry, file, d);
        return true;
    }
    uint8_t want = d.cls == fd_class_numeric ? DT_NUMERIC : DT_CHARACTER;
    if (f.fldtype == FLD_ARRAY || f.fldtype == FLD_TABLE) {
        report(msg::out_ext_array);
    } else if (f.dtatype == DT_GRAPHIC) {
        report(msg::out_ext_graphic);
    } else if (f.dtatype != want && f.dtatype != DT_NONE) {
        report(msg::out_ext_type_differs);
    } else if (f.leng != d.length && f.dtatype != DT_NONE) {
        report(msg::out_ext_length_differs);
    } else if (want == DT_NUMERIC && f.dtatype == DT_NUMERIC && f.decd != d.decimals) {
        report(msg::out_ext_decimals_differ);
    }
    return !reported;
}

// The program field of a format field, entered under its program name.
// An indicator that the description names first is the description's: it
// remembers the file it was generated for.
static dict_entry* program_field_entry(run_context& rc, const field_descriptor& d, std::string_view name,
                                       dict_entry& file) {
    if (is_indicator_field(d)) {
        int row = indicator_index(name.substr(3));
        if (row < 0) return nullptr;
        bool first = rc.dict.indicators[static_cast<std::size_t>(row)].entry == nullptr;
        dict_entry* e = enter_indicator(rc, row, name_column, false);
        if (first && e != nullptr && e->kind == EK_FIELD) e->field().generating_file = &file;
        return e;
    }
    dict_entry* e = resolve_entry(dict_find_or_add(rc, name, EK_FIELD));
    if (!e->setup) {
        e = enter_page_word(rc, e);
        if (e->ref_stmt == 0) {
            e->ref_stmt = rc.src.stmt.stmt_no;
            e->ref_column = name_column;
            e->ref_length = name_width;
        }
        e->setup = true;
    }
    if (e->kind != EK_FIELD && !e->defined && !e->noredefine) e = change_kind(rc, e, EK_FIELD);
    return e;
}

void gen_output_fields(run_context& rc, dict_entry& file, dict_entry& format, const output_indicator* indicators,
                       uint32_t record_stmt) {
    bool skip_indicators = indicators_outside_record(file);
    bool first = true;
    for (const field_descriptor* d = format_fields(format); d != nullptr; d = d->next) {
        if (d->output_end == 0 || d->unsupported) continue;
        if (is_indicator_field(*d) && skip_indicators) continue;
        std::string name(program_name(rc, *d));
        std::string text = generated_text(*d, name);
        put_indicator_codes(rc, text, indicators);
        with_generated_statement(rc, text, first, [&] {
            output_field_line r;
            r.stmt = rc.src.stmt.stmt_no;
            r.generated = true;
            r.end_position = d->output_end;
            r.end_code = OEP_ABSOLUTE;
            r.data_format = output_data_format(*d);
            if (indicators != nullptr) std::copy(indicators, indicators + 3, r.indicators);
            rc.msg.current_item_stmt = record_stmt;
            if (name.size() > static_cast<std::size_t>(name_width)) {
                clear_slots(rc);
                set_slot(rc, 1, name);
                issue_msg(rc, msg::out_ext_name_too_long, name_column, name_width);
                r.error = 1;
                r.error_bits |= OFE_NAME;
            } else if (dict_entry* e = program_field_entry(rc, *d, name, file)) {
                r.entry = e;
                if (!match_program_field(rc, file, *d, *e, field_check::detailed)) r.error = 1;
                e->used = true;
            }
            rc.msg.current_item_stmt.reset();
            it_append(rc, rc.it.output, output_item(r));
        });
        first = false;
    }
}

void gen_extracted_formats(run_context& rc) {
    for (dict_entry* raw : rc.specs.files.entered) {
        dict_entry* file = resolve_entry(raw);
        if (file == nullptr || file->kind != EK_FILE || file->error) continue;
        file_body& fb = file->file();
        if (fb.format != FF_EXTERNAL) continue;
        bool skip_indicators = indicators_outside_record(*file);
        for (record_node* n = fb.records; n != nullptr; n = n->next) {
            dict_entry* format = n->record != nullptr ? resolve_entry(n->record) : nullptr;
            if (n->ignored || format == nullptr || format->kind != EK_RECORD || !format->record().extracted) continue;
            field_descriptor* fields = format_fields(*format);
            for (uint8_t list = 1; list <= 2; ++list) {
                auto end_of = [list](const field_descriptor& d) { return list == 1 ? d.input_end : d.output_end; };
                auto usable = [&](const field_descriptor& d) {
                    return end_of(d) != 0 && !d.unsupported && !(is_indicator_field(d) && skip_indicators);
                };
                bool any = false;
                for (const field_descriptor* d = fields; d != nullptr && !any; d = d->next) any = usable(*d);
                if (!any) continue;
                output_record_line rec;
                rec.stmt = file->seq;
                rec.group = OG_EXCEPTION;
                rec.generated = list;
                rec.file_or_format = format;
                rec.field_list = fields;
                rec.sequence = rc.dict.excpt_counter++;
                it_append(rc, rc.it.output, output_item(rec));
                for (const field_descriptor* d = fields; d != nullptr; d = d->next) {
                    if (!usable(*d)) continue;
                    output_field_line r;
                    r.stmt = file->seq;
                    r.generated = true;
                    r.end_position = end_of(*d);
                    r.data_format = output_data_format(*d);
                    std::string name(program_name(rc, *d));
                    if (name.size() <= static_cast<std::size_t>(name_width)) {
                        if (list == 2) {
                            // The format writes these fields: they are the
                            // program's, defined from the format when
                            // nothing else defined them.
                            r.entry = program_field_entry(rc, *d, name, *file);
                            if (r.entry != nullptr) {
                                match_program_field(rc, *file, *d, *r.entry, field_check::silent);
                                r.entry->used = true;
                            }
                        } else if (is_indicator_field(*d)) {
                            int row = indicator_index(std::string_view(name).substr(3));
                            if (row >= 0) r.entry = rc.dict.indicators[static_cast<std::size_t>(row)].entry;
                        } else {
                            r.entry = qlookup(rc, name);
                        }
                    }
                    it_append(rc, rc.it.output, output_item(r));
                }
            }
        }
    }
}

}  // namespace zelt
