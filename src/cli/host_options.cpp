#include "cli/host_options.hpp"

#include <CLI/CLI.hpp>

#include "cli/help_text.hpp"
#include <new>

namespace zelt::cli {

void add_host_options(CLI::App& app, host_options& o) {
    const std::string group = "Local host";
    app.add_option("--host-project", o.overrides.project_file,
                   fold("the local host's project file (default: the nearest zelt-host.json in the member's folder "
                   "or above; without one, the checkout holding the member is the one library)"))
        ->type_name("PATH")
        ->group(group);
    app.add_flag("--no-host-project", o.overrides.no_project_file, fold("do not look for a project file"))->group(group);
    app.add_option("--host-root", o.overrides.host_root, fold("the folder that holds the host's libraries"))
        ->type_name("DIR")
        ->group(group);
    app.add_option_function<std::string>(
           "--libl",
           [&o](const std::string& value) {
               std::vector<std::string> libraries;
               std::size_t start = 0;
               while (start <= value.size()) {
                   std::size_t comma = value.find(',', start);
                   std::string name = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                   if (!name.empty()) libraries.push_back(name);
                   if (comma == std::string::npos) break;
                   start = comma + 1;
               }
               if (libraries.empty()) throw CLI::ValidationError("--libl", "needs at least one library");
               o.overrides.library_list = libraries;
           },
           "the library list (*LIBL), names separated by commas")
        ->type_name("LIB,...")
        ->group(group);
    app.add_option("--curlib", o.overrides.current_library, fold("the current library (first on the list)"))
        ->type_name("LIB")
        ->group(group);
    app.add_option("--system", o.overrides.system_name, fold("the host system's name"))->type_name("NAME")->group(group);
    app.add_option_function<int>(
           "--ccsid", [&o](int value) { o.overrides.ccsid = value; }, fold("the host's code page (default 37)"))
        ->type_name("N")
        ->check(CLI::Range(1, 65535))
        ->group(group);
}

host_session open_host_session(const zelt::host::config& cfg) {
    host_session s;
    try {
        s.session_ = std::make_unique<zelt::host::local_session>(cfg);
        s.events_layout_ = cfg.events_layout;
    } catch (const std::bad_alloc&) {
        s.error = "not enough storage for the local host";
    }
    return s;
}

host_session open_host_session(const host_options& o, const std::string& member_path) {
    try {
        return open_host_session(zelt::host::discover_host_config(member_path, o.overrides));
    } catch (const zelt::host::config_error& e) {
        host_session s;
        s.error = e.what();
        return s;
    } catch (const std::bad_alloc&) {
        host_session s;
        s.error = "not enough storage for the local host";
        return s;
    }
}

}  // namespace zelt::cli
