// The user edit codes 5 to 9 of the local host: their definition in the
// project file, the printed lengths the host answers, and the verifier's
// request over a run's host.
#include "host/user_edit_codes.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "driver/run_context.hpp"
#include "external/host_boundary.hpp"
#include "external/host_edit_codes.hpp"
#include "host/host_config.hpp"
#include "host_test_support.hpp"

namespace zelt::host {
namespace {

using test::temp_tree;

TEST(user_edit_codes, printed_length_is_the_part_of_the_word_the_digits_need) {
    struct length_case {
        const char* word;
        int digits;
        int length;
    } cases[] = {
        {"  /  /  ", 6, 8},    // a date
        {"  /  /  ", 4, 5},    // the right-hand part: "  /  "
        {"  /  /  ", 1, 1},
        {"  /  /  ", 7, 0},    // more digits than positions
        {"  ,  0.  -", 7, 10}, // six blanks and the zero: the whole word
        {"  ,  0.  -", 3, 5},  // "0.  -": the zero is a digit position
        {" 0 0 ", 4, 5},       // only the first zero replaces a digit
        {" 0 0 ", 5, 0},
        {"$   .  CR", 5, 8},
    };
    for (const length_case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.word + "' " + std::to_string(c.digits));
        EXPECT_EQ(user_edited_length(c.word, c.digits), c.length);
    }
}

TEST(user_edit_codes, edit_words_that_cannot_define_a_code) {
    EXPECT_EQ(check_user_edit_word("  /  /  "), "");
    EXPECT_EQ(check_user_edit_word("*"), "");
    EXPECT_NE(check_user_edit_word(""), "");
    EXPECT_NE(check_user_edit_word("ABC-"), "");
    EXPECT_NE(check_user_edit_word(std::string(31, ' ')), "");
    EXPECT_NE(check_user_edit_word(std::string(116, '0')), "");
    EXPECT_NE(check_user_edit_word("  \t "), "");
}

std::vector<unsigned char> request(const std::string& text, char kind = '1') {
    std::vector<unsigned char> block(4 + text.size());
    uint16_t length = static_cast<uint16_t>(text.size());
    std::memcpy(block.data(), &length, 2);
    block[2] = static_cast<unsigned char>(kind);
    block[3] = ' ';
    std::memcpy(block.data() + 4, text.data(), text.size());
    return block;
}

TEST(user_edit_codes, the_host_answers_its_configured_codes) {
    temp_tree t;
    auto project = t.file("zelt-host.json", R"({"edit_codes": {"5": "  /  /  ", "9": "   ,   ,  0.  CR"}})");
    config cfg = load_project_file(project.string());
    EXPECT_EQ(cfg.edit_codes[0], "  /  /  ");
    EXPECT_EQ(cfg.edit_codes[4], "   ,   ,  0.  CR");
    EXPECT_EQ(cfg.edit_codes[1], "");
    local_session session(cfg);
    struct answer_case {
        std::string text;
        uint16_t code;
        uint16_t length;
    } cases[] = {
        {"EDTCDE(5) DIGITS(6) DECIMALS(0)", HRQ_RC_OK, 8},
        {"EDTCDE(5) DIGITS(4) DECIMALS(0)", HRQ_RC_OK, 5},
        {"EDTCDE(9) DIGITS(9) DECIMALS(2)", HRQ_RC_OK, 14},
        {"EDTCDE(5) DIGITS(7) DECIMALS(0)", HRQ_RC_EDIT_CODE_CANNOT_EDIT, 0},
        {"EDTCDE(6) DIGITS(6) DECIMALS(0)", HRQ_RC_EDIT_CODE_UNDEFINED, 0},
        {"  ,  0.  ", HRQ_RC_EDIT_CODE_UNDEFINED, 0},  // an edit word: not one the local host knows
        {"EDTCDE(4) DIGITS(6) DECIMALS(0)", HRQ_RC_INVALID_REQUEST, 0},
        {"EDTCDE(5) DIGITS(X) DECIMALS(0)", HRQ_RC_INVALID_REQUEST, 0},
        {"EDTCDE(5) DIGITS(3) DECIMALS(4)", HRQ_RC_INVALID_REQUEST, 0},
        {"EDTCDE(5) DIGITS(6)", HRQ_RC_INVALID_REQUEST, 0},
        {"EDTCDE(5) DIGITS(6) DECIMALS(0) MORE", HRQ_RC_INVALID_REQUEST, 0},
    };
    for (const answer_case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<unsigned char> block = request(c.text);
        uint16_t result = 99;
        EXPECT_EQ(HrqEditWord(session.get(), "", block.data(), &result, 0), c.code);
        EXPECT_EQ(result, c.length);
    }
    std::vector<unsigned char> other_kind = request("EDTCDE(5) DIGITS(6) DECIMALS(0)", '2');
    uint16_t result = 0;
    EXPECT_EQ(HrqEditWord(session.get(), "", other_kind.data(), &result, 0), HRQ_RC_INVALID_REQUEST);
}

TEST(user_edit_codes, project_file_refusals) {
    struct bad {
        const char* json;
        const char* says;
    } cases[] = {
        {R"({"edit_codes": ["  /  "]})", "must be an object"},
        {R"({"edit_codes": {"4": "  /  "}})", "not a user edit code"},
        {R"({"edit_codes": {"55": "  /  "}})", "not a user edit code"},
        {R"({"edit_codes": {"5": 12}})", "must be an edit word"},
        {R"({"edit_codes": {"5": "ABC"}})", "no digit position"},
    };
    temp_tree t;
    for (const bad& c : cases) {
        SCOPED_TRACE(c.json);
        auto file = t.file("zelt-host.json", c.json);
        try {
            load_project_file(file.string());
            ADD_FAILURE() << "accepted";
        } catch (const config_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST(user_edit_codes, the_verifier_asks_the_run_host) {
    temp_tree t;
    auto project = t.file("zelt-host.json", R"({"edit_codes": {"7": "   .  -"}})");
    local_session session(load_project_file(project.string()));
    run_context rc;
    rc.drv.system_name = "ZELTHOST";
    EXPECT_EQ(user_edit_code_request('7', 5, 2), "EDTCDE(7) DIGITS(5) DECIMALS(2)");

    uint16_t length = 99;
    // Without a host the code is defined nowhere.
    EXPECT_EQ(host_user_edit_code(rc, '7', 5, 2, length), hs_edit_code_undefined);
    EXPECT_EQ(length, 0);

    rc.drv.host = &session.link();
    EXPECT_EQ(host_user_edit_code(rc, '7', 5, 2, length), hs_ok);
    EXPECT_EQ(length, 7);
    EXPECT_EQ(host_user_edit_code(rc, '7', 6, 2, length), hs_edit_code_cannot_edit);
    EXPECT_EQ(host_user_edit_code(rc, '8', 5, 2, length), hs_edit_code_undefined);
}

}  // namespace
}  // namespace zelt::host
