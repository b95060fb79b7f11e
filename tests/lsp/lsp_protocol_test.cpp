// zelt lsp over pipes, as an editor drives it: the lifecycle, diagnostics
// while typing, /COPY members and host files that change on disk, hover,
// completion, and input that must never end the server.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include "lsp/document_uri.hpp"
#include "lsp/lsp_session_support.hpp"
#include "lsp/message_stream.hpp"
#include "support/run_fixture.hpp"

namespace zelt::test {
namespace {

namespace fs = std::filesystem;

// code -> the diagnostic, for a list where each code appears once.
std::map<std::string, json> by_code(const json& diagnostics) {
    std::map<std::string, json> out;
    for (const json& d : diagnostics) out[d.value("code", "")] = d;
    return out;
}

json range(int line, int start, int end) {
    return {{"start", {{"line", line}, {"character", start}}}, {"end", {{"line", line}, {"character", end}}}};
}

bool is_publish(const json& m) { return m.value("method", "") == "textDocument/publishDiagnostics"; }

// A workspace laid out as a repository of source files: the folder LIB is
// the library (no configuration), LIB/QRPGSRC its source file.
class Lsp : public ::testing::Test {
protected:
    Lsp() {
        fs::create_directories(src());
        server = std::make_unique<lsp_session>(std::vector<std::string>{"lsp", "--debounce", "20"}, dir.path(),
                                               dir.file("stderr.txt"));
    }
    void TearDown() override {
        if (HasFailure()) std::cerr << "server's standard error:\n" << read_file(dir.file("stderr.txt"));
    }
    std::string src() const { return dir.file("LIB/QRPGSRC"); }
    std::string member(const std::string& name) const { return src() + "/" + name; }
    std::string uri(const std::string& name) const { return file_uri(member(name)); }
    void write_member(const std::string& name, const std::string& text) const { dir.write("LIB/QRPGSRC/" + name, text); }
    void start(const json& capabilities = json::object()) {
        ASSERT_FALSE(server->initialize(dir.path(), capabilities).is_null());
    }
    // The next diagnostics for `u` published after everything received so far.
    json next_diagnostics(const std::string& u) {
        std::size_t from = server->received().size();
        json m = server->wait_for([&](const json& m) { return is_publish(m) && m["params"]["uri"] == u; }, bounded_wait,
                                  from);
        return m.is_null() ? m : m["params"]["diagnostics"];
    }
    void watched(const std::string& path, int type) {
        server->notify("workspace/didChangeWatchedFiles",
                       {{"changes", json::array({{{"uri", file_uri(path)}, {"type", type}}})}});
    }

    scratch_dir dir;
    std::unique_ptr<lsp_session> server;
};

TEST_F(Lsp, InitializeAdvertisesWhatIsBuiltAndNothingElse) {
    json r = server->initialize(dir.path());
    ASSERT_TRUE(r.contains("result")) << r;
    const json& caps = r["result"]["capabilities"];
    EXPECT_EQ(caps["textDocumentSync"]["change"], 1);  // full text
    EXPECT_EQ(caps["textDocumentSync"]["openClose"], true);
    EXPECT_TRUE(caps["textDocumentSync"].contains("save"));
    EXPECT_EQ(caps["hoverProvider"], true);
    EXPECT_TRUE(caps.contains("completionProvider"));
    for (const char* navigation : {"definitionProvider", "referencesProvider", "documentSymbolProvider", "renameProvider"})
        EXPECT_EQ(caps[navigation], true) << navigation;  // prepareRename only for a client that has it
    for (const char* unbuilt : {"signatureHelpProvider", "codeActionProvider", "documentFormattingProvider"})
        EXPECT_FALSE(caps.contains(unbuilt)) << unbuilt;
    EXPECT_EQ(r["result"]["serverInfo"]["name"], "zelt");
}

TEST_F(Lsp, DiagnosticsHaveRangesSeveritiesCodesAndSource) {
    start();
    // Line 4 holds characters outside the code page and one outside the
    // Basic Multilingual Plane in columns 1-5: the columns after them move
    // by one UTF-16 unit.
    server->open(uri("BAD.rpg"), lines({"     H", "     X", "     H/SPACE 999", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80  H/SPACE 999",
                                        "     H/EJECT X", test::program_end}));
    json d = server->diagnostics(uri("BAD.rpg"), 1);
    ASSERT_FALSE(d.is_null());
    ASSERT_EQ(d["diagnostics"].size(), 4u) << d;
    const json& list = d["diagnostics"];
    EXPECT_EQ(list[0]["code"], "GRP0009");
    EXPECT_EQ(list[0]["range"], range(1, 5, 6));
    EXPECT_EQ(list[0]["severity"], 1);  // severity 30
    EXPECT_EQ(list[0]["source"], "zelt");
    EXPECT_NE(list[0]["message"].get<std::string>().find("out of sequence"), std::string::npos);
    EXPECT_EQ(list[1]["code"], "GRP0031");
    EXPECT_EQ(list[1]["range"], range(2, 13, 16));
    EXPECT_EQ(list[1]["severity"], 1);  // severity 20 is an error
    EXPECT_EQ(list[2]["code"], "GRP0031");
    EXPECT_EQ(list[2]["range"], range(3, 14, 17));
    EXPECT_EQ(list[3]["code"], "GRP0030");
    EXPECT_EQ(list[3]["severity"], 2);  // severity 10: a warning
    EXPECT_EQ(list[3]["range"]["start"], range(4, 12, 12)["start"]);
}

TEST_F(Lsp, CleanMemberGetsAnEmptyList) {
    start();
    server->open(uri("GOOD.rpg"), lines({"     H", "     F* nothing to see", test::program_end}));
    json d = server->diagnostics(uri("GOOD.rpg"), 1);
    ASSERT_FALSE(d.is_null());
    EXPECT_EQ(d["diagnostics"], json::array());
}

TEST_F(Lsp, ChangesPublishTheNewestTextAndNoOlderResultAfterIt) {
    start();
    const std::string u = uri("EDIT.rpg");
    // The code each version's text yields.
    const std::map<int, std::set<std::string>> expected = {
        {1, {}}, {2, {"GRP0009"}}, {3, {"GRP0031"}}, {4, {"GRP0027"}}, {5, {"GRP0009", "GRP0031"}}};
    const std::map<int, std::string> texts = {
        {1, lines({"     H", test::program_end})},
        {2, lines({"     H", "     X", test::program_end})},
        {3, lines({"     H/SPACE 999", test::program_end})},
        {4, lines({"     H/BOGUS", test::program_end})},
        {5, lines({"     H/SPACE 999", "     X", test::program_end})},
    };
    server->open(u, texts.at(1), 1);
    ASSERT_FALSE(server->diagnostics(u, 1).is_null());
    for (int v = 2; v <= 5; ++v) server->change(u, texts.at(v), v);
    json last = server->diagnostics(u, 5);
    ASSERT_FALSE(last.is_null());
    // Anything still on its way arrives before the answer to a later request.
    json answer = server->response(server->request("textDocument/hover",
                                                   {{"textDocument", {{"uri", u}}}, {"position", {{"line", 0}, {"character", 0}}}}));
    ASSERT_FALSE(answer.is_null());

    bool newest_seen = false;
    for (const json& m : server->received()) {
        if (!is_publish(m) || m["params"]["uri"] != u) continue;
        int version = m["params"]["version"];
        std::set<std::string> codes;
        for (const json& d : m["params"]["diagnostics"]) codes.insert(d["code"].get<std::string>());
        EXPECT_EQ(codes, expected.at(version)) << "version " << version;
        if (newest_seen) ADD_FAILURE() << "version " << version << " published after version 5";
        newest_seen = newest_seen || version == 5;
    }
}

TEST_F(Lsp, CopyMemberDiagnosticsSitOnTheCopyStatementAndPointIntoTheMember) {
    write_member("CPY.rpg", lines({"     C* shared lines", "     C/COPY OTHER"}));
    start();
    server->open(uri("MAIN.rpg"), lines({"     H", "     C/COPY CPY", "     C* end", test::program_end}));
    json d = server->diagnostics(uri("MAIN.rpg"), 1);
    ASSERT_FALSE(d.is_null());
    ASSERT_EQ(d["diagnostics"].size(), 1u) << d;
    const json& diag = d["diagnostics"][0];
    EXPECT_EQ(diag["code"], "GRP0024");
    EXPECT_EQ(diag["range"], range(1, 6, 15));  // the /COPY statement
    std::string message = diag["message"];
    EXPECT_NE(message.find("QRPGSRC(CPY), line 2: "), std::string::npos) << message;
    ASSERT_EQ(diag["relatedInformation"].size(), 1u) << diag;
    const json& related = diag["relatedInformation"][0];
    EXPECT_EQ(lsp::path_of_uri(related["location"]["uri"].get<std::string>()), member("CPY.rpg"));
    EXPECT_EQ(related["location"]["range"], range(1, 6, 11));  // columns 7-11 of its line 2
}

TEST_F(Lsp, ASavedOrChangedCopyMemberReverifiesTheMembersThatUseIt) {
    write_member("CPY.rpg", lines({"     C/COPY OTHER"}));
    start();
    server->open(uri("MAIN.rpg"), lines({"     H", "     C/COPY CPY", test::program_end}));
    server->open(uri("ALONE.rpg"), lines({"     H", "     X", test::program_end}));
    ASSERT_EQ(server->diagnostics(uri("MAIN.rpg"), 1)["diagnostics"].size(), 1u);
    ASSERT_FALSE(server->diagnostics(uri("ALONE.rpg"), 1).is_null());

    // Saved in the editor: the member that copies it is verified again.
    write_member("CPY.rpg", lines({"     C* fixed"}));
    std::size_t before = server->received().size();
    server->notify("textDocument/didSave", {{"textDocument", {{"uri", uri("CPY.rpg")}}}});
    EXPECT_EQ(next_diagnostics(uri("MAIN.rpg")), json::array());
    // Changed on disk by something else.
    write_member("CPY.rpg", lines({"     C/COPY OTHER"}));
    watched(member("CPY.rpg"), 2);
    json again = next_diagnostics(uri("MAIN.rpg"));
    ASSERT_EQ(again.size(), 1u) << again;
    EXPECT_EQ(again[0]["code"], "GRP0024");
    // The member that uses neither was left alone.
    for (std::size_t i = before; i < server->received().size(); ++i)
        EXPECT_FALSE(is_publish(server->received()[i]) && server->received()[i]["params"]["uri"] == uri("ALONE.rpg"));
}

TEST_F(Lsp, AMemberOrDescriptionCreatedLaterIsFound) {
    start();
    server->open(uri("MAIN.rpg"), lines({"     H", "     FCUSTMASTIF  E           K        DISK", "     C/COPY LATER"}));
    json first = server->diagnostics(uri("MAIN.rpg"), 1);
    ASSERT_FALSE(first.is_null());
    std::map<std::string, json> codes = by_code(first["diagnostics"]);
    EXPECT_EQ(codes.count("GRP0171"), 1u) << first;  // CUSTMAST is not on the host
    EXPECT_EQ(codes.count("GRP0026"), 1u) << first;  // LATER is not found

    write_member("LATER.rpg", lines({"     C* here now"}));
    watched(member("LATER.rpg"), 1);
    json second = next_diagnostics(uri("MAIN.rpg"));
    ASSERT_FALSE(second.is_null());
    EXPECT_EQ(by_code(second).count("GRP0026"), 0u) << second;
    EXPECT_EQ(by_code(second).count("GRP0171"), 1u) << second;

    dir.write("LIB/CUSTMAST.json",
              R"({"type": "PF", "formats": [{"name": "CUSTREC", "fields": [{"name": "CUSTNO", "type": "zoned", "length": 7}],
                  "keys": ["CUSTNO"]}]})");
    watched(dir.file("LIB/CUSTMAST.json"), 1);
    json third = next_diagnostics(uri("MAIN.rpg"));
    ASSERT_FALSE(third.is_null());
    EXPECT_EQ(by_code(third).count("GRP0171"), 0u) << third;
}

TEST_F(Lsp, TheWorkspaceConfigurationFileCountsAndItsChangeReverifies) {
    dir.write("GRPFCOMP.CNF", "/SAAFLAG\n");
    start();
    server->open(uri("SAA.rpg"), lines({"     H", "     C/COPY QRPGSRC,NOSUCH"}));
    json d = server->diagnostics(uri("SAA.rpg"), 1);
    ASSERT_FALSE(d.is_null());
    std::map<std::string, json> codes = by_code(d["diagnostics"]);
    ASSERT_EQ(codes.count("GRP1123"), 1u) << d;
    EXPECT_EQ(codes["GRP1123"]["severity"], 3);  // severity 0: information

    fs::remove(dir.file("GRPFCOMP.CNF"));
    watched(dir.file("GRPFCOMP.CNF"), 3);
    json after = next_diagnostics(uri("SAA.rpg"));
    EXPECT_EQ(by_code(after).count("GRP1123"), 0u) << after;
    EXPECT_EQ(by_code(after).count("GRP0026"), 1u) << after;
}

TEST_F(Lsp, HoverShowsTheMessageOfADiagnosticsCode) {
    start({{"textDocument", {{"hover", {{"contentFormat", {"markdown", "plaintext"}}}}}}});
    server->open(uri("BAD.rpg"), lines({"     H/SPACE 999", "     H* see GRP0026 in the manual"}));
    ASSERT_FALSE(server->diagnostics(uri("BAD.rpg"), 1).is_null());
    auto hover = [&](int line, int character) {
        json r = server->response(server->request(
            "textDocument/hover", {{"textDocument", {{"uri", uri("BAD.rpg")}}},
                                   {"position", {{"line", line}, {"character", character}}}}));
        EXPECT_TRUE(r.contains("result")) << r;
        return r["result"];
    };
    json on = hover(0, 14);
    ASSERT_TRUE(on.is_object()) << on;
    EXPECT_EQ(on["contents"]["kind"], "markdown");
    std::string text = on["contents"]["value"];
    EXPECT_NE(text.find("GRP0031"), std::string::npos) << text;
    EXPECT_NE(text.find("severity 20"), std::string::npos) << text;
    EXPECT_NE(text.find("The /SPACE value is not a number from 1 to 112"), std::string::npos) << text;
    EXPECT_EQ(on["range"], range(0, 13, 16));

    json named = hover(1, 15);
    ASSERT_TRUE(named.is_object()) << named;
    EXPECT_NE(named["contents"]["value"].get<std::string>().find("The /COPY member cannot be found"), std::string::npos);

    EXPECT_TRUE(hover(0, 2).is_null());
    EXPECT_TRUE(hover(40, 0).is_null());
}

TEST_F(Lsp, CompletionOffersOperationCodesInColumns28To32) {
    start();
    const std::string u = uri("CALC.rpg");
    server->open(u, lines({"     C                     AD",
                           "     C           FLD1      CH   KEYFLD    RESULT",
                           "     C   ",
                           "     C*                    AD",
                           "     F                     AD"}));
    auto complete = [&](int line, int character) {
        json r = server->response(server->request(
            "textDocument/completion",
            {{"textDocument", {{"uri", u}}}, {"position", {{"line", line}, {"character", character}}}}));
        EXPECT_TRUE(r.contains("result")) << r;
        return r["result"]["items"];
    };
    auto labels = [](const json& items) {
        std::set<std::string> out;
        for (const json& i : items) out.insert(i["label"].get<std::string>());
        return out;
    };

    json add = complete(0, 29);
    EXPECT_TRUE(labels(add).count("ADD"));
    EXPECT_FALSE(labels(add).count("CHAIN"));
    ASSERT_FALSE(add.empty());
    EXPECT_EQ(add[0]["textEdit"]["range"]["start"]["character"], 27);
    EXPECT_EQ(add[0]["textEdit"]["newText"], add[0]["label"]);  // nothing follows: no padding
    EXPECT_NE(add[0]["detail"].get<std::string>().find("factor 2 required"), std::string::npos);

    json chain = complete(1, 29);
    std::set<std::string> ch = labels(chain);
    EXPECT_TRUE(ch.count("CHAIN") && ch.count("CHECK") && ch.count("CHEKR")) << chain;
    for (const json& item : chain) {
        // The field is replaced in place; the columns after it stay where they are.
        EXPECT_EQ(item["textEdit"]["range"], range(1, 27, 32));
        EXPECT_EQ(item["textEdit"]["newText"].get<std::string>().size(), 5u);
    }
    EXPECT_TRUE(complete(2, 9).empty());   // factor 1, not the operation
    EXPECT_TRUE(complete(3, 29).empty());  // a comment
    EXPECT_TRUE(complete(4, 29).empty());  // not a calculation
    EXPECT_EQ(complete(2, 27).size(), 141u);  // at column 28 of an empty field: every code
}

TEST_F(Lsp, LifecycleShutdownThenExit) {
    json early = server->response(server->request("textDocument/hover", json::object()));
    EXPECT_EQ(early["error"]["code"], -32002);  // not initialized
    start();
    json again = server->response(server->request("initialize", {{"capabilities", json::object()}}));
    EXPECT_EQ(again["error"]["code"], -32600);
    json down = server->response(server->request("shutdown"));
    ASSERT_TRUE(down.contains("result")) << down;
    EXPECT_TRUE(down["result"].is_null());
    json after = server->response(server->request("textDocument/completion", json::object()));
    EXPECT_EQ(after["error"]["code"], -32600);
    server->notify("exit");
    EXPECT_EQ(server->wait_exit(), 0);
}

TEST_F(Lsp, ExitWithoutShutdownAndAClosedInputEndTheServerWithStatus1) {
    start();
    server->notify("exit");
    EXPECT_EQ(server->wait_exit(), 1);

    lsp_session other({"lsp"}, dir.path());
    other.initialize(dir.path());
    other.close_input();
    EXPECT_EQ(other.wait_exit(), 1);
}

TEST_F(Lsp, AClientThatStopsReadingDoesNotKillTheServer) {
    start();
    server->open(uri("BAD.rpg"), lines({"     X"}));
    server->close_output();
    // Diagnostics and answers now go to a closed pipe.
    for (int v = 2; v < 5; ++v) server->change(uri("BAD.rpg"), lines({"     X", "     X"}), v);
    server->request("textDocument/hover", json::object());
    server->close_input();
    std::optional<int> status = server->wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_GE(*status, 0) << "ended by signal " << -*status;
}

TEST_F(Lsp, AClientThatNeitherReadsNorClosesStillLetsTheServerExit) {
    start();
    // Answers larger than a pipe holds, which nobody reads.
    server->open(uri("FULL.rpg"), lines({"     C"}));
    for (int i = 0; i < 10; ++i)
        server->request("textDocument/completion",
                        {{"textDocument", {{"uri", uri("FULL.rpg")}}}, {"position", {{"line", 0}, {"character", 27}}}});
    server->request("shutdown");
    server->notify("exit");
    std::optional<int> status = server->wait_exit(bounded_wait, false);
    ASSERT_TRUE(status.has_value()) << "the server hangs on its full output";
    EXPECT_GE(*status, 0);
}

TEST_F(Lsp, BadInputIsAnsweredOrSkippedAndTheServerGoesOn) {
    start();
    auto alive = [&](const char* after) {
        json r = server->response(server->request("textDocument/completion",
                                                  {{"textDocument", {{"uri", uri("NONE.rpg")}}},
                                                   {"position", {{"line", 0}, {"character", 0}}}}));
        EXPECT_TRUE(r.contains("result")) << "after " << after << ": " << r;
    };
    using lsp::framed;
    auto last_error = [&](std::size_t from) {
        json m = server->wait_for([](const json& m) { return m.contains("error"); }, bounded_wait, from);
        return m.is_null() ? 0 : m["error"]["code"].get<int>();
    };

    std::size_t from = server->received().size();
    server->send_raw(framed("{\"jsonrpc\": \"2.0\", \"id\": 99, \"method\": "));
    EXPECT_EQ(last_error(from), -32700);
    alive("malformed JSON");

    from = server->received().size();
    server->send_raw(framed("{\"jsonrpc\":\"2.0\",\"id\":98,\"method\":\"initialized\",\"params\":\"\xff\xfe\"}"));
    EXPECT_EQ(last_error(from), -32700);  // not UTF-8
    alive("bytes that are not UTF-8");

    from = server->received().size();
    server->send_raw(framed(std::string(100000, '[') + std::string(100000, ']')));
    EXPECT_EQ(last_error(from), -32700);
    alive("deep nesting");

    from = server->received().size();
    server->send_raw(framed("[1, 2, 3]"));
    EXPECT_EQ(last_error(from), -32600);
    alive("a message that is no object");

    server->send_raw("Content-Type: application/vscode-jsonrpc\r\n\r\n{\"jsonrpc\":\"2.0\",\"id\":97,\"method\":\"shutdown\"}");
    alive("a frame without Content-Length");
    server->send_raw("Content-Length: twelve\r\n\r\n{\"id\": 96}");
    alive("a Content-Length that is not a number");
    server->send_raw("garbage without any header at all\r\n");
    alive("bytes that are no header");

    from = server->received().size();
    int id = server->request("textDocument/signatureHelp", {{"textDocument", {{"uri", uri("A.rpg")}}}});
    json r = server->response(id);
    EXPECT_EQ(r["error"]["code"], -32601);  // not built, not advertised
    r = server->response(server->request("no/such/method"));
    EXPECT_EQ(r["error"]["code"], -32601);

    // An unknown notification and one for a document that is not open are
    // dropped without an answer.
    from = server->received().size();
    server->notify("no/such/notification", {{"x", 1}});
    server->change(uri("NOTOPEN.rpg"), "     H\n", 2);
    server->notify("textDocument/didClose", {{"textDocument", {{"uri", uri("NOTOPEN.rpg")}}}});
    int probe = server->request("textDocument/hover", {{"textDocument", {{"uri", uri("NOTOPEN.rpg")}}},
                                                       {"position", {{"line", 0}, {"character", 0}}}});
    json answer = server->response(probe);
    ASSERT_TRUE(answer.contains("result")) << answer;
    EXPECT_TRUE(answer["result"].is_null());  // not open: nothing to show
    EXPECT_EQ(server->received().size(), from + 1) << server->received().back();

    r = server->response(server->request("textDocument/hover", {{"textDocument", {{"uri", 7}}}, {"position", "x"}}));
    EXPECT_EQ(r["error"]["code"], -32602);
    alive("wrong parameters");
}

TEST_F(Lsp, HugeAndBinaryDocumentsAreVerified) {
    start();
    std::string huge;
    huge.reserve(200000 * 7);
    for (int i = 0; i < 200000; ++i) huge += "     X\n";
    server->open(uri("HUGE.rpg"), huge);
    // Every code point up to U+00FF, one outside the code page, controls and NULs.
    std::string binary;
    for (int i = 0; i < 3000; ++i) {
        char32_t c = static_cast<char32_t>((i * 7919) % 256);
        if (c == '\n' || c == '\r') c = 0;
        if (c < 0x80) {
            binary.push_back(static_cast<char>(c));
        } else {
            binary.push_back(static_cast<char>(0xC0 | (c >> 6)));
            binary.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
        if (i % 97 == 0) binary += "\xe2\x82\xac\n";
    }
    server->open(uri("BINARY.rpg"), binary);

    json h = server->diagnostics(uri("HUGE.rpg"), 1);
    ASSERT_FALSE(h.is_null());
    const json& list = h["diagnostics"];
    ASSERT_GT(list.size(), 1000u);
    EXPECT_LE(list.size(), 5001u);  // bounded
    EXPECT_NE(list.back()["message"].get<std::string>().find("further diagnostics are not shown"), std::string::npos);
    json b = server->diagnostics(uri("BINARY.rpg"), 1);
    ASSERT_FALSE(b.is_null());
    EXPECT_FALSE(b["diagnostics"].empty());
}

TEST_F(Lsp, AnOversizedMessageIsSkippedWithoutBeingRead) {
    start();
    server->send_raw("Content-Length: 300000000\r\n\r\n{");
    server->close_input();
    EXPECT_EQ(server->wait_exit(), 1);
}

TEST_F(Lsp, WithoutAMessageFileTheUserIsToldAndTheServerGoesOn) {
    lsp_session bare({"lsp"}, dir.path(), "", {{"ZELT_MESSAGES", dir.file("none/ZPVRLV1.MSG")}});
    bare.initialize(dir.path());
    json shown = bare.wait_for([](const json& m) { return m.value("method", "") == "window/showMessage"; });
    ASSERT_FALSE(shown.is_null());
    EXPECT_NE(shown["params"]["message"].get<std::string>().find("ZPVRLV1.MSG"), std::string::npos);
    bare.open(uri("X.rpg"), lines({"     X"}));
    json d = bare.diagnostics(uri("X.rpg"), 1);
    ASSERT_FALSE(d.is_null());
    ASSERT_FALSE(d["diagnostics"].empty());
    EXPECT_EQ(d["diagnostics"][0]["code"], "GRP31700");  // the message file failed
}

TEST_F(Lsp, SeveralDocumentsAreVerifiedInParallel) {
    lsp_session parallel({"lsp", "--debounce", "0", "--jobs", "3"}, dir.path());
    parallel.initialize(dir.path());
    for (int i = 0; i < 6; ++i)
    {
        std::string text = "     H\n";
        for (int k = 0; k <= i; ++k) text += "     X\n";  // i + 1 faults
        text += test::program_end + "\n";
        parallel.open(uri("P" + std::to_string(i) + ".rpg"), text);
    }
    for (int i = 0; i < 6; ++i) {
        json d = parallel.diagnostics(uri("P" + std::to_string(i) + ".rpg"), 1);
        ASSERT_FALSE(d.is_null()) << i;
        EXPECT_EQ(d["diagnostics"].size(), static_cast<std::size_t>(i + 1)) << d;
    }
    parallel.notify("textDocument/didClose", {{"textDocument", {{"uri", uri("P0.rpg")}}}});
    json closed = parallel.wait_for([&](const json& m) {
        return is_publish(m) && m["params"]["uri"] == uri("P0.rpg") && m["params"]["diagnostics"].empty();
    });
    EXPECT_FALSE(closed.is_null());  // a closed document's marks are cleared
}

}  // namespace
}  // namespace zelt::test
