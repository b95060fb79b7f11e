// A whole verification run over a generated member of calculation
// statements: 50 000 lines, and 25 000 and 99 000 to show that the time
// grows linearly (a member holds at most 99 999 lines): arithmetic and moves on a few hundred fields defined by the
// calculations themselves, comparisons, nested IF, DO and SELEC groups,
// subroutines called by EXSR, *LIKE definitions, parameter and key lists.
// The events file is written to a scratch folder; no listing.
//
// Run: build/bench/zelt_bench --benchmark_filter=verify_calculations
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "driver/driver.hpp"
#include "driver/verify_options.hpp"
#include "report/message_catalog.hpp"

namespace {

// One C statement by its fields.
std::string c(const std::string& f1, const std::string& op, const std::string& f2, const std::string& result,
              const std::string& len = "", const std::string& dec = "", const std::string& hi = "",
              const std::string& cond = "") {
    std::string line(59, ' ');
    auto put = [&](std::size_t column, const std::string& text) { line.replace(column - 1, text.size(), text); };
    put(6, "C");
    put(9, cond);
    put(18, f1);
    put(28, op);
    put(33, f2);
    put(43, result);
    put(52 - len.size(), len);
    put(52, dec);
    put(54, hi);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line + "\n";
}

std::string field(int i) { return "F" + std::to_string(i % 400); }

// A member of at least `lines` calculation statements.
std::string member(int lines) {
    std::string out = "     H\n";
    out += c("*ENTRY", "PLIST", "", "");
    out += c("", "PARM", "", "PARM1", "10");
    out += c("KEY", "KLIST", "", "");
    out += c("", "KFLD", "", "F0");
    int n = 4;
    // Every field is defined once, numeric 9,2 or character 20.
    for (int i = 0; i < 400; ++i, ++n)
        out += i % 2 == 0 ? c("", "Z-ADD", "0", field(i), "9", "2") : c("", "MOVE", "*BLANK", field(i), "20");
    int block = 0;
    while (n < lines - 60) {
        int a = block * 7, b = block * 11 + 2;  // even fields are numeric
        std::string fa = field(a * 2), fb = field(b * 2), fc = field(a * 2 + 1);
        out += c(fa, "IFGT", fb, "");
        out += c(fa, "ADD", fb, field(a * 2 + 4));
        out += c("", "Z-ADD", "100", fb);
        out += c("", "ELSE", "", "");
        out += c(fb, "SUB", "1", fa);
        out += c("1", "DO", "10", "I", "3", "0");
        out += c(fa, "MULT", "2", fa, "", "", "", " 10");
        out += c("", "MOVE", "'X'", fc);
        out += c("", "END", "", "");
        out += c("", "ENDIF", "", "");
        out += c("", "SELEC", "", "");
        out += c(fc, "WHEQ", "'A'", "");
        out += c("", "EXSR", "SUB" + std::to_string(block % 50), "");
        out += c("", "OTHER", "", "");
        out += c("", "MOVEL", "'ABC'", fc);
        out += c("", "ENDSL", "", "");
        out += c(fa, "COMP", fb, "", "", "", "20");
        out += c("", "SETOF", "", "", "", "", "20");
        n += 18;
        ++block;
    }
    for (int s = 0; s < 50; ++s) {
        out += c("SUB" + std::to_string(s), "BEGSR", "", "");
        out += c("*LIKE", "DEFN", field(s * 2), "L" + std::to_string(s));
        out += c("", "ENDSR", "", "");
        n += 3;
    }
    while (n < lines) {
        out += c("", "SETON", "", "", "", "", "LR");
        ++n;
    }
    return out;
}

std::string scratch_folder() {
    char tmpl[] = "/tmp/zelt-bench-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    return dir != nullptr ? dir : "/tmp";
}

void verify_calculations(benchmark::State& state) {
    const int lines = static_cast<int>(state.range(0));
    const std::string dir = scratch_folder();
    const std::string path = dir + "/CALCS.RPG";
    std::ofstream(path, std::ios::binary) << member(lines);
    auto catalog = zelt::message_catalog::load_file(std::string(ZELT_SOURCE_DIR) + "/messages/ZPVRLV1.MSG");
    int result = 0;
    for (auto _ : state) {
        zelt::verify_options record{};
        zelt::default_options(record);
        record.source = 0;
        record.xref = 0;
        record.showcopy = 0;
        zelt::run_inputs in;
        in.system_name = "LOCAL";
        in.source_name = path;
        in.events_path = dir + "/CALCS.EVT";
        in.options = &record;
        in.catalog = catalog;
        result = zelt::run_verifier(in);
        benchmark::DoNotOptimize(result);
    }
    state.counters["result"] = result;
    state.counters["lines"] = lines;
    state.SetItemsProcessed(state.iterations() * lines);
    std::remove(path.c_str());
    std::remove((dir + "/CALCS.EVT").c_str());
    rmdir(dir.c_str());
}
BENCHMARK(verify_calculations)->Arg(25000)->Arg(50000)->Arg(99000)->Unit(benchmark::kMillisecond);

}  // namespace
