#include "window/host_name_check.hpp"

#include <memory>

#include "host/local_host.h"

namespace zelt::window {

std::function<bool(const std::string&)> local_host_name_check(void* owner) {
    // Naming rules need no host root: a session on an empty configuration
    // answers them.
    HrqSessionConfig config{};
    std::shared_ptr<HrqSession> session(HrqSessionOpen(&config), HrqSessionClose);
    return [session, owner](const std::string& name) {
        if (session == nullptr) return false;
        int result = 1;
        return VfyKV4Name(session.get(), owner, name.c_str(), 1, &result) == HRQ_RC_OK && result == 0;
    };
}

}  // namespace zelt::window
