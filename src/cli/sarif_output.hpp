// The whole call as one SARIF 2.1.0 log, for code-scanning services and
// editors.
#pragma once

#include <string>
#include <vector>

#include "cli/diagnostic_output.hpp"

namespace zelt {
class message_catalog;
}

namespace zelt::cli {

// One run of the tool with a rule per message number reported (its text
// from the catalog) and a result per diagnostic. Relative paths are given
// against the current folder (uriBaseId SRCROOT).
std::string sarif_document(const std::vector<member_report>& reports, const message_catalog& catalog,
                           const std::string& current_folder, const std::string& version, int exit_status);

// A path as a URI reference: "/" kept, everything outside the unreserved
// characters percent-encoded; an absolute path becomes a file URI.
std::string path_uri(const std::string& path);

}  // namespace zelt::cli
