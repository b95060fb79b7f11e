// What the fuzz targets share: a scratch folder of their own, one
// verification run, and the checks every run must pass whatever its input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "driver/driver.hpp"
#include "driver/verify_options.hpp"

struct HrqLink;

namespace zelt {
class message_catalog;
}

namespace zelt::fuzz {

// A folder under $ZELT_FUZZ_SCRATCH, else /dev/shm, else the temporary
// folder, that lives as long as the process; removed at a normal exit.
const std::string& scratch_root();

// Writes `bytes` to `path`, making its folders; false when that fails.
bool write_file(const std::string& path, std::string_view bytes);
// The whole file, or nullopt-like: `ok` false when it cannot be read.
std::string read_file(const std::string& path, bool& ok);

// The project's message file, loaded once.
std::shared_ptr<const message_catalog> catalog();

// Options of a fuzz run: the source listing, the cross-reference and the
// copy-member listing on, the listing written to `listing_path`.
void listing_options(verify_options& record, const std::string& listing_path);

struct run_files {
    std::string member;    // the workstation member verified
    std::string events;    // its events file
    std::string listing;   // its listing
};

// One verification of `files.member`; `host` may be null.
run_outcome verify(const run_files& files, verify_options& record, const HrqLink* host);

// The checks a user relies on, whatever the input was: the events file
// exists, is a sequence of well-formed records each ended by CR LF, and ends
// with the byte 26; the result code is one of the defined ones; a completed
// run's listing ends with its final summary, and no listing line is wider
// than 132 columns. A failed check prints what failed and aborts, so that
// the fuzzer keeps the input.
void check_run(const run_outcome& outcome, const run_files& files, bool listing_expected);

[[noreturn]] void fail(const std::string& what);

}  // namespace zelt::fuzz
