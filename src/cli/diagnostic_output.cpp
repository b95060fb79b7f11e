#include "cli/diagnostic_output.hpp"

#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace zelt::cli {

namespace {

constexpr const char* bold = "\033[1m";
constexpr const char* reset = "\033[0m";
constexpr const char* green = "\033[1;32m";

const char* level_color(int severity) {
    if (severity == 0) return "\033[1;36m";
    if (severity < 20) return "\033[1;35m";
    return "\033[1;31m";
}

std::string plural(std::size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

const char* kind_name(xref_item_kind k) {
    switch (k) {
        case xref_item_kind::file: return "file";
        case xref_item_kind::record_format: return "recordFormat";
        case xref_item_kind::format_name: return "formatName";
        case xref_item_kind::field: return "field";
        case xref_item_kind::array: return "array";
        case xref_item_kind::table: return "table";
        case xref_item_kind::index_form: return "indexForm";
        case xref_item_kind::data_structure: return "dataStructure";
        case xref_item_kind::named_constant: return "namedConstant";
        case xref_item_kind::literal: return "literal";
        case xref_item_kind::subroutine: return "subroutine";
        case xref_item_kind::tag: return "tag";
        case xref_item_kind::plist: return "plist";
        case xref_item_kind::klist: return "klist";
        case xref_item_kind::excpt: return "excpt";
        case xref_item_kind::indicator: return "indicator";
        case xref_item_kind::other: break;
    }
    return "other";
}

const char* mark_text(xref_mark m) {
    switch (m) {
        case xref_mark::modified: return "M";
        case xref_mark::defined: return "D";
        case xref_mark::referenced: break;
    }
    return "";
}

nlohmann::json xref_json(const member_report& r, const xref_item& item) {
    nlohmann::json j;
    j["kind"] = kind_name(item.kind);
    j["text"] = item.text;
    j["name"] = item.name;
    j["attribute"] = item.attribute;
    j["defined"] = item.defined;
    j["external"] = item.external;
    j["flagged"] = item.flagged;
    j["dataType"] = item.data_type != 0 ? nlohmann::json(std::string(1, item.data_type)) : nlohmann::json();
    j["length"] = item.length != 0 ? nlohmann::json(item.length) : nlohmann::json();
    j["decimals"] = item.decimals >= 0 ? nlohmann::json(item.decimals) : nlohmann::json();
    j["elements"] = item.elements != 0 ? nlohmann::json(item.elements) : nlohmann::json();
    j["device"] = item.device;
    j["externalName"] = item.external_name;
    j["children"] = nlohmann::json::array();
    for (const xref_item& child : item.children) j["children"].push_back(xref_json(r, child));
    j["references"] = nlohmann::json::array();
    for (const xref_use& u : item.uses) {
        uint32_t number = xref_file_number(u.statement);
        std::string file;
        if (number == 1) {
            file = r.file;
        } else if (auto found = r.copy_paths.find(number); found != r.copy_paths.end()) {
            file = found->second;
        }
        j["references"].push_back(
            {{"file", file}, {"line", xref_line(u.statement)}, {"statement", u.statement}, {"mark", mark_text(u.mark)}});
    }
    return j;
}

nlohmann::json xref_json(const member_report& r, const cross_reference_data& x) {
    nlohmann::json j;
    for (const auto& [key, items] : {std::pair<const char*, const std::vector<xref_item>*>{"files", &x.files},
                                     {"names", &x.names},
                                     {"indicators", &x.indicators}}) {
        j[key] = nlohmann::json::array();
        for (const xref_item& item : *items) j[key].push_back(xref_json(r, item));
    }
    return j;
}

bool ended_early(const member_report& r) {
    int code = r.outcome.code;
    return !r.started || (code != 0 && code != 1 && code != 9);
}

}  // namespace

const char* level_of(int severity) {
    if (severity == 0) return "note";
    if (severity < 20) return "warning";
    return "error";
}

std::string file_of(const member_report& r, const diagnostic& d) {
    if (d.file_number == 1) return r.file;
    if (!d.file_path.empty()) return d.file_path;
    return d.file_name;
}

int exit_status_of(const member_report& r) {
    if (ended_early(r)) return 2;
    for (const diagnostic& d : r.diagnostics)
        if (d.severity > r.genlvl) return 1;
    return 0;
}

const std::vector<std::string>& text_printer::lines_of(const std::string& path) {
    auto found = sources_.find(path);
    if (found != sources_.end()) return found->second;
    std::vector<std::string>& lines = sources_[path];
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (in && lines.size() < 200000 && std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

void text_printer::print_caret(const member_report& r, const diagnostic& d) {
    std::string path = d.file_number == 1 ? r.file : d.file_path;
    if (path.empty() || d.line == 0) return;
    const std::vector<std::string>& lines = lines_of(path);
    if (d.line > lines.size()) return;
    std::string line = lines[d.line - 1];
    for (char& c : line)
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t') c = ' ';  // nothing that moves the terminal
    std::fprintf(out_, "%s\n", line.c_str());
    if (d.start_column <= 0) return;
    std::string marks;
    for (int c = 1; c < d.start_column; ++c) {
        std::size_t i = static_cast<std::size_t>(c - 1);
        marks.push_back(i < line.size() && line[i] == '\t' ? '\t' : ' ');
    }
    marks.push_back('^');
    for (int c = d.start_column + 1; c <= d.end_column; ++c) marks.push_back('~');
    if (style_.color)
        std::fprintf(out_, "%s%s%s\n", green, marks.c_str(), reset);
    else
        std::fprintf(out_, "%s\n", marks.c_str());
}

void text_printer::print(const member_report& r) {
    for (const diagnostic& d : r.diagnostics) {
        std::string where = file_of(r, d);
        if (d.line != 0)
            where += ":" + std::to_string(d.line) + ":" + std::to_string(d.start_column > 0 ? d.start_column : 1);
        char id[16];
        std::snprintf(id, sizeof id, "GRP%04d", d.number);
        if (style_.color)
            std::fprintf(out_, "%s%s:%s %s%s:%s %s [%s]\n", bold, where.c_str(), reset, level_color(d.severity),
                         level_of(d.severity), reset, d.text.c_str(), id);
        else
            std::fprintf(out_, "%s: %s: %s [%s]\n", where.c_str(), level_of(d.severity), d.text.c_str(), id);
        if (style_.caret) print_caret(r, d);
    }
}

void call_summary::add(const member_report& r) {
    ++members_;
    for (const diagnostic& d : r.diagnostics) {
        if (d.severity >= 20)
            ++errors_;
        else if (d.severity > 0)
            ++warnings_;
        else
            ++notes_;
    }
    if (ended_early(r)) {
        ++early_;
    } else {
        levels_.insert(r.genlvl);
        if (exit_status_of(r) == 1) ++above_;
    }
}

std::string call_summary::line(uint64_t lines, double seconds) const {
    std::string line;
    if (errors_ + warnings_ + notes_ == 0) {
        line = "no diagnostics";
    } else {
        std::vector<std::string> parts;
        if (errors_ != 0) parts.push_back(plural(errors_, "error", "errors"));
        if (warnings_ != 0) parts.push_back(plural(warnings_, "warning", "warnings"));
        if (notes_ != 0) parts.push_back(plural(notes_, "note", "notes"));
        for (std::size_t i = 0; i < parts.size(); ++i) line += (i == 0 ? "" : ", ") + parts[i];
    }
    line += " in " + plural(members_, "member", "members");
    if (above_ != 0) {
        line += "; " + plural(above_, "member", "members") + " above ";
        line += levels_.size() == 1 ? "generation level " + std::to_string(*levels_.begin())
                                    : std::string("its generation level");
    }
    if (early_ != 0) line += "; " + plural(early_, "member", "members") + " ended early";
    char figures[64];
    std::snprintf(figures, sizeof figures, " %.2f s", seconds);
    line += "; " + plural(lines, "line", "lines") + " in" + figures;
    return line;
}

namespace {

nlohmann::json run_json(const member_report& r) {
    nlohmann::json run;
    run["file"] = r.file;
    run["result"] = r.outcome.code;
    run["completed"] = r.outcome.completed;
    run["highest_severity"] = r.outcome.highest_severity;
    run["genlvl"] = r.genlvl;
    if (!r.events_path.empty()) run["events"] = r.events_path;
    if (!r.listing_path.empty()) run["listing"] = r.listing_path;
    run["diagnostics"] = nlohmann::json::array();
    for (const diagnostic& d : r.diagnostics) {
        char id[16];
        std::snprintf(id, sizeof id, "GRP%04d", d.number);
        run["diagnostics"].push_back({{"file", file_of(r, d)},
                                      {"line", d.line},
                                      {"column", d.start_column},
                                      {"end_column", d.end_column},
                                      {"severity", d.severity},
                                      {"level", level_of(d.severity)},
                                      {"id", id},
                                      {"message", d.text}});
    }
    if (r.xref) run["xref"] = xref_json(r, *r.xref);
    return run;
}

std::string dumped(const nlohmann::json& j) { return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace); }

void put(std::FILE* out, const std::string& text) { std::fwrite(text.data(), 1, text.size(), out); }

}  // namespace

// The document is written one run at a time, each run as it stands at its
// depth of the whole document, so that a call over many members with their
// cross-references never holds the whole tree at once.
void write_json_document(std::FILE* out, const std::vector<member_report>& reports, int exit_status) {
    put(out, "{\n  \"exit_status\": " + std::to_string(exit_status) + ",\n  \"runs\": [");
    bool first = true;
    for (const member_report& r : reports) {
        std::string run = dumped(run_json(r));
        std::string text = first ? "\n    " : ",\n    ";
        text.reserve(text.size() + run.size() + run.size() / 8);
        for (char c : run) {
            text += c;
            if (c == '\n') text += "    ";
        }
        put(out, text);
        first = false;
    }
    put(out, reports.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

}  // namespace zelt::cli
