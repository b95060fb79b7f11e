// State of the host boundary for one run: the retrieval context, the
// translation control block and the slot that holds the latest open handle.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "external/host_boundary.hpp"
#include "external/hrq_link.h"

namespace zelt {

// The connection a retrieval context works through. While `unusable` is
// set, the format, field-list and member operations answer status 0 without
// data.
struct host_connection {
    bool unusable = false;
};

// Made once per run, before the first retrieval, by whichever caller needs
// it first (host_prepare).
struct retrieval_context {
    std::string object_path;  // LIB/FILE(MEMBER) of the run's source
    std::string member_name;
    host_connection* connection = nullptr;

    // The /COPY member being read.
    HrqHandle handle{};                // the member's open handle (kind 0 when none)
    std::vector<std::string> records;  // its buffered records
    std::size_t buffered_bytes = 0;
    std::size_t position = 0;          // next record to deliver
    std::string timestamp;             // change timestamp, "YYYYMMDDhhmmss"
    std::string member_path;           // the member's workstation path, when the host has one
    unsigned char state = 0;           // 1 while a member is open
};

struct external_state {
    bool prepared = false;                     // the retrieval context exists
    std::optional<retrieval_context> context;  // the context slot
    host_connection connection;

    // Translation control block, made once per run on the first translation.
    bool xcb_made = false;
    void* xcb = nullptr;

    // The handle of the latest open request, so that the driver can close it
    // when a run ends early.
    HrqHandle slot{};

    // The field and key lists of the format being described: their room is
    // kept from one format to the next instead of grown anew for each.
    std::vector<field_node> fields, keys;
};

}  // namespace zelt
