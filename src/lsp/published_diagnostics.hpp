// A run's diagnostics as the protocol carries them: ranges in 0-based
// lines and UTF-16 characters, severity, code GRPnnnn, source "zelt", and
// for a diagnostic in a /COPY member its place in the member.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "driver/driver.hpp"
#include "lsp/document_analysis.hpp"

namespace zelt::lsp {

struct text_range {
    int start_line = 0, start_character = 0, end_line = 0, end_character = 0;
    bool contains(int line, int character) const;
};

// 1 error from severity 20, 2 warning from 10, 3 information below.
int protocol_severity(int severity);
// "GRP0031".
std::string diagnostic_code(int number);

// Where a diagnostic is shown in the document: its columns on its line;
// the whole line when it marks no column; for a copy member, the /COPY
// statement that included it; the start of the document when it belongs to
// no line of it.
text_range document_range(const analysis_result& r, const diagnostic& d);

// The "diagnostics" of textDocument/publishDiagnostics for the result.
nlohmann::json protocol_diagnostics(const analysis_result& r);

nlohmann::json range_json(const text_range& range);

}  // namespace zelt::lsp
