#include "driver/front_end_environment.hpp"
#include "driver/driver.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "driver/process_state.hpp"
#include "driver/run_context.hpp"
#include "driver/run_control.hpp"
#include "driver/run_names.hpp"
#include "report/message_catalog.hpp"
#include "support/in_memory_editor.hpp"
#include "support/run_fixture.hpp"

namespace zelt {
namespace {

TEST(RunNames, HostFormSplitsLibraryFileAndMember) {
    struct {
        const char* name;
        const char* library;
        const char* file;
        const char* member;
    } cases[] = {
        {"QGPL/QRPGSRC(PAYROLL)", "QGPL", "QRPGSRC", "PAYROLL"},
        {"QRPGSRC(PAYROLL)", "", "QRPGSRC", "PAYROLL"},
        {"A/B/QRPGSRC(X)", "A/B", "QRPGSRC", "X"},
        {"NOPARENS", "", "", "NOPARENS"},
    };
    for (const auto& c : cases) {
        member_parts p = split_host_name(c.name);
        EXPECT_EQ(p.library, c.library) << c.name;
        EXPECT_EQ(p.file, c.file) << c.name;
        EXPECT_EQ(p.member, c.member) << c.name;
    }
}

TEST(RunNames, WorkstationFormTakesTheBaseName) {
    struct {
        const char* path;
        const char* member;
    } cases[] = {
        {"C:\\WORK\\PAYROLL.RPG", "PAYROLL"}, {"C:\\WORK\\PAYROLL", "PAYROLL"}, {"D:PAYROLL.RPG", "PAYROLL"},
        {"/home/u/src/pay.rpgle", "pay.rpgle"},  // no dot among the last four characters
        {"/home/u/src/pay.rpg", "pay"},          {"src/QRPGSRC/INV.MBR", "INV"},
        {".RPG", ".RPG"},                          // the name never ends before its first character
    };
    for (const auto& c : cases) EXPECT_EQ(split_workstation_name(c.path), c.member) << c.path;
}

TEST(RunNames, LongMemberNamesAreShortenedOnlyForOutputFiles) {
    auto rc = std::make_unique<run_context>();
    set_member_name(*rc, "PAYROLL123");
    EXPECT_EQ(rc->drv.member_name, "PAYROLL123");
    EXPECT_EQ(rc->drv.short_member_name, "PAYROLL1");
    EXPECT_EQ(rc->drv.object_name, "PAYROLL1.OBJ");
    EXPECT_EQ(rc->drv.object_listing_name, "PAYROLL1.COD");
}

TEST(Driver, ResultCodes) {
    struct {
        const char* name;
        std::vector<std::string> lines;
        std::string catalog_change;
        int code;
    } cases[] = {
        {"no statements at all: nothing can end the program", {}, "", 1},
        {"clean member", {"     H", test::program_end}, "", 0},
        {"only severity 0", {"     X", test::program_end}, "9 0 informational\n", 9},
        {"a severe error", {"     X"}, "", 1},
        {"severity 50 ends the run", {"     X", "     H"}, "9 50 fatal\n", 2},
    };
    for (const auto& c : cases) {
        test::member_run run;
        run.lines(c.lines);
        if (!c.catalog_change.empty()) run.catalog = test::catalog_with(c.catalog_change);
        EXPECT_EQ(run.run().outcome.code, c.code) << c.name;
    }
}

TEST(Driver, TraceKeywordsMatchWholeWords) {
    auto rc = std::make_unique<run_context>();
    rc->opt.debug = "TRACE DUMPOPT ";
    EXPECT_TRUE(trace_on(*rc, "TRACE"));
    EXPECT_TRUE(trace_on(*rc, "DUMPOPT"));
    EXPECT_FALSE(trace_on(*rc, "TRAC"));
    EXPECT_FALSE(trace_on(*rc, "TRACEX"));
    rc->opt.debug.clear();
    EXPECT_FALSE(trace_on(*rc, "TRACE"));
}

TEST(Driver, TracePrintsThePhases) {
    test::member_run run;
    run.configuration = "/TRACE\n";
    run.lines({"     H", "     C                     SETON                     LR"});
    testing::internal::CaptureStdout();
    test::run_result r = run.run();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(r.outcome.code, 0);
    EXPECT_EQ(out,
              " *TRACE - After initenv ...\n"
              " *TRACE - H spec scan ...\n"
              " *TRACE - F spec scan ...\n"
              " *TRACE - E & L spec scan ...\n"
              "----COMPILE time loaded arrays/tables----\n"
              "----PRE_EXECUTION time loaded arrays/tables----\n"
              "Number of E specs in input    0\n"
              " *TRACE - I & D spec scan ...\n"
              " *TRACE - C spec scan ...\n"
              "TRACE C scan complete: number of C specs in input    1\n"
              " *TRACE - O spec scan ...\n"
              "Number of O specs in input    0\n"
              " *TRACE - Relational diagnostics ...\n"
              " *TRACE - Scan data ...\n"
              " *TRACE - Termination ...\n"
              " *TRACE - End of program ...\n");
}

TEST(Driver, NestingBeyondTheStackLimitEndsTheRunWithSeven) {
    auto rc = std::make_unique<run_context>();
    rc->drv.stack_base = static_cast<const char*>(__builtin_frame_address(0));
    struct deep {
        static int go(run_context& rc, int depth) {
            volatile char frame[512];
            frame[0] = static_cast<char>(depth);
            guard_stack_depth(rc);
            return depth > 10000 ? frame[0] : go(rc, depth + 1) + frame[0];
        }
    };
    try {
        deep::go(*rc, 0);
        FAIL() << "the guard must end the run";
    } catch (const run_aborted& a) {
        EXPECT_EQ(a.code, 7);
    }
}

TEST(Driver, StorageExhaustionIssuesMessage36OncePerProcess) {
    test::scratch_dir dir;
    auto cat = test::project_catalog();
    for (int round = 0; round < 2; ++round) {
        auto rc = std::make_unique<run_context>();
        rc->drv.catalog = cat.get();
        rc->drv.events_path = dir.file("E.EVT");
        start_messages(*rc);
        open_events_file(*rc, "");
        std::vector<int> numbers;
        rc->drv.on_diagnostic = [&numbers](const diagnostic& d) { numbers.push_back(d.number); };
        bool first = !process_storage_message_issued().load();
        try {
            out_of_storage(*rc);
            FAIL();
        } catch (const run_aborted& a) {
            EXPECT_EQ(a.code, 7);
        }
        EXPECT_EQ(numbers.size(), first ? 1u : 0u);
        if (first) {
            EXPECT_EQ(numbers[0], 36);
        }
    }
    EXPECT_TRUE(process_storage_message_issued().load());
}

TEST(Driver, StopIsPolledOnEverySixteenthAllocation) {
    test::in_memory_editor editor("x");
    auto rc = std::make_unique<run_context>();
    rc->drv.editor = editor.context();
    rc->drv.edit = test::in_memory_edit_api();
    editor.first_stop_answer = 1;
    int calls = 0;
    try {
        for (; calls < 40; ++calls) alloc_poll(*rc);
        FAIL() << "the stop was not seen";
    } catch (const run_aborted& a) {
        EXPECT_EQ(a.code, 10);
    }
    EXPECT_LT(calls, 16);
    EXPECT_EQ(editor.stop_polls, 1);
}

TEST(Driver, WorkStorageIsZeroedAndReleasedWithTheRun) {
    auto rc = std::make_unique<run_context>();
    auto* block = static_cast<unsigned char*>(verifier_alloc(*rc, 64, true));
    for (int i = 0; i < 64; ++i) ASSERT_EQ(block[i], 0);
    verifier_free(*rc, nullptr);
    verifier_free(*rc, block);
    EXPECT_TRUE(rc->drv.work_blocks.empty());
    verifier_alloc(*rc, 16, false);
    release_work_storage(*rc);
    EXPECT_TRUE(rc->drv.work_blocks.empty());
}

TEST(Driver, ParallelRunsGiveTheSameFilesAsSequentialOnes) {
    auto member_a = std::vector<std::string>{"     H", "     X", "     F", "     H"};
    auto member_b = std::vector<std::string>{"     F", "     C", "     H/SPACE 999", "     Q", "     O"};
    auto run_member = [](const std::vector<std::string>& lines, test::member_run& run) {
        run.listing = true;
        run.lines(lines);
        return run.run();
    };
    test::member_run seq_a, seq_b, par_a, par_b;
    test::run_result ra = run_member(member_a, seq_a);
    test::run_result rb = run_member(member_b, seq_b);
    test::run_result pa, pb;
    std::thread ta([&] { pa = run_member(member_a, par_a); });
    std::thread tb([&] { pb = run_member(member_b, par_b); });
    ta.join();
    tb.join();
    auto normal = [](const test::run_result& r, const test::member_run& run) {
        std::string text = test::mask_run_time(r.events + r.listing);
        for (std::size_t p; (p = text.find(run.dir.path())) != std::string::npos;) text.replace(p, run.dir.path().size(), "DIR");
        return text;
    };
    EXPECT_EQ(normal(pa, par_a), normal(ra, seq_a));
    EXPECT_EQ(normal(pb, par_b), normal(rb, seq_b));
    EXPECT_EQ(pa.outcome.code, 1);
    EXPECT_EQ(pb.outcome.code, 1);
}

TEST(Driver, MissingOptionsRecordCannotStart) {
    run_inputs in;
    in.source_name = "x.rpg";
    EXPECT_EQ(run_verifier(in), 2);
}

}  // namespace
}  // namespace zelt
