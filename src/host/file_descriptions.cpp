#include "host/file_descriptions.hpp"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "host/json_tree.hpp"

#include "external/hrq_link.h"

#include "host/host_text.hpp"

namespace zelt::host {

namespace {

using json = nlohmann::json;

constexpr std::uintmax_t max_description_size = 4u * 1024u * 1024u;
constexpr int max_json_depth = 32;
constexpr std::size_t max_formats = 4096;
constexpr std::size_t max_fields = 8000;
constexpr std::size_t max_keys = 120;
constexpr uint32_t max_record_length = 32767;

[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw description_error(where.empty() ? what : where + ": " + what);
}

void check_keys(const json& j, std::initializer_list<const char*> allowed, const std::string& where) {
    for (const auto& item : j.items()) {
        const std::string& key = item.key();
        if (key == "comment") continue;  // free text for the reader of the file
        bool known = false;
        for (const char* a : allowed)
            if (key == a) known = true;
        if (!known) fail(where, "unknown key \"" + key + "\"");
    }
}

const json& require_object(const json& j, const std::string& where) {
    if (!j.is_object()) fail(where, "must be an object {...}");
    return j;
}

std::string get_string(const json& j, const char* key, const std::string& where, bool required,
                       std::string fallback = {}) {
    auto it = j.find(key);
    if (it == j.end()) {
        if (required) fail(where, std::string("\"") + key + "\" is missing");
        return fallback;
    }
    if (!it->is_string()) fail(where, std::string("\"") + key + "\" must be a text");
    return it->get<std::string>();
}

bool has(const json& j, const char* key) { return j.find(key) != j.end(); }

long long get_int(const json& j, const char* key, const std::string& where, long long low, long long high,
                  long long fallback) {
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    if (!it->is_number_integer()) fail(where, std::string("\"") + key + "\" must be a whole number");
    long long v = it->get<long long>();
    if (v < low || v > high)
        fail(where, std::string("\"") + key + "\" must be from " + std::to_string(low) + " to " +
                        std::to_string(high));
    return v;
}

bool get_bool(const json& j, const char* key, const std::string& where, bool fallback) {
    auto it = j.find(key);
    if (it == j.end()) return fallback;
    if (!it->is_boolean()) fail(where, std::string("\"") + key + "\" must be true or false");
    return it->get<bool>();
}

// Format and field names: 1 to 10 characters of A-Z, 0-9, @ # $ _ . and *
// (for the *INnn indicator fields); lower case is taken as upper case.
std::string host_name(const std::string& raw, const std::string& where, const char* what) {
    std::string name = ascii_upper(raw);
    if (name.empty() || name.size() > 10) fail(where, std::string(what) + " \"" + raw + "\" must have 1 to 10 characters");
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' || c == '#' || c == '$' || c == '_' ||
                  c == '.' || c == '*';
        if (!ok) fail(where, std::string(what) + " \"" + raw + "\" holds a character a name cannot have");
    }
    return name;
}

std::string cut_text(const std::string& text, std::size_t size) { return text.substr(0, size); }

struct type_word {
    const char* word;
    int16_t code;
};
constexpr type_word type_words[] = {
    {"char", type_character}, {"character", type_character}, {"a", type_character},
    {"hex", type_hex},        {"h", type_hex},
    {"zoned", type_zoned},    {"s", type_zoned},
    {"packed", type_packed},  {"p", type_packed},
    {"binary", type_binary},  {"b", type_binary},
    {"float", type_float},    {"f", type_float},
    {"graphic", type_graphic}, {"g", type_graphic},
    {"date", type_date},      {"l", type_date},
    {"time", type_time},      {"t", type_time},
    {"timestamp", type_timestamp}, {"z", type_timestamp},
};

bool is_numeric(int16_t code) {
    return code == type_binary || code == type_float || code == type_zoned || code == type_packed;
}

enum class file_kind { physical, logical, display, printer, communications, source };

bool device_kind(file_kind k) {
    return k == file_kind::display || k == file_kind::printer || k == file_kind::communications;
}

bool in_input_buffer(file_kind k, char usage) {
    if (k == file_kind::printer) return false;
    if (k == file_kind::display || k == file_kind::communications) return std::strchr("IBHD", usage) != nullptr;
    return true;
}

bool in_output_buffer(file_kind k, char usage) {
    if (k == file_kind::display || k == file_kind::communications) return std::strchr("OBHPMD", usage) != nullptr;
    return true;
}

// Reads the attributes of a field (or of a key field that is no field of
// its format). `base` holds the values not given.
void read_field_attributes(const json& j, field_description& f, const std::string& where, bool have_base) {
    if (has(j, "type") && has(j, "type_code")) fail(where, "give either \"type\" or \"type_code\", not both");
    if (has(j, "type")) {
        std::string word = ascii_lower(get_string(j, "type", where, true));
        bool found = false;
        for (const auto& t : type_words)
            if (word == t.word) {
                f.type_code = t.code;
                found = true;
            }
        if (!found)
            fail(where, "type \"" + word +
                            "\" is unknown (char, hex, zoned, packed, binary, float, graphic, date, time, timestamp)");
    } else if (has(j, "type_code")) {
        f.type_code = static_cast<int16_t>(get_int(j, "type_code", where, -32768, 65535, 0));
    } else if (!have_base) {
        fail(where, "\"type\" is missing");
    }

    long long length_default = have_base ? f.length : 0;
    if (!have_base || has(j, "type") || has(j, "type_code")) {
        if (f.type_code == type_date) length_default = 10;
        if (f.type_code == type_time) length_default = 8;
        if (f.type_code == type_timestamp) length_default = 26;
    }
    long long high = 32766;
    if (f.type_code == type_zoned || f.type_code == type_packed) high = 31;
    if (f.type_code == type_binary) high = 18;
    if (f.type_code == type_float) high = 17;
    if (f.type_code == type_graphic) high = 16383;
    if (!has(j, "length") && length_default == 0) fail(where, "\"length\" is missing");
    f.length = static_cast<uint16_t>(get_int(j, "length", where, 1, high, length_default));
    if (f.length > high) fail(where, "\"length\" must be from 1 to " + std::to_string(high));

    if (is_numeric(f.type_code)) {
        f.decimals = static_cast<uint16_t>(get_int(j, "decimals", where, 0, f.length, have_base ? f.decimals : 0));
    } else {
        if (get_int(j, "decimals", where, 0, 63, 0) != 0) fail(where, "only numeric fields have decimal positions");
        f.decimals = 0;
    }

    if (has(j, "alternate_name")) {
        std::string alt = get_string(j, "alternate_name", where, true);
        f.alternate_name = alt.empty() ? std::string() : host_name(alt, where, "alternate name");
    }
    if (has(j, "usage")) {
        std::string usage = ascii_upper(get_string(j, "usage", where, true));
        if (usage.size() != 1 || usage[0] < 'A' || usage[0] > 'Z') fail(where, "\"usage\" must be one letter");
        f.usage = usage[0];
    }
    f.varying = get_bool(j, "varying", where, f.varying);
    if (f.varying && is_numeric(f.type_code)) fail(where, "a numeric field cannot be of varying length");
    f.allow_null = get_bool(j, "allow_null", where, f.allow_null);
    f.word100 = static_cast<uint16_t>(get_int(j, "word100", where, 0, 65535, f.word100));
    f.byte102 = static_cast<uint8_t>(get_int(j, "byte102", where, 0, 255, f.byte102));
    f.byte106 = static_cast<uint8_t>(get_int(j, "byte106", where, 0, 255, f.byte106));
}

field_description parse_field(const json& j, const std::string& where, file_kind kind, bool& explicit_in,
                              bool& explicit_out) {
    require_object(j, where);
    check_keys(j,
               {"name", "type", "type_code", "length", "decimals", "text", "alternate_name", "usage", "varying",
                "allow_null", "input_offset", "output_offset", "word100", "byte102", "byte106"},
               where);
    field_description f;
    f.name = host_name(get_string(j, "name", where, true), where, "field name");
    std::string at = where + " (" + f.name + ")";
    f.usage = kind == file_kind::printer ? 'O' : 'B';
    f.text = cut_text(get_string(j, "text", at, false), 50);
    read_field_attributes(j, f, at, false);
    explicit_in = has(j, "input_offset");
    explicit_out = has(j, "output_offset");
    f.input_offset = static_cast<int16_t>(get_int(j, "input_offset", at, -1, max_record_length - 1, -1));
    f.output_offset = static_cast<int16_t>(get_int(j, "output_offset", at, -1, max_record_length - 1, -1));
    return f;
}

key_description parse_key(const json& j, const format_description& format, const std::string& where) {
    key_description key;
    if (j.is_string()) {
        std::string name = host_name(j.get<std::string>(), where, "key name");
        auto it = std::find_if(format.fields.begin(), format.fields.end(),
                               [&](const field_description& f) { return f.name == name; });
        if (it == format.fields.end())
            fail(where, "key " + name + " is no field of the format; describe it as an object with its type and length");
        key.field = *it;
    } else {
        require_object(j, where);
        check_keys(j,
                   {"name", "descending", "sign", "force", "attribute", "type", "type_code", "length", "decimals",
                    "alternate_name", "usage", "varying", "allow_null", "word100", "byte102", "byte106"},
                   where);
        std::string name = host_name(get_string(j, "name", where, true), where, "key name");
        std::string at = where + " (" + name + ")";
        auto it = std::find_if(format.fields.begin(), format.fields.end(),
                               [&](const field_description& f) { return f.name == name; });
        bool have_base = it != format.fields.end();
        if (have_base) key.field = *it;
        key.field.name = name;
        read_field_attributes(j, key.field, at, have_base);

        uint16_t attributes = 0;
        if (get_bool(j, "descending", at, false)) attributes |= 0x8000;
        std::string sign = ascii_lower(get_string(j, "sign", at, false, "none"));
        if (sign == "absolute")
            attributes |= 0x2000;
        else if (sign == "signed")
            attributes |= 0x4000;
        else if (sign != "none")
            fail(at, "\"sign\" must be \"absolute\", \"signed\" or \"none\"");
        std::string force = ascii_lower(get_string(j, "force", at, false, "none"));
        if (force != "none" && sign != "none") fail(at, "a key with \"sign\" cannot also have \"force\"");
        if (force == "digit")
            attributes |= 0x0200;
        else if (force == "zone")
            attributes |= 0x0400;
        else if (force != "none")
            fail(at, "\"force\" must be \"digit\", \"zone\" or \"none\"");
        key.attributes = static_cast<uint16_t>(get_int(j, "attribute", at, 0, 65535, attributes));
    }
    key.field.text.clear();
    key.field.input_offset = -1;
    key.field.output_offset = -1;
    return key;
}

void lay_out(format_description& format, file_kind kind, const std::vector<std::pair<bool, bool>>& explicit_offsets,
             const std::string& where) {
    uint32_t in_pos = 0;
    uint32_t out_pos = 0;
    for (std::size_t i = 0; i < format.fields.size(); ++i) {
        field_description& f = format.fields[i];
        uint32_t bytes = field_bytes(f.type_code, f.length, f.varying);
        if (!explicit_offsets[i].first) f.input_offset = in_input_buffer(kind, f.usage) ? static_cast<int16_t>(in_pos) : -1;
        if (!explicit_offsets[i].second)
            f.output_offset = in_output_buffer(kind, f.usage) ? static_cast<int16_t>(out_pos) : -1;
        if (f.input_offset >= 0) in_pos = std::max<uint32_t>(in_pos, static_cast<uint32_t>(f.input_offset) + bytes);
        if (f.output_offset >= 0) out_pos = std::max<uint32_t>(out_pos, static_cast<uint32_t>(f.output_offset) + bytes);
        if (in_pos > max_record_length || out_pos > max_record_length)
            fail(where, "the record is longer than " + std::to_string(max_record_length) + " bytes at field " + f.name);
    }
    format.input_length = in_pos;
    format.output_length = out_pos;
}

// `indicator_fields`: the option indicators are fields of the record area
// (otherwise they live in an area of their own and are no fields).
format_description parse_format(const json& j, const std::string& where, file_kind kind, bool indicator_fields) {
    require_object(j, where);
    check_keys(j, {"name", "text", "kind", "start_line", "flag2", "value", "indicators", "fields", "keys"}, where);
    format_description format;
    format.name = host_name(get_string(j, "name", where, true), where, "format name");
    std::string at = where + " (" + format.name + ")";
    format.text = cut_text(get_string(j, "text", at, false), 50);
    if (has(j, "kind")) {
        if (kind != file_kind::display && kind != file_kind::communications)
            fail(at, "only the formats of display and communications files have a \"kind\"");
        format.kind = ascii_upper(get_string(j, "kind", at, true));
        if (format.kind.empty() || format.kind.size() > 10 || format.kind.find(' ') != std::string::npos)
            fail(at, "\"kind\" must be a word of 1 to 10 characters (RECORD, SFL, SFLCTL, SFLMSG, USRDFN)");
    }
    format.flag1 = get_bool(j, "start_line", at, false) ? 1 : 0;
    format.flag2 = static_cast<uint8_t>(get_int(j, "flag2", at, 0, 255, 0));
    format.value = static_cast<uint16_t>(get_int(j, "value", at, 0, 65535, 0));

    std::vector<std::pair<bool, bool>> explicit_offsets;
    std::set<std::string> names;
    if (has(j, "indicators")) {
        if (!device_kind(kind)) fail(at, "only device files have \"indicators\"");
        const json& list = j["indicators"];
        if (!list.is_array()) fail(at, "\"indicators\" must be a list such as [\"03\", \"12\"]");
        for (const json& item : list) {
            long long n = -1;
            if (item.is_number_integer()) n = item.get<long long>();
            if (item.is_string()) {
                std::string s = item.get<std::string>();
                if (s.size() == 2 && s[0] >= '0' && s[0] <= '9' && s[1] >= '0' && s[1] <= '9') n = std::stoi(s);
            }
            if (n < 1 || n > 99) fail(at, "an indicator must be 01 to 99");
            field_description f;
            f.name = std::string("*IN") + static_cast<char>('0' + n / 10) + static_cast<char>('0' + n % 10);
            if (!names.insert(f.name).second) fail(at, "indicator " + f.name.substr(3) + " is listed twice");
            if (!indicator_fields) continue;
            f.type_code = type_character;
            f.length = 1;
            f.usage = kind == file_kind::printer ? 'O' : 'B';
            format.fields.push_back(f);
            explicit_offsets.emplace_back(false, false);
        }
    }
    if (has(j, "fields")) {
        const json& list = j["fields"];
        if (!list.is_array()) fail(at, "\"fields\" must be a list");
        if (list.size() > max_fields) fail(at, "more than " + std::to_string(max_fields) + " fields");
        std::size_t i = 0;
        for (const json& item : list) {
            bool in = false, out = false;
            field_description f = parse_field(item, at + " fields[" + std::to_string(i++) + "]", kind, in, out);
            if (!names.insert(f.name).second) fail(at, "field " + f.name + " is described twice");
            format.fields.push_back(std::move(f));
            explicit_offsets.emplace_back(in, out);
        }
    }
    lay_out(format, kind, explicit_offsets, at);

    if (has(j, "keys")) {
        if (kind != file_kind::physical && kind != file_kind::logical)
            fail(at, "only physical and logical files have keys");
        const json& list = j["keys"];
        if (!list.is_array()) fail(at, "\"keys\" must be a list");
        if (list.size() > max_keys) fail(at, "more than " + std::to_string(max_keys) + " key fields");
        std::set<std::string> key_names;
        uint32_t key_length = 0;
        std::size_t i = 0;
        for (const json& item : list) {
            key_description key = parse_key(item, format, at + " keys[" + std::to_string(i++) + "]");
            if (!key_names.insert(key.field.name).second) fail(at, "key " + key.field.name + " is listed twice");
            key_length += field_bytes(key.field.type_code, key.field.length, key.field.varying);
            format.keys.push_back(std::move(key));
        }
        if (key_length > max_record_length) fail(at, "the key is longer than " + std::to_string(max_record_length) + " bytes");
        format.key_length = static_cast<uint16_t>(key_length);
    }
    return format;
}

void put_padded(std::string& record, std::size_t offset, std::string_view text, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) record[offset + i] = i < text.size() ? text[i] : ' ';
}

void put_u16(std::string& record, std::size_t offset, uint16_t value) { std::memcpy(&record[offset], &value, 2); }

// The field record's offsets 0-22, 74-79, 99-102 and 106, shared with the
// key-field record, written into the zero-filled record that begins at `at`.
void put_common(std::string& record, std::size_t at, const field_description& f) {
    put_padded(record, at + 0, f.name, 10);
    put_padded(record, at + 11, f.alternate_name, 10);
    record[at + 22] = f.usage;
    put_u16(record, at + 74, f.length);
    put_u16(record, at + 76, f.decimals);
    put_u16(record, at + 78, static_cast<uint16_t>(f.type_code));
    uint8_t flags = (f.varying ? 0x02 : 0) | (f.allow_null ? 0x04 : 0);
    record[at + 99] = static_cast<char>(flags);
    put_u16(record, at + 100, f.word100);
    record[at + 102] = static_cast<char>(f.byte102);
    record[at + 106] = static_cast<char>(f.byte106);
}

}  // namespace

uint32_t field_bytes(int16_t type_code, uint32_t length, bool varying) {
    uint32_t prefix = varying ? 2 : 0;
    switch (type_code) {
    case type_binary: return length <= 4 ? 2 : length <= 9 ? 4 : 8;
    case type_float: return length <= 9 ? 4 : 8;
    case type_packed: return length / 2 + 1;
    case type_graphic: return 2 * length + prefix;
    case static_cast<int16_t>(32773): return 2 * length + prefix;
    default: return length + prefix;
    }
}

bool json_depth_within(std::string_view text, int limit) {
    int depth = 0;
    bool in_string = false;
    bool escaped = false;
    for (char c : text) {
        if (in_string) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

file_description parse_description(std::string_view json_text, std::string_view file_name) {
    std::string where(file_name);
    if (!json_depth_within(json_text, max_json_depth))
        fail(where, "nested more than " + std::to_string(max_json_depth) + " levels deep");
    json_tree tree;  // freed without taking storage
    json& j = tree.value;
    try {
        j = json::parse(json_text.begin(), json_text.end());
    } catch (const json::exception& e) {
        fail(where, std::string("not valid JSON: ") + e.what());
    }
    require_object(j, where);
    check_keys(j, {"type", "text", "formats", "record_length", "indicators_in_record", "indicator_count"}, where);

    file_description d;
    std::string type = ascii_upper(get_string(j, "type", where, true));
    file_kind kind;
    if (type == "PF") {
        kind = file_kind::physical;
    } else if (type == "LF") {
        kind = file_kind::logical;
        d.attributes |= HRQ_ATTR_LOGICAL;
    } else if (type == "DSPF") {
        kind = file_kind::display;
        d.attributes |= HRQ_ATTR_DISPLAY;
    } else if (type == "PRTF") {
        kind = file_kind::printer;
        d.attributes |= HRQ_ATTR_PRINTER;
    } else if (type == "ICFF") {
        kind = file_kind::communications;
        d.attributes |= HRQ_ATTR_COMMUNICATIONS;
    } else {
        fail(where, "type \"" + type + "\" is unknown (PF, LF, DSPF, PRTF, ICFF)");
    }
    d.attribute = type;
    d.text = cut_text(get_string(j, "text", where, false), 50);

    if (!has(j, "formats")) fail(where, "\"formats\" is missing");
    const json& formats = j["formats"];
    if (!formats.is_array()) fail(where, "\"formats\" must be a list");
    if (formats.size() > max_formats) fail(where, "more than " + std::to_string(max_formats) + " formats");
    bool device = device_kind(kind);
    if (!device && (has(j, "record_length") || has(j, "indicators_in_record") || has(j, "indicator_count")))
        fail(where, "\"record_length\", \"indicators_in_record\" and \"indicator_count\" belong to device files");
    d.indicators_in_record = get_bool(j, "indicators_in_record", where, true) ? 'Y' : 'N';
    d.indicator_count = static_cast<uint32_t>(get_int(j, "indicator_count", where, 0, 99, 99));

    std::set<std::string> names;
    std::size_t i = 0;
    uint32_t longest = 0;
    for (const json& item : formats) {
        format_description format = parse_format(item, where + ": formats[" + std::to_string(i++) + "]", kind,
                                                 d.indicators_in_record == 'Y');
        if (!names.insert(format.name).second) fail(where, "format " + format.name + " is described twice");
        if (!format.keys.empty()) d.attributes |= HRQ_ATTR_KEYED;
        longest = std::max({longest, format.input_length, format.output_length});
        d.formats.push_back(std::move(format));
    }

    d.record_length =
        static_cast<uint16_t>(get_int(j, "record_length", where, 1, max_record_length, std::max<uint32_t>(longest, 1)));
    return d;
}

file_description load_description(const std::filesystem::path& path) {
    std::string where = path.filename().string();
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) fail(where, "cannot be read");
    if (size > max_description_size) fail(where, "is larger than 4 MB");
    std::ifstream in(path, std::ios::binary);
    if (!in) fail(where, "cannot be read");
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) fail(where, "cannot be read");
    return parse_description(text, where);
}

file_description source_file_description(std::string_view file_name) {
    file_description d;
    d.attribute = "PF-SRC";
    d.attributes = HRQ_ATTR_SOURCE_FILE;
    d.text = "Source file";
    format_description format;
    format.name = ascii_upper(file_name).substr(0, 10);
    auto add = [&](const char* name, int16_t type, uint16_t length, uint16_t decimals, int16_t offset) {
        field_description f;
        f.name = name;
        f.type_code = type;
        f.length = length;
        f.decimals = decimals;
        f.input_offset = offset;
        f.output_offset = offset;
        format.fields.push_back(f);
    };
    add("SRCSEQ", type_zoned, 6, 2, 0);
    add("SRCDAT", type_zoned, 6, 0, 6);
    add("SRCDTA", type_character, 80, 0, 12);
    format.input_length = format.output_length = 92;
    d.record_length = 92;
    d.formats.push_back(std::move(format));
    return d;
}

void append_format_record(std::string& out, const format_description& format) {
    out += format.name;
    out.push_back('\0');
    out += format.kind;
    out.push_back('\0');
    // From the kind's terminating NUL: flag, flag, 16-bit value, 6 unused
    // bytes, then the 50-character description.
    std::size_t at = out.size();
    out.resize(at + 60, '\0');
    out[at] = static_cast<char>(format.flag1);
    out[at + 1] = static_cast<char>(format.flag2);
    put_u16(out, at + 2, format.value);
    put_padded(out, at + 10, format.text, 50);
}

std::string encode_format_record(const format_description& format) {
    std::string record;
    append_format_record(record, format);
    return record;
}

void append_field_record(std::string& out, const field_description& f) {
    std::size_t at = out.size();
    out.resize(at + field_record_size, '\0');
    put_common(out, at, f);
    std::size_t n = std::min<std::size_t>(f.text.size(), 50);
    std::memcpy(&out[at + 23], f.text.data(), n);  // NUL-terminated by the zero fill
    put_u16(out, at + 80, static_cast<uint16_t>(f.input_offset));
    put_u16(out, at + 82, static_cast<uint16_t>(f.output_offset));
}

std::string encode_field_record(const field_description& f) {
    std::string record;
    append_field_record(record, f);
    return record;
}

void append_key_record(std::string& out, const key_description& key, const format_description& format) {
    std::size_t at = out.size();
    out.resize(at + field_record_size, '\0');
    put_common(out, at, key.field);
    put_u16(out, at + 80, static_cast<uint16_t>(format.keys.size()));
    put_u16(out, at + 82, format.key_length);
    put_u16(out, at + 96, key.attributes);
}

std::string encode_key_record(const key_description& key, const format_description& format) {
    std::string record;
    append_key_record(record, key, format);
    return record;
}

}  // namespace zelt::host

namespace zelt::host {

namespace {

file_kind kind_of_attribute(std::string_view attribute) {
    if (attribute == "LF") return file_kind::logical;
    if (attribute == "DSPF") return file_kind::display;
    if (attribute == "PRTF") return file_kind::printer;
    if (attribute == "ICFF") return file_kind::communications;
    return file_kind::physical;
}

// Text for a JSON string: UTF-8 as it is, anything else taken as ISO-8859-1.
std::string json_text(std::string_view bytes) {
    bool valid = true;
    for (std::size_t i = 0; i < bytes.size() && valid;) {
        auto c = static_cast<unsigned char>(bytes[i]);
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (n == 0 || i + n > bytes.size()) {
            valid = false;
            break;
        }
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) valid = false;
        i += n;
    }
    if (valid) return std::string(bytes);
    std::string out;
    for (char ch : bytes) {
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) {
            out.push_back(ch);
        } else {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

const char* type_word_of(int16_t code) {
    switch (code) {
    case type_binary: return "binary";
    case type_float: return "float";
    case type_zoned: return "zoned";
    case type_packed: return "packed";
    case type_character: return "char";
    case type_graphic: return "graphic";
    case type_hex: return "hex";
    case type_date: return "date";
    case type_time: return "time";
    case type_timestamp: return "timestamp";
    default: return nullptr;
    }
}

using ordered = nlohmann::ordered_json;

// One flat object on one line: {"name": "A", "type": "char"}.
std::string flat(const ordered& j) {
    if (!j.is_object()) return j.dump(-1, ' ', false, json::error_handler_t::replace);
    std::string out = "{";
    bool first = true;
    for (const auto& item : j.items()) {
        if (!first) out += ", ";
        first = false;
        out += ordered(item.key()).dump() + ": " + item.value().dump(-1, ' ', false, json::error_handler_t::replace);
    }
    return out + "}";
}

void put_type(ordered& j, const field_description& f) {
    if (const char* word = type_word_of(f.type_code))
        j["type"] = word;
    else
        j["type_code"] = f.type_code;
}

ordered field_json(const field_description& f, file_kind kind, bool explicit_in, bool explicit_out) {
    ordered j;
    j["name"] = f.name;
    put_type(j, f);
    j["length"] = f.length;
    if (is_numeric(f.type_code) && f.decimals != 0) j["decimals"] = f.decimals;
    if (!f.text.empty()) j["text"] = json_text(f.text);
    if (!f.alternate_name.empty()) j["alternate_name"] = f.alternate_name;
    if (f.usage != (kind == file_kind::printer ? 'O' : 'B')) j["usage"] = std::string(1, f.usage);
    if (f.varying) j["varying"] = true;
    if (f.allow_null) j["allow_null"] = true;
    if (explicit_in) j["input_offset"] = f.input_offset;
    if (explicit_out) j["output_offset"] = f.output_offset;
    if (f.word100 != 0) j["word100"] = f.word100;
    if (f.byte102 != 0) j["byte102"] = f.byte102;
    if (f.byte106 != 0) j["byte106"] = f.byte106;
    return j;
}

ordered key_json(const key_description& key, const format_description& format) {
    auto base = std::find_if(format.fields.begin(), format.fields.end(),
                             [&](const field_description& f) { return f.name == key.field.name; });
    bool same = false;
    if (base != format.fields.end()) {
        field_description expected = *base;
        expected.text.clear();
        expected.input_offset = -1;
        expected.output_offset = -1;
        same = expected == key.field;
    }
    uint16_t a = key.attributes;
    uint16_t sign = a & 0x6000;
    uint16_t force = a & 0x0600;
    bool simple = (a & ~0xE600u) == 0 && sign != 0x6000 && force != 0x0600 && (sign == 0 || force == 0);
    if (same && a == 0) return ordered(key.field.name);

    ordered j;
    j["name"] = key.field.name;
    if (simple) {
        if ((a & 0x8000) != 0) j["descending"] = true;
        if (sign == 0x2000) j["sign"] = "absolute";
        if (sign == 0x4000) j["sign"] = "signed";
        if (force == 0x0200) j["force"] = "digit";
        if (force == 0x0400) j["force"] = "zone";
    } else {
        j["attribute"] = a;
    }
    if (!same) {
        const field_description& f = key.field;
        put_type(j, f);
        j["length"] = f.length;
        j["decimals"] = is_numeric(f.type_code) ? f.decimals : 0;
        j["alternate_name"] = f.alternate_name;
        j["usage"] = std::string(1, f.usage);
        j["varying"] = f.varying;
        j["allow_null"] = f.allow_null;
        j["word100"] = f.word100;
        j["byte102"] = f.byte102;
        j["byte106"] = f.byte106;
    }
    return j;
}

std::string trim_right(std::string_view text) {
    std::size_t end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

uint16_t get_u16(std::string_view record, std::size_t at) {
    uint16_t v = 0;
    if (at + 2 <= record.size()) std::memcpy(&v, record.data() + at, 2);
    return v;
}

uint8_t get_u8(std::string_view record, std::size_t at) {
    return at < record.size() ? static_cast<uint8_t>(record[at]) : 0;
}

std::string get_text(std::string_view record, std::size_t at, std::size_t size) {
    if (at >= record.size()) return {};
    std::string_view part = record.substr(at, size);
    return std::string(part.substr(0, part.find('\0')));
}

field_description decode_common(std::string_view record) {
    field_description f;
    f.name = trim_right(get_text(record, 0, 10));
    f.alternate_name = trim_right(get_text(record, 11, 10));
    f.usage = record.size() > 22 ? record[22] : 'B';
    f.length = get_u16(record, 74);
    f.decimals = get_u16(record, 76);
    f.type_code = static_cast<int16_t>(get_u16(record, 78));
    uint8_t flags = get_u8(record, 99);
    f.varying = (flags & 0x02) != 0;
    f.allow_null = (flags & 0x04) != 0;
    f.word100 = get_u16(record, 100);
    f.byte102 = get_u8(record, 102);
    f.byte106 = get_u8(record, 106);
    return f;
}

}  // namespace

void lay_out_format(format_description& format, std::string_view attribute, const std::string& where) {
    std::vector<std::pair<bool, bool>> none(format.fields.size(), {false, false});
    lay_out(format, kind_of_attribute(attribute), none, where);
}

std::string description_to_json(const file_description& d) {
    std::string attribute = d.attribute == "PF-SRC" ? "PF" : d.attribute;
    file_kind kind = kind_of_attribute(attribute);
    bool device = device_kind(kind);
    ordered head;
    head["type"] = attribute;
    if (!d.text.empty()) head["text"] = json_text(d.text);

    std::string body;
    uint32_t longest = 0;
    for (std::size_t i = 0; i < d.formats.size(); ++i) {
        const format_description& f = d.formats[i];
        ordered fj;
        fj["name"] = f.name;
        if (!f.text.empty()) fj["text"] = json_text(f.text);
        if ((kind == file_kind::display || kind == file_kind::communications) && f.kind != "RECORD") fj["kind"] = f.kind;
        if ((f.flag1 & 1) != 0) fj["start_line"] = true;
        if (f.flag2 != 0) fj["flag2"] = f.flag2;
        if (f.value != 0) fj["value"] = f.value;
        body += "    {\n";
        bool first = true;
        for (const auto& item : fj.items()) {
            body += first ? "" : ",\n";
            first = false;
            body += "      " + ordered(item.key()).dump() + ": " + flat(item.value());
        }
        // The offsets a reader lays out by itself are left out.
        uint32_t in_pos = 0, out_pos = 0;
        if (!f.fields.empty()) {
            body += ",\n      \"fields\": [\n";
            for (std::size_t k = 0; k < f.fields.size(); ++k) {
                const field_description& field = f.fields[k];
                uint32_t bytes = field_bytes(field.type_code, field.length, field.varying);
                int16_t default_in = in_input_buffer(kind, field.usage) ? static_cast<int16_t>(in_pos) : -1;
                int16_t default_out = in_output_buffer(kind, field.usage) ? static_cast<int16_t>(out_pos) : -1;
                if (field.input_offset >= 0)
                    in_pos = std::max<uint32_t>(in_pos, static_cast<uint32_t>(field.input_offset) + bytes);
                if (field.output_offset >= 0)
                    out_pos = std::max<uint32_t>(out_pos, static_cast<uint32_t>(field.output_offset) + bytes);
                body += "        " +
                        flat(field_json(field, kind, field.input_offset != default_in,
                                        field.output_offset != default_out)) +
                        (k + 1 < f.fields.size() ? ",\n" : "\n");
            }
            body += "      ]";
        }
        longest = std::max({longest, in_pos, out_pos});
        if (!f.keys.empty() && !device) {
            body += ",\n      \"keys\": [\n";
            for (std::size_t k = 0; k < f.keys.size(); ++k)
                body += "        " + flat(key_json(f.keys[k], f)) + (k + 1 < f.keys.size() ? ",\n" : "\n");
            body += "      ]";
        }
        body += "\n    }";
        body += i + 1 < d.formats.size() ? ",\n" : "\n";
    }
    if (device) {
        if (d.record_length != std::max<uint32_t>(longest, 1)) head["record_length"] = d.record_length;
        if (d.indicators_in_record == 'N') head["indicators_in_record"] = false;
        if (d.indicator_count != 99) head["indicator_count"] = d.indicator_count;
    }

    std::string out = "{\n";
    for (const auto& item : head.items())
        out += "  " + ordered(item.key()).dump() + ": " + flat(item.value()) + ",\n";
    out += "  \"formats\": [";
    out += d.formats.empty() ? "]\n" : "\n" + body + "  ]\n";
    return out + "}\n";
}

format_description decode_format_record(std::string_view record) {
    format_description f;
    std::size_t name_end = record.find('\0');
    if (name_end == std::string_view::npos) name_end = record.size();
    f.name = trim_right(record.substr(0, name_end));
    std::size_t kind_at = std::min(name_end + 1, record.size());
    std::size_t kind_end = record.find('\0', kind_at);
    if (kind_end == std::string_view::npos) kind_end = record.size();
    f.kind = std::string(record.substr(kind_at, kind_end - kind_at));
    f.flag1 = get_u8(record, kind_end + 1);
    f.flag2 = get_u8(record, kind_end + 2);
    f.value = get_u16(record, kind_end + 3);
    f.text = trim_right(get_text(record, kind_end + 11, 50));
    return f;
}

field_description decode_field_record(std::string_view record) {
    field_description f = decode_common(record);
    f.text = get_text(record, 23, 51);
    f.input_offset = static_cast<int16_t>(get_u16(record, 80));
    f.output_offset = static_cast<int16_t>(get_u16(record, 82));
    return f;
}

key_description decode_key_record(std::string_view record, uint16_t& key_count, uint16_t& key_length) {
    key_description k;
    k.field = decode_common(record);
    k.field.input_offset = -1;
    k.field.output_offset = -1;
    key_count = get_u16(record, 80);
    key_length = get_u16(record, 82);
    k.attributes = get_u16(record, 96);
    return k;
}

}  // namespace zelt::host
