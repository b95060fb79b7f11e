#include "lsp/code_page.hpp"

#include <iconv.h>

#include <cstring>
#include <map>
#include <mutex>

#include "util/text.hpp"

namespace zelt::lsp {

namespace {

constexpr char substitute = 0x1A;

bool is_utf8_name(const std::string& name) {
    std::string n = ascii_upper(name);
    return n == "UTF-8" || n == "UTF8";
}

}  // namespace

std::shared_ptr<const code_page> code_page::named(const std::string& requested) {
    static std::mutex mutex;
    static std::map<std::string, std::shared_ptr<const code_page>> cache;
    std::string name = requested.empty() ? std::string("ISO-8859-1") : requested;
    std::lock_guard<std::mutex> lock(mutex);
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    if (cache.size() > 64) cache.clear();  // a few names in a session; never grows without end

    std::shared_ptr<code_page> page(new code_page());
    page->name_ = name;
    for (unsigned b = 0; b < 256; ++b) page->to_unicode_[b] = b;
    if (is_utf8_name(name)) {
        page->utf8_ = true;
    } else if (ascii_upper(name) != "ISO-8859-1" && ascii_upper(name) != "LATIN1") {
        iconv_t cd = iconv_open("UTF-32LE", name.c_str());
        if (cd != reinterpret_cast<iconv_t>(-1)) {
            page->latin1_ = false;
            for (unsigned b = 0; b < 256; ++b) {
                char in = static_cast<char>(b);
                unsigned char out[16] = {};
                char* inp = &in;
                char* outp = reinterpret_cast<char*>(out);
                std::size_t in_left = 1, out_left = sizeof out;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                std::size_t r = iconv(cd, &inp, &in_left, &outp, &out_left);
                char32_t c = 0xFFFD;
                if (r != static_cast<std::size_t>(-1) && in_left == 0 && sizeof out - out_left == 4)
                    c = static_cast<char32_t>(out[0] | (out[1] << 8) | (out[2] << 16) | (out[3] << 24));
                page->to_unicode_[b] = c;
                if (c != 0xFFFD && c != b) page->to_byte_.emplace(c, static_cast<unsigned char>(b));
            }
            iconv_close(cd);
        }
    }
    cache.emplace(name, page);
    return page;
}

std::string code_page::to_workstation(std::string_view utf8, std::size_t max_bytes) const {
    if (utf8_) return std::string(utf8.substr(0, std::min(max_bytes, utf8.size())));
    std::string out;
    out.reserve(std::min(max_bytes, utf8.size()));
    for (std::size_t pos = 0; pos < utf8.size() && out.size() < max_bytes;) {
        std::size_t length = 1;
        char32_t c = decode_utf8(utf8, pos, length);
        pos += length;
        if (latin1_) {
            out.push_back(c < 0x100 ? static_cast<char>(c) : substitute);
            continue;
        }
        if (c < 0x100 && to_unicode_[c] == c) {
            out.push_back(static_cast<char>(c));
        } else if (auto it = to_byte_.find(c); it != to_byte_.end()) {
            out.push_back(static_cast<char>(it->second));
        } else {
            out.push_back(substitute);
        }
    }
    return out;
}

std::string code_page::to_utf8(std::string_view bytes) const {
    std::string out;
    out.reserve(bytes.size());
    if (utf8_) {
        // Keep valid UTF-8, replace anything else.
        for (std::size_t pos = 0; pos < bytes.size();) {
            std::size_t length = 1;
            append_utf8(out, decode_utf8(bytes, pos, length));
            pos += length;
        }
        return out;
    }
    for (char ch : bytes) append_utf8(out, to_unicode_[static_cast<unsigned char>(ch)]);
    return out;
}

}  // namespace zelt::lsp
