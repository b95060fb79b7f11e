// Option descriptions folded to the width of the help's description column.
#pragma once

#include <string>
#include <string_view>

namespace zelt::cli {

// Breaks `text` at blanks so that no line exceeds `width`; line ends in the
// text are kept.
inline std::string fold(std::string_view text, std::size_t width = 56) {
    std::string out;
    std::size_t line = 0;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view paragraph = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        line = 0;
        while (!paragraph.empty()) {
            std::size_t blank = paragraph.find(' ');
            std::string_view word = paragraph.substr(0, blank);
            paragraph = blank == std::string_view::npos ? std::string_view() : paragraph.substr(blank + 1);
            if (line != 0 && line + 1 + word.size() > width) {
                out.push_back('\n');
                line = 0;
            } else if (line != 0) {
                out.push_back(' ');
                ++line;
            }
            out.append(word);
            line += word.size();
        }
        if (nl != std::string_view::npos) out.push_back('\n');
    }
    return out;
}

}  // namespace zelt::cli
