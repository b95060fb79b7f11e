// One verification of one version of a document, and what the language
// server keeps of it: the per-document analysis result its handlers read
// (the diagnostics, and the navigation index built from the run's
// cross-reference).
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "driver/driver.hpp"
#include "host/host_config.hpp"
#include "lsp/code_page.hpp"
#include "lsp/host_dependencies.hpp"
#include "lsp/symbol_index.hpp"
#include "lsp/text_positions.hpp"

namespace zelt {
class message_catalog;
}

namespace zelt::lsp {

class document_view;

// What one run needs to know about the document.
struct verification_request {
    std::string uri;
    int version = 0;
    std::shared_ptr<const document_text> text;
    std::string document_path;     // the document's workstation file; empty when it has none
    std::string source_name;       // the run's source name (the path, or a name for an untitled document)
    std::string workspace_folder;  // where GRPFCOMP.CNF and RPGHSPEC.RPG are read; empty: the current folder
    host::overrides host;          // the server's host options
    std::shared_ptr<const message_catalog> catalog;
};

// A run's result as the handlers read it.
struct analysis_result {
    std::string uri;
    int version = 0;
    std::shared_ptr<const document_text> text;  // the text that was verified
    std::shared_ptr<const code_page> page;      // its host's workstation code page
    run_outcome outcome;
    bool ran = false;              // false: the local host could not be set up
    bool stopped = false;          // ended by a stop request (a newer version came)
    std::vector<diagnostic> diagnostics;  // in the order issued, at most max_diagnostics
    std::size_t dropped_diagnostics = 0;  // issued beyond that
    host_dependencies dependencies;
    std::string host_error;        // why the local host could not be set up
    std::vector<std::string> configuration_messages;  // the configuration file's complaints
    // The names of the member and where they stand; null when the run
    // handed over no cross-reference (it ended early).
    std::shared_ptr<const symbol_index> index;
};

// The largest copy member read again for navigation, and the most all the
// copy members of one run may take.
inline constexpr std::size_t max_copy_member_bytes = 8u << 20;
inline constexpr std::size_t max_copy_bytes = 32u << 20;

// Diagnostics kept per run: enough for any member a person edits, and a
// bound on memory and on the size of one notification.
inline constexpr std::size_t max_diagnostics = 5000;

// Lets another thread stop a run in progress.
class run_stopper {
public:
    void stop();
    bool stopped() const;
    void attach(document_view* view);
    void detach();

private:
    mutable std::mutex mutex_;
    bool stopped_ = false;
    document_view* view_ = nullptr;
};

// Finds the document's local host as the command line does (the nearest
// project file from the document's folder, else its checkout), runs the
// verifier on the text in memory and collects the result. Never throws.
std::shared_ptr<analysis_result> verify_document(const verification_request& request, run_stopper& stopper);

}  // namespace zelt::lsp
