#include "fuzz_support.hpp"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "report/message_catalog.hpp"

namespace zelt::fuzz {

namespace fs = std::filesystem;

namespace {

std::string make_scratch_root() {
    std::error_code ec;
    // fuzz/run names a folder of its own, which it removes afterwards (a
    // crash ends the process before it could clean up).
    const char* chosen = std::getenv("ZELT_FUZZ_SCRATCH");
    fs::path base = chosen != nullptr && *chosen != '\0'                                  ? fs::path(chosen)
                    : fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm")
                                                                                           : fs::temp_directory_path();
    std::string pattern = (base / "zelt-fuzz-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr) fail("cannot make a scratch folder under " + base.string());
    return buffer.data();
}

void remove_scratch_root() {
    std::error_code ec;
    fs::remove_all(scratch_root(), ec);
}

bool all_digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// Splits `record` at single blanks into `count` words; the rest after the
// last separator goes to `rest`.
bool take_words(std::string_view record, std::size_t count, std::vector<std::string_view>& words,
                std::string_view& rest) {
    words.clear();
    std::size_t pos = 0;
    for (std::size_t i = 0; i < count; ++i) {
        std::size_t blank = record.find(' ', pos);
        if (blank == std::string_view::npos) {
            if (i + 1 != count) return false;
            words.push_back(record.substr(pos));
            rest = {};
            return true;
        }
        words.push_back(record.substr(pos, blank - pos));
        pos = blank + 1;
    }
    rest = record.substr(pos);
    return true;
}

// One ERROR record: 10 words up to the message id, then the marker
// character, the severity, the text length and the text of that length.
void check_error_record(std::string_view record) {
    std::vector<std::string_view> w;
    std::string_view rest;
    if (!take_words(record, 10, w, rest)) fail("short ERROR record: " + std::string(record));
    for (std::size_t i = 1; i < 9; ++i)
        if (!all_digits(w[i])) fail("ERROR field " + std::to_string(i + 1) + " not a number: " + std::string(record));
    if (w[9].size() < 7 || w[9].substr(0, 3) != "GRP" || !all_digits(w[9].substr(3)))
        fail("bad message id: " + std::string(record));
    // marker, blank, severity, blank, length, blank, text
    if (rest.size() < 2 || rest[1] != ' ') fail("bad severity marker: " + std::string(record));
    rest.remove_prefix(2);
    std::size_t blank = rest.find(' ');
    if (blank == std::string_view::npos || !all_digits(rest.substr(0, blank)))
        fail("bad severity: " + std::string(record));
    rest.remove_prefix(blank + 1);
    blank = rest.find(' ');
    std::string_view length_text = blank == std::string_view::npos ? rest : rest.substr(0, blank);
    if (!all_digits(length_text)) fail("bad text length: " + std::string(record));
    std::string_view text = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
    if (std::stoul(std::string(length_text)) != text.size())
        fail("text length does not match the text: " + std::string(record));
}

void check_events(const std::string& events) {
    if (events.empty()) fail("the events file is empty");
    if (events.back() != '\x1a') fail("the events file does not end with the byte 26");
    if (events.find('\x1a') != events.size() - 1) fail("a byte 26 inside the events file");
    std::string_view body(events.data(), events.size() - 1);
    std::size_t pos = 0;
    int index = 0;
    static const char* const first_types[] = {"TIMESTAMP", "PROCESSOR", "FILEID"};
    while (pos < body.size()) {
        std::size_t end = body.find("\r\n", pos);
        if (end == std::string_view::npos) fail("an events record without CR LF at its end");
        std::string_view record = body.substr(pos, end - pos);
        if (record.find_first_of("\r\n") != std::string_view::npos) fail("CR or LF inside an events record");
        std::string_view type = record.substr(0, record.find(' '));
        if (index < 3 && type != first_types[index])
            fail("events record " + std::to_string(index + 1) + " is " + std::string(type));
        if (record.size() < type.size() + 2 || record.substr(type.size(), 3) != " 0 ")
            fail("second field not 0: " + std::string(record));
        if (type == "ERROR")
            check_error_record(record);
        else if (type != "TIMESTAMP" && type != "PROCESSOR" && type != "FILEID" && type != "FILEEND")
            fail("unknown events record " + std::string(record));
        pos = end + 2;
        ++index;
    }
    if (index < 3) fail("the events file lacks its opening records");
}

std::string catalog_text(int number) {
    const catalog_entry* e = catalog()->find(number);
    if (e == nullptr) fail("the message file has no text " + std::to_string(number));
    std::string t = e->text;
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

void check_listing(const std::string& listing, bool completed) {
    std::size_t start = 0;
    std::string last;
    while (start < listing.size()) {
        std::size_t end = listing.find('\n', start);
        if (end == std::string::npos) {
            if (completed) fail("the listing's last line has no line end");
            end = listing.size();
        }
        std::string_view line(listing.data() + start, end - start);
        if (!line.empty() && line.front() == '\f') line.remove_prefix(1);
        if (line.size() > 132) fail("a listing line of " + std::to_string(line.size()) + " columns");
        last = std::string(line);
        start = end + 1;
    }
    if (!completed) return;
    static const std::string summary = catalog_text(1191);
    static const std::string ended = catalog_text(1200);
    static const std::string end_line = catalog_text(1160);
    while (!last.empty() && last.back() == ' ') last.pop_back();
    if (last != end_line) fail("a completed run's listing ends with \"" + last + "\"");
    std::size_t at = listing.rfind(summary);
    if (at == std::string::npos) fail("a completed run's listing has no final summary");
    if (listing.find(ended, at) == std::string::npos) fail("the final summary is not complete");
}

}  // namespace

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "zelt fuzz: invariant broken: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}

const std::string& scratch_root() {
    static const std::string root = [] {
        std::string r = make_scratch_root();
        return r;
    }();
    static const bool registered = (std::atexit(remove_scratch_root), true);
    (void)registered;
    return root;
}

bool write_file(const std::string& path, std::string_view bytes) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::string read_file(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    std::ostringstream s;
    if (ok) s << in.rdbuf();
    return s.str();
}

std::shared_ptr<const message_catalog> catalog() {
    static const std::shared_ptr<const message_catalog> c = [] {
        auto loaded = message_catalog::load_file(std::string(ZELT_SOURCE_DIR) + "/messages/ZPVRLV1.MSG");
        if (loaded == nullptr) fail("cannot load the project's message file");
        return loaded;
    }();
    return c;
}

void listing_options(verify_options& record, const std::string& listing_path) {
    default_options(record);
    record.source = 1;
    record.xref = 1;
    record.showcopy = 1;
    fs::path p(listing_path);
    std::string dir = p.parent_path().string(), name = p.filename().string();
    if (dir.size() >= sizeof record.listing_dir || name.size() >= sizeof record.listing_name)
        fail("the scratch folder's path is too long");
    std::memset(record.listing_dir, 0, sizeof record.listing_dir);
    std::memset(record.listing_name, 0, sizeof record.listing_name);
    std::memcpy(record.listing_dir, dir.c_str(), dir.size());
    std::memcpy(record.listing_name, name.c_str(), name.size());
}

run_outcome verify(const run_files& files, verify_options& record, const HrqLink* host) {
    std::error_code ec;
    fs::remove(files.events, ec);
    fs::remove(files.listing, ec);
    run_inputs in;
    in.system_name = "LOCAL";
    in.source_name = files.member;
    in.events_path = files.events;
    in.options = &record;
    in.catalog = catalog();
    in.host = host;
    // The cross-reference a front end would get: every item's uses in
    // statement order, none at statement 0.
    in.on_cross_reference = [](const cross_reference_data& x) {
        auto check = [](const auto& self, const std::vector<xref_item>& items) -> void {
            for (const xref_item& item : items) {
                for (std::size_t i = 0; i < item.uses.size(); ++i) {
                    if (item.uses[i].statement == 0) fail("cross-reference use at statement 0 of " + item.text);
                    if (i > 0 && item.uses[i].statement < item.uses[i - 1].statement)
                        fail("cross-reference uses out of order for " + item.text);
                }
                self(self, item.children);
            }
        };
        check(check, x.files);
        check(check, x.names);
        check(check, x.indicators);
    };
    return run_verifier_ex(in);
}

void check_run(const run_outcome& outcome, const run_files& files, bool listing_expected) {
    static const int defined[] = {0, 1, 2, 5, 6, 7, 8, 9, 10};
    bool known = false;
    for (int c : defined) known = known || c == outcome.code;
    if (!known) fail("result code " + std::to_string(outcome.code));
    if (outcome.completed && outcome.code == 10) fail("a completed run answered 10 (stopped)");

    bool ok = false;
    std::string events = read_file(files.events, ok);
    if (!ok) fail("no events file");
    check_events(events);

    if (!listing_expected) return;
    std::string listing = read_file(files.listing, ok);
    if (!ok) {
        if (outcome.completed) fail("a completed run wrote no listing");
        return;
    }
    check_listing(listing, outcome.completed);
}

}  // namespace zelt::fuzz
