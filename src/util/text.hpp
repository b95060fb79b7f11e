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

// Blanks, tabs and line ends, which trimming takes away. (A plain test: the
// library's search for characters of a set calls a search per character.)
constexpr bool trimmed_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The text without blanks, tabs and line ends around it.
constexpr std::string_view trim(std::string_view s) {
    std::size_t first = 0, end = s.size();
    while (first < end && trimmed_space(s[first])) ++first;
    if (first == end) return {};
    while (trimmed_space(s[end - 1])) --end;
    return s.substr(first, end - first);
}

// The text without blanks, tabs and line ends at its end.
constexpr std::string_view trim_end(std::string_view s) {
    std::size_t end = s.size();
    while (end > 0 && trimmed_space(s[end - 1])) --end;
    return end == 0 ? std::string_view() : s.substr(0, end);
}

}  // namespace zelt
