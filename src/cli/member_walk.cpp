#include "cli/member_walk.hpp"

#include <fnmatch.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <utility>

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
    // The file name and the name of the folder above it, as the walk's
    // paths give them (no trailing separator).
    std::string_view p = path;
    std::size_t slash = p.rfind('/');
    std::string name(slash == std::string_view::npos ? p : p.substr(slash + 1));
    std::string ext = extension_of(name);
    if (is_one_of(ext, rpg_extensions)) return true;
    if (!ext.empty()) return false;
    // In a source file a member's extension is its type: only a member
    // without one is taken as RPG III (NAME.NOUSE, NAME.ORIGINAL are kept
    // aside copies of other types).
    if (slash == std::string_view::npos) return false;
    std::string_view above = p.substr(0, slash);
    std::size_t before = above.rfind('/');
    return rpg_source_folder(std::string(before == std::string_view::npos ? above : above.substr(before + 1)));
}

bool glob_matches(const std::string& glob, const std::string& relative_path) {
    if (fnmatch(glob.c_str(), relative_path.c_str(), 0) == 0) return true;
    std::string name = fs::path(relative_path).filename().string();
    return fnmatch(glob.c_str(), name.c_str(), 0) == 0;
}

std::vector<std::string> expand_members(const std::vector<std::string>& arguments, const member_selection& selection,
                                        std::vector<std::string>& problems,
                                        const std::function<void(const std::string&)>& first_found) {
    std::vector<std::string> members;
    bool told = false;  // first_found was called
    // A member reached again (named twice, or named and inside a folder
    // named too) is verified once, where it came first: paths are compared
    // as absolute, lexically normal names.
    std::unordered_set<std::string> taken;
    std::error_code no_folder;
    const fs::path here = fs::current_path(no_folder);
    auto normal_name = [&](const std::string& path) {
        fs::path p(path);
        return (p.is_absolute() ? p : here / p).lexically_normal().generic_string();
    };
    auto excluded = [&](const std::string& relative) {
        for (const std::string& g : selection.exclude)
            if (glob_matches(g, relative)) return true;
        return false;
    };
    for (const std::string& argument : arguments) {
        std::error_code ec;
        if (!fs::is_directory(argument, ec)) {
            // Named: verified as it is (a missing file is the run's message 1).
            if (taken.insert(normal_name(argument)).second) members.push_back(argument);
            continue;
        }
        // The folder's normal name once; a member's is that name and the
        // member's place in the folder, whose parts the walk reads from the
        // folder itself (never "." or "..").
        std::string base = normal_name(argument);
        if (base == ".")
            base.clear();
        else if (!base.empty() && base.back() != '/')
            base.push_back('/');
        // (path, normal name) of each member found
        std::vector<std::pair<std::string, std::string>> found;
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
            const std::string& native = entry.path().native();
            std::size_t slash = native.rfind('/');
            if (native.compare(slash == std::string::npos ? 0 : slash + 1, 1, ".") == 0) {
                if (entry.is_directory(ec)) it.disable_recursion_pending();
                continue;
            }
            if (entry.is_symlink(ec) && entry.is_directory(ec)) {
                it.disable_recursion_pending();
                continue;
            }
            if (!entry.is_regular_file(ec)) continue;
            // The walk joins the folder as named and the names below it.
            std::string relative;
            if (native.size() > argument.size() && native.compare(0, argument.size(), argument) == 0 &&
                (argument.back() == '/' || native[argument.size()] == '/')) {
                std::size_t from = argument.size();
                while (from < native.size() && native[from] == '/') ++from;
                relative = native.substr(from);
            } else {
                relative = entry.path().lexically_relative(argument).generic_string();
            }
            std::string path = entry.path().generic_string();
            bool wanted = looks_like_rpg_member(path);
            for (const std::string& g : selection.include)
                if (glob_matches(g, relative)) wanted = true;
            if (!wanted || excluded(relative)) continue;
            if (!told && first_found) {
                told = true;
                first_found(path);
            }
            found.emplace_back(path, base + relative);
        }
        std::sort(found.begin(), found.end());
        for (auto& [path, name] : found)
            if (taken.insert(std::move(name)).second) members.push_back(std::move(path));
    }
    return members;
}

}  // namespace zelt::cli
