// The workstation code page of a local host, for the language server: the
// client sends Unicode, the verifier reads the member's lines as the
// workstation's bytes (one byte a column), as it reads member files.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "lsp/text_positions.hpp"

namespace zelt::lsp {

class code_page {
public:
    // The code page of that iconv name (cached); ISO-8859-1 when iconv
    // does not know it. A UTF-8 code page passes the text through.
    static std::shared_ptr<const code_page> named(const std::string& name);

    // One byte a character; a character the code page lacks becomes the
    // substitute character 0x1A, as a host translation marks it. At most
    // `max_bytes` bytes.
    std::string to_workstation(std::string_view utf8, std::size_t max_bytes) const;
    // The workstation bytes as UTF-8 (texts of messages, with names from
    // the source in them).
    std::string to_utf8(std::string_view bytes) const;
    column_unit unit() const { return utf8_ ? column_unit::byte : column_unit::character; }
    const std::string& name() const { return name_; }

private:
    code_page() = default;
    std::string name_;
    bool utf8_ = false;
    std::array<char32_t, 256> to_unicode_{};             // 0xFFFD: no character
    std::unordered_map<char32_t, unsigned char> to_byte_;  // where it is not the identity
    bool latin1_ = true;                                 // every byte is its own code point
};

}  // namespace zelt::lsp
