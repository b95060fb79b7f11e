#include "driver/editor_link.hpp"

#include <dlfcn.h>

#include <cstring>

namespace zelt {

namespace {

template <typename F>
F find_function(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_DEFAULT, name));
}

}  // namespace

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

void edit_command(const edit_api& api, EditContext* ctx, std::string_view word, std::string_view parameter) {
    if (api.invoke_command == nullptr) return;
    std::string w(word), p(parameter);
    api.invoke_command(ctx, 0, w.c_str(), p.c_str());
}

void edit_message(const edit_api& api, EditContext* ctx, std::string_view text) {
    if (api.display_message == nullptr) return;
    std::string t(text);
    api.display_message(ctx, t.c_str());
}

std::string edit_parameter(const edit_api& api, EditContext* ctx, std::string_view name) {
    if (api.query_parameter == nullptr) return std::string();
    char result[EDIT_PARAMETER_SIZE + 1] = {};
    std::string n(name);
    api.query_parameter(ctx, 0, n.c_str(), result);
    result[EDIT_PARAMETER_SIZE] = 0;
    return std::string(result, strnlen(result, EDIT_PARAMETER_SIZE));
}

}  // namespace zelt
