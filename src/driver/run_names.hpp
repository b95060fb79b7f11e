// The names a run derives from its source name.
#pragma once

#include <string>
#include <string_view>

namespace zelt {

struct run_context;

struct member_parts {
    std::string library;
    std::string file;
    std::string member;
};

// LIB/FILE(MEMBER) -> its three parts (library empty without a "/").
member_parts split_host_name(std::string_view name);
// C:\DIR\PROG.RPG or /dir/prog.rpg -> PROG / prog: after the last "\", "/"
// or ":", up to a "." among the last four characters.
std::string split_workstation_name(std::string_view name);

// Fills the library, file, member and output names of the run from its
// source name and path form.
void split_source_name(run_context& rc);
// Sets the member names (full and short) and the output names built on them.
void set_member_name(run_context& rc, std::string_view member);

}  // namespace zelt
