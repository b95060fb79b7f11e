#include "external/external_fields.hpp"

#include <cstring>
#include <utility>
#include <vector>

#include "dictionary/dictionary.hpp"
#include "driver/run_context.hpp"
#include "driver/run_control.hpp"
#include "external/host_boundary.hpp"

namespace zelt {

namespace {

field_descriptor* new_descriptor(run_context& rc) {
    alloc_poll(rc);
    return rc.dict.arena.new_side<field_descriptor>();
}

key_field* new_key_field(run_context& rc) {
    alloc_poll(rc);
    return rc.dict.arena.new_side<key_field>();
}

int32_t buffer_end(int16_t offset, int32_t bytes) { return offset < 0 ? 0 : offset + bytes; }

}  // namespace

field_descriptor* make_field_descriptor(run_context& rc, field_node& node, const field_mapping& m) {
    field_descriptor* d = new_descriptor(rc);
    d->name = std::move(node.name);
    d->second_name = std::move(node.second_name);
    d->has_description = !node.description.empty();
    if (d->has_description) {
        std::string_view text = node.description.view();
        char* kept = rc.dict.arena.new_name(text.size());
        std::memcpy(kept, text.data(), text.size());
        d->description = std::string_view(kept, text.size());
    }
    d->cls = m.cls;
    d->ext_format = m.ext_format;
    d->length = node.length;
    d->decimals = static_cast<uint8_t>(node.decimals);
    d->null_capable = node.not_null ? 0 : 1;
    d->unsupported = m.unsupported ? 1 : 0;
    d->output_end = buffer_end(node.output_offset, m.bytes);
    d->input_end = buffer_end(node.input_offset, m.bytes);
    return d;
}

constexpr int32_t max_character_length = 256;

field_mapping map_field_type(const field_node& node, const options_state& opt, bool for_data_structure) {
    field_mapping m;
    m.made = true;
    int32_t length = node.length;
    switch (node.internal_type) {
    case ft_binary:
        m.cls = fd_class_numeric;
        m.ext_format = xf_binary;
        m.bytes = length <= 4 ? 2 : 4;
        break;
    case ft_float_double:
    case ft_float:
        m.cls = fd_class_numeric;
        m.ext_format = xf_float;
        m.bytes = length;
        if (!for_data_structure) {
            m.unsupported = true;
            m.record_bit = rf_float;
        }
        break;
    case ft_zoned:
        m.cls = fd_class_numeric;
        m.ext_format = xf_zoned;
        m.bytes = length;
        break;
    case ft_packed:
        m.cls = fd_class_numeric;
        m.ext_format = xf_packed;
        m.bytes = length / 2 + 1;
        break;
    case ft_character:
        m.cls = fd_class_character;
        m.bytes = length;
        if (node.fixed_length) {
            m.ext_format = xf_zoned;
            // A program field holds at most 256 characters: a longer field
            // of the host's description is left out of the program, as the
            // host's compiler leaves it out, rather than refused at a line
            // the programmer never wrote.
            m.unsupported = length > max_character_length;
        } else {
            m.ext_format = xf_varchar;
            m.unsupported = !opt.varchar;
            m.record_bit = rf_varchar;
        }
        break;
    case ft_date:
    case ft_time:
    case ft_timestamp:
        m.cls = fd_class_character;
        m.bytes = length;
        m.ext_format = node.internal_type == ft_date ? xf_date : node.internal_type == ft_time ? xf_time : xf_timestamp;
        m.unsupported = !opt.datetime;
        m.record_bit = node.internal_type == ft_date ? rf_date : node.internal_type == ft_time ? rf_time : rf_timestamp;
        break;
    case ft_graphic:
        m.cls = fd_class_character;
        m.bytes = length;  // already counted in bytes
        if (node.fixed_length) {
            m.ext_format = xf_graphic;
            m.unsupported = !opt.graphic;
            m.record_bit = rf_graphic;
        } else {
            m.ext_format = xf_vargraphic;
            m.unsupported = !opt.graphic || !opt.varchar;
            m.record_bit = rf_vargraphic;
        }
        break;
    default:
        m = field_mapping{};  // not supported at all: no descriptor
        break;
    }
    if (!m.unsupported) m.record_bit = 0;
    return m;
}

int32_t key_bytes(const field_descriptor& d) {
    switch (d.ext_format) {
    case xf_packed: return d.length / 2 + 1;
    case xf_binary: return d.length < 5 ? 2 : 4;
    default: return d.length;
    }
}

field_descriptor* format_fields(const dict_entry& record) {
    const auto* r = std::get_if<record_body>(&record.body);
    return r != nullptr ? static_cast<field_descriptor*>(r->field_list) : nullptr;
}

key_field* format_keys(const dict_entry& record) {
    const auto* r = std::get_if<record_body>(&record.body);
    return r != nullptr ? static_cast<key_field*>(r->key_list) : nullptr;
}

field_descriptor* find_key_descriptor(run_context& rc, field_descriptor* fields, const field_node& key) {
    field_descriptor* by_name = nullptr;
    for (field_descriptor* d = fields; d != nullptr; d = d->next) {
        if (d->name == key.name) {
            by_name = d;
            break;
        }
    }
    if (by_name != nullptr && by_name->second_name == key.second_name && by_name->length == key.length &&
        by_name->decimals == key.decimals)
        return by_name;

    // The key differs from the field (or names none): a descriptor of its
    // own, outside the field list.
    field_descriptor* d = new_descriptor(rc);
    d->name = key.name;
    d->second_name = key.second_name;
    d->length = key.length;
    d->decimals = static_cast<uint8_t>(key.decimals);
    d->null_capable = key.not_null ? 0 : 1;
    if (by_name != nullptr) {
        d->cls = by_name->cls;
        d->ext_format = by_name->ext_format;
        d->unsupported = by_name->unsupported;
    } else {
        d->cls = fd_class_character;
        d->ext_format = xf_zoned;
        d->unsupported = 1;
    }
    return d;
}

void extract_format_fields(run_context& rc, dict_entry& file, dict_entry& record, const record_format_node& format) {
    record_body& rec = record.record();
    file_body& fb = file.file();
    rec.field_list = nullptr;
    rec.key_list = nullptr;

    std::vector<field_node>& fields = rc.ext.fields;
    std::vector<field_node>& keys = rc.ext.keys;
    std::string library = fb.library;
    // A failed request leaves both lists empty. A host that cannot be
    // reached or refuses the request ends the run, as it does for the
    // format list and for data structures: a format left without its fields
    // would only bring false messages about every field the program uses.
    // Not found (the format or file gone in between), or the cache alone
    // answering, leaves the format without fields.
    int status = host_field_list(rc, rc.drv.system_name, library, file.text(), format.name, fields, keys);
    if (status != hs_ok && !(rc.opt.cache && !rc.opt.refresh) && status != hs_object_not_found &&
        status != hs_library_not_found && status != hs_format_not_found) {
        clear_slots(rc);
        issue_msg(rc, status == hs_unreachable ? msg::host_unreachable : msg::host_refused, 0, 0);
        flush_messages(rc);
        abort_run(rc, 8);
    }
    if (!library.empty() && library.size() <= 10) {
        std::memcpy(fb.library, library.data(), library.size());
        fb.library[library.size()] = '\0';
    }

    field_descriptor* head = nullptr;
    field_descriptor** tail = &head;
    for (field_node& node : fields) {
        field_mapping m = map_field_type(node, rc.opt, false);
        if (!m.made) continue;
        field_descriptor* d = make_field_descriptor(rc, node, m);
        if (d->null_capable) rec.null_capable = true;
        rec.ext_flags |= m.record_bit;
        *tail = d;
        tail = &d->next;
    }
    rec.field_list = head;

    key_field* key_head = nullptr;
    key_field** key_tail = &key_head;
    for (const field_node& node : keys) {
        key_field* k = new_key_field(rc);
        k->field = find_key_descriptor(rc, head, node);
        // The key attribute word: descending, sign handling (absolute or
        // signed), else digit or zone force.
        uint16_t attributes = node.key_attributes;
        k->descending = (attributes & 0x8000) != 0;
        uint16_t sign = attributes & 0x6000;
        k->sign = sign == 0x2000 ? 1 : sign == 0x4000 ? 2 : 0;
        if (k->sign == 0) k->force = (attributes & 0x0200) != 0 ? 2 : (attributes & 0x0400) != 0 ? 1 : 0;
        fb.key_field_count = node.key_count;
        fb.keylen = node.key_length;
        if (k->field->null_capable && fb.type == FT_INPUT && fb.adduno != FAU_ADD && rc.opt.alwnull)
            rec.ext_flags |= rf_key_not_usable;
        else if (k->field->unsupported)
            rec.ext_flags |= rf_key_not_usable;
        *key_tail = k;
        key_tail = &k->next;
    }
    rec.key_list = key_head;

    if ((rec.ext_flags & rf_unusable_kinds) != 0) rec.unusable_fields = true;
    if ((rec.ext_flags & rf_key_not_usable) != 0) fb.key_not_usable = true;
}

void set_external_key_position(dict_entry& file) {
    file_body& fb = file.file();
    if (fb.key_field_count == 0 || fb.rat != FRA_EXTERNAL) return;
    fb.keylen = 0;
    for (record_node* n = fb.records; n != nullptr; n = n->next) {
        dict_entry* r = n->record;
        if (r == nullptr || n->ignored || r->error) continue;
        const record_body* rb = r->record_if();
        if (rb == nullptr || (rb->ext_flags & rf_key_not_usable) != 0) continue;
        key_field* k = format_keys(*r);
        if (k == nullptr) return;  // the first usable format has no keys: no key position
        int32_t bytes = key_bytes(*k->field);
        // A key field that is in no buffer has no position; the start is
        // then left at 0 rather than made negative.
        fb.keystart = k->field->input_end > 0 ? k->field->input_end - bytes + 1 : 0;
        int count = 0;
        for (; k != nullptr && count < fb.key_field_count; k = k->next, ++count) fb.keylen += key_bytes(*k->field);
        return;
    }
}

}  // namespace zelt
