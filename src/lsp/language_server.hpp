// The language server: LSP 3.17 over a pair of file descriptors (standard
// input and output for `zelt lsp`). It keeps the open documents' text in
// memory, verifies each document on worker threads after its changes
// (debounced, newest text only), publishes the diagnostics, and answers
// requests from the last analysis of each document.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/host_config.hpp"
#include "lsp/document_analysis.hpp"
#include "lsp/message_stream.hpp"

namespace zelt {
class message_catalog;
}

namespace zelt::lsp {

struct server_settings {
    std::string version = "0";     // shown in serverInfo
    int debounce_ms = 200;         // quiet time after a change before the document is verified
    int jobs = 0;                  // worker threads; 0: one per core the process may use, at most 4
    host::overrides host;          // the command line's host options, for every document
    std::shared_ptr<const message_catalog> catalog;  // null: the installed message file
    // Answer a request only once no document waits to be verified, so that
    // every answer comes from the newest text (for a client that sends its
    // requests without waiting for the diagnostics, as the fuzz target does).
    bool settle_before_requests = false;
    // A line on standard error for each message the server cannot use (the
    // fuzz target, which sends little else, turns it off).
    bool log_to_stderr = true;
};

// Runs the server until the client sends exit or closes its end; answers
// the process's exit status (0 after shutdown and exit, else 1).
int serve(int in_fd, int out_fd, const server_settings& settings);

// A JSON-RPC error answered to a request.
struct rpc_error {
    int code;
    std::string message;
};

namespace rpc {
inline constexpr int parse_error = -32700;
inline constexpr int invalid_request = -32600;
inline constexpr int method_not_found = -32601;
inline constexpr int invalid_params = -32602;
inline constexpr int internal_error = -32603;
inline constexpr int server_not_initialized = -32002;
inline constexpr int request_failed = -32803;
}  // namespace rpc

class language_server {
public:
    language_server(int in_fd, int out_fd, const server_settings& settings);
    ~language_server();
    language_server(const language_server&) = delete;
    language_server& operator=(const language_server&) = delete;

    int run();

private:
    using json = nlohmann::json;
    using clock = std::chrono::steady_clock;

    // An open document: its newest text, and its verification state.
    struct document_state {
        std::string uri;
        std::string path;              // its workstation file; empty for an untitled document
        std::string workspace_folder;
        int version = 0;
        std::shared_ptr<const document_text> text;
        std::uint64_t generation = 0;  // grows with every reason to verify again
        bool open = true;
        bool pending = false;          // to be verified once `due`
        clock::time_point due;
        bool running = false;
        std::shared_ptr<run_stopper> stopper;
        std::shared_ptr<const analysis_result> latest;  // the last published analysis
    };

    void handle(const std::string& body);
    json request(const std::string& method, const json& params);
    void notification(const std::string& method, const json& params);

    json initialize(const json& params);
    void initialized();
    json hover(const json& params);
    json completion(const json& params);
    json definition(const json& params);
    json references(const json& params);
    json document_symbols(const json& params);
    json prepare_rename(const json& params);
    json rename(const json& params);
    void did_open(const json& params);
    void did_change(const json& params);
    void did_save(const json& params);
    void did_close(const json& params);
    void files_changed(const std::vector<std::string>& paths);
    void workspace_folders_changed(const json& params);

    void reply(const json& id, json result);
    void reply_error(const json& id, int code, const std::string& message);
    void send_notification(const std::string& method, json params);
    void log(const std::string& text);

    // The document's newest text and its last analysis, for a request.
    struct document_snapshot {
        std::shared_ptr<const document_text> text;
        std::shared_ptr<const analysis_result> latest;
    };
    std::optional<document_snapshot> snapshot(const std::string& uri);

    // The item at a request's position in the document's last analysis.
    struct located_item {
        document_snapshot doc;
        const symbol* item = nullptr;
        const symbol_use* use = nullptr;  // null: found by its name alone
    };
    std::optional<located_item> item_at(const json& params);

    // Under mutex_: verify the document again once `delay` has passed; a
    // run in progress for it is stopped and its result dropped.
    void schedule(document_state& doc, std::chrono::milliseconds delay);
    void wait_until_settled();
    std::string folder_of(const std::string& path) const;
    void worker();
    void stop_workers();

    server_settings settings_;
    message_reader reader_;
    message_writer writer_;
    std::shared_ptr<const message_catalog> catalog_;

    bool initialized_ = false;
    bool shutdown_ = false;
    bool exit_ = false;
    bool markdown_hover_ = false;
    bool hierarchical_symbols_ = false;
    bool watch_registration_ = false;

    std::mutex mutex_;
    std::condition_variable work_;
    bool stopping_ = false;
    std::map<std::string, std::shared_ptr<document_state>> documents_;
    std::vector<std::string> folders_;
    std::set<std::string> logged_;  // configuration complaints already shown
    std::vector<std::thread> workers_;
};

}  // namespace zelt::lsp
