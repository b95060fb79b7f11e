#include "support/run_fixture.hpp"

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "host/host_config.hpp"
#include "report/message_catalog.hpp"
#include "support/in_memory_editor.hpp"
#include "support/regex.hpp"

namespace zelt::test {

namespace fs = std::filesystem;

scratch_dir::scratch_dir() {
    std::string pattern = (fs::temp_directory_path() / "zelt-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("cannot make a scratch directory");
    path_ = buffer.data();
}

scratch_dir::~scratch_dir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void scratch_dir::write(const std::string& name, const std::string& bytes) const {
    std::ofstream out(file(name), std::ios::binary);
    out << bytes;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

std::string member_text(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

bool run_result::has(int number) const { return count(number) > 0; }

int run_result::count(int number) const {
    int n = 0;
    for (const diagnostic& d : diagnostics) n += d.number == number;
    return n;
}

member_run::member_run() { default_options(record); }

member_run& member_run::lines(const std::vector<std::string>& l) {
    raw = member_text(l);
    return *this;
}

run_result member_run::run() {
    dir.write(member_name, raw);
    std::string config = dir.file("GRPFCOMP.CNF");
    if (!configuration.empty()) dir.write("GRPFCOMP.CNF", configuration);
    if (listing) {
        record.source = 1;
        std::strcpy(record.listing_dir, dir.path().c_str());
        std::strcpy(record.listing_name, "TESTPGM.LST");
    }
    run_inputs in;
    in.editor = editor;
    if (editor != nullptr) in.edit = in_memory_edit_api();
    in.system_name = "LOCAL";
    in.source_name = dir.file(member_name);
    in.catalog = catalog != nullptr ? catalog : project_catalog();
    in.events_path = events_path();
    in.options = &record;
    in.configuration_path = config;
    in.default_control_path = dir.file("RPGHSPEC.RPG");
    std::unique_ptr<host::local_session> session;
    if (!host_project.empty()) {
        try {
            host::overrides where;
            where.project_file = host_project;
            session = std::make_unique<host::local_session>(host::discover_host_config(in.source_name, where));
            in.host = &session->link();
        } catch (const host::config_error& e) {
            host_error = e.what();
        }
    }
    run_result result;
    in.on_diagnostic = [&result](const diagnostic& d) { result.diagnostics.push_back(d); };
    if (want_xref_data) in.on_cross_reference = [&result](const cross_reference_data& x) { result.xref.push_back(x); };
    result.outcome = run_verifier_ex(in);
    result.events = read_file(events_path());
    if (listing) result.listing = read_file(listing_path());
    return result;
}

std::string test_host_project() { return std::string(ZELT_TEST_DIR) + "/host/data/zelt-host.json"; }

std::shared_ptr<const message_catalog> project_catalog() {
    return message_catalog::load_file(std::string(ZELT_SOURCE_DIR) + "/messages/ZPVRLV1.MSG");
}

std::shared_ptr<const message_catalog> catalog_with(const std::string& extra_lines) {
    // Later lines for the same number replace earlier ones.
    std::string text = read_file(std::string(ZELT_SOURCE_DIR) + "/messages/ZPVRLV1.MSG");
    std::istringstream extra(extra_lines);
    std::string line;
    std::vector<std::string> keys;
    while (std::getline(extra, line)) {
        std::istringstream words(line);
        std::string key;
        if (words >> key) keys.push_back(key);
    }
    std::istringstream base(text);
    std::string kept;
    while (std::getline(base, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        bool replaced = false;
        for (const std::string& k : keys) replaced = replaced || k == key;
        if (!replaced) kept += line + "\n";
    }
    return message_catalog::parse(kept + extra_lines, "test catalog");
}

std::string mask_run_time(const std::string& text) {
    static const std::regex stamp("TIMESTAMP 0 [0-9]{14}");
    static const std::regex date("[0-9]{2}/[0-9]{2}/[0-9]{2}  [0-9]{2}:[0-9]{2}:[0-9]{2}");
    // A copy member's FILEID carries its file's modification time.
    static const std::regex member_stamp("(FILEID [^\r\n]* )(?!00000000000000)[0-9]{14}(\r?\n)");
    std::string out = std::regex_replace(text, stamp, "TIMESTAMP 0 YYYYMMDDHHMMSS");
    out = std::regex_replace(out, member_stamp, "$1YYYYMMDDHHMMSS$2");
    return std::regex_replace(out, date, "MM/DD/YY  HH:MM:SS");
}

}  // namespace zelt::test
