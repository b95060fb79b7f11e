// The editor link: the editor's macro interface, found in the hosting
// process at run time, and the calls the verifier makes through it.
#pragma once

#include <string>
#include <string_view>

#include "driver/edit_interface.h"

namespace zelt {

struct edit_api {
    EditInitQueryStop_t init_query_stop = nullptr;
    EditIsShowLine_t is_show_line = nullptr;
    EditQueryText_t query_text = nullptr;
    EditQueryParameter_t query_parameter = nullptr;
    EditInvokeCommand_t invoke_command = nullptr;
    EditDisplayMessage_t display_message = nullptr;
    EditQueryCurrentView_t query_current_view = nullptr;

    // The functions a verification run cannot do without.
    bool usable() const { return query_text != nullptr; }
};

// Convenience wrappers that do nothing when the function is missing.
void edit_command(const edit_api& api, EditContext* ctx, std::string_view word, std::string_view parameter);
void edit_message(const edit_api& api, EditContext* ctx, std::string_view text);
std::string edit_parameter(const edit_api& api, EditContext* ctx, std::string_view name);

}  // namespace zelt
