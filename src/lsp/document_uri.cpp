#include "lsp/document_uri.hpp"

#include <cctype>

#include "util/text.hpp"

namespace zelt::lsp {

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string percent_decode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = hex_value(s[i + 1]), lo = hex_value(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

}  // namespace

std::string path_of_uri(std::string_view uri) {
    constexpr std::string_view scheme = "file://";
    if (uri.size() < scheme.size() || ascii_lower(uri.substr(0, scheme.size())) != scheme) return {};
    std::string_view rest = uri.substr(scheme.size());
    // An authority of "localhost" (or none) is this machine; another host's
    // files are none of ours.
    std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return {};
    std::string_view authority = rest.substr(0, slash);
    if (!authority.empty() && ascii_lower(authority) != "localhost") return {};
    rest = rest.substr(slash);
    if (std::size_t q = rest.find_first_of("?#"); q != std::string_view::npos) rest = rest.substr(0, q);
    std::string path = percent_decode(rest);
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return {};
    return path;
}

std::string uri_of_path(std::string_view path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out = "file://";
    for (char ch : path) {
        auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string untitled_source_name(std::string_view uri) {
    std::string name = percent_decode(uri.substr(uri.find_last_of("/:") == std::string_view::npos
                                                     ? 0
                                                     : uri.find_last_of("/:") + 1));
    std::string out;
    for (char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.') out.push_back(c);
    if (out.empty()) out = "UNTITLED";
    return out.substr(0, 64);
}

}  // namespace zelt::lsp
