#include "window/options_window_model.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace zelt::window {

namespace {

constexpr std::array<std::string_view, 5> sort_sequence_items = {"*HEX", "*JOB", "*JOBRUN", "*LANGIDSHR",
                                                                 "*LANGIDUNQ"};
constexpr std::array<std::string_view, 2> sort_library_items = {"*LIBL", "*CURLIB"};

std::array<std::string_view, 52> language_items() {
    std::array<std::string_view, 52> rows{};
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = language_name(static_cast<int>(i));
    return rows;
}
const std::array<std::string_view, 52> languages = language_items();

constexpr std::size_t host_name_length = 10;  // characters of a host object name
constexpr std::size_t entry_length = 20;      // an entry list's text, blanks included
constexpr std::size_t indent_length = 16;     // the indentation mark's text, blanks and quotes included

// Positions of the record fields the controls edit.
#define ZELT_FIELD(name) offsetof(verify_options, name)

constexpr std::array<control_info, control_count> controls = {{
    {control::source, control_kind::check_box, group::listing, "Source member", "SOURCE", ZELT_FIELD(source), 0},
    {control::xref, control_kind::check_box, group::listing, "Cross-reference", "XREF", ZELT_FIELD(xref), 0},
    {control::showcopy, control_kind::check_box, group::listing, "Copy member lines", "SHOWCOPY",
     ZELT_FIELD(showcopy), 0},
    {control::linecount, control_kind::number, group::listing_details, "Lines per page", "LINECOUNT",
     ZELT_FIELD(linecount), 3},
    {control::listing_dir, control_kind::text, group::listing_details, "Directory", "DIRECTORY",
     ZELT_FIELD(listing_dir), sizeof(verify_options::listing_dir) - 1},
    {control::listing_name, control_kind::text, group::listing_details, "File name", "FILENAME",
     ZELT_FIELD(listing_name), sizeof(verify_options::listing_name) - 1},
    {control::indent, control_kind::text, group::listing_details, "Indentation mark", "INDENT", ZELT_FIELD(indent),
     indent_length},
    {control::editlist, control_kind::check_box, group::listing_details, "Show the listing in the editor",
     "EDITLIST", ZELT_FIELD(editlist), 0},
    {control::saaflag, control_kind::check_box, group::compiler, "SAAFLAG  portability messages", "SAAFLAG",
     ZELT_FIELD(saaflag), 0},
    {control::alwnull, control_kind::check_box, group::compiler, "ALWNULL  null-capable fields", "ALWNULL",
     ZELT_FIELD(alwnull), 0},
    {control::datetime, control_kind::check_box, group::compiler, "DATETIME date and time fields", "DATETIME",
     ZELT_FIELD(datetime), 0},
    {control::varchar, control_kind::check_box, group::compiler, "VARCHAR  variable-length fields", "VARCHAR",
     ZELT_FIELD(varchar), 0},
    {control::graphic, control_kind::check_box, group::compiler, "GRAPHIC  graphic fields", "GRAPHIC",
     ZELT_FIELD(graphic), 0},
    {control::srtseq, control_kind::list_with_entry, group::compiler, "Sort sequence", "SRTSEQ",
     ZELT_FIELD(srtseq), entry_length},
    {control::srtseq_lib, control_kind::list_with_entry, group::compiler, "Library", "SRTSEQLIB",
     ZELT_FIELD(srtseq_lib), entry_length},
    {control::langid, control_kind::list, group::compiler, "Language", "LANGID", ZELT_FIELD(langid), 0},
    {control::cache, control_kind::check_box, group::cache, "Use the local cache", "CACHE", ZELT_FIELD(cache), 0},
    {control::refresh, control_kind::check_box, group::cache, "Refresh from the host", "REFRESH",
     ZELT_FIELD(refresh), 0},
    {control::save, control_kind::check_box, group::none, "Save the options in the profile", "SAVE",
     ZELT_FIELD(save_on_confirm), 0},
}};

#undef ZELT_FIELD

std::size_t at(control c) { return static_cast<std::size_t>(c); }

// The record field a check box edits.
int32_t& flag_field(verify_options& r, control c) {
    switch (c) {
        case control::source: return r.source;
        case control::xref: return r.xref;
        case control::showcopy: return r.showcopy;
        case control::editlist: return r.editlist;
        case control::saaflag: return r.saaflag;
        case control::alwnull: return r.alwnull;
        case control::datetime: return r.datetime;
        case control::varchar: return r.varchar;
        case control::graphic: return r.graphic;
        case control::cache: return r.cache;
        case control::refresh: return r.refresh;
        default: return r.save_on_confirm;
    }
}

template <std::size_t N>
void put_text(char (&field)[N], std::string_view text) {
    std::size_t n = std::min(text.size(), N - 1);
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), n);
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string_view trim_front(std::string_view s) {
    while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
    return s;
}

std::string_view trim(std::string_view s) {
    s = trim_front(s);
    while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
    return s;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

// A text of digits only, as a number; false for anything else.
bool parse_count(std::string_view s, int& value) {
    if (s.empty() || s.size() > 6) return false;
    value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return true;
}

// The quoted form of the indentation mark: 'x', '''' ... The characters it
// stands for, a doubled apostrophe counting as one; false when an
// apostrophe inside is not doubled.
bool quoted_mark(std::string_view s, std::string& meaning) {
    if (s.size() < 2 || s.front() != '\'' || s.back() != '\'') return false;
    meaning.clear();
    for (std::size_t i = 1; i + 1 < s.size(); ++i) {
        if (s[i] == '\'') {
            if (i + 2 >= s.size() || s[i + 1] != '\'') return false;
            ++i;
        }
        meaning.push_back(s[i]);
    }
    return true;
}

// What the text of an entry list stands for.
struct entry_value {
    enum { empty, item, name } kind = empty;
    int index = 0;
    std::string name_text;
};

template <std::size_t N>
bool classify(std::string_view text, const std::array<std::string_view, N>& items,
              const std::function<bool(const std::string&)>& host_name, entry_value& v) {
    std::string_view s = trim(text);
    v = entry_value{};
    if (s.empty()) return true;
    for (std::size_t i = 0; i < N; ++i) {
        if (same_text(s, items[i])) {
            v.kind = entry_value::item;
            v.index = static_cast<int>(i);
            return true;
        }
    }
    std::string name(s);
    if (name.size() > host_name_length || !host_name || !host_name(name)) return false;
    // A quoted name keeps its case; the host folds every other one.
    if (name.front() != '"')
        for (char& c : name) c = upper(c);
    v.kind = entry_value::name;
    v.name_text = std::move(name);
    return true;
}

template <std::size_t M>
void store_entry(const entry_value& v, int empty_index, int16_t& index, char (&text)[M]) {
    switch (v.kind) {
        case entry_value::empty:
            index = static_cast<int16_t>(empty_index);
            put_text(text, "");
            break;
        case entry_value::item:
            index = static_cast<int16_t>(v.index);
            put_text(text, "");
            break;
        case entry_value::name:
            index = -1;
            put_text(text, v.name_text);
            break;
    }
}

// An index field shown in its entry list: the table's row, else the text.
template <std::size_t N, std::size_t M>
std::string entry_text(int index, const std::array<std::string_view, N>& items, const char (&text)[M]) {
    if (index >= 0 && static_cast<std::size_t>(index) < N) return std::string(items[static_cast<std::size_t>(index)]);
    return std::string(record_text(text));
}

// Creates `path` exclusively and removes it again. A file (or anything
// else) already of that name is left alone and counts as usable.
bool can_create(const std::string& path) {
    errno = 0;
    if (std::FILE* f = std::fopen(path.c_str(), "wbx")) {
        std::fclose(f);
        std::remove(path.c_str());
        return true;
    }
    return errno == EEXIST;
}

}  // namespace

const control_info& info(control c) { return controls[at(c)]; }

std::span<const control_info> all_controls() { return controls; }

std::string_view group_title(group g) {
    switch (g) {
        case group::listing: return "Listing";
        case group::listing_details: return "Listing details";
        case group::compiler: return "Compiler options";
        case group::cache: return "Cache";
        case group::none: break;
    }
    return {};
}

bool directory_takes_files(const std::string& directory) {
    if (directory.empty()) return false;
    std::string path = directory;
    char last = directory.back();
    if (last != '/' && last != '\\' && last != ':') path += '/';
    return can_create(path + "TMP.TST");
}

bool usable_file_name(const std::string& name, const std::string& scratch_directory) {
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos ||
        name.find('\0') != std::string::npos)
        return false;
    std::string dir = scratch_directory;
    if (dir.empty()) {
        std::error_code ec;
        dir = std::filesystem::temp_directory_path(ec).string();
        if (ec || dir.empty()) dir = "/tmp";
    }
    if (dir.back() != '/') dir += '/';
    return can_create(dir + name);
}

window_checks workstation_checks(std::function<bool(const std::string&)> host_name) {
    window_checks c;
    c.host_name = std::move(host_name);
    c.listing_directory = [](const std::string& d) { return directory_takes_files(d); };
    c.file_name = [](const std::string& n) { return usable_file_name(n); };
    return c;
}

options_window_model::options_window_model(verify_options& caller, window_checks checks)
    : caller_(caller), work_(caller), checks_(std::move(checks)) {
    load_controls();
}

void options_window_model::load_controls() {
    for (const control_info& ci : controls)
        if (ci.kind == control_kind::check_box) checked_[at(ci.id)] = flag_field(work_, ci.id) != 0;
    text_[at(control::linecount)] = std::to_string(work_.linecount);
    text_[at(control::listing_name)] = std::string(record_text(work_.listing_name));
    text_[at(control::listing_dir)] = std::string(record_text(work_.listing_dir));
    std::string_view indent = record_text(work_.indent);
    text_[at(control::indent)] = indent.empty() ? std::string("*NONE") : std::string(indent);
    text_[at(control::srtseq)] = entry_text(work_.srtseq, sort_sequence_items, work_.srtseq_text);
    text_[at(control::srtseq_lib)] = entry_text(work_.srtseq_lib, sort_library_items, work_.srtseq_lib_text);
    language_ = work_.langid >= 0 && static_cast<std::size_t>(work_.langid) < languages.size() ? work_.langid : -1;
    // The enabled states follow from the check boxes just loaded; the focus
    // must not stay on a control that is no longer usable.
    if (!enabled(focus_)) move_focus(+1);
}

bool options_window_model::checked(control c) const { return checked_[at(c)]; }

void options_window_model::set_checked(control c, bool on) {
    if (info(c).kind == control_kind::check_box) checked_[at(c)] = on;
}

void options_window_model::toggle(control c) { set_checked(c, !checked(c)); }

const std::string& options_window_model::text(control c) const { return text_[at(c)]; }

void options_window_model::set_text(control c, std::string_view value) {
    const control_info& ci = info(c);
    if (ci.kind == control_kind::check_box || ci.kind == control_kind::list) return;
    std::string t;
    for (char ch : value) {
        if (t.size() >= ci.max_length) break;
        if (ci.kind == control_kind::number && (ch < '0' || ch > '9')) continue;
        if (ch == '\0') continue;
        t.push_back(ch);
    }
    text_[at(c)] = std::move(t);
}

std::span<const std::string_view> options_window_model::items(control c) const {
    switch (c) {
        case control::srtseq: return sort_sequence_items;
        case control::srtseq_lib: return sort_library_items;
        case control::langid: return languages;
        default: return {};
    }
}

int options_window_model::selection(control c) const {
    if (c == control::langid) return language_;
    std::span<const std::string_view> list = items(c);
    std::string_view t = trim(text(c));
    for (std::size_t i = 0; i < list.size(); ++i)
        if (same_text(t, list[i])) return static_cast<int>(i);
    return -1;
}

void options_window_model::select(control c, int row) {
    std::span<const std::string_view> list = items(c);
    if (c == control::langid && row == -1) {
        language_ = -1;
        return;
    }
    if (row < 0 || static_cast<std::size_t>(row) >= list.size()) return;
    if (c == control::langid)
        language_ = row;
    else
        text_[at(c)] = std::string(list[static_cast<std::size_t>(row)]);
}

bool options_window_model::enabled(control c) const {
    if (info(c).in_group == group::listing_details)
        return checked(control::source) || checked(control::xref) || checked(control::showcopy);
    if (c == control::refresh) return checked(control::cache);
    return true;
}

void options_window_model::move_focus(int direction) {
    int n = static_cast<int>(control_count);
    int step = direction < 0 ? -1 : 1;
    int i = static_cast<int>(at(focus_));
    for (int k = 0; k < n; ++k) {
        i = (i + step + n) % n;
        if (enabled(static_cast<control>(i))) {
            focus_ = static_cast<control>(i);
            return;
        }
    }
}

void options_window_model::reset() {
    if (state_ != window_state::open) return;
    work_ = caller_;
    message_ = 0;
    load_controls();
}

void options_window_model::defaults() {
    if (state_ != window_state::open) return;
    work_.editlist = work_.cache = work_.refresh = work_.datetime = work_.varchar = work_.graphic = 0;
    work_.saaflag = work_.alwnull = work_.source = work_.xref = work_.showcopy = 0;
    work_.linecount = 60;
    put_text(work_.linecount_text, "60");
    put_text(work_.listing_name, "VERIFY.LST");
    put_text(work_.listing_dir, "");
    put_text(work_.listing_path, "");
    put_text(work_.indent, "");
    put_text(work_.unused, "");
    work_.srtseq = 0;
    put_text(work_.srtseq_text, "");
    work_.srtseq_lib = -1;
    put_text(work_.srtseq_lib_text, "");
    work_.langid = 0;
    message_ = 0;
    load_controls();
}

bool options_window_model::fail(unsigned message, control c, confirm_result& r) {
    message_ = message;
    focus_ = c;
    r.confirmed = false;
    r.message = message;
    r.focus = c;
    return false;
}

confirm_result options_window_model::confirm() {
    confirm_result r;
    r.focus = focus_;
    if (state_ != window_state::open) {
        r.confirmed = state_ == window_state::confirmed;
        return r;
    }
    message_ = 0;

    work_.source = checked(control::source);
    work_.xref = checked(control::xref);
    work_.showcopy = checked(control::showcopy);
    if (listing_requested(work_)) {
        int lines = 0;
        if (!parse_count(text(control::linecount), lines) || lines < 1 || lines > 120) {
            fail(msg_line_count, control::linecount, r);
            return r;
        }
        work_.linecount = static_cast<int16_t>(lines);
        put_text(work_.linecount_text, std::to_string(lines));  // the page length as text stays in step

        work_.editlist = checked(control::editlist);

        const std::string& dir = text(control::listing_dir);
        if (dir.empty()) {
            put_text(work_.listing_dir, "");
        } else if (dir != record_text(work_.listing_dir)) {
            if (!checks_.listing_directory || !checks_.listing_directory(dir)) {
                fail(msg_listing_directory, control::listing_dir, r);
                return r;
            }
            put_text(work_.listing_dir, dir);
        }

        const std::string& name = text(control::listing_name);
        if (name.empty()) {
            fail(msg_listing_name, control::listing_name, r);
            return r;
        }
        if (name != record_text(work_.listing_name)) {
            if (!checks_.file_name || !checks_.file_name(name)) {
                fail(msg_listing_name, control::listing_name, r);
                return r;
            }
            put_text(work_.listing_name, name);
        }

        const std::string& indent = text(control::indent);
        if (indent.empty() || indent == "*NONE") {
            put_text(work_.indent, "");
        } else {
            std::string_view mark = trim_front(indent);
            std::string meaning;
            if (mark.size() <= 2) {
                put_text(work_.indent, mark);
            } else if (quoted_mark(mark, meaning) && meaning.size() <= 2) {
                // The field holds three characters: a longer quoted form is
                // kept as the characters it stands for, which a run reads
                // the same way.
                put_text(work_.indent, mark.size() < sizeof work_.indent ? mark : std::string_view(meaning));
            } else {
                fail(msg_indent, control::indent, r);
                return r;
            }
        }
    }

    work_.alwnull = checked(control::alwnull);
    work_.datetime = checked(control::datetime);
    work_.varchar = checked(control::varchar);
    work_.graphic = checked(control::graphic);
    work_.saaflag = checked(control::saaflag);
    work_.cache = checked(control::cache);
    work_.refresh = checked(control::refresh);
    work_.save_on_confirm = checked(control::save);

    entry_value sequence, library;
    if (!classify(text(control::srtseq), sort_sequence_items, checks_.host_name, sequence)) {
        fail(msg_host_name, control::srtseq, r);
        return r;
    }
    if (!classify(text(control::srtseq_lib), sort_library_items, checks_.host_name, library)) {
        fail(msg_host_name, control::srtseq_lib, r);
        return r;
    }
    bool takes_library = sequence.kind == entry_value::name ||
                         (sequence.kind == entry_value::item && sequence.index == 0);
    if (library.kind != entry_value::empty && !takes_library) {
        fail(msg_library_not_taken, control::srtseq, r);
        return r;
    }
    store_entry(sequence, 0, work_.srtseq, work_.srtseq_text);
    store_entry(library, -1, work_.srtseq_lib, work_.srtseq_lib_text);

    work_.langid = static_cast<int16_t>(language_ < 0 ? 0 : language_);

    work_.verify_on_confirm = 1;
    caller_ = work_;
    state_ = window_state::confirmed;
    r.confirmed = true;
    r.message = 0;
    return r;
}

void options_window_model::cancel() {
    if (state_ != window_state::open) return;
    caller_.verify_on_confirm = 0;
    message_ = 0;
    state_ = window_state::cancelled;
}

std::vector<std::string> options_window_model::help_topics() const {
    return {std::string(info(focus_).help_topic), "WINDOW"};
}

help_file help_file::parse(std::string_view text) {
    help_file h;
    std::string* body = nullptr;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && line.front() == '#') continue;
        std::string_view t = trim(line);
        if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
            h.topics_.emplace_back(std::string(trim(t.substr(1, t.size() - 2))), std::string());
            body = &h.topics_.back().second;
            continue;
        }
        if (body == nullptr) continue;  // text before the first topic belongs to none
        body->append(line);
        body->push_back('\n');
    }
    // Blank lines that only separate topics are no part of them.
    for (auto& [name, body_text] : h.topics_) {
        while (!body_text.empty() && (body_text.back() == '\n' || is_blank(body_text.back()))) body_text.pop_back();
        std::size_t start = 0;
        while (start < body_text.size() && body_text[start] == '\n') ++start;
        body_text.erase(0, start);
    }
    return h;
}

std::string help_file::topic(std::string_view name) const {
    for (const auto& [topic_name, body] : topics_)
        if (same_text(topic_name, name)) return body;
    return std::string();
}

}  // namespace zelt::window
