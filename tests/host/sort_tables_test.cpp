// Sort sequence tables of the local host: the table files, the weights they
// give, and the answers to sort sequence requests (the hexadecimal order,
// named tables, the languages' tables, the job's sort sequence).
#include "host/sort_tables.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/host_config.hpp"
#include "host_test_support.hpp"

namespace zelt {
namespace {

using host::parse_sort_table;
using host::sort_table;

TEST(SortTables, WeightsFollowTheOrder) {
    std::string error;
    auto t = parse_sort_table(R"({"order": ["aA", "b", "B"]})", 37, "T", error);
    ASSERT_TRUE(t) << error;
    const auto& w = t->weights;
    // CCSID 37: a x'81', A x'C1', b x'82', B x'C2'.
    EXPECT_EQ(w[0x81], w[0xC1]);
    EXPECT_LT(w[0x81], w[0x82]);
    EXPECT_LT(w[0x82], w[0xC2]);
    // Characters the table does not name come first, in their own order.
    EXPECT_EQ(w[0x00], 0);
    EXPECT_LT(w[0x40], w[0x4B]);
    EXPECT_LT(w[0xF9], w[0x81]);
    EXPECT_EQ(w[0xC2], 254);  // four characters named in three texts: 252 unnamed, then three weights
    EXPECT_FALSE(t->unique);
    EXPECT_EQ(t->language, "");
}

TEST(SortTables, AnEmptyOrderIsTheHexadecimalOrder) {
    std::string error;
    auto t = parse_sort_table(R"({"order": [], "text": "hex"})", 37, "T", error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(t->weights, host::hexadecimal_weights());
    EXPECT_EQ(t->text, "hex");
}

TEST(SortTables, CharactersAreTheHostsOfTheCodePage) {
    std::string error;
    // In CCSID 273 "ä" is x'C0' and "{" x'43'.
    auto t = parse_sort_table(R"({"order": ["a\u00e4"]})", 273, "T", error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(t->weights[0x81], t->weights[0xC0]);
    EXPECT_EQ(t->weights[0x43], 0x43);  // "{" is not named: the codes below it are not either
}

TEST(SortTables, UnusableTablesSayWhy) {
    struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"[]", "must hold one object"},
        {"{", "not valid JSON"},
        {R"({"order": ["a"], "colour": 1})", "unknown key \"colour\""},
        {R"({})", "\"order\" is missing"},
        {R"({"order": "abc"})", "\"order\" must be a list"},
        {R"({"order": [""]})", "order[0] is empty"},
        {R"({"order": [1]})", "order[0] must be a text"},
        {R"({"order": ["ab", "ba"]})", "order[1] names the character x'82' that order[0] named already"},
        {R"({"order": ["ab"], "weights": "unique"})", "order[0] names 2 characters"},
        {R"({"order": ["a"], "weights": "many"})", "\"weights\" must be"},
        {R"({"order": ["a"], "language": "EN"})", "\"language\" must be"},
        {R"({"order": ["\u4e00"]})", "does not have"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parse_sort_table(c.text, 37, "LIB/T.srtseq.json", error)) << c.text;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.text << ": " << error;
        EXPECT_EQ(error.rfind("LIB/T.srtseq.json: ", 0), 0u) << error;
    }
}

// A sort sequence request to a session and its answer.
struct sort_answer {
    uint16_t code = 0;
    std::string message_id, table_library, table_name, library, language;
    int32_t number = 0;
    std::string weights;  // 256 bytes, in the workstation code page
};

sort_answer ask(HrqSession* s, const std::string& sequence, const std::string& library, const std::string& language) {
    unsigned char area[HRQ_RSST_ANSWER_SIZE];
    HrqRsstRequest r{};
    r.answer = area;
    r.answer_length = HRQ_RSST_ANSWER_SIZE;
    auto put = [](char* field, const std::string& text) {
        std::memset(field, ' ', 10);
        std::memcpy(field, text.data(), std::min<std::size_t>(text.size(), 10));
    };
    put(r.sort_sequence, sequence);
    put(r.library, library);
    put(r.language, language);
    std::memcpy(r.format, "RSST0100", 8);
    sort_answer a;
    a.code = HrqRSST(s, "SYS", 0, &r);
    auto text = [&](std::size_t offset, std::size_t size) {
        std::string t(reinterpret_cast<char*>(area) + offset, size);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        return t;
    };
    a.message_id = text(0, 7);
    std::memcpy(&a.number, area + 12, 4);
    a.table_library = text(28, 10);
    a.table_name = text(38, 10);
    a.library = text(48, 10);
    a.language = text(58, 3);
    a.weights.assign(reinterpret_cast<char*>(area) + 63, 256);
    return a;
}

class sort_requests : public ::testing::Test {
protected:
    void SetUp() override {
        tree.file("LIBA/UPPER.srtseq.json", R"({"order": ["A", "a"], "weights": "unique"})");
        tree.file("LIBB/UPPER.srtseq.json", R"({"order": ["a", "A"]})");
        tree.file("LIBB/GERMAN.srtseq.json", R"({"language": "DEU", "order": ["a\u00e4A\u00c4"]})");
        tree.file("LIBB/BAD.srtseq.json", R"({"order": "x"})");
    }
    host::config config(const std::string& sort_sequence = "*HEX", const std::string& language = "ENU") {
        host::config c;
        c.host_root = tree.root().string();
        c.libraries = {{"LIBA", ""}, {"LIBB", ""}};
        c.sort_sequence = sort_sequence;
        c.language = language;
        return c;
    }
    test::temp_tree tree;
};

TEST_F(sort_requests, TheHexadecimalOrder) {
    host::local_session s(config());
    sort_answer a = ask(s.get(), "*HEX", "", "*JOBRUN");
    ASSERT_EQ(a.code, 0);
    EXPECT_EQ(a.table_name, "*HEX");
    EXPECT_EQ(a.language, "ENU");
    EXPECT_EQ(a.number, 37);
    // Weights as workstation text: translated back they are the codes.
    EXPECT_EQ(a.weights[0xC1], 'A');  // x'C1' weighs x'C1', which the workstation writes "A"
    EXPECT_EQ(a.weights[0x40], ' ');
}

TEST_F(sort_requests, NamedTablesByTheLibraryList) {
    host::local_session s(config());
    sort_answer first = ask(s.get(), "UPPER", "*LIBL", "ENU");
    ASSERT_EQ(first.code, 0);
    EXPECT_EQ(first.table_name, "UPPER");
    EXPECT_EQ(first.table_library, "LIBA");
    EXPECT_EQ(first.library, "LIBA");
    sort_answer named = ask(s.get(), "UPPER", "LIBB", "ENU");
    ASSERT_EQ(named.code, 0);
    EXPECT_EQ(named.table_library, "LIBB");
    EXPECT_NE(first.weights, named.weights);
    EXPECT_EQ(ask(s.get(), "UPPER", "*CURLIB", "ENU").table_library, "LIBA");
    sort_answer missing = ask(s.get(), "NOSUCH", "*LIBL", "ENU");
    EXPECT_EQ(missing.code, HRQ_RC_REFUSED);
    EXPECT_EQ(missing.message_id, "HRQ0481");
    EXPECT_NE(test::last_error(s.get()).find("NOSUCH"), std::string::npos);
    sort_answer bad = ask(s.get(), "BAD", "", "ENU");
    EXPECT_EQ(bad.code, HRQ_RC_REFUSED);
    EXPECT_EQ(bad.message_id, "HRQ1002");
    EXPECT_NE(test::last_error(s.get()).find("LIBB/BAD.srtseq.json: \"order\" must be a list"), std::string::npos);
}

TEST_F(sort_requests, LanguageTables) {
    host::local_session s(config());
    sort_answer german = ask(s.get(), "*LANGIDSHR", "", "DEU");
    ASSERT_EQ(german.code, 0);
    EXPECT_EQ(german.table_name, "*LANGIDSHR");
    EXPECT_EQ(german.language, "DEU");
    sort_answer unique = ask(s.get(), "*LANGIDUNQ", "", "DEU");
    EXPECT_EQ(unique.code, HRQ_RC_REFUSED);
    EXPECT_EQ(unique.message_id, "HRQ0482");
    // *JOB names the job's language.
    host::local_session job(config("*HEX", "DEU"));
    EXPECT_EQ(ask(job.get(), "*LANGIDSHR", "", "*JOB").code, 0);
}

TEST_F(sort_requests, TheJobsSortSequence) {
    host::local_session s(config("LIBB/UPPER"));
    sort_answer a = ask(s.get(), "*JOB", "", "*JOB");
    ASSERT_EQ(a.code, 0);
    EXPECT_EQ(a.table_name, "UPPER");
    EXPECT_EQ(a.library, "LIBB");
    host::local_session lang(config("*LANGIDSHR", "DEU"));
    sort_answer b = ask(lang.get(), "*JOBRUN", "", "*JOBRUN");
    ASSERT_EQ(b.code, 0);
    EXPECT_EQ(b.table_name, "*LANGIDSHR");
    EXPECT_EQ(b.language, "DEU");
}

TEST_F(sort_requests, AnUnreachableRootAndBadRequests) {
    host::config c = config();
    c.host_root = (tree.root() / "gone").string();
    host::local_session s(c);
    EXPECT_EQ(ask(s.get(), "*HEX", "", "ENU").code, HRQ_RC_NOT_REACHABLE);
    HrqRsstRequest r{};
    EXPECT_EQ(HrqRSST(s.get(), "SYS", 0, &r), HRQ_RC_INVALID_REQUEST);
    EXPECT_EQ(HrqRSST(s.get(), "SYS", 0, nullptr), HRQ_RC_INVALID_REQUEST);
}

TEST(SortTableConfiguration, TheProjectFileNamesTheJobsSequence) {
    test::temp_tree tree;
    struct {
        const char* json;
        const char* sequence;
        const char* language;
        const char* error;
    } cases[] = {
        {R"({})", "*HEX", "ENU", nullptr},
        {R"({"sort_sequence": "*langidshr", "language": "deu"})", "*LANGIDSHR", "DEU", nullptr},
        {R"({"sort_sequence": "MYLIB/MYTABLE"})", "MYLIB/MYTABLE", "ENU", nullptr},
        {R"({"sort_sequence": "*JOBRUN"})", nullptr, nullptr, "\"sort_sequence\" must be"},
        {R"({"sort_sequence": "A/B/C"})", nullptr, nullptr, "\"sort_sequence\" must be"},
        {R"({"language": "ENGLISH"})", nullptr, nullptr, "\"language\" must be"},
    };
    for (const auto& c : cases) {
        auto path = tree.file("zelt-host.json", c.json);
        if (c.error == nullptr) {
            host::config cfg = host::load_project_file(path.string());
            EXPECT_EQ(cfg.sort_sequence, c.sequence) << c.json;
            EXPECT_EQ(cfg.language, c.language) << c.json;
        } else {
            try {
                host::load_project_file(path.string());
                ADD_FAILURE() << c.json << " was accepted";
            } catch (const host::config_error& e) {
                EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << e.what();
            }
        }
    }
}

// The table the example host ships answers its language.
TEST(SortTables, TheExampleHostsEnglishTable) {
    host::overrides where;
    where.project_file = std::string(ZELT_SOURCE_DIR) + "/examples/host/zelt-host.json";
    host::local_session s(host::discover_host_config(std::string(ZELT_SOURCE_DIR) + "/examples/host/EXLIB/QRPGSRC/X.rpg", where));
    sort_answer a = ask(s.get(), "*LANGIDSHR", "", "ENU");
    ASSERT_EQ(a.code, 0) << test::last_error(s.get());
    EXPECT_EQ(a.table_library, "EXLIB");
    std::string error;
    auto t = host::read_sort_table(std::string(ZELT_SOURCE_DIR) + "/examples/host/EXLIB/ENUSHR.srtseq.json", 37, "ENUSHR",
                                   error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(t->weights[0x81], t->weights[0xC1]);  // a and A
    EXPECT_EQ(t->weights[0x42], t->weights[0xC1]);  // â and A
    EXPECT_LT(t->weights[0xF9], t->weights[0x81]);  // digits before letters
    EXPECT_LT(t->weights[0x40], t->weights[0xF0]);  // the blank before digits
}

}  // namespace
}  // namespace zelt
