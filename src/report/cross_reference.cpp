// The cross-reference of the listing: the key fields of externally
// described keyed files, then the files with their record formats, the
// names and the indicators, each with the statements that define (D),
// change (M) or reference them. The same collection is handed to a front
// end as data when it asks for it.
#include "report/cross_reference.hpp"

#include <charconv>
#include <cstdio>
#include <string>

#include "dictionary/dictionary.hpp"
#include "driver/run_context.hpp"
#include "external/external_fields.hpp"
#include "report/cross_reference_collect.hpp"
#include "report/message_catalog.hpp"
#include "util/text.hpp"

namespace zelt {

namespace {

constexpr std::size_t ref_width = 11;    // one reference: "%-11s"
constexpr std::size_t ref_column = 35;   // where the references start
constexpr std::size_t ref_line_end = 80;  // a reference never runs past it

// A fixed text of the cross-reference. When the listing is written, a
// missing text is the message-file failure every listing text is;
// otherwise the text is read without touching the run's message state.
std::string fixed_text(run_context& rc, const text_id& id, bool printing) {
    if (printing) {
        clear_slots(rc);
        msg_text t = message_text(rc, msg_family::listing, id.number);
        if (!t.ok) {
            set_slot(rc, 1, t.text);
            issue_msg(rc, msg::message_file_failed, 0, 0, 0);  // ends the run
        }
        return t.text;
    }
    const message_catalog* cat = rc.drv.catalog;
    const catalog_entry* entry = cat != nullptr ? cat->find(id.number) : nullptr;
    return entry != nullptr ? std::string(trim_end(entry->text)) : std::string();
}

xref_texts fetch_texts(run_context& rc, bool printing) {
    xref_texts t;
    t.not_defined = fixed_text(rc, text::xref_not_defined, printing);
    t.named_constant = fixed_text(rc, text::xref_named_constant, printing);
    t.literal = fixed_text(rc, text::xref_literal, printing);
    t.disk = fixed_text(rc, text::xref_disk, printing);
    t.printer = fixed_text(rc, text::xref_printer, printing);
    t.workstn = fixed_text(rc, text::xref_workstn, printing);
    t.seq = fixed_text(rc, text::xref_seq, printing);
    t.special = fixed_text(rc, text::xref_special, printing);
    return t;
}

std::string left_justified(std::string_view text, std::size_t width) {
    std::string s(text);
    if (s.size() < width) s.resize(width, ' ');
    return s;
}

// One line of a section, built piece by piece and printed whole.
class xref_line {
public:
    explicit xref_line(run_context& rc) : rc_(rc) {}

    void add(std::string_view text) { line_ += text; }
    // The next text starts at column n; a line already that long is
    // printed and the text goes on below, at the same column.
    void advance(std::size_t n) {
        std::size_t want = n - 1;
        if (line_.size() >= want) {
            print();
            line_.assign(want, ' ');
        } else {
            line_.resize(want, ' ');
        }
    }
    void print() {
        print_line(rc_, line_);
        line_.clear();
    }
    // The references from column 35, four to a line, then the line end.
    void references(const xref_node& node) {
        for (const xref_ref& r : node.refs) {
            if (line_.size() + ref_width > ref_line_end) {
                print();
                line_.assign(ref_column - 1, ' ');
            }
            // The statement number and its mark, left-justified in the
            // reference's width (a longer one is written whole).
            std::size_t start = line_.size();
            char digits[16];
            line_.append(digits, std::to_chars(digits, digits + sizeof digits, r.stmt).ptr);
            if (r.kind == XREF_MODIFIED) line_ += 'M';
            if (r.kind == XREF_DEFINED) line_ += 'D';
            if (line_.size() - start < ref_width) line_.resize(start + ref_width, ' ');
        }
        print();
    }

private:
    run_context& rc_;
    std::string line_;
};

void list_text_with(run_context& rc, const text_id& id, std::string_view insert1, std::string_view insert2 = {}) {
    clear_slots(rc);
    set_slot(rc, 1, insert1);
    if (!insert2.empty()) set_slot(rc, 2, insert2);
    list_text(rc, id);
    clear_slots(rc);
}

// ---------------------------------------------------------------------
// Key fields of externally described keyed files

std::string key_type(const field_descriptor& d) {
    char buf[48] = {};
    const long length = d.length;
    if (d.cls == fd_class_numeric) {
        char f = d.ext_format == xf_zoned ? 'Z' : d.ext_format == xf_packed ? 'P' : 'B';
        std::snprintf(buf, sizeof buf, "%c(%ld,%d)", f, length, static_cast<int>(d.decimals));
    } else if (d.cls == fd_class_character) {
        switch (d.ext_format) {
            case xf_varchar: std::snprintf(buf, sizeof buf, "VCHR(%ld)", length - 2); break;
            case xf_date: std::snprintf(buf, sizeof buf, "DATE(%ld)", length); break;
            case xf_time: std::snprintf(buf, sizeof buf, "TIME(%ld)", length); break;
            case xf_timestamp: std::snprintf(buf, sizeof buf, "TMSP(%ld)", length); break;
            case xf_graphic: std::snprintf(buf, sizeof buf, "GRPH(%ld)", length / 2); break;
            case xf_vargraphic: std::snprintf(buf, sizeof buf, "VGRP(%ld)", (length - 2) / 2); break;
            default: std::snprintf(buf, sizeof buf, "A(%ld)", length); break;
        }
    } else if (d.cls == 3) {
        std::snprintf(buf, sizeof buf, "G(%ld)", length);
    }
    return buf;
}

void key_line(run_context& rc, const key_field& k, bool with_names) {
    xref_line line(rc);
    const field_descriptor* d = k.field;
    if (with_names && d != nullptr) {
        line.advance(22);
        line.add(d->second_name);
        if (d->name != d->second_name) {
            line.advance(35);
            line.add(d->name);
        }
    }
    line.advance(48);
    if (d != nullptr) line.add(key_type(*d));
    line.advance(58);
    if (k.sign == 1)
        line.add("ABSVAL ");
    else if (k.sign == 2)
        line.add("SIGNED ");
    else if (k.force == 2)
        line.add("D-FORCE");
    else if (k.force == 1)
        line.add("Z-FORCE");
    else
        line.add("       ");
    line.advance(67);
    if (k.descending) line.add("DESCEND");
    line.print();
}

dict_entry* format_of(const record_node* n) {
    dict_entry* f = n->record != nullptr ? resolve_entry(n->record) : nullptr;
    return f != nullptr && f->kind == EK_RECORD ? f : nullptr;
}

void key_field_section(run_context& rc) {
    bool first = true;
    for (dict_entry* e = dict_ordered(rc); e != nullptr; e = e->next) {
        if (e->kind != EK_FILE) continue;
        file_body& f = e->file();
        if (f.fib_access_type != FIB_ACCESS_KEY || f.rat != FRA_EXTERNAL) continue;
        if (first) {
            first = false;
            new_page(rc);
            add_space(rc, 1);
            list_text(rc, text::xref_key_heading);
            add_space(rc, 2);
            list_text(rc, text::xref_key_subheading);
            list_text(rc, text::xref_key_columns);
        }
        print_line(rc, e->text());
        int nodes = 0;
        for (record_node* n = f.records; n != nullptr && nodes < 2; n = n->next) ++nodes;
        record_node* start = f.records;
        if (nodes >= 2) {
            if (f.key_field_count > 0) {
                start = nullptr;
                for (record_node* n = f.records; n != nullptr && start == nullptr; n = n->next)
                    if (dict_entry* r = format_of(n); r != nullptr && r->record().file != nullptr &&
                                                      resolve_entry(r->record().file) == e)
                        start = n;
                if (start != nullptr) {
                    list_text(rc, text::xref_common_keys);
                    int left = f.key_field_count;
                    for (const key_field* k = format_keys(*format_of(start)); k != nullptr && left > 0; k = k->next, --left)
                        key_line(rc, *k, false);
                }
            } else {
                list_text(rc, text::xref_keys_by_format);
            }
        }
        bool printed = false;
        for (record_node* n = start; n != nullptr; n = n->next) {
            dict_entry* r = format_of(n);
            if (n->ignored != 0 || r == nullptr || r->error) continue;
            const key_field* keys = format_keys(*r);
            if (keys == nullptr) continue;
            printed = true;
            dict_entry* ext = r->record().extname != nullptr ? resolve_entry(r->record().extname) : nullptr;
            if (ext != nullptr && !ext->text().empty()) {
                std::string_view host = ext->text();
                if (host.front() == '!') host.remove_prefix(1);
                list_text_with(rc, text::xref_renamed_format, r->text(), host);
            } else {
                print_line(rc, "  " + std::string(r->text()));
            }
            for (const key_field* k = keys; k != nullptr; k = k->next) key_line(rc, *k, true);
        }
        if (!printed) list_text(rc, text::xref_no_keyed_format);
    }
}

// ---------------------------------------------------------------------
// The three sections

void file_section(run_context& rc, const xref_collection& c, const xref_texts& t) {
    if (c.files.empty()) return;
    add_space(rc, 1);
    list_text(rc, text::xref_file_heading);
    list_text(rc, text::xref_file_columns);
    xref_line line(rc);
    for (const auto& [key, node] : c.files) {
        const dict_entry* file = node->entry;
        if (file == nullptr || file->kind != EK_FILE) continue;
        line.add(xref_fitted(node->text, 20));
        line.advance(22);
        line.add(xref_device_text(file, t));
        line.advance(35);
        line.references(*node);
        for (const auto& [sub_key, sub] : node->sub) {
            if (sub->flagged) list_text_with(rc, text::xref_flagged_format, left_justified(sub->text, 10));
            line.add("  ");
            line.add(xref_fitted(sub->text, 15));
            line.advance(22);
            if (sub->entry != nullptr && !sub->entry->defined) line.add(xref_fitted(t.not_defined, 11));
            if (!sub->sub.empty()) line.add(xref_fitted(sub->sub.begin()->second->text, 9));
            line.advance(35);
            line.references(*sub);
        }
    }
    add_space(rc, 1);
}

void name_section(run_context& rc, const xref_collection& c, const xref_texts& t) {
    if (c.names.empty()) return;
    list_text(rc, text::xref_name_heading);
    list_text(rc, text::xref_name_columns);
    xref_line line(rc);
    for (const auto& [key, node] : c.names) {
        const dict_entry* e = node->entry;
        line.add(xref_fitted(node->text, 20));
        line.advance(22);
        line.add(xref_attribute(e, t));
        line.advance(35);
        line.references(*node);
        if (e == nullptr || e->kind != EK_FIELD) continue;
        const field_body& f = std::get<field_body>(e->body);
        if (f.fldtype == FLD_ARRAY || f.fldtype == FLD_TABLE) {
            for (const auto& [sub_key, sub] : node->sub) {
                line.add("  ");
                line.add(xref_fitted(sub->text, 18));
                line.advance(35);
                line.references(*sub);
            }
        }
        if (std::string ext = xref_external_name(rc, e); !ext.empty())
            print_line(rc, "                     EXTNAME  " + ext);
    }
}

void indicator_section(run_context& rc, const xref_collection& c) {
    if (c.indicators.empty()) return;
    add_space(rc, 1);
    list_text(rc, text::xref_indicator_heading);
    list_text(rc, text::xref_indicator_columns);
    xref_line line(rc);
    for (const auto& [key, node] : c.indicators) {
        line.add(xref_fitted(node->text, node->text == "*IN" ? 3 : 2));
        line.advance(35);
        line.references(*node);
    }
}

}  // namespace

void write_cross_reference(run_context& rc) {
    const bool printing = rc.opt.xref && rc.lst.open;
    const bool handing_over = static_cast<bool>(rc.drv.on_cross_reference);
    if (!printing && !handing_over) return;
    clear_slots(rc);
    if (printing) {
        key_field_section(rc);
        new_page(rc);
        add_space(rc, 1);
        list_text(rc, text::xref_heading);
        add_space(rc, 1);
    }
    xref_texts t = fetch_texts(rc, printing);
    xref_collection c;
    xref_collect(rc, c, xref_fitted(t.not_defined, 10));
    if (printing) {
        file_section(rc, c, t);
        name_section(rc, c, t);
        indicator_section(rc, c);
        add_space(rc, 1);
        list_text(rc, text::xref_end);
    }
    if (handing_over) {
        cross_reference_data data = xref_data(rc, c, t);
        rc.drv.on_cross_reference(data);
    }
}

}  // namespace zelt
