#include "host/dds_source.hpp"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "external/hrq_link.h"
#include "host/host_text.hpp"

namespace zelt::host {

namespace {

constexpr std::size_t max_formats = 4096;
constexpr std::size_t max_fields = 8000;
constexpr std::size_t max_keys = 120;
constexpr uint32_t max_record_length = 32767;
constexpr std::size_t sniff_limit = 64 * 1024;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool all_blank(std::string_view text) { return text.find_first_not_of(' ') == std::string_view::npos; }

// ---------------------------------------------------------------------------
// Lines and statements

// A line of a member. Its keyword columns stay in the member's text,
// which outlives the lines.
struct source_line {
    int number = 0;
    char fixed_columns[44];      // columns 1-44, blank-padded
    std::string_view keywords;   // columns 45-80; anything past column 80 is dropped
    std::string_view fixed() const { return std::string_view(fixed_columns, sizeof fixed_columns); }
};

// The bytes of a UTF-8 sequence that starts with `c`; 0 when `c` starts none.
std::size_t utf8_length(unsigned char c) {
    return c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
}

bool valid_utf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = utf8_length(static_cast<unsigned char>(text[i]));
        if (n == 0 || i + n > text.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// At most `size` bytes of a text, not cutting a UTF-8 character in two.
std::string cut_text(const std::string& text, std::size_t size) {
    if (text.size() <= size) return text;
    std::string out = text.substr(0, size);
    if (valid_utf8(text)) {
        std::size_t end = size;
        while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
        out.resize(end);
    }
    return out;
}

// A line's columns. Members are read byte for byte; a line in UTF-8 with
// characters beyond ASCII (the double-byte texts of a literal, once
// exported from the host) counts one column per character instead, so that
// its literal is not cut short at column 80.
source_line make_line(std::string_view text, int number) {
    source_line l;
    l.number = number;
    std::memset(l.fixed_columns, ' ', sizeof l.fixed_columns);
    bool wide = std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) &&
                valid_utf8(text);
    if (!wide) {
        std::string_view fixed = text.substr(0, 44);
        std::memcpy(l.fixed_columns, fixed.data(), fixed.size());
        if (text.size() > 44) l.keywords = text.substr(44, 36);
    } else {
        // The keyword columns are the characters from the 45th to the 80th.
        int col = 1;
        std::size_t keywords_from = text.size(), keywords_to = text.size();
        for (std::size_t i = 0; i < text.size() && col <= 80; ++col) {
            std::size_t n = utf8_length(static_cast<unsigned char>(text[i]));
            if (col <= 44) {
                l.fixed_columns[col - 1] = n == 1 ? text[i] : '?';
            } else {
                if (col == 45) keywords_from = i;
                keywords_to = i + n;
            }
            i += n;
        }
        if (keywords_from < keywords_to) l.keywords = text.substr(keywords_from, keywords_to - keywords_from);
    }
    return l;
}

std::vector<source_line> split_lines(std::string_view text, std::size_t limit = std::string_view::npos) {
    if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (text.size() > limit) text = text.substr(0, limit);
    std::vector<source_line> lines;
    lines.reserve(text.size() / 81 + 1);  // most members have lines of 80 columns
    int number = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = i;
        while (end < text.size() && text[end] != '\n' && text[end] != '\r') ++end;
        lines.push_back(make_line(text.substr(i, end - i), ++number));
        if (end == text.size()) break;
        i = end + 1;
        if (text[end] == '\r' && i < text.size() && text[i] == '\n') ++i;
    }
    return lines;
}

// Columns `first` to `last` (1-based) of the fixed columns 1-44.
std::string_view columns(std::string_view fixed, int first, int last) {
    return fixed.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(last - first + 1));
}

char column(std::string_view fixed, int c) { return fixed[static_cast<std::size_t>(c - 1)]; }

bool is_comment(const source_line& l) { return column(l.fixed(), 7) == '*'; }
bool is_blank_line(const source_line& l) { return all_blank(columns(l.fixed(), 7, 44)) && all_blank(l.keywords); }

class reporter {
public:
    explicit reporter(std::string where) : where_(std::move(where)) {}
    [[noreturn]] void operator()(int line, const std::string& what) const {
        if (line > 0) throw dds_error(where_ + " line " + std::to_string(line) + ": " + what);
        throw dds_error(where_ + ": " + what);
    }

private:
    std::string where_;
};

struct keyword {
    std::string name;                 // upper case; empty for a literal
    std::vector<std::string> params;  // raw tokens: literals keep their apostrophes
    std::string literal;              // the text of a literal
    int line = 0;                     // the line of the statement it belongs to
    bool is_literal() const { return name.empty(); }
};

struct statement {
    int line = 0;
    char and_or = ' ';
    std::vector<int> indicators;  // conditioning indicators, 1 to 99
    char name_type = ' ';
    std::string name;
    char reference = ' ';
    std::string length;
    char data_type = ' ';
    std::string decimals;
    char usage = ' ';
    std::string location_line;
    std::string location_position;
    std::string keyword_text;
    std::vector<keyword> keywords;
    bool interrupted = false;  // its keywords were to continue, but the next line is a statement of its own

    bool keywords_only() const {
        return name_type == ' ' && name.empty() && reference == ' ' && length.empty() && data_type == ' ' &&
               decimals.empty() && usage == ' ' && location_line.empty() && location_position.empty();
    }
};

// The text of a literal that starts at `at` (an apostrophe); two
// apostrophes stand for one. `end` gets the position after it.
std::string read_literal(const std::string& text, std::size_t at, std::size_t& end, int line, const reporter& fail) {
    std::string value;
    std::size_t i = at + 1;
    for (;;) {
        if (i >= text.size()) fail(line, "a literal is not closed (an apostrophe is missing)");
        if (text[i] == '\'') {
            if (i + 1 < text.size() && text[i + 1] == '\'') {
                value.push_back('\'');
                i += 2;
                continue;
            }
            end = i + 1;
            return value;
        }
        value.push_back(text[i++]);
    }
}

bool is_literal_token(const std::string& token) { return token.size() >= 2 && token.front() == '\'' && token.back() == '\''; }

std::string literal_value(const std::string& token) {
    std::string inner = token.substr(1, token.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        out.push_back(inner[i]);
        if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') ++i;
    }
    return out;
}

std::vector<std::string> split_params(const std::string& inner, int line, const reporter& fail) {
    std::vector<std::string> tokens;
    std::string current;
    int depth = 0;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        char c = inner[i];
        if (c == '\'') {
            std::size_t end = 0;
            read_literal(inner, i, end, line, fail);
            current.append(inner, i, end - i);
            i = end - 1;
            continue;
        }
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (c == ' ' && depth == 0) {
            if (!current.empty()) tokens.push_back(std::move(current));
            current.clear();
            continue;
        }
        current.push_back(c);
    }
    if (!current.empty()) tokens.push_back(std::move(current));
    for (std::string& t : tokens)
        if (!is_literal_token(t)) t = ascii_upper(t);
    return tokens;
}

std::vector<keyword> parse_keywords(const std::string& text, int line, const reporter& fail) {
    std::vector<keyword> out;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        char c = text[i];
        if (c == ' ') {
            ++i;
            continue;
        }
        keyword k;
        k.line = line;
        if (c == '\'') {
            std::size_t end = 0;
            k.literal = read_literal(text, i, end, line, fail);
            out.push_back(std::move(k));
            i = end;
            continue;
        }
        if (c == '(' || c == ')') fail(line, std::string("a parenthesis without a keyword before it"));
        std::size_t start = i;
        while (i < n && text[i] != ' ' && text[i] != '(' && text[i] != ')' && text[i] != '\'') ++i;
        k.name = ascii_upper(text.substr(start, i - start));
        std::size_t j = i;
        while (j < n && text[j] == ' ') ++j;
        if (j < n && text[j] == '(') {
            int depth = 1;
            std::size_t k_at = j + 1;
            for (; k_at < n; ++k_at) {
                if (text[k_at] == '\'') {
                    std::size_t end = 0;
                    read_literal(text, k_at, end, line, fail);
                    k_at = end - 1;
                } else if (text[k_at] == '(') {
                    ++depth;
                } else if (text[k_at] == ')' && --depth == 0) {
                    break;
                }
            }
            if (k_at >= n) fail(line, "the parenthesis after " + k.name + " is not closed");
            k.params = split_params(text.substr(j + 1, k_at - j - 1), line, fail);
            i = k_at + 1;
        } else if (j < n && text[j] == ')') {
            fail(line, "a closing parenthesis after " + k.name + " has no opening one");
        }
        out.push_back(std::move(k));
    }
    return out;
}

// The keyword text with an open literal and open parentheses closed at its end.
std::string closed(const std::string& text) {
    bool quoted = false;
    int depth = 0;
    for (char c : text) {
        if (c == '\'') quoted = !quoted;
        else if (!quoted && c == '(') ++depth;
        else if (!quoted && c == ')' && depth > 0) --depth;
    }
    std::string out = text;
    if (quoted) out.push_back('\'');
    out.append(static_cast<std::size_t>(depth), ')');
    return out;
}

// The statements of a member: every line that is no comment and not blank,
// with the keyword lines that continue it ("+" or "-" at the end of the
// keyword columns) joined to its keyword text.
std::vector<statement> read_statements(const std::vector<source_line>& lines, const reporter& fail) {
    std::vector<statement> out;
    bool continuing = false;
    char continuation = ' ';
    auto take_keyword_part = [&](statement& st, const source_line& l) {
        std::string_view part = l.keywords;
        if (continuing && continuation == '+') {
            std::size_t first = part.find_first_not_of(' ');
            part = first == std::string_view::npos ? std::string_view() : part.substr(first);
        }
        std::size_t last = part.find_last_not_of(' ');
        continuing = false;
        if (last != std::string_view::npos && (part[last] == '+' || part[last] == '-')) {
            continuing = true;
            continuation = part[last];
            part = part.substr(0, last);
        } else if (last != std::string_view::npos) {
            part = part.substr(0, last + 1);
        } else {
            part = std::string_view();
        }
        st.keyword_text += part;
    };

    out.reserve(lines.size());
    for (const source_line& l : lines) {
        if (is_comment(l) || is_blank_line(l)) continue;
        // Column 6 holds the form type A by custom; the compiler goes by
        // the columns after it, so any other character there is passed over.
        if (continuing) {
            if (all_blank(columns(l.fixed(), 7, 44))) {
                take_keyword_part(out.back(), l);
                continue;
            }
            // The line the keywords were to continue on was taken out: what
            // was open is closed where the keywords stop.
            out.back().interrupted = true;
            continuing = false;
        }
        statement st;
        st.line = l.number;
        st.and_or = ascii_upper(column(l.fixed(), 7));
        if (st.and_or != ' ' && st.and_or != 'A' && st.and_or != 'O')
            fail(l.number, std::string("column 7 holds '") + column(l.fixed(), 7) + "' (A, O, * or a blank)");
        // A display size condition (*DS3, *DS4) in columns 8-16 names no indicators.
        bool size_condition = columns(l.fixed(), 8, 16).find('*') != std::string_view::npos;
        for (int slot : {8, 11, 14}) {
            if (size_condition) break;
            char negation = ascii_upper(column(l.fixed(), slot));
            std::string_view digits = columns(l.fixed(), slot + 1, slot + 2);
            if (all_blank(digits)) {
                if (negation != ' ')
                    fail(l.number, "column " + std::to_string(slot) + " holds '" + column(l.fixed(), slot) +
                                       "' without an indicator after it");
                continue;
            }
            if ((negation != ' ' && negation != 'N') || !is_digit(digits[0]) || !is_digit(digits[1]) ||
                digits == "00")
                fail(l.number, "conditioning indicator '" + std::string(columns(l.fixed(), slot, slot + 2)) +
                                   "' in columns " + std::to_string(slot) + "-" + std::to_string(slot + 2) +
                                   " is not 01 to 99 (with N or a blank before it)");
            st.indicators.push_back((digits[0] - '0') * 10 + (digits[1] - '0'));
        }
        st.name_type = ascii_upper(column(l.fixed(), 17));
        st.name = ascii_upper(trim(columns(l.fixed(), 19, 28)));
        st.reference = ascii_upper(column(l.fixed(), 29));
        st.length = trim(columns(l.fixed(), 30, 34));
        st.data_type = ascii_upper(column(l.fixed(), 35));
        st.decimals = trim(columns(l.fixed(), 36, 37));
        st.usage = ascii_upper(column(l.fixed(), 38));
        st.location_line = trim(columns(l.fixed(), 39, 41));
        st.location_position = trim(columns(l.fixed(), 42, 44));
        out.push_back(std::move(st));
        take_keyword_part(out.back(), l);
    }
    for (statement& st : out)
        if (st.interrupted) st.keyword_text = closed(st.keyword_text);
    for (statement& st : out) st.keywords = parse_keywords(st.keyword_text, st.line, fail);
    return out;
}

// ---------------------------------------------------------------------------
// Items: the statements grouped by what they describe

enum class item_kind { field, constant, key, select_omit, join, help };

struct item {
    item_kind kind = item_kind::field;
    statement head;
    std::vector<keyword> keywords;  // the head's and those of the keyword lines after it
};

struct indicator_use {
    int number;
    char usage;  // 'O' option indicator (output buffer), 'I' response indicator (input buffer)
};

struct format_group {
    statement head;  // the R line
    std::vector<keyword> keywords;
    std::vector<item> items;
    std::vector<indicator_use> indicators;  // in the order the member names them
};

struct member_groups {
    std::vector<keyword> file_keywords;
    std::vector<indicator_use> file_indicators;  // response indicators of file-level keywords
    std::vector<format_group> formats;
};

std::optional<int> indicator_number(const std::string& token) {
    if (token.size() != 2 || !is_digit(token[0]) || !is_digit(token[1]) || token == "00") return std::nullopt;
    return (token[0] - '0') * 10 + (token[1] - '0');
}

bool command_key(const std::string& name) {
    return name.size() == 4 && (name.compare(0, 2, "CA") == 0 || name.compare(0, 2, "CF") == 0) && is_digit(name[2]) &&
           is_digit(name[3]);
}

// Response indicators a keyword names: the command keys and the keywords
// whose first value may be a response indicator, and the message keywords
// whose indicator is set off on the next input.
void response_indicators(const keyword& k, dds_kind kind, std::vector<indicator_use>& out) {
    static const std::set<std::string> first_value = {"CHANGE", "ROLLUP", "ROLLDOWN", "PAGEUP", "PAGEDOWN",
                                                      "HOME",   "HELP",   "PRINT",    "CLEAR",  "BLANKS",
                                                      "DUP",    "VLDCMDKEY", "SETOF"};
    static const std::set<std::string> any_value = {"ERRMSG", "ERRMSGID", "SFLMSG", "SFLMSGID"};
    if (k.is_literal()) return;
    bool first = command_key(k.name) || first_value.count(k.name) != 0 ||
                 (kind == dds_kind::communications && k.name.compare(0, 3, "RCV") == 0);
    if (first && !k.params.empty()) {
        if (auto n = indicator_number(k.params[0])) out.push_back({*n, 'I'});
    } else if (any_value.count(k.name) != 0) {
        for (const std::string& p : k.params)
            if (auto n = indicator_number(p)) out.push_back({*n, 'I'});
    }
}

bool device(dds_kind kind) {
    return kind == dds_kind::display || kind == dds_kind::printer || kind == dds_kind::communications;
}

member_groups group_statements(std::vector<statement>& statements, dds_kind kind, const reporter& fail) {
    member_groups g;
    bool options = device(kind);
    bool responses = kind == dds_kind::display || kind == dds_kind::communications;
    auto note_uses = [&](const statement& st, std::vector<indicator_use>& uses, bool with_options) {
        if (with_options && options)
            for (int n : st.indicators) uses.push_back({n, 'O'});
        if (responses)
            for (const keyword& k : st.keywords) response_indicators(k, kind, uses);
    };

    // Room for the formats and for each format's items first: they are
    // large, and moving them as the vectors grow costs more than counting.
    std::size_t format_count = 0;
    for (const statement& st : statements) format_count += st.name_type == 'R';
    g.formats.reserve(format_count);

    bool in_select = false;
    for (std::size_t at = 0; at < statements.size(); ++at) {
        statement& st = statements[at];
        if (st.name_type == 'R') {
            in_select = false;
            if (st.name.empty()) fail(st.line, "a record format (R in column 17) needs its name in columns 19-28");
            format_group f;
            std::size_t items = 0;
            while (at + 1 + items < statements.size() && statements[at + 1 + items].name_type != 'R') ++items;
            f.items.reserve(items);
            note_uses(st, f.indicators, true);
            f.keywords = std::move(st.keywords);
            f.head = std::move(st);
            g.formats.push_back(std::move(f));
            continue;
        }
        bool new_constant = options && st.keywords_only() && !st.keywords.empty() && st.keywords.front().is_literal();
        if (st.keywords_only() && !new_constant) {
            if (g.formats.empty()) {
                note_uses(st, g.file_indicators, false);
                g.file_keywords.insert(g.file_keywords.end(), std::make_move_iterator(st.keywords.begin()),
                                       std::make_move_iterator(st.keywords.end()));
                continue;
            }
            format_group& f = g.formats.back();
            note_uses(st, f.indicators, true);
            std::vector<keyword>& to = f.items.empty() ? f.keywords : f.items.back().keywords;
            to.insert(to.end(), std::make_move_iterator(st.keywords.begin()), std::make_move_iterator(st.keywords.end()));
            continue;
        }
        item it;
        switch (st.name_type) {
        case ' ':
            if (!st.name.empty() && in_select)
                it.kind = item_kind::select_omit;  // a further comparison of the select or omit line before
            else if (!st.name.empty())
                it.kind = item_kind::field;
            else if (options && (new_constant || !st.location_line.empty() || !st.location_position.empty()))
                it.kind = item_kind::constant;
            else
                fail(st.line, "a field needs its name in columns 19-28");
            break;
        case 'K':
            if (kind != dds_kind::physical && kind != dds_kind::logical)
                fail(st.line, "key fields (K in column 17) belong to physical and logical files");
            it.kind = item_kind::key;
            break;
        case 'S':
        case 'O':
            if (kind != dds_kind::logical) fail(st.line, "select and omit lines belong to logical files");
            it.kind = item_kind::select_omit;
            break;
        case 'J':
            if (kind != dds_kind::logical) fail(st.line, "join lines (J in column 17) belong to logical files");
            it.kind = item_kind::join;
            break;
        case 'H':
            if (kind != dds_kind::display) fail(st.line, "help lines (H in column 17) belong to display files");
            it.kind = item_kind::help;
            break;
        default:
            fail(st.line, std::string("column 17 holds '") + st.name_type + "' (R, K, S, O, J, H or a blank)");
        }
        if (g.formats.empty()) fail(st.line, "a line before the first record format (R in column 17)");
        if (it.kind == item_kind::select_omit) in_select = true;
        format_group& f = g.formats.back();
        note_uses(st, f.indicators, true);
        it.keywords = std::move(st.keywords);
        it.head = std::move(st);
        f.items.push_back(std::move(it));
    }
    return g;
}

// The names are compared by their lengths first: most keywords of a line
// are of other lengths than the one looked for.
const keyword* find_keyword(const std::vector<keyword>& keywords, std::string_view name) {
    for (const keyword& k : keywords)
        if (k.name == name) return &k;
    return nullptr;
}

bool has_keyword(const std::vector<keyword>& keywords, std::string_view name) {
    return find_keyword(keywords, name) != nullptr;
}

// The text of the first literal value of a keyword (TEXT('...')).
std::optional<std::string> literal_param(const keyword* k) {
    if (k == nullptr) return std::nullopt;
    for (const std::string& p : k->params)
        if (is_literal_token(p)) return literal_value(p);
    return std::nullopt;
}

bool valid_name(const std::string& name) {
    if (name.empty() || name.size() > 10 || is_digit(name[0])) return false;
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || is_digit(c) || c == '@' || c == '#' || c == '$' || c == '_';
        if (!ok) return false;
    }
    return true;
}

struct file_name_ref {
    std::string library;  // empty: the library list
    std::string file;
    std::string text() const { return library.empty() ? file : library + "/" + file; }
};

// A number column: blank, a number, or +n / -n (a change of the referenced value).
struct number_entry {
    enum { absent, absolute, delta } form = absent;
    long value = 0;
};

number_entry read_number(const std::string& text, int line, const char* what, const reporter& fail) {
    number_entry e;
    if (text.empty()) return e;
    std::size_t i = 0;
    e.form = number_entry::absolute;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        e.form = number_entry::delta;
        negative = text[0] == '-';
        i = 1;
    }
    std::string digits = std::string(trim(text.substr(i)));
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return is_digit(c); }))
        fail(line, std::string("the ") + what + " '" + text + "' is not a number (or +n, -n)");
    e.value = std::stol(digits) * (negative ? -1 : 1);
    return e;
}

void check_location(const statement& st, const reporter& fail) {
    auto ok = [](const std::string& t, bool relative) {
        if (t.empty()) return true;
        std::size_t i = relative && t[0] == '+' ? 1 : 0;
        std::string rest = std::string(trim(t.substr(i)));
        return !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) { return is_digit(c); });
    };
    if (!ok(st.location_line, true) || !ok(st.location_position, true))
        fail(st.line, "the location '" + st.location_line + " " + st.location_position +
                          "' in columns 39-44 is not a line and position");
}

uint16_t date_length(const std::vector<keyword>& keywords, int line, const reporter& fail) {
    const keyword* k = find_keyword(keywords, "DATFMT");
    if (k == nullptr || k->params.empty()) return 10;
    const std::string& f = k->params[0];
    if (f == "*JUL") return 6;
    if (f == "*MDY" || f == "*DMY" || f == "*YMD" || f == "*LONGJUL") return 8;
    if (f == "*CYMD" || f == "*CMDY" || f == "*CDMY") return 9;
    if (f == "*ISO" || f == "*USA" || f == "*EUR" || f == "*JIS" || f == "*JOB" || f == "*MDYY" || f == "*DMYY" ||
        f == "*YYMD")
        return 10;
    fail(line, "DATFMT(" + f + ") is not a date format");
}

bool numeric_code(int16_t code) {
    return code == type_binary || code == type_float || code == type_zoned || code == type_packed;
}

uint16_t max_length(int16_t code) {
    switch (code) {
    case type_zoned:
    case type_packed: return 31;
    case type_binary: return 18;
    case type_float: return 17;
    case type_graphic: return 16383;
    default: return 32766;
    }
}

// ---------------------------------------------------------------------------
// The compiler

class compiler {
public:
    compiler(dds_kind kind, std::string where, std::string member_text, const dds_file_resolver& resolve)
        : kind_(kind), fail_(where), where_(std::move(where)), member_text_(std::move(member_text)), resolve_(resolve) {}

    file_description compile(std::string_view text) {
        std::vector<source_line> lines = split_lines(text);
        std::vector<statement> statements = read_statements(lines, fail_);
        member_groups groups = group_statements(statements, kind_, fail_);
        read_file_keywords(groups.file_keywords);
        if (groups.formats.empty()) fail_(0, "the member describes no record format (R in column 17)");
        if (groups.formats.size() > max_formats) fail_(0, "more than " + std::to_string(max_formats) + " record formats");
        if (kind_ == dds_kind::physical && groups.formats.size() > 1)
            fail_(groups.formats[1].head.line, "a physical file has one record format");

        out_.attribute = dds_kind_attribute(kind_);
        out_.text = cut_text(member_text_, 50);
        switch (kind_) {
        case dds_kind::logical: out_.attributes |= HRQ_ATTR_LOGICAL; break;
        case dds_kind::display: out_.attributes |= HRQ_ATTR_DISPLAY; break;
        case dds_kind::printer: out_.attributes |= HRQ_ATTR_PRINTER; break;
        case dds_kind::communications: out_.attributes |= HRQ_ATTR_COMMUNICATIONS; break;
        case dds_kind::physical: break;
        }
        std::set<std::string> names;
        uint32_t longest = 0;
        for (const format_group& g : groups.formats) {
            format_description f = compile_format(g, groups.file_indicators);
            if (!names.insert(f.name).second) fail_(g.head.line, "record format " + f.name + " is described twice");
            if (!f.keys.empty()) out_.attributes |= HRQ_ATTR_KEYED;
            longest = std::max({longest, f.input_length, f.output_length});
            out_.formats.push_back(std::move(f));
        }
        out_.record_length = static_cast<uint16_t>(std::max<uint32_t>(longest, 1));
        out_.indicators_in_record = indara_ ? 'N' : 'Y';
        out_.indicator_count = 99;
        return std::move(out_);
    }

private:
    void read_file_keywords(const std::vector<keyword>& keywords) {
        for (const keyword& k : keywords) {
            if (k.name == "INDARA") indara_ = true;
            if (k.name == "REF") {
                if (k.params.empty()) fail_(k.line, "REF names no file");
                ref_ = file_ref(k.params[0], k.line);
                if (k.params.size() > 1) ref_format_ = k.params[1];
            }
            if (k.name == "REFACCPTH" && !k.params.empty()) {
                refaccpth_ = file_ref(k.params[0], k.line);
                refaccpth_line_ = k.line;
            }
        }
    }

    file_name_ref file_ref(const std::string& token, int line) {
        file_name_ref r;
        std::size_t slash = token.find('/');
        if (slash == std::string::npos) {
            r.file = token;
        } else {
            r.library = token.substr(0, slash);
            r.file = token.substr(slash + 1);
            if (r.library == "*LIBL") r.library.clear();
        }
        if (r.file.empty() || is_literal_token(r.file)) fail_(line, "'" + token + "' does not name a file");
        return r;
    }

    std::shared_ptr<const file_description> file(const file_name_ref& r, const std::string& keyword, int line) {
        std::string key = r.text();
        auto it = files_.find(key);
        if (it != files_.end()) return it->second;
        std::string why;
        std::shared_ptr<const file_description> d = resolve_ ? resolve_(r.library, r.file, why) : nullptr;
        if (!d) fail_(line, keyword + "(" + key + "): " + (why.empty() ? "the file is not found" : why));
        files_.emplace(key, d);
        return d;
    }

    // The format of `d` that a format named `name` is based on: the one of
    // the same name, else the only one.
    const format_description* based_format(const file_description& d, const std::string& name) {
        for (const format_description& f : d.formats)
            if (f.name == name) return &f;
        if (d.formats.size() == 1) return &d.formats.front();
        return nullptr;
    }

    static const field_description* field_in(const format_description& f, const std::string& name) {
        for (const field_description& field : f.fields)
            if (field.name == name) return &field;
        return nullptr;
    }

    // A field of a format of another file (a referenced file, a based-on
    // physical file), which stays as it is while the member compiles. A
    // format searched more than a few times gets an index of its fields by
    // name: a member that names many of the fields of a file of hundreds
    // would otherwise look through them all for each.
    const field_description* field_of_file(const format_description& f, const std::string& name) {
        // Below these a search through the fields costs less than the index.
        constexpr int searches_before_index = 16;
        constexpr std::size_t fields_for_index = 32;
        if (f.fields.size() <= fields_for_index) return field_in(f, name);
        field_index& index = field_indexes_[&f];
        if (index.by_name.empty()) {
            if (++index.searches <= searches_before_index) return field_in(f, name);
            index.by_name.reserve(f.fields.size());
            for (const field_description& field : f.fields) index.by_name.emplace(field.name, &field);  // the first stands
        }
        auto it = index.by_name.find(name);
        return it == index.by_name.end() ? nullptr : it->second;
    }

    const field_description* field_of_file(const file_description& d, const std::string& format,
                                           const std::string& name) {
        for (const format_description& f : d.formats) {
            if (!format.empty() && f.name != format) continue;
            if (const field_description* field = field_of_file(f, name)) return field;
        }
        return nullptr;
    }

    // A field defined earlier in this member: the current format first,
    // then the formats before it, the latest first.
    const field_description* field_in_source(const std::string& format, const std::string& name) const {
        if (current_ != nullptr && (format.empty() || current_->name == format))
            if (const field_description* f = field_in(*current_, name)) return f;
        for (auto it = out_.formats.rbegin(); it != out_.formats.rend(); ++it) {
            if (!format.empty() && it->name != format) continue;
            if (const field_description* f = field_in(*it, name)) return f;
        }
        return nullptr;
    }

    // The field an R in column 29 refers to.
    field_description referenced_field(const item& it) {
        const statement& st = it.head;
        const keyword* refffld = find_keyword(it.keywords, "REFFLD");
        std::string name = st.name;
        std::string format;
        bool source = false;
        std::optional<file_name_ref> target;
        if (refffld != nullptr) {
            if (refffld->params.empty()) fail_(st.line, "REFFLD names no field");
            std::string first = refffld->params[0];
            std::size_t slash = first.find('/');
            if (slash != std::string::npos) {
                format = first.substr(0, slash);
                first = first.substr(slash + 1);
            }
            name = first;
            if (refffld->params.size() > 1) {
                if (refffld->params[1] == "*SRC")
                    source = true;
                else
                    target = file_ref(refffld->params[1], st.line);
            } else if (ref_) {
                target = ref_;
            } else {
                source = true;
            }
        } else {
            if (!ref_) fail_(st.line, "R in column 29 needs the file-level REF keyword, or REFFLD on the field");
            target = ref_;
        }
        if (target && format.empty() && ref_ && target->text() == ref_->text()) format = ref_format_;
        const field_description* found = nullptr;
        if (!source) {
            std::shared_ptr<const file_description> d = file(*target, refffld != nullptr ? "REFFLD" : "REF", st.line);
            found = field_of_file(*d, format, name);
            if (found == nullptr && refffld != nullptr && refffld->params.size() == 1) found = field_in_source(format, name);
            if (found == nullptr)
                fail_(st.line, "the referenced field " + (format.empty() ? "" : format + "/") + name + " is not in " +
                                   target->text());
        } else {
            found = field_in_source(format, name);
            if (found == nullptr)
                fail_(st.line, "the referenced field " + (format.empty() ? "" : format + "/") + name +
                                   " is not defined before this line");
        }
        return *found;
    }

    int16_t type_code(char type, bool decimals_given, int line) {
        bool database = kind_ == dds_kind::physical || kind_ == dds_kind::logical;
        bool keyboard = kind_ == dds_kind::display || kind_ == dds_kind::communications;
        switch (type) {
        case 'A': return type_character;
        case 'S': return type_zoned;
        case 'F': return type_float;
        case 'L': return type_date;
        case 'T': return type_time;
        case 'Z': return type_timestamp;
        case 'O':
        case 'J':
        case 'E': return type_character;
        case 'G': return type_graphic;
        case 'P':
        case 'B':
        case 'H':
            if (database) return type == 'P' ? type_packed : type == 'B' ? type_binary : type_hex;
            break;
        case 'X':
        case 'W':
        case 'M':
            if (keyboard) return type_character;
            break;
        case 'Y':
            if (keyboard) return type_zoned;
            break;
        case 'N':
        case 'D':
        case 'I':
            if (keyboard) return decimals_given ? type_zoned : type_character;
            break;
        default: break;
        }
        fail_(line, std::string("data type '") + type + "' in column 35 is not one a " + dds_kind_attribute(kind_) +
                        " field can have");
    }

    char default_usage() const { return kind_ == dds_kind::printer ? 'O' : 'B'; }

    char read_usage(const statement& st, char fallback) {
        if (st.usage == ' ') return fallback;
        const char* allowed = "B";
        switch (kind_) {
        case dds_kind::physical: allowed = "B"; break;
        case dds_kind::logical: allowed = "BIN"; break;
        case dds_kind::display: allowed = "IOBHMP"; break;
        case dds_kind::printer: allowed = "OP"; break;
        case dds_kind::communications: allowed = "IOBHP"; break;
        }
        if (std::strchr(allowed, st.usage) == nullptr)
            fail_(st.line, std::string("usage '") + st.usage + "' in column 38 is not one a " +
                               dds_kind_attribute(kind_) + " field can have (" + allowed + ")");
        return st.usage;
    }

    // A field from its line and keywords, on the attributes of `base` (a
    // referenced field, or the field of the based-on file) when there is one.
    field_description make_field(const item& it, const field_description* base, char fallback_usage) {
        const statement& st = it.head;
        const int line = st.line;
        if (!valid_name(st.name))
            fail_(line, "'" + st.name + "' cannot name a field (1 to 10 of A-Z 0-9 @ # $ _, not a digit first)");
        field_description f;
        f.name = st.name;
        number_entry length = read_number(st.length, line, "length in columns 30-34", fail_);
        number_entry decimals = read_number(st.decimals, line, "decimal positions in columns 36-37", fail_);
        bool dev = device(kind_);

        long len = 0, dec = 0;
        if (base != nullptr) {
            f.type_code = base->type_code;
            len = base->length;
            dec = base->decimals;
            f.text = base->text;
            f.alternate_name = base->alternate_name;
            f.varying = base->varying;
            if (kind_ == dds_kind::logical) f.allow_null = base->allow_null;
            if (dev && (f.type_code == type_packed || f.type_code == type_binary)) f.type_code = type_zoned;
            if (dev && f.type_code == type_hex) f.type_code = type_character;
        }
        if ((length.form == number_entry::delta || decimals.form == number_entry::delta) && base == nullptr)
            fail_(line, "+n and -n change a referenced field's length or decimal positions; this field refers to none");
        if (length.form == number_entry::absolute) len = length.value;
        if (length.form == number_entry::delta) len += length.value;
        if (decimals.form == number_entry::absolute) dec = decimals.value;
        if (decimals.form == number_entry::delta) dec += decimals.value;

        if (st.data_type != ' ') {
            f.type_code = type_code(st.data_type, decimals.form != number_entry::absent || (base && numeric_code(base->type_code)), line);
        } else if (base == nullptr) {
            bool has_decimals = decimals.form == number_entry::absolute;
            f.type_code = !has_decimals ? type_character : dev ? type_zoned : type_packed;
        }
        bool datetime = f.type_code == type_date || f.type_code == type_time || f.type_code == type_timestamp;
        if (length.form == number_entry::absent && (base == nullptr || (datetime && base->type_code != f.type_code))) {
            if (f.type_code == type_date)
                len = date_length(it.keywords, line, fail_);
            else if (f.type_code == type_time)
                len = 8;
            else if (f.type_code == type_timestamp)
                len = 26;
            else if (has_keyword(it.keywords, "SFLPGMQ"))
                len = 10;
            else if (has_keyword(it.keywords, "SFLMSGKEY"))
                len = 4;
            else if (base == nullptr)
                fail_(line, "field " + f.name + " has no length (columns 30-34)");
        } else if (f.type_code == type_date && length.form == number_entry::absent && has_keyword(it.keywords, "DATFMT")) {
            len = date_length(it.keywords, line, fail_);
        }
        if (!numeric_code(f.type_code)) {
            if (decimals.form == number_entry::absolute && dec != 0)
                fail_(line, "field " + f.name + " is not numeric and cannot have decimal positions");
            dec = 0;
        }
        long high = max_length(f.type_code);
        if (len < 1 || len > high)
            fail_(line, "the length of field " + f.name + " must be from 1 to " + std::to_string(high) +
                            " for its data type (it is " + std::to_string(len) + ")");
        if (dec < 0 || dec > len)
            fail_(line, "field " + f.name + " has " + std::to_string(dec) + " decimal positions for " +
                            std::to_string(len) + " digits");
        f.length = static_cast<uint16_t>(len);
        f.decimals = static_cast<uint16_t>(dec);

        if (auto text = literal_param(find_keyword(it.keywords, "TEXT"))) {
            f.text = *text;
        } else if (const keyword* colhdg = find_keyword(it.keywords, "COLHDG")) {
            std::string joined;
            for (const std::string& p : colhdg->params) {
                if (!is_literal_token(p)) continue;
                std::string part = std::string(trim(literal_value(p)));
                if (part.empty()) continue;
                if (!joined.empty()) joined += ' ';
                joined += part;
            }
            f.text = joined;
        }
        f.text = cut_text(f.text, 50);
        if (const keyword* alias = find_keyword(it.keywords, "ALIAS")) {
            // A second name longer than the answer can carry is left out
            // rather than cut into another name.
            f.alternate_name.clear();
            if (!alias->params.empty() && valid_name(alias->params[0])) f.alternate_name = alias->params[0];
        }
        if (has_keyword(it.keywords, "VARLEN")) {
            if (numeric_code(f.type_code)) fail_(line, "VARLEN: a numeric field cannot be of varying length");
            f.varying = true;
        }
        if (has_keyword(it.keywords, "ALWNULL")) f.allow_null = true;
        f.usage = read_usage(st, fallback_usage);
        return f;
    }

    void add_field(format_description& format, field_description f, int line) {
        if (has_field_named(format, f.name)) fail_(line, "field " + f.name + " is described twice in " + format.name);
        if (format.fields.size() >= max_fields) fail_(line, "more than " + std::to_string(max_fields) + " fields");
        format.fields.push_back(std::move(f));
        if (names_of_ == &format && names_.size() + 1 == format.fields.size()) names_.insert(format.fields.back().name);
    }

    // Whether the format being compiled has a field of the name: past a few
    // dozen fields through a set of their names, which a format of hundreds
    // would otherwise look through for each new field. The set is made
    // again whenever it does not hold the format's fields.
    bool has_field_named(const format_description& format, const std::string& name) {
        constexpr std::size_t fields_for_set = 32;
        if (format.fields.size() < fields_for_set) return field_in(format, name) != nullptr;
        if (names_of_ != &format || names_.size() != format.fields.size()) {
            names_.clear();
            names_of_ = &format;
            for (const field_description& field : format.fields) names_.insert(field.name);
        }
        return names_.count(name) != 0;
    }

    uint16_t key_attributes(const item& it) {
        const int line = it.head.line;
        uint16_t a = 0;
        int signs = 0, forces = 0;
        for (const keyword& k : it.keywords) {
            if (k.name == "DESCEND") a |= 0x8000;
            if (k.name == "ABSVAL") {
                a |= 0x2000;
                ++signs;
            }
            if (k.name == "SIGNED") {
                a |= 0x4000;
                ++signs;
            }
            if (k.name == "UNSIGNED") ++signs;
            if (k.name == "ZONE") {
                a |= 0x0400;
                ++forces;
            }
            if (k.name == "DIGIT") {
                a |= 0x0200;
                ++forces;
            }
        }
        if (signs > 1) fail_(line, "only one of SIGNED, UNSIGNED and ABSVAL can be given for a key field");
        if (forces > 1) fail_(line, "ZONE and DIGIT cannot both be given for a key field");
        if (forces > 0 && (a & 0x6000) != 0) fail_(line, "SIGNED and ABSVAL cannot be combined with ZONE or DIGIT");
        return a;
    }

    // The key fields of a format. `extra` names fields that a key may use
    // without being a field of the format (the based-on formats of a logical file).
    void add_keys(format_description& format, const std::vector<const item*>& keys,
                  const std::vector<const format_description*>& extra) {
        std::set<std::string> seen;
        uint32_t key_length = 0;
        for (const item* k : keys) {
            const int line = k->head.line;
            const std::string& name = k->head.name;
            if (name == "*NONE") {
                format.keys.clear();
                return;
            }
            if (!valid_name(name)) fail_(line, "'" + name + "' cannot name a key field");
            key_description key;
            const field_description* f = field_in(format, name);
            for (std::size_t i = 0; f == nullptr && i < extra.size(); ++i) f = field_in(*extra[i], name);
            if (f == nullptr) fail_(line, "key field " + name + " is no field of record format " + format.name);
            key.field = *f;
            key.field.text.clear();
            key.field.input_offset = -1;
            key.field.output_offset = -1;
            key.attributes = key_attributes(*k);
            // A key field named again adds nothing to the order: the first stands.
            if (!seen.insert(name).second) continue;
            if (format.keys.size() >= max_keys) fail_(line, "more than " + std::to_string(max_keys) + " key fields");
            key_length += field_bytes(key.field.type_code, key.field.length, key.field.varying);
            format.keys.push_back(std::move(key));
        }
        if (key_length > max_record_length)
            fail_(keys.empty() ? 0 : keys.front()->head.line, "the key is longer than 32767 bytes");
        format.key_length = static_cast<uint16_t>(key_length);
    }

    void finish_layout(format_description& format, int line) {
        try {
            lay_out_format(format, dds_kind_attribute(kind_), "");
        } catch (const description_error& e) {
            std::string what = e.what();
            if (what.rfind(": ", 0) == 0) what = what.substr(2);
            fail_(line, what);
        }
    }

    format_description compile_format(const format_group& g, const std::vector<indicator_use>& file_indicators) {
        format_description format;
        const int line = g.head.line;
        if (!valid_name(g.head.name)) fail_(line, "'" + g.head.name + "' cannot name a record format");
        format.name = g.head.name;
        if (auto text = literal_param(find_keyword(g.keywords, "TEXT"))) format.text = cut_text(*text, 50);
        current_ = &format;
        names_of_ = nullptr;  // a set made for an earlier format may have had its place
        switch (kind_) {
        case dds_kind::physical: compile_physical(g, format); break;
        case dds_kind::logical: compile_logical(g, format); break;
        default: compile_device(g, format, file_indicators); break;
        }
        current_ = nullptr;
        return format;
    }

    // FORMAT(file): the fields of the other file's format of this name.
    const format_description* shared_format(const format_group& g) {
        const keyword* k = find_keyword(g.keywords, "FORMAT");
        if (k == nullptr) return nullptr;
        if (k->params.empty()) fail_(g.head.line, "FORMAT names no file");
        file_name_ref r = file_ref(k->params[0], g.head.line);
        std::shared_ptr<const file_description> d = file(r, "FORMAT", g.head.line);
        const format_description* f = based_format(*d, g.head.name);
        if (f == nullptr) fail_(g.head.line, "FORMAT(" + r.text() + ") has no record format " + g.head.name);
        return f;
    }

    void compile_physical(const format_group& g, format_description& format) {
        for (const char* k : {"PFILE", "JFILE"})
            if (has_keyword(g.keywords, k))
                fail_(g.head.line, std::string(k) + " belongs to a logical file, but the member is a physical file");
        const format_description* shared = shared_format(g);
        std::vector<const item*> keys;
        for (const item& it : g.items) {
            if (it.kind == item_kind::key) {
                keys.push_back(&it);
                continue;
            }
            if (!keys.empty()) fail_(it.head.line, "fields come before the key fields");
            if (shared != nullptr)
                fail_(it.head.line, "the format shares its fields through FORMAT and cannot list fields of its own");
            std::optional<field_description> base;
            if (it.head.reference == 'R') base = referenced_field(it);
            add_field(format, make_field(it, base ? &*base : nullptr, 'B'), it.head.line);
        }
        if (shared != nullptr) format.fields = shared->fields;
        if (format.fields.empty()) fail_(g.head.line, "record format " + format.name + " has no fields");
        finish_layout(format, g.head.line);
        add_keys(format, keys, {});
    }

    void compile_logical(const format_group& g, format_description& format) {
        const int line = g.head.line;
        const keyword* pfile = find_keyword(g.keywords, "PFILE");
        const keyword* jfile = find_keyword(g.keywords, "JFILE");
        if (pfile == nullptr && jfile == nullptr)
            fail_(line, "record format " + format.name + " names no physical file (PFILE or JFILE)");
        if (pfile != nullptr && jfile != nullptr) fail_(line, "PFILE and JFILE cannot both be given");
        const keyword* based_on = pfile != nullptr ? pfile : jfile;
        const char* based_word = pfile != nullptr ? "PFILE" : "JFILE";
        if (based_on->params.empty()) fail_(line, std::string(based_word) + " names no file");
        if (jfile != nullptr && jfile->params.size() < 2) fail_(line, "JFILE names fewer than two files");

        std::vector<const format_description*> bases;
        std::string based_text;
        for (const std::string& p : based_on->params) {
            file_name_ref r = file_ref(p, line);
            std::shared_ptr<const file_description> d = file(r, based_word, line);
            const format_description* f = based_format(*d, format.name);
            if (f == nullptr && jfile != nullptr && !d->formats.empty()) f = &d->formats.front();
            if (f == nullptr)
                fail_(line, std::string(based_word) + "(" + r.text() + ") has no record format " + format.name);
            bases.push_back(f);
            based_text += (based_text.empty() ? "" : " ") + r.text();
        }
        const format_description* shared = shared_format(g);

        std::vector<const item*> keys;
        bool listed = false;
        for (const item& it : g.items) {
            if (it.kind == item_kind::select_omit || it.kind == item_kind::join) continue;
            if (it.kind == item_kind::key) {
                keys.push_back(&it);
                continue;
            }
            listed = true;
            if (!keys.empty()) fail_(it.head.line, "fields come before the key fields");
            if (shared != nullptr)
                fail_(it.head.line, "the format shares its fields through FORMAT and cannot list fields of its own");
            std::vector<const format_description*> search = bases;
            if (const keyword* jref = find_keyword(it.keywords, "JREF")) {
                long n = 0;
                if (jref->params.size() == 1) {
                    const std::string& p = jref->params[0];
                    if (std::all_of(p.begin(), p.end(), [](char c) { return is_digit(c); }) && p.size() <= 3)
                        n = std::stol(p);
                    else
                        for (std::size_t i = 0; i < based_on->params.size(); ++i)
                            if (file_ref(based_on->params[i], line).file == file_ref(p, line).file)
                                n = static_cast<long>(i) + 1;
                }
                if (n < 1 || n > static_cast<long>(bases.size()))
                    fail_(it.head.line, "JREF does not name one of the files of JFILE");
                search = {bases[static_cast<std::size_t>(n - 1)]};
            }
            field_description base = logical_base(it, search, based_text);
            bool derived = has_keyword(it.keywords, "CONCAT") || has_keyword(it.keywords, "SST");
            field_description f = make_field(it, &base, derived ? 'I' : 'B');
            if (f.usage == 'N') continue;  // a field for joins and keys only: in no buffer
            add_field(format, std::move(f), it.head.line);
        }
        if (!listed) {
            if (shared != nullptr)
                format.fields = shared->fields;
            else if (jfile != nullptr)
                fail_(line, "a join format lists its fields");
            else
                format.fields = bases.front()->fields;
        }
        if (format.fields.empty()) fail_(line, "record format " + format.name + " has no fields");
        finish_layout(format, line);
        add_keys(format, keys, bases);
        if (keys.empty() && refaccpth_) {
            std::shared_ptr<const file_description> d = file(*refaccpth_, "REFACCPTH", refaccpth_line_);
            const format_description* f = based_format(*d, format.name);
            if (f == nullptr && !d->formats.empty()) f = &d->formats.front();
            if (f != nullptr) {
                format.keys = f->keys;
                format.key_length = f->key_length;
            }
        }
    }

    // The field of the based-on formats a logical file's field line names:
    // the field of its name, the one RENAME names, or the field that CONCAT
    // or SST makes of others.
    field_description logical_base(const item& it, const std::vector<const format_description*>& bases,
                                   const std::string& based_text) {
        const int line = it.head.line;
        auto find = [&](const std::string& name) -> const field_description& {
            for (const format_description* f : bases)
                if (const field_description* field = field_of_file(*f, name)) return *field;
            fail_(line, "field " + name + " is not in " + based_text);
        };
        if (const keyword* rename = find_keyword(it.keywords, "RENAME")) {
            if (rename->params.size() != 1) fail_(line, "RENAME names one field");
            return find(rename->params[0]);
        }
        if (const keyword* concat = find_keyword(it.keywords, "CONCAT")) {
            if (concat->params.empty()) fail_(line, "CONCAT names no fields");
            bool all_numeric = true, all_hex = true;
            long length = 0, digits = 0;
            uint16_t decimals = 0;
            for (const std::string& p : concat->params) {
                const field_description& f = find(p);
                if (f.varying || f.type_code == type_graphic || f.type_code == type_date || f.type_code == type_time ||
                    f.type_code == type_timestamp || f.type_code == type_float)
                    fail_(line, "CONCAT of field " + f.name + " cannot be described here");
                bool numeric = numeric_code(f.type_code);
                all_numeric = all_numeric && numeric;
                all_hex = all_hex && f.type_code == type_hex;
                length += numeric ? f.length : static_cast<long>(field_bytes(f.type_code, f.length, false));
                digits += f.length;
                decimals = numeric ? f.decimals : 0;
            }
            field_description base;
            if (all_numeric) {
                if (digits > 31) fail_(line, "CONCAT makes a number of more than 31 digits");
                base.type_code = type_zoned;
                base.length = static_cast<uint16_t>(digits);
                base.decimals = decimals;
            } else {
                if (length > 32766) fail_(line, "CONCAT makes a field longer than 32766 characters");
                base.type_code = all_hex ? type_hex : type_character;
                base.length = static_cast<uint16_t>(length);
            }
            return base;
        }
        if (const keyword* sst = find_keyword(it.keywords, "SST")) {
            if (sst->params.size() < 2) fail_(line, "SST names a field, a start and a length");
            const field_description& f = find(sst->params[0]);
            auto number = [&](const std::string& p) {
                if (p.empty() || p.size() > 5 || !std::all_of(p.begin(), p.end(), [](char c) { return is_digit(c); }))
                    fail_(line, "SST: '" + p + "' is not a number");
                return std::stol(p);
            };
            long start = number(sst->params[1]);
            long bytes = static_cast<long>(field_bytes(f.type_code, f.length, f.varying));
            long length = sst->params.size() > 2 ? number(sst->params[2]) : bytes - start + 1;
            if (start < 1 || length < 1 || start + length - 1 > bytes)
                fail_(line, "SST takes characters outside field " + f.name);
            field_description base;
            base.type_code = f.type_code == type_hex ? type_hex : type_character;
            base.length = static_cast<uint16_t>(length);
            return base;
        }
        return find(it.head.name);
    }

    void compile_device(const format_group& g, format_description& format,
                        const std::vector<indicator_use>& file_indicators) {
        if (kind_ == dds_kind::display || kind_ == dds_kind::communications) {
            if (has_keyword(g.keywords, "SFLCTL"))
                format.kind = "SFLCTL";
            else if (has_keyword(g.keywords, "SFL"))
                format.kind = has_keyword(g.keywords, "SFLMSGRCD") ? "SFLMSG" : "SFL";
            else if (has_keyword(g.keywords, "USRDFN"))
                format.kind = "USRDFN";
        }
        if (const keyword* slno = find_keyword(g.keywords, "SLNO"))
            if (!slno->params.empty() && slno->params[0] == "*VAR") format.flag1 = 1;

        for (const item& it : g.items) {
            if (it.kind == item_kind::field || it.kind == item_kind::constant) check_location(it.head, fail_);
            if (it.kind != item_kind::field) continue;
            std::optional<field_description> base;
            if (it.head.reference == 'R') base = referenced_field(it);
            add_field(format, make_field(it, base ? &*base : nullptr, default_usage()), it.head.line);
        }
        if (!indara_) {
            // The indicators come first in the buffers, in the order the
            // member names them: response indicators in the input buffer,
            // option indicators in the output buffer.
            std::vector<int> order;
            std::map<int, std::pair<bool, bool>> uses;
            auto note = [&](const indicator_use& u) {
                auto [it, fresh] = uses.emplace(u.number, std::make_pair(false, false));
                if (fresh) order.push_back(u.number);
                (u.usage == 'I' ? it->second.first : it->second.second) = true;
            };
            for (const indicator_use& u : file_indicators) note(u);
            for (const indicator_use& u : g.indicators) note(u);
            std::vector<field_description> indicators;
            for (int n : order) {
                field_description f;
                f.name = std::string("*IN") + static_cast<char>('0' + n / 10) + static_cast<char>('0' + n % 10);
                f.type_code = type_character;
                f.length = 1;
                auto [in, out] = uses[n];
                f.usage = kind_ == dds_kind::printer ? 'O' : in && out ? 'B' : in ? 'I' : 'O';
                indicators.push_back(std::move(f));
            }
            if (format.fields.size() + indicators.size() > max_fields)
                fail_(g.head.line, "more than " + std::to_string(max_fields) + " fields");
            format.fields.insert(format.fields.begin(), indicators.begin(), indicators.end());
        }
        finish_layout(format, g.head.line);
    }

    dds_kind kind_;
    reporter fail_;
    std::string where_;
    std::string member_text_;
    const dds_file_resolver& resolve_;
    std::map<std::string, std::shared_ptr<const file_description>> files_;
    struct field_index {
        int searches = 0;
        std::unordered_map<std::string_view, const field_description*> by_name;
    };
    std::unordered_map<const format_description*, field_index> field_indexes_;  // formats of files_ only
    const format_description* names_of_ = nullptr;  // the format being compiled whose field names names_ holds
    std::unordered_set<std::string> names_;
    std::optional<file_name_ref> ref_;
    std::string ref_format_;
    std::optional<file_name_ref> refaccpth_;
    int refaccpth_line_ = 0;
    bool indara_ = false;
    file_description out_;
    format_description* current_ = nullptr;
};

// Keywords that only one kind of DDS has, to tell the kind of a member
// whose source type says nothing.
bool has_word(const std::string& words, const char* word) {
    std::size_t n = std::strlen(word);
    for (std::size_t at = words.find(word); at != std::string::npos; at = words.find(word, at + 1)) {
        bool start = at == 0 || words[at - 1] == ' ';
        char after = at + n < words.size() ? words[at + n] : ' ';
        if (start && (after == ' ' || after == '(')) return true;
    }
    return false;
}

}  // namespace

const char* dds_kind_attribute(dds_kind kind) {
    switch (kind) {
    case dds_kind::physical: return "PF";
    case dds_kind::logical: return "LF";
    case dds_kind::display: return "DSPF";
    case dds_kind::printer: return "PRTF";
    case dds_kind::communications: return "ICFF";
    }
    return "PF";
}

member_type classify_member_type(std::string_view extension) {
    std::string ext = ascii_upper(extension);
    if (ext.size() > 2 && ext.compare(ext.size() - 2, 2, "38") == 0) ext.resize(ext.size() - 2);
    if (ext == "PF") return {member_type_verdict::dds, dds_kind::physical};
    if (ext == "LF") return {member_type_verdict::dds, dds_kind::logical};
    if (ext == "DSPF") return {member_type_verdict::dds, dds_kind::display};
    if (ext == "PRTF") return {member_type_verdict::dds, dds_kind::printer};
    if (ext == "ICFF") return {member_type_verdict::dds, dds_kind::communications};
    static const std::set<std::string> other = {
        "RPG",   "RPT",   "RPGLE", "SQLRPG", "SQLRPGLE", "RPGINC", "RPGLEINC", "CLP",  "CLLE", "CL",
        "CMD",   "CBL",   "CBLLE", "SQLCBL", "SQLCBLLE", "C",      "CLE",      "CPP",  "H",    "SQL",
        "MNU",   "MNUDDS", "MNUCMD", "PNLGRP", "QMQRY",  "REXX",   "JSON",     "MD",   "HTML", "XML",
        "YML",   "YAML",  "SH",    "BND",    "BNDSRC",   "SRVSRC", "LST",      "EVT",  "CNF",  "INI",
        "GIT",   "ZIP",   "GZ",    "TAR",    "PDF",      "PNG",    "JPG",      "SAVF", "DTAARA"};
    if (other.count(ext) != 0) return {member_type_verdict::other, dds_kind::physical};
    return {member_type_verdict::unknown, dds_kind::physical};
}

std::string_view member_file_extension(std::string_view file_name) {
    std::size_t dot = file_name.rfind('.');
    return dot != std::string_view::npos && dot > 0 ? file_name.substr(dot + 1) : std::string_view();
}

member_file_name split_member_file_name(std::string_view file_name) {
    member_file_name m;
    std::string_view stem = file_name;
    if (std::size_t dot = stem.rfind('.'); dot != std::string_view::npos && dot > 0) {
        m.extension = ascii_upper(member_file_extension(file_name));
        stem = stem.substr(0, dot);
    }
    std::size_t dash = stem.find('-');
    if (dash != std::string_view::npos) {
        m.text = std::string(trim(stem.substr(dash + 1)));
        stem = trim(stem.substr(0, dash));
    }
    std::string name = ascii_upper(stem);
    if (valid_name(name)) m.member = std::move(name);
    return m;
}

std::optional<dds_kind> sniff_dds_kind(std::string_view text) {
    std::vector<source_line> lines = split_lines(text, sniff_limit);
    std::size_t significant = 0, dds_like = 0, records = 0;
    bool logical = false, display = false, printer = false, located = false;
    for (const source_line& l : lines) {
        if (is_comment(l) || is_blank_line(l)) continue;
        ++significant;
        char form = column(l.fixed(), 6);
        if (form != 'A' && form != 'a' && form != ' ') continue;
        ++dds_like;
        if (ascii_upper(column(l.fixed(), 17)) == 'R' && !all_blank(columns(l.fixed(), 19, 28))) ++records;
        // The keyword columns without their literals, in upper case.
        std::string words;
        bool quoted = false;
        for (char c : l.keywords) {
            if (c == '\'') quoted = !quoted;
            else if (!quoted) words.push_back(ascii_upper(c));
        }
        if (has_word(words, "PFILE") || has_word(words, "JFILE")) logical = true;
        for (const char* w : {"DSPSIZ", "SFL", "SFLCTL", "SFLPAG", "SFLSIZ", "OVERLAY", "ERASE", "DSPATR", "ROLLUP",
                              "ROLLDOWN", "PAGEUP", "PAGEDOWN", "WINDOW", "CHGINPDFT", "INDARA", "VLDCMDKEY"})
            if (has_word(words, w)) display = true;
        for (std::size_t at = 0; at + 4 <= words.size(); ++at)
            if ((at == 0 || words[at - 1] == ' ') && words[at] == 'C' && (words[at + 1] == 'A' || words[at + 1] == 'F') &&
                is_digit(words[at + 2]) && is_digit(words[at + 3]) && (at + 4 == words.size() || words[at + 4] == '(' || words[at + 4] == ' '))
                display = true;
        for (const char* w : {"SPACEA", "SPACEB", "SKIPA", "SKIPB", "PAGNBR"})
            if (has_word(words, w)) printer = true;
        std::string location = std::string(trim(columns(l.fixed(), 39, 44)));
        if (!location.empty() && is_digit(location.back())) located = true;
    }
    if (records == 0 || dds_like * 10 < significant * 9) return std::nullopt;
    if (logical) return dds_kind::logical;
    if (printer && !display) return dds_kind::printer;
    if (display || located) return dds_kind::display;
    return dds_kind::physical;
}

file_description compile_dds(std::string_view text, dds_kind kind, std::string_view where,
                             std::string_view member_text, const dds_file_resolver& resolve) {
    compiler c(kind, std::string(where), std::string(member_text), resolve);
    return c.compile(text);
}

}  // namespace zelt::host
