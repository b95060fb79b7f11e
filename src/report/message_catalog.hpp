// The message file: one text and severity per number. Loaded once and
// shared read-only by any number of runs.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zelt {

struct catalog_entry {
    int shown_number = 0;  // the number the text shows (an insert entry shows its base)
    int severity = 0;
    bool insert_entry = false;  // stored under base + 1, shows the inserts
    std::string text;           // may hold &1 to &4
};

class message_catalog {
public:
    // Parses catalog text. Problems (bad lines, duplicate numbers) are
    // collected in errors(); the good lines are kept.
    static std::shared_ptr<const message_catalog> parse(std::string_view text, std::string origin);
    static std::shared_ptr<const message_catalog> load_file(const std::string& path);

    const catalog_entry* find(int key) const;
    const std::vector<std::string>& errors() const { return errors_; }
    const std::string& origin() const { return origin_; }
    std::vector<int> keys() const;

private:
    std::unordered_map<int, catalog_entry> entries_;
    std::vector<std::string> errors_;
    std::string origin_;
};

// Replaces &1 to &4 in `text` with the four inserts.
std::string substitute_inserts(std::string_view text, const std::string_view inserts[4]);

}  // namespace zelt
