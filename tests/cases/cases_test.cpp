// End-to-end cases: every folder under tests/cases holds one member (the
// file ending in .rpg, any case), optionally a file "options" and a
// GRPFCOMP.CNF, and the expected events file (expected.evt) and listing
// (expected.lst). A folder with a zelt-host.json is its own local host.
// The run's date and time are masked.
//
// A case whose options say "annotated" states its expectations beside the
// lines instead: from column 81, which the verifier does not read,
// "expect: 9@6 31@14-16" lists the messages of that line (number, and
// optionally the first or first-last column); "file:47" is a message that
// belongs to no line. The run must give exactly these messages.
//
// Re-run them all:           build/tests/zelt_cases_tests
// Rewrite what they expect:  ZELT_UPDATE_EXPECTED=1 build/tests/zelt_cases_tests
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver/driver.hpp"
#include "host/host_config.hpp"
#include "support/run_fixture.hpp"

namespace zelt {
namespace {

namespace fs = std::filesystem;

const fs::path cases_dir = fs::path(ZELT_TEST_DIR) / "cases";

std::vector<std::string> case_names() {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(cases_dir, ec))
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct case_options {
    bool source = false, xref = false, showcopy = false, saaflag = false, annotated = false;
    bool varchar = false, datetime = false, graphic = false;
    int linecount = 0;
    std::string indent;
    std::string srtseq, langid;  // the sort sequence options (a table, *LANGIDSHR, ...; a language)
};

case_options read_case_options(const fs::path& dir) {
    case_options o;
    std::ifstream in(dir / "options");
    std::string word;
    while (in >> word) {
        if (word == "source") o.source = true;
        else if (word == "xref") o.xref = true;
        else if (word == "showcopy") o.showcopy = true;
        else if (word == "saaflag") o.saaflag = true;
        else if (word == "annotated") o.annotated = true;
        else if (word == "varchar") o.varchar = true;
        else if (word == "datetime") o.datetime = true;
        else if (word == "graphic") o.graphic = true;
        else if (word.rfind("linecount=", 0) == 0) o.linecount = std::stoi(word.substr(10));
        else if (word.rfind("indent=", 0) == 0) o.indent = word.substr(7);
        else if (word.rfind("srtseq=", 0) == 0) o.srtseq = word.substr(7);
        else if (word.rfind("langid=", 0) == 0) o.langid = word.substr(7);
        else ADD_FAILURE() << "unknown option '" << word << "' in " << (dir / "options");
    }
    return o;
}

void compare_or_update(const fs::path& expected, const std::string& actual) {
    if (std::getenv("ZELT_UPDATE_EXPECTED") != nullptr) {
        std::ofstream(expected, std::ios::binary) << actual;
        return;
    }
    ASSERT_TRUE(fs::exists(expected)) << expected << " is missing (ZELT_UPDATE_EXPECTED=1 writes it)";
    std::string want = test::read_file(expected.string());
    if (want == actual) return;
    // Point at the first line that differs.
    std::istringstream a(actual), w(want);
    std::string la, lw;
    int line = 1;
    while (true) {
        bool ga = static_cast<bool>(std::getline(a, la)), gw = static_cast<bool>(std::getline(w, lw));
        if (!ga && !gw) break;
        if (la != lw || ga != gw) {
            ADD_FAILURE() << expected.filename() << " differs at line " << line << "\n  expected: " << lw
                          << "\n  actual:   " << la;
            return;
        }
        ++line;
    }
    ADD_FAILURE() << expected.filename() << " differs";
}

// One expected or actual message of an annotated case.
struct expectation {
    uint32_t line = 0;  // 0: the message belongs to no line
    int number = 0;
    int first = 0, last = 0;  // 0: any column
};

std::string describe(const expectation& e) {
    std::string where = e.line == 0 ? "file" : "line " + std::to_string(e.line);
    std::string text = where + ": " + std::to_string(e.number);
    if (e.first != 0) text += "@" + std::to_string(e.first) + (e.last != e.first ? "-" + std::to_string(e.last) : "");
    return text;
}

std::vector<expectation> read_expectations(const fs::path& member) {
    std::vector<expectation> out;
    std::istringstream in(test::read_file(member.string()));
    std::string line;
    for (uint32_t n = 1; std::getline(in, line); ++n) {
        if (line.size() <= 80) continue;
        std::string tail = line.substr(80);
        std::size_t at = tail.find("expect:");
        if (at == std::string::npos) continue;
        std::istringstream tokens(tail.substr(at + 7));
        for (std::string token; tokens >> token;) {
            expectation e;
            e.line = n;
            if (token.rfind("file:", 0) == 0) {
                e.line = 0;
                token = token.substr(5);
            }
            std::size_t sign = token.find('@');
            e.number = std::stoi(token.substr(0, sign));
            if (sign != std::string::npos) {
                std::string cols = token.substr(sign + 1);
                std::size_t dash = cols.find('-');
                e.first = std::stoi(cols.substr(0, dash));
                e.last = dash == std::string::npos ? e.first : std::stoi(cols.substr(dash + 1));
            }
            out.push_back(e);
        }
    }
    return out;
}

void compare_annotations(const fs::path& member, const std::vector<diagnostic>& seen) {
    std::vector<expectation> want = read_expectations(member);
    // A wanted column range must match; a wanted number alone matches any.
    std::vector<bool> used(seen.size(), false);
    std::vector<std::string> missing, extra;
    for (const expectation& w : want) {
        bool found = false;
        for (std::size_t i = 0; i < seen.size() && !found; ++i) {
            const diagnostic& d = seen[i];
            if (used[i] || (d.file_number != 1 && d.line != 0)) continue;
            if (d.line != w.line || d.number != w.number) continue;
            if (w.first != 0 && (d.start_column != w.first || d.end_column != w.last)) continue;
            used[i] = found = true;
        }
        if (!found) missing.push_back(describe(w));
    }
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const diagnostic& d = seen[i];
        if (used[i] || (d.file_number != 1 && d.line != 0)) continue;
        extra.push_back(describe(expectation{d.line, d.number, d.start_column, d.end_column}) + " " + d.text);
    }
    for (const std::string& m : missing) ADD_FAILURE() << member.filename() << ": expected " << m << ", not given";
    for (const std::string& x : extra) ADD_FAILURE() << member.filename() << ": not expected " << x;
}

class Cases : public ::testing::TestWithParam<std::string> {};

TEST_P(Cases, ProducesTheExpectedFiles) {
    const fs::path dir = cases_dir / GetParam();
    std::string member;
    for (const auto& entry : fs::directory_iterator(dir)) {
        std::string ext = entry.path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
        if (ext == ".rpg") member = entry.path().filename().string();
    }
    ASSERT_FALSE(member.empty()) << "no .rpg member in " << dir;
    case_options o = read_case_options(dir);

    test::scratch_dir out;
    verify_options record{};
    default_options(record);
    record.source = o.source;
    record.xref = o.xref;
    record.showcopy = o.showcopy;
    record.saaflag = o.saaflag;
    record.varchar = o.varchar;
    record.datetime = o.datetime;
    record.graphic = o.graphic;
    if (o.linecount != 0) {
        record.linecount = static_cast<int16_t>(o.linecount);
        std::snprintf(record.linecount_text, sizeof record.linecount_text, "%d", o.linecount);
    }
    std::strncpy(record.indent, o.indent.c_str(), sizeof record.indent - 1);
    if (!o.srtseq.empty()) {
        record.srtseq = -1;
        for (int16_t i = 0; !sort_sequence_name(i).empty(); ++i)
            if (sort_sequence_name(i) == o.srtseq) record.srtseq = i;
        if (record.srtseq < 0) std::strncpy(record.srtseq_text, o.srtseq.c_str(), sizeof record.srtseq_text - 1);
    }
    for (int16_t i = 0; !o.langid.empty() && !language_name(i).empty(); ++i)
        if (language_name(i) == o.langid) record.langid = i;
    std::strncpy(record.listing_dir, out.path().c_str(), sizeof record.listing_dir - 1);
    std::strcpy(record.listing_name, "RUN.LST");

    // The member is verified from its own folder, with its name as given,
    // and GRPFCOMP.CNF and RPGHSPEC.RPG are read from there, as a front end
    // hands them over from its current directory.
    fs::path here = fs::current_path();
    fs::current_path(dir);
    run_inputs in;
    in.system_name = "LOCAL";
    in.source_name = member;
    in.events_path = out.file("RUN.EVT");
    in.options = &record;
    in.catalog = test::project_catalog();
    in.configuration_path = (dir / "GRPFCOMP.CNF").string();
    in.default_control_path = (dir / "RPGHSPEC.RPG").string();
    std::unique_ptr<host::local_session> session;
    if (fs::exists(dir / "zelt-host.json")) {
        host::overrides where;
        where.project_file = (dir / "zelt-host.json").string();
        session = std::make_unique<host::local_session>(host::discover_host_config((dir / member).string(), where));
        in.host = &session->link();
    }
    std::vector<diagnostic> seen;
    in.on_diagnostic = [&seen](const diagnostic& d) { seen.push_back(d); };
    run_outcome outcome = run_verifier_ex(in);
    fs::current_path(here);

    if (o.annotated) {
        compare_annotations(dir / member, seen);
        if (fs::exists(dir / "expected.result")) {
            std::ostringstream result;
            result << "result " << outcome.code << "\n";
            compare_or_update(dir / "expected.result", result.str());
        }
        return;
    }

    std::ostringstream result;
    result << "result " << outcome.code << "\n";
    compare_or_update(dir / "expected.result", result.str());
    compare_or_update(dir / "expected.evt", test::mask_run_time(test::read_file(out.file("RUN.EVT"))));
    if (o.source || o.xref || o.showcopy)
        compare_or_update(dir / "expected.lst", test::mask_run_time(test::read_file(out.file("RUN.LST"))));
}

INSTANTIATE_TEST_SUITE_P(Members, Cases, ::testing::ValuesIn(case_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace zelt
