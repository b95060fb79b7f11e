#include "report/diagnostic_ids.hpp"

namespace zelt {

namespace {

constexpr msg_id all_messages[] = {
#define ZELT_MESSAGE(name_, number_, severity_, forms_) msg::name_,
#define ZELT_TEXT(name_, number_)
#include "report/message_lists.inc"
#undef ZELT_MESSAGE
#undef ZELT_TEXT
};

constexpr text_id all_texts[] = {
#define ZELT_MESSAGE(name_, number_, severity_, forms_)
#define ZELT_TEXT(name_, number_) text::name_,
#include "report/message_lists.inc"
#undef ZELT_MESSAGE
#undef ZELT_TEXT
};

}  // namespace

std::span<const msg_id> message_registry() { return all_messages; }
std::span<const text_id> text_registry() { return all_texts; }

}  // namespace zelt
