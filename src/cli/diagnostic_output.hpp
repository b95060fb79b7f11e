// How the command line shows a run's diagnostics: the line form compilers
// use, with the source line and a caret under the marked columns when asked,
// colours on a terminal, and the closing summary.
#pragma once

#include <cstdio>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver/driver.hpp"

namespace zelt::cli {

// What one member's verification produced.
struct member_report {
    std::string file;           // as given on the command line
    std::string events_path;    // empty without an events file
    std::string listing_path;
    run_outcome outcome;
    std::vector<diagnostic> diagnostics;
    int genlvl = 9;
    bool started = true;        // false: the run could not be set up (host configuration)
    std::vector<std::string> notes;  // what to say on standard error about the run
    std::optional<cross_reference_data> xref;  // asked for with --xref --format json
    std::map<uint32_t, std::string> copy_paths;  // with xref: the copy members' files by file number
};

// "note" below severity 1, "warning" below 20, "error" from 20.
const char* level_of(int severity);
// The file a diagnostic belongs to: the member, or the copy member it is in.
std::string file_of(const member_report& r, const diagnostic& d);
// True when the member's run failed the call: it ended early or a
// diagnostic's severity is above the generation level.
int exit_status_of(const member_report& r);

struct text_style {
    bool caret = false;   // the source line and a caret line after each diagnostic
    bool color = false;   // terminal colours
};

class text_printer {
public:
    text_printer(std::FILE* out, text_style style) : out_(out), style_(style) {}
    void print(const member_report& r);

private:
    const std::vector<std::string>& lines_of(const std::string& path);
    void print_caret(const member_report& r, const diagnostic& d);

    std::FILE* out_;
    text_style style_;
    std::map<std::string, std::vector<std::string>> sources_;  // lines of each file shown so far
};

// The counts of the closing line, gathered member by member, so that a
// member's report can go as soon as it is shown.
class call_summary {
public:
    void add(const member_report& r);
    // "3 errors, 1 warning in 2 members; 1 member above generation level 9;
    // 1200 lines in 0.05 s".
    std::string line(uint64_t lines, double seconds) const;

private:
    std::size_t members_ = 0, errors_ = 0, warnings_ = 0, notes_ = 0, above_ = 0, early_ = 0;
    std::set<int> levels_;
};

// The whole call as one JSON document, written to `out` run by run; a run
// with its cross-reference data carries it as "xref".
void write_json_document(std::FILE* out, const std::vector<member_report>& reports, int exit_status);

}  // namespace zelt::cli
