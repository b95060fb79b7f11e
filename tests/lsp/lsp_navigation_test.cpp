// zelt lsp over pipes: navigation from the cross-reference of the last
// verification (definition, references, hover, outline, rename with its
// refusals, name completion), and requests that find nothing or are wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <set>

#include "lsp/document_uri.hpp"
#include "lsp/lsp_session_support.hpp"
#include "support/run_fixture.hpp"

namespace zelt::test {
namespace {

namespace fs = std::filesystem;

json range(int line, int start, int end) {
    return {{"start", {{"line", line}, {"character", start}}}, {"end", {{"line", line}, {"character", end}}}};
}

json position(const std::string& uri, int line, int character) {
    return {{"textDocument", {{"uri", uri}}}, {"position", {{"line", line}, {"character", character}}}};
}

// A program the verifier accepts, using every kind of name the outline
// shows (0-based line numbers in the comments).
const std::vector<std::string> program = {
    stmt({{6, "H"}}),                                                                   // 0
    stmt({{6, "F"}, {7, "INPUT"}, {15, "IP  F"}, {26, "80"}, {40, "DISK"}}),            // 1
    stmt({{6, "F"}, {7, "REPORT"}, {15, "O   F"}, {25, "132"}, {33, "OF"}, {40, "PRINTER"}}),  // 2
    stmt({{6, "I"}, {7, "INPUT"}, {15, "AA"}, {19, "01"}}),                             // 3
    stmt({{6, "I"}, {47, "1"}, {50, "70"}, {53, "NAME"}}),                              // 4
    stmt({{6, "I"}, {46, "71"}, {50, "77"}, {52, "2"}, {53, "AMOUNT"}}),                // 5
    stmt({{6, "I"}, {7, "DATA"}, {19, "DS"}}),                                          // 6
    stmt({{6, "I"}, {47, "1"}, {51, "6"}, {53, "CODE"}}),                               // 7
    stmt({{6, "C"}, {7, "/COPY CPY"}}),                                                 // 8
    stmt({{6, "C"}, {10, "01"}, {28, "EXSR"}, {33, "CALC"}}),                           // 9
    stmt({{6, "C"}, {10, "01"}, {28, "EXCPT"}, {33, "DETAIL"}}),                        // 10
    stmt({{6, "C"}, {28, "MOVE"}, {33, "NAME"}, {43, "CODE"}}),                         // 11
    stmt({{6, "C"}, {18, "CALC"}, {28, "BEGSR"}}),                                      // 12
    stmt({{6, "C"}, {28, "ADD"}, {33, "AMOUNT"}, {43, "TOTAL"}, {49, "  9"}, {52, "2"}}),  // 13
    stmt({{6, "C"}, {28, "ENDSR"}}),                                                    // 14
    stmt({{6, "O"}, {7, "REPORT"}, {15, "E"}, {18, "1"}, {32, "DETAIL"}}),              // 15
    stmt({{6, "O"}, {32, "NAME"}, {42, "70"}}),                                         // 16
    stmt({{6, "O"}, {32, "TOTAL"}, {38, "1"}, {42, "90"}}),                             // 17
    stmt({{6, "O"}, {32, "CODE"}, {42, "97"}}),                                         // 18
};
const std::vector<std::string> copy_member = {
    stmt({{6, "C"}, {28, "Z-ADD"}, {33, "0"}, {43, "TOTAL"}}),
};

class Navigation : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir.file("LIB/QRPGSRC"));
        dir.write("LIB/QRPGSRC/CPY.rpg", lines(copy_member));
        server = std::make_unique<lsp_session>(std::vector<std::string>{"lsp", "--debounce", "20"}, dir.path(),
                                               dir.file("stderr.txt"));
        ASSERT_FALSE(server->initialize(dir.path(), {{"textDocument",
                                                      {{"rename", {{"prepareSupport", true}}},
                                                       {"documentSymbol", {{"hierarchicalDocumentSymbolSupport", true}}}}}})
                         .is_null());
        server->open(u, lines(program));
        json d = server->diagnostics(u, 1);
        ASSERT_FALSE(d.is_null());
        for (const json& diag : d["diagnostics"])
            ASSERT_NE(diag["severity"], 1) << "the program should verify without errors: " << d;
    }
    void TearDown() override {
        if (HasFailure()) std::cerr << "server's standard error:\n" << read_file(dir.file("stderr.txt"));
    }
    json ask(const std::string& method, const json& params) {
        json r = server->response(server->request(method, params));
        EXPECT_FALSE(r.is_null()) << method << ": no answer in time";
        return r;
    }
    json result(const std::string& method, const json& params) {
        json r = ask(method, params);
        EXPECT_TRUE(r.contains("result")) << method << ": " << r;
        return r.value("result", json());
    }

    scratch_dir dir;
    std::unique_ptr<lsp_session> server;
    std::string member_path() const { return dir.file("LIB/QRPGSRC/NAV.rpg"); }
    std::string copy_path() const { return dir.file("LIB/QRPGSRC/CPY.rpg"); }
    static std::string path_of(const json& uri) { return uri.is_string() ? lsp::path_of_uri(uri.get<std::string>()) : ""; }
    std::string u = file_uri(dir.file("LIB/QRPGSRC/NAV.rpg"));
};

TEST_F(Navigation, DefinitionLeadsToTheDefiningStatement) {
    struct jump {
        int line, character;  // where the request is
        int to_line, from, to;
    };
    const jump jumps[] = {
        {17, 33, 13, 42, 47},  // TOTAL on an output line: the result field with its length
        {13, 34, 5, 52, 58},   // AMOUNT: the input field
        {9, 33, 12, 17, 21},   // EXSR CALC: the BEGSR
        {15, 8, 2, 6, 12},     // REPORT: its file description
        {11, 43, 7, 52, 56},   // CODE: the subfield
    };
    for (const jump& j : jumps) {
        json r = result("textDocument/definition", position(u, j.line, j.character));
        ASSERT_TRUE(r.is_object()) << j.line << ":" << j.character << " " << r;
        EXPECT_EQ(r["uri"], u);
        EXPECT_EQ(r["range"], range(j.to_line, j.from, j.to)) << j.line << ":" << j.character;
    }
    EXPECT_TRUE(result("textDocument/definition", position(u, 13, 2)).is_null());   // on nothing
    EXPECT_TRUE(result("textDocument/definition", position(u, 400, 0)).is_null());  // past the end
}

TEST_F(Navigation, ReferencesIncludeTheCopyMemberAndHonourIncludeDeclaration) {
    auto refs = [&](bool declaration) {
        json p = position(u, 17, 34);
        p["context"] = {{"includeDeclaration", declaration}};
        return result("textDocument/references", p);
    };
    json all = refs(true);
    ASSERT_EQ(all.size(), 3u) << all;
    std::set<std::pair<std::string, int>> where;
    for (const json& l : all) where.insert({path_of(l["uri"]), l["range"]["start"]["line"].get<int>()});
    EXPECT_EQ(where, (std::set<std::pair<std::string, int>>{{member_path(), 13}, {member_path(), 17}, {copy_path(), 0}}));
    for (const json& l : all) {
        if (path_of(l["uri"]) == copy_path()) {
            EXPECT_EQ(l["range"], range(0, 42, 47));
        }
    }
    EXPECT_EQ(refs(false).size(), 2u);
    EXPECT_EQ(result("textDocument/references", position(u, 0, 0)), json::array());
}

TEST_F(Navigation, HoverShowsTheAttributesOfAName) {
    json h = result("textDocument/hover", position(u, 13, 35));
    ASSERT_TRUE(h.is_object()) << h;
    std::string text = h["contents"]["value"];
    for (const char* part : {"AMOUNT: field", "P(7,2)", "packed decimal", "length 7", "2 decimal positions", "Defined at line 6"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
    EXPECT_EQ(h["range"], range(13, 32, 38));
    std::string sub = result("textDocument/hover", position(u, 12, 18))["contents"]["value"];
    EXPECT_NE(sub.find("CALC: subroutine"), std::string::npos) << sub;
}

TEST_F(Navigation, TheOutlineHasFilesDataStructuresAndSubroutines) {
    json symbols = result("textDocument/documentSymbol", {{"textDocument", {{"uri", u}}}});
    ASSERT_TRUE(symbols.is_array()) << symbols;
    std::vector<std::string> names;
    for (const json& s : symbols) names.push_back(s["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"INPUT", "REPORT", "DATA", "CALC"})) << symbols;
    const json& calc = symbols.back();
    EXPECT_EQ(calc["kind"], 12);
    EXPECT_EQ(calc["range"]["start"]["line"], 12);
    EXPECT_EQ(calc["range"]["end"]["line"], 14);  // to the ENDSR
    EXPECT_EQ(calc["selectionRange"], range(12, 17, 21));
}

TEST_F(Navigation, RenameRewritesEveryUseWithinItsColumnsOrSaysWhyNot) {
    json prepared = result("textDocument/prepareRename", position(u, 17, 33));
    EXPECT_EQ(prepared["range"], range(17, 31, 36)) << prepared;
    EXPECT_EQ(prepared["placeholder"], "TOTAL");

    json p = position(u, 17, 33);
    p["newName"] = "GRAND";
    json edit = result("textDocument/rename", p);
    ASSERT_TRUE(edit.contains("changes")) << edit;
    const json& member_edits = edit["changes"][u];
    ASSERT_EQ(member_edits.size(), 2u) << edit;
    EXPECT_EQ(member_edits[0]["range"], range(13, 42, 48));  // result field 43-48
    EXPECT_EQ(member_edits[0]["newText"], "GRAND ");
    EXPECT_EQ(member_edits[1]["range"], range(17, 31, 37));  // output field 32-37
    EXPECT_EQ(member_edits[1]["newText"], "GRAND ");
    json copy_edits;
    for (const auto& [target, edits] : edit["changes"].items())
        if (path_of(target) == copy_path()) copy_edits = edits;
    ASSERT_EQ(copy_edits.size(), 1u) << edit;
    EXPECT_EQ(copy_edits[0]["newText"], "GRAND");  // the line ends with the name

    struct refusal {
        int line, character;
        const char* new_name;
        const char* reason;
    };
    const refusal refusals[] = {
        {9, 10, "02", "indicators have fixed names"},
        {17, 33, "GRANDTOT", "longer than 6 characters"},
        {17, 33, "AMOUNT", "already names"},
        {17, 33, "UDATE", "reserved word"},
    };
    for (const refusal& r : refusals) {
        json q = position(u, r.line, r.character);
        q["newName"] = r.new_name;
        json answer = ask("textDocument/rename", q);
        ASSERT_TRUE(answer.contains("error")) << answer;
        EXPECT_EQ(answer["error"]["code"], -32803);
        EXPECT_NE(answer["error"]["message"].get<std::string>().find(r.reason), std::string::npos) << answer;
    }
    json indicator = ask("textDocument/prepareRename", position(u, 9, 10));
    EXPECT_EQ(indicator["error"]["code"], -32803) << indicator;
    // The server goes on after every refusal.
    EXPECT_TRUE(result("textDocument/definition", position(u, 17, 33)).is_object());
}

TEST_F(Navigation, CompletionOffersTheMembersNames) {
    server->change(u, lines([] {
                       std::vector<std::string> l = program;
                       l.insert(l.begin() + 14, stmt({{6, "C"}, {28, "ADD"}, {33, "AM"}}));
                       return l;
                   }()),
                   2);
    json c = result("textDocument/completion", position(u, 14, 34));
    std::set<std::string> labels;
    for (const json& item : c["items"]) labels.insert(item["label"]);
    EXPECT_EQ(labels, (std::set<std::string>{"AMOUNT"})) << c;
    ASSERT_EQ(c["items"].size(), 1u);
    EXPECT_EQ(c["items"][0]["textEdit"]["range"], range(14, 32, 34));
    EXPECT_EQ(c["items"][0]["textEdit"]["newText"], "AMOUNT");
}

TEST_F(Navigation, AChangedMemberIsNavigatedInItsNewTextAfterSaveAndUntilShutdown) {
    EXPECT_EQ(result("textDocument/definition", position(u, 17, 33))["range"]["start"]["line"], 13);
    // A comment line at the top moves everything down by one.
    std::vector<std::string> moved = program;
    moved.insert(moved.begin() + 1, stmt({{6, "H"}, {7, "* a new first comment"}}));
    server->change(u, lines(moved), 2);
    ASSERT_FALSE(server->diagnostics(u, 2).is_null());
    json r = result("textDocument/definition", position(u, 18, 33));
    EXPECT_EQ(r["range"], range(14, 42, 47)) << r;
    server->notify("textDocument/didSave", {{"textDocument", {{"uri", u}}}});
    EXPECT_EQ(result("textDocument/references", position(u, 18, 33)).size(), 3u);
    EXPECT_TRUE(result("shutdown", json::object()).is_null());
    server->notify("exit");
    EXPECT_EQ(server->wait_exit(), 0);
}

TEST(NavigationExternal, DescribedNamesLeadToTheirFileAndAreNotRenamed) {
    scratch_dir dir;
    fs::create_directories(dir.file("LIB/QRPGSRC"));
    dir.write("LIB/CUSTMAST.json", R"({"type": "PF", "formats": [{"name": "CUSTREC", "fields":
        [{"name": "CUSTNO", "type": "zoned", "length": 7}], "keys": ["CUSTNO"]}]})");
    lsp_session server({"lsp", "--debounce", "20"}, dir.path());
    ASSERT_FALSE(server.initialize(dir.path(), {{"textDocument", {{"documentSymbol", {{"hierarchicalDocumentSymbolSupport", true}}}}}})
                     .is_null());
    const std::string u = file_uri(dir.file("LIB/QRPGSRC/EXT.rpg"));
    server.open(u, lines({stmt({{6, "H"}}),
                          stmt({{6, "F"}, {7, "CUSTMAST"}, {15, "IF  E"}, {31, "K"}, {40, "DISK"}}),
                          stmt({{6, "C"}, {28, "READ"}, {33, "CUSTREC"}, {58, "90"}}),
                          stmt({{6, "C"}, {28, "MOVE"}, {33, "CUSTNO"}, {43, "SAVE"}, {51, "7"}}),
                          program_end}));
    json d = server.diagnostics(u, 1);
    ASSERT_FALSE(d.is_null());
    for (const json& diag : d["diagnostics"]) ASSERT_NE(diag["severity"], 1) << d;
    auto result = [&](const std::string& method, const json& params) {
        json r = server.response(server.request(method, params));
        EXPECT_TRUE(r.contains("result")) << method << ": " << r;
        return r.value("result", json());
    };

    // The field of the description: its file description statement.
    json def = result("textDocument/definition", position(u, 3, 33));
    ASSERT_TRUE(def.is_object()) << def;
    EXPECT_EQ(def["range"]["start"]["line"], 1);
    std::string hover = result("textDocument/hover", position(u, 3, 33))["contents"]["value"];
    EXPECT_NE(hover.find("From an external description"), std::string::npos) << hover;

    json outline = result("textDocument/documentSymbol", {{"textDocument", {{"uri", u}}}});
    ASSERT_EQ(outline.size(), 1u) << outline;
    EXPECT_EQ(outline[0]["name"], "CUSTMAST");
    ASSERT_EQ(outline[0]["children"].size(), 1u) << outline;
    EXPECT_EQ(outline[0]["children"][0]["name"], "CUSTREC");

    for (int line : {3, 2}) {  // the field, then the format
        json q = position(u, line, 33);
        q["newName"] = "NEWNO";
        json r = server.response(server.request("textDocument/rename", q));
        EXPECT_EQ(r["error"]["code"], -32803) << r;
        EXPECT_NE(r.dump().find("external description"), std::string::npos) << r;
    }
    json q = position(u, 3, 43);
    q["newName"] = "KEPT";
    json renamed = result("textDocument/rename", q);  // a name the member gives itself
    EXPECT_EQ(renamed["changes"][u].size(), 1u) << renamed;
}

// Without a cross-reference as well as with one.
TEST(NavigationRequests, RequestsThatFindNothingOrAreWrongLeaveTheServerRunning) {
    scratch_dir dir;
    fs::create_directories(dir.file("LIB/QRPGSRC"));
    dir.write("LIB/QRPGSRC/CPY.rpg", lines(copy_member));
    auto server = std::make_unique<lsp_session>(std::vector<std::string>{"lsp", "--debounce", "20"}, dir.path());
    ASSERT_FALSE(server->initialize(dir.path()).is_null());
    const std::string u = file_uri(dir.file("LIB/QRPGSRC/NAV.rpg"));
    server->open(u, lines(program));
    ASSERT_FALSE(server->diagnostics(u, 1).is_null());
    auto ask = [&](const std::string& method, const json& params) {
        json r = server->response(server->request(method, params));
        EXPECT_FALSE(r.is_null()) << method << ": no answer in time";
        return r;
    };
    auto result = [&](const std::string& method, const json& params) {
        json r = ask(method, params);
        EXPECT_TRUE(r.contains("result")) << method << ": " << r;
        return r.value("result", json());
    };

    const std::string closed = file_uri(dir.file("LIB/QRPGSRC/NOTOPEN.rpg"));
    EXPECT_TRUE(result("textDocument/definition", position(closed, 0, 0)).is_null());
    EXPECT_EQ(result("textDocument/references", position(closed, 0, 0)), json::array());
    EXPECT_EQ(result("textDocument/documentSymbol", {{"textDocument", {{"uri", closed}}}}), json::array());
    EXPECT_TRUE(result("textDocument/prepareRename", position(closed, 0, 0)).is_null());
    json p = position(closed, 0, 0);
    p["newName"] = "X";
    EXPECT_TRUE(result("textDocument/rename", p).is_null());
    EXPECT_TRUE(result("textDocument/hover", position(u, -3, -7)).is_null());

    for (const char* method : {"textDocument/definition", "textDocument/references", "textDocument/rename",
                               "textDocument/prepareRename", "textDocument/documentSymbol"}) {
        EXPECT_EQ(ask(method, {{"textDocument", 5}})["error"]["code"], -32602) << method;
        EXPECT_EQ(ask(method, json::array())["error"]["code"], -32602) << method;
    }
    json q = position(u, 17, 33);
    q["newName"] = 12;
    EXPECT_EQ(ask("textDocument/rename", q)["error"]["code"], -32602);
    EXPECT_TRUE(result("textDocument/definition", position(u, 13, 2)).is_null());  // on nothing
    EXPECT_TRUE(result("textDocument/completion", position(u, 13, 30)).is_object());
}

}  // namespace
}  // namespace zelt::test
