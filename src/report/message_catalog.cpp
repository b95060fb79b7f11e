#include "report/message_catalog.hpp"

#include <charconv>
#include <fstream>
#include <sstream>

#include "util/text.hpp"

namespace zelt {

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
