// Describing files from DDS source members: a generated library of 500
// physical files (half of their fields referring to a field reference
// file) and 500 logical files over them (keys, selected and renamed
// fields), each asked for as the verifier asks: the object check, the
// record formats, the fields and the keys of every format.
//
// dds_describe_cold compiles every member (the process cache emptied
// first), dds_describe_warm answers from the cache with a fresh session,
// dds_compile compiles the member texts in memory without a file system.
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/dds_cache.hpp"
#include "host/dds_source.hpp"
#include "host/local_host.h"

namespace {

namespace fs = std::filesystem;

constexpr int physical_files = 500;
constexpr int logical_files = 500;

std::string line(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string line(const char* format, ...) {
    char buffer[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return std::string(buffer) + "\n";
}

// A field line: the name in columns 19-28, the length in 30-34, the data
// type in 35, the decimal positions in 36-37, keywords from 45.
std::string field(const std::string& name, int length, char type, const char* decimals, const std::string& keywords) {
    return line("     A            %-10s %5d%c%2s       %s", name.c_str(), length, type, decimals, keywords.c_str());
}

std::string field_reference_file() {
    std::string text = line("     A          R FLDREFR                   TEXT('Field reference')");
    for (int i = 0; i < 50; ++i)
        text += field("REF" + std::to_string(100 + i), 5 + i % 10, "APSB"[i % 4], i % 4 == 0 ? "" : "2",
                      "TEXT('Reference field " + std::to_string(i) + "')");
    return text;
}

std::string physical_file(int n) {
    char name[16];
    std::string text = line("     A* Generated physical file %d", n);
    text += line("     A                                      REF(FLDREF)");
    text += line("     A          R PF%04dR                   TEXT('Physical file %d')", n, n);
    std::snprintf(name, sizeof name, "K%04d", n);
    text += field(name, 7, 'S', "0", "TEXT('Key')");
    for (int i = 0; i < 12; ++i) {
        std::snprintf(name, sizeof name, "F%02d%04d", i, n);
        if (i % 2 == 0)
            text += line("     A            %-10sR               REFFLD(REF%03d)", name, 100 + (n + i) % 50);
        else
            text += field(name, 3 + i, "AP"[(i / 2) % 2], (i / 2) % 2 ? "2" : "", "COLHDG('Field' '" + std::to_string(i) + "')");
    }
    text += line("     A          K K%04d", n);
    return text;
}

std::string logical_file(int n) {
    int pf = n % physical_files;
    std::string text = line("     A          R PF%04dR                   PFILE(PF%04d)", pf, pf);
    if (n % 2 == 1) {
        text += line("     A            K%04d", pf);
        text += line("     A            NEW%04d                   RENAME(F01%04d)", pf, pf);
        text += line("     A            F02%04d", pf);
    }
    text += line("     A          K K%04d                     DESCEND", pf);
    if (n % 2 == 1) text += line("     A          S F02%04d                   COMP(NE 0)", pf);
    return text;
}

struct generated_library {
    fs::path root;
    std::vector<std::string> files;
    std::map<std::string, std::string> texts;

    generated_library() {
        std::string pattern = (fs::temp_directory_path() / "zelt-dds-bench-XXXXXX").string();
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) == nullptr) std::abort();
        root = buffer.data();
        fs::create_directories(root / "BENCHLIB" / "QDDSSRC");
        fs::create_directories(root / "REFLIB" / "QDDSSRC");
        write("REFLIB", "FLDREF.PF", field_reference_file());
        for (int n = 0; n < physical_files; ++n) {
            char name[16];
            std::snprintf(name, sizeof name, "PF%04d", n);
            write("BENCHLIB", std::string(name) + ".PF", physical_file(n));
            files.push_back(name);
        }
        for (int n = 0; n < logical_files; ++n) {
            char name[16];
            std::snprintf(name, sizeof name, "LF%04d", n);
            write("BENCHLIB", std::string(name) + ".LF", logical_file(n));
            files.push_back(name);
        }
    }
    ~generated_library() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void write(const char* library, const std::string& file, const std::string& text) {
        std::ofstream(root / library / "QDDSSRC" / file) << text;
        texts[file.substr(0, file.find('.'))] = text;
    }
};

const generated_library& library() {
    static const generated_library lib;
    return lib;
}

struct session_closer {
    void operator()(HrqSession* s) const { HrqSessionClose(s); }
};

std::unique_ptr<HrqSession, session_closer> open_library() {
    HrqLibrary libs[] = {{"BENCHLIB", nullptr}, {"REFLIB", nullptr}};
    std::string root = library().root.string();
    HrqSessionConfig config{};
    config.host_root = root.c_str();
    config.libraries = libs;
    config.library_count = 2;
    return std::unique_ptr<HrqSession, session_closer>(HrqSessionOpen(&config));
}

// Reads all records of a request; answers how many there were.
int read_all(HrqSession* s, const std::string& request) {
    HrqHandle h{};
    if (HrqOpen(s, "", HRQ_OPEN_DESCRIPTION, HRQ_OPEN_FIELDS, request.c_str(), &h) != HRQ_RC_OK) return 0;
    char buffer[400];
    uint16_t length = 0;
    int n = 0;
    while (HrqRead(s, &h, buffer, sizeof buffer, &length) == HRQ_RC_OK) ++n;
    HrqClose(s, &h);
    return n;
}

// What the verifier asks about one externally described file.
int describe(HrqSession* s, const std::string& file) {
    static const uint16_t request[4] = {1, 1, HRQ_CHECK_FILE, 1};
    HrqObjectInfo info{};
    std::string check = "*LIBL/" + file + "(*)";
    if (HrqCheckObject(s, "", check.c_str(), request, &info, 0) != HRQ_RC_OK) return 0;
    std::string object = "BENCHLIB/" + file;
    int records = 0;
    HrqHandle h{};
    if (HrqOpen(s, "", HRQ_OPEN_DESCRIPTION, HRQ_OPEN_FORMATS, (object + " RCDNAME(*)").c_str(), &h) != HRQ_RC_OK) return 0;
    char buffer[HRQ_FORMAT_RECORD_SIZE];
    uint16_t length = 0;
    std::vector<std::string> formats;
    while (HrqRead(s, &h, buffer, sizeof buffer, &length) == HRQ_RC_OK) formats.emplace_back(buffer);
    HrqClose(s, &h);
    for (const std::string& f : formats) {
        records += read_all(s, object + " RCDNAME(" + f + ") FLDNAME(*)");
        records += read_all(s, object + " RCDNAME(" + f + ") FLDNAME(*) FLDTYPE(*KEY)");
    }
    return records;
}

void dds_describe_cold(benchmark::State& state) {
    const auto& lib = library();
    int64_t records = 0;
    for (auto _ : state) {
        zelt::host::clear_description_cache();
        auto session = open_library();
        for (const std::string& f : lib.files) records += describe(session.get(), f);
    }
    if (records == 0) state.SkipWithError("nothing was described");
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lib.files.size()));
    state.counters["records"] = benchmark::Counter(static_cast<double>(records) / state.iterations());
}
BENCHMARK(dds_describe_cold)->Unit(benchmark::kMillisecond);

void dds_describe_warm(benchmark::State& state) {
    const auto& lib = library();
    {
        auto session = open_library();
        for (const std::string& f : lib.files) describe(session.get(), f);
    }
    for (auto _ : state) {
        auto session = open_library();
        for (const std::string& f : lib.files) benchmark::DoNotOptimize(describe(session.get(), f));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lib.files.size()));
}
BENCHMARK(dds_describe_warm)->Unit(benchmark::kMillisecond);

void dds_compile(benchmark::State& state) {
    const auto& lib = library();
    using zelt::host::file_description;
    std::map<std::string, std::shared_ptr<const file_description>> described;
    zelt::host::dds_file_resolver resolve = [&](std::string_view, std::string_view file, std::string& why) {
        auto it = described.find(std::string(file));
        if (it == described.end()) why = "not described";
        return it == described.end() ? nullptr : it->second;
    };
    for (auto _ : state) {
        described.clear();
        described["FLDREF"] = std::make_shared<const file_description>(
            zelt::host::compile_dds(lib.texts.at("FLDREF"), zelt::host::dds_kind::physical, "FLDREF", "", resolve));
        for (const std::string& f : lib.files) {
            auto kind = f[0] == 'P' ? zelt::host::dds_kind::physical : zelt::host::dds_kind::logical;
            described[f] =
                std::make_shared<const file_description>(zelt::host::compile_dds(lib.texts.at(f), kind, f, "", resolve));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(lib.files.size()));
}
BENCHMARK(dds_compile)->Unit(benchmark::kMillisecond);

}  // namespace
