// Runs the verifier on a small member written to a scratch directory and
// collects what the run produced.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "driver/verify_options.hpp"

namespace zelt {
class message_catalog;
}

namespace zelt::test {

// A fresh directory under the system's temporary directory, removed with
// the object.
class scratch_dir {
public:
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    void write(const std::string& name, const std::string& bytes) const;

private:
    std::string path_;
};

std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// Joins statements into a member: each line padded to nothing, ended by LF.
std::string member_text(const std::vector<std::string>& lines);

struct run_result {
    run_outcome outcome;
    std::string events;
    std::string listing;
    std::vector<diagnostic> diagnostics;
    std::vector<cross_reference_data> xref;  // every cross-reference handed over (want_xref_data)
    bool has(int number) const;
    int count(int number) const;
};

struct member_run {
    member_run();
    std::string member_name = "TESTPGM.RPG";
    std::string raw;                  // the member's bytes
    verify_options record{};          // defaults, then what the test changes
    std::string configuration;        // GRPFCOMP.CNF contents; empty: none
    bool listing = false;             // turn the source listing on
    std::shared_ptr<const message_catalog> catalog;  // null: the real catalog
    void* editor = nullptr;           // run from this editor context instead of the file
    std::string host_project;         // a local host's project file; empty: nothing is on the host
    std::string host_error;           // why the local host could not be set up
    // Asks the run for its cross-reference data (run_result::xref).
    bool want_xref_data = false;
    scratch_dir dir;

    member_run& lines(const std::vector<std::string>& l);
    run_result run();
    std::string events_path() const { return dir.file("TESTPGM.EVT"); }
    std::string listing_path() const { return dir.file("TESTPGM.LST"); }
};

// A calculation that ends the program (SETON LR). Members of tests about
// something else end with it, so that the whole-program checks meet a
// program that can end.
inline const std::string program_end = "     C                     SETON                     LR";

// The catalog the tests run with (the project's messages/ZPVRLV1.MSG).
std::shared_ptr<const message_catalog> project_catalog();
// The project catalog with some entries replaced or added (catalog lines).
std::shared_ptr<const message_catalog> catalog_with(const std::string& extra_lines);

// The project file of the small local host under tests/host/data.
std::string test_host_project();

// Masks the run's date and time, and copy members' modification times, in
// an events file or a listing.
std::string mask_run_time(const std::string& text);

}  // namespace zelt::test
