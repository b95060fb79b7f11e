#include "robustness_support.hpp"

#include <cstring>

#include "report/message_catalog.hpp"

namespace zelt::test {

run_result run_spec_once(const run_spec& spec) {
    verify_options record{};
    default_options(record);
    if (!spec.listing_path.empty()) {
        record.source = 1;
        record.xref = spec.xref ? 1 : 0;
        record.showcopy = spec.showcopy ? 1 : 0;
        std::string dir = spec.listing_path.substr(0, spec.listing_path.rfind('/'));
        std::string name = spec.listing_path.substr(spec.listing_path.rfind('/') + 1);
        std::memset(record.listing_dir, 0, sizeof record.listing_dir);
        std::memset(record.listing_name, 0, sizeof record.listing_name);
        dir.copy(record.listing_dir, sizeof record.listing_dir - 1);
        name.copy(record.listing_name, sizeof record.listing_name - 1);
    }
    run_inputs in;
    in.system_name = "LOCAL";
    in.source_name = spec.member_path;
    in.events_path = spec.events_path;
    in.options = &record;
    in.catalog = project_catalog();
    in.host = spec.host;
    in.configuration_path = spec.configuration_path;
    in.listing_block = spec.listing_block;
    in.events_block = spec.events_block;
    run_result result;
    in.on_diagnostic = [&result](const diagnostic& d) { result.diagnostics.push_back(d); };
    result.outcome = run_verifier_ex(in);
    if (spec.events_path.rfind("/dev/", 0) != 0) result.events = read_file(spec.events_path);
    if (!spec.listing_path.empty() && spec.listing_path.rfind("/dev/", 0) != 0)
        result.listing = read_file(spec.listing_path);
    return result;
}

std::string listing_text(int number) {
    static const auto catalog = project_catalog();
    const catalog_entry* e = catalog->find(number);
    std::string t = e != nullptr ? e->text : std::string();
    while (!t.empty() && t.back() == ' ') t.pop_back();
    return t;
}

std::vector<std::string> events_records(const std::string& events) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    std::size_t end_of_records = !events.empty() && events.back() == '\x1a' ? events.size() - 1 : events.size();
    while (pos < end_of_records) {
        std::size_t crlf = events.find("\r\n", pos);
        if (crlf == std::string::npos || crlf >= end_of_records) {
            out.push_back(events.substr(pos, end_of_records - pos));
            break;
        }
        out.push_back(events.substr(pos, crlf - pos));
        pos = crlf + 2;
    }
    return out;
}

std::string events_file_problem(const std::string& events) {
    if (events.empty()) return "the events file is empty";
    if (events.back() != '\x1a') return "the events file does not end with the byte 26";
    if (events.find('\x1a') != events.size() - 1) return "a byte 26 before the end";
    std::size_t pos = 0;
    while (pos < events.size() - 1) {
        std::size_t crlf = events.find("\r\n", pos);
        if (crlf == std::string::npos || crlf > events.size() - 1) return "a record without CR LF";
        std::string record = events.substr(pos, crlf - pos);
        if (record.find_first_of("\r\n") != std::string::npos) return "CR or LF inside: " + record;
        pos = crlf + 2;
    }
    return {};
}

std::string masked(const std::string& text) { return mask_run_time(text); }

}  // namespace zelt::test
