#include "cli/host_options.hpp"

#include <cstdlib>
#include <new>

namespace zelt::cli {

bool parse_host_option(const std::vector<std::string>& args, std::size_t& i, host_options& o) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
        if (i + 1 >= args.size()) {
            o.error = a + " needs a value";
            return false;
        }
        out = args[++i];
        return true;
    };
    std::string v;
    if (a == "--host-project") {
        if (value(v)) o.overrides.project_file = v;
    } else if (a == "--no-host-project") {
        o.overrides.no_project_file = true;
    } else if (a == "--host-root") {
        if (value(v)) o.overrides.host_root = v;
    } else if (a == "--libl") {
        if (value(v)) {
            std::vector<std::string> libraries;
            std::size_t start = 0;
            while (start <= v.size()) {
                std::size_t comma = v.find(',', start);
                std::string name = v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                if (!name.empty()) libraries.push_back(name);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
            if (libraries.empty()) o.error = "--libl needs at least one library";
            o.overrides.library_list = libraries;
        }
    } else if (a == "--curlib") {
        if (value(v)) o.overrides.current_library = v;
    } else if (a == "--system") {
        if (value(v)) o.overrides.system_name = v;
    } else if (a == "--ccsid") {
        if (value(v)) {
            char* end = nullptr;
            long n = std::strtol(v.c_str(), &end, 10);
            if (end == v.c_str() || *end != 0 || n <= 0 || n > 65535)
                o.error = "--ccsid takes a code page number";
            else
                o.overrides.ccsid = static_cast<int>(n);
        }
    } else {
        return false;
    }
    return true;
}

host_session open_host_session(const host_options& o, const std::string& member_path) {
    host_session s;
    try {
        zelt::host::config cfg = zelt::host::discover_host_config(member_path, o.overrides);
        s.session_ = std::make_unique<zelt::host::local_session>(cfg);
    } catch (const zelt::host::config_error& e) {
        s.error = e.what();
    } catch (const std::bad_alloc&) {
        s.error = "not enough storage for the local host";
    }
    return s;
}

}  // namespace zelt::cli
