// Generated source libraries for the whole-run benchmarks: a local host
// (project file, JSON and DDS descriptions, /COPY members) and members of
// any size that verify almost without a diagnostic.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "driver/driver.hpp"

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

// Dates everything under the library's root a minute back. The local host
// does not trust a folder's listing until the folder has been quiet for a
// few seconds, so a library measured right after it was written would be
// listed again at every run; real libraries are older than that.
void settle(const generated_library& lib);

// The line ends of a file, read in blocks: the cost of reading its bytes.
uint64_t count_line_ends(const std::string& path);

// One member's run as the command line makes it: the local host found from
// the member's folder, the options (the source listing and the
// cross-reference with `listing`, named after the member in `out_dir`),
// the events file in `out_dir`.
run_outcome verify_in_process(const std::string& path, const std::string& out_dir, bool listing,
                              const std::shared_ptr<const message_catalog>& catalog);

}  // namespace zelt::bench
