// Sort sequence tables of the local host: files "<NAME>.srtseq.json" in a
// library that give the order of the host's characters (see
// docs/local-host.md). A table may also be the shared-weight or the
// unique-weight table of a language.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zelt::host {

// The file name of a table ends so, compared in upper case.
inline constexpr std::string_view sort_table_suffix = ".SRTSEQ.JSON";

struct sort_table {
    std::string text;          // the table's description
    std::string language;      // the language it serves (3 letters), or empty
    bool unique = false;       // every character has a weight of its own
    std::array<uint8_t, 256> weights{};  // by host character code
};

// The hexadecimal order: every character weighs its own code.
std::array<uint8_t, 256> hexadecimal_weights();

// Makes a table from its JSON text for a host of code page `ccsid`; empty,
// with the reason in `error` (beginning with `where`), when the text is no
// usable table.
std::optional<sort_table> parse_sort_table(std::string_view json_text, uint16_t ccsid, const std::string& where,
                                           std::string& error);
// The same from a file.
std::optional<sort_table> read_sort_table(const std::filesystem::path& file, uint16_t ccsid, const std::string& where,
                                          std::string& error);

}  // namespace zelt::host
