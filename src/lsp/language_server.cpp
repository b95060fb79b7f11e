#include "lsp/language_server.hpp"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "driver/available_cores.hpp"
#include "driver/front_end_environment.hpp"
#include "host/file_descriptions.hpp"
#include "lsp/document_uri.hpp"
#include "lsp/operation_codes.hpp"
#include "lsp/published_diagnostics.hpp"
#include "report/message_catalog.hpp"
#include "util/text.hpp"

namespace zelt::lsp {

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

std::string dump(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// Parameters: a missing or mistyped member is the client's error.
const json& member(const json& object, const char* name) {
    if (!object.is_object() || !object.contains(name)) throw rpc_error{rpc::invalid_params, std::string("missing \"") + name + "\""};
    return object.at(name);
}

std::string text_member(const json& object, const char* name) {
    const json& v = member(object, name);
    if (!v.is_string()) throw rpc_error{rpc::invalid_params, std::string("\"") + name + "\" must be a text"};
    return v.get<std::string>();
}

int int_member(const json& object, const char* name) {
    const json& v = member(object, name);
    if (!v.is_number_integer() || v.get<long long>() < -2147483647LL || v.get<long long>() > 2147483647LL)
        throw rpc_error{rpc::invalid_params, std::string("\"") + name + "\" must be a whole number"};
    return static_cast<int>(v.get<long long>());
}

std::string document_uri(const json& params) { return text_member(member(params, "textDocument"), "uri"); }

void block_pipe_signal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Where a use stands, for the protocol: its file's URI (the document for
// the member itself) and the range of the name, or of the whole statement
// when the name was not found in its columns.
struct use_location {
    std::string uri;
    text_range range;
};

std::optional<use_location> location_of(const analysis_result& r, const use_place& p) {
    if (!r.index) return std::nullopt;
    const source_file* f = r.index->file(p.file_number);
    if (f == nullptr || !f->text || p.line < 0 || static_cast<std::size_t>(p.line) >= f->text->lines.size())
        return std::nullopt;
    use_location out;
    out.uri = p.file_number == 1 ? r.uri : uri_of_path(f->path);
    if (out.uri.empty()) return std::nullopt;
    std::string_view text = f->text->lines[static_cast<std::size_t>(p.line)];
    out.range.start_line = out.range.end_line = p.line;
    if (p.first_column > 0) {
        out.range.start_character = utf16_offset(text, p.first_column, f->unit);
        out.range.end_character = utf16_end(text, p.last_column, f->unit);
    } else {
        out.range.end_character = utf16_length(trim_end(text));
    }
    return out;
}

// The position a request names: its line and character.
std::pair<int, int> position_in(const json& params) {
    const json& position = member(params, "position");
    return {int_member(position, "line"), int_member(position, "character")};
}

json location_json(const use_location& l) { return {{"uri", l.uri}, {"range", range_json(l.range)}}; }

// The protocol's text edit for an edit of columns.
json edit_json(std::string_view text, column_unit unit, int line, const text_edit& e) {
    int start = utf16_offset(text, e.first_column, unit);
    int end = e.last_column >= e.first_column ? utf16_end(text, e.last_column, unit) : start;
    return {{"range", range_json({line, start, line, end})}, {"newText", e.new_text}};
}

json edit_json(const source_file& f, const text_edit& e) {
    return edit_json(f.text->lines[static_cast<std::size_t>(e.line)], f.unit, e.line, e);
}

// Names hold # and $, attributes parentheses: text shown as Markdown
// keeps them as they are.
std::string markdown_escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (std::string_view("\\`*_{}[]()#+-.!|<>").find(c) != std::string_view::npos) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

// LSP symbol kinds.
int symbol_kind(xref_item_kind k) {
    switch (k) {
        case xref_item_kind::file: return 1;            // File
        case xref_item_kind::record_format: return 23;  // Struct
        case xref_item_kind::data_structure: return 23; // Struct
        case xref_item_kind::subroutine: return 12;     // Function
        default: return 13;                             // Variable
    }
}

// LSP completion item kinds.
int completion_kind(xref_item_kind k) {
    switch (k) {
        case xref_item_kind::file: return 17;             // File
        case xref_item_kind::record_format: return 22;    // Struct
        case xref_item_kind::data_structure: return 22;   // Struct
        case xref_item_kind::named_constant: return 21;   // Constant
        case xref_item_kind::subroutine: return 3;        // Function
        case xref_item_kind::tag: return 18;              // Reference
        case xref_item_kind::array:
        case xref_item_kind::table: return 12;            // Value
        default: return 6;                                // Variable
    }
}

bool is_folder_prefix(const std::string& folder, const std::string& path) {
    if (folder.empty() || path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) return false;
    return folder.back() == '/' || path[folder.size()] == '/';
}

// Files whose change touches every member below their folder.
bool configuration_file(const std::string& path) {
    std::string name = ascii_upper(fs::path(path).filename().string());
    return name == ascii_upper(host::project_file_name) || name == "GRPFCOMP.CNF" || name == "RPGHSPEC.RPG";
}

}  // namespace

int serve(int in_fd, int out_fd, const server_settings& settings) {
    language_server server(in_fd, out_fd, settings);
    return server.run();
}

language_server::language_server(int in_fd, int out_fd, const server_settings& settings)
    : settings_(settings), reader_(in_fd), writer_(out_fd) {
    catalog_ = settings_.catalog ? settings_.catalog : load_installed_catalog();
    if (settings_.debounce_ms < 0) settings_.debounce_ms = 0;
    int jobs = settings_.jobs;
    if (jobs <= 0) jobs = static_cast<int>(std::clamp<std::size_t>(available_cores(), 1, 4));
    for (int i = 0; i < jobs; ++i) workers_.emplace_back([this] { worker(); });
}

language_server::~language_server() {
    stop_workers();
    writer_.finish();
}

int language_server::run() {
    for (;;) {
        message_reader::frame f = reader_.next([this] { return !writer_.failed(); });
        if (f.kind == message_reader::status::end) break;
        if (f.kind == message_reader::status::bad_frame) {
            log("skipped input: " + f.error);
            continue;
        }
        try {
            handle(f.body);
        } catch (const std::exception& e) {
            // Nothing one message does may end the server (storage for a
            // huge message, say).
            log(std::string("a message could not be handled: ") + e.what());
        }
        if (exit_) break;
    }
    stop_workers();
    writer_.finish();
    return exit_ && shutdown_ ? 0 : 1;
}

void language_server::handle(const std::string& body) {
    json message = host::json_depth_within(body, max_message_depth) ? json::parse(body, nullptr, false) : json(json::value_t::discarded);
    if (message.is_discarded()) {
        reply_error(nullptr, rpc::parse_error, "the message is not valid JSON");
        return;
    }
    if (!message.is_object()) {
        reply_error(nullptr, rpc::invalid_request, "a message must be a JSON object");
        return;
    }
    bool has_id = message.contains("id");
    json id = has_id ? message["id"] : json();
    if (has_id && !id.is_string() && !id.is_number_integer() && !id.is_null()) {
        reply_error(nullptr, rpc::invalid_request, "the id must be a number or a text");
        return;
    }
    if (!message.contains("method")) {
        // An answer to one of our requests (client/registerCapability).
        if (has_id && (message.contains("result") || message.contains("error"))) return;
        reply_error(id, rpc::invalid_request, "a message without a method");
        return;
    }
    if (!message["method"].is_string()) {
        if (has_id) reply_error(id, rpc::invalid_request, "the method must be a text");
        return;
    }
    std::string method = message["method"].get<std::string>();
    json params = message.contains("params") ? message["params"] : json::object();

    if (!has_id) {
        try {
            notification(method, params);
        } catch (const rpc_error& e) {
            log(method + ": " + e.message);
        } catch (const std::exception& e) {
            log(method + ": " + e.what());
        }
        return;
    }
    try {
        if (settings_.settle_before_requests) wait_until_settled();
        reply(id, request(method, params));
    } catch (const rpc_error& e) {
        reply_error(id, e.code, e.message);
    } catch (const json::exception& e) {
        reply_error(id, rpc::invalid_params, e.what());
    } catch (const std::exception& e) {
        reply_error(id, rpc::internal_error, e.what());
    }
}

json language_server::request(const std::string& method, const json& params) {
    if (method == "initialize") {
        if (initialized_) throw rpc_error{rpc::invalid_request, "the server is initialized already"};
        return initialize(params);
    }
    if (!initialized_) throw rpc_error{rpc::server_not_initialized, "initialize comes first"};
    if (shutdown_) throw rpc_error{rpc::invalid_request, "the server is shutting down"};
    if (method == "shutdown") {
        shutdown_ = true;
        stop_workers();
        return nullptr;
    }
    if (method == "textDocument/hover") return hover(params);
    if (method == "textDocument/completion") return completion(params);
    if (method == "textDocument/definition") return definition(params);
    if (method == "textDocument/references") return references(params);
    if (method == "textDocument/documentSymbol") return document_symbols(params);
    if (method == "textDocument/prepareRename") return prepare_rename(params);
    if (method == "textDocument/rename") return rename(params);
    throw rpc_error{rpc::method_not_found, "method not found: " + method};
}

void language_server::notification(const std::string& method, const json& params) {
    if (method == "exit") {
        exit_ = true;
        return;
    }
    // Before initialize and after shutdown notifications are dropped.
    if (!initialized_ || shutdown_) return;
    if (method == "initialized") {
        initialized();
    } else if (method == "textDocument/didOpen") {
        did_open(params);
    } else if (method == "textDocument/didChange") {
        did_change(params);
    } else if (method == "textDocument/didSave") {
        did_save(params);
    } else if (method == "textDocument/didClose") {
        did_close(params);
    } else if (method == "workspace/didChangeWatchedFiles") {
        std::vector<std::string> paths;
        for (const json& change : member(params, "changes"))
            if (std::string path = path_of_uri(text_member(change, "uri")); !path.empty()) paths.push_back(path);
        files_changed(paths);
    } else if (method == "workspace/didChangeWorkspaceFolders") {
        workspace_folders_changed(params);
    }
    // Anything else ($/cancelRequest, $/setTrace, didChangeConfiguration,
    // notifications of later protocol versions) needs nothing from us.
}

// ------------------------------------------------------------ lifecycle

json language_server::initialize(const json& params) {
    std::vector<std::string> folders;
    if (params.contains("workspaceFolders") && params["workspaceFolders"].is_array()) {
        for (const json& f : params["workspaceFolders"])
            if (f.is_object() && f.contains("uri") && f["uri"].is_string())
                if (std::string p = path_of_uri(f["uri"].get<std::string>()); !p.empty()) folders.push_back(p);
    } else if (params.contains("rootUri") && params["rootUri"].is_string()) {
        if (std::string p = path_of_uri(params["rootUri"].get<std::string>()); !p.empty()) folders.push_back(p);
    } else if (params.contains("rootPath") && params["rootPath"].is_string()) {
        folders.push_back(params["rootPath"].get<std::string>());
    }
    for (std::string& f : folders) f = normal_path(f);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        folders_ = folders;
    }

    const json caps = params.value("capabilities", json::object());
    auto flag = [&](std::initializer_list<const char*> path) {
        const json* j = &caps;
        for (const char* key : path) {
            if (!j->is_object() || !j->contains(key)) return json();
            j = &(*j)[key];
        }
        return *j;
    };
    json formats = flag({"textDocument", "hover", "contentFormat"});
    markdown_hover_ = formats.is_array() && std::find(formats.begin(), formats.end(), json("markdown")) != formats.end();
    json dynamic = flag({"workspace", "didChangeWatchedFiles", "dynamicRegistration"});
    watch_registration_ = dynamic.is_boolean() && dynamic.get<bool>();
    initialized_ = true;

    json prepare = flag({"textDocument", "rename", "prepareSupport"});
    bool prepare_rename = prepare.is_boolean() && prepare.get<bool>();
    json symbols = flag({"textDocument", "documentSymbol", "hierarchicalDocumentSymbolSupport"});
    hierarchical_symbols_ = symbols.is_boolean() && symbols.get<bool>();
    json capabilities = {
        {"positionEncoding", "utf-16"},
        {"textDocumentSync", {{"openClose", true}, {"change", 1}, {"save", {{"includeText", false}}}}},
        {"hoverProvider", true},
        {"completionProvider", {{"resolveProvider", false}}},
        {"definitionProvider", true},
        {"referencesProvider", true},
        {"documentSymbolProvider", true},
        {"renameProvider", prepare_rename ? json({{"prepareProvider", true}}) : json(true)},
        {"workspace", {{"workspaceFolders", {{"supported", true}, {"changeNotifications", true}}}}},
    };
    return {{"capabilities", capabilities}, {"serverInfo", {{"name", "zelt"}, {"version", settings_.version}}}};
}

void language_server::initialized() {
    if (catalog_ == nullptr)
        send_notification("window/showMessage",
                          {{"type", 1},
                           {"message", "zelt: the message file ZPVRLV1.MSG was not found (set ZELT_MESSAGES to its "
                                       "path); members cannot be verified without it"}});
    if (watch_registration_) {
        // Every file: members and descriptions have names of any kind.
        json registration = {{"id", "zelt-watched-files"},
                             {"method", "workspace/didChangeWatchedFiles"},
                             {"registerOptions", {{"watchers", json::array({{{"globPattern", "**/*"}}})}}}};
        writer_.send(dump({{"jsonrpc", "2.0"},
                           {"id", "zelt-register-watchers"},
                           {"method", "client/registerCapability"},
                           {"params", {{"registrations", json::array({registration})}}}}));
    }
}

void language_server::workspace_folders_changed(const json& params) {
    const json& event = member(params, "event");
    std::lock_guard<std::mutex> lock(mutex_);
    for (const char* key : {"removed", "added"}) {
        if (!event.contains(key) || !event[key].is_array()) continue;
        for (const json& f : event[key]) {
            if (!f.is_object() || !f.contains("uri") || !f["uri"].is_string()) continue;
            std::string p = path_of_uri(f["uri"].get<std::string>());
            if (p.empty()) continue;
            p = normal_path(p);
            folders_.erase(std::remove(folders_.begin(), folders_.end(), p), folders_.end());
            if (std::string(key) == "added") folders_.push_back(p);
        }
    }
    for (auto& [uri, doc] : documents_) doc->workspace_folder = folder_of(doc->path);
}

// ------------------------------------------------------------ documents

std::string language_server::folder_of(const std::string& path) const {
    std::string best;
    for (const std::string& f : folders_)
        if ((path.empty() || is_folder_prefix(f, path)) && f.size() > best.size()) best = f;
    if (path.empty() && best.empty() && !folders_.empty()) best = folders_.front();
    return best;
}

void language_server::did_open(const json& params) {
    const json& item = member(params, "textDocument");
    std::string uri = text_member(item, "uri");
    int version = item.contains("version") && item["version"].is_number_integer() ? int_member(item, "version") : 0;
    auto text = split_lines(text_member(item, "text"));
    std::lock_guard<std::mutex> lock(mutex_);
    auto& slot = documents_[uri];
    if (slot) {
        slot->open = false;  // a second open replaces the document
        if (slot->stopper) slot->stopper->stop();
    }
    slot = std::make_shared<document_state>();
    slot->uri = uri;
    std::string path = path_of_uri(uri);
    slot->path = path.empty() ? std::string() : normal_path(path);
    slot->workspace_folder = folder_of(slot->path);
    slot->version = version;
    slot->text = std::move(text);
    schedule(*slot, std::chrono::milliseconds(0));
}

void language_server::did_change(const json& params) {
    std::string uri = document_uri(params);
    const json& item = member(params, "textDocument");
    const json& changes = member(params, "contentChanges");
    if (!changes.is_array()) throw rpc_error{rpc::invalid_params, "\"contentChanges\" must be a list"};
    // Full synchronisation: the last change that carries the whole text.
    std::shared_ptr<const document_text> text;
    for (const json& change : changes) {
        if (change.is_object() && change.contains("range")) throw rpc_error{rpc::invalid_params, "a change with a range (the server takes whole texts)"};
        text = split_lines(text_member(change, "text"));
    }
    if (!text) return;
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = documents_.find(uri);
    if (it == documents_.end()) throw rpc_error{rpc::invalid_params, "a change of a document that is not open: " + uri};
    document_state& doc = *it->second;
    if (item.contains("version") && item["version"].is_number_integer()) doc.version = int_member(item, "version");
    doc.text = std::move(text);
    schedule(doc, std::chrono::milliseconds(settings_.debounce_ms));
}

void language_server::did_save(const json& params) {
    std::string path = path_of_uri(document_uri(params));
    if (!path.empty()) files_changed({path});
}

void language_server::did_close(const json& params) {
    std::string uri = document_uri(params);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = documents_.find(uri);
        if (it == documents_.end()) return;
        it->second->open = false;
        if (it->second->stopper) it->second->stopper->stop();
        documents_.erase(it);
        // The document's marks go with it.
        writer_.publish("diagnostics " + uri,
                        dump({{"jsonrpc", "2.0"},
                              {"method", "textDocument/publishDiagnostics"},
                              {"params", {{"uri", uri}, {"diagnostics", json::array()}}}}));
    }
}

void language_server::files_changed(const std::vector<std::string>& changed) {
    std::vector<std::string> paths;
    for (const std::string& p : changed) paths.push_back(normal_path(p));
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& [uri, doc] : documents_) {
        bool again = false;
        for (const std::string& p : paths) {
            if (p == doc->path) continue;  // its own file: the text in memory is what counts
            if (configuration_file(p)) {
                std::string folder = fs::path(p).parent_path().string();
                again = doc->path.empty() || is_folder_prefix(folder, doc->path);
            } else {
                // A run in progress may have read the file before it changed.
                again = doc->running || (doc->latest && doc->latest->dependencies.uses(p));
            }
            if (again) break;
        }
        if (again) schedule(*doc, std::chrono::milliseconds(settings_.debounce_ms));
    }
}

std::optional<language_server::document_snapshot> language_server::snapshot(const std::string& uri) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = documents_.find(uri);
    if (it == documents_.end()) return std::nullopt;
    return document_snapshot{it->second->text, it->second->latest};
}

// ------------------------------------------------------------ requests

json language_server::hover(const json& params) {
    std::string uri = document_uri(params);
    auto [line, character] = position_in(params);
    std::optional<document_snapshot> doc = snapshot(uri);
    if (!doc) return nullptr;  // not open: nothing to say

    std::vector<std::pair<int, std::string>> codes;  // number, text as issued
    std::optional<text_range> where;
    if (doc->latest) {
        for (const diagnostic& d : doc->latest->diagnostics) {
            text_range r = document_range(*doc->latest, d);
            if (!r.contains(line, character)) continue;
            codes.emplace_back(d.number, doc->latest->page ? doc->latest->page->to_utf8(d.text) : d.text);
            if (!where) where = r;
            if (codes.size() >= 10) break;
        }
    }
    // A code written in the text (a comment that names one).
    if (codes.empty() && doc->text && line >= 0 && static_cast<std::size_t>(line) < doc->text->lines.size()) {
        const std::string& text = doc->text->lines[static_cast<std::size_t>(line)];
        // The byte the cursor is at.
        std::size_t cursor = 0;
        for (int units = 0; cursor < text.size() && units < character;) {
            std::size_t length = 1;
            units += decode_utf8(text, cursor, length) >= 0x10000 ? 2 : 1;
            cursor += length;
        }
        std::string upper = ascii_upper(text);
        for (std::size_t at = upper.find("GRP"); at != std::string::npos; at = upper.find("GRP", at + 1)) {
            std::size_t end = at + 3;
            while (end < upper.size() && end < at + 8 && upper[end] >= '0' && upper[end] <= '9') ++end;
            if (end - at < 7 || at > cursor || cursor > end) continue;
            codes.emplace_back(std::stoi(upper.substr(at + 3, end - at - 3)), std::string());
            std::string_view view(text);
            where = text_range{line, utf16_length(view.substr(0, at)), line, utf16_length(view.substr(0, end))};
            break;
        }
    }
    std::optional<located_item> item = item_at(params);
    if (codes.empty() && !item) return nullptr;

    std::string value;
    if (item) {
        std::vector<std::string> lines = item->doc.latest->index->describe(*item->item);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i > 0) value += markdown_hover_ ? "\n\n" : "\n";
            value += markdown_hover_ && i == 0 ? "**" + markdown_escaped(lines[i]) + "**"
                     : markdown_hover_          ? markdown_escaped(lines[i])
                                                : lines[i];
        }
        if (item->use) {
            if (std::optional<use_location> l = location_of(*item->doc.latest, item->use->place); l && l->uri == uri)
                where = l->range;
        }
    }
    for (const auto& [number, issued] : codes) {
        const catalog_entry* plain = catalog_ ? catalog_->find(number) : nullptr;
        const catalog_entry* inserts = catalog_ ? catalog_->find(number + 1) : nullptr;
        if (inserts != nullptr && (!inserts->insert_entry || inserts->shown_number != number)) inserts = nullptr;
        const catalog_entry* any = plain ? plain : inserts;
        if (!value.empty()) value += markdown_hover_ ? "\n\n---\n\n" : "\n\n";
        std::string code = diagnostic_code(number);
        value += markdown_hover_ ? "**" + code + "**" : code;
        if (any != nullptr) {
            int severity = any->severity;
            value += " (" + std::string(severity >= 20 ? "error" : severity >= 10 ? "warning" : "information") +
                     ", severity " + std::to_string(severity) + ")";
        }
        if (!issued.empty()) value += "\n\n" + issued;
        if (plain != nullptr && plain->text != issued) value += "\n\nMessage file: " + plain->text;
        if (inserts != nullptr && inserts->text != issued) value += "\n\nMessage file, with names: " + inserts->text;
        if (any == nullptr) value += "\n\nThe message file has no text for this number.";
    }
    json result = {{"contents", {{"kind", markdown_hover_ ? "markdown" : "plaintext"}, {"value", value}}}};
    if (where) result["range"] = range_json(*where);
    return result;
}

json language_server::completion(const json& params) {
    std::string uri = document_uri(params);
    auto [line, character] = position_in(params);
    json items = json::array();
    std::optional<document_snapshot> doc = snapshot(uri);
    if (!doc || !doc->text || line < 0 || static_cast<std::size_t>(line) >= doc->text->lines.size())
        return {{"isIncomplete", false}, {"items", items}};
    const std::string& text = doc->text->lines[static_cast<std::size_t>(line)];
    column_unit unit = doc->latest && doc->latest->page ? doc->latest->page->unit() : column_unit::character;
    std::optional<operation_field> field = operation_field_at(text, character, unit);
    if (field) {
        for (const operation_code* op : operation_codes_for(field->prefix)) {
            std::string name = op->name;
            std::string inserted = name;
            if (field->pad) inserted.resize(5, ' ');
            items.push_back({{"label", name},
                             {"kind", 14},  // keyword
                             {"detail", operation_detail(*op)},
                             {"filterText", name},
                             {"sortText", name},
                             {"insertTextFormat", 1},
                             {"textEdit",
                              {{"range", range_json({line, field->first, line, std::max(field->last, character)})},
                               {"newText", inserted}}}});
        }
    }
    if (doc->latest && doc->latest->index) {
        // The names of the last analysis, placed in the line as it is now.
        const symbol_index& index = *doc->latest->index;
        int column = column_at(text, character, unit);
        for (const name_completion& c : index.complete(text, unit, column)) {
            const symbol& s = *c.item;
            items.push_back({{"label", s.name},
                             {"kind", completion_kind(s.kind)},
                             {"detail", s.attribute.empty() ? std::string(s.text) : s.attribute},
                             {"filterText", s.name},
                             {"sortText", s.name},
                             {"insertTextFormat", 1},
                             {"textEdit", edit_json(text, unit, line, c.edit)}});
        }
    }
    return {{"isIncomplete", false}, {"items", items}};
}

std::optional<language_server::located_item> language_server::item_at(const json& params) {
    std::string uri = document_uri(params);
    auto [line, character] = position_in(params);
    std::optional<document_snapshot> doc = snapshot(uri);
    if (!doc || !doc->latest || !doc->latest->index || line < 0 || character < 0) return std::nullopt;
    const symbol_index& index = *doc->latest->index;
    const source_file* member = index.file(1);
    if (member == nullptr || !member->text || static_cast<std::size_t>(line) >= member->text->lines.size())
        return std::nullopt;
    int column = column_at(member->text->lines[static_cast<std::size_t>(line)], character, member->unit);
    symbol_index::hit h = index.name_at(1, line, column);
    if (h.item == nullptr) return std::nullopt;
    return located_item{*doc, h.item, h.use};
}

json language_server::definition(const json& params) {
    std::optional<located_item> item = item_at(params);
    if (!item) return nullptr;
    json out = json::array();
    for (const symbol_use* u : item->doc.latest->index->definitions(*item->item))
        if (std::optional<use_location> l = location_of(*item->doc.latest, u->place)) out.push_back(location_json(*l));
    if (out.empty()) return nullptr;
    return out.size() == 1 ? out[0] : out;
}

json language_server::references(const json& params) {
    std::optional<located_item> item = item_at(params);
    json out = json::array();
    if (!item) return out;
    bool declaration = true;
    if (params.contains("context") && params["context"].is_object()) {
        const json& c = params["context"];
        if (c.contains("includeDeclaration") && c["includeDeclaration"].is_boolean())
            declaration = c["includeDeclaration"].get<bool>();
    }
    for (const symbol_use* u : item->doc.latest->index->references(*item->item, declaration))
        if (std::optional<use_location> l = location_of(*item->doc.latest, u->place)) out.push_back(location_json(*l));
    return out;
}

json language_server::document_symbols(const json& params) {
    std::string uri = document_uri(params);
    std::optional<document_snapshot> doc = snapshot(uri);
    json out = json::array();
    if (!doc || !doc->latest || !doc->latest->index) return out;
    const analysis_result& r = *doc->latest;
    const symbol_index& index = *r.index;
    const source_file* member = index.file(1);
    if (member == nullptr || !member->text) return out;

    // The item's place in the member: its definition there, else its first use there.
    auto place_in_member = [&](const symbol& s) -> const symbol_use* {
        for (const symbol_use* u : index.definitions(s))
            if (u->place.file_number == 1) return u;
        for (const symbol_use& u : s.uses)
            if (u.available && u.place.file_number == 1) return &u;
        return nullptr;
    };
    auto line_range = [&](int first, int last) {
        std::string_view end_text = member->text->lines[static_cast<std::size_t>(last)];
        return text_range{first, 0, last, utf16_length(trim_end(end_text))};
    };
    struct entry {
        int line;
        json symbol;
    };
    std::vector<entry> top;
    std::map<int, std::vector<entry>> children;  // by the file's symbol number
    const std::vector<symbol>& all = index.symbols();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const symbol& s = all[i];
        bool wanted = s.kind == xref_item_kind::file || s.kind == xref_item_kind::record_format ||
                      s.kind == xref_item_kind::data_structure || s.kind == xref_item_kind::subroutine;
        if (!wanted || s.name.empty()) continue;
        const symbol_use* u = place_in_member(s);
        if (u == nullptr) continue;
        std::optional<use_location> l = location_of(r, u->place);
        if (!l) continue;
        int last = u->place.line;
        if (s.kind == xref_item_kind::subroutine)
            if (int end = index.end_of_subroutine(1, u->place.line); end >= 0) last = end;
        text_range full = line_range(u->place.line, last);
        json item = {{"name", s.name},
                     {"detail", s.attribute},
                     {"kind", symbol_kind(s.kind)},
                     {"range", range_json(full)},
                     {"selectionRange", range_json(l->range)}};
        if (!hierarchical_symbols_) {
            // The older flat form.
            item = {{"name", s.name},
                    {"kind", symbol_kind(s.kind)},
                    {"location", {{"uri", uri}, {"range", range_json(full)}}}};
            if (s.parent >= 0) item["containerName"] = all[static_cast<std::size_t>(s.parent)].name;
            top.push_back({u->place.line, std::move(item)});
        } else if (s.kind == xref_item_kind::record_format && s.parent >= 0) {
            children[s.parent].push_back({u->place.line, std::move(item)});
        } else {
            if (s.kind == xref_item_kind::file) item["children"] = json::array();
            top.push_back({u->place.line, std::move(item)});
            if (s.kind == xref_item_kind::file) top.back().symbol["zelt_index"] = static_cast<int>(i);
        }
    }
    auto by_line = [](const entry& a, const entry& b) { return a.line < b.line; };
    std::stable_sort(top.begin(), top.end(), by_line);
    std::set<int> placed;
    for (entry& e : top) {
        if (e.symbol.contains("zelt_index")) {
            int file = e.symbol["zelt_index"].get<int>();
            placed.insert(file);
            e.symbol.erase("zelt_index");
            std::vector<entry>& list = children[file];
            std::stable_sort(list.begin(), list.end(), by_line);
            for (entry& c : list) e.symbol["children"].push_back(std::move(c.symbol));
        }
        out.push_back(std::move(e.symbol));
    }
    // Formats of a file whose own line is not in the member stand alone.
    for (auto& [file, list] : children)
        if (placed.count(file) == 0)
            for (entry& c : list) out.push_back(std::move(c.symbol));
    return out;
}

json language_server::prepare_rename(const json& params) {
    std::optional<located_item> item = item_at(params);
    if (!item) return nullptr;
    std::string why = item->doc.latest->index->rename_refusal(*item->item);
    if (!why.empty()) throw rpc_error{rpc::request_failed, "cannot rename: " + why};
    json out = {{"placeholder", item->item->name}};
    if (item->use)
        if (std::optional<use_location> l = location_of(*item->doc.latest, item->use->place); l && l->uri == document_uri(params))
            out["range"] = range_json(l->range);
    if (!out.contains("range")) return {{"defaultBehavior", true}};
    return out;
}

json language_server::rename(const json& params) {
    std::string name = text_member(params, "newName");
    std::optional<located_item> item = item_at(params);
    if (!item) return nullptr;  // no name of the member there
    const analysis_result& r = *item->doc.latest;
    if (r.text != item->doc.text)
        throw rpc_error{rpc::request_failed, "cannot rename: the member changed since it was last verified; try again"};
    rename_plan plan = r.index->rename(*item->item, name);
    if (!plan.refusal.empty()) throw rpc_error{rpc::request_failed, "cannot rename: " + plan.refusal};
    json changes = json::object();
    for (const text_edit& e : plan.edits) {
        const source_file* f = r.index->file(e.file_number);
        std::string target = e.file_number == 1 ? r.uri : uri_of_path(f->path);
        if (!changes.contains(target)) changes[target] = json::array();
        changes[target].push_back(edit_json(*f, e));
    }
    return {{"changes", changes}};
}

// ------------------------------------------------------------ output

void language_server::reply(const json& id, json result) {
    writer_.send(dump({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}}));
}

void language_server::reply_error(const json& id, int code, const std::string& message) {
    writer_.send(dump({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}}));
}

void language_server::send_notification(const std::string& method, json params) {
    writer_.send(dump({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}}));
}

void language_server::log(const std::string& text) {
    if (!settings_.log_to_stderr) return;
    std::fprintf(stderr, "zelt lsp: %s\n", text.c_str());
    std::fflush(stderr);
}

// ------------------------------------------------------------ verification

void language_server::schedule(document_state& doc, std::chrono::milliseconds delay) {
    ++doc.generation;
    doc.pending = true;
    doc.due = clock::now() + delay;
    if (doc.running && doc.stopper) doc.stopper->stop();
    work_.notify_all();
}

void language_server::wait_until_settled() {
    std::unique_lock<std::mutex> lock(mutex_);
    work_.wait(lock, [this] {
        if (stopping_) return true;
        for (const auto& [uri, doc] : documents_)
            if (doc->pending || doc->running) return false;
        return true;
    });
}

void language_server::worker() {
    block_pipe_signal();
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        clock::time_point now = clock::now();
        std::shared_ptr<document_state> next;
        std::optional<clock::time_point> earliest;
        for (auto& [uri, doc] : documents_) {
            if (!doc->pending || doc->running) continue;
            if (doc->due <= now) {
                if (!next || doc->due < next->due) next = doc;
            } else if (!earliest || doc->due < *earliest) {
                earliest = doc->due;
            }
        }
        if (!next) {
            if (earliest)
                work_.wait_until(lock, *earliest);
            else
                work_.wait(lock);
            continue;
        }

        document_state& doc = *next;
        doc.pending = false;
        doc.running = true;
        auto stopper = std::make_shared<run_stopper>();
        doc.stopper = stopper;
        std::uint64_t generation = doc.generation;
        verification_request request;
        request.uri = doc.uri;
        request.version = doc.version;
        request.text = doc.text;
        request.document_path = doc.path;
        request.source_name = doc.path.empty() ? untitled_source_name(doc.uri) : doc.path;
        request.workspace_folder = doc.workspace_folder;
        request.host = settings_.host;
        request.catalog = catalog_;
        lock.unlock();

        std::shared_ptr<analysis_result> result = verify_document(request, *stopper);
        std::string message;
        if (result && !result->stopped) {
            try {
                json params = {{"uri", result->uri}, {"version", result->version},
                               {"diagnostics", protocol_diagnostics(*result)}};
                message = dump({{"jsonrpc", "2.0"}, {"method", "textDocument/publishDiagnostics"}, {"params", params}});
            } catch (const std::exception& e) {
                log(std::string("the diagnostics of ") + result->uri + " could not be sent: " + e.what());
            }
        }

        lock.lock();
        doc.running = false;
        doc.stopper.reset();
        // Only the newest text's result is published; an older run's is dropped.
        if (!message.empty() && doc.open && doc.generation == generation && !stopping_) {
            doc.latest = result;
            writer_.publish("diagnostics " + doc.uri, std::move(message));
            for (const std::string& text : result->configuration_messages)
                if (logged_.size() < 200 && logged_.insert(text).second) log(text);
        }
        work_.notify_all();
    }
}

void language_server::stop_workers() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
        for (auto& [uri, doc] : documents_)
            if (doc->stopper) doc->stopper->stop();
        work_.notify_all();
    }
    for (std::thread& t : workers_)
        if (t.joinable()) t.join();
    workers_.clear();
}

}  // namespace zelt::lsp
