// Descriptions of file objects on the local host: the JSON description
// file a user writes, read into records of formats, fields and keys, and
// those records encoded the way the host request library answers them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zelt::host {

// A description that cannot be used; the text says where and why.
class description_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Host data-type codes of the field record.
inline constexpr int16_t type_binary = 0;
inline constexpr int16_t type_float = 1;
inline constexpr int16_t type_zoned = 2;
inline constexpr int16_t type_packed = 3;
inline constexpr int16_t type_character = 4;
inline constexpr int16_t type_graphic = 5;
inline constexpr int16_t type_hex = 6;
inline constexpr int16_t type_date = 11;
inline constexpr int16_t type_time = 12;
inline constexpr int16_t type_timestamp = 13;

struct field_description {
    std::string name;            // upper case, up to 10 characters
    std::string alternate_name;  // the second name, may be empty
    std::string text;            // up to 50 characters
    char usage = 'B';
    int16_t type_code = type_character;
    uint16_t length = 0;         // digits or characters, as described
    uint16_t decimals = 0;
    int16_t input_offset = -1;   // 0-based, -1 when not in the input buffer
    int16_t output_offset = -1;
    bool varying = false;
    bool allow_null = false;
    uint16_t word100 = 0;        // values carried through unchanged
    uint8_t byte102 = 0;
    uint8_t byte106 = 0;

    bool operator==(const field_description&) const = default;
};

struct key_description {
    field_description field;
    uint16_t attributes = 0;  // 0x8000 descending, 0x2000 absolute value, 0x4000 signed, 0x0200 digit, 0x0400 zone

    bool operator==(const key_description&) const = default;
};

struct format_description {
    std::string name;
    std::string kind = "RECORD";
    std::string text;
    uint8_t flag1 = 0;  // bit 0: the start line is set by the program
    uint8_t flag2 = 0;
    uint16_t value = 0;
    std::vector<field_description> fields;
    std::vector<key_description> keys;
    uint16_t key_length = 0;  // bytes of all key fields
    uint32_t input_length = 0;
    uint32_t output_length = 0;

    bool operator==(const format_description&) const = default;
};

struct file_description {
    std::string attribute;  // "PF", "LF", "DSPF", "PRTF", "ICFF", "PF-SRC"
    std::string text;
    uint32_t attributes = 0;  // HRQ_ATTR_* bits
    std::vector<format_description> formats;
    uint16_t record_length = 0;
    char indicators_in_record = 'Y';
    uint32_t indicator_count = 99;

    bool operator==(const file_description&) const = default;
};

// Bytes a field takes in a record buffer.
uint32_t field_bytes(int16_t type_code, uint32_t length, bool varying);

// Reads a description from its JSON text. `file_name` names the text in
// messages. Throws description_error.
file_description parse_description(std::string_view json_text, std::string_view file_name);
// Reads a description file (at most 4 MB); messages name the file. Throws
// description_error.
file_description load_description(const std::filesystem::path& path);
// The description a source file (a folder of members) has as a file.
file_description source_file_description(std::string_view file_name);

// The answer records.
inline constexpr std::size_t field_record_size = 107;  // a field or key field record
std::string encode_format_record(const format_description& format);
std::string encode_field_record(const field_description& field);
std::string encode_key_record(const key_description& key, const format_description& format);
// The same records added at the end of `out`.
void append_format_record(std::string& out, const format_description& format);
void append_field_record(std::string& out, const field_description& field);
void append_key_record(std::string& out, const key_description& key, const format_description& format);

// Gives every field of a format its buffer offsets the way a description
// that names no offsets is laid out (one after the other in each buffer the
// field's usage puts it in, for the file's `attribute`: "PF", "LF", "DSPF",
// "PRTF", "ICFF"), and sets the format's buffer lengths. Throws
// description_error (prefixed with `where`) when a buffer grows too long.
void lay_out_format(format_description& format, std::string_view attribute, const std::string& where);

// The description in the JSON description format, so that reading the text
// back gives the same description. Offsets are written only where they
// differ from the laid-out ones; texts that are not UTF-8 are taken as
// ISO-8859-1.
std::string description_to_json(const file_description& d);

// The answer records read back: the inverses of the encoders above. A key
// record also answers its format's number of key fields and key length.
format_description decode_format_record(std::string_view record);
field_description decode_field_record(std::string_view record);
key_description decode_key_record(std::string_view record, uint16_t& key_count, uint16_t& key_length);

// True when JSON text nests no deeper than `limit` (the parser is then safe
// from unbounded nesting).
bool json_depth_within(std::string_view text, int limit);

}  // namespace zelt::host
