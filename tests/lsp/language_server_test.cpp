// The server in this process, on a session read from a file: with requests
// settled, a request sent right after a change is answered from the text
// it follows.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "lsp/language_server.hpp"
#include "lsp/message_stream.hpp"
#include "support/run_fixture.hpp"

namespace zelt::lsp {
namespace {

using json = nlohmann::json;

// The answers by id to the session `messages`, sent without waiting for
// anything between them.
std::map<int, json> answers_to(const std::vector<json>& messages, const server_settings& settings) {
    test::scratch_dir dir;
    std::string stream;
    for (const json& m : messages) stream += framed(m.dump());
    dir.write("in", stream);
    dir.write("out", "");
    int in = ::open(dir.file("in").c_str(), O_RDONLY);
    int out = ::open(dir.file("out").c_str(), O_WRONLY);
    EXPECT_GE(in, 0);
    EXPECT_GE(out, 0);
    {
        language_server server(in, out, settings);
        EXPECT_EQ(server.run(), 0);
    }
    ::close(in);
    ::close(out);
    std::map<int, json> answers;
    message_reader reader = message_reader::from_bytes(test::read_file(dir.file("out")));
    for (message_reader::frame f = reader.next(); f.kind != message_reader::status::end; f = reader.next()) {
        json m = json::parse(f.body);
        if (m.contains("id") && !m.contains("method")) answers[m["id"].get<int>()] = m;
    }
    return answers;
}

TEST(LanguageServer, SettledRequestsAreAnsweredFromTheNewestText) {
    const std::string uri = "untitled:Untitled-1";
    auto text_of = [](const std::string& result_name) {
        return "     C                     Z-ADD1         " + result_name + "\n"
               "     C                     SETON                     LR\n";
    };
    auto at_result_field = [&](int id, const char* method) {
        return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method},
                    {"params", {{"textDocument", {{"uri", uri}}}, {"position", {{"line", 0}, {"character", 43}}}}}};
    };
    const std::vector<json> session = {
        {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"processId", nullptr}, {"capabilities", json::object()}}}},
        {{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", json::object()}},
        {{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
         {"params", {{"textDocument", {{"uri", uri}, {"languageId", "rpg"}, {"version", 1}, {"text", text_of("COUNT   30")}}}}}},
        at_result_field(2, "textDocument/hover"),
        {{"jsonrpc", "2.0"}, {"method", "textDocument/didChange"},
         {"params", {{"textDocument", {{"uri", uri}, {"version", 2}}}, {"contentChanges", {{{"text", text_of("TOTAL   52")}}}}}}},
        at_result_field(3, "textDocument/hover"),
        at_result_field(4, "textDocument/definition"),
        {{"jsonrpc", "2.0"}, {"id", 5}, {"method", "shutdown"}},
        {{"jsonrpc", "2.0"}, {"method", "exit"}},
    };
    server_settings settings;
    settings.debounce_ms = 0;
    settings.jobs = 1;
    settings.catalog = test::project_catalog();
    settings.settle_before_requests = true;
    std::map<int, json> answers = answers_to(session, settings);
    ASSERT_EQ(answers.size(), 5u);
    auto hover_text = [&](int id) {
        const json& r = answers[id]["result"];
        return r.is_object() ? r["contents"]["value"].get<std::string>() : std::string("(no hover)");
    };
    EXPECT_EQ(hover_text(2).rfind("COUNT: field", 0), 0u) << hover_text(2);
    EXPECT_EQ(hover_text(3).rfind("TOTAL: field", 0), 0u) << hover_text(3);
    ASSERT_TRUE(answers[4]["result"].is_object()) << answers[4];
    EXPECT_EQ(answers[4]["result"]["range"]["start"]["line"], 0);
    EXPECT_TRUE(answers[5]["result"].is_null());
}

// A message the server cannot use is logged on standard error, unless the
// settings say not to (the fuzz target sends little else).
TEST(LanguageServer, UnusableMessagesAreLoggedUnlessTurnedOff) {
    const std::vector<json> session = {
        {{"jsonrpc", "2.0"}, {"id", 1}, {"method", "initialize"}, {"params", {{"processId", nullptr}, {"capabilities", json::object()}}}},
        // A document without its text.
        {{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"},
         {"params", {{"textDocument", {{"uri", "untitled:U"}, {"languageId", "rpg"}, {"version", 1}}}}}},
        {{"jsonrpc", "2.0"}, {"id", 2}, {"method", "shutdown"}},
        {{"jsonrpc", "2.0"}, {"method", "exit"}},
    };
    for (bool logged : {true, false}) {
        server_settings settings;
        settings.debounce_ms = 0;
        settings.jobs = 1;
        settings.catalog = test::project_catalog();
        settings.log_to_stderr = logged;
        test::scratch_dir dir;
        std::fflush(stderr);
        int saved = ::dup(2);
        int err = ::open(dir.file("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(saved, 0);
        ASSERT_GE(err, 0);
        ::dup2(err, 2);
        std::map<int, json> answers = answers_to(session, settings);
        std::fflush(stderr);
        ::dup2(saved, 2);
        ::close(saved);
        ::close(err);
        EXPECT_EQ(answers.size(), 2u);
        std::string text = test::read_file(dir.file("err"));
        if (logged)
            EXPECT_NE(text.find("zelt lsp: textDocument/didOpen: missing \"text\""), std::string::npos) << text;
        else
            EXPECT_EQ(text, "");
    }
}

}  // namespace
}  // namespace zelt::lsp
