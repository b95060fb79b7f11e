// A whole verification of a member with 10 000 input fields: 50 record
// types of one file with 200 fields each, every field with its own name,
// the numeric ones with decimal positions; no listing.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "driver/driver.hpp"
#include "driver/verify_options.hpp"
#include "report/message_catalog.hpp"

namespace {

constexpr int record_types = 50;
constexpr int fields_per_record = 200;

std::string column_line(char form) {
    std::string line(80, ' ');
    line[5] = form;
    return line;
}

void put(std::string& line, int column, const std::string& text) { line.replace(column - 1, text.size(), text); }

std::string member() {
    std::string out;
    std::string f = column_line('F');
    put(f, 7, "BIGFILE");
    put(f, 15, "IP");
    put(f, 19, "F");
    put(f, 24, "9999");
    put(f, 40, "DISK");
    out += f + "\n";
    for (int r = 0; r < record_types; ++r) {
        std::string rec = column_line('I');
        if (r == 0) put(rec, 7, "BIGFILE");
        char code[8];
        std::snprintf(code, sizeof code, "%02d", r + 1);
        put(rec, 15, "AA");
        put(rec, 19, code);
        std::snprintf(code, sizeof code, "   1 C%c", static_cast<char>('A' + r % 26));
        put(rec, 21, code);
        if (r >= 26) put(rec, 28, "   2 CX");
        out += rec + "\n";
        for (int i = 0; i < fields_per_record; ++i) {
            std::string fld = column_line('I');
            char text[16];
            std::snprintf(text, sizeof text, "%4d%4d", 5 * i + 1, 5 * i + 5);
            put(fld, 44, text);
            if (i % 2 == 0) put(fld, 52, "0");
            std::snprintf(text, sizeof text, "F%05d", r * fields_per_record + i);
            put(fld, 53, text);
            out += fld + "\n";
        }
    }
    std::string c = column_line('C');
    put(c, 28, "SETON");
    put(c, 54, "LR");
    out += c + "\n";
    return out;
}

void verify_ten_thousand_input_fields(benchmark::State& state) {
    std::string dir = (std::filesystem::temp_directory_path() / ("zelt-bench-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    std::string path = dir + "/BIGINPUT.RPG";
    std::ofstream(path, std::ios::binary) << member();
    auto catalog = zelt::message_catalog::load_file(std::string(ZELT_SOURCE_DIR) + "/messages/ZPVRLV1.MSG");
    int messages = 0;
    for (auto _ : state) {
        zelt::verify_options record{};
        zelt::default_options(record);
        record.source = 0;
        zelt::run_inputs in;
        in.system_name = "LOCAL";
        in.source_name = path;
        in.events_path = dir + "/BIGINPUT.EVT";
        in.options = &record;
        in.catalog = catalog;
        zelt::run_outcome out = zelt::run_verifier_ex(in);
        messages = out.message_count;
        benchmark::DoNotOptimize(out);
    }
    state.counters["messages"] = messages;
    state.counters["fields"] = record_types * fields_per_record;
    std::filesystem::remove_all(dir);
}
BENCHMARK(verify_ten_thousand_input_fields)->Unit(benchmark::kMillisecond);

}  // namespace
