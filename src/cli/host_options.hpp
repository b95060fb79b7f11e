// Command-line options that say where the local host is, and the session a
// run talks to.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/host_config.hpp"

namespace CLI {
class App;
}

namespace zelt::cli {

struct host_options {
    zelt::host::overrides overrides;
};

// Declares --host-project, --no-host-project, --host-root, --libl,
// --curlib, --system and --ccsid on `app`, filling `o`.
void add_host_options(CLI::App& app, host_options& o);

// The local host session for one member.
class host_session {
public:
    std::string error;  // the configuration could not be used
    const HrqLink* link() const { return session_ ? &session_->link() : nullptr; }
    std::string last_error() const { return session_ ? session_->last_error() : std::string(); }
    // The project file asks for FILEID records in the fixed layout.
    bool fixed_fileid_layout() const { return events_layout_ == "fixed"; }
    // Makes ready what the process's sessions share for this one's
    // libraries, ahead of the runs that need it.
    void prepare_shared() const {
        if (session_) session_->prepare_shared();
    }

private:
    friend host_session open_host_session(const host_options&, const std::string&);
    friend host_session open_host_session(const zelt::host::config&);
    std::unique_ptr<zelt::host::local_session> session_;
    std::string events_layout_;
};

host_session open_host_session(const host_options& o, const std::string& member_path);
// The session of a configuration found before (for members of one folder).
host_session open_host_session(const zelt::host::config& cfg);

}  // namespace zelt::cli
