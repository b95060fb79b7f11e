#include "external/host_boundary.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "driver/run_context.hpp"
#include "driver/run_control.hpp"
#include "external/hrq_link.h"
#include "util/text.hpp"

namespace zelt {

namespace {

// A member's records are kept in at most ten buffers of 64000 bytes; each
// record costs its length plus one terminator byte.
constexpr std::size_t member_buffer_capacity = 10 * 64000;

constexpr uint16_t request_file[4] = {1, 1, HRQ_CHECK_FILE, 1};
constexpr uint16_t request_member[4] = {1, 1, HRQ_CHECK_MEMBER, 0};

const HrqLink* link_of(const run_context& rc) { return rc.drv.host; }

// A library that ran out of storage has run the process out of it too: the
// run ends as out of storage (message 36, result 7), not as a host failure.
uint16_t checked(uint16_t code) {
    if (code == HRQ_RC_NO_STORAGE) throw std::bad_alloc();
    return code;
}

// A fixed field of the answer: up to `size` bytes, ending at the first NUL,
// trailing blanks removed.
std::string fixed_text(const char* field, std::size_t size) {
    std::size_t n = 0;
    while (n < size && field[n] != '\0') ++n;
    while (n > 0 && field[n - 1] == ' ') --n;
    return std::string(field, n);
}

std::string padded(std::string_view text, std::size_t size) {
    std::string out(text.substr(0, size));
    out.resize(size, ' ');
    return out;
}

bool same_handle(const HrqHandle& a, const HrqHandle& b) {
    return a.kind != HRQ_HANDLE_NONE && a.kind == b.kind && a.id == b.id;
}

void close_handle(run_context& rc, HrqHandle& handle) {
    if (handle.kind == HRQ_HANDLE_NONE) return;
    HrqHandle closing = handle;
    handle = HrqHandle{};
    const HrqLink* link = link_of(rc);
    if (link != nullptr && link->HrqClose != nullptr) link->HrqClose(link->session, &closing);
}

// Closes the slot's handle and forgets it wherever else it is kept.
void close_slot(run_context& rc) {
    if (rc.ext.context && same_handle(rc.ext.context->handle, rc.ext.slot)) rc.ext.context->handle = HrqHandle{};
    close_handle(rc, rc.ext.slot);
}

// One record from a handle. A handle of kind 18 stands for an editor view:
// each line of it is the next record, and the end of the view the end of
// data.
uint16_t read_record(run_context& rc, HrqHandle& handle, unsigned char* buffer, uint16_t size, uint16_t& length) {
    length = 0;
    if (handle.kind == HRQ_HANDLE_EDITOR_VIEW) {
        auto* line = static_cast<EditLine*>(handle.line);
        if (line == nullptr || rc.drv.edit.query_text == nullptr) return HRQ_RC_END_OF_DATA;
        uint16_t n = 0;
        const char* text = nullptr;
        rc.drv.edit.query_text(static_cast<EditContext*>(handle.view), line, &n, &text);
        if (text == nullptr) n = 0;
        length = std::min(n, size);
        if (length > 0) std::memcpy(buffer, text, length);
        handle.line = line->next;
        return HRQ_RC_OK;
    }
    const HrqLink* link = link_of(rc);
    if (link == nullptr || link->HrqRead == nullptr) return HRQ_RC_END_OF_DATA;
    uint16_t code = checked(link->HrqRead(link->session, &handle, buffer, size, &length));
    if (length > size) length = size;  // never trust a length beyond the buffer
    return code;
}

uint16_t open_request(run_context& rc, std::string_view system, uint32_t flags, const std::string& text) {
    const HrqLink* link = link_of(rc);
    if (link == nullptr || link->HrqOpen == nullptr) return HRQ_RC_OBJECT_NOT_FOUND;
    close_slot(rc);  // a request still open here was abandoned by an earlier failure
    HrqHandle handle{};
    std::string sys(system);
    uint16_t code = checked(link->HrqOpen(link->session, sys.c_str(), HRQ_OPEN_DESCRIPTION, flags, text.c_str(), &handle));
    if (code == HRQ_RC_OK || code == HRQ_RC_PARTIAL) {
        rc.ext.slot = handle;
        return HRQ_RC_OK;
    }
    // A refused open that still handed out a handle is closed at once.
    close_handle(rc, handle);
    return code;
}

// Bytes of a record read with a bounded length; bytes past the end read as 0.
struct record_view {
    const unsigned char* data;
    std::size_t length;
    unsigned char at(std::size_t i) const { return i < length ? data[i] : 0; }
    uint16_t u16(std::size_t i) const {
        unsigned char b[2] = {at(i), at(i + 1)};
        uint16_t v;
        std::memcpy(&v, b, 2);
        return v;
    }
    int16_t s16(std::size_t i) const { return static_cast<int16_t>(u16(i)); }
    // Text from `i`, at most `size` bytes, ending at the first NUL, trailing
    // blanks removed.
    std::string_view text_view(std::size_t i, std::size_t size) const {
        std::size_t n = 0;
        while (n < size && at(i + n) != 0) ++n;
        while (n > 0 && at(i + n - 1) == ' ') --n;
        // Bytes past the end read as NUL, so the text lies within the record.
        return n == 0 ? std::string_view() : std::string_view(reinterpret_cast<const char*>(data + i), n);
    }
    std::string text(std::size_t i, std::size_t size) const { return std::string(text_view(i, size)); }
};

uint8_t decode_format_kind(std::string_view kind) {
    if (kind == "SFLMSG") return fmt_kind_sflmsg;
    if (kind == "SFLCTL") return fmt_kind_sflctl;
    if (kind.substr(0, 3) == "SFL") return fmt_kind_sfl;
    if (kind == "RECORD") return fmt_kind_record;
    if (kind == "USRDFN") return fmt_kind_usrdfn;
    return fmt_kind_other;
}

record_format_node parse_format_record(const record_view& r, bool device_file) {
    record_format_node node;
    std::size_t name_end = 0;
    while (name_end < r.length && r.at(name_end) != 0) ++name_end;
    node.name = r.text(0, std::min<std::size_t>(name_end, 10));
    std::size_t kind_start = name_end + 1;
    std::size_t kind_end = kind_start;
    while (kind_end < r.length && r.at(kind_end) != 0) ++kind_end;
    std::string kind = r.text(kind_start, kind_end - kind_start);
    node.kind = device_file ? decode_format_kind(kind) : fmt_kind_record;
    // Offsets from here on count from the kind text's terminating NUL.
    node.flag1 = r.at(kind_end + 1);
    node.flag2 = r.at(kind_end + 2);
    node.value = r.u16(kind_end + 3);
    node.description = r.text(kind_end + 11, 50);
    return node;
}

uint8_t internal_type(int16_t host_type, char usage) {
    switch (static_cast<uint16_t>(host_type)) {
    case 0: return ft_binary;
    case 1: return usage == 'D' ? ft_float_double : ft_float;
    case 2: return ft_zoned;
    case 3: return ft_packed;
    case 4: case 6: case 32772: case 32774: return ft_character;
    case 5: case 32773: return ft_graphic;
    case 11: return ft_date;
    case 12: return ft_time;
    case 13: return ft_timestamp;
    default: return ft_unsupported;  // 7 to 10 and anything unknown
    }
}

// The values a field record and a key-field record share.
field_node parse_common(const record_view& r) {
    field_node node;
    node.name = r.text(0, 10);
    node.second_name = r.text(11, 10);
    node.usage = r.at(22) != 0 ? static_cast<char>(r.at(22)) : ' ';
    node.length = r.u16(74);
    node.decimals = r.u16(76);
    node.internal_type = internal_type(r.s16(78), node.usage);
    uint8_t attributes = r.at(99);
    node.fixed_length = (attributes & 0x02) == 0;
    node.not_null = (attributes & 0x04) == 0;
    node.carried_word = r.u16(100);
    node.carried_byte = r.at(102);
    node.byte106 = r.at(106);
    if (node.internal_type == ft_graphic) node.length = static_cast<uint16_t>(node.length * 2);
    if (!node.fixed_length) node.length = static_cast<uint16_t>(node.length + 2);  // the length prefix
    return node;
}

field_node parse_field_record(const record_view& r) {
    field_node node = parse_common(r);
    node.description = host_field_text(r.text_view(23, 50));
    node.input_offset = r.s16(80);
    node.output_offset = r.s16(82);
    return node;
}

field_node parse_key_record(const record_view& r) {
    field_node node = parse_common(r);
    node.key_node = true;
    node.input_offset = -1;
    node.output_offset = -1;
    node.key_count = r.u16(80);
    node.key_length = r.u16(82);
    node.key_attributes = r.u16(96);
    return node;
}

// The first steps of the format and field requests: a context, a usable
// connection, and the file itself. `usable` false means: answer 0 without
// data.
int check_file_for_request(run_context& rc, std::string_view system, std::string& library, std::string_view file,
                           uint32_t& flags, bool& usable) {
    usable = false;
    if (!rc.ext.context) return hs_no_context;
    if (rc.ext.context->connection != nullptr && rc.ext.context->connection->unusable) return hs_ok;
    int status = host_check_object(rc, system, library, file, "", 2, flags);
    usable = status == hs_ok;
    return status;
}

std::string format_timestamp(const HrqMemberInfo& info) {
    char text[32];
    std::snprintf(text, sizeof text, "%4.4d%2.2d%2.2d%2.2d%2.2d%2.2d", std::min<int>(info.year, 9999),
                  std::min<int>(info.month, 99), std::min<int>(info.day, 99), std::min<int>(info.hour, 99),
                  std::min<int>(info.minute, 99), std::min<int>(info.second, 99));
    return text;
}

bool same_workstation_file(const std::string& a, std::string_view b) {
    if (a.empty() || b.empty()) return false;
    std::error_code ec;
    bool same = std::filesystem::equivalent(std::filesystem::path(a), std::filesystem::path(std::string(b)), ec);
    return !ec && same;
}

void release_member(retrieval_context& ctx) {
    ctx.records.clear();
    ctx.records.shrink_to_fit();
    ctx.buffered_bytes = 0;
    ctx.position = 0;
    ctx.state = 0;
}

}  // namespace

int host_status(uint16_t return_code) {
    switch (return_code) {
    case 0: return 0;
    case 260: return 13;
    case 287: return 10;
    case 288: return 20;
    case 290: return 17;
    case 291: return 8;
    case 292: return 18;
    case 32752: case 32753: return 1;
    case 294: return 15;
    case 295: return 7;
    case 298: return 16;
    case 454: return 12;
    case 473: return 11;
    case 497: return 22;
    case 498: return 25;
    case 499: return 23;
    case 500: return 24;
    default: return hs_invalid;
    }
}

uint16_t host_cache_bits(const run_context& rc) {
    if (!rc.opt.cache) return 0x00;
    return rc.opt.refresh ? HRQ_CACHE_LOCAL | HRQ_CACHE_REFRESH : HRQ_CACHE_LOCAL;
}

int host_prepare(run_context& rc, std::string_view library, std::string_view file, std::string_view member) {
    alloc_poll(rc);
    retrieval_context ctx;
    ctx.object_path.reserve(library.size() + file.size() + member.size() + 3);
    ctx.object_path.append(library).append("/").append(file).append("(").append(member).append(")");
    ctx.member_name = std::string(member);
    ctx.connection = &rc.ext.connection;
    rc.ext.context = std::move(ctx);
    rc.ext.prepared = true;
    return hs_ok;
}

bool host_alias(run_context& rc, std::string& system_name) {
    system_name.clear();
    const HrqLink* link = link_of(rc);
    if (link == nullptr || link->HrqAlias == nullptr) return false;
    std::array<char, HRQ_ALIAS_TEXT_SIZE + 1> text{};
    uint16_t flags = static_cast<uint16_t>(HRQ_ALIAS_DEFAULT_SYSTEM + host_cache_bits(rc));
    if (link->HrqAlias(link->session, "", flags, text.data()) == 0) return false;
    text.back() = '\0';
    std::string_view answer(text.data());
    std::size_t first = answer.find_first_not_of(' ');
    if (first == std::string_view::npos) return false;
    std::size_t end = answer.find(' ', first);
    system_name = std::string(answer.substr(first, end == std::string_view::npos ? end : end - first));
    return true;
}

int host_check_object(run_context& rc, std::string_view system, std::string& library, std::string_view object,
                      std::string_view member, int form, uint32_t& flags) {
    std::string path(library);
    const uint16_t* request = request_file;
    switch (form) {
    case 1: break;
    case 2: path.append("/").append(object).append("(*)"); break;
    case 3:
        path.append("/").append(object).append("(").append(member).append(")");
        request = request_member;
        break;
    default: return hs_invalid;
    }
    const HrqLink* link = link_of(rc);
    if (link == nullptr || link->HrqCheckObject == nullptr)
        return host_status(form == 1 ? HRQ_RC_LIBRARY_NOT_FOUND : HRQ_RC_OBJECT_NOT_FOUND);
    HrqObjectInfo info{};
    std::string sys(system);
    uint16_t code = checked(link->HrqCheckObject(link->session, sys.c_str(), path.c_str(), request, &info,
                                                 host_cache_bits(rc)));
    if (code != HRQ_RC_OK) return host_status(code);
    flags = info.attributes;
    library = fixed_text(info.library, sizeof info.library);
    return hs_ok;
}

int host_device_info(run_context& rc, std::string_view system, std::string_view library, std::string_view file,
                     device_info& info) {
    info = device_info{};
    std::string resolved(library);
    uint32_t flags = 0;
    int status = host_check_object(rc, system, resolved, file, "", 2, flags);
    if (status != hs_ok) return status;
    if ((flags & host_attr_device_file) == 0) return hs_not_device_file;
    const HrqLink* link = link_of(rc);
    if (link == nullptr || link->HrqDeviceFileInfo == nullptr) return host_status(HRQ_RC_OBJECT_NOT_FOUND);
    std::string name = padded(file, 10) + padded(resolved, 10);
    HrqDeviceInfo answer{};
    std::string sys(system);
    uint16_t code = checked(link->HrqDeviceFileInfo(link->session, sys.c_str(), name.c_str(), &answer, host_cache_bits(rc)));
    if (code != HRQ_RC_OK) return host_status(code);
    info.record_length = answer.record_length;
    info.indicators_in_record = answer.indicators_in_record == 'Y' ? 'Y' : 'N';
    info.indicator_count = answer.indicator_count;
    return hs_ok;
}

int host_record_formats(run_context& rc, std::string_view system, std::string& library, std::string_view file,
                        std::vector<record_format_node>& formats) {
    formats.clear();
    std::string resolved(library);
    uint32_t flags = 0;
    bool usable = false;
    int status = check_file_for_request(rc, system, resolved, file, flags, usable);
    if (!usable) return status;
    bool device_file = (flags & host_attr_device_file) != 0;

    std::string text = resolved + "/" + std::string(file) + (device_file ? " RCDNAME(**********)" : " RCDNAME(*)");
    uint16_t code = open_request(rc, system, HRQ_OPEN_FORMATS + host_cache_bits(rc), text);
    if (code != HRQ_RC_OK) return host_status(code);

    std::array<unsigned char, HRQ_FORMAT_RECORD_SIZE> buffer;
    for (;;) {
        buffer.fill(0);
        uint16_t length = 0;
        code = read_record(rc, rc.ext.slot, buffer.data(), HRQ_FORMAT_RECORD_SIZE, length);
        if (code != HRQ_RC_OK) break;
        alloc_poll(rc);
        formats.push_back(parse_format_record(record_view{buffer.data(), length}, device_file));
    }
    status = code == HRQ_RC_END_OF_DATA ? hs_ok : host_status(code);
    close_slot(rc);
    if (status != hs_ok) {
        formats.clear();  // a failed request leaves no formats
        return status;
    }
    library = resolved;
    return status;
}

int host_field_list(run_context& rc, std::string_view system, std::string& library, std::string_view file,
                    std::string_view format, std::vector<field_node>& fields, std::vector<field_node>& keys) {
    fields.clear();
    keys.clear();
    std::string resolved(library);
    uint32_t flags = 0;
    bool usable = false;
    int status = check_file_for_request(rc, system, resolved, file, flags, usable);
    if (!usable) return status;
    bool device_file = (flags & host_attr_device_file) != 0;
    std::string head = resolved + "/" + std::string(file) + " RCDNAME(" + std::string(format) + ")";

    uint16_t code = open_request(rc, system, HRQ_OPEN_FIELDS + host_cache_bits(rc),
                                 head + (device_file ? " FLDNAME(**********)" : " FLDNAME(*)"));
    if (code != HRQ_RC_OK) return host_status(code);
    std::array<unsigned char, HRQ_FIELD_RECORD_SIZE> buffer;
    for (;;) {
        buffer.fill(0);
        uint16_t length = 0;
        code = read_record(rc, rc.ext.slot, buffer.data(), HRQ_FIELD_RECORD_SIZE, length);
        record_view record{buffer.data(), length};
        if (code == HRQ_RC_CONTINUED) {
            // A continued record carries its markers; both 0 ends the list.
            if (record.u16(84) == 0 && record.u16(86) == 0) {
                code = HRQ_RC_END_OF_DATA;
                break;
            }
        } else if (code != HRQ_RC_OK) {
            break;
        }
        field_node node = parse_field_record(record);
        if (!fields.empty() && fields.back().name == node.name) {
            // A field delivered in pieces: the pieces' lengths add up.
            fields.back().length = static_cast<uint16_t>(fields.back().length + record.u16(74));
            continue;
        }
        alloc_poll(rc);
        fields.push_back(std::move(node));
    }
    status = code == HRQ_RC_END_OF_DATA ? hs_ok : host_status(code);
    close_slot(rc);
    if (status != hs_ok) {
        fields.clear();  // a failed request leaves the format without fields
        return status;
    }

    if ((flags & host_attr_keyed) != 0) {
        code = open_request(rc, system, HRQ_OPEN_FIELDS + host_cache_bits(rc), head + " FLDNAME(*) FLDTYPE(*KEY)");
        if (code != HRQ_RC_OK) {
            fields.clear();  // ... and without keys
            return host_status(code);
        }
        std::array<unsigned char, HRQ_KEY_RECORD_SIZE> key_buffer;
        for (;;) {
            key_buffer.fill(0);
            uint16_t length = 0;
            code = read_record(rc, rc.ext.slot, key_buffer.data(), HRQ_KEY_RECORD_SIZE, length);
            if (code != HRQ_RC_OK) break;
            alloc_poll(rc);
            keys.push_back(parse_key_record(record_view{key_buffer.data(), length}));
        }
        status = code == HRQ_RC_END_OF_DATA ? hs_ok : host_status(code);
        close_slot(rc);
        if (status != hs_ok) {
            fields.clear();
            keys.clear();
            return status;
        }
    }
    library = resolved;
    return hs_ok;
}

int host_open_member(run_context& rc, std::string_view system, std::string& library, std::string_view file,
                     std::string_view member, std::string_view source_name) {
    if (!rc.ext.context) return hs_no_context;
    retrieval_context& ctx = *rc.ext.context;
    host_close_member(rc);
    ctx.timestamp.clear();
    ctx.member_path.clear();
    if (ctx.connection != nullptr && ctx.connection->unusable) {
        ctx.state = 1;  // opened, without records
        return hs_ok;
    }

    bool from_list = ascii_upper(library) == "*LIBL";
    std::string resolved = from_list ? std::string("*ALLLIBL") : library;
    uint32_t flags = 0;
    int status = host_check_object(rc, system, resolved, file, member, 3, flags);
    if (status != hs_ok) return status;
    if (from_list) library = resolved;

    std::string path = library + "/" + std::string(file) + "(" + std::string(member) + ")";
    if (ascii_upper(path) == ascii_upper(source_name)) return hs_self_include;

    const HrqLink* link = link_of(rc);
    if (link == nullptr || link->HrqOpenGet == nullptr) return host_status(HRQ_RC_MEMBER_NOT_FOUND);
    close_slot(rc);
    uint32_t open_flags = HRQ_OPEN_MEMBER + host_cache_bits(rc) + (rc.drv.editor != nullptr ? HRQ_OPEN_EDITOR : 0);
    HrqMemberInfo info{};
    HrqHandle handle{};
    std::vector<char> workstation_path(HRQ_PATH_SIZE, '\0');
    std::string sys(system);
    uint16_t code = checked(link->HrqOpenGet(link->session, sys.c_str(), path.c_str(), 0, open_flags, &info,
                                     static_cast<uint16_t>(sizeof info), &handle, workstation_path.data()));
    if (code != HRQ_RC_OK) {
        close_handle(rc, handle);
        return host_status(code);
    }
    ctx.handle = handle;
    rc.ext.slot = handle;
    workstation_path.back() = '\0';
    ctx.member_path = workstation_path.data();

    // On a host whose members are workstation files, the run's own file
    // found through another name includes itself just the same.
    if (same_workstation_file(ctx.member_path, source_name)) {
        host_close_member(rc);
        ctx.member_path.clear();
        return hs_self_include;
    }

    ctx.timestamp = format_timestamp(info);
    status = info.warning != 0 ? hs_member_warning : hs_ok;

    std::array<unsigned char, HRQ_MEMBER_RECORD_SIZE> buffer;
    bool cut = false;
    for (;;) {
        uint16_t length = 0;
        code = read_record(rc, ctx.handle, buffer.data(), HRQ_MEMBER_RECORD_SIZE, length);
        if (code != HRQ_RC_OK) break;
        if (ctx.buffered_bytes + length + 1 > member_buffer_capacity) {
            // The member does not fit the buffers: it is included as far as
            // it fits, and opened with a warning so that the user hears of it.
            cut = true;
            break;
        }
        alloc_poll(rc);
        ctx.records.emplace_back(reinterpret_cast<const char*>(buffer.data()), length);
        ctx.buffered_bytes += length + 1;
    }
    if (!cut && code != HRQ_RC_END_OF_DATA) {
        host_close_member(rc);
        return host_status(code);
    }
    if (cut) status = hs_member_warning;
    ctx.state = 1;
    ctx.position = 0;
    return status;
}

int host_read_member_line(run_context& rc, std::string& line) {
    line.clear();
    if (!rc.ext.context) return hs_no_context;
    retrieval_context& ctx = *rc.ext.context;
    if (ctx.state != 1 || ctx.position >= ctx.records.size()) return hs_end_of_data;
    line = ctx.records[ctx.position++];
    return hs_ok;
}

void host_close_member(run_context& rc) {
    if (!rc.ext.context) return;
    retrieval_context& ctx = *rc.ext.context;
    release_member(ctx);
    if (same_handle(ctx.handle, rc.ext.slot)) rc.ext.slot = HrqHandle{};
    close_handle(rc, ctx.handle);
}

int host_edit_word(run_context& rc, std::string_view system, std::string_view edit_word, uint16_t& result) {
    result = 0;
    const HrqLink* link = link_of(rc);
    if (link == nullptr || link->HrqEditWord == nullptr) return host_status(HRQ_RC_EDIT_CODE_UNDEFINED);
    uint16_t length = static_cast<uint16_t>(std::min<std::size_t>(edit_word.size(), 0xFFFF - 4));
    std::vector<unsigned char> block(4 + length);
    std::memcpy(block.data(), &length, 2);
    block[2] = '1';
    block[3] = ' ';
    if (length > 0) std::memcpy(block.data() + 4, edit_word.data(), length);
    std::string sys(system);
    uint16_t code = checked(link->HrqEditWord(link->session, sys.c_str(), block.data(), &result, host_cache_bits(rc)));
    return host_status(code);
}

uint16_t host_sort_sequence(run_context& rc, std::string_view sequence, std::string_view library,
                            std::string_view language, int32_t word, unsigned char* answer) {
    std::memset(answer, ' ', sort_sequence_answer_size);
    const HrqLink* link = link_of(rc);
    if (link == nullptr || link->HrqRSST == nullptr) return HRQ_RC_NOT_REACHABLE;
    HrqRsstRequest request{};
    request.answer = answer;
    request.answer_length = static_cast<int32_t>(sort_sequence_answer_size);
    request.word = word;
    std::memcpy(request.sort_sequence, padded(sequence, 10).data(), 10);
    std::memcpy(request.library, padded(library, 10).data(), 10);
    std::memcpy(request.language, padded(language, 10).data(), 10);
    std::memcpy(request.format, "RSST0100", 8);
    return link->HrqRSST(link->session, rc.drv.system_name.c_str(), host_cache_bits(rc), &request);
}

bool host_translate(run_context& rc, const char* source, char* target, std::size_t length, int direction) {
    if (rc.opt.cache) {
        if (length > 0) std::memmove(target, source, length);
        return true;
    }
    const HrqLink* link = link_of(rc);
    if (!rc.ext.xcb_made) {
        rc.ext.xcb_made = true;
        if (link != nullptr && link->HrqXCB != nullptr && rc.drv.system_name != "LOCAL")
            rc.ext.xcb = link->HrqXCB(link->session, rc.drv.system_name.c_str());
    }
    if (rc.ext.xcb == nullptr || link == nullptr || link->HrqXlate == nullptr) {
        if (length > 0) std::memmove(target, source, length);
        return false;
    }
    // The library translates at most 65535 bytes per call; the source is
    // copied first so that it may be the target.
    std::vector<char> input(source, source + length);
    std::size_t done = 0;
    while (done < length) {
        uint16_t chunk = static_cast<uint16_t>(std::min<std::size_t>(length - done, 0xFFFF));
        uint16_t produced = 0;
        uint16_t code = checked(link->HrqXlate(link->session, direction, input.data() + done, target + done, chunk, &produced,
                                       rc.ext.xcb));
        if (code != HRQ_RC_OK || produced != chunk) {
            std::memcpy(target, input.data(), length);
            return false;
        }
        done += chunk;
    }
    return true;
}

void host_close_current(run_context& rc) {
    close_slot(rc);
    if (rc.ext.context) host_close_member(rc);
}

}  // namespace zelt
