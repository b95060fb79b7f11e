// The entry point's own messages to the user: message boxes and texts on
// the editor's message line, from the message file "zpvrcocd.msg".
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "driver/editor_link.hpp"

namespace zelt {

class message_catalog;

// A message box request as the platform's message facility takes it.
extern "C" {
typedef struct UtilMessageBox {
    const char* message_file;  // "zpvrcocd.msg"
    const char* component;     // "ZPV"
    const char* module;        // "ZPVOGLUE"
    int line;                  // source line of the request
    const char* help_file;     // "zpvrcocd.hlp"
    unsigned number;           // message number
    const char* error_log;     // "ZPVERROR.LOG"
    const char* text;          // the message text with its inserts
} UtilMessageBox;
// A hosting process may export this to show boxes its own way.
typedef int (*UtilShowMessageBox_t)(const UtilMessageBox* box);
}

class user_messages {
public:
    user_messages(EditContext* editor, const edit_api& api);
    // A box with the text of `number` (inserts &1, &2 from the arguments).
    void box(unsigned number, int line, std::string_view insert1 = {}, std::string_view insert2 = {});
    // The text of `number`, without its first character, on the message line.
    void message_line(unsigned number);
    std::string text(unsigned number, std::string_view insert1 = {}, std::string_view insert2 = {}) const;

private:
    EditContext* editor_;
    edit_api api_;
    std::shared_ptr<const message_catalog> catalog_;
};

}  // namespace zelt
