// The options record at run time: its defaults, the tables its index fields
// refer to, the run flags a run derives from it and the listing path.
#include "driver/verify_options.hpp"

#include <array>
#include <cstdlib>
#include <cstring>

#include "driver/run_context.hpp"

namespace zelt {

namespace {

constexpr std::array<std::string_view, 5> sort_sequences = {"*HEX", "*JOB", "*JOBRUN", "*LANGIDSHR", "*LANGIDUNQ"};
constexpr std::array<std::string_view, 2> sort_libraries = {"*LIBL", "*CURLIB"};
constexpr std::array<std::string_view, 52> languages = {
    "*JOBRUN", "*JOB", "AFR", "SQI", "ARA", "NLB", "FRB", "PTB", "BGR", "BEL", "FRC", "CAT", "HRV",
    "CSY",     "DAN",  "NLD", "ENA", "ENP", "FIN", "FRA", "DEU", "ELL", "HEB", "HUN", "ISL", "GAE",
    "ITA",     "JPN",  "KOR", "MKD", "NOR", "NON", "PLK", "PTG", "RMS", "ROM", "RUS", "SRB", "SRL",
    "CHS",     "SKY",  "SLO", "ESP", "SVE", "FRS", "DES", "ITS", "THA", "CHT", "TRK", "ENG", "ENU"};

constexpr int min_page_length = 10;
constexpr int max_page_length = 120;
constexpr std::size_t max_env_directory = 256;  // characters of VORNTMPDIR the listing directory may take

template <std::size_t N>
void put_text(char (&field)[N], std::string_view text) {
    std::size_t n = std::min(text.size(), N - 1);
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), n);
}

// An index field: the table row, the text field for -1, nothing otherwise
// (a record from an older or damaged profile must not index past a table).
template <std::size_t N, std::size_t M>
std::string indexed_text(int index, const std::array<std::string_view, N>& table, const char (&text)[M]) {
    if (index == -1) return std::string(record_text(text));
    if (index >= 0 && static_cast<std::size_t>(index) < N) return std::string(table[static_cast<std::size_t>(index)]);
    return std::string();
}

// The indentation mark is at most two characters. A quoted form ('x', '''')
// stands for the characters between the apostrophes, a doubled apostrophe
// counting as one.
std::string indent_mark(std::string_view text) {
    if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') {
        std::string inner;
        bool valid = true;
        for (std::size_t i = 1; i + 1 < text.size(); ++i) {
            if (text[i] == '\'') {
                if (i + 2 < text.size() && text[i + 1] == '\'') {
                    inner.push_back('\'');
                    ++i;
                } else {
                    valid = false;
                    break;
                }
            } else {
                inner.push_back(text[i]);
            }
        }
        if (valid && !inner.empty() && inner.size() <= 2) return inner;
    }
    return std::string(text.substr(0, 2));
}

}  // namespace

std::string_view sort_sequence_name(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= sort_sequences.size()) return {};
    return sort_sequences[static_cast<std::size_t>(index)];
}

std::string_view sort_library_name(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= sort_libraries.size()) return {};
    return sort_libraries[static_cast<std::size_t>(index)];
}

std::string_view language_name(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= languages.size()) return {};
    return languages[static_cast<std::size_t>(index)];
}

void default_options(verify_options& record) {
    std::memset(&record, 0, sizeof record);
    put_text(record.listing_name, "VERIFY.LST");
    record.linecount = 60;
    put_text(record.linecount_text, "60");
    record.langid = 0;
    record.srtseq = 0;
    record.srtseq_lib = -1;
}

void apply_options(run_context& rc, const verify_options& record) {
    options_state& o = rc.opt;
    o.source_listing = record.source != 0;
    o.copy_listing = record.showcopy != 0;
    o.xref = record.xref != 0;
    o.saaflag = record.saaflag != 0;
    o.cache = record.cache != 0;
    o.refresh = record.refresh != 0;
    o.datetime = record.datetime != 0;
    o.varchar = record.varchar != 0;
    o.graphic = record.graphic != 0;
    o.alwnull = record.alwnull != 0;
    o.editlist = record.editlist != 0;
    o.events = true;
    o.term = false;
    // A page length the listing cannot lay out keeps the run's default.
    if (record.linecount >= min_page_length && record.linecount <= max_page_length) o.page_length = record.linecount;
    o.indent = indent_mark(record_text(record.indent));

    o.srtseq = indexed_text(record.srtseq, sort_sequences, record.srtseq_text);
    o.srtseq_lib = indexed_text(record.srtseq_lib, sort_libraries, record.srtseq_lib_text);
    // A sort-sequence table named without a library is looked for in the
    // library list; the special values ("*HEX", ...) need no library.
    if (o.srtseq_lib.empty() && !o.srtseq.empty() && o.srtseq.front() != '*') o.srtseq_lib = "*LIBL";
    o.langid = std::string(language_name(record.langid));
}

bool listing_requested(const verify_options& record) {
    return record.source != 0 || record.xref != 0 || record.showcopy != 0;
}

void listing_path(run_context& rc, verify_options& record) {
    if (!listing_requested(record)) return;  // the configuration file's choice stands

    std::string directory(record_text(record.listing_dir));
    if (directory.empty()) {
        // A value too long for the directory field is not used rather than
        // cut, which would name a different directory.
        if (rc.drv.temp_directory.size() <= max_env_directory) directory = rc.drv.temp_directory;
    }
    std::string name(record_text(record.listing_name));
    std::string path;
    if (directory.empty() && name.empty()) {
        path = rc.drv.short_member_name + ".LST";
    } else {
        path = directory;
        if (!directory.empty()) {
            char last = directory.back();
            if (last != '/' && last != '\\' && last != ':') path += '/';
        }
        path += name.empty() ? rc.drv.short_member_name + ".LST" : name;
    }
    put_text(record.listing_path, path);
    // The run lists where the record says it does, so both hold the same text.
    rc.drv.listing_path = std::string(record_text(record.listing_path));
}

}  // namespace zelt
