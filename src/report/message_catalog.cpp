#include "report/message_catalog.hpp"
#include "util/text.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace zelt {

namespace {

bool readable(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return static_cast<bool>(in);
}

std::string directory_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// The directory of the module (program or shared library) this code is in.
std::string module_directory() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&module_directory), &info) != 0 && info.dli_fname != nullptr &&
        info.dli_fname[0] == '/')
        return directory_of(info.dli_fname);
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n > 0) {
        buffer[n] = 0;
        return directory_of(buffer);
    }
    return ".";
}

}  // namespace

// Catalog lines:
//   NNNN  SS  text      the message issued without an insert
//   NNNN+ SS  text      the message issued with an insert: stored under NNNN+1, shows NNNN
// A text that starts with "|" keeps the blanks after it (column headings).
// '#' starts a comment line; blank lines are ignored.
std::shared_ptr<const message_catalog> message_catalog::parse(std::string_view text, std::string origin) {
    auto cat = std::make_shared<message_catalog>();
    cat->origin_ = std::move(origin);
    int line_no = 0;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        ++line_no;
        std::string_view rest = trim(line);
        if (rest.empty() || rest.front() == '#') continue;
        auto bad = [&](const char* why) {
            cat->errors_.push_back(cat->origin_ + ":" + std::to_string(line_no) + ": " + why);
        };
        int number = 0;
        auto [p, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
        if (ec != std::errc() || number < 0) {
            bad("expected a message number");
            continue;
        }
        rest.remove_prefix(static_cast<std::size_t>(p - rest.data()));
        bool insert = false;
        if (!rest.empty() && rest.front() == '+') {
            insert = true;
            rest.remove_prefix(1);
        }
        if (rest.empty() || (rest.front() != ' ' && rest.front() != '\t')) {
            bad("expected a blank after the number");
            continue;
        }
        rest = trim(rest);
        int severity = 0;
        auto [q, ec2] = std::from_chars(rest.data(), rest.data() + rest.size(), severity);
        if (ec2 != std::errc() || severity < 0 || severity > 99) {
            bad("expected a severity from 0 to 99");
            continue;
        }
        rest.remove_prefix(static_cast<std::size_t>(q - rest.data()));
        if (!rest.empty() && rest.front() != ' ' && rest.front() != '\t') {
            bad("expected a blank after the severity");
            continue;
        }
        catalog_entry entry;
        entry.shown_number = number;
        entry.severity = severity;
        entry.insert_entry = insert;
        rest = trim(rest);
        if (!rest.empty() && rest.front() == '|') rest.remove_prefix(1);  // "|" keeps leading blanks
        entry.text = std::string(rest);
        int key = insert ? number + 1 : number;
        if (!cat->entries_.emplace(key, std::move(entry)).second) {
            bad(("number " + std::to_string(key) + " is already taken").c_str());
            continue;
        }
    }
    return cat;
}

std::shared_ptr<const message_catalog> message_catalog::load_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return parse(buffer.str(), path);
}

std::string message_catalog::locate_default() {
    if (const char* env = std::getenv("ZELT_MESSAGES"); env != nullptr && *env != 0) return env;
    return locate("ZPVRLV1.MSG");
}

std::string message_catalog::locate(const std::string& name) {
    if (const char* env = std::getenv("ZELT_MESSAGES"); env != nullptr && *env != 0) {
        std::string beside = directory_of(env) + "/" + name;
        if (readable(beside)) return beside;
    }
    const std::string here = module_directory();
    const std::string candidates[] = {
        here + "/../share/zelt/" + name,
        here + "/messages/" + name,
        here + "/../messages/" + name,
        std::string(ZELT_DATADIR) + "/" + name,
        std::string(ZELT_SOURCE_MESSAGES_DIR) + "/" + name,
    };
    for (const std::string& candidate : candidates)
        if (readable(candidate)) return candidate;
    return std::string();
}

std::shared_ptr<const message_catalog> message_catalog::load_default() {
    std::string path = locate_default();
    if (path.empty()) return nullptr;
    return load_file(path);
}

const catalog_entry* message_catalog::find(int key) const {
    auto it = entries_.find(key);
    return it == entries_.end() ? nullptr : &it->second;
}

std::vector<int> message_catalog::keys() const {
    std::vector<int> out;
    out.reserve(entries_.size());
    for (const auto& [key, entry] : entries_) out.push_back(key);
    return out;
}

std::string substitute_inserts(std::string_view text, const std::string_view inserts[4]) {
    std::string out;
    out.reserve(text.size() + 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '4') {
            out.append(inserts[text[i + 1] - '1']);
            ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

}  // namespace zelt
