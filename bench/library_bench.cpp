// Whole runs over generated members of 1 000, 10 000 and 100 000 lines
// (program- and externally described files, /COPY members, input,
// calculations, output and compile-time data) in the process: with the
// listing off, with the source listing and the cross-reference, and the
// cost of reading the member's bytes alone. The counter lines/s is per
// core (one run uses one thread). bench/run-library-bench adds the
// library of 2 000 members, the scaling over jobs and the peak memory.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "driver/driver.hpp"
#include "driver/verify_options.hpp"
#include "host/host_config.hpp"
#include "library_generator.hpp"
#include "report/message_catalog.hpp"

namespace {

namespace fs = std::filesystem;

// The generated members, made once per process and removed at its end.
struct members {
    std::string root;
    zelt::bench::generated_library lib;
    std::map<uint32_t, std::string> by_size;
    std::map<uint32_t, uint32_t> lines;
    std::shared_ptr<const zelt::message_catalog> catalog;

    members() {
        root = (fs::temp_directory_path() / ("zelt-bench-lib-" + std::to_string(::getpid()))).string();
        lib = zelt::bench::write_local_host(root);
        for (uint32_t size : {1000u, 10000u, 100000u}) {
            uint64_t before = lib.lines;
            zelt::bench::add_member(lib, "L" + std::to_string(size), size, size);
            by_size[size] = lib.members.back();
            lines[size] = static_cast<uint32_t>(lib.lines - before);
        }
        zelt::bench::settle(lib);
        catalog = zelt::message_catalog::load_file(std::string(ZELT_SOURCE_DIR) + "/messages/ZPVRLV1.MSG");
    }
    ~members() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
};

members& generated() {
    static members m;
    return m;
}

void read_bytes(benchmark::State& state) {
    members& m = generated();
    const std::string& path = m.by_size[static_cast<uint32_t>(state.range(0))];
    uint64_t line_ends = 0;
    for (auto _ : state) {
        line_ends = zelt::bench::count_line_ends(path);
        benchmark::DoNotOptimize(line_ends);
    }
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(line_ends), benchmark::Counter::kIsIterationInvariantRate);
}

void verify(benchmark::State& state, bool listing) {
    members& m = generated();
    const std::string& path = m.by_size[static_cast<uint32_t>(state.range(0))];
    std::string dir = fs::path(path).parent_path().string();
    zelt::run_outcome out;
    for (auto _ : state) {
        out = zelt::bench::verify_in_process(path, dir, listing, m.catalog);
        benchmark::DoNotOptimize(out);
    }
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(out.lines_read), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["messages"] = out.message_count;
    state.counters["result"] = out.code;
}

void verify_listing_off(benchmark::State& state) { verify(state, false); }
void verify_listing_and_xref(benchmark::State& state) { verify(state, true); }

BENCHMARK(read_bytes)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(verify_listing_off)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(verify_listing_and_xref)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
