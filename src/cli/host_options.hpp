// Command-line options that say where the local host is, and the session a
// run talks to.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/host_config.hpp"

#define ZELT_HOST_USAGE                                                                          \
    "  --host-project PATH\n"                                                                    \
    "                    the local host's project file (default: the nearest zelt-host.json\n" \
    "                    in the member's folder or above; without one, the checkout\n"         \
    "                    holding the member is the one library)\n"                             \
    "  --no-host-project do not look for a project file\n"                                     \
    "  --host-root DIR   the folder that holds the host's libraries\n"                         \
    "  --libl LIB,...    the library list (*LIBL)\n"                                           \
    "  --curlib LIB      the current library (first on the list)\n"                            \
    "  --system NAME     the host system's name\n"                                             \
    "  --ccsid N         the host's code page (default 37)\n"

namespace zelt::cli {

struct host_options {
    zelt::host::overrides overrides;
    std::string error;
};

// Takes args[i] (and its value, advancing i) when it is a host option; a
// bad value is left in `error`.
bool parse_host_option(const std::vector<std::string>& args, std::size_t& i, host_options& o);

// The local host session for one member.
class host_session {
public:
    std::string error;  // the configuration could not be used
    const HrqLink* link() const { return session_ ? &session_->link() : nullptr; }
    std::string last_error() const { return session_ ? session_->last_error() : std::string(); }

private:
    friend host_session open_host_session(const host_options&, const std::string&);
    std::unique_ptr<zelt::host::local_session> session_;
};

host_session open_host_session(const host_options& o, const std::string& member_path);

}  // namespace zelt::cli
