// Outputs that cannot be written: a full disk under the events file or the
// listing, at every write of a small run. A failed events file ends the
// run's good result (2) and keeps the listing whole; a failed listing is
// message 3 and result 6 with a finished events file. What was written
// before the failure stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "host/host_config.hpp"
#include "robustness_support.hpp"

namespace zelt {
namespace {

using test::events_records;
using test::masked;

// A member with messages, a /COPY member (FILEID and FILEEND records) and
// listing pages.
const char* const member =
    "     H\n"
    "     C* a comment line\n"
    "     C/COPY CUSTCPY\n"
    "     C                     SETON                     LR\n"
    "     C/SPACE 999\n"
    "     X\n"
    "     C/EJECT\n"
    "     C/COPY NOSUCH\n";

struct output_faults : ::testing::Test {
    test::scratch_dir dir;
    std::unique_ptr<host::local_session> host;
    test::run_spec spec;

    void SetUp() override {
        dir.write("FAULTS.RPG", member);
        host::overrides where;
        where.project_file = test::test_host_project();
        host = std::make_unique<host::local_session>(host::discover_host_config(dir.file("FAULTS.RPG"), where));
        spec.member_path = dir.file("FAULTS.RPG");
        spec.events_path = dir.file("FAULTS.EVT");
        spec.listing_path = dir.file("FAULTS.LST");
        spec.xref = true;
        spec.showcopy = true;
        spec.host = &host->link();
    }
    void TearDown() override { test::stop_failing_writes(); }

    // A run whose writes to `path` fail from write `fail_at` on; -1 counts
    // the writes only.
    test::run_result run_failing(const std::string& path, long fail_at, long* writes = nullptr) {
        test::fail_writes(path, fail_at);
        test::run_result r = test::run_spec_once(spec);
        if (writes != nullptr) *writes = test::writes_seen(path);
        test::stop_failing_writes();
        return r;
    }
};

TEST_F(output_faults, CleanRunOfTheFixture) {
    long writes = 0;
    test::run_result r = run_failing(spec.events_path, -1, &writes);
    EXPECT_EQ(r.outcome.code, 1);
    EXPECT_EQ(test::events_file_problem(r.events), "");
    EXPECT_GE(writes, 8);  // opening records, FILEID and FILEEND, errors, the end byte
    EXPECT_TRUE(r.has(26) && r.has(31) && r.has(9));
}

TEST_F(output_faults, EventsFileOnAFullDevice) {
    spec.events_path = "/dev/full";
    test::run_result r = test::run_spec_once(spec);
    EXPECT_EQ(r.outcome.code, 2);
    EXPECT_TRUE(r.outcome.completed);
    // The listing and the diagnostics are whole all the same.
    EXPECT_NE(r.listing.find(test::listing_text(1160)), std::string::npos);
    EXPECT_TRUE(r.has(26) && r.has(31) && r.has(9));
}

TEST_F(output_faults, ListingOnAFullDevice) {
    spec.listing_path = "/dev/full";
    test::run_result r = test::run_spec_once(spec);
    EXPECT_EQ(r.outcome.code, 6);
    EXPECT_EQ(test::events_file_problem(r.events), "");
    EXPECT_NE(r.events.find("GRP0003"), std::string::npos);
}

// Every write of the events file in turn is the first to fail: each
// record written at once, and records written in blocks.
TEST_F(output_faults, EveryEventsWriteFailing) {
    for (std::size_t block : {std::size_t{0}, std::size_t{64}}) {
        SCOPED_TRACE("events blocks of " + std::to_string(block) + " bytes");
        spec.events_block = block;
        long writes = 0;
        test::run_result clean = run_failing(spec.events_path, -1, &writes);
        const std::vector<std::string> clean_records = events_records(masked(clean.events));
        EXPECT_GE(writes, block == 0 ? 8 : 4);
        for (long n = 0; n < writes; ++n) {
            SCOPED_TRACE("events write " + std::to_string(n) + " of " + std::to_string(writes));
            test::run_result r = run_failing(spec.events_path, n);
            EXPECT_EQ(r.outcome.code, 2);
            EXPECT_TRUE(r.outcome.completed);
            // What was written before the failure is there, unchanged: the
            // first n records, or the records of the first n blocks.
            std::vector<std::string> records = events_records(masked(r.events));
            if (block == 0) {
                ASSERT_EQ(records.size(), static_cast<std::size_t>(std::min<long>(n, clean_records.size())));
            }
            ASSERT_LE(records.size(), clean_records.size());
            for (std::size_t i = 0; i < records.size(); ++i) EXPECT_EQ(records[i], clean_records[i]);
            // Nothing is lost elsewhere: the same listing, the same diagnostics.
            EXPECT_EQ(masked(r.listing), masked(clean.listing));
            EXPECT_EQ(r.diagnostics.size(), clean.diagnostics.size());
        }
    }
}

// Every write of the listing in turn is the first that fails: each line
// written at once, and lines written in blocks.
TEST_F(output_faults, EveryListingWriteFailing) {
    struct writing {
        std::size_t block;
        long at_least;  // writes of the fixture's listing
    };
    for (writing w : {writing{0, 20}, writing{256, 10}}) {
        SCOPED_TRACE("listing blocks of " + std::to_string(w.block) + " bytes");
        spec.listing_block = w.block;
        long writes = 0;
        test::run_result clean = run_failing(spec.listing_path, -1, &writes);
        ASSERT_GT(writes, w.at_least);
        const std::string clean_listing = masked(clean.listing);
        const std::vector<std::string> clean_records = events_records(masked(clean.events));
        for (long n = 0; n < writes; ++n) {
            SCOPED_TRACE("listing write " + std::to_string(n) + " of " + std::to_string(writes));
            test::run_result r = run_failing(spec.listing_path, n);
            EXPECT_EQ(r.outcome.code, 6);
            EXPECT_FALSE(r.outcome.completed);
            // The listing keeps the lines written before; the events file is
            // finished, with message 3 after the records the clean run had
            // written by then.
            std::string listing = masked(r.listing);
            EXPECT_EQ(listing, clean_listing.substr(0, listing.size()));
            EXPECT_EQ(test::events_file_problem(r.events), "");
            std::vector<std::string> records = events_records(masked(r.events));
            ASSERT_FALSE(records.empty());
            EXPECT_NE(records.back().find("GRP0003"), std::string::npos) << records.back();
            for (std::size_t i = 0; i + 1 < records.size() && i < clean_records.size(); ++i)
                EXPECT_EQ(records[i], clean_records[i]);
        }
    }
}

// The copy of the listed source lines (LSTECD) stops without a word when
// a write fails; the listing, the events file and the result stay as they
// are. Its file is named after the member in the current folder.
TEST_F(output_faults, EverySourceLinesCopyWriteFailing) {
    dir.write("GRPFCOMP.CNF", "/LSTECD\n");
    spec.configuration_path = dir.file("GRPFCOMP.CNF");
    struct in_folder {
        std::filesystem::path home = std::filesystem::current_path();
        explicit in_folder(const std::string& d) { std::filesystem::current_path(d); }
        ~in_folder() { std::filesystem::current_path(home); }
    } here(dir.path());
    long writes = 0;
    test::run_result clean = run_failing("FAULTS.ECD", -1, &writes);
    EXPECT_GT(writes, 3);
    const std::string clean_copy = test::read_file(dir.file("FAULTS.ECD"));
    for (long n = 0; n < writes; ++n) {
        SCOPED_TRACE("copy write " + std::to_string(n) + " of " + std::to_string(writes));
        test::run_result r = run_failing("FAULTS.ECD", n);
        EXPECT_EQ(r.outcome.code, clean.outcome.code);
        EXPECT_EQ(masked(r.listing), masked(clean.listing));
        EXPECT_EQ(events_records(masked(r.events)), events_records(masked(clean.events)));
        // The lines copied before the failure are there.
        std::size_t end = 0;
        for (long line = 0; line < n; ++line) end = clean_copy.find('\n', end) + 1;
        EXPECT_EQ(test::read_file(dir.file("FAULTS.ECD")), clean_copy.substr(0, end));
    }
}

}  // namespace
}  // namespace zelt
