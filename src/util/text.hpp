// Text helpers shared by the verifier, the local host and the front ends.
// Names of this system are ASCII: case is changed for a-z only, so that no
// locale can change what a name compares equal to.
#pragma once

#include <string>
#include <string_view>

namespace zelt {

constexpr char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string ascii_upper(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_upper(c);
    return out;
}

inline std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

// The text without blanks, tabs and line ends around it.
constexpr std::string_view trim(std::string_view s) {
    constexpr std::string_view space = " \t\r\n";
    std::size_t first = s.find_first_not_of(space);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

// The text without blanks, tabs and line ends at its end.
constexpr std::string_view trim_end(std::string_view s) {
    std::size_t last = s.find_last_not_of(" \t\r\n");
    return last == std::string_view::npos ? std::string_view() : s.substr(0, last + 1);
}

}  // namespace zelt
