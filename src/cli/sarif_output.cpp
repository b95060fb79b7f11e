#include "cli/sarif_output.hpp"

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "report/message_catalog.hpp"

namespace zelt::cli {

namespace {

using json = nlohmann::json;

const char* sarif_level(int severity) {
    if (severity == 0) return "note";
    if (severity < 20) return "warning";
    return "error";
}

std::string rule_id(int number) {
    char id[16];
    std::snprintf(id, sizeof id, "GRP%04d", number);
    return id;
}

// The message's own text from the catalog, its inserts left as "...".
std::string rule_text(const message_catalog& catalog, int number) {
    const catalog_entry* e = catalog.find(number);
    if (e == nullptr || e->insert_entry) {
        const catalog_entry* with = catalog.find(number + 1);
        if (with != nullptr && with->insert_entry && with->shown_number == number) e = with;
    }
    if (e == nullptr) return "Message " + rule_id(number) + ".";
    std::string_view inserts[4] = {"...", "...", "...", "..."};
    return substitute_inserts(e->text, inserts);
}

json location_of(const std::string& path, const diagnostic& d) {
    json artifact = {{"uri", path_uri(path)}};
    if (!path.empty() && path[0] != '/') artifact["uriBaseId"] = "SRCROOT";
    json physical = {{"artifactLocation", artifact}};
    if (d.line != 0) {
        json region = {{"startLine", d.line}};
        if (d.start_column > 0) {
            region["startColumn"] = d.start_column;
            region["endColumn"] = std::max(d.end_column, d.start_column) + 1;  // exclusive
        }
        physical["region"] = region;
    }
    return json{{"physicalLocation", physical}};
}

}  // namespace

std::string path_uri(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = !path.empty() && path[0] == '/' ? "file://" : "";
    for (unsigned char c : path) {
        bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~' || c == '/';
        if (keep) {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string sarif_document(const std::vector<member_report>& reports, const message_catalog& catalog,
                           const std::string& current_folder, const std::string& version, int exit_status) {
    std::map<int, int> rule_index;  // message number -> index in rules
    for (const member_report& r : reports)
        for (const diagnostic& d : r.diagnostics) rule_index.emplace(d.number, 0);
    json rules = json::array();
    int next = 0;
    for (auto& [number, index] : rule_index) {
        index = next++;
        int severity = 0;
        if (const catalog_entry* e = catalog.find(number)) severity = e->severity;
        else if (const catalog_entry* w = catalog.find(number + 1)) severity = w->severity;
        rules.push_back({{"id", rule_id(number)},
                         {"shortDescription", {{"text", rule_text(catalog, number)}}},
                         {"defaultConfiguration", {{"level", sarif_level(severity)}}}});
    }

    json results = json::array();
    bool all_completed = true;
    for (const member_report& r : reports) {
        if (exit_status_of(r) == 2) all_completed = false;
        for (const diagnostic& d : r.diagnostics) {
            json result = {{"ruleId", rule_id(d.number)},
                           {"ruleIndex", rule_index[d.number]},
                           {"level", sarif_level(d.severity)},
                           {"message", {{"text", d.text.empty() ? rule_id(d.number) : d.text}}},
                           {"locations", json::array({location_of(file_of(r, d), d)})}};
            if (d.file_number != 1 && d.line != 0) {
                // In a /COPY member: the member's own file is the location.
                result["properties"] = {{"member", r.file}};
            }
            results.push_back(result);
        }
    }

    std::string root = current_folder;
    if (root.empty() || root.back() != '/') root += '/';
    json run = {{"tool",
                 {{"driver",
                   {{"name", "zelt"},
                    {"fullName", "zelt program verifier for RPG III"},
                    {"version", version},
                    {"semanticVersion", version},
                    {"rules", rules}}}}},
                {"originalUriBaseIds", {{"SRCROOT", {{"uri", path_uri(root)}}}}},
                {"columnKind", "unicodeCodePoints"},
                {"invocations", json::array({{{"executionSuccessful", all_completed}, {"exitCode", exit_status}}})},
                {"results", results}};
    json doc = {{"$schema", "https://json.schemastore.org/sarif-2.1.0.json"},
                {"version", "2.1.0"},
                {"runs", json::array({run})}};
    return doc.dump(2, ' ', false, json::error_handler_t::replace) + "\n";
}

}  // namespace zelt::cli
