#include "lsp/published_diagnostics.hpp"

#include <cstdio>

#include "lsp/document_uri.hpp"
#include "source/source_reader.hpp"
#include "util/text.hpp"

namespace zelt::lsp {

using json = nlohmann::json;

bool text_range::contains(int line, int character) const {
    if (line < start_line || line > end_line) return false;
    if (line == start_line && character < start_character) return false;
    if (line == end_line && character > end_character) return false;
    return true;
}

int protocol_severity(int severity) {
    if (severity >= 20) return 1;
    if (severity >= 10) return 2;
    return 3;
}

std::string diagnostic_code(int number) {
    char code[16];
    std::snprintf(code, sizeof code, "GRP%04d", number);
    return code;
}

namespace {

std::string_view document_line(const analysis_result& r, int line) {
    if (!r.text || line < 0 || static_cast<std::size_t>(line) >= r.text->lines.size()) return {};
    return r.text->lines[static_cast<std::size_t>(line)];
}

column_unit unit_of(const analysis_result& r) { return r.page ? r.page->unit() : column_unit::character; }

bool in_copy_member(const diagnostic& d) { return d.file_number > 1; }

// The copy member's name without the system: LIB/FILE(MEMBER).
std::string member_name(const diagnostic& d) {
    std::string name = d.file_name;
    if (!name.empty() && name.front() == '<') {
        std::size_t close = name.find('>');
        if (close != std::string::npos) name = name.substr(close + 1);
    }
    return name;
}

std::string text_of(const analysis_result& r, const std::string& bytes) {
    return r.page ? r.page->to_utf8(bytes) : bytes;
}

}  // namespace

text_range document_range(const analysis_result& r, const diagnostic& d) {
    text_range range;
    int line = -1;
    int first = 0, last = 0;  // 1-based columns, 0 for the whole line
    bool copy_statement = false;
    if (!in_copy_member(d)) {
        if (d.line > 0) {
            line = static_cast<int>(d.line) - 1;
            first = d.start_column;
            last = d.end_column;
        }
    } else if (d.including_stmt != 0 && d.including_stmt / copy_block == 0) {
        line = static_cast<int>(d.including_stmt % copy_block) - 1;
        copy_statement = true;
    }
    if (line < 0) return range;  // no line of the document: its start
    std::string_view text = document_line(r, line);
    column_unit unit = unit_of(r);
    range.start_line = range.end_line = line;
    if (copy_statement || first <= 0) {
        // The statement without the blanks at its end; for a copy member
        // the /COPY directive and its operand.
        range.end_character = utf16_length(trim_end(text));
        range.start_character = copy_statement ? std::min(utf16_offset(text, 7, unit), range.end_character) : 0;
        return range;
    }
    range.start_character = utf16_offset(text, first, unit);
    range.end_character = std::max(range.start_character, utf16_end(text, last < first ? first : last, unit));
    return range;
}

json range_json(const text_range& range) {
    return {{"start", {{"line", range.start_line}, {"character", range.start_character}}},
            {"end", {{"line", range.end_line}, {"character", range.end_character}}}};
}

json protocol_diagnostics(const analysis_result& r) {
    json list = json::array();
    if (!r.ran) {
        std::string why = r.host_error.empty() ? std::string("the member could not be verified") : r.host_error;
        list.push_back({{"range", range_json({})},
                        {"severity", 1},
                        {"source", "zelt"},
                        {"message", "The local host cannot be used: " + why}});
        return list;
    }
    for (const diagnostic& d : r.diagnostics) {
        json item;
        item["range"] = range_json(document_range(r, d));
        item["severity"] = protocol_severity(d.severity);
        item["code"] = diagnostic_code(d.number);
        item["source"] = "zelt";
        std::string text = text_of(r, d.text);
        if (in_copy_member(d)) {
            std::string member = text_of(r, member_name(d));
            std::string where = member.empty() ? std::string("generated statement") : member;
            item["message"] = where + (d.line > 0 ? ", line " + std::to_string(d.line) : std::string()) + ": " + text;
            if (!d.file_path.empty() && d.line > 0) {
                int line = static_cast<int>(d.line) - 1;
                // Member files are in a single-byte code page: a column is a
                // character there.
                int start = d.start_column > 0 ? d.start_column - 1 : 0;
                int end = d.start_column > 0 ? std::max(d.end_column, d.start_column) : 80;
                item["relatedInformation"] = json::array(
                    {{{"location",
                       {{"uri", uri_of_path(d.file_path)},
                        {"range", range_json({line, start, line, end})}}},
                      {"message", text}}});
            }
        } else {
            item["message"] = text;
        }
        list.push_back(std::move(item));
    }
    if (r.dropped_diagnostics > 0)
        list.push_back({{"range", range_json({})},
                        {"severity", 3},
                        {"source", "zelt"},
                        {"message", std::to_string(r.dropped_diagnostics) + " further diagnostics are not shown"}});
    return list;
}

}  // namespace zelt::lsp
