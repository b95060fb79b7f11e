// The C interface of the local host. Every call is guarded: a fault inside
// the library becomes a return code, never an exception across the C
// boundary and never the end of the process.
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "host/folder_index.hpp"
#include "host/host_session.hpp"
#include "host/local_host.h"

namespace {

template <typename Call>
uint16_t guarded(HrqSession* session, Call call) {
    if (session == nullptr) return HRQ_RC_INVALID_REQUEST;
    // The session's own folder listings: each folder is read once per run.
    zelt::host::folder_memo_scope listings(&session->folder_listings());
    try {
        return call(*session);
    } catch (const std::bad_alloc&) {
        return HRQ_RC_NO_STORAGE;
    } catch (const std::exception& e) {
        try {
            session->note_error(e.what());
        } catch (...) {
        }
        return HRQ_RC_INVALID_REQUEST;
    } catch (...) {
        return HRQ_RC_INVALID_REQUEST;
    }
}

HrqSession* as_session(void* p) { return static_cast<HrqSession*>(p); }

}  // namespace

extern "C" {

HrqSession* HrqSessionOpen(const HrqSessionConfig* config) {
    if (config == nullptr) return nullptr;
    try {
        return new HrqSession(*config);
    } catch (...) {
        return nullptr;
    }
}

void HrqSessionClose(HrqSession* session) { delete session; }

uint16_t HrqSessionLastCacheBits(HrqSession* session) {
    if (session == nullptr) return 0;
    return session->last_cache_bits();
}

uint32_t HrqSessionRequestCount(HrqSession* session) {
    if (session == nullptr) return 0;
    return session->request_count();
}

uint16_t HrqSessionPrepare(HrqSession* session) {
    return guarded(session, [](HrqSession& s) { return s.prepare_shared(); });
}

size_t HrqSessionLastError(HrqSession* session, char* buffer, size_t size) {
    if (session == nullptr) return 0;
    try {
        std::string text = session->last_error();
        if (buffer != nullptr && size > 0) {
            std::size_t n = std::min(text.size(), size - 1);
            std::memcpy(buffer, text.data(), n);
            buffer[n] = '\0';
        }
        return text.size();
    } catch (...) {
        if (buffer != nullptr && size > 0) buffer[0] = '\0';
        return 0;
    }
}

uint16_t HrqSessionDescriptionOrigin(HrqSession* session, const char* object_path, HrqDescriptionOrigin* origin) {
    return guarded(session, [&](HrqSession& s) { return s.description_origin(object_path, origin); });
}

uint16_t HrqCheckObject(HrqSession* session, const char* system, const char* object_path, const uint16_t* request,
                        HrqObjectInfo* info, uint16_t cache_bits) {
    return guarded(session, [&](HrqSession& s) { return s.check_object(system, object_path, request, info, cache_bits); });
}

uint16_t HrqOpen(HrqSession* session, const char* system, uint16_t request_kind, uint32_t open_flags,
                 const char* request_text, HrqHandle* handle) {
    return guarded(session,
                   [&](HrqSession& s) { return s.open(system, request_kind, open_flags, request_text, handle); });
}

uint16_t HrqRead(HrqSession* session, HrqHandle* handle, void* buffer, uint16_t buffer_size, uint16_t* length) {
    return guarded(session, [&](HrqSession& s) { return s.read(handle, buffer, buffer_size, length); });
}

uint16_t HrqClose(HrqSession* session, HrqHandle* handle) {
    return guarded(session, [&](HrqSession& s) { return s.close(handle); });
}

uint16_t HrqOpenGet(HrqSession* session, const char* system, const char* member_path, uint32_t reserved,
                    uint32_t open_flags, void* info, uint16_t info_size, HrqHandle* handle, char* path) {
    return guarded(session, [&](HrqSession& s) {
        return s.open_get(system, member_path, open_flags, info, info_size, handle, path);
    });
}

uint16_t HrqDeviceFileInfo(HrqSession* session, const char* system, const char* name, HrqDeviceInfo* info,
                           uint16_t cache_bits) {
    return guarded(session, [&](HrqSession& s) { return s.device_file_info(system, name, info, cache_bits); });
}

uint16_t HrqEditWord(HrqSession* session, const char* system, const void* request, uint16_t* result,
                     uint16_t cache_bits) {
    return guarded(session, [&](HrqSession& s) { return s.edit_word(system, request, result, cache_bits); });
}

uint16_t HrqRSST(HrqSession* session, const char* system, uint16_t cache_bits, HrqRsstRequest* request) {
    return guarded(session, [&](HrqSession& s) { return s.sort_sequence(system, cache_bits, request); });
}

void* HrqXCB(HrqSession* session, const char* system) {
    if (session == nullptr) return nullptr;
    try {
        return session->translation_block(system);
    } catch (...) {
        return nullptr;
    }
}

uint16_t HrqXlate(HrqSession* session, int direction, const char* source, char* target, uint16_t length,
                  uint16_t* length_out, void* control_block) {
    return guarded(session, [&](HrqSession& s) {
        return s.translate(direction, source, target, length, length_out, control_block);
    });
}

int HrqAlias(HrqSession* session, const char* name, uint16_t flags, char* text) {
    if (session == nullptr) return 0;
    try {
        return session->alias(name, flags, text);
    } catch (...) {
        if (text != nullptr) text[0] = '\0';
        return 0;
    }
}

uint16_t VfyKV4Name(HrqSession* session, void* system_handle, const char* name, int kind, int* result) {
    return guarded(session, [&](HrqSession& s) { return s.verify_name(name, kind, result); });
}

// The table entries: the same functions with the session as the table's
// untyped pointer.
static uint16_t link_check_object(void* s, const char* system, const char* path, const uint16_t* request,
                                  HrqObjectInfo* info, uint16_t cache_bits) {
    return HrqCheckObject(as_session(s), system, path, request, info, cache_bits);
}
static uint16_t link_open(void* s, const char* system, uint16_t kind, uint32_t flags, const char* text,
                          HrqHandle* handle) {
    return HrqOpen(as_session(s), system, kind, flags, text, handle);
}
static uint16_t link_read(void* s, HrqHandle* handle, void* buffer, uint16_t size, uint16_t* length) {
    return HrqRead(as_session(s), handle, buffer, size, length);
}
static uint16_t link_close(void* s, HrqHandle* handle) { return HrqClose(as_session(s), handle); }
static uint16_t link_open_get(void* s, const char* system, const char* path, uint32_t reserved, uint32_t flags,
                              void* info, uint16_t info_size, HrqHandle* handle, char* workstation_path) {
    return HrqOpenGet(as_session(s), system, path, reserved, flags, info, info_size, handle, workstation_path);
}
static uint16_t link_device_file_info(void* s, const char* system, const char* name, HrqDeviceInfo* info,
                                      uint16_t cache_bits) {
    return HrqDeviceFileInfo(as_session(s), system, name, info, cache_bits);
}
static uint16_t link_edit_word(void* s, const char* system, const void* request, uint16_t* result,
                               uint16_t cache_bits) {
    return HrqEditWord(as_session(s), system, request, result, cache_bits);
}
static uint16_t link_rsst(void* s, const char* system, uint16_t cache_bits, HrqRsstRequest* request) {
    return HrqRSST(as_session(s), system, cache_bits, request);
}
static void* link_xcb(void* s, const char* system) { return HrqXCB(as_session(s), system); }
static uint16_t link_xlate(void* s, int direction, const char* source, char* target, uint16_t length,
                           uint16_t* length_out, void* block) {
    return HrqXlate(as_session(s), direction, source, target, length, length_out, block);
}
static int link_alias(void* s, const char* name, uint16_t flags, char* text) {
    return HrqAlias(as_session(s), name, flags, text);
}
static uint16_t link_verify_name(void* s, void* system_handle, const char* name, int kind, int* result) {
    return VfyKV4Name(as_session(s), system_handle, name, kind, result);
}

void HrqLocalLink(HrqSession* session, HrqLink* out) {
    if (out == nullptr) return;
    out->session = session;
    out->HrqCheckObject = link_check_object;
    out->HrqOpen = link_open;
    out->HrqRead = link_read;
    out->HrqClose = link_close;
    out->HrqOpenGet = link_open_get;
    out->HrqDeviceFileInfo = link_device_file_info;
    out->HrqEditWord = link_edit_word;
    out->HrqRSST = link_rsst;
    out->HrqXCB = link_xcb;
    out->HrqXlate = link_xlate;
    out->HrqAlias = link_alias;
    out->VfyKV4Name = link_verify_name;
}

}  // extern "C"
