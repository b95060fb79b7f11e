#include "driver/front_end_environment.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "report/message_catalog.hpp"

namespace zelt {

namespace {

constexpr std::size_t max_temp_directory = 256;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

bool readable(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return static_cast<bool>(in);
}

std::string directory_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The directory of the module (program or shared library) this code is in.
std::string module_directory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&module_directory), &info) != 0 && info.dli_fname != nullptr &&
        info.dli_fname[0] == '/')
        return directory_of(info.dli_fname);
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) {
        buffer[n] = 0;
        return directory_of(buffer);
    }
    return ".";
}

std::string installed_file(const std::string& name) {
    const std::string here = module_directory();
    const std::string candidates[] = {
        here + "/../share/zelt/" + name,
        here + "/messages/" + name,
        here + "/../messages/" + name,
        std::string(ZELT_DATADIR) + "/" + name,
        std::string(ZELT_SOURCE_MESSAGES_DIR) + "/" + name,
    };
    for (const std::string& candidate : candidates)
        if (readable(candidate)) return candidate;
    return std::string();
}

template <typename F>
F find_function(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

}  // namespace

std::string temp_directory_from_environment() {
    std::string value = environment("VORNTMPDIR");
    return value.size() <= max_temp_directory ? value : std::string();
}

std::string current_directory_file(const std::string& name) {
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    return ec ? name : (cwd / name).string();
}

edit_api resolve_edit_api() {
    edit_api api;
    api.init_query_stop = find_function<EditInitQueryStop_t>("EditInitQueryStop");
    api.is_show_line = find_function<EditIsShowLine_t>("EditIsShowLine");
    api.query_text = find_function<EditQueryText_t>("EditQueryText");
    api.query_parameter = find_function<EditQueryParameter_t>("EditQueryParameter");
    api.invoke_command = find_function<EditInvokeCommand_t>("EditInvokeCommand");
    api.display_message = find_function<EditDisplayMessage_t>("EditDisplayMessage");
    api.query_current_view = find_function<EditQueryCurrentView_t>("EditQueryCurrentView");
    return api;
}

std::string locate_message_file() {
    std::string env = environment("ZELT_MESSAGES");
    if (!env.empty()) return env;
    return installed_file("ZPVRLV1.MSG");
}

std::shared_ptr<const message_catalog> load_installed_catalog() {
    std::string path = locate_message_file();
    if (path.empty()) return nullptr;
    return message_catalog::load_file(path);
}

std::string locate_message_directory_file(const std::string& name) {
    std::string env = environment("ZELT_MESSAGES");
    if (!env.empty()) {
        std::string beside = directory_of(env) + "/" + name;
        if (readable(beside)) return beside;
    }
    return installed_file(name);
}

std::string default_profile_path() {
    constexpr const char* profile_file = "ZPVCVORN.INI";
    // Only an absolute directory counts; a relative one would depend on the
    // current directory of whoever runs the verifier.
    std::string xdg = environment("XDG_CONFIG_HOME");
    if (!xdg.empty() && xdg[0] == '/') return xdg + "/zelt/" + profile_file;
    std::string home = environment("HOME");
    if (!home.empty()) return home + "/.config/zelt/" + profile_file;
    return std::string();
}

void take_process_inputs(run_inputs& in) {
    if (in.catalog == nullptr) in.catalog = load_installed_catalog();
    in.configuration_path = current_directory_file("GRPFCOMP.CNF");
    in.default_control_path = current_directory_file("RPGHSPEC.RPG");
    in.temp_directory = temp_directory_from_environment();
    if (in.editor != nullptr) in.edit = resolve_edit_api();
    in.on_configuration_message = [](std::string_view text) {
        std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
        std::fflush(stderr);
    };
}

bool load_options(verify_options& record) { return load_options(record, default_profile_path()); }
int save_options(verify_options& record) { return save_options(record, default_profile_path()); }

}  // namespace zelt
