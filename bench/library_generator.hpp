// Generated source libraries for the whole-run benchmarks: a local host
// (project file, JSON and DDS descriptions, /COPY members) and members of
// any size that verify almost without a diagnostic.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelt::bench {

// The text of one member of about `lines` lines, counting the lines its
// /COPY members bring in. A member reads at most 99 999 lines of its own;
// a larger target takes the rest from /COPY members of calculation blocks.
// `seed` varies names and values between members of a library.
std::string generate_member(uint32_t lines, uint32_t seed);

// The lines a run reads for `text` (its own lines plus those of the /COPY
// members it names).
uint32_t lines_read_for(const std::string& text);

struct generated_library {
    std::string root;                  // holds zelt-host.json
    std::string source_folder;         // root/BENCHLIB/QRPGSRC
    std::vector<std::string> members;  // paths of the generated members
    uint64_t lines = 0;                // lines read by verifying them all
    uint64_t bytes = 0;                // bytes of the member files
};

// Writes the local host under `root` (created; must not hold another
// library) and no member.
generated_library write_local_host(const std::string& root);

// Adds one member named `name` (at most 8 characters) of about `lines` lines.
void add_member(generated_library& lib, const std::string& name, uint32_t lines, uint32_t seed);

// A library of `count` members of mixed sizes (most of a few hundred to
// a few thousand lines, as in real libraries), about `average_lines` each.
generated_library write_library(const std::string& root, uint32_t count, uint32_t average_lines);

}  // namespace zelt::bench
