#include "driver/editor_link.hpp"

#include <cstring>

namespace zelt {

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
