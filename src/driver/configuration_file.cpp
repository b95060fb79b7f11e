// The configuration file "GRPFCOMP.CNF": command lines in the keyword syntax
// of the host compiler that name the run's files, set run flags and carry
// the developer keywords that trace_on tests.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "driver/run_context.hpp"
#include "driver/run_control.hpp"
#include "driver/verify_options.hpp"
#include "report/messages.hpp"
#include "util/text.hpp"

namespace zelt {

namespace {

constexpr std::size_t max_line_chars = 103;
constexpr std::size_t debug_string_limit = 4096;  // the string must stay below this length

// Listing texts for configuration errors.
constexpr int text_no_source = 1228;
constexpr int text_missing_colon = 1229;
constexpr int text_wrong_kind = 1230;
constexpr int text_out_of_range = 1231;
constexpr int text_linecount_range = 1232;

// ---------------------------------------------------------------- tokens

enum class token_kind { end, word, number, string, bad_string, punct };

struct token {
    token_kind kind = token_kind::end;
    std::string text;  // words upper-cased; strings with '' reduced to '
    char ch = 0;       // the character of a punct token

    bool is(char c) const { return kind == token_kind::punct && ch == c; }
    bool is_name() const {
        return kind == token_kind::word || kind == token_kind::number || kind == token_kind::string;
    }
};

// Control characters (tabs, a carriage return before the line end, stray
// binary bytes) separate tokens like blanks.
bool is_blank(char c) { return static_cast<unsigned char>(c) <= ' '; }
bool is_punct(char c) {
    return c == '(' || c == ')' || c == ',' || c == ':' || c == ';' || c == '/' || c == '-';
}
// A word ends at a blank, a punctuation character or a quote. ":" ends it
// too, so that "/LC:120" is a keyword, a colon and a value.
bool ends_word(char c) { return is_blank(c) || is_punct(c) || c == '\''; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

class line_lexer {
public:
    explicit line_lexer(std::string_view line) : line_(line) {}

    token next() {
        if (has_peeked_) {
            has_peeked_ = false;
            return std::move(peeked_);
        }
        return scan();
    }

    const token& peek() {
        if (!has_peeked_) {
            peeked_ = scan();
            has_peeked_ = true;
        }
        return peeked_;
    }

private:
    token scan() {
        while (pos_ < line_.size() && is_blank(line_[pos_])) ++pos_;
        token t;
        if (pos_ >= line_.size()) return t;
        char c = line_[pos_];
        if (is_punct(c)) {
            t.kind = token_kind::punct;
            t.ch = c;
            t.text.assign(1, c);
            ++pos_;
        } else if (c == '\'') {
            scan_string(t);
        } else {
            // A run of digits is a number; digits followed by more word
            // characters are a word ("1PROG").
            t.kind = token_kind::number;
            while (pos_ < line_.size() && !ends_word(line_[pos_])) {
                if (!is_digit(line_[pos_])) t.kind = token_kind::word;
                t.text.push_back(ascii_upper(line_[pos_]));
                ++pos_;
            }
        }
        return t;
    }

    void scan_string(token& t) {
        ++pos_;  // the opening quote
        while (pos_ < line_.size()) {
            char c = line_[pos_++];
            if (c != '\'') {
                t.text.push_back(c);
            } else if (pos_ < line_.size() && line_[pos_] == '\'') {
                t.text.push_back('\'');
                ++pos_;
            } else {
                t.kind = token_kind::string;
                return;
            }
        }
        t.kind = token_kind::bad_string;  // no closing quote on the line
    }

    std::string_view line_;
    std::size_t pos_ = 0;
    token peeked_;
    bool has_peeked_ = false;
};

// -------------------------------------------------------------- keywords

enum class action {
    source_on, source_off, showcopy_on, showcopy_off, xref_on, xref_off, saaflag_on, saaflag_off,
    seclvl_on, seclvl_off, optimize_on, optimize_off, term_on, term_off, test_on, test_off,
    lstecd, srcecd, events, editlist, cache_on, cache_off, refresh_on, refresh_off,
    datetime, varchar, graphic, alwnull,
    genlvl, linecount, errlmt, errsev, indent, extract, path
};

struct keyword {
    std::string_view name;
    action what;
};

constexpr keyword keywords[] = {
    {"SOURCE", action::source_on},       {"SRC", action::source_on},
    {"NOSOURCE", action::source_off},    {"NOSRC", action::source_off},
    {"SHOWCOPY", action::showcopy_on},   {"NOSHOWCOPY", action::showcopy_off},
    {"XREF", action::xref_on},           {"NOXREF", action::xref_off},
    {"SAAFLAG", action::saaflag_on},     {"NOSAAFLAG", action::saaflag_off},
    {"SECLVL", action::seclvl_on},       {"SECLEVEL", action::seclvl_on},
    {"NOSECLVL", action::seclvl_off},    {"NOSECLEVEL", action::seclvl_off},
    {"OPT", action::optimize_on},        {"OPTIMIZE", action::optimize_on},
    {"NOOPT", action::optimize_off},     {"NOOPTIMIZE", action::optimize_off},
    {"TERM", action::term_on},           {"NOTERM", action::term_off},
    {"TEST", action::test_on},           {"NOTEST", action::test_off},
    {"LSTECD", action::lstecd},          {"SRCECD", action::srcecd},
    {"EVENTS", action::events},          {"EDITLIST", action::editlist},
    {"CACHE", action::cache_on},         {"NOCACHE", action::cache_off},
    {"REFRESH", action::refresh_on},     {"NOREFRESH", action::refresh_off},
    {"DATETIME", action::datetime},      {"VARCHAR", action::varchar},
    {"GRAPHIC", action::graphic},        {"ALWNULL", action::alwnull},
    {"GENLVL", action::genlvl},          {"GENLEVEL", action::genlvl},
    {"LC", action::linecount},           {"LINECOUNT", action::linecount},
    {"ERRLMT", action::errlmt},          {"ERRSEV", action::errsev},
    {"INDENT", action::indent},          {"EXTRACT", action::extract},
    {"PATH", action::path},
};

const keyword* find_keyword(std::string_view word) {
    for (const keyword& k : keywords)
        if (k.name == word) return &k;  // exact length and text: TRACEX is not TRACE
    return nullptr;
}

// --------------------------------------------------------------- reports

// Prints a listing text on standard error, the keyword (if any) as insert.
// A text the message file cannot supply ends the run like any other
// message-file failure (message 31700).
void report(run_context& rc, int number, std::string_view insert) {
    set_slot(rc, 1, insert);
    msg_text t = message_text(rc, msg_family::listing, number);
    set_slot(rc, 1, "");
    if (rc.drv.on_configuration_message) rc.drv.on_configuration_message(std::string_view(t.text).substr(0, 200));
    if (!t.ok) {
        set_slot(rc, 1, t.text);
        issue_msg(rc, msg::message_file_failed, 0, 0, 0);
    }
}

void add_debug_keyword(run_context& rc, std::string_view word) {
    std::string& debug = rc.opt.debug;
    if (debug.size() + word.size() + 1 >= debug_string_limit) {
        if (rc.drv.on_configuration_message) rc.drv.on_configuration_message("Too many debug options");
        return;
    }
    debug.append(word);
    debug.push_back(' ');
}

// ----------------------------------------------------------- run names

bool is_path_separator(char c) { return c == '/' || c == '\\' || c == ':'; }

// The default extension is added when the last path component has no ".".
std::string with_extension(std::string_view name, std::string_view extension) {
    std::size_t start = 0;
    for (std::size_t i = name.size(); i > 0; --i)
        if (is_path_separator(name[i - 1])) {
            start = i;
            break;
        }
    std::string out(name);
    if (name.substr(start).find('.') == std::string_view::npos) out.append(extension);
    return out;
}

// The member name of a workstation path: the base name after the last
// separator, up to a "." among the last four characters.
std::string workstation_member(std::string_view name) {
    std::size_t end = name.size();
    for (std::size_t i = name.size() >= 4 ? name.size() - 4 : 0; i < name.size(); ++i)
        if (name[i] == '.') {
            end = i;
            break;
        }
    std::size_t start = 0;
    for (std::size_t i = end; i > 0; --i)
        if (is_path_separator(name[i - 1])) {
            start = i;
            break;
        }
    return std::string(name.substr(start, end - start));
}

void set_source(run_context& rc, std::string_view name) {
    driver_state& d = rc.drv;
    d.source_name = with_extension(name, ".RPG");
    d.member_name = workstation_member(d.source_name);
    d.short_member_name = d.member_name.substr(0, 8);
}

// Position 0 the source, 1 the object, 2 the listing, 3 the object listing.
void take_position(run_context& rc, int position, const std::string* name) {
    driver_state& d = rc.drv;
    switch (position) {
        case 0:
            if (name != nullptr)
                set_source(rc, *name);
            else
                report(rc, text_no_source, "");
            break;
        case 1: d.object_name = name ? with_extension(*name, ".OBJ") : d.short_member_name + ".OBJ"; break;
        case 2: d.listing_path = name ? with_extension(*name, ".LST") : d.short_member_name + ".LST"; break;
        case 3:
            d.object_listing_name = name ? with_extension(*name, ".COD") : d.short_member_name + ".COD";
            break;
        default: break;  // further positions name nothing
    }
}

// -------------------------------------------------------------- options

enum class value_status { ok, missing_colon, wrong_kind };

// The ":" and the value after a keyword. An option or the end of the line
// in place of the value is left for the caller.
value_status take_value(line_lexer& lx, token& value) {
    if (!lx.peek().is(':')) return value_status::missing_colon;
    lx.next();
    const token& t = lx.peek();
    if (t.kind == token_kind::end || t.is('/') || t.is(';')) return value_status::wrong_kind;
    value = lx.next();
    return value_status::ok;
}

// A number token as a value; anything too long to be in any range is
// answered as a large number.
long number_value(const std::string& digits) {
    long v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
        if (v > 1000000) return 1000000;
    }
    return v;
}

// Takes a numeric value within [low, high] for `kw`, or reports it.
bool numeric_option(run_context& rc, line_lexer& lx, std::string_view kw, long low, long high, int range_text,
                    long& out) {
    token value;
    switch (take_value(lx, value)) {
        case value_status::missing_colon: report(rc, text_missing_colon, kw); return false;
        case value_status::wrong_kind: report(rc, text_wrong_kind, kw); return false;
        case value_status::ok: break;
    }
    if (value.kind != token_kind::number) {
        report(rc, text_wrong_kind, kw);
        return false;
    }
    long v = number_value(value.text);
    if (v < low || v > high) {
        report(rc, range_text, kw);
        return false;
    }
    out = v;
    return true;
}

// Takes a value of one of the accepted kinds, or reports it.
bool text_option(run_context& rc, line_lexer& lx, std::string_view kw, bool word_ok, bool string_ok,
                 std::string& out) {
    token value;
    switch (take_value(lx, value)) {
        case value_status::missing_colon: report(rc, text_missing_colon, kw); return false;
        case value_status::wrong_kind: report(rc, text_wrong_kind, kw); return false;
        case value_status::ok: break;
    }
    bool kind_ok = (word_ok && value.kind == token_kind::word) || (string_ok && value.kind == token_kind::string);
    if (!kind_ok) {
        report(rc, text_wrong_kind, kw);
        return false;
    }
    out = std::move(value.text);
    return true;
}

void apply_keyword(run_context& rc, line_lexer& lx, const std::string& kw) {
    options_state& o = rc.opt;
    const keyword* k = find_keyword(kw);
    if (k == nullptr) {
        add_debug_keyword(rc, kw);
        return;
    }
    long n = 0;
    std::string text;
    switch (k->what) {
        case action::source_on: o.source_listing = true; break;
        case action::source_off: o.source_listing = false; break;
        case action::showcopy_on: o.copy_listing = true; break;
        case action::showcopy_off: o.copy_listing = false; break;
        case action::xref_on: o.xref = true; break;
        case action::xref_off: o.xref = false; break;
        case action::saaflag_on: o.saaflag = true; break;
        case action::saaflag_off: o.saaflag = false; break;
        case action::seclvl_on: o.seclvl = true; break;
        case action::seclvl_off: o.seclvl = false; break;
        case action::optimize_on: o.optimize = true; break;
        case action::optimize_off: o.optimize = false; break;
        case action::term_on: o.term = true; break;
        case action::term_off: o.term = false; break;
        case action::test_on:
            o.test = true;
            o.optimize = false;
            break;
        case action::test_off: o.test = false; break;
        case action::lstecd:
            o.lstecd = true;
            o.optimize = false;
            rc.drv.ecd_path = rc.drv.short_member_name + ".ECD";
            break;
        case action::srcecd:
            o.srcecd = true;
            o.optimize = false;
            break;
        case action::events: o.events = true; break;
        case action::editlist: break;  // the editor's choice, nothing for the run
        case action::cache_on: o.cache = true; break;
        case action::cache_off: o.cache = false; break;
        case action::refresh_on: o.refresh = true; break;
        case action::refresh_off: o.refresh = false; break;
        case action::datetime: o.datetime = true; break;
        case action::varchar: o.varchar = true; break;
        case action::graphic: o.graphic = true; break;
        case action::alwnull: o.alwnull = true; break;
        case action::genlvl:
            if (numeric_option(rc, lx, kw, 0, 49, text_out_of_range, n)) o.genlvl = static_cast<int>(n);
            break;
        case action::linecount:
            if (numeric_option(rc, lx, kw, 10, 120, text_linecount_range, n)) o.page_length = static_cast<int>(n);
            break;
        case action::errlmt:
            if (numeric_option(rc, lx, kw, 1, 9999, text_out_of_range, n)) o.errlmt = static_cast<int>(n);
            break;
        case action::errsev:
            if (numeric_option(rc, lx, kw, 0, 50, text_out_of_range, n)) o.errsev = static_cast<int>(n);
            break;
        case action::indent:
            if (text_option(rc, lx, kw, false, true, text)) {
                if (text.empty() || text.size() > 2)
                    report(rc, text_wrong_kind, kw);
                else
                    o.indent = text;
            }
            break;
        // Accepted for the host compiler's sake; a verification has no use
        // for them.
        case action::extract: text_option(rc, lx, kw, true, false, text); break;
        case action::path: text_option(rc, lx, kw, true, true, text); break;
    }
}

// Parses one line. True when the parse ended at a ";" (reading stops).
bool parse_line(run_context& rc, std::string_view line) {
    line_lexer lx(line);

    // Positional names, separated by ",".
    int position = 0;
    bool positional = false;  // some name or comma was seen
    bool named = false;
    std::string name;
    token t = lx.next();
    while (t.kind != token_kind::end && !t.is('/') && !t.is(';')) {
        if (t.is(',')) {
            take_position(rc, position, named ? &name : nullptr);
            ++position;
            named = false;
            positional = true;
        } else if (t.is_name() && !named) {
            name = t.text;
            named = true;
            positional = true;
        }
        t = lx.next();
    }
    if (positional) take_position(rc, position, named ? &name : nullptr);

    // Options: "/" and a keyword, with ":" and a value for some.
    while (t.kind != token_kind::end) {
        if (t.is(';')) return true;
        if (t.is('/')) {
            t = lx.next();
            if (t.kind == token_kind::word || t.kind == token_kind::number) {
                apply_keyword(rc, lx, t.text);
            } else {
                continue;  // "/" without a keyword: look at what follows as it is
            }
        }
        t = lx.next();
    }
    return false;
}

// Reads one line of at most 103 characters; the rest of a longer line is
// skipped. False at the end of the file or on a read error.
bool read_line(std::FILE* in, std::string& line) {
    line.clear();
    int c = std::getc(in);
    if (c == EOF) return false;
    while (c != EOF && c != '\n') {
        if (line.size() < max_line_chars) line.push_back(static_cast<char>(c));
        c = std::getc(in);
    }
    return true;
}

// Only a regular file is read: a directory, a pipe or a device in its place
// would fail or never end.
std::FILE* open_configuration(const std::string& path) {
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_regular_file(path, ec)) return nullptr;
    return std::fopen(path.c_str(), "rb");
}

std::string_view shown_name(const std::string& path, std::string_view null_name) {
    return path == null_device_path ? null_name : std::string_view(path);
}

void dump_options(const run_context& rc) {
    const driver_state& d = rc.drv;
    auto line = [](const char* label, std::string_view value) {
        std::printf("%s = |%.*s|\n", label, static_cast<int>(value.size()), value.data());
    };
    const char* dots = "........................................";
    std::printf("%s\n", dots);
    line("filename", d.source_name);
    line("progname", d.member_name);
    line("LISTING_FILE", shown_name(d.listing_path, "NUL.LST"));
    line("OBJECT_FILE", d.object_name);
    line("OBJECT_LISTING_FILE", shown_name(d.object_listing_name, "NUL.COD"));
    line("debug_string", rc.opt.debug);
    line("source_path", shown_name(d.ecd_path, "NUL.ECD"));
    std::printf("%s\n", dots);
    std::fflush(stdout);
}

}  // namespace

void read_configuration(run_context& rc) { read_configuration(rc, rc.drv.configuration_path); }

void read_configuration(run_context& rc, const std::string& path) {
    // Output nobody asked for is discarded unless the file names a place.
    rc.drv.listing_path = std::string(null_device_path);
    rc.drv.object_listing_name = std::string(null_device_path);
    rc.drv.ecd_path = std::string(null_device_path);

    if (std::FILE* in = open_configuration(path)) {
        // The file is closed however the reading ends (a run can be ended
        // from inside it).
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(in, &std::fclose);
        std::string line;
        while (read_line(in, line)) {
            if (!line.empty() && line.front() == '*') continue;  // comment line
            if (parse_line(rc, line)) break;
        }
    }
    if (trace_on(rc, "DUMPOPT")) dump_options(rc);
}

}  // namespace zelt
