#include "host/host_config.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <new>
#include <system_error>

#include <nlohmann/json.hpp>

#include "host/json_tree.hpp"

#include "host/file_descriptions.hpp"
#include "host/host_session.hpp"
#include "host/user_edit_codes.hpp"

#include "host/host_text.hpp"

namespace zelt::host {

namespace fs = std::filesystem;

namespace {

using json = nlohmann::json;

constexpr std::uintmax_t max_project_file_size = 1024 * 1024;


fs::path absolute_path(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path.empty() ? fs::path(".") : fs::path(path), ec);
    if (ec) p = fs::path(path);
    return p.lexically_normal();
}

// The folder a search starts from: the member's folder (or the folder
// itself when a folder is given).
fs::path start_folder(const std::string& member_path) {
    fs::path p = absolute_path(member_path);
    std::error_code ec;
    if (!member_path.empty() && !fs::is_directory(p, ec)) p = p.parent_path();
    if (p.has_filename() == false && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
    return p;
}

std::string library_name(const std::string& raw, const std::string& where) {
    std::string name = clean_name(raw);
    if (name.empty()) throw config_error(where + ": \"" + raw + "\" cannot name a library (1 to 10 characters, no "
                                                              "path separators, not starting with a dot)");
    return ascii_upper(name);
}

// A library name made from a folder's name: upper case, characters a name
// cannot have replaced by "_", at most 10 characters.
std::string name_from_folder(const fs::path& folder) {
    std::string name = ascii_upper(folder.filename().string());
    for (char& c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' || c == '#' || c == '$' || c == '_';
        if (!ok) c = '_';
    }
    name = name.substr(0, 10);
    return name.empty() ? std::string("LOCALLIB") : name;
}

fs::path checkout_of(const std::string& member_path) {
    fs::path folder = start_folder(member_path);
    for (fs::path dir = folder;; dir = dir.parent_path()) {
        std::error_code ec;
        if (fs::exists(dir / ".git", ec)) return dir;
        if (!dir.has_parent_path() || dir.parent_path() == dir) break;
    }
    return folder.has_parent_path() && folder.parent_path() != folder ? folder.parent_path() : folder;
}

void move_to_front(std::vector<library_entry>& libraries, const std::string& name) {
    auto it = std::find_if(libraries.begin(), libraries.end(), [&](const library_entry& e) { return e.name == name; });
    library_entry entry{name, {}};
    if (it != libraries.end()) {
        entry = *it;
        libraries.erase(it);
    }
    libraries.insert(libraries.begin(), entry);
}

std::string text_value(const json& j, const char* key, const std::string& where) {
    auto it = j.find(key);
    if (it == j.end()) throw config_error(where + ": \"" + key + "\" is missing");
    const json& v = *it;
    if (!v.is_string() || v.get<std::string>().empty())
        throw config_error(where + ": \"" + key + "\" must be a non-empty text");
    return v.get<std::string>();
}

void check_system_name(const std::string& name, const std::string& where) {
    if (name.empty() || name.size() > 64 || name.find_first_of(" \t\r\n") != std::string::npos)
        throw config_error(where + ": the system name must be one word of at most 64 characters");
}

// "sort_sequence": what the job's sort sequence (*JOB) is.
std::string job_sort_sequence(const std::string& raw, const std::string& where) {
    std::string value = ascii_upper(trim(raw));
    if (value == "*HEX" || value == "*LANGIDSHR" || value == "*LANGIDUNQ") return value;
    std::size_t slash = value.find('/');
    std::string table = slash == std::string::npos ? value : value.substr(slash + 1);
    std::string lib = slash == std::string::npos ? std::string() : value.substr(0, slash);
    bool ok = !clean_name(table).empty() && table.find('/') == std::string::npos && table[0] != '*' &&
              (lib.empty() || lib == "*LIBL" || lib == "*CURLIB" || !clean_name(lib).empty());
    if (!ok)
        throw config_error(where + ": \"sort_sequence\" must be *HEX, *LANGIDSHR, *LANGIDUNQ or a sort sequence "
                                   "table NAME or LIB/NAME");
    return value;
}

// "language": the job's language identifier, three letters.
std::string language_id(const std::string& raw, const std::string& where) {
    std::string value = ascii_upper(trim(raw));
    bool ok = value.size() == 3 && std::all_of(value.begin(), value.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    if (!ok) throw config_error(where + ": \"language\" must be a language identifier of three letters (\"ENU\")");
    return value;
}

// "edit_codes": {"5": "edit word", ...}: the host's user edit codes.
void read_edit_codes(const json& codes, config& cfg, const std::string& where) {
    if (!codes.is_object()) throw config_error(where + ": \"edit_codes\" must be an object {\"5\": \"edit word\", ...}");
    for (const auto& item : codes.items()) {
        const std::string& key = item.key();
        if (key.size() != 1 || key[0] < '5' || key[0] > '9')
            throw config_error(where + ": edit_codes: \"" + key + "\" is not a user edit code (5 to 9)");
        if (!item.value().is_string())
            throw config_error(where + ": edit_codes: \"" + key + "\" must be an edit word (a text)");
        std::string word = item.value().get<std::string>();
        std::string why = check_user_edit_word(word);
        if (!why.empty()) throw config_error(where + ": edit_codes: \"" + key + "\": " + why);
        cfg.edit_codes[static_cast<std::size_t>(key[0] - '5')] = word;
    }
}

}  // namespace

std::string find_project_file(const std::string& member_path) {
    for (fs::path dir = start_folder(member_path);; dir = dir.parent_path()) {
        std::error_code ec;
        fs::path candidate = dir / project_file_name;
        if (fs::is_regular_file(candidate, ec)) return candidate.string();
        if (!dir.has_parent_path() || dir.parent_path() == dir) break;
    }
    return {};
}

config load_project_file(const std::string& path) {
    fs::path file = absolute_path(path);
    std::string where = file.string();
    std::error_code ec;
    std::uintmax_t size = fs::file_size(file, ec);
    if (ec) throw config_error(where + ": cannot be read");
    if (size > max_project_file_size) throw config_error(where + ": is larger than 1 MB");
    std::ifstream in(file, std::ios::binary);
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    if (!in && !in.eof()) throw config_error(where + ": cannot be read");
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (!json_depth_within(text, 16)) throw config_error(where + ": nested too deeply");
    json_tree tree;  // freed without taking storage
    json& j = tree.value;
    try {
        j = json::parse(text);
    } catch (const json::exception& e) {
        throw config_error(where + ": not valid JSON: " + e.what());
    }
    if (!j.is_object()) throw config_error(where + ": must hold one object {...}");
    for (const auto& item : j.items()) {
        static const char* known[] = {"host_root", "library_list", "current_library", "system_name",
                                      "ccsid", "workstation_code_page", "events_layout", "edit_codes",
                                      "sort_sequence", "language", "comment"};
        if (std::none_of(std::begin(known), std::end(known), [&](const char* k) { return item.key() == k; }))
            throw config_error(where + ": unknown key \"" + item.key() + "\"");
    }

    fs::path base = file.parent_path();
    config cfg;
    cfg.project_file = file.string();
    cfg.host_root = base.string();
    if (j.contains("host_root")) cfg.host_root = (base / text_value(j, "host_root", where)).lexically_normal().string();
    if (j.contains("library_list")) {
        const json& list = j["library_list"];
        if (!list.is_array()) throw config_error(where + ": \"library_list\" must be a list");
        for (const json& item : list) {
            library_entry entry;
            if (item.is_string()) {
                entry.name = library_name(item.get<std::string>(), where);
            } else if (item.is_object()) {
                for (const auto& kv : item.items())
                    if (kv.key() != "name" && kv.key() != "path")
                        throw config_error(where + ": unknown key \"" + kv.key() + "\" in a library");
                entry.name = library_name(text_value(item, "name", where), where);
                if (item.contains("path"))
                    entry.path = (base / text_value(item, "path", where)).lexically_normal().string();
            } else {
                throw config_error(where + ": a library is a name or {\"name\": ..., \"path\": ...}");
            }
            if (std::any_of(cfg.libraries.begin(), cfg.libraries.end(),
                            [&](const library_entry& e) { return e.name == entry.name; }))
                throw config_error(where + ": library " + entry.name + " is listed twice");
            cfg.libraries.push_back(entry);
        }
    }
    if (j.contains("current_library"))
        move_to_front(cfg.libraries, library_name(text_value(j, "current_library", where), where));
    if (j.contains("system_name")) {
        cfg.system_name = text_value(j, "system_name", where);
        check_system_name(cfg.system_name, where);
    }
    if (j.contains("ccsid")) {
        const json& v = j["ccsid"];
        if (!v.is_number_integer() || v.get<long long>() < 1 || v.get<long long>() > 65535)
            throw config_error(where + ": \"ccsid\" must be a number from 1 to 65535");
        cfg.ccsid = v.get<int>();
    }
    if (j.contains("workstation_code_page"))
        cfg.workstation_code_page = text_value(j, "workstation_code_page", where);
    if (j.contains("edit_codes")) read_edit_codes(j["edit_codes"], cfg, where);
    if (j.contains("sort_sequence")) cfg.sort_sequence = job_sort_sequence(text_value(j, "sort_sequence", where), where);
    if (j.contains("language")) cfg.language = language_id(text_value(j, "language", where), where);
    if (j.contains("events_layout")) {
        cfg.events_layout = text_value(j, "events_layout", where);
        if (cfg.events_layout != "standard" && cfg.events_layout != "fixed")
            throw config_error(where + ": \"events_layout\" must be \"standard\" or \"fixed\"");
    }
    return cfg;
}

config discover_host_config(const std::string& member_path, const overrides& options) {
    config cfg;
    std::string project;
    if (options.project_file)
        project = *options.project_file;
    else if (!options.no_project_file)
        project = find_project_file(member_path);
    if (!project.empty()) {
        cfg = load_project_file(project);
    } else {
        fs::path checkout = checkout_of(member_path);
        cfg.implicit = true;
        cfg.libraries.push_back({name_from_folder(checkout), checkout.string()});
    }

    const std::string where = "options";
    if (options.host_root) {
        cfg.host_root = absolute_path(*options.host_root).string();
        if (cfg.implicit) {
            // A host root replaces the checkout: its folders are the libraries.
            cfg.implicit = false;
            cfg.libraries.clear();
        }
    }
    if (options.library_list) {
        if (cfg.host_root.empty())
            throw config_error("a library list needs a host root (a project file or the host root option)");
        cfg.libraries.clear();
        for (const std::string& name : *options.library_list) {
            std::string lib = library_name(name, where);
            if (std::none_of(cfg.libraries.begin(), cfg.libraries.end(),
                             [&](const library_entry& e) { return e.name == lib; }))
                cfg.libraries.push_back({lib, {}});
        }
    }
    if (options.current_library) {
        std::string lib = library_name(*options.current_library, where);
        if (cfg.implicit)
            cfg.libraries.front().name = lib;  // names the checkout's library
        else
            move_to_front(cfg.libraries, lib);
    }
    if (options.system_name) {
        check_system_name(*options.system_name, where);
        cfg.system_name = *options.system_name;
    }
    if (options.ccsid) {
        if (*options.ccsid < 1 || *options.ccsid > 65535) throw config_error("the CCSID must be from 1 to 65535");
        cfg.ccsid = *options.ccsid;
    }
    if (options.workstation_code_page) {
        if (options.workstation_code_page->empty()) throw config_error("the workstation code page must be named");
        cfg.workstation_code_page = *options.workstation_code_page;
    }
    return cfg;
}

local_session::local_session(const config& cfg) {
    std::vector<HrqLibrary> libraries;
    libraries.reserve(cfg.libraries.size());
    for (const library_entry& e : cfg.libraries) libraries.push_back({e.name.c_str(), e.path.c_str()});
    HrqSessionConfig c{};
    c.host_root = cfg.host_root.c_str();
    c.libraries = libraries.data();
    c.library_count = libraries.size();
    c.system_name = cfg.system_name.c_str();
    c.ccsid = static_cast<uint16_t>(cfg.ccsid);
    c.workstation_code_page = cfg.workstation_code_page.c_str();
    for (std::size_t i = 0; i < cfg.edit_codes.size(); ++i) c.edit_codes[i] = cfg.edit_codes[i].c_str();
    c.sort_sequence = cfg.sort_sequence.c_str();
    c.language = cfg.language.c_str();
    session_ = HrqSessionOpen(&c);
    if (session_ == nullptr) throw std::bad_alloc();
    HrqLocalLink(session_, &link_);
}

local_session::~local_session() { HrqSessionClose(session_); }

void local_session::prepare_shared() const { HrqSessionPrepare(session_); }

std::string local_session::last_error() const {
    std::size_t n = HrqSessionLastError(session_, nullptr, 0);
    std::string text(n + 1, '\0');
    HrqSessionLastError(session_, text.data(), text.size());
    text.resize(n);
    return text;
}

}  // namespace zelt::host
