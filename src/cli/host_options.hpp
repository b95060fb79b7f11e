// Command-line options that say where the local host is.
#pragma once

#include <string>
#include <vector>

struct HrqLink;

#define ZELT_HOST_USAGE ""

namespace zelt::cli {

struct host_options {
    std::string error;
};

// Takes args[i] (and its value) when it is a host option.
inline bool parse_host_option(const std::vector<std::string>&, std::size_t&, host_options&) { return false; }

class host_session {
public:
    std::string error;
    const HrqLink* link() const { return nullptr; }
};

inline host_session open_host_session(const host_options&, const std::string&) { return host_session(); }

}  // namespace zelt::cli
