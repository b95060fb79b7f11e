// Storage that runs out at every allocation of a small run. This program
// replaces the global operator new: while a sweep counts, the Nth
// allocation throws std::bad_alloc (once, or from then on), and every run
// must end on the out-of-storage path: result 7, message 36 (when the run
// got far enough to have a message collector), a finished events file when
// one was opened, no exception out of the driver, nothing leaked.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <string>

#include "driver/driver.hpp"
#include "driver/process_state.hpp"
#include "external/hrq_link.h"
#include "host/host_config.hpp"
#include "report/message_catalog.hpp"
#include "support/run_fixture.hpp"

namespace {

// The allocation counter. Only this thread's allocations are counted, and
// none while `paused` (the test's own bookkeeping, a host that is not
// under test).
struct allocation_plan {
    bool counting = false;
    long long seen = 0;
    long long fail_at = -1;
    bool from_then_on = false;
    long long outstanding = 0;  // blocks allocated and not yet freed, counted or not
};
thread_local allocation_plan plan;
thread_local int paused = 0;

void* allocate(std::size_t size, std::size_t alignment) {
    if (plan.counting && paused == 0) {
        long long index = plan.seen++;
        if (plan.fail_at >= 0 && (index == plan.fail_at || (plan.from_then_on && index > plan.fail_at)))
            throw std::bad_alloc();
    }
    if (size == 0) size = 1;
    void* p = alignment > alignof(std::max_align_t)
                  ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                  : std::malloc(size);
    if (p == nullptr) throw std::bad_alloc();
    ++plan.outstanding;
    return p;
}

void release(void* p) noexcept {
    if (p == nullptr) return;
    --plan.outstanding;
    std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return allocate(n, 0); }
void* operator new[](std::size_t n) { return allocate(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) { return allocate(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return allocate(n, static_cast<std::size_t>(a)); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n, 0);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return allocate(n, 0);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace zelt {
namespace {

namespace fs = std::filesystem;

struct pause_counting {
    pause_counting() { ++paused; }
    ~pause_counting() { --paused; }
};

// The local host with counting paused inside every request: a sweep of the
// verifier's own allocations.
const HrqLink* real_link = nullptr;
HrqLink paused_link() {
    HrqLink l = *real_link;
    l.HrqCheckObject = [](void* s, const char* a, const char* b, const uint16_t* c, HrqObjectInfo* d, uint16_t e) {
        pause_counting p;
        return real_link->HrqCheckObject(s, a, b, c, d, e);
    };
    l.HrqOpen = [](void* s, const char* a, uint16_t b, uint32_t c, const char* d, HrqHandle* e) {
        pause_counting p;
        return real_link->HrqOpen(s, a, b, c, d, e);
    };
    l.HrqRead = [](void* s, HrqHandle* a, void* b, uint16_t c, uint16_t* d) {
        pause_counting p;
        return real_link->HrqRead(s, a, b, c, d);
    };
    l.HrqClose = [](void* s, HrqHandle* a) {
        pause_counting p;
        return real_link->HrqClose(s, a);
    };
    l.HrqOpenGet = [](void* s, const char* a, const char* b, uint32_t c, uint32_t d, void* e, uint16_t f, HrqHandle* g,
                      char* h) {
        pause_counting p;
        return real_link->HrqOpenGet(s, a, b, c, d, e, f, g, h);
    };
    l.HrqAlias = [](void* s, const char* a, uint16_t b, char* c) {
        pause_counting p;
        return real_link->HrqAlias(s, a, b, c);
    };
    l.HrqXCB = [](void* s, const char* a) {
        pause_counting p;
        return real_link->HrqXCB(s, a);
    };
    l.HrqXlate = [](void* s, int a, const char* b, char* c, uint16_t d, uint16_t* e, void* f) {
        pause_counting p;
        return real_link->HrqXlate(s, a, b, c, d, e, f);
    };
    return l;
}

// A short member that reaches most of a run: an externally described file
// from the host, a /COPY member, a directive with a message, calculations
// and compile-time data, listed with the cross-reference.
const char* const member =
    "     H\n"
    "     FCUSTMASTIF  E           K        DISK\n"
    "     E                    ARR     1   2  3\n"
    "     C/COPY CUSTCPY\n"
    "     C/SPACE 999\n"
    "     C* a comment\n"
    "     C                     SETON                     LR\n"
    "** \n"
    "ABC\n"
    "DEF\n";

struct sweep_result {
    int code = -1;
    bool completed = false;
    bool message_36 = false;
    bool threw = false;
    long long leaked = 0;
    std::string events;
    bool events_written = false;
};

struct allocation_sweep : ::testing::Test {
    test::scratch_dir dir;
    std::unique_ptr<host::local_session> host;
    std::shared_ptr<const message_catalog> catalog = test::project_catalog();
    HrqLink link{};
    verify_options record{};

    void SetUp() override {
        dir.write("SWEEP.RPG", member);
        host::overrides where;
        where.project_file = test::test_host_project();
        host = std::make_unique<host::local_session>(host::discover_host_config(dir.file("SWEEP.RPG"), where));
        real_link = &host->link();
    }

    // One run with the plan in force.
    sweep_result run(long long fail_at, bool from_then_on, bool host_counted) {
        link = host_counted ? host->link() : paused_link();
        default_options(record);
        record.source = 1;
        record.xref = 1;
        record.showcopy = 1;
        std::string dir_path = dir.path();
        std::memset(record.listing_dir, 0, sizeof record.listing_dir);
        std::memset(record.listing_name, 0, sizeof record.listing_name);
        dir_path.copy(record.listing_dir, sizeof record.listing_dir - 1);
        std::string("SWEEP.LST").copy(record.listing_name, sizeof record.listing_name - 1);
        std::error_code ec;
        fs::remove(dir.file("SWEEP.EVT"), ec);

        sweep_result r;
        {
            run_inputs in;
            in.system_name = "LOCAL";
            in.source_name = dir.file("SWEEP.RPG");
            in.events_path = dir.file("SWEEP.EVT");
            in.options = &record;
            in.catalog = catalog;
            in.host = &link;
            // Paths long enough to take storage of their own.
            in.configuration_path = dir.file("GRPFCOMP.CNF");
            in.default_control_path = dir.file("RPGHSPEC.RPG");
            in.temp_directory = dir.path();
            bool* seen_36 = &r.message_36;
            in.on_diagnostic = [seen_36](const diagnostic& d) {
                if (d.number == 36) *seen_36 = true;
            };
            process_storage_message_issued() = false;  // message 36 is once per process
            long long before = plan.outstanding;
            plan.seen = 0;
            plan.fail_at = fail_at;
            plan.from_then_on = from_then_on;
            plan.counting = true;
            try {
                run_outcome o = run_verifier_ex(in);
                r.code = o.code;
                r.completed = o.completed;
            } catch (...) {
                r.threw = true;
            }
            plan.counting = false;
            plan.fail_at = -1;
            r.leaked = plan.outstanding - before;
        }
        r.events_written = fs::exists(dir.file("SWEEP.EVT"), ec);
        if (r.events_written) r.events = test::read_file(dir.file("SWEEP.EVT"));
        return r;
    }

    long long allocations_of_a_clean_run(bool host_counted) {
        run(-1, false, host_counted);  // the first run makes the process's lazy statics
        sweep_result clean = run(-1, false, host_counted);
        EXPECT_EQ(clean.code, 1);
        EXPECT_EQ(clean.leaked, 0);
        return plan.seen;
    }

    void sweep(bool from_then_on, bool host_counted) {
        long long total = allocations_of_a_clean_run(host_counted);
        ASSERT_GT(total, 100);
        int failures = 0;
        for (long long n = 0; n < total && failures < 10; ++n) {
            sweep_result r = run(n, from_then_on, host_counted);
            std::string where = "allocation " + std::to_string(n) + " of " + std::to_string(total);
            bool ok = !r.threw && r.code == 7 && !r.completed && r.leaked == 0;
            // Message 36 is reported whenever the run got as far as a run
            // context (its first allocation) and storage came back for it.
            if (!from_then_on && n > 0 && !r.message_36) ok = false;
            if (r.events_written) {
                if (r.events.empty() || r.events.back() != '\x1a') ok = false;
                if (!from_then_on && r.events.find("GRP0036") == std::string::npos) ok = false;
            }
            if (!ok) {
                ++failures;
                ADD_FAILURE() << where << ": threw " << r.threw << ", result " << r.code << ", completed "
                              << r.completed << ", message 36 " << r.message_36 << ", leaked " << r.leaked
                              << ", events " << (r.events_written ? std::to_string(r.events.size()) + " bytes" : "none");
            }
        }
    }
};

TEST_F(allocation_sweep, EachAllocationFailingOnce) { sweep(false, false); }
TEST_F(allocation_sweep, StorageGoneFromEachAllocationOn) { sweep(true, false); }
// The same with the local host's own allocations counted: a host library
// that runs out answers so, and the run still ends as out of storage.
TEST_F(allocation_sweep, EachAllocationFailingOnceHostIncluded) { sweep(false, true); }

}  // namespace
}  // namespace zelt
