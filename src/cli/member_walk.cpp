#include "cli/member_walk.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <system_error>

#include "util/text.hpp"

namespace zelt::cli {

namespace {

namespace fs = std::filesystem;

constexpr const char* rpg_extensions[] = {"RPG", "RPG38", "RPG36", "SQLRPG", "RPGSRC"};
std::string extension_of(const std::string& name) {
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return ascii_upper(std::string_view(name).substr(dot + 1));
}

bool is_one_of(const std::string& ext, const auto& list) {
    return std::find(std::begin(list), std::end(list), ext) != std::end(list);
}

// A source-file folder of RPG III members: QRPGSRC, RPGSRC, QRPG38SRC, ...
// (RPG IV folders, QRPGLESRC, hold another language).
bool rpg_source_folder(const std::string& folder) {
    std::string u = ascii_upper(folder);
    return u.find("RPG") != std::string::npos && u.find("SRC") != std::string::npos &&
           u.find("RPGLE") == std::string::npos;
}

}  // namespace

bool looks_like_rpg_member(const std::string& path) {
    fs::path p(path);
    std::string ext = extension_of(p.filename().string());
    if (is_one_of(ext, rpg_extensions)) return true;
    // In a source file a member's extension is its type: only a member
    // without one is taken as RPG III (NAME.NOUSE, NAME.ORIGINAL are kept
    // aside copies of other types).
    return ext.empty() && rpg_source_folder(p.parent_path().filename().string());
}

bool glob_matches(const std::string& glob, const std::string& relative_path) {
    if (fnmatch(glob.c_str(), relative_path.c_str(), 0) == 0) return true;
    std::string name = fs::path(relative_path).filename().string();
    return fnmatch(glob.c_str(), name.c_str(), 0) == 0;
}

std::vector<std::string> expand_members(const std::vector<std::string>& arguments, const member_selection& selection,
                                        std::vector<std::string>& problems) {
    std::vector<std::string> members;
    // A member reached again (named twice, or named and inside a folder
    // named too) is verified once, where it came first.
    std::set<std::string> taken;
    std::error_code no_folder;
    const fs::path here = fs::current_path(no_folder);
    auto take = [&](const std::string& path) {
        fs::path p(path);
        std::string key = (p.is_absolute() ? p : here / p).lexically_normal().generic_string();
        if (taken.insert(std::move(key)).second) members.push_back(path);
    };
    auto excluded = [&](const std::string& relative) {
        for (const std::string& g : selection.exclude)
            if (glob_matches(g, relative)) return true;
        return false;
    };
    for (const std::string& argument : arguments) {
        std::error_code ec;
        if (!fs::is_directory(argument, ec)) {
            take(argument);  // named: verified as it is (a missing file is the run's message 1)
            continue;
        }
        std::vector<std::string> found;
        fs::recursive_directory_iterator it(argument, fs::directory_options::skip_permission_denied, ec);
        if (ec) {
            problems.push_back(argument + ": " + ec.message());
            continue;
        }
        for (fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
            if (ec) {
                problems.push_back(argument + ": " + ec.message());
                break;
            }
            const fs::directory_entry& entry = *it;
            std::string name = entry.path().filename().string();
            if (!name.empty() && name[0] == '.') {
                if (entry.is_directory(ec)) it.disable_recursion_pending();
                continue;
            }
            if (entry.is_symlink(ec) && entry.is_directory(ec)) {
                it.disable_recursion_pending();
                continue;
            }
            if (!entry.is_regular_file(ec)) continue;
            std::string path = entry.path().generic_string();
            std::string relative = entry.path().lexically_relative(argument).generic_string();
            bool wanted = looks_like_rpg_member(path);
            for (const std::string& g : selection.include)
                if (glob_matches(g, relative)) wanted = true;
            if (wanted && !excluded(relative)) found.push_back(path);
        }
        std::sort(found.begin(), found.end());
        for (const std::string& path : found) take(path);
    }
    return members;
}

}  // namespace zelt::cli
