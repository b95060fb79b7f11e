#include "driver/run_names.hpp"

#include "driver/run_context.hpp"

namespace zelt {

member_parts split_host_name(std::string_view name) {
    member_parts parts;
    if (name.size() < 2) {
        parts.member = std::string(name);
        return parts;
    }
    // The "(" is searched backwards from the second-to-last character; the
    // final character (the ")") is not part of the member.
    std::size_t open = name.substr(0, name.size() - 1).rfind('(');
    if (open == std::string_view::npos) {
        parts.member = std::string(name);
        return parts;
    }
    parts.member = std::string(name.substr(open + 1, name.size() - 1 - (open + 1)));
    std::size_t slash = open == 0 ? std::string_view::npos : name.substr(0, open).rfind('/');
    if (slash == std::string_view::npos) {
        parts.file = std::string(name.substr(0, open));
    } else {
        parts.library = std::string(name.substr(0, slash));
        parts.file = std::string(name.substr(slash + 1, open - slash - 1));
    }
    return parts;
}

std::string split_workstation_name(std::string_view name) {
    std::size_t end = name.size();
    std::size_t from = name.size() >= 4 ? name.size() - 4 : 0;
    for (std::size_t i = from; i < name.size(); ++i) {
        if (name[i] == '.') {
            end = i;
            break;
        }
    }
    if (end == 0) end = name.size();  // never before the first character
    std::size_t start = 0;
    for (std::size_t i = end; i > 0; --i) {
        char c = name[i - 1];
        if (c == '\\' || c == '/' || c == ':') {
            start = i;
            break;
        }
    }
    return std::string(name.substr(start, end - start));
}

void set_member_name(run_context& rc, std::string_view member) {
    driver_state& d = rc.drv;
    d.member_name = std::string(member);
    d.short_member_name = d.member_name.substr(0, 8);
    d.object_name = d.short_member_name + ".OBJ";
    d.object_listing_name = d.short_member_name + ".COD";
}

void split_source_name(run_context& rc) {
    driver_state& d = rc.drv;
    if (d.editor != nullptr && d.path_form == 0) {
        member_parts parts = split_host_name(d.source_name);
        d.library = parts.library;
        d.file = parts.file;
        set_member_name(rc, parts.member);
        return;
    }
    d.library.clear();
    d.file.clear();
    set_member_name(rc, split_workstation_name(d.source_name));
}

}  // namespace zelt
