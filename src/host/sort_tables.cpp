#include "host/sort_tables.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <vector>

#include "host/code_translation.hpp"
#include "host/file_descriptions.hpp"
#include "host/host_text.hpp"

namespace zelt::host {

namespace {

using json = nlohmann::json;

constexpr std::uintmax_t max_table_size = 1024u * 1024u;

// Characters of a UTF-8 text (bytes that do not continue a character).
std::size_t characters_in(std::string_view utf8) {
    std::size_t n = 0;
    for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
    return n;
}

std::string hex_byte(unsigned value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    return std::string{digits[(value >> 4) & 15], digits[value & 15]};
}

}  // namespace

std::array<uint8_t, 256> hexadecimal_weights() {
    std::array<uint8_t, 256> w{};
    for (std::size_t i = 0; i < w.size(); ++i) w[i] = static_cast<uint8_t>(i);
    return w;
}

std::optional<sort_table> parse_sort_table(std::string_view json_text, uint16_t ccsid, const std::string& where,
                                           std::string& error) {
    auto fail = [&](const std::string& why) -> std::optional<sort_table> {
        error = where + ": " + why;
        return std::nullopt;
    };
    if (!json_depth_within(json_text, 8)) return fail("nested too deeply");
    json j;
    try {
        j = json::parse(json_text);
    } catch (const json::exception& e) {
        return fail(std::string("not valid JSON: ") + e.what());
    }
    if (!j.is_object()) return fail("must hold one object {...}");
    for (const auto& item : j.items()) {
        static constexpr std::string_view known[] = {"text", "language", "weights", "order", "comment"};
        bool ok = false;
        for (std::string_view k : known) ok = ok || item.key() == k;
        if (!ok) return fail("unknown key \"" + item.key() + "\"");
    }
    sort_table table;
    if (j.contains("text")) {
        if (!j["text"].is_string()) return fail("\"text\" must be a text");
        table.text = j["text"].get<std::string>();
    }
    if (j.contains("language")) {
        const json& v = j["language"];
        std::string lang = v.is_string() ? ascii_upper(v.get<std::string>()) : std::string();
        bool letters = lang.size() == 3;
        for (char c : lang) letters = letters && c >= 'A' && c <= 'Z';
        if (!letters) return fail("\"language\" must be a language identifier of three letters (\"ENU\")");
        table.language = lang;
    }
    if (j.contains("weights")) {
        const json& v = j["weights"];
        std::string kind = v.is_string() ? v.get<std::string>() : std::string();
        if (kind != "shared" && kind != "unique") return fail("\"weights\" must be \"shared\" or \"unique\"");
        table.unique = kind == "unique";
    }
    if (!j.contains("order")) return fail("\"order\" is missing (the characters from the lowest to the highest)");
    const json& order = j["order"];
    if (!order.is_array()) return fail("\"order\" must be a list of texts");

    std::string conversion_error;
    std::unique_ptr<code_translator> to_host = code_translator::make("UTF-8", ccsid, conversion_error);
    if (!to_host) return fail(conversion_error);

    // Which group (0-based) each host character is named in; -1 for none.
    std::array<int, 256> group_of;
    group_of.fill(-1);
    std::size_t groups = 0;
    for (std::size_t g = 0; g < order.size(); ++g) {
        const std::string at = "order[" + std::to_string(g) + "]";
        if (!order[g].is_string()) return fail(at + " must be a text");
        std::string chars = order[g].get<std::string>();
        std::size_t count = characters_in(chars);
        if (count == 0) return fail(at + " is empty");
        if (table.unique && count > 1)
            return fail(at + " names " + std::to_string(count) +
                        " characters: in a table of unique weights every text names one");
        std::string host(chars.size(), '\0');
        std::size_t produced = 0;
        if (!to_host->translate(0, chars.data(), chars.size(), host.data(), host.size(), produced) || produced != count)
            return fail(at + " \"" + chars + "\" holds a character that code page " + host_code_page_name(ccsid) +
                        " does not have (or text that is not UTF-8)");
        for (std::size_t i = 0; i < produced; ++i) {
            auto code = static_cast<unsigned char>(host[i]);
            if (group_of[code] >= 0)
                return fail(at + " names the character x'" + hex_byte(code) + "' that order[" +
                            std::to_string(group_of[code]) + "] named already");
            group_of[code] = static_cast<int>(g);
        }
        ++groups;
    }

    // Characters the table does not name come first, in hexadecimal order;
    // then each text of the list, lowest first, one weight per text.
    unsigned next = 0;
    for (int code = 0; code < 256; ++code)
        if (group_of[static_cast<std::size_t>(code)] < 0) table.weights[static_cast<std::size_t>(code)] = static_cast<uint8_t>(next++);
    for (std::size_t g = 0; g < groups; ++g) {
        for (int code = 0; code < 256; ++code)
            if (group_of[static_cast<std::size_t>(code)] == static_cast<int>(g))
                table.weights[static_cast<std::size_t>(code)] = static_cast<uint8_t>(next);
        ++next;
    }
    return table;
}

std::optional<sort_table> read_sort_table(const std::filesystem::path& file, uint16_t ccsid, const std::string& where,
                                          std::string& error) {
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) {
        error = where + ": cannot be read";
        return std::nullopt;
    }
    if (size > max_table_size) {
        error = where + ": is larger than 1 MB";
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) {
        error = where + ": cannot be read";
        return std::nullopt;
    }
    return parse_sort_table(text.str(), ccsid, where, error);
}

}  // namespace zelt::host
