#include "lsp/host_dependencies.hpp"

#include <cstring>
#include <filesystem>

#include "util/text.hpp"

namespace zelt::lsp {

namespace fs = std::filesystem;

std::string normal_path(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path), ec);
    if (ec) p = fs::path(path);
    return p.lexically_normal().string();
}

std::set<std::string> host_names_of(const std::string& path) {
    std::set<std::string> names;
    fs::path p(path);
    std::string file = p.filename().string();
    if (file.empty()) return names;
    names.insert(ascii_upper(file));
    std::string stem = p.stem().string();
    if (!stem.empty()) names.insert(ascii_upper(stem));
    return names;
}

bool host_dependencies::uses(const std::string& path) const {
    if (paths.count(normal_path(path)) != 0) return true;
    for (const std::string& name : host_names_of(path))
        if (names.count(name) != 0) return true;
    return false;
}

void recording_host::note_object(std::string_view text) {
    // "LIB/FILE RCDNAME(...)": the object path is the first word.
    text = trim(text);
    if (std::size_t blank = text.find(' '); blank != std::string_view::npos) text = text.substr(0, blank);
    std::string_view member;
    if (std::size_t open = text.find('('); open != std::string_view::npos) {
        std::size_t close = text.find(')', open);
        member = text.substr(open + 1, close == std::string_view::npos ? std::string_view::npos : close - open - 1);
        text = text.substr(0, open);
    }
    if (std::size_t slash = text.rfind('/'); slash != std::string_view::npos) text = text.substr(slash + 1);
    auto add = [&](std::string_view name) {
        std::string_view n = trim(name);
        if (n.size() >= 2 && n.front() == '"' && n.back() == '"') n = n.substr(1, n.size() - 2);
        if (!n.empty() && n.size() <= 64) deps_.names.insert(ascii_upper(n));
    };
    add(text);
    add(member);
}

struct recording_calls {
    static recording_host& of(void* session) { return *static_cast<recording_host*>(session); }
    static const HrqLink& target(void* session) { return of(session).target_; }

    static uint16_t check_object(void* s, const char* system, const char* object_path, const uint16_t* request,
                                 HrqObjectInfo* info, uint16_t cache_bits) {
        if (object_path != nullptr) of(s).note_object(object_path);
        const HrqLink& t = target(s);
        return t.HrqCheckObject(t.session, system, object_path, request, info, cache_bits);
    }
    static uint16_t open(void* s, const char* system, uint16_t kind, uint32_t flags, const char* text,
                         HrqHandle* handle) {
        if (text != nullptr) of(s).note_object(text);
        const HrqLink& t = target(s);
        return t.HrqOpen(t.session, system, kind, flags, text, handle);
    }
    static uint16_t read(void* s, HrqHandle* handle, void* buffer, uint16_t size, uint16_t* length) {
        const HrqLink& t = target(s);
        return t.HrqRead(t.session, handle, buffer, size, length);
    }
    static uint16_t close(void* s, HrqHandle* handle) {
        const HrqLink& t = target(s);
        return t.HrqClose(t.session, handle);
    }
    static uint16_t open_get(void* s, const char* system, const char* member_path, uint32_t reserved,
                             uint32_t flags, void* info, uint16_t info_size, HrqHandle* handle, char* path) {
        if (member_path != nullptr) of(s).note_object(member_path);
        const HrqLink& t = target(s);
        uint16_t code = t.HrqOpenGet(t.session, system, member_path, reserved, flags, info, info_size, handle, path);
        if (code == HRQ_RC_OK && path != nullptr && path[0] != 0)
            of(s).deps_.paths.insert(normal_path(std::string(path, strnlen(path, HRQ_PATH_SIZE))));
        return code;
    }
    static uint16_t device_file_info(void* s, const char* system, const char* name, HrqDeviceInfo* info,
                                     uint16_t cache_bits) {
        // The file's name, blank-padded to 10, then its library.
        if (name != nullptr) of(s).note_object(std::string_view(name, strnlen(name, 10)));
        const HrqLink& t = target(s);
        return t.HrqDeviceFileInfo(t.session, system, name, info, cache_bits);
    }
    static uint16_t edit_word(void* s, const char* system, const void* request, uint16_t* result, uint16_t bits) {
        const HrqLink& t = target(s);
        return t.HrqEditWord(t.session, system, request, result, bits);
    }
    static uint16_t rsst(void* s, const char* system, uint16_t bits, HrqRsstRequest* request) {
        const HrqLink& t = target(s);
        return t.HrqRSST(t.session, system, bits, request);
    }
    static void* xcb(void* s, const char* system) {
        const HrqLink& t = target(s);
        return t.HrqXCB(t.session, system);
    }
    static uint16_t xlate(void* s, int direction, const char* source, char* out, uint16_t length,
                          uint16_t* length_out, void* block) {
        const HrqLink& t = target(s);
        return t.HrqXlate(t.session, direction, source, out, length, length_out, block);
    }
    static int alias(void* s, const char* name, uint16_t flags, char* text) {
        const HrqLink& t = target(s);
        return t.HrqAlias(t.session, name, flags, text);
    }
    static uint16_t verify_name(void* s, void* system_handle, const char* name, int kind, int* result) {
        const HrqLink& t = target(s);
        return t.VfyKV4Name(t.session, system_handle, name, kind, result);
    }
};

recording_host::recording_host(const HrqLink& target) : target_(target) {
    link_.session = this;
    // A function the target lacks stays missing, so the run sees the same table.
    link_.HrqCheckObject = target.HrqCheckObject ? recording_calls::check_object : nullptr;
    link_.HrqOpen = target.HrqOpen ? recording_calls::open : nullptr;
    link_.HrqRead = target.HrqRead ? recording_calls::read : nullptr;
    link_.HrqClose = target.HrqClose ? recording_calls::close : nullptr;
    link_.HrqOpenGet = target.HrqOpenGet ? recording_calls::open_get : nullptr;
    link_.HrqDeviceFileInfo = target.HrqDeviceFileInfo ? recording_calls::device_file_info : nullptr;
    link_.HrqEditWord = target.HrqEditWord ? recording_calls::edit_word : nullptr;
    link_.HrqRSST = target.HrqRSST ? recording_calls::rsst : nullptr;
    link_.HrqXCB = target.HrqXCB ? recording_calls::xcb : nullptr;
    link_.HrqXlate = target.HrqXlate ? recording_calls::xlate : nullptr;
    link_.HrqAlias = target.HrqAlias ? recording_calls::alias : nullptr;
    link_.VfyKV4Name = target.VfyKV4Name ? recording_calls::verify_name : nullptr;
}

}  // namespace zelt::lsp
