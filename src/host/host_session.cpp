#include "host/host_session.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <set>
#include <system_error>

#include "host/code_translation.hpp"

#include "host/folder_index.hpp"
#include "host/host_text.hpp"
#include "host/process_cache.hpp"
#include "host/sort_tables.hpp"

namespace zelt::host {

namespace fs = std::filesystem;

namespace {

constexpr const char* default_system_name = "ZELTHOST";
constexpr const char* default_workstation_code_page = "ISO-8859-1";
constexpr uint16_t cache_bit_mask = HRQ_CACHE_LOCAL | HRQ_CACHE_REFRESH;

static_assert(sizeof(HrqMemberInfo) == 100, "the member information block is 100 bytes");


void put_padded(char* field, std::size_t size, std::string_view text) {
    for (std::size_t i = 0; i < size; ++i) field[i] = i < text.size() ? text[i] : ' ';
}

bool is_library_list(std::string_view name) {
    std::string u = ascii_upper(trim(name));
    return u.empty() || u == "*LIBL" || u == "*ALLLIBL";
}

// True when `path` lies in one of `places` (resolved folders).
bool within(const std::string& path, const std::vector<std::string>& places) {
    for (const std::string& place : places)
        if (path == place || (path.size() > place.size() && path.compare(0, place.size(), place) == 0 &&
                              (place.back() == '/' || path[place.size()] == '/')))
            return true;
    return false;
}

// A link may be followed when what it leads to lies in one of `places`.
bool link_allowed(const fs::path& link, const std::vector<std::string>& places) {
    std::unique_ptr<char, void (*)(void*)> target(::realpath(link.c_str(), nullptr), &std::free);
    return target != nullptr && within(target.get(), places);
}

// The absolute and lexically normal form of a path; a path that already
// is one (as the paths built from the host root and folder listings are)
// comes back as it is, without taking it apart.
std::string absolute_normal(const fs::path& p) {
    const std::string& text = p.native();
    bool plain = !text.empty() && text.front() == '/' && text.back() != '/';
    for (std::size_t i = 0; plain && i < text.size(); ++i) {
        if (text[i] != '/') continue;
        std::string_view rest = std::string_view(text).substr(i + 1);
        if (rest.empty() || rest.front() == '/' || rest == "." || rest == ".." || rest.starts_with("./") ||
            rest.starts_with("../"))
            plain = false;
    }
    if (plain) return text;
    std::error_code ec;
    std::string full = fs::absolute(p, ec).lexically_normal().string();
    return ec ? p.string() : full;
}

// A folder as the system resolves it (links and ".." gone).
std::string resolved_path(const fs::path& p) {
    std::unique_ptr<char, void (*)(void*)> real(::realpath(p.c_str(), nullptr), &std::free);
    std::error_code ec;
    return real != nullptr ? std::string(real.get()) : fs::absolute(p, ec).lexically_normal().string();
}

// The entries of `dir` whose names, compared in upper case, `accept`; in
// name order, so that a tree with two spellings of one name answers the
// same way every time. Hidden entries are never looked at. The listing
// comes from the process's folder index. A symbolic link counts as what it
// points at when that lies inside one of the places the configuration
// names (`allowed`: the host root, the library folders); one that leads
// elsewhere, or nowhere (a loop), is not there.
template <typename Accept>
std::vector<fs::path> entries(const fs::path& dir, const std::vector<std::string>& allowed, bool want_directory,
                              Accept accept) {
    std::vector<fs::path> found;
    std::shared_ptr<const folder_listing> listing = list_folder(dir.string());
    for (const folder_entry& e : listing->entries) {
        if (want_directory ? !e.directory : !e.regular) continue;
        // The name first: a source file of thousands of members is looked
        // through at every request.
        if (!accept(e.upper, e.name)) continue;
        fs::path path = dir / e.name;
        if (e.link && !link_allowed(path, allowed)) continue;
        found.push_back(std::move(path));
    }
    return found;
}

// Calls `take` with the name of each folder (or each regular file) in
// `dir`, in name order, without hidden ones: the quick listing the member
// index is built from. A link counts only when it leads to a place inside
// `within_folder`.
template <class Take>
void each_name_in(const fs::path& dir, bool want_directory, const fs::path& within_folder, Take take) {
    std::shared_ptr<const folder_listing> listing = list_folder(dir.string());
    std::vector<std::string> allowed;
    for (const folder_entry& e : listing->entries) {
        if (want_directory ? !e.directory : !e.regular) continue;
        if (e.link) {
            if (allowed.empty()) allowed.push_back(resolved_path(within_folder));
            if (!link_allowed(dir / e.name, allowed)) continue;
        }
        take(e.name);
    }
}

// The same names, as a list.
std::vector<std::string> names_in(const fs::path& dir, bool want_directory, const fs::path& within_folder) {
    std::vector<std::string> names;
    each_name_in(dir, want_directory, within_folder, [&](std::string_view name) { names.emplace_back(name); });
    return names;
}

std::optional<fs::path> find_folder(const fs::path& dir, const std::vector<std::string>& allowed,
                                    const std::string& name) {
    std::string want = ascii_upper(name);
    auto found = entries(dir, allowed, true, [&](std::string_view u, std::string_view) { return u == want; });
    if (found.empty()) return std::nullopt;
    return found.front();
}

std::optional<fs::path> find_description_file(const fs::path& dir, const std::vector<std::string>& allowed,
                                              const std::string& file) {
    std::string want = ascii_upper(file) + ".JSON";
    auto found = entries(dir, allowed, false, [&](std::string_view u, std::string_view) { return u == want; });
    if (found.empty()) return std::nullopt;
    return found.front();
}

// A member is a file named like the member, with or without an extension;
// a file of exactly that name comes before the ones with extensions.
std::optional<member_match> find_member_file(const fs::path& dir, const std::vector<std::string>& allowed,
                                             const std::string& member) {
    std::string want = ascii_upper(member);
    auto exact = entries(dir, allowed, false, [&](std::string_view u, std::string_view) { return u == want; });
    auto stems = entries(dir, allowed, false, [&](std::string_view u, std::string_view) {
        std::size_t dot = u.rfind('.');
        return u != want && dot != std::string::npos && dot > 0 && u.substr(0, dot) == want;
    });
    if (exact.empty() && stems.empty()) return std::nullopt;
    member_match m;
    m.ambiguous = exact.size() + stems.size() > 1;
    if (!exact.empty()) {
        m.path = exact.front();
    } else {
        m.path = stems.front();
        std::string name = m.path.filename().string();
        m.type = ascii_upper(name.substr(name.rfind('.') + 1)).substr(0, 10);
    }
    return m;
}

struct parsed_path {
    std::string library;
    std::string file;
    std::string member;
    bool has_file = false;
    bool has_member = false;
};

// LIB, LIB/FILE, LIB/FILE(MEMBER), FILE(MEMBER). False for a text that is
// not of these forms.
bool parse_object_path(std::string_view text, parsed_path& out) {
    std::size_t paren = text.find('(');
    std::string_view head = text.substr(0, paren);
    if (paren != std::string_view::npos) {
        if (text.size() < paren + 2 || text.back() != ')') return false;
        out.member = std::string(text.substr(paren + 1, text.size() - paren - 2));
        out.has_member = true;
    }
    std::size_t slash = head.find('/');
    if (slash == std::string_view::npos) {
        if (!out.has_member) {
            out.library = std::string(head);  // a library alone
            return true;
        }
        out.file = std::string(head);
    } else {
        out.library = std::string(head.substr(0, slash));
        out.file = std::string(head.substr(slash + 1));
    }
    out.has_file = true;
    return true;
}

bool all_stars(std::string_view text) {
    return !text.empty() && text.find_first_not_of('*') == std::string_view::npos;
}

// The keywords an open request may give, each NAME(VALUE), separated by
// blanks; the values point into the request's text.
struct open_keywords {
    std::optional<std::string_view> format, field, field_type;  // RCDNAME, FLDNAME, FLDTYPE
};

// False for text that is not such keywords, or names another keyword.
bool parse_keywords(std::string_view text, open_keywords& out) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t open = text.find('(', i);
        if (open == std::string_view::npos) return false;
        std::size_t close = text.find(')', open);
        if (close == std::string_view::npos) return false;
        std::string key = ascii_upper(text.substr(i, open - i));
        std::string_view value = trim(text.substr(open + 1, close - open - 1));
        if (key == "RCDNAME")
            out.format = value;
        else if (key == "FLDNAME")
            out.field = value;
        else if (key == "FLDTYPE")
            out.field_type = value;
        else
            return false;
        i = close + 1;
    }
    return true;
}

}  // namespace

std::string clean_name(std::string_view raw) {
    std::string name(trim(raw));
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"') name = name.substr(1, name.size() - 2);
    if (name.empty() || name.size() > 10 || name[0] == '.') return {};
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || u < 0x20 || u == 0x7f) return {};
    }
    return name;
}

// One open request: the records of a description, or a member read line by
// line from its file.
struct session::open_request {
    // The records of the answer side by side, each ending where `ends` says.
    std::string bytes;
    std::vector<uint32_t> ends;
    std::size_t position = 0;

    // Room for `count` field or key records.
    void reserve_records(std::size_t count) {
        bytes.reserve(count * field_record_size);
        ends.reserve(count);
    }
    void add_format(const format_description& f) {
        append_format_record(bytes, f);
        end_record();
    }
    void add_field(const field_description& f) {
        append_field_record(bytes, f);
        end_record();
    }
    void add_key(const key_description& k, const format_description& f) {
        append_key_record(bytes, k, f);
        end_record();
    }
    void end_record() { ends.push_back(static_cast<uint32_t>(bytes.size())); }
    std::string_view record(std::size_t i) const {
        std::size_t from = i == 0 ? 0 : ends[i - 1];
        return std::string_view(bytes).substr(from, ends[i] - from);
    }
    std::FILE* member = nullptr;

    ~open_request() {
        if (member != nullptr) std::fclose(member);
    }

    // The next line of the member; lines end at LF, CR LF or a lone CR.
    // Bytes beyond `size` are passed over. The stream is this request's
    // alone (and the session's lock is held): read without locking it.
    uint16_t read_line(unsigned char* buffer, uint16_t size, uint16_t& length) {
        length = 0;
        bool any = false;
        for (;;) {
            int c = getc_unlocked(member);
            if (c == EOF) {
                if (std::ferror(member)) return HRQ_RC_CONNECTION_LOST;
                return any ? HRQ_RC_OK : HRQ_RC_END_OF_DATA;
            }
            any = true;
            if (c == '\n') return HRQ_RC_OK;
            if (c == '\r') {
                int next = getc_unlocked(member);
                if (next != '\n' && next != EOF) std::ungetc(next, member);
                return HRQ_RC_OK;
            }
            if (length < size) buffer[length++] = static_cast<unsigned char>(c);
        }
    }
};

session::session(const HrqSessionConfig& config) {
    for (std::size_t i = 0; i < edit_codes_.size(); ++i)
        if (config.edit_codes[i] != nullptr) edit_codes_[i] = config.edit_codes[i];
    if (config.host_root != nullptr && config.host_root[0] != '\0') {
        has_root_ = true;
        root_ = config.host_root;
    }
    for (std::size_t i = 0; i < config.library_count && config.libraries != nullptr; ++i) {
        const HrqLibrary& lib = config.libraries[i];
        if (lib.name == nullptr) continue;
        fs::path path = lib.path != nullptr && lib.path[0] != '\0' ? fs::path(lib.path) : fs::path();
        libraries_.emplace_back(ascii_upper(trim(lib.name)).substr(0, 10), path);
    }
    // The places the configuration names: links inside the tree may lead
    // anywhere within them, and nowhere else.
    if (has_root_) allowed_.push_back(resolved_path(root_));
    for (const auto& [name, path] : libraries_)
        if (!path.empty()) allowed_.push_back(resolved_path(path));
    system_name_ = config.system_name != nullptr && config.system_name[0] != '\0' ? config.system_name
                                                                                   : default_system_name;
    ccsid_ = config.ccsid != 0 ? config.ccsid : 37;
    if (config.sort_sequence != nullptr && config.sort_sequence[0] != '\0')
        job_sort_sequence_ = ascii_upper(trim(config.sort_sequence));
    if (config.language != nullptr && config.language[0] != '\0') job_language_ = ascii_upper(trim(config.language));
    workstation_code_page_ = config.workstation_code_page != nullptr && config.workstation_code_page[0] != '\0'
                                 ? config.workstation_code_page
                                 : default_workstation_code_page;
    // References in DDS members resolve through the library list: a member
    // compiled for one configuration is not the answer for another.
    library_signature_ = has_root_ ? root_.string() : std::string();
    for (const auto& [name, path] : libraries_) library_signature_ += "\n" + name + "=" + path.string();
}

session::~session() = default;

void session::note_request(uint16_t cache_bits) {
    last_cache_bits_ = cache_bits & cache_bit_mask;
    ++requests_;
}

void session::note_error(std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    last_error_ = std::move(text);
}

uint16_t session::last_cache_bits() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_cache_bits_;
}

uint16_t session::prepare_shared() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (uint16_t code = reachable(); code != 0) return code;
    for (const library_ref& lib : library_list()) shared_index_of(lib);
    return HRQ_RC_OK;
}

uint32_t session::request_count() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::string session::last_error() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_error_;
}

uint16_t session::reachable() const {
    // Once the root could be read, the session (which serves one run, and
    // trusts its folder listings as long) takes it as there.
    if (!has_root_ || root_reached_) return HRQ_RC_OK;
    DIR* d = ::opendir(root_.c_str());
    if (d == nullptr) return HRQ_RC_NOT_REACHABLE;
    ::closedir(d);
    root_reached_ = true;
    return HRQ_RC_OK;
}

bool session::folder_there(const fs::path& path) const {
    // Looked at once per session, as its folder listings are.
    auto it = folders_there_.find(path.string());
    if (it != folders_there_.end()) return it->second;
    std::error_code ec;
    bool there = fs::is_directory(path, ec);
    folders_there_.emplace(path.string(), there);
    return there;
}

const std::vector<library_ref>& session::library_list() const {
    // Taken once per session: it serves one run, and trusts its folder
    // listings as long (the list is asked for at nearly every request).
    if (!library_list_taken_) {
        library_list_ = list_libraries();
        library_list_taken_ = true;
    }
    return library_list_;
}

const std::vector<library_ref>* session::libraries_for(std::string_view library, std::vector<library_ref>& one) const {
    if (is_library_list(library)) return &library_list();
    auto found = find_library(library);
    if (!found) return nullptr;
    one.push_back(std::move(*found));
    return &one;
}

std::vector<library_ref> session::list_libraries() const {
    std::vector<library_ref> list;
    if (!libraries_.empty()) {
        for (const auto& [name, path] : libraries_) {
            std::error_code ec;
            if (!path.empty()) {
                if (fs::is_directory(path, ec)) list.push_back({name, path});
            } else if (has_root_) {
                if (auto folder = find_folder(root_, allowed_, name)) list.push_back({name, *folder});
            }
        }
        return list;
    }
    if (!has_root_) return list;
    // Without a list, every library folder of the root, in name order.
    for (const fs::path& folder : entries(root_, allowed_, true, [](std::string_view u, std::string_view) {
             return !clean_name(u).empty();
         }))
        list.push_back({ascii_upper(folder.filename().string()), folder});
    return list;
}

std::optional<library_ref> session::find_library(std::string_view raw) const {
    std::string u = ascii_upper(trim(raw));
    if (u == "*CURLIB") {
        const std::vector<library_ref>& list = library_list();
        if (list.empty()) return std::nullopt;
        return list.front();
    }
    std::string name = clean_name(raw);
    if (name.empty()) return std::nullopt;
    std::string want = ascii_upper(name);
    for (const auto& [lib_name, path] : libraries_) {
        if (lib_name != want) continue;
        if (!path.empty()) {
            if (folder_there(path)) return library_ref{lib_name, path};
            return std::nullopt;
        }
        break;  // a listed name without a folder of its own lives under the root
    }
    if (!has_root_) return std::nullopt;
    if (auto folder = find_folder(root_, allowed_, name)) return library_ref{want, *folder};
    return std::nullopt;
}

uint16_t session::locate_file(std::string_view library, std::string_view file, library_ref& lib,
                              fs::path& description, fs::path& source_dir) const {
    std::string name = clean_name(file);
    if (name.empty()) return HRQ_RC_OBJECT_NOT_FOUND;
    std::vector<library_ref> one;
    const std::vector<library_ref>* libs = libraries_for(library, one);
    if (libs == nullptr) return HRQ_RC_LIBRARY_NOT_FOUND;
    for (const library_ref& candidate : *libs) {
        auto desc = find_description_file(candidate.path, allowed_, name);
        auto folder = find_folder(candidate.path, allowed_, name);
        if (desc || folder) {
            lib = candidate;
            description = desc ? *desc : fs::path();
            source_dir = folder ? *folder : fs::path();
            return HRQ_RC_OK;
        }
    }
    return HRQ_RC_OBJECT_NOT_FOUND;
}

uint16_t session::locate_member(std::string_view library, std::string_view file, std::string_view member,
                                library_ref& lib, member_match& match) const {
    std::string file_name = clean_name(file);
    if (file_name.empty()) return HRQ_RC_OBJECT_NOT_FOUND;
    std::string member_name = clean_name(member);
    if (member_name.empty()) return HRQ_RC_MEMBER_NOT_FOUND;

    // "*ALLLIBL" looks for the member in every library's file of that name;
    // "*LIBL" (and a named library) stops at the first library with the file.
    bool every_library = ascii_upper(trim(library)) == "*ALLLIBL";
    std::vector<library_ref> one;
    const std::vector<library_ref>* libs = libraries_for(library, one);
    if (libs == nullptr) return HRQ_RC_LIBRARY_NOT_FOUND;
    uint16_t answer = HRQ_RC_OBJECT_NOT_FOUND;
    for (const library_ref& candidate : *libs) {
        auto folder = find_folder(candidate.path, allowed_, file_name);
        if (!folder) {
            if (find_description_file(candidate.path, allowed_, file_name)) {
                // A file that is no source file holds no members.
                if (!every_library) return HRQ_RC_WRONG_OBJECT_TYPE;
                if (answer == HRQ_RC_OBJECT_NOT_FOUND) answer = HRQ_RC_WRONG_OBJECT_TYPE;
            }
            continue;
        }
        if (auto m = find_member_file(*folder, allowed_, member_name)) {
            lib = candidate;
            match = *m;
            return HRQ_RC_OK;
        }
        if (!every_library) return HRQ_RC_MEMBER_NOT_FOUND;
        answer = HRQ_RC_MEMBER_NOT_FOUND;
    }
    return answer;
}

uint16_t session::describe(std::string_view library, std::string_view file, std::string& library_name,
                           std::shared_ptr<const file_description>& out) {
    // Most requests ask for a file asked for before: the answer is taken
    // from where it is kept, not copied.
    described found;
    std::string why;
    const described* answer = nullptr;
    uint16_t code = lookup_description(library, file, found, why, answer);
    if (!why.empty()) last_error_ = why;
    if (code != HRQ_RC_OK) return code;
    library_name = answer->library.name;
    out = answer->description;
    return HRQ_RC_OK;
}

uint16_t session::lookup_description(std::string_view library, std::string_view file, described& scratch,
                                     std::string& why, const described*& answer) {
    answer = &scratch;
    // A compile under way notes every file it consults: its lookups take
    // the long way.
    if (!compiling_.empty()) return locate_description(library, file, scratch, why);
    std::string key;
    key.reserve(library.size() + 1 + file.size());
    key.append(library).append(1, '\n').append(file);
    if (auto it = found_.find(key); it != found_.end() && unchanged(it->second.dependencies)) {
        answer = &it->second;
        return HRQ_RC_OK;
    }
    uint16_t code = locate_description(library, file, scratch, why);
    if (code == HRQ_RC_OK && (scratch.origin == HRQ_ORIGIN_SOURCE_FILE || !scratch.dependencies.empty())) {
        // Kept for the requests after this one, and the answer from there.
        described& kept = found_[key];
        kept = std::move(scratch);
        answer = &kept;
    } else {
        found_.erase(key);
    }
    return code;
}

uint16_t session::find_description(std::string_view library, std::string_view file, described& out,
                                   std::string& why) {
    const described* answer = nullptr;
    uint16_t code = lookup_description(library, file, out, why, answer);
    if (code == HRQ_RC_OK && answer != &out) {
        // Only a compile reads the files an answer was made from.
        out.description = answer->description;
        out.library = answer->library;
        out.origin = answer->origin;
        out.path = answer->path;
        out.dependencies.clear();
    }
    return code;
}

uint16_t session::locate_description(std::string_view library, std::string_view file, described& out,
                                     std::string& why) {
    fs::path description;
    fs::path source_dir;
    uint16_t code = locate_file(library, file, out.library, description, source_dir);
    if (code == HRQ_RC_OK) {
        if (description.empty()) {
            out.description = std::make_shared<const file_description>(source_file_description(clean_name(file)));
            out.origin = HRQ_ORIGIN_SOURCE_FILE;
            out.path = source_dir;
            return HRQ_RC_OK;
        }
        std::optional<file_stamp> stamp = stamp_of(description);
        if (stamp && !compiling_.empty()) consulted_.push_back({description.string(), *stamp});
        // A description file is read once while it stays unchanged: the
        // members of a library ask for the same files again and again.
        std::string key = "json\n" + description.string();
        std::vector<file_dependency> unused;
        if (auto cached = stamp ? cached_description(key, *stamp, unused) : nullptr) {
            out.description = std::move(cached);
        } else {
            try {
                out.description = std::make_shared<const file_description>(load_description(description));
            } catch (const description_error& e) {
                why = e.what();
                return HRQ_RC_BAD_DESCRIPTION;
            }
            if (stamp) cache_description(key, *stamp, {}, out.description);
        }
        out.origin = HRQ_ORIGIN_JSON;
        out.path = description;
        if (stamp) out.dependencies.push_back({description.string(), *stamp});
        return HRQ_RC_OK;
    }
    if (code != HRQ_RC_OBJECT_NOT_FOUND) return code;

    // No library of the list has a description or a source file of that
    // name: a DDS member in one of their source files.
    const dds_candidate* member = nullptr;
    dds_kind kind = dds_kind::physical;
    code = find_dds_member(library, file, out.library, member, kind);
    if (code != HRQ_RC_OK) return code;
    // The member stays where it is while compiling looks at other
    // libraries: the session keeps each index it took, and an index never
    // changes once made.
    return compile_member(*member, kind, out, why);
}

namespace {

bool index_current(const std::vector<std::pair<fs::path, std::optional<file_stamp>>>& folders) {
    for (const auto& [folder, stamp] : folders)
        if (stamp_of(folder) != stamp) return false;
    return true;
}

}  // namespace

std::shared_ptr<const session::member_index> session::shared_index_of(const library_ref& lib) {
    static std::mutex lock;
    static std::condition_variable built;  // an index being made is done (with lock)
    static process_cache<std::map<std::string, std::shared_ptr<const member_index>>> cached;
    static process_cache<std::set<std::string>> being_made;
    auto& indexes = cached.get();
    auto& making = being_made.get();
    std::string key = lib.name + '\n' + lib.path.string();
    auto known_now = [&]() -> std::shared_ptr<const member_index> {
        auto it = indexes.find(key);
        return it != indexes.end() ? it->second : nullptr;
    };
    std::shared_ptr<const member_index> known;
    {
        std::lock_guard<std::mutex> hold(lock);
        known = known_now();
    }
    // Its folders are looked at outside the lock: the runs of a batch ask
    // at the same time.
    if (known != nullptr && index_current(known->folders)) return known;
    {
        // Another run made the index since it was looked up, or is making
        // it now: this one (waits for it and) takes it when its folders are
        // still as it finds them.
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            std::shared_ptr<const member_index> made = known_now();
            if (made != nullptr && made != known) {
                hold.unlock();
                if (index_current(made->folders)) return made;
                known = made;
                hold.lock();
                continue;
            }
            if (making.count(key) == 0) break;
            built.wait(hold, [&] { return making.count(key) == 0; });
        }
        making.insert(key);
    }
    struct made_guard {
        std::set<std::string>& making;
        const std::string& key;
        ~made_guard() {
            {
                std::lock_guard<std::mutex> hold(lock);
                making.erase(key);
            }
            built.notify_all();
        }
    } guard{making, key};
    note_member_index_made();
    auto index = std::make_shared<member_index>();
    index->folders.emplace_back(lib.path, stamp_of(lib.path));
    for (const std::string& folder_name : names_in(lib.path, true, lib.path)) {
        fs::path folder = lib.path / folder_name;
        index->folders.emplace_back(folder, stamp_of(folder));
        std::string folder_path = folder.string();
        if (!folder_path.empty() && folder_path.back() != '/') folder_path.push_back('/');
        each_name_in(folder, false, lib.path, [&](std::string_view file_name) {
            // The type from the extension first: most files of a library
            // are members of other kinds, passed over at once.
            member_type type = classify_member_type(member_file_extension(file_name));
            if (type.verdict == member_type_verdict::other) return;
            member_file_name m = split_member_file_name(file_name);
            if (m.member.empty()) return;
            dds_candidate c;
            c.path.reserve(folder_path.size() + file_name.size());
            c.path.append(folder_path).append(file_name);
            c.where.append(lib.name).append("/").append(folder_name).append("/").append(file_name);
            c.text = std::move(m.text);
            c.type = type;
            index->members[m.member].push_back(std::move(c));
        });
    }
    // Members of a DDS source type come before those whose content must tell.
    for (auto& [name, candidates] : index->members)
        if (candidates.size() > 1)
            std::stable_sort(candidates.begin(), candidates.end(), [](const dds_candidate& a, const dds_candidate& b) {
                return (a.type.verdict == member_type_verdict::dds) > (b.type.verdict == member_type_verdict::dds);
            });
    std::lock_guard<std::mutex> hold(lock);
    if (indexes.size() > 4096) indexes.clear();  // bounded: far more libraries than a library list holds
    indexes[key] = index;
    return index;
}

const session::member_index& session::index_of(const library_ref& lib) {
    // A session serves one run: the index it took is not checked again.
    std::string key = lib.name + '\n' + lib.path.string();
    auto it = indexes_.find(key);
    if (it != indexes_.end()) return *it->second;
    std::shared_ptr<const member_index> index = shared_index_of(lib);
    return *(indexes_[key] = std::move(index));
}

std::optional<dds_kind> session::kind_of(const dds_candidate& candidate) {
    if (candidate.type.verdict == member_type_verdict::dds) return candidate.type.kind;
    std::optional<file_stamp> stamp = stamp_of(candidate.path.c_str());
    if (!stamp) return std::nullopt;
    const std::string& key = candidate.path;
    auto known = sniffed_.find(key);
    if (known != sniffed_.end() && known->second.first == *stamp) return known->second.second;
    // The first part of the member tells whether it is DDS and of which kind.
    std::string head(64 * 1024, '\0');
    std::size_t n = 0;
    if (std::FILE* f = std::fopen(candidate.path.c_str(), "rb")) {
        n = std::fread(head.data(), 1, head.size(), f);
        std::fclose(f);
    }
    head.resize(n);
    std::optional<dds_kind> kind = sniff_dds_kind(head);
    sniffed_[key] = {*stamp, kind};
    return kind;
}

uint16_t session::find_dds_member(std::string_view library, std::string_view file, library_ref& lib,
                                  const dds_candidate*& member, dds_kind& kind) {
    std::string name = ascii_upper(clean_name(file));
    if (name.empty()) return HRQ_RC_OBJECT_NOT_FOUND;
    std::vector<library_ref> one;
    const std::vector<library_ref>* libs = libraries_for(library, one);
    if (libs == nullptr) return HRQ_RC_LIBRARY_NOT_FOUND;
    for (const library_ref& candidate : *libs) {
        const member_index& index = index_of(candidate);
        auto it = index.members.find(name);
        if (it == index.members.end()) continue;
        for (const dds_candidate& c : it->second) {
            if (auto k = kind_of(c)) {
                lib = candidate;
                member = &c;
                kind = *k;
                return HRQ_RC_OK;
            }
        }
    }
    return HRQ_RC_OBJECT_NOT_FOUND;
}

namespace {

constexpr std::uintmax_t max_member_size = 4u * 1024u * 1024u;
constexpr std::size_t max_reference_depth = 16;

std::string not_found_reason(uint16_t code, std::string_view library, std::string_view file) {
    std::string lib = std::string(trim(library));
    std::string name = ascii_upper(trim(file));
    if (code == HRQ_RC_LIBRARY_NOT_FOUND) return "library " + ascii_upper(lib) + " is not on the host";
    if (is_library_list(lib)) return "file " + name + " is not in the library list";
    return "file " + name + " is not in library " + ascii_upper(lib);
}

}  // namespace

uint16_t session::compile_member(const dds_candidate& member, dds_kind kind, described& out, std::string& why) {
    out.origin = HRQ_ORIGIN_DDS;
    out.path = member.path;
    std::optional<file_stamp> stamp = stamp_of(member.path.c_str());
    if (!stamp) {
        why = member.where + ": cannot be read";
        return HRQ_RC_OBJECT_NOT_FOUND;
    }
    const std::string& path = member.path;
    std::string key = path + "\n" + library_signature_;
    if (compiling_.empty()) consulted_.clear();
    consulted_.push_back({path, *stamp});
    std::vector<file_dependency> dependencies;
    if (auto cached = cached_description(key, *stamp, dependencies)) {
        out.description = std::move(cached);
        out.dependencies = std::move(dependencies);
        out.dependencies.push_back({path, *stamp});
        return HRQ_RC_OK;
    }
    auto failed = failures_.find(path);
    if (failed != failures_.end() && failed->second.stamp == *stamp) {
        why = failed->second.why;
        if (failed->second.from_files)
            consulted_.insert(consulted_.end(), failed->second.dependencies.begin(), failed->second.dependencies.end());
        else
            answer_depends_on_session_ = true;
        return HRQ_RC_OBJECT_NOT_FOUND;
    }
    // A member that another run of the process could not compile, from the
    // same files, fails the same way without being compiled again.
    std::vector<file_dependency> failure_files;
    if (std::optional<std::string> known = cached_failure(key, *stamp, failure_files)) {
        consulted_.insert(consulted_.end(), failure_files.begin(), failure_files.end());
        why = *known;
        failures_[path] = {*stamp, std::move(*known), true, std::move(failure_files)};
        return HRQ_RC_OBJECT_NOT_FOUND;
    }
    if (std::find(compiling_.begin(), compiling_.end(), path) != compiling_.end()) {
        why = member.where + ": refers to itself";
        answer_depends_on_session_ = true;
        return HRQ_RC_OBJECT_NOT_FOUND;
    }
    if (compiling_.size() >= max_reference_depth) {
        why = member.where + ": references nest more than " + std::to_string(max_reference_depth) + " deep";
        answer_depends_on_session_ = true;
        return HRQ_RC_OBJECT_NOT_FOUND;
    }
    const bool outermost = compiling_.empty();
    const bool outer_depends = answer_depends_on_session_;
    answer_depends_on_session_ = false;

    std::string error;
    std::shared_ptr<const file_description> result;
    if (stamp->size > max_member_size) {
        error = member.where + ": is larger than 4 MB";
    } else {
        std::string text;
        std::FILE* f = std::fopen(member.path.c_str(), "rb");
        if (f != nullptr) {
            text.resize(static_cast<std::size_t>(stamp->size));
            text.resize(std::fread(text.data(), 1, text.size(), f));
            if (std::ferror(f)) error = member.where + ": cannot be read";
            std::fclose(f);
        } else {
            error = member.where + ": cannot be read";
        }
        if (error.empty()) {
            struct guard {
                std::vector<std::string>& stack;
                ~guard() { stack.pop_back(); }
            };
            compiling_.push_back(path);
            guard g{compiling_};
            auto resolve = [&](std::string_view library, std::string_view file,
                               std::string& reason) -> std::shared_ptr<const file_description> {
                described found;
                std::string inner;
                uint16_t code = find_description(library.empty() ? std::string_view("*LIBL") : library, file, found, inner);
                if (code != HRQ_RC_OK) {
                    reason = !inner.empty() ? inner : not_found_reason(code, library.empty() ? "*LIBL" : library, file);
                    return nullptr;
                }
                dependencies.insert(dependencies.end(), found.dependencies.begin(), found.dependencies.end());
                return found.description;
            };
            note_dds_compilation();
            try {
                result = std::make_shared<const file_description>(compile_dds(text, kind, member.where, member.text, resolve));
            } catch (const description_error& e) {
                error = e.what();
            }
        }
    }
    const bool own_depends = answer_depends_on_session_;
    answer_depends_on_session_ = outer_depends || own_depends;
    if (!error.empty()) {
        why = error;
        // Kept for the process only when the answer came from the files
        // alone: not from what this session had found before, nor from the
        // chain of members being compiled. It holds while the member, the
        // files it read and the folders of the library list are unchanged
        // (a file added to a folder may be what a reference was missing).
        bool from_files = outermost && !own_depends;
        std::vector<file_dependency> known;
        if (from_files) {
            known = dependencies;
            known.insert(known.end(), consulted_.begin(), consulted_.end());
            for (const library_ref& lib : library_list()) {
                if (auto folder_stamp = stamp_of(lib.path)) known.push_back({lib.path.string(), *folder_stamp});
                for (const auto& [folder, folder_stamp] : index_of(lib).folders)
                    if (folder_stamp) known.push_back({folder.string(), *folder_stamp});
            }
            std::sort(known.begin(), known.end(),
                      [](const file_dependency& a, const file_dependency& b) { return a.path < b.path; });
            known.erase(std::unique(known.begin(), known.end()), known.end());
            cache_failure(key, *stamp, known, error);
        }
        failures_[path] = {*stamp, error, from_files, std::move(known)};
        return HRQ_RC_OBJECT_NOT_FOUND;
    }
    std::sort(dependencies.begin(), dependencies.end(),
              [](const file_dependency& a, const file_dependency& b) { return a.path < b.path; });
    dependencies.erase(std::unique(dependencies.begin(), dependencies.end()), dependencies.end());
    cache_description(key, *stamp, dependencies, result);
    out.description = std::move(result);
    out.dependencies = std::move(dependencies);
    out.dependencies.push_back({path, *stamp});
    return HRQ_RC_OK;
}

uint16_t session::description_origin(const char* object_path, HrqDescriptionOrigin* origin) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (object_path == nullptr || origin == nullptr) return HRQ_RC_INVALID_REQUEST;
    std::memset(origin, 0, sizeof *origin);
    auto put = [](char* field, std::size_t size, const std::string& text) {
        std::size_t n = std::min(text.size(), size - 1);
        std::memcpy(field, text.data(), n);
        field[n] = '\0';
    };
    if (uint16_t code = reachable()) {
        put(origin->reason, sizeof origin->reason, "the host root " + root_.string() + " cannot be read");
        return code;
    }
    std::string_view text(object_path);
    std::size_t slash = text.find('/');
    std::string_view library = slash == std::string_view::npos ? std::string_view() : text.substr(0, slash);
    std::string_view file = slash == std::string_view::npos ? text : text.substr(slash + 1);
    described found;
    std::string why;
    uint16_t code = find_description(library, file, found, why);
    if (!why.empty()) last_error_ = why;
    if (code != HRQ_RC_OK) {
        put(origin->reason, sizeof origin->reason,
            !why.empty() ? why : not_found_reason(code, library.empty() ? "*LIBL" : library, file));
        return code;
    }
    origin->kind = found.origin;
    put(origin->library, sizeof origin->library, found.library.name);
    put(origin->attribute, sizeof origin->attribute, found.description->attribute);
    put(origin->path, sizeof origin->path, absolute_normal(found.path));
    return HRQ_RC_OK;
}

uint32_t session::add_handle(std::unique_ptr<open_request> request, HrqHandle* handle) {
    uint32_t id = next_handle_++;
    if (next_handle_ == 0) next_handle_ = 1;
    handles_[id] = std::move(request);
    *handle = HrqHandle{};
    handle->kind = HRQ_HANDLE_RECORDS;
    handle->id = id;
    return id;
}

uint16_t session::check_object(const char* system, const char* object_path, const uint16_t* request,
                               HrqObjectInfo* info, uint16_t cache_bits) {
    std::lock_guard<std::mutex> lock(mutex_);
    note_request(cache_bits);
    if (object_path == nullptr || request == nullptr || info == nullptr) return HRQ_RC_INVALID_REQUEST;
    std::memset(info, 0, sizeof *info);
    if (uint16_t code = reachable()) return code;
    parsed_path path;
    if (!parse_object_path(object_path, path)) return HRQ_RC_INVALID_REQUEST;

    if (!path.has_file) {
        auto lib = find_library(path.library);
        if (!lib) return HRQ_RC_LIBRARY_NOT_FOUND;
        info->attributes = HRQ_ATTR_LIBRARY;
        put_padded(info->library, sizeof info->library, lib->name);
        put_padded(info->name, sizeof info->name, lib->name);
        put_padded(info->member, sizeof info->member, "");
        put_padded(info->attribute, sizeof info->attribute, "LIB");
        put_padded(info->text, sizeof info->text, "");
        return HRQ_RC_OK;
    }

    library_ref lib;
    if (request[2] == HRQ_CHECK_MEMBER) {
        member_match match;
        uint16_t code = locate_member(path.library, path.file, path.member, lib, match);
        if (code != HRQ_RC_OK) return code;
        info->attributes = HRQ_ATTR_MEMBER | HRQ_ATTR_SOURCE_FILE;
        put_padded(info->library, sizeof info->library, lib.name);
        put_padded(info->name, sizeof info->name, ascii_upper(clean_name(path.file)));
        put_padded(info->member, sizeof info->member, ascii_upper(clean_name(path.member)));
        put_padded(info->attribute, sizeof info->attribute, "PF-SRC");
        put_padded(info->text, sizeof info->text, "");
        return HRQ_RC_OK;
    }
    if (request[2] != HRQ_CHECK_FILE) return HRQ_RC_INVALID_REQUEST;
    std::shared_ptr<const file_description> described;
    std::string library_name;
    uint16_t code = describe(path.library, path.file, library_name, described);
    if (code != HRQ_RC_OK) return code;
    const file_description& d = *described;
    info->attributes = d.attributes;
    put_padded(info->library, sizeof info->library, library_name);
    put_padded(info->name, sizeof info->name, ascii_upper(clean_name(path.file)));
    put_padded(info->member, sizeof info->member, "");
    put_padded(info->attribute, sizeof info->attribute, d.attribute);
    put_padded(info->text, sizeof info->text, d.text);
    return HRQ_RC_OK;
}

uint16_t session::open(const char* system, uint16_t request_kind, uint32_t open_flags, const char* request_text,
                       HrqHandle* handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    note_request(static_cast<uint16_t>(open_flags & cache_bit_mask));
    if (request_text == nullptr || handle == nullptr) return HRQ_RC_INVALID_REQUEST;
    *handle = HrqHandle{};
    if (uint16_t code = reachable()) return code;
    if (request_kind != HRQ_OPEN_DESCRIPTION) return HRQ_RC_INVALID_REQUEST;

    std::string_view text(request_text);
    std::size_t blank = text.find(' ');
    std::string_view object = text.substr(0, blank);
    open_keywords keywords;
    if (blank != std::string_view::npos && !parse_keywords(text.substr(blank + 1), keywords))
        return HRQ_RC_INVALID_REQUEST;
    if (!keywords.format) return HRQ_RC_INVALID_REQUEST;

    parsed_path path;
    std::size_t slash = object.find('/');
    if (slash == std::string_view::npos) {
        path.file = std::string(object);
    } else {
        path.library = std::string(object.substr(0, slash));
        path.file = std::string(object.substr(slash + 1));
    }
    std::string library_name;
    std::shared_ptr<const file_description> described;
    if (uint16_t code = describe(path.library, path.file, library_name, described)) return code;
    const file_description& d = *described;

    auto request = std::make_unique<open_request>();
    if (all_stars(*keywords.format)) {
        if (keywords.field || keywords.field_type) return HRQ_RC_INVALID_REQUEST;
        for (const format_description& f : d.formats) request->add_format(f);
    } else {
        std::string want = ascii_upper(*keywords.format);
        auto format = std::find_if(d.formats.begin(), d.formats.end(),
                                   [&](const format_description& f) { return f.name == want; });
        if (format == d.formats.end()) return HRQ_RC_FORMAT_NOT_FOUND;
        if (!keywords.field) {
            if (keywords.field_type) return HRQ_RC_INVALID_REQUEST;
            request->add_format(*format);
        } else {
            bool every_field = all_stars(*keywords.field);
            std::string field_name = ascii_upper(*keywords.field);
            if (keywords.field_type) {
                if (ascii_upper(*keywords.field_type) != "*KEY") return HRQ_RC_INVALID_REQUEST;
                if (every_field) request->reserve_records(format->keys.size());
                for (const key_description& k : format->keys)
                    if (every_field || k.field.name == field_name) request->add_key(k, *format);
            } else {
                if (every_field) request->reserve_records(format->fields.size());
                for (const field_description& f : format->fields)
                    if (every_field || f.name == field_name) request->add_field(f);
            }
        }
    }
    add_handle(std::move(request), handle);
    return HRQ_RC_OK;
}

uint16_t session::read(HrqHandle* handle, void* buffer, uint16_t buffer_size, uint16_t* length) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (length != nullptr) *length = 0;
    if (handle == nullptr || buffer == nullptr || length == nullptr) return HRQ_RC_INVALID_REQUEST;
    auto it = handles_.find(handle->id);
    if (handle->kind != HRQ_HANDLE_RECORDS || it == handles_.end()) return HRQ_RC_INVALID_REQUEST;
    open_request& r = *it->second;
    auto* out = static_cast<unsigned char*>(buffer);
    if (r.member != nullptr) return r.read_line(out, buffer_size, *length);
    if (r.position >= r.ends.size()) return HRQ_RC_END_OF_DATA;
    std::string_view record = r.record(r.position++);
    uint16_t n = static_cast<uint16_t>(std::min<std::size_t>(record.size(), buffer_size));
    std::memcpy(out, record.data(), n);
    *length = n;
    return HRQ_RC_OK;
}

uint16_t session::close(HrqHandle* handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (handle == nullptr) return HRQ_RC_INVALID_REQUEST;
    if (handles_.erase(handle->id) == 0) return HRQ_RC_INVALID_REQUEST;
    return HRQ_RC_OK;
}

uint16_t session::open_get(const char* system, const char* member_path, uint32_t open_flags, void* info,
                           uint16_t info_size, HrqHandle* handle, char* path_out) {
    std::lock_guard<std::mutex> lock(mutex_);
    note_request(static_cast<uint16_t>(open_flags & cache_bit_mask));
    if (path_out != nullptr) path_out[0] = '\0';
    if (member_path == nullptr || info == nullptr || handle == nullptr || info_size < sizeof(HrqMemberInfo))
        return HRQ_RC_INVALID_REQUEST;
    *handle = HrqHandle{};
    auto* member_info = static_cast<HrqMemberInfo*>(info);
    std::memset(member_info, 0, sizeof *member_info);
    if (uint16_t code = reachable()) return code;
    parsed_path path;
    if (!parse_object_path(member_path, path) || !path.has_member) return HRQ_RC_INVALID_REQUEST;
    library_ref lib;
    member_match match;
    if (uint16_t code = locate_member(path.library, path.file, path.member, lib, match)) return code;

    std::FILE* file = std::fopen(match.path.c_str(), "rb");
    if (file == nullptr) {
        last_error_ = match.path.string() + ": cannot be read";
        return HRQ_RC_NOT_AUTHORIZED;
    }
    auto request = std::make_unique<open_request>();
    request->member = file;

    // Count the records and find the longest, the way read_line splits them.
    unsigned char bom[3] = {};
    bool has_bom = std::fread(bom, 1, 3, file) == 3 && bom[0] == 0xEF && bom[1] == 0xBB && bom[2] == 0xBF;
    std::fseek(file, has_bom ? 3 : 0, SEEK_SET);
    uint32_t records = 0;
    std::size_t current = 0;
    std::size_t longest = 0;
    bool pending = false;
    bool after_cr = false;
    unsigned char block[65536];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0) {
        for (std::size_t i = 0; i < n; ++i) {
            unsigned char c = block[i];
            if (after_cr) {
                after_cr = false;
                if (c == '\n') continue;
            }
            if (c == '\n' || c == '\r') {
                if (records < UINT32_MAX) ++records;
                longest = std::max(longest, current);
                current = 0;
                pending = false;
                after_cr = c == '\r';
                continue;
            }
            ++current;
            pending = true;
        }
    }
    if (std::ferror(file)) {
        last_error_ = match.path.string() + ": cannot be read";
        return HRQ_RC_NOT_AUTHORIZED;
    }
    if (pending) {
        if (records < UINT32_MAX) ++records;
        longest = std::max(longest, current);
    }
    std::clearerr(file);
    std::fseek(file, has_bom ? 3 : 0, SEEK_SET);

    member_info->record_count = records;
    member_info->record_length = static_cast<uint16_t>(std::min<std::size_t>(longest, 0xFFFF));
    member_info->warning = match.ambiguous ? HRQ_MEMBER_WARN_AMBIGUOUS : 0;
    struct stat st {};
    if (::stat(match.path.c_str(), &st) == 0) {
        std::time_t t = st.st_mtime;
        std::tm local{};
        if (localtime_r(&t, &local) != nullptr) {
            member_info->year = static_cast<uint16_t>(local.tm_year + 1900);
            member_info->month = static_cast<uint8_t>(local.tm_mon + 1);
            member_info->day = static_cast<uint8_t>(local.tm_mday);
            member_info->hour = static_cast<uint8_t>(local.tm_hour);
            member_info->minute = static_cast<uint8_t>(local.tm_min);
            member_info->second = static_cast<uint8_t>(std::min(local.tm_sec, 59));
        }
    }
    put_padded(member_info->library, sizeof member_info->library, lib.name);
    put_padded(member_info->file, sizeof member_info->file, ascii_upper(clean_name(path.file)));
    put_padded(member_info->member, sizeof member_info->member, ascii_upper(clean_name(path.member)));
    put_padded(member_info->type, sizeof member_info->type, match.type);
    put_padded(member_info->text, sizeof member_info->text, "");
    if (path_out != nullptr) {
        std::string full = absolute_normal(match.path);
        if (full.size() < HRQ_PATH_SIZE) std::memcpy(path_out, full.c_str(), full.size() + 1);
    }
    add_handle(std::move(request), handle);
    return HRQ_RC_OK;
}

uint16_t session::device_file_info(const char* system, const char* name, HrqDeviceInfo* info, uint16_t cache_bits) {
    std::lock_guard<std::mutex> lock(mutex_);
    note_request(cache_bits);
    if (name == nullptr || info == nullptr) return HRQ_RC_INVALID_REQUEST;
    std::memset(info, 0, sizeof *info);
    if (uint16_t code = reachable()) return code;
    std::size_t size = strnlen(name, 20);
    std::string_view text(name, size);
    std::string file(trim(text.substr(0, std::min<std::size_t>(10, size))));
    std::string library(size > 10 ? trim(text.substr(10)) : std::string_view());
    std::string library_name;
    std::shared_ptr<const file_description> described;
    if (uint16_t code = describe(library, file, library_name, described)) return code;
    const file_description& d = *described;
    if ((d.attributes & HRQ_ATTR_DEVICE_FILE) == 0) return HRQ_RC_WRONG_OBJECT_TYPE;
    info->record_length = d.record_length;
    info->indicators_in_record = d.indicators_in_record;
    info->indicator_count = d.indicators_in_record == 'Y' ? d.indicator_count : 0;
    return HRQ_RC_OK;
}

uint16_t session::edit_word(const char* system, const void* request, uint16_t* result, uint16_t cache_bits) {
    std::lock_guard<std::mutex> lock(mutex_);
    note_request(cache_bits);
    if (result != nullptr) *result = 0;
    if (request == nullptr || result == nullptr) return HRQ_RC_INVALID_REQUEST;
    if (uint16_t code = reachable()) return code;
    return answer_edit_word(edit_codes_, request, result);
}

void session::make_translator() {
    if (translator_made_) return;
    translator_made_ = true;
    std::string error;
    translator_ = code_translator::make(workstation_code_page_, ccsid_, error);
    if (!translator_) last_error_ = error;
}

std::optional<fs::path> session::find_sort_table(std::string_view library, std::string_view name,
                                                 library_ref& lib) const {
    std::string want = clean_name(name);
    if (want.empty()) return std::nullopt;
    want = ascii_upper(want) + std::string(sort_table_suffix);
    auto in = [&](const library_ref& l) -> std::optional<fs::path> {
        auto found = entries(l.path, allowed_, false, [&](std::string_view u, std::string_view) { return u == want; });
        if (found.empty()) return std::nullopt;
        lib = l;
        return found.front();
    };
    if (is_library_list(library)) {
        for (const library_ref& l : library_list())
            if (auto p = in(l)) return p;
        return std::nullopt;
    }
    std::optional<library_ref> l = find_library(library);
    if (!l) return std::nullopt;
    return in(*l);
}

std::optional<fs::path> session::find_language_table(std::string_view language, bool unique, library_ref& lib,
                                                     std::string& error) {
    const std::string suffix(sort_table_suffix);
    for (const library_ref& l : library_list()) {
        for (const fs::path& file : entries(l.path, allowed_, false, [&](std::string_view u, std::string_view) {
                 return u.size() > suffix.size() && u.compare(u.size() - suffix.size(), suffix.size(), suffix) == 0;
             })) {
            std::string why;
            std::optional<sort_table> t = read_sort_table(file, ccsid_, l.name + "/" + file.filename().string(), why);
            if (!t) {
                if (error.empty()) error = why;
                continue;
            }
            if (t->language == language && t->unique == unique) {
                lib = l;
                return file;
            }
        }
    }
    return std::nullopt;
}

uint16_t session::sort_sequence(const char* system, uint16_t cache_bits, HrqRsstRequest* request) {
    std::lock_guard<std::mutex> lock(mutex_);
    note_request(cache_bits);
    if (request == nullptr || request->answer == nullptr || request->answer_length < HRQ_RSST_ANSWER_SIZE ||
        std::string_view(request->format, 8) != "RSST0100")
        return HRQ_RC_INVALID_REQUEST;
    if (uint16_t code = reachable()) return code;
    auto* answer = static_cast<unsigned char*>(request->answer);
    char* text = reinterpret_cast<char*>(answer);
    std::memset(answer, ' ', HRQ_RSST_ANSWER_SIZE);
    auto refuse = [&](const char* id) {
        std::memcpy(answer, id, 7);
        return static_cast<uint16_t>(HRQ_RC_REFUSED);
    };

    // "*JOB" (and "*JOBRUN" before the program runs) is the job's sort
    // sequence and language.
    std::string sequence = ascii_upper(trim(std::string_view(request->sort_sequence, 10)));
    std::string library = ascii_upper(trim(std::string_view(request->library, 10)));
    std::string language = ascii_upper(trim(std::string_view(request->language, 10)));
    if (sequence == "*JOB" || sequence == "*JOBRUN") {
        sequence = job_sort_sequence_;
        library.clear();
        if (std::size_t slash = sequence.find('/'); slash != std::string::npos) {
            library = sequence.substr(0, slash);
            sequence = sequence.substr(slash + 1);
        }
    }
    if (language.empty() || language == "*JOB" || language == "*JOBRUN") language = job_language_;

    std::array<uint8_t, 256> weights = hexadecimal_weights();
    std::string table_library;
    if (sequence == "*LANGIDSHR" || sequence == "*LANGIDUNQ") {
        library_ref lib;
        std::string error;
        std::optional<fs::path> file = find_language_table(language, sequence == "*LANGIDUNQ", lib, error);
        if (!file) {
            last_error_ = "no sort sequence table of " + std::string(sequence == "*LANGIDUNQ" ? "unique" : "shared") +
                          " weights for language " + language + " in the library list" +
                          (error.empty() ? std::string() : " (" + error + ")");
            return refuse("HRQ0482");
        }
        std::string why;
        std::optional<sort_table> table = read_sort_table(*file, ccsid_, lib.name + "/" + file->filename().string(), why);
        if (!table) {
            last_error_ = why;
            return refuse("HRQ1002");
        }
        weights = table->weights;
        table_library = lib.name;
    } else if (sequence != "*HEX") {
        library_ref lib;
        std::optional<fs::path> file = find_sort_table(library.empty() ? "*LIBL" : library, sequence, lib);
        if (!file) {
            last_error_ = "sort sequence table " + (library.empty() ? std::string() : library + "/") + sequence +
                          " not found (a file " + sequence + ".srtseq.json in a library)";
            return refuse("HRQ0481");
        }
        std::string why;
        std::optional<sort_table> table = read_sort_table(*file, ccsid_, lib.name + "/" + file->filename().string(), why);
        if (!table) {
            last_error_ = why;
            return refuse("HRQ1002");
        }
        weights = table->weights;
        table_library = lib.name;
        if (!table->language.empty()) language = table->language;
    }

    int32_t number = ccsid_;
    std::memcpy(answer + 12, &number, sizeof number);
    put_padded(text + 28, 10, table_library);
    put_padded(text + 38, 10, sequence);
    put_padded(text + 48, 10, table_library);
    put_padded(text + 58, 3, language);
    // The weights come like every answer text, in the workstation code page;
    // the caller translates them back to host characters.
    make_translator();
    std::size_t produced = 0;
    if (!translator_ || !translator_->translate(1, reinterpret_cast<const char*>(weights.data()), 256, text + 63, 256,
                                                 produced) ||
        produced != 256)
        std::memcpy(answer + 63, weights.data(), 256);
    return HRQ_RC_OK;
}

void* session::translation_block(const char* system) {
    std::lock_guard<std::mutex> lock(mutex_);
    make_translator();
    return translator_.get();
}

uint16_t session::translate(int direction, const char* source, char* target, uint16_t length, uint16_t* length_out,
                            void* control_block) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (length_out != nullptr) *length_out = 0;
    if (control_block == nullptr || control_block != translator_.get() || (direction != 0 && direction != 1) ||
        (length > 0 && (source == nullptr || target == nullptr)) || length_out == nullptr)
        return HRQ_RC_INVALID_REQUEST;
    if (length == 0) return HRQ_RC_OK;
    std::size_t produced = 0;
    if (!translator_->translate(direction, source, length, target, length, produced))
        return HRQ_RC_NOT_TRANSLATABLE;
    *length_out = static_cast<uint16_t>(produced);
    return HRQ_RC_OK;
}

int session::alias(const char* name, uint16_t flags, char* text) {
    std::lock_guard<std::mutex> lock(mutex_);
    note_request(static_cast<uint16_t>(flags & cache_bit_mask));
    if (text == nullptr) return 0;
    text[0] = '\0';
    // Only the default system (an empty name, or the system's own) is known.
    if (name != nullptr && name[0] != '\0' && ascii_upper(trim(name)) != ascii_upper(system_name_)) return 0;
    // Copied without taking storage: the C interface has no answer for
    // "no storage" here, and a missing default system would go unnoticed.
    std::size_t n = std::min<std::size_t>(system_name_.size(), HRQ_ALIAS_TEXT_SIZE - 1);
    std::memcpy(text, system_name_.data(), n);
    text[n] = '\0';
    return 1;
}

uint16_t session::verify_name(const char* name, int kind, int* result) {
    if (result == nullptr) return HRQ_RC_INVALID_REQUEST;
    *result = 1;
    if (name == nullptr) return HRQ_RC_OK;
    std::string_view quoted(name);
    if (!quoted.empty() && quoted.front() == '"') {
        // A quoted name keeps its case and may hold other characters: at
        // most 10 characters with the quotation marks, at least one between
        // them, none of them a blank, a quotation mark, an apostrophe, "*"
        // or "?" or a control character.
        if (quoted.size() < 3 || quoted.size() > 10 || quoted.back() != '"') return HRQ_RC_OK;
        for (char c : quoted.substr(1, quoted.size() - 2)) {
            auto u = static_cast<unsigned char>(c);
            if (u <= ' ' || u == 0x7f || c == '"' || c == '\'' || c == '*' || c == '?') return HRQ_RC_OK;
        }
        *result = 0;
        return HRQ_RC_OK;
    }
    std::string u = ascii_upper(name);
    if (u.empty() || u.size() > 10) return HRQ_RC_OK;
    for (std::size_t i = 0; i < u.size(); ++i) {
        char c = u[i];
        bool letter = (c >= 'A' && c <= 'Z') || c == '@' || c == '#' || c == '$';
        bool digit = (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
        if (!(letter || (i > 0 && digit))) return HRQ_RC_OK;
    }
    *result = 0;
    return HRQ_RC_OK;
}

}  // namespace zelt::host
