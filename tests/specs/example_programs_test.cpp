// The example programs of the project verify without a warning or an
// error: one with program-described files, arrays and a data structure
// (the checks of the whole program add their notes), one with the
// externally described files of the example local host.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/run_fixture.hpp"

namespace zelt {
namespace {

std::string example(const std::string& path) { return test::read_file(std::string(ZELT_SOURCE_DIR) + "/examples/" + path); }

// Only the notes given (line, number), in this order.
void expect_clean(const test::run_result& r, const std::vector<std::pair<uint32_t, int>>& notes = {}) {
    EXPECT_TRUE(r.outcome.completed);
    std::vector<std::pair<uint32_t, int>> seen;
    for (const diagnostic& d : r.diagnostics) {
        seen.emplace_back(d.line, d.number);
        if (d.severity != 0)
            ADD_FAILURE() << "line " << d.line << " (file " << d.file_number << "): " << d.number << " " << d.text;
    }
    EXPECT_EQ(seen, notes);
}

TEST(ExamplePrograms, a_program_described_program_verifies_clean) {
    test::member_run run;
    run.raw = example("PAYROLL.RPG");
    // The employee number is read into a data structure whose subfields
    // are printed; the time cards are read in sequence.
    expect_clean(run.run(), {{10, 875}, {4, 955}});
}

TEST(ExamplePrograms, a_program_of_the_example_host_verifies_clean) {
    test::member_run run;
    run.raw = example("host/EXLIB/QRPGSRC/CUSTLST.rpg");
    run.host_project = std::string(ZELT_SOURCE_DIR) + "/examples/host/zelt-host.json";
    test::run_result r = run.run();
    EXPECT_EQ(run.host_error, "");
    expect_clean(r);
}

// The list of surnames is in order by the example host's English table of
// shared weights, not by the hexadecimal order.
TEST(ExamplePrograms, a_program_in_the_order_of_its_language_verifies_clean) {
    for (bool language : {true, false}) {
        test::member_run run;
        run.raw = example("host/EXLIB/QRPGSRC/SURNAMES.rpg");
        run.host_project = std::string(ZELT_SOURCE_DIR) + "/examples/host/zelt-host.json";
        if (language) {
            run.record.srtseq = 3;  // *LANGIDSHR
            run.record.langid = 51;  // ENU
        }
        test::run_result r = run.run();
        EXPECT_EQ(run.host_error, "");
        if (language) {
            expect_clean(r);
        } else {
            EXPECT_EQ(r.count(1101), 2);
            EXPECT_EQ(r.diagnostics.size(), 2u);
        }
    }
}

}  // namespace
}  // namespace zelt
