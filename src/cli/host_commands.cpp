#include "cli/host_commands.hpp"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <ostream>
#include <system_error>

#include "cli/help_text.hpp"
#include "host/dds_source.hpp"
#include "host/file_descriptions.hpp"
#include "host/host_config.hpp"
#include "host/host_text.hpp"
#include "host/local_host.h"
#include "util/text.hpp"

namespace zelt::cli {

namespace fs = std::filesystem;

namespace {

constexpr uint16_t file_request[4] = {1, 1, HRQ_CHECK_FILE, 1};
constexpr std::uintmax_t max_program_size = 4u * 1024u * 1024u;

std::string padded_field(const char* field, std::size_t size) {
    return std::string(trim(std::string_view(field, strnlen(field, size))));
}

bool git_above(const fs::path& folder) {
    for (fs::path dir = folder;; dir = dir.parent_path()) {
        std::error_code ec;
        if (fs::exists(dir / ".git", ec)) return true;
        if (!dir.has_parent_path() || dir.parent_path() == dir) return false;
    }
}

std::string library_name_of(const fs::path& folder) {
    std::string name = zelt::host::ascii_upper(folder.filename().string());
    for (char& c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '@' || c == '#' || c == '$' || c == '_';
        if (!ok) c = '_';
    }
    name = name.substr(0, 10);
    return name.empty() ? std::string("LOCALLIB") : name;
}

// The local host for a member of `folder`. `folder_is_checkout`: without a
// project file and without a ".git" above, the folder itself is the one
// library (rather than its parent).
std::unique_ptr<zelt::host::local_session> open_host(const host_options& options, const fs::path& folder,
                                                     bool folder_is_checkout, std::ostream& err) {
    try {
        zelt::host::config cfg = zelt::host::discover_host_config((folder / "member").string(), options.overrides);
        if (cfg.implicit && folder_is_checkout && !git_above(folder)) {
            cfg.libraries.front().path = folder.string();
            if (!options.overrides.current_library) cfg.libraries.front().name = library_name_of(folder);
        }
        return std::make_unique<zelt::host::local_session>(cfg);
    } catch (const zelt::host::config_error& e) {
        err << "zelt: " << e.what() << "\n";
    } catch (const std::bad_alloc&) {
        err << "zelt: not enough storage for the local host\n";
    }
    return nullptr;
}

fs::path absolute_folder(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path.empty() ? fs::path(".") : fs::path(path), ec);
    if (ec) p = path;
    p = p.lexically_normal();
    if (!p.has_filename() && p.has_parent_path() && p != p.root_path()) p = p.parent_path();
    return p;
}

std::vector<std::string> read_records(HrqSession* s, const std::string& request, uint16_t size, uint16_t& code) {
    std::vector<std::string> records;
    HrqHandle h{};
    code = HrqOpen(s, "", HRQ_OPEN_DESCRIPTION, HRQ_OPEN_FIELDS, request.c_str(), &h);
    if (code != HRQ_RC_OK) return records;
    std::vector<char> buffer(size);
    for (;;) {
        uint16_t length = 0;
        uint16_t rc = HrqRead(s, &h, buffer.data(), size, &length);
        if (rc != HRQ_RC_OK) {
            if (rc != HRQ_RC_END_OF_DATA) code = rc;
            break;
        }
        records.emplace_back(buffer.data(), length);
    }
    HrqClose(s, &h);
    return records;
}

// Splits LIB/FILE; the library is "*LIBL" when none is given.
void split_object(const std::string& object, std::string& library, std::string& file) {
    std::size_t slash = object.find('/');
    library = slash == std::string::npos ? "*LIBL" : trim(object.substr(0, slash));
    file = trim(slash == std::string::npos ? object : object.substr(slash + 1));
    if (library.empty()) library = "*LIBL";
}

struct used_file {
    std::string device;
    std::vector<std::string> programs;
};

// Member files that are no RPG III programs.
bool program_candidate(const fs::path& file) {
    zelt::host::member_file_name m = zelt::host::split_member_file_name(file.filename().string());
    if (m.member.empty()) return false;
    static const char* const programs[] = {"", "RPG", "RPG38", "RPT", "RPT38", "RPG36", "SQLRPG", "TXT", "SRC", "MBR"};
    return std::any_of(std::begin(programs), std::end(programs), [&](const char* e) { return m.extension == e; });
}

// The externally described files a program's F specifications name.
void scan_program(const fs::path& file, const std::string& program, std::map<std::string, used_file>& files,
                  std::vector<std::string>& order) {
    std::error_code ec;
    if (fs::file_size(file, ec) > max_program_size || ec) return;
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, 2, "**") == 0) break;  // compile-time data follows
        if (line.size() < 19) continue;
        char form = line[5];
        if ((form != 'F' && form != 'f') || line[6] == '*') continue;
        char external = line[18];
        if (external != 'E' && external != 'e') continue;
        std::string name = zelt::host::ascii_upper(trim(line.substr(6, 8)));
        if (name.empty()) continue;
        std::string device = line.size() > 39 ? zelt::host::ascii_upper(trim(line.substr(39, 7))) : std::string();
        auto [it, fresh] = files.emplace(name, used_file{});
        if (fresh) order.push_back(name);
        if (it->second.device.empty()) it->second.device = device;
        if (std::find(it->second.programs.begin(), it->second.programs.end(), program) == it->second.programs.end())
            it->second.programs.push_back(program);
    }
}

// The origin's place as LIB/FOLDER/FILE (a member), LIB/FILE.json or LIB/FOLDER.
std::string place_of(const HrqDescriptionOrigin& origin) {
    fs::path p(padded_field(origin.path, sizeof origin.path));
    std::string lib = padded_field(origin.library, sizeof origin.library);
    if (origin.kind == HRQ_ORIGIN_DDS) return lib + "/" + p.parent_path().filename().string() + "/" + p.filename().string();
    return lib + "/" + p.filename().string();
}

}  // namespace

int host_describe_command(const host_options& options, const std::string& object, std::ostream& out,
                          std::ostream& err) {
    std::string library, file;
    split_object(object, library, file);
    if (file.empty()) {
        err << "zelt: host describe: name a file, as LIB/FILE or FILE\n";
        return 2;
    }
    std::unique_ptr<zelt::host::local_session> host = open_host(options, absolute_folder("."), true, err);
    if (!host) return 2;
    HrqSession* s = host->get();

    HrqDescriptionOrigin origin{};
    std::string path = library + "/" + file;
    uint16_t code = HrqSessionDescriptionOrigin(s, path.c_str(), &origin);
    if (code != HRQ_RC_OK) {
        err << "zelt: " << path << ": " << padded_field(origin.reason, sizeof origin.reason) << "\n";
        return code == HRQ_RC_NOT_REACHABLE ? 2 : 1;
    }

    // What the verifier is told, request by request.
    HrqObjectInfo info{};
    std::string check = path + "(*)";
    code = HrqCheckObject(s, "", check.c_str(), file_request, &info, 0);
    if (code != HRQ_RC_OK) {
        err << "zelt: " << path << ": the host answers " << code << "\n";
        return 1;
    }
    std::string lib = padded_field(info.library, sizeof info.library);
    std::string name = padded_field(info.name, sizeof info.name);
    std::string qualified = lib + "/" + name;
    bool device = (info.attributes & HRQ_ATTR_DEVICE_FILE) != 0;
    bool keyed = (info.attributes & HRQ_ATTR_KEYED) != 0;

    zelt::host::file_description d;
    d.attribute = padded_field(info.attribute, sizeof info.attribute);
    d.text = padded_field(info.text, sizeof info.text);
    d.attributes = info.attributes;
    std::vector<std::string> formats =
        read_records(s, qualified + (device ? " RCDNAME(**********)" : " RCDNAME(*)"), HRQ_FORMAT_RECORD_SIZE, code);
    if (code != HRQ_RC_OK) {
        err << "zelt: " << qualified << ": the host answers " << code << " for its record formats\n";
        return 1;
    }
    for (const std::string& record : formats) {
        zelt::host::format_description f = zelt::host::decode_format_record(record);
        std::string request = qualified + " RCDNAME(" + f.name + ")";
        for (const std::string& r :
             read_records(s, request + (device ? " FLDNAME(**********)" : " FLDNAME(*)"), HRQ_FIELD_RECORD_SIZE, code))
            f.fields.push_back(zelt::host::decode_field_record(r));
        if (code != HRQ_RC_OK) {
            err << "zelt: " << qualified << ": the host answers " << code << " for the fields of " << f.name << "\n";
            return 1;
        }
        if (keyed) {
            for (const std::string& r : read_records(s, request + " FLDNAME(*) FLDTYPE(*KEY)", HRQ_KEY_RECORD_SIZE, code)) {
                uint16_t count = 0, length = 0;
                f.keys.push_back(zelt::host::decode_key_record(r, count, length));
                f.key_length = length;
            }
        }
        d.formats.push_back(std::move(f));
    }
    if (device) {
        char device_name[21];
        std::snprintf(device_name, sizeof device_name, "%-10.10s%-10.10s", name.c_str(), lib.c_str());
        HrqDeviceInfo dev{};
        if (HrqDeviceFileInfo(s, "", device_name, &dev, 0) == HRQ_RC_OK) {
            d.record_length = dev.record_length;
            d.indicators_in_record = dev.indicators_in_record;
            d.indicator_count = dev.indicators_in_record == 'Y' ? dev.indicator_count : 99;
        }
    }
    out << zelt::host::description_to_json(d);
    return 0;
}

int host_check_command(const host_options& options, const std::string& folder_arg, std::ostream& out,
                       std::ostream& err) {
    fs::path folder = absolute_folder(folder_arg);
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        err << "zelt: host check: " << (folder_arg.empty() ? "." : folder_arg) << " is not a folder\n";
        return 2;
    }
    std::unique_ptr<zelt::host::local_session> host = open_host(options, folder, false, err);
    if (!host) return 2;
    HrqSession* s = host->get();

    std::vector<fs::path> members;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
         it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code type_ec;
        if (name.empty() || name[0] == '.' || !it->is_regular_file(type_ec)) continue;
        if (program_candidate(it->path())) members.push_back(it->path());
    }
    std::sort(members.begin(), members.end());

    std::map<std::string, used_file> files;
    std::vector<std::string> order;
    for (const fs::path& m : members)
        scan_program(m, zelt::host::split_member_file_name(m.filename().string()).member, files, order);
    std::sort(order.begin(), order.end());

    out << folder.string() << ": " << members.size() << (members.size() == 1 ? " program, " : " programs, ")
        << order.size() << (order.size() == 1 ? " externally described file\n" : " externally described files\n");
    std::size_t resolved = 0, from_json = 0, from_dds = 0;
    for (const std::string& name : order) {
        const used_file& u = files[name];
        HrqDescriptionOrigin origin{};
        std::string path = "*LIBL/" + name;
        uint16_t code = HrqSessionDescriptionOrigin(s, path.c_str(), &origin);
        std::string what, where;
        if (code == HRQ_RC_OK) {
            ++resolved;
            switch (origin.kind) {
            case HRQ_ORIGIN_JSON: what = "JSON"; ++from_json; break;
            case HRQ_ORIGIN_DDS: what = "DDS"; ++from_dds; break;
            default: what = "SRC"; break;
            }
            where = place_of(origin) + " (" + padded_field(origin.attribute, sizeof origin.attribute) + ")";
        } else {
            what = "none";
            where = padded_field(origin.reason, sizeof origin.reason);
        }
        std::string programs;
        for (std::size_t i = 0; i < u.programs.size() && i < 4; ++i) programs += (i ? " " : "") + u.programs[i];
        if (u.programs.size() > 4) programs += " +" + std::to_string(u.programs.size() - 4);
        char head[64];
        std::snprintf(head, sizeof head, "  %-10s %-8s %-5s ", name.c_str(), u.device.c_str(), what.c_str());
        out << head << where << "  [" << programs << "]\n";
    }
    if (order.empty()) {
        out << "no externally described files\n";
        return 0;
    }
    out << resolved << " of " << order.size() << " files resolve (" << (resolved * 100 / order.size()) << "%): "
        << from_dds << " from DDS members, " << from_json << " from JSON descriptions\n";
    return resolved == order.size() ? 0 : 1;
}

CLI::App* add_host_commands(CLI::App& app, host_command_settings& s) {
    CLI::App* host = app.add_subcommand("host", "What the local host answers: descriptions of files and their sources.");
    host->require_subcommand(1);
    CLI::App* describe = host->add_subcommand(
        "describe", "Print what the local host answers for a file object, in the JSON description format.");
    describe->add_option("FILE", s.object, fold("the file object, as LIB/FILE or FILE (of the library list)"))
        ->required()
        ->type_name("");
    add_host_options(*describe, s.options);
    describe->footer(fold("Save the answer as LIB/FILE.json to freeze or correct the description. The local host is "
                          "found as for a member in the current folder. Exit status 0, 1 when the file has no "
                          "description, 2 when the host cannot be used.",
                          78));
    describe->callback([&s] { s.command = "describe"; });
    CLI::App* check = host->add_subcommand(
        "check", "List the externally described files a folder's programs use and whether each resolves.");
    check->add_option("FOLDER", s.folder, fold("the folder of the programs (default: the current folder)"))
        ->type_name("");
    add_host_options(*check, s.options);
    check->footer(fold("Lists the files named by F specifications with E in column 19, where the description of "
                       "each comes from (a JSON description or a DDS member) or why there is none, and the share that "
                       "resolves. The local host is found as for a member of FOLDER. Exit status 0 when every file "
                       "resolves, 1 when one does not, 2 when the folder or the host cannot be used.",
                       78));
    check->callback([&s] { s.command = "check"; });
    return host;
}

int run_host_command(const host_command_settings& s, std::ostream& out, std::ostream& err) {
    if (s.command == "describe") return host_describe_command(s.options, s.object, out, err);
    return host_check_command(s.options, s.folder.empty() ? std::string(".") : s.folder, out, err);
}

}  // namespace zelt::cli
