// Helpers of the robustness tests: one run with every path chosen by the
// test, outputs that fail on purpose, and checks of what a run leaves.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "driver/verify_options.hpp"
#include "support/run_fixture.hpp"

struct HrqLink;

namespace zelt::test {

// One run of a workstation member: the test names the member, the events
// file and the listing (empty: no listing) and may hand a host.
struct run_spec {
    std::string member_path;
    std::string events_path;
    std::string listing_path;
    bool xref = false;
    bool showcopy = false;
    const HrqLink* host = nullptr;
    std::string configuration_path;  // GRPFCOMP.CNF to read; empty: none
    std::size_t listing_block = 0;   // listing written in blocks of this size; 0: each line at once
    std::size_t events_block = 0;    // the same for the events file
};

run_result run_spec_once(const run_spec& spec);

// Writes to a file opened for writing under `path` fail from its
// `fail_at`-th write on (0 = the first), as on a disk that is full; the
// bytes written before stay in the file. -1: never fail, only count.
// The verifier's own fopen is the one replaced (failing_outputs_support.cpp).
void fail_writes(const std::string& path, long fail_at);
void stop_failing_writes();
// Writes that reached `path` through the replaced fopen since fail_writes.
long writes_seen(const std::string& path);

// The listing text of a number from the project's message file, trailing
// blanks removed.
std::string listing_text(int number);

// Checks that hold for every finished events file: records ended by CR LF
// holding neither CR, LF nor the byte 26, then the byte 26 alone at the end.
// Empty when it holds, else what is wrong.
std::string events_file_problem(const std::string& events);

// The events file's records (without CR LF), the end byte not included.
std::vector<std::string> events_records(const std::string& events);

// Masks the run's date and time (events file and listing).
std::string masked(const std::string& text);

}  // namespace zelt::test
