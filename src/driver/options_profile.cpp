// The options profile: "ZPVCVORN.INI", an INI file in the user's
// configuration directory. The record is one value under section
// "[Quorvex Workbench]", key "Zelt Program Verifier": its 1140 bytes as
// 2280 hexadecimal digits. Every other line of the file is kept as it is.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/verify_options.hpp"
#include "util/text.hpp"

namespace zelt {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view profile_title = "; Application settings";
constexpr std::string_view section_name = "Quorvex Workbench";
constexpr std::string_view key_name = "Zelt Program Verifier";

// Profile names are compared without regard to case, as profiles usually are.
bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = ascii_upper(a[i]), y = ascii_upper(b[i]);
        if (x != y) return false;
    }
    return true;
}

// "[name]": true, with the name.
bool section_line(std::string_view line, std::string_view& name) {
    line = trim(line);
    if (line.size() < 2 || line.front() != '[') return false;
    std::size_t close = line.find(']');
    if (close == std::string_view::npos) return false;
    name = trim(line.substr(1, close - 1));
    return true;
}

// "key=value": true, with both trimmed. Comment lines are no keys.
bool key_line(std::string_view line, std::string_view& key, std::string_view& value) {
    std::string_view t = trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '#') return false;
    std::size_t eq = t.find('=');
    if (eq == std::string_view::npos) return false;
    key = trim(t.substr(0, eq));
    value = trim(t.substr(eq + 1));
    return true;
}

// Index of the line that holds our key, or -1; `section_end` is the index
// after the last line of our section (-1 when there is no such section).
struct key_place {
    long key = -1;
    long section = -1;
    long section_end = -1;
};

key_place find_key(const std::vector<std::string>& lines) {
    key_place p;
    bool inside = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::string_view name;
        if (section_line(lines[i], name)) {
            if (inside) p.section_end = static_cast<long>(i);
            inside = p.section < 0 && same_name(name, section_name);
            if (inside) p.section = static_cast<long>(i);
            continue;
        }
        std::string_view key, value;
        if (inside && p.key < 0 && key_line(lines[i], key, value) && same_name(key, key_name))
            p.key = static_cast<long>(i);
    }
    if (inside) p.section_end = static_cast<long>(lines.size());
    return p;
}

// Reads the file's lines; false when it cannot be read. A missing file is
// an empty list.
bool read_lines(const std::string& path, std::vector<std::string>& lines, bool& exists) {
    lines.clear();
    std::error_code ec;
    exists = fs::exists(path, ec);
    if (ec) return false;
    if (!exists) return true;
    if (!fs::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return !in.bad();
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string to_hex(const verify_options& record) {
    static constexpr char digits[] = "0123456789ABCDEF";
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    std::string out;
    out.reserve(2 * sizeof record);
    for (std::size_t i = 0; i < sizeof record; ++i) {
        out.push_back(digits[bytes[i] >> 4]);
        out.push_back(digits[bytes[i] & 0x0f]);
    }
    return out;
}

// Only a value of exactly the record's size, every digit valid, is a record.
bool from_hex(std::string_view text, verify_options& record) {
    if (text.size() != 2 * sizeof record) return false;
    unsigned char bytes[sizeof record];
    for (std::size_t i = 0; i < sizeof record; ++i) {
        int hi = hex_digit(text[2 * i]), lo = hex_digit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[i] = static_cast<unsigned char>(hi << 4 | lo);
    }
    std::memcpy(&record, bytes, sizeof record);
    return true;
}

// A new file beside the profile (mkstemp: a fresh name, created
// exclusively and readable by the user only), so an existing file or link
// of that name is never written through.
std::FILE* create_temporary(const std::string& path, std::string& temp) {
    std::vector<char> name(path.begin(), path.end());
    for (char c : std::string_view(".XXXXXX")) name.push_back(c);
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) return nullptr;
    temp = name.data();
    std::FILE* f = fdopen(fd, "wb");
    if (f == nullptr) {
        close(fd);
        std::remove(temp.c_str());
    }
    return f;
}

int write_profile(const std::string& path, const std::vector<std::string>& lines, bool existed) {
    std::error_code ec;
    fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) {
        fs::create_directories(parent, ec);
        if (ec) return profile_no_directory;
    }
    std::string temp;
    std::FILE* f = create_temporary(path, temp);
    if (f == nullptr) return profile_write_failed;
    bool ok = true;
    for (const std::string& line : lines) {
        if (std::fwrite(line.data(), 1, line.size(), f) != line.size() || std::fputc('\n', f) == EOF) {
            ok = false;
            break;
        }
    }
    if (std::fflush(f) != 0) ok = false;
    if (std::fclose(f) != 0) ok = false;
    if (!ok) {
        fs::remove(temp, ec);
        return profile_write_failed;
    }
    if (existed) {
        // The profile keeps the permissions it had.
        fs::perms perms = fs::status(path, ec).permissions();
        if (!ec) fs::permissions(temp, perms, ec);
    }
    fs::rename(temp, path, ec);
    if (ec) {
        fs::remove(temp, ec);
        return profile_replace_failed;
    }
    return 0;
}

}  // namespace

bool load_options(verify_options& record, const std::string& profile_path) {
    try {
        if (profile_path.empty()) return false;
        std::vector<std::string> lines;
        bool exists = false;
        if (!read_lines(profile_path, lines, exists) || !exists) return false;
        key_place p = find_key(lines);
        if (p.key < 0) return false;
        std::string_view key, value;
        key_line(lines[static_cast<std::size_t>(p.key)], key, value);
        return from_hex(value, record);
    } catch (...) {
        return false;  // a profile too large to read is no profile
    }
}


int save_options(verify_options& record, const std::string& profile_path) {
    record.refresh = 0;  // a refresh of the cache is asked for one run at a time
    try {
        if (profile_path.empty()) return profile_no_location;
        std::vector<std::string> lines;
        bool exists = false;
        if (!read_lines(profile_path, lines, exists)) return profile_unreadable;

        std::string entry = std::string(key_name) + "=" + to_hex(record);
        key_place p = find_key(lines);
        if (p.key >= 0) {
            std::string& old = lines[static_cast<std::size_t>(p.key)];
            bool crlf = !old.empty() && old.back() == '\r';  // keep the file's line ends
            old = crlf ? entry + "\r" : entry;
        } else if (p.section >= 0) {
            // After the section's last non-blank line, before any blank
            // lines that separate it from the next section.
            long at = p.section_end;
            while (at - 1 > p.section && trim(lines[static_cast<std::size_t>(at - 1)]).empty()) --at;
            lines.insert(lines.begin() + at, entry);
        } else {
            if (lines.empty())
                lines.emplace_back(profile_title);
            else if (!trim(lines.back()).empty())
                lines.emplace_back();
            lines.push_back("[" + std::string(section_name) + "]");
            lines.push_back(entry);
        }
        return write_profile(profile_path, lines, exists);
    } catch (...) {
        return profile_write_failed;
    }
}

}  // namespace zelt
