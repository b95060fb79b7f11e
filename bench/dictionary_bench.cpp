// Entering and finding names: the innermost loop of every scanner.
//
// The name set is 10 000 distinct names of 1 to 6 characters as a member
// would use them; every lookup benchmark performs 1 000 000 lookups per
// iteration over a fixed random sequence of those names. The allocation
// counter shows that finding an existing name never allocates.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "dictionary/dictionary.hpp"
#include "driver/run_context.hpp"
#include "source/column_parsers.hpp"

namespace {

std::atomic<long> allocations{0};

}  // namespace

// Counts every allocation of the process. The replacements pair malloc
// with free, which the compiler cannot see through.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void* operator new[](std::size_t size) {
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int name_count = 10000;
constexpr int lookup_count = 1000000;

const std::vector<std::string>& names() {
    static const std::vector<std::string> list = [] {
        const char first[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ$#@";
        const char rest[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::mt19937 gen(20240611);
        std::uniform_int_distribution<int> len(1, 6), f(0, 28), r(0, 35);
        std::unordered_set<std::string> seen;
        std::vector<std::string> out;
        while (static_cast<int>(out.size()) < name_count) {
            std::string n(1, first[f(gen)]);
            int l = len(gen);
            while (static_cast<int>(n.size()) < l) n += rest[r(gen)];
            if (seen.insert(n).second) out.push_back(n);
        }
        return out;
    }();
    return list;
}

// Every name equally likely: the worst case for the caches.
const std::vector<int>& lookup_order() {
    static const std::vector<int> order = [] {
        std::mt19937 gen(7);
        std::uniform_int_distribution<int> pick(0, name_count - 1);
        std::vector<int> out(lookup_count);
        for (int& i : out) i = pick(gen);
        return out;
    }();
    return order;
}

// A member's habit: a few names (counters, keys, indicators) are used far
// more often than the rest.
const std::vector<int>& skewed_order() {
    static const std::vector<int> order = [] {
        std::mt19937 gen(11);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        std::vector<int> out(lookup_count);
        for (int& i : out) {
            double x = u(gen);
            i = static_cast<int>(name_count * x * x * x) % name_count;
        }
        return out;
    }();
    return order;
}

// Allocations made by one pass of `lookups` (outside the timed loop, so the
// benchmark's own bookkeeping is not counted).
template <class F>
double allocations_per_lookup(F&& one_pass) {
    long before = allocations.load();
    one_pass();
    return static_cast<double>(allocations.load() - before) / lookup_count;
}

std::unique_ptr<zelt::run_context> filled_run() {
    auto rc = std::make_unique<zelt::run_context>();
    for (const std::string& n : names()) zelt::dict_find_or_add(*rc, n, zelt::EK_FIELD);
    return rc;
}

void enter_names(benchmark::State& state) {
    const auto& list = names();
    for (auto _ : state) {
        auto rc = std::make_unique<zelt::run_context>();
        for (const std::string& n : list) benchmark::DoNotOptimize(zelt::dict_find_or_add(*rc, n, zelt::EK_FIELD));
        state.PauseTiming();
        rc.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * name_count);
}
BENCHMARK(enter_names)->Unit(benchmark::kMillisecond);

// 1 000 000 finds of existing names per iteration; arg 0 uniform, 1 skewed.
void find_existing(benchmark::State& state) {
    auto rc = filled_run();
    const auto& list = names();
    const auto& order = state.range(0) == 0 ? lookup_order() : skewed_order();
    auto pass = [&] {
        for (int i : order)
            benchmark::DoNotOptimize(zelt::dict_find_or_add(*rc, list[static_cast<std::size_t>(i)], zelt::EK_FIELD));
    };
    state.counters["allocs_per_lookup"] = allocations_per_lookup(pass);
    for (auto _ : state) pass();
    state.SetItemsProcessed(state.iterations() * lookup_count);
}
BENCHMARK(find_existing)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void qlookup_existing(benchmark::State& state) {
    auto rc = filled_run();
    const auto& list = names();
    const auto& order = state.range(0) == 0 ? lookup_order() : skewed_order();
    auto pass = [&] {
        for (int i : order) benchmark::DoNotOptimize(zelt::qlookup(*rc, list[static_cast<std::size_t>(i)]));
    };
    state.counters["allocs_per_lookup"] = allocations_per_lookup(pass);
    for (auto _ : state) pass();
    state.SetItemsProcessed(state.iterations() * lookup_count);
}
BENCHMARK(qlookup_existing)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void qlookup_missing(benchmark::State& state) {
    auto rc = filled_run();
    std::vector<std::string> absent;
    for (const std::string& n : names()) absent.push_back(n + "Q9");  // 3 to 8 characters, never entered
    const auto& order = lookup_order();
    for (auto _ : state)
        for (int i : order) benchmark::DoNotOptimize(zelt::qlookup(*rc, absent[static_cast<std::size_t>(i)]));
    state.SetItemsProcessed(state.iterations() * lookup_count);
}
BENCHMARK(qlookup_missing)->Unit(benchmark::kMillisecond);

// The scanner's own path: an operand field of the statement, read by the
// name-token scanner and found in the dictionary.
void parse_operand_names(benchmark::State& state) {
    auto rc = filled_run();
    const auto& list = names();
    const auto& order = state.range(0) == 0 ? lookup_order() : skewed_order();
    zelt::operand_result out;
    std::memset(rc->src.stmt.text, ' ', zelt::stmt_text_size);
    rc->src.stmt.stmt_no = 1;
    // One statement per distinct name, prepared outside the timing.
    std::vector<std::array<char, 10>> fields(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        fields[i].fill(' ');
        std::memcpy(fields[i].data(), list[i].data(), list[i].size());
    }
    auto pass = [&] {
        for (int i : order) {
            std::memcpy(rc->src.stmt.text + 17, fields[static_cast<std::size_t>(i)].data(), 10);
            benchmark::DoNotOptimize(zelt::parse_operand(*rc, 17, 10, zelt::kind_bit(zelt::EK_FIELD), out));
        }
    };
    state.counters["allocs_per_lookup"] = allocations_per_lookup(pass);
    for (auto _ : state) pass();
    state.SetItemsProcessed(state.iterations() * lookup_count);
}
BENCHMARK(parse_operand_names)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void merge_names(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto rc = filled_run();
        state.ResumeTiming();
        zelt::dicmerg(*rc);
        benchmark::DoNotOptimize(rc->dict.ordered);
        state.PauseTiming();
        rc.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * name_count);
}
BENCHMARK(merge_names)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
