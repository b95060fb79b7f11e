// The host request library a run from the entry point talks to.
#pragma once

#include <string>

struct HrqLink;

namespace zelt {

// Owns whatever the host binding needs for one run.
class host_binding {
public:
    const HrqLink* link() const { return link_; }

private:
    const HrqLink* link_ = nullptr;
};

// With no host request library bound into this build, nothing is on the host.
inline host_binding bind_host_for_run(const std::string&, const std::string&, int) { return host_binding(); }

}  // namespace zelt
