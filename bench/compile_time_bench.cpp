// A whole verification of a member with large compile-time arrays: 20
// ascending arrays of 9 990 entries, ten to a record (about 20 000 data
// records and 200 000 entries), half of them numeric; every entry is
// checked for its form and its sequence in the code page of the local host.
// With the host sort sequence, the character arrays are compared by its
// weights.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "driver/driver.hpp"
#include "driver/verify_options.hpp"
#include "host/local_host.h"
#include "report/message_catalog.hpp"

namespace {

constexpr int arrays = 20;
constexpr int entries = 9990;
constexpr int per_record = 10;

std::string column_line(char form) {
    std::string line(80, ' ');
    line[5] = form;
    return line;
}

void put(std::string& line, int column, const std::string& text) { line.replace(column - 1, text.size(), text); }

std::string member(bool host_sequence) {
    std::string out;
    std::string h = column_line('H');
    if (host_sequence) put(h, 26, "D");
    out += h + "\n";
    std::string f = column_line('F');
    put(f, 7, "INPUT");
    put(f, 15, "IP");
    put(f, 19, "F");
    put(f, 24, "  80");
    put(f, 40, "DISK");
    out += f + "\n";
    for (int a = 0; a < arrays; ++a) {
        std::string e = column_line('E');
        char name[8];
        std::snprintf(name, sizeof name, "ARR%02d", a);
        put(e, 27, name);
        put(e, 33, " 10");
        put(e, 36, "9990");
        put(e, 40, "  8");
        if (a % 2 == 1) put(e, 44, "0");
        put(e, 45, "A");
        out += e + "\n";
    }
    std::string c = column_line('C');
    put(c, 28, "SETON");
    put(c, 54, "LR");
    out += c + "\n";
    for (int a = 0; a < arrays; ++a) {
        out += "** \n";
        int value = 0;
        for (int r = 0; r < entries / per_record; ++r) {
            std::string record;
            for (int i = 0; i < per_record; ++i) {
                char entry[16];
                std::snprintf(entry, sizeof entry, "%08d", value++);
                record += entry;
            }
            out += record + "\n";
        }
    }
    return out;
}

void verify(benchmark::State& state, bool host_sequence) {
    std::string dir = (std::filesystem::temp_directory_path() / ("zelt-bench-ct-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    std::string path = dir + "/BIGDATA.RPG";
    std::ofstream(path, std::ios::binary) << member(host_sequence);
    auto catalog = zelt::message_catalog::load_file(std::string(ZELT_SOURCE_DIR) + "/messages/ZPVRLV1.MSG");
    HrqSessionConfig config{};
    HrqSession* session = HrqSessionOpen(&config);
    HrqLink link{};
    HrqLocalLink(session, &link);
    int messages = 0;
    int code = 0;
    for (auto _ : state) {
        zelt::verify_options record{};
        zelt::default_options(record);
        record.source = 0;
        zelt::run_inputs in;
        in.system_name = "LOCAL";
        in.source_name = path;
        in.events_path = dir + "/BIGDATA.EVT";
        in.options = &record;
        in.catalog = catalog;
        in.host = &link;
        zelt::run_outcome out = zelt::run_verifier_ex(in);
        messages = out.message_count;
        code = out.code;
        benchmark::DoNotOptimize(out);
    }
    state.counters["messages"] = messages;
    state.counters["result"] = code;
    state.counters["entries"] = arrays * entries;
    HrqSessionClose(session);
    std::filesystem::remove_all(dir);
}

void verify_large_compile_time_arrays(benchmark::State& state) { verify(state, false); }
void verify_large_arrays_by_the_host_sort_sequence(benchmark::State& state) { verify(state, true); }

BENCHMARK(verify_large_compile_time_arrays)->Unit(benchmark::kMillisecond);
BENCHMARK(verify_large_arrays_by_the_host_sort_sequence)->Unit(benchmark::kMillisecond);

}  // namespace
