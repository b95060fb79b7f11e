// The members a `zelt verify` call verifies: the files named on the command
// line as they are, and the source members found in the folders named.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace zelt::cli {

struct member_selection {
    std::vector<std::string> include;  // globs that add files a folder walk would skip
    std::vector<std::string> exclude;  // globs that leave files out
};

// True for a file that holds an RPG III source member: by its extension
// (.rpg, .rpg38, .rpg36, .sqlrpg, .rpgsrc, in any case), or, without an
// extension, by its folder (a source file such as QRPGSRC).
bool looks_like_rpg_member(const std::string& path);

// True when `glob` matches the path (relative to the folder walked) or the
// file name; "*" and "?" match across "/" too.
bool glob_matches(const std::string& glob, const std::string& relative_path);

// Expands the arguments: a file stays as given; a folder becomes its
// members in path order (hidden entries and links to folders are not
// followed). A member reached twice is taken once, where it came first.
// `problems` takes what could not be read. `first_found`, when given, is
// called with the first member a folder walk finds, as soon as it is found,
// so that work for the members can begin while the walk goes on.
std::vector<std::string> expand_members(const std::vector<std::string>& arguments, const member_selection& selection,
                                        std::vector<std::string>& problems,
                                        const std::function<void(const std::string&)>& first_found = {});

}  // namespace zelt::cli
