#include "driver/user_messages.hpp"

#include <dlfcn.h>

#include <cstdio>

#include "driver/front_end_environment.hpp"
#include "report/message_catalog.hpp"

namespace zelt {

user_messages::user_messages(EditContext* editor, const edit_api& api)
    : editor_(editor), api_(api) {
    std::string path = locate_message_directory_file("zpvrcocd.msg");
    if (!path.empty()) catalog_ = message_catalog::load_file(path);
}

std::string user_messages::text(unsigned number, std::string_view insert1, std::string_view insert2) const {
    const catalog_entry* entry = catalog_ != nullptr ? catalog_->find(static_cast<int>(number)) : nullptr;
    char fallback[48];
    std::snprintf(fallback, sizeof fallback, "EMessage ZPV%04X", number);
    std::string_view inserts[4] = {insert1, insert2, {}, {}};
    return substitute_inserts(entry != nullptr ? std::string_view(entry->text) : std::string_view(fallback), inserts);
}

void user_messages::box(unsigned number, int line, std::string_view insert1, std::string_view insert2) {
    std::string t = text(number, insert1, insert2);
    UtilMessageBox request{"zpvrcocd.msg", "ZPV", "ZPVOGLUE", line, "zpvrcocd.hlp", number, "ZPVERROR.LOG",
                           t.c_str()};
    auto show = reinterpret_cast<UtilShowMessageBox_t>(dlsym(RTLD_DEFAULT, "UtilShowMessageBox"));
    if (show != nullptr) {
        show(&request);
        return;
    }
    // No message facility in this process: standard error is the box.
    std::fprintf(stderr, "ZPV%04X: %s\n", number, t.size() > 1 ? t.c_str() + 1 : t.c_str());
}

void user_messages::message_line(unsigned number) {
    std::string t = text(number);
    edit_message(api_, editor_, t.empty() ? std::string_view() : std::string_view(t).substr(1));
}

}  // namespace zelt
