// The verifier's view of the record formats of externally described files:
// one field descriptor per host field, the key list of a format, and the
// flag bits the file checks and relational diagnostics read.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "external/host_boundary.hpp"

namespace zelt {

struct run_context;
struct dict_entry;
struct options_state;

// Data class of a descriptor (the dtatype codes of a FIELD).
inline constexpr uint8_t fd_class_numeric = 1;
inline constexpr uint8_t fd_class_character = 2;

// External data format of a descriptor.
inline constexpr uint8_t xf_zoned = 0;  // zoned numeric, or fixed-length character
inline constexpr uint8_t xf_packed = 1;
inline constexpr uint8_t xf_binary = 2;
inline constexpr uint8_t xf_float = 6;
inline constexpr uint8_t xf_varchar = 8;
inline constexpr uint8_t xf_date = 9;
inline constexpr uint8_t xf_time = 10;
inline constexpr uint8_t xf_timestamp = 11;
inline constexpr uint8_t xf_graphic = 12;
inline constexpr uint8_t xf_vargraphic = 13;

// Bits of a format's second flag byte (record_body::ext_flags): bit 0 says
// the key cannot be used, the others name the kind of field the verifier
// cannot handle under the run's options.
inline constexpr uint8_t rf_key_not_usable = 0x01;
inline constexpr uint8_t rf_float = 0x02;
inline constexpr uint8_t rf_date = 0x04;
inline constexpr uint8_t rf_time = 0x08;
inline constexpr uint8_t rf_timestamp = 0x10;
inline constexpr uint8_t rf_varchar = 0x20;
inline constexpr uint8_t rf_graphic = 0x40;
inline constexpr uint8_t rf_vargraphic = 0x80;
inline constexpr uint8_t rf_unusable_kinds = 0xFE;

// One host field of a format. Made zero-filled; lives as long as the
// dictionary.
struct field_descriptor {
    field_descriptor* next = nullptr;  // next field of the same list, in the host's order
    std::string name;                  // up to 10 characters
    std::string second_name;
    std::string_view description;      // in the run's dictionary storage
    bool has_description = false;      // false when the host gave none
    uint8_t cls = 0;                   // fd_class_*
    int32_t output_end = 0;            // last position in the output buffer, 0 when not in it
    int32_t input_end = 0;             // likewise for the input buffer
    int32_t length = 0;                // digits or characters
    uint8_t decimals = 0;
    uint8_t ext_format = 0;            // xf_*
    uint8_t null_capable = 0;
    uint8_t unsupported = 0;
    uintptr_t output_words[4] = {};    // for the output specifications
};

// One key field of a format, in the host's key order.
struct key_field {
    key_field* next = nullptr;
    field_descriptor* field = nullptr;
    bool descending = false;
    uint8_t sign = 0;   // 0 none, 1 absolute value, 2 signed
    uint8_t force = 0;  // only without sign handling: 0 none, 1 zone force, 2 digit force
};

// How a host field appears to the verifier.
struct field_mapping {
    bool made = false;     // false: the type makes no descriptor
    uint8_t cls = 0;
    uint8_t ext_format = 0;
    int32_t bytes = 0;     // bytes in the buffer
    bool unsupported = false;
    uint8_t record_bit = 0;  // the rf_* bit an unsupported field sets (0 for none)
};

// The class, external format, bytes and unsupported flag of a field node
// under the run's options (VARCHAR, DATETIME, GRAPHIC). `for_data_structure`
// accepts floating-point fields, which record formats refuse.
field_mapping map_field_type(const field_node& node, const options_state& opt, bool for_data_structure);

// A new descriptor of a host field node mapped as `m` (the node's texts
// move over: it is not looked at again).
field_descriptor* make_field_descriptor(run_context& rc, field_node& node, const field_mapping& m);

// Bytes a key field of this descriptor takes in the key.
int32_t key_bytes(const field_descriptor& d);

// The field and key lists of a RECORD entry (null when none).
field_descriptor* format_fields(const dict_entry& record);
key_field* format_keys(const dict_entry& record);

// Builds the field list and key list of a record format of an externally
// described file and sets the format's and the file's flags. `format` is the
// host's format record, whose name is asked for even when the program
// renames the format. A failed request leaves the lists empty.
void extract_format_fields(run_context& rc, dict_entry& file, dict_entry& record, const record_format_node& format);

// The descriptor of a key field: the field of the same name when its
// attributes agree, else a new descriptor outside the list.
field_descriptor* find_key_descriptor(run_context& rc, field_descriptor* fields, const field_node& key);

// For a file whose keys come from the host (record address type K): its
// key length and key starting position from the first usable format.
void set_external_key_position(dict_entry& file);

}  // namespace zelt
