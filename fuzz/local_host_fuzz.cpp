// Fuzz target 2: the input is a whole local host, read by one run. It is a
// text of sections; each section starts with a header line
//
//   ==> PATH              a file of the tree (a description LIB/FILE.json,
//                         a member LIB/QRPGSRC/NAME.rpg, the project file
//                         zelt-host.json, ...), its bytes up to the next header
//   ==> PATH -> TARGET    a symbolic link PATH pointing at TARGET
//   ==> !PATH             the member to verify, at PATH
//
// and the text before the first header, when there is no "!" section, is
// the member to verify (PGM.rpg at the top of the tree). Paths are made
// of plain names (no "..", nothing absolute, no hidden names) and links
// point inside the tree, so a run reads nothing outside it. A project file
// is read as the user's configuration; one that names folders outside the
// tree is not run. DDS source members (QDDSSRC) are files of the tree like
// any other: once the local host reads them as descriptions, seeds with a
// QDDSSRC folder exercise them with no change here.
//
//   build-fuzz/fuzz/zelt_fuzz_host CORPUS fuzz/seeds/host
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.hpp"
#include "host/host_config.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t max_sections = 24;
constexpr std::size_t max_depth = 5;

// A relative path of plain names, or empty when `raw` is not one.
std::string plain_path(std::string_view raw) {
    while (!raw.empty() && (raw.back() == ' ' || raw.back() == '\r')) raw.remove_suffix(1);
    while (!raw.empty() && raw.front() == ' ') raw.remove_prefix(1);
    if (raw.empty() || raw.size() > 120 || raw.front() == '/') return {};
    std::string out;
    std::size_t depth = 0;
    std::size_t start = 0;
    while (start <= raw.size()) {
        std::size_t slash = raw.find('/', start);
        std::string_view part = raw.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (part.empty() || part.front() == '.') return {};
        for (char c : part) {
            bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                      c == '-' || c == '.' || c == '@' || c == '#' || c == '$';
            if (!ok) return {};
        }
        if (++depth > max_depth) return {};
        if (!out.empty()) out += '/';
        out += part;
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return out;
}

bool inside(const fs::path& path, const fs::path& root) {
    std::error_code ec;
    fs::path p = fs::weakly_canonical(path, ec);
    if (ec) return false;
    auto r = root.begin(), q = p.begin();
    for (; r != root.end(); ++r, ++q)
        if (q == p.end() || *q != *r) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path base = fs::path(zelt::fuzz::scratch_root()) / "host";
    static const fs::path tree = base / "tree";
    std::error_code ec;
    fs::remove_all(tree, ec);
    fs::create_directories(tree / ".git", ec);  // the tree is the checkout: nothing above it is looked at

    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string member_rel = "PGM.rpg";
    bool member_written = false;
    std::size_t sections = 0;
    std::size_t pos = 0;
    std::string_view leading;
    {
        std::size_t first = text.rfind("==> ", 0) == 0 ? 0 : text.find("\n==> ");
        leading = text.substr(0, first == std::string_view::npos ? text.size() : first + (first == 0 ? 0 : 1));
        pos = leading.size();
    }
    while (pos < text.size() && sections < max_sections) {
        std::size_t eol = text.find('\n', pos);
        std::string_view header = text.substr(pos + 4, (eol == std::string_view::npos ? text.size() : eol) - pos - 4);
        std::size_t body_start = eol == std::string_view::npos ? text.size() : eol + 1;
        std::size_t next = text.find("\n==> ", body_start == 0 ? 0 : body_start - 1);
        std::size_t body_end = next == std::string_view::npos ? text.size() : next + 1;
        std::string_view body = text.substr(body_start, body_end - body_start);
        pos = body_end;
        ++sections;

        bool is_member = !header.empty() && header.front() == '!';
        if (is_member) header.remove_prefix(1);
        std::size_t arrow = header.find(" -> ");
        std::string path = plain_path(header.substr(0, arrow));
        if (path.empty()) continue;
        fs::path target_path = tree / path;
        if (arrow != std::string_view::npos) {
            std::string target = plain_path(header.substr(arrow + 4));
            if (target.empty() && header.substr(arrow + 4) != ".") continue;
            fs::create_directories(target_path.parent_path(), ec);
            fs::create_symlink(target.empty() ? "." : target, target_path, ec);
            continue;
        }
        if (fs::is_directory(target_path, ec)) continue;
        zelt::fuzz::write_file(target_path.string(), body);
        if (is_member) {
            member_rel = path;
            member_written = true;
        }
    }
    if (!member_written && !zelt::fuzz::write_file((tree / member_rel).string(), leading)) return 0;

    zelt::fuzz::run_files files;
    files.member = (tree / member_rel).string();
    files.events = (base / "PGM.EVT").string();
    files.listing = (base / "PGM.LST").string();

    // The host as the front ends set it up: the tree's project file when it
    // has one, else the tree as the one library.
    zelt::host::overrides where;
    if (fs::is_regular_file(tree / "zelt-host.json", ec))
        where.project_file = (tree / "zelt-host.json").string();
    else
        where.no_project_file = true;
    zelt::host::config cfg;
    try {
        cfg = zelt::host::discover_host_config(files.member, where);
    } catch (const zelt::host::config_error&) {
        return 0;  // refused with a message naming the file and the key
    }
    const fs::path root = fs::weakly_canonical(tree, ec);
    if (!cfg.host_root.empty() && !inside(cfg.host_root, root)) return 0;
    for (const zelt::host::library_entry& lib : cfg.libraries)
        if (!lib.path.empty() && !inside(lib.path, root)) return 0;
    zelt::host::local_session session(cfg);
    // Half of the runs start as a batch's first one does, with what the
    // libraries give every session made ahead of the requests.
    if (size % 2 == 1) session.prepare_shared();

    zelt::verify_options record{};
    zelt::fuzz::listing_options(record, files.listing);
    zelt::run_outcome outcome = zelt::fuzz::verify(files, record, &session.link());
    zelt::fuzz::check_run(outcome, files, true);
    return 0;
}
