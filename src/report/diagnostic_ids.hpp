// Every diagnostic and listing text the verifier can issue, by name:
// `msg::file_not_on_host` is message 171. The numbers, severities and
// lookup forms are declared once, in the per-area lists that
// message_lists.inc gathers; the message file must have an entry for each.
#pragma once

#include <cstdint>
#include <span>

namespace zelt {

// How a message is looked up in the message file: under its own number
// (issued without inserts), under number + 1 (issued with inserts in the
// substitution slots), or either way.
enum class msg_forms : uint8_t { plain = 1, insert = 2, both = 3 };

struct msg_id {
    int number;
    int severity;  // the severity the message file gives it
    msg_forms forms;
    const char* name;
};

struct text_id {
    int number;
    const char* name;
};

// "No message": for the parsers' optional message argument.
inline constexpr msg_id no_msg{0, 0, msg_forms::plain, "none"};

namespace msg {
#define ZELT_MESSAGE(name_, number_, severity_, forms_) \
    inline constexpr msg_id name_{number_, severity_, msg_forms::forms_, #name_};
#define ZELT_TEXT(name_, number_)
#include "report/message_lists.inc"
#undef ZELT_MESSAGE
#undef ZELT_TEXT
}  // namespace msg

namespace text {
#define ZELT_MESSAGE(name_, number_, severity_, forms_)
#define ZELT_TEXT(name_, number_) inline constexpr text_id name_{number_, #name_};
#include "report/message_lists.inc"
#undef ZELT_MESSAGE
#undef ZELT_TEXT
}  // namespace text

// Everything declared, in declaration order.
std::span<const msg_id> message_registry();
std::span<const text_id> text_registry();

}  // namespace zelt
