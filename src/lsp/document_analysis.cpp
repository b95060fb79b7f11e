#include "lsp/document_analysis.hpp"

#include <filesystem>
#include <fstream>
#include <new>

#include "driver/front_end_environment.hpp"
#include "driver/verify_options.hpp"
#include "lsp/document_view.hpp"

namespace zelt::lsp {

namespace fs = std::filesystem;

void run_stopper::stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopped_ = true;
    if (view_ != nullptr) view_->request_stop();
}

bool run_stopper::stopped() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
}

void run_stopper::attach(document_view* view) {
    std::lock_guard<std::mutex> lock(mutex_);
    view_ = view;
    if (stopped_) view_->request_stop();
}

void run_stopper::detach() {
    std::lock_guard<std::mutex> lock(mutex_);
    view_ = nullptr;
}

namespace {

// The path the host search starts from: the document, else a member in
// the workspace folder, else one in the current folder.
std::string host_anchor(const verification_request& r) {
    if (!r.document_path.empty()) return r.document_path;
    std::error_code ec;
    fs::path folder = r.workspace_folder.empty() ? fs::current_path(ec) : fs::path(r.workspace_folder);
    return (folder / "member").string();
}

std::string folder_file(const std::string& folder, const char* name) {
    return folder.empty() ? current_directory_file(name) : (fs::path(folder) / name).string();
}

// A copy member's lines for navigation, in the host's code page; null
// when it cannot be read or is too large.
std::shared_ptr<const document_text> read_member(const std::string& path, const code_page& page, std::size_t& budget) {
    std::error_code ec;
    auto size = fs::file_size(path, ec);
    if (ec || size > max_copy_member_bytes || size > budget) return nullptr;
    budget -= static_cast<std::size_t>(size);
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    return split_lines(page.to_utf8(bytes));
}

void build_index(const cross_reference_data& data, const std::map<uint32_t, std::string>& copy_paths,
                 analysis_result& result) {
    std::map<uint32_t, source_file> files;
    column_unit unit = result.page ? result.page->unit() : column_unit::character;
    files[1] = source_file{result.text, unit, std::string()};
    std::size_t budget = max_copy_bytes;
    for (const auto& [number, path] : copy_paths) {
        if (files.size() > 200) break;
        std::shared_ptr<const document_text> text = result.page ? read_member(path, *result.page, budget) : nullptr;
        if (text) files[number] = source_file{text, unit, path};
    }
    result.index = std::make_shared<const symbol_index>(data, std::move(files));
}

void run(const verification_request& request, run_stopper& stopper, analysis_result& result) {
    host::config cfg;
    try {
        cfg = host::discover_host_config(host_anchor(request), request.host);
    } catch (const host::config_error& e) {
        result.host_error = e.what();
        result.page = code_page::named("");
        return;
    }
    result.page = code_page::named(cfg.workstation_code_page);
    std::unique_ptr<host::local_session> session;
    try {
        session = std::make_unique<host::local_session>(cfg);
    } catch (const std::bad_alloc&) {
        result.host_error = "not enough storage for the local host";
        return;
    }
    recording_host recorder(session->link());

    document_view view(*request.text, *result.page, request.source_name);
    struct attached {
        run_stopper& stopper;
        ~attached() { stopper.detach(); }
    } guard{stopper};
    stopper.attach(&view);

    verify_options record{};
    default_options(record);
    run_inputs in;
    in.editor = view.context();
    in.edit = document_view::functions();
    in.system_name = "LOCAL";
    in.source_name = request.source_name;
    in.write_events = false;  // the diagnostics come through on_diagnostic
    in.options = &record;
    in.path_form = 1;
    in.host = recorder.link();
    in.catalog = request.catalog;
    in.configuration_path = folder_file(request.workspace_folder, "GRPFCOMP.CNF");
    in.default_control_path = folder_file(request.workspace_folder, "RPGHSPEC.RPG");
    in.temp_directory = temp_directory_from_environment();
    in.on_diagnostic = [&result](const diagnostic& d) {
        if (result.diagnostics.size() < max_diagnostics)
            result.diagnostics.push_back(d);
        else
            ++result.dropped_diagnostics;
    };
    in.on_configuration_message = [&result](std::string_view text) {
        if (result.configuration_messages.size() < 100) result.configuration_messages.emplace_back(text);
    };
    // The cross-reference is kept until the run is over: the index reads
    // the copy members the run names at its end.
    std::unique_ptr<cross_reference_data> xref;
    std::map<uint32_t, std::string> copy_paths;
    in.on_copy_member = [&copy_paths](uint32_t number, const std::string& path) {
        if (copy_paths.size() < 1000) copy_paths[number] = path;
    };
    in.on_cross_reference = [&xref](const cross_reference_data& data) {
        try {
            xref = std::make_unique<cross_reference_data>(data);
        } catch (const std::bad_alloc&) {
            xref.reset();  // the run goes on without navigation
        }
    };
    result.outcome = run_verifier_ex(in);
    result.ran = true;
    if (xref && !view.stop_requested()) {
        try {
            build_index(*xref, copy_paths, result);
        } catch (const std::bad_alloc&) {
            result.index.reset();  // diagnostics without navigation
        }
    }
    result.stopped = view.stop_requested() || result.outcome.code == 10;
    result.dependencies = recorder.dependencies();
}

}  // namespace

std::shared_ptr<analysis_result> verify_document(const verification_request& request, run_stopper& stopper) {
    std::shared_ptr<analysis_result> result;
    try {
        result = std::make_shared<analysis_result>();
        result->uri = request.uri;
        result->version = request.version;
        result->text = request.text ? request.text : split_lines("");
        verification_request r = request;
        r.text = result->text;
        run(r, stopper, *result);
    } catch (const std::exception& e) {
        if (result) {
            result->ran = false;
            result->host_error = std::string("the verification failed: ") + e.what();
            if (!result->page) result->page = code_page::named("");
        }
    }
    return result;
}

}  // namespace zelt::lsp
