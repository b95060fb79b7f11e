// The verifier's side of the host boundary: the requests it sends to the
// host request library (external/hrq_link.h), the records it reads back,
// and the mapping of the library's return codes to the verifier's own
// statuses. Nothing here issues a message; the callers decide what a status
// means for them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zelt {

struct run_context;

// Statuses. The first group comes from the library's return codes
// (host_status); the second is the verifier's own.
inline constexpr int hs_ok = 0;
inline constexpr int hs_unreachable = 1;          // 32752, 32753
inline constexpr int hs_no_storage = 2;
inline constexpr int hs_no_context = 5;           // no retrieval context yet
inline constexpr int hs_self_include = 7;         // a member that includes itself (also 295)
inline constexpr int hs_object_not_found = 8;     // 291
inline constexpr int hs_format_not_found = 10;    // 287
inline constexpr int hs_end_of_data = 13;         // 260
inline constexpr int hs_member_warning = 14;      // member opened with a warning
inline constexpr int hs_wrong_object_type = 15;   // 294
inline constexpr int hs_member_not_found = 17;    // 290
inline constexpr int hs_library_not_found = 18;   // 292
inline constexpr int hs_not_device_file = 21;
inline constexpr int hs_edit_code_undefined = 22; // 497
inline constexpr int hs_edit_code_cannot_edit = 24; // 500
inline constexpr int hs_invalid = 90;             // any other code, or an invalid request form

// The attribute bits of an object check that the callers test.
inline constexpr uint32_t host_attr_device_file = 0x02000000u | 0x01000000u | 0x00200000u | 0x00800000u;
inline constexpr uint32_t host_attr_keyed = 0x00400000u;
inline constexpr uint32_t host_attr_member = 0x40000000u;

// Format kinds of a device file's record formats.
inline constexpr uint8_t fmt_kind_record = 0;
inline constexpr uint8_t fmt_kind_sfl = 1;
inline constexpr uint8_t fmt_kind_sflmsg = 2;
inline constexpr uint8_t fmt_kind_sflctl = 3;
inline constexpr uint8_t fmt_kind_usrdfn = 4;
inline constexpr uint8_t fmt_kind_other = 5;

// Internal field types.
inline constexpr uint8_t ft_binary = 0;
inline constexpr uint8_t ft_float_double = 1;  // floating point, usage "D"
inline constexpr uint8_t ft_float = 2;
inline constexpr uint8_t ft_zoned = 3;
inline constexpr uint8_t ft_packed = 4;
inline constexpr uint8_t ft_character = 5;
inline constexpr uint8_t ft_date = 8;
inline constexpr uint8_t ft_time = 9;
inline constexpr uint8_t ft_timestamp = 10;
inline constexpr uint8_t ft_graphic = 11;
inline constexpr uint8_t ft_unsupported = 12;

// One record format of a file, in the host's order.
struct record_format_node {
    std::string name;         // up to 10 characters
    uint8_t kind = 0;         // fmt_kind_*, only for device files (0 otherwise)
    uint8_t flag1 = 0;        // bit 0: the format's start line is set by the program (SLN)
    uint8_t flag2 = 0;
    std::string description;  // up to 50 characters
    uint16_t value = 0;
    uint32_t spare = 0;
};

// A field's text as the host gives it, at most 50 characters, held in
// place: a run reads thousands of them and keeps only the few it lists.
class host_field_text {
public:
    static constexpr std::size_t capacity = 50;
    host_field_text() = default;
    explicit host_field_text(std::string_view text) : size_(static_cast<uint8_t>(std::min(text.size(), capacity))) {
        std::copy_n(text.data(), size_, chars_);
    }
    std::string_view view() const { return {chars_, size_}; }
    bool empty() const { return size_ == 0; }
    friend bool operator==(const host_field_text& a, std::string_view b) { return a.view() == b; }

private:
    char chars_[capacity]{};
    uint8_t size_ = 0;
};

// One field (or key field) of a record format.
struct field_node {
    std::string name;          // up to 10 characters
    std::string second_name;
    char usage = ' ';
    uint16_t length = 0;       // digits or characters, adjusted (graphic doubled, +2 when variable length)
    uint16_t decimals = 0;
    uint8_t internal_type = ft_unsupported;
    uint8_t byte106 = 0;
    bool key_node = false;
    host_field_text description;    // empty in key nodes
    int16_t output_offset = -1;  // 0-based, -1 when not in the output buffer
    int16_t input_offset = -1;   // likewise for the input buffer
    bool not_null = true;        // the field does not allow null values
    bool fixed_length = true;
    uint16_t carried_word = 0;   // record offset 100
    uint8_t carried_byte = 0;    // record offset 102
    // Key nodes: the format's number of key fields, its key length in bytes
    // and the key attribute word; 0 in field nodes.
    uint16_t key_count = 0;
    uint16_t key_length = 0;
    uint16_t key_attributes = 0;
};

// The answer for a printer or display file.
struct device_info {
    uint16_t record_length = 0;
    char indicators_in_record = 'N';  // 'Y' or 'N'
    uint32_t indicator_count = 0;     // with 'Y'
};

// The library's return code as a status.
int host_status(uint16_t return_code);

// The cache bits every request carries: 0x00 without CACHE, 0x10 with CACHE
// alone, 0x90 with CACHE and REFRESH.
uint16_t host_cache_bits(const run_context& rc);

// Makes the run's retrieval context for the source LIB/FILE(MEMBER) and sets
// the prepared flag.
int host_prepare(run_context& rc, std::string_view library, std::string_view file, std::string_view member);

// Asks the library for its default system: true with the first word of the
// answer in `system_name`; false with an empty name.
bool host_alias(run_context& rc, std::string& system_name);

// Form 1 checks the library alone, form 2 LIB/OBJECT(*), form 3
// LIB/OBJECT(MEMBER). Success: the attribute flags, and the library that
// holds the object in `library`.
int host_check_object(run_context& rc, std::string_view system, std::string& library, std::string_view object,
                      std::string_view member, int form, uint32_t& flags);

// The record length and indicator attribute of a printer or display file;
// hs_not_device_file for any other object.
int host_device_info(run_context& rc, std::string_view system, std::string_view library, std::string_view file,
                     device_info& info);

// The record formats of a file. Success: the library that holds the file in
// `library`. A failed request leaves the list empty.
int host_record_formats(run_context& rc, std::string_view system, std::string& library, std::string_view file,
                        std::vector<record_format_node>& formats);

// The fields of one record format, and its key fields when the file is
// keyed. `library` as for host_record_formats; a failed request leaves both
// lists empty.
int host_field_list(run_context& rc, std::string_view system, std::string& library, std::string_view file,
                    std::string_view format, std::vector<field_node>& fields, std::vector<field_node>& keys);

// /COPY members. Open: status 0 or 14 with the member's records buffered in
// the retrieval context (its timestamp and, when the host has one, its
// workstation path there too); a "*LIBL" library comes back resolved.
int host_open_member(run_context& rc, std::string_view system, std::string& library, std::string_view file,
                     std::string_view member, std::string_view source_name);
// The next record of the open member: 0, or hs_end_of_data.
int host_read_member_line(run_context& rc, std::string& line);
void host_close_member(run_context& rc);

// The host's answer for an edit word (its edited length for a user-defined
// edit code).
int host_edit_word(run_context& rc, std::string_view system, std::string_view edit_word, uint16_t& result);

// The sort sequence table request (HrqRSST, format RSST0100): the sort
// sequence, its library and the language, each blank-padded to 10, and the
// request's word (0, or 65535 for the fallback request). Answers the
// library's return code itself, not a status (the caller tells a refusal,
// an unreachable host and exhausted storage apart); `answer` receives the
// 320-byte answer area. Without a host request library the host cannot be
// reached.
inline constexpr std::size_t sort_sequence_answer_size = 320;
uint16_t host_sort_sequence(run_context& rc, std::string_view sequence, std::string_view library,
                            std::string_view language, int32_t word, unsigned char* answer);

// Translates `length` bytes: direction 0 workstation to host code page, 1
// host to workstation. `source` and `target` may be the same buffer. With
// CACHE on the text is copied unchanged (true); without a translation
// control block it is copied unchanged (false).
bool host_translate(run_context& rc, const char* source, char* target, std::size_t length, int direction);

// Closes the handle of the latest open request and the member's handle
// (end-of-run clean-up); harmless when none is open.
void host_close_current(run_context& rc);

}  // namespace zelt
