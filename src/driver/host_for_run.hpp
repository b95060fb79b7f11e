// The local host a run from the entry point talks to.
#pragma once

#include <memory>
#include <string>

struct HrqLink;

namespace zelt {

namespace host {
class local_session;
}

// Owns the local host session of one run.
class host_binding {
public:
    host_binding();
    ~host_binding();
    host_binding(host_binding&&) noexcept;
    host_binding& operator=(host_binding&&) noexcept;
    const HrqLink* link() const;

private:
    friend host_binding bind_host_for_run(const std::string&, const std::string&, int);
    std::unique_ptr<host::local_session> session_;
};

// The project file named by ZELT_HOST_PROJECT, else the one found by
// walking up from a workstation source (or, for a host member, from the
// current directory); without one, the checkout holding the source. A
// configuration that cannot be used binds no host: nothing is found there.
host_binding bind_host_for_run(const std::string& system_name, const std::string& source_name, int path_form);

}  // namespace zelt
