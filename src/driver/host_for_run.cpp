#include "driver/host_for_run.hpp"

#include <cstdlib>
#include <filesystem>
#include <new>

#include "host/host_config.hpp"

namespace zelt {

host_binding::host_binding() = default;
host_binding::~host_binding() = default;
host_binding::host_binding(host_binding&&) noexcept = default;
host_binding& host_binding::operator=(host_binding&&) noexcept = default;

const HrqLink* host_binding::link() const { return session_ ? &session_->link() : nullptr; }

host_binding bind_host_for_run(const std::string&, const std::string& source_name, int path_form) {
    host_binding binding;
    host::overrides options;
    if (const char* project = std::getenv("ZELT_HOST_PROJECT"); project != nullptr && *project != 0)
        options.project_file = project;
    std::string anchor = source_name;
    if (path_form == 0 || anchor.empty()) {
        std::error_code ec;
        anchor = (std::filesystem::current_path(ec) / "member").string();
    }
    try {
        binding.session_ = std::make_unique<host::local_session>(host::discover_host_config(anchor, options));
    } catch (const host::config_error&) {
        // An unusable configuration: the run goes on with nothing on the host.
    } catch (const std::bad_alloc&) {
    }
    return binding;
}

}  // namespace zelt
