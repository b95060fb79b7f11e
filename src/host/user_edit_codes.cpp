#include "host/user_edit_codes.hpp"

#include <cstring>
#include <optional>

#include "external/hrq_link.h"

namespace zelt::host {

namespace {

constexpr std::size_t max_request_text = 200;

// The positions of an edit word that a digit replaces: every blank, and
// the first '0' or '*' (zero suppression ends there).
bool digit_position(std::string_view word, std::size_t i, bool& zero_seen) {
    char c = word[i];
    if (c == ' ') return true;
    if ((c == '0' || c == '*') && !zero_seen) {
        zero_seen = true;
        return true;
    }
    return false;
}

// "NAME(value)" at the front of `text`, blanks before it skipped.
std::optional<std::string_view> take_keyword(std::string_view& text, std::string_view name) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (text.substr(0, name.size()) != name || text.size() <= name.size() || text[name.size()] != '(')
        return std::nullopt;
    std::size_t close = text.find(')', name.size());
    if (close == std::string_view::npos) return std::nullopt;
    std::string_view value = text.substr(name.size() + 1, close - name.size() - 1);
    text.remove_prefix(close + 1);
    return value;
}

std::optional<int> small_number(std::string_view text) {
    if (text.empty() || text.size() > 3) return std::nullopt;
    int value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

}  // namespace

std::string check_user_edit_word(std::string_view edit_word) {
    if (edit_word.empty()) return "the edit word is empty";
    if (edit_word.size() > 115) return "the edit word is longer than 115 characters";
    bool zero_seen = false;
    int digits = 0;
    for (std::size_t i = 0; i < edit_word.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(edit_word[i]);
        if (c < 0x20 || c == 0x7F) return "the edit word holds a control character";
        if (digit_position(edit_word, i, zero_seen)) ++digits;
    }
    if (digits == 0) return "the edit word has no digit position (a blank, 0 or *)";
    if (digits > 30) return "the edit word has more than 30 digit positions";
    return {};
}

int user_edited_length(std::string_view edit_word, int digits) {
    if (digits <= 0) return 0;
    // Digit positions from the left, then count back from the right.
    std::size_t positions[128];
    std::size_t count = 0;
    bool zero_seen = false;
    for (std::size_t i = 0; i < edit_word.size() && count < 128; ++i)
        if (digit_position(edit_word, i, zero_seen)) positions[count++] = i;
    if (static_cast<std::size_t>(digits) > count) return 0;
    std::size_t start = positions[count - static_cast<std::size_t>(digits)];
    return static_cast<int>(edit_word.size() - start);
}

uint16_t answer_edit_word(const user_edit_codes& codes, const void* request, uint16_t* result) {
    if (result != nullptr) *result = 0;
    if (request == nullptr || result == nullptr) return HRQ_RC_INVALID_REQUEST;
    const auto* block = static_cast<const unsigned char*>(request);
    uint16_t length = 0;
    std::memcpy(&length, block, sizeof length);
    if (length > max_request_text || block[2] != '1' || block[3] != ' ') return HRQ_RC_INVALID_REQUEST;
    std::string_view text(reinterpret_cast<const char*>(block + 4), length);

    // Any other text is an edit word or code the local host does not know.
    auto code = take_keyword(text, "EDTCDE");
    if (!code) return HRQ_RC_EDIT_CODE_UNDEFINED;
    auto digits_text = take_keyword(text, "DIGITS");
    auto decimals_text = take_keyword(text, "DECIMALS");
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (!digits_text || !decimals_text || !text.empty()) return HRQ_RC_INVALID_REQUEST;
    auto digits = small_number(*digits_text);
    auto decimals = small_number(*decimals_text);
    if (code->size() != 1 || (*code)[0] < '5' || (*code)[0] > '9' || !digits || !decimals || *digits < 1 ||
        *digits > 31 || *decimals > *digits)
        return HRQ_RC_INVALID_REQUEST;

    const std::string& word = codes[static_cast<std::size_t>((*code)[0] - '5')];
    if (word.empty()) return HRQ_RC_EDIT_CODE_UNDEFINED;
    int edited = user_edited_length(word, *digits);
    if (edited == 0) return HRQ_RC_EDIT_CODE_CANNOT_EDIT;
    *result = static_cast<uint16_t>(edited);
    return HRQ_RC_OK;
}

}  // namespace zelt::host
