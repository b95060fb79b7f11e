#include "lsp/symbol_index.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>
#include <tuple>

#include "source/source_reader.hpp"
#include "specs/calc_layout.hpp"
#include "specs/extension_layout.hpp"
#include "specs/file_layout.hpp"
#include "specs/input_layout.hpp"
#include "specs/output_layout.hpp"
#include "util/text.hpp"

namespace zelt::lsp {

// The layouts of the lines the navigation reads.
namespace F = layout::file_main;
namespace K = layout::file_keyword;
namespace E = layout::extension;
namespace L = layout::line_counter;
namespace IR = layout::input_record;
namespace IF = layout::input_field;
namespace DS = layout::structure;
namespace SF = layout::subfield;
namespace OR = layout::output_record;
namespace AO = layout::output_and_or;
namespace OF = layout::output_field;
namespace OI = layout::output_indicators;
constexpr const layout::calc_columns& C = layout::calc_standard;

namespace {

constexpr char other_character = '\x01';

// The columns of a field of the specification layouts, as the index keeps
// them: navigation looks where the scanners read.
constexpr column_field field_columns(const col_field& f) { return {f.first, f.last}; }

char column(std::string_view columns, int c) {
    if (c < 1 || static_cast<std::size_t>(c) > columns.size()) return ' ';
    return columns[static_cast<std::size_t>(c - 1)];
}

std::string columns_text(std::string_view columns, int first, int last) {
    std::string out;
    for (int c = first; c <= last; ++c) out.push_back(column(columns, c));
    return out;
}
std::string columns_text(std::string_view columns, const col_field& f) {
    return columns_text(columns, f.first, f.last);
}

bool blank(std::string_view columns, int first, int last) {
    for (int c = first; c <= last; ++c)
        if (column(columns, c) != ' ') return false;
    return true;
}
bool blank(std::string_view columns, const col_field& f) { return blank(columns, f.first, f.last); }

// What a name token of a line may hold: the name characters, lower case
// (a fault, but still the name the writer meant) and the asterisk of the
// special words.
bool token_char(char c) { return is_name_char(ascii_upper(c)) || c == '*'; }

bool is_comment(std::string_view columns) {
    char seven = column(columns, 7);
    return seven == '*' || seven == '/';
}

char form_of(std::string_view columns) { return ascii_upper(column(columns, 6)); }

int strength(xref_mark m) { return m == xref_mark::defined ? 2 : m == xref_mark::modified ? 1 : 0; }

bool navigable(xref_item_kind k) {
    return k != xref_item_kind::literal && k != xref_item_kind::format_name && k != xref_item_kind::index_form;
}

const char* kind_word(xref_item_kind k) {
    switch (k) {
        case xref_item_kind::file: return "file";
        case xref_item_kind::record_format: return "record format";
        case xref_item_kind::format_name: return "format name";
        case xref_item_kind::field: return "field";
        case xref_item_kind::array: return "array";
        case xref_item_kind::table: return "table";
        case xref_item_kind::index_form: return "indexed array";
        case xref_item_kind::data_structure: return "data structure";
        case xref_item_kind::named_constant: return "named constant";
        case xref_item_kind::literal: return "literal";
        case xref_item_kind::subroutine: return "subroutine";
        case xref_item_kind::tag: return "tag";
        case xref_item_kind::plist: return "parameter list";
        case xref_item_kind::klist: return "key list";
        case xref_item_kind::excpt: return "exception output name";
        case xref_item_kind::indicator: return "indicator";
        case xref_item_kind::other: break;
    }
    return "name";
}

// The longest name the language gives an item of that kind.
int language_limit(xref_item_kind k) {
    return k == xref_item_kind::file || k == xref_item_kind::record_format ? 8 : 6;
}

bool reserved_word(std::string_view upper) {
    static constexpr std::array<std::string_view, 12> words = {"PAGE",  "PAGE1", "PAGE2", "PAGE3", "PAGE4",  "PAGE5",
                                                               "PAGE6", "PAGE7", "UDATE", "UDAY",  "UMONTH", "UYEAR"};
    return std::find(words.begin(), words.end(), upper) != words.end();
}

// A token of a name field: its columns [first, last].
struct token {
    int first, last;
    std::string text;  // upper case
};

// The name tokens of a field: literals between apostrophes are skipped,
// and so is the letter or word that introduces one (X'F1', G'..', *ALL'x').
std::vector<token> tokens_of(std::string_view columns, column_field f) {
    std::vector<token> out;
    int c = f.first;
    while (c <= f.last) {
        char ch = column(columns, c);
        if (ch == '\'') {
            ++c;
            while (c <= f.last) {
                if (column(columns, c) == '\'') {
                    if (column(columns, c + 1) == '\'' && c + 1 <= f.last) {
                        c += 2;
                        continue;
                    }
                    ++c;
                    break;
                }
                ++c;
            }
            continue;
        }
        if (!token_char(ch)) {
            ++c;
            continue;
        }
        int start = c;
        while (c <= f.last && token_char(column(columns, c))) ++c;
        if (column(columns, c) == '\'' && c <= f.last) continue;  // the prefix of a literal
        out.push_back({start, c - 1, ascii_upper(columns_text(columns, start, c - 1))});
    }
    return out;
}

struct match {
    int first, last;
    column_field field;
};

// Where the name (upper case) of an item of that kind stands on the line.
std::vector<match> matches_on(std::string_view columns, std::string_view name, xref_item_kind kind) {
    std::vector<match> out;
    if (name.empty() || is_comment(columns)) return out;
    bool indicator = kind == xref_item_kind::indicator;
    bool numbered = indicator && name.size() == 2 && name[0] >= '0' && name[0] <= '9' && name[1] >= '0' && name[1] <= '9';
    for (const column_field& f : name_fields_of(columns)) {
        std::vector<token> tokens = tokens_of(columns, f);
        for (std::size_t k = 0; k < tokens.size(); ++k) {
            const token& t = tokens[k];
            if (!indicator) {
                if (t.text == name) out.push_back({t.first, t.last, f});
                continue;
            }
            // *IN,nn: the element of the indicator array is that indicator.
            if (numbered && t.text == "*IN" && k + 1 < tokens.size() && column(columns, t.last + 1) == ',' &&
                tokens[k + 1].first == t.last + 2) {
                const std::string& index = tokens[k + 1].text;
                if (index.size() <= 2 && std::all_of(index.begin(), index.end(), [](char c) { return c >= '0' && c <= '9'; }) &&
                    std::stoi(index) == std::stoi(std::string(name)))
                    out.push_back({tokens[k + 1].first, tokens[k + 1].last, f});
            }
            // An indicator written as a field: *IN05, *INLR; *IN itself as
            // the array (*IN,5) or before a numbered indicator.
            if (t.text.size() < 3 || t.text.compare(0, 3, "*IN") != 0) continue;
            std::string_view rest = std::string_view(t.text).substr(3);
            if (name == "*IN") {
                if (rest.empty() || (rest.size() == 2 && rest[0] >= '0' && rest[0] <= '9'))
                    out.push_back({t.first, t.first + 2, f});
            } else if (rest == name) {
                out.push_back({t.first + 3, t.last, f});
            }
        }
    }
    if (indicator && name.size() == 2) {
        for (const column_field& f : indicator_fields_of(columns))
            if (ascii_upper(columns_text(columns, f.first, f.last)) == name) out.push_back({f.first, f.last, f});
    }
    std::sort(out.begin(), out.end(), [](const match& a, const match& b) { return a.first < b.first; });
    return out;
}

// A file description continuation line (keyword in columns 54-59 under a
// blank file name).
bool file_continuation(std::string_view columns) {
    return form_of(columns) == 'F' && !is_comment(columns) && blank(columns, F::name) &&
           ascii_upper(column(columns, K::continuation.first)) == 'K';
}

// An input line of a data structure ("DS" in columns 19-20).
bool input_structure_line(std::string_view columns) { return ascii_upper(columns_text(columns, DS::ds)) == "DS"; }

// An input record line, or its AND and OR lines: something in columns
// 7-16 that is not the "I" of an initialized subfield.
bool input_record_line(std::string_view columns) {
    return !blank(columns, IR::file.first, IR::sequence.last) &&
           columns_text(columns, SF::column7.first, SF::initialize.last) != " I";
}

// A use whose statement does not write the name: a record line with a
// blank file name belongs to the file above it; an indicator reached by
// moving into the *IN array stands at *IN.
void implicit_place(std::string_view columns, xref_item_kind kind, symbol_use& u) {
    if (is_comment(columns)) return;
    char form = form_of(columns);
    // The file name's columns are the same on both forms.
    constexpr column_field name = field_columns(IR::file);
    static_assert(name.first == OR::name.first && name.last == OR::name.last);
    if (kind == xref_item_kind::file && (form == 'O' || form == 'I') && blank(columns, name.first, name.last)) {
        u.implicit = true;
        u.place.first_column = name.first;
        u.place.last_column = name.last;
        u.place.field = name;
        return;
    }
    if (kind != xref_item_kind::indicator) return;
    for (const column_field& f : name_fields_of(columns))
        for (const token& t : tokens_of(columns, f))
            if (t.text == "*IN" || (t.text.size() > 3 && t.text.compare(0, 3, "*IN") == 0)) {
                u.implicit = true;
                u.place.first_column = t.first;
                u.place.last_column = t.first + 2;
                u.place.field = f;
                return;
            }
}

// A field's new text with the spans [first, end) replaced by `name`, laid
// out in the field's width; nothing when it does not fit or the columns
// replaced hold characters the edit could move.
std::optional<text_edit> field_edit(std::string_view columns, column_field f, const std::vector<std::pair<int, int>>& spans,
                                    std::string_view name) {
    if (spans.empty()) return std::nullopt;
    std::string text;
    int c = f.first;
    for (const auto& [first, end] : spans) {
        text += columns_text(columns, c, first - 1);
        text += name;
        c = end;
    }
    text += columns_text(columns, c, f.last);
    auto width = static_cast<std::size_t>(f.width());
    while (text.size() > width && text.back() == ' ') text.pop_back();
    if (text.size() > width) return std::nullopt;
    text.resize(width, ' ');

    int start = spans.front().first;
    int line_columns = static_cast<int>(columns.size());
    int end = std::min(f.last, line_columns);
    if (end < start) end = start - 1;  // nothing of the line is replaced: appended
    for (int k = start; k <= end; ++k)
        if (column(columns, k) == other_character) return std::nullopt;
    text_edit edit;
    edit.first_column = start;
    edit.last_column = end;
    edit.new_text = text.substr(static_cast<std::size_t>(start - f.first));
    if (line_columns < f.last) {
        // Nothing follows the field: no blanks are added at the line's end.
        while (!edit.new_text.empty() && edit.new_text.back() == ' ') edit.new_text.pop_back();
    }
    if (line_columns < start - 1) {
        // The line ends before the field: blanks up to it.
        edit.new_text.insert(0, static_cast<std::size_t>(start - 1 - line_columns), ' ');
        edit.first_column = line_columns + 1;
        edit.last_column = line_columns;
    }
    return edit;
}

std::string file_label(const source_file* f) {
    if (f == nullptr || f->path.empty()) return std::string();
    return std::filesystem::path(f->path).filename().string();
}

}  // namespace

std::string columns_of(std::string_view line, column_unit unit) {
    std::string out;
    for (std::size_t pos = 0; pos < line.size();) {
        std::size_t length = 1;
        char32_t c = decode_utf8(line, pos, length);
        out.push_back(c < 0x80 ? static_cast<char>(c) : other_character);
        if (unit == column_unit::byte)
            for (std::size_t k = 1; k < length; ++k) out.push_back(other_character);
        pos += length;
    }
    return out;
}

std::vector<column_field> name_fields_of(std::string_view columns) {
    std::vector<column_field> out;
    if (is_comment(columns)) return out;
    switch (form_of(columns)) {
        case 'F': {
            if (!blank(columns, F::name)) out.push_back(field_columns(F::name));
            if (ascii_upper(column(columns, F::continuation.first)) != 'K') {
                out.push_back(field_columns(F::routine));  // the routine of a SPECIAL file
                break;
            }
            std::string keyword = ascii_upper(std::string(trim(columns_text(columns, K::keyword))));
            if (keyword == "RENAME") {
                out.push_back(field_columns(K::format));
                out.push_back(field_columns(K::new_format));
            } else if (keyword == "IGNORE") {
                out.push_back(field_columns(K::format));
            } else if (keyword == "SFILE") {
                out.push_back(field_columns(K::recno_field));
                out.push_back(field_columns(K::new_format));
            } else {
                out.push_back(field_columns(K::value));
            }
            break;
        }
        case 'E':
            out = {field_columns(E::from_file), field_columns(E::to_file), field_columns(E::name),
                   field_columns(E::alternate.name)};
            break;
        case 'L':
            out.push_back(field_columns(L::file));
            break;
        case 'I': {
            std::string seven = columns_text(columns, IR::file.first, IR::sequence.last);
            bool and_or = seven == "       AND" || seven == "       OR ";
            if (input_structure_line(columns)) {
                out.push_back(field_columns(DS::name));
            } else if (input_record_line(columns)) {
                if (!and_or) out.push_back(field_columns(IR::file));
            } else {
                out.push_back(field_columns(IF::name));
                if (ascii_upper(column(columns, SF::initialize.first)) == 'I') out.push_back(field_columns(SF::value));
            }
            break;
        }
        case 'C':
            out = {field_columns(C.factor1), field_columns(C.factor2), field_columns(C.result)};
            break;
        case 'O':
            if (blank(columns, OF::reserved)) {
                out = {field_columns(OF::name), field_columns(OF::constant)};
            } else if (!(blank(columns, AO::reserved) &&
                         (ascii_upper(columns_text(columns, AO::relation)) == "AND" ||
                          ascii_upper(columns_text(columns, AO::relation.first, AO::relation.first + 1)) == "OR"))) {
                out = {field_columns(OR::name), field_columns(OR::excpt)};
            }
            break;
        default:
            break;
    }
    return out;
}

std::vector<column_field> indicator_fields_of(std::string_view columns) {
    std::vector<column_field> out;
    if (is_comment(columns)) return out;
    switch (form_of(columns)) {
        case 'F':
            if (!file_continuation(columns)) out = {field_columns(F::overflow), field_columns(F::condition)};
            break;
        case 'I':
            if (input_structure_line(columns)) break;
            if (input_record_line(columns))
                out = {field_columns(IR::indicator)};
            else
                out = {field_columns(IF::control_level), field_columns(IF::relation),
                       field_columns(IF::indicators[0]), field_columns(IF::indicators[1]),
                       field_columns(IF::indicators[2])};
            break;
        case 'C':
            out = {field_columns(C.level),        field_columns(C.indicator[0]), field_columns(C.indicator[1]),
                   field_columns(C.indicator[2]), field_columns(C.hi),           field_columns(C.lo),
                   field_columns(C.eq)};
            break;
        case 'O':
            out = {field_columns(OI::ind1), field_columns(OI::ind2), field_columns(OI::ind3)};
            break;
        default:
            break;
    }
    return out;
}

std::string name_refusal(std::string_view name, int max) {
    if (name.empty()) return "a name needs at least one character";
    if (name.front() == '*') return std::string(name) + " is a reserved word";
    if (!is_name_start(name.front())) return "a name begins with a letter, #, @ or $";
    for (char c : name)
        if (!is_name_char(c)) return "a name holds only letters, digits, #, @ and $";
    if (reserved_word(name)) return std::string(name) + " is a reserved word";
    if (static_cast<int>(name.size()) > max)
        return std::string(name) + " is longer than " + std::to_string(max) + " characters";
    return std::string();
}

// ------------------------------------------------------------ building

symbol_index::symbol_index(const cross_reference_data& data, std::map<uint32_t, source_file> files)
    : files_(std::move(files)) {
    for (const xref_item& file : data.files) {
        if (symbols_.size() >= max_symbols) break;
        int parent = static_cast<int>(symbols_.size());
        add_item(file, -1, file.name);
        for (const xref_item& format : file.children)
            if (format.kind == xref_item_kind::record_format && symbols_.size() < max_symbols)
                add_item(format, parent, format.name);
    }
    for (const xref_item& item : data.names)
        if (navigable(item.kind) && symbols_.size() < max_symbols) add_item(item, -1, item.name);
    for (const xref_item& item : data.indicators)
        if (symbols_.size() < max_symbols) add_item(item, -1, item.name);

    add_written_places();
    for (uint32_t i = 0; i < symbols_.size(); ++i) {
        const symbol& s = symbols_[i];
        for (uint32_t u = 0; u < s.uses.size(); ++u) {
            const use_place& p = s.uses[u].place;
            if (!s.uses[u].available) continue;
            by_line_[(static_cast<uint64_t>(p.file_number) << 32) | static_cast<uint32_t>(p.line)].emplace_back(i, u);
        }
        if (s.kind != xref_item_kind::indicator && !s.name.empty()) by_name_.emplace(ascii_upper(s.name), i);
    }
}

// A name written in a name field of a statement is that item wherever it
// stands, since a member has one set of names: places the cross-reference
// does not list (a statement it leaves out) become uses too, so that
// references and renames miss none.
void symbol_index::add_written_places() {
    std::unordered_map<std::string, uint32_t> wanted;
    for (uint32_t i = 0; i < symbols_.size(); ++i) {
        const symbol& s = symbols_[i];
        if (s.kind == xref_item_kind::indicator || s.kind == xref_item_kind::other || s.name.empty() ||
            !is_name_start(ascii_upper(s.name.front())))
            continue;
        wanted.emplace(ascii_upper(s.name), i);
    }
    if (wanted.empty()) return;
    std::vector<std::vector<symbol_use>> extra(symbols_.size());
    for (const auto& [number, f] : files_) {
        if (!f.text) continue;
        for (std::size_t l = 0; l < f.text->lines.size(); ++l) {
            std::string cols = columns_of(f.text->lines[l], f.unit);
            for (const column_field& field : name_fields_of(cols)) {
                for (const token& t : tokens_of(cols, field)) {
                    auto it = wanted.find(t.text);
                    if (it == wanted.end() || use_count_ >= max_uses) continue;
                    symbol_use u;
                    u.place = {number, static_cast<int>(l), t.first, t.last, field};
                    extra[it->second].push_back(u);
                    ++use_count_;
                }
            }
        }
    }
    for (uint32_t i = 0; i < symbols_.size(); ++i) {
        if (extra[i].empty()) continue;
        symbol& s = symbols_[i];
        auto key = [](const symbol_use& u) {
            return std::tuple(u.place.file_number, u.place.line, u.place.first_column);
        };
        std::vector<symbol_use> merged = s.uses;
        std::set<std::tuple<uint32_t, int, int>> known;
        std::map<std::pair<uint32_t, int>, std::size_t> unplaced;  // a listed use not found on its line
        for (std::size_t k = 0; k < merged.size(); ++k) {
            if (!merged[k].available) continue;
            known.insert(key(merged[k]));
            if (merged[k].place.first_column == 0) unplaced.emplace(std::pair(merged[k].place.file_number, merged[k].place.line), k);
        }
        for (const symbol_use& u : extra[i]) {
            if (known.count(key(u)) != 0) {
                --use_count_;
                continue;
            }
            // A use the cross-reference lists on that line but could not
            // place is this place.
            if (auto it = unplaced.find(std::pair(u.place.file_number, u.place.line)); it != unplaced.end()) {
                merged[it->second].place = u.place;
                unplaced.erase(it);
                --use_count_;
                continue;
            }
            merged.push_back(u);
        }
        std::stable_sort(merged.begin(), merged.end(), [&](const symbol_use& a, const symbol_use& b) { return key(a) < key(b); });
        s.uses = std::move(merged);
    }
}

void symbol_index::add_item(const xref_item& item, int parent, const std::string& locate_as) {
    symbol s;
    static_cast<xref_attributes&>(s) = item;
    if (s.name.empty()) s.name = item.text;
    s.parent = parent;
    if (locate_as.empty() && s.name.empty()) return;
    // The uses of an array with an index are uses of the array.
    std::vector<symbol_use> raw;
    auto take = [&](const std::vector<xref_use>& uses) {
        for (const xref_use& u : uses) {
            if (u.statement <= 0 || use_count_ + raw.size() >= max_uses) continue;
            symbol_use su;
            su.place.file_number = xref_file_number(u.statement);
            su.place.line = static_cast<int>(xref_line(u.statement)) - 1;
            su.mark = u.mark;
            raw.push_back(su);
        }
    };
    take(item.uses);
    for (const xref_item& child : item.children)
        if (child.kind == xref_item_kind::index_form) take(child.uses);
    std::stable_sort(raw.begin(), raw.end(), [](const symbol_use& a, const symbol_use& b) {
        return std::pair(a.place.file_number, a.place.line) < std::pair(b.place.file_number, b.place.line);
    });
    locate(s, raw);
    use_count_ += s.uses.size();
    symbols_.push_back(std::move(s));
}

void symbol_index::locate(symbol& s, const std::vector<symbol_use>& raw) {
    std::string name = ascii_upper(s.name);
    std::vector<symbol_use> placed;
    for (std::size_t i = 0; i < raw.size();) {
        std::size_t j = i;
        while (j < raw.size() && raw[j].place.file_number == raw[i].place.file_number && raw[j].place.line == raw[i].place.line)
            ++j;
        const use_place& at = raw[i].place;
        const source_file* f = file(at.file_number);
        if (f == nullptr || !f->text || at.line < 0 || static_cast<std::size_t>(at.line) >= f->text->lines.size()) {
            symbol_use u = raw[i];
            u.available = false;
            for (std::size_t k = i; k < j; ++k)
                if (strength(raw[k].mark) > strength(u.mark)) u.mark = raw[k].mark;
            placed.push_back(u);
            i = j;
            continue;
        }
        // The statement's line, and for a file description the continuation
        // lines that belong to it (their keywords' names count at the file's
        // statement).
        std::vector<symbol_use> found;
        const auto& lines = f->text->lines;
        const auto first = static_cast<std::size_t>(at.line);
        bool group = false;
        for (std::size_t l = first; l < lines.size() && l - first <= 200; ++l) {
            std::string cols = columns_of(lines[l], f->unit);
            if (l == first) {
                group = form_of(cols) == 'F';
            } else {
                if (!group) break;
                if (is_comment(cols) && form_of(cols) == 'F') continue;
                if (!file_continuation(cols)) break;
            }
            for (const match& m : matches_on(cols, name, s.kind)) {
                symbol_use u;
                u.place = {at.file_number, static_cast<int>(l), m.first, m.last, m.field};
                found.push_back(u);
            }
        }
        if (found.empty()) {
            symbol_use u = raw[i];
            for (std::size_t k = i; k < j; ++k)
                if (strength(raw[k].mark) > strength(u.mark)) u.mark = raw[k].mark;
            implicit_place(columns_of(lines[first], f->unit), s.kind, u);
            placed.push_back(u);
        } else {
            // The statement's uses in the order of its fields; more uses
            // than places fall on the last place.
            for (std::size_t k = i; k < j; ++k) {
                symbol_use& u = found[std::min(k - i, found.size() - 1)];
                if (strength(raw[k].mark) > strength(u.mark)) u.mark = raw[k].mark;
            }
            placed.insert(placed.end(), found.begin(), found.end());
        }
        i = j;
    }
    std::stable_sort(placed.begin(), placed.end(), [](const symbol_use& a, const symbol_use& b) {
        return std::tuple(a.place.file_number, a.place.line, a.place.first_column) <
               std::tuple(b.place.file_number, b.place.line, b.place.first_column);
    });
    for (const symbol_use& u : placed) {
        if (!s.uses.empty()) {
            symbol_use& last = s.uses.back();
            if (last.place.file_number == u.place.file_number && last.place.line == u.place.line &&
                last.place.first_column == u.place.first_column) {
                if (strength(u.mark) > strength(last.mark)) last.mark = u.mark;
                continue;
            }
        }
        s.uses.push_back(u);
    }
}

// ------------------------------------------------------------ queries

const source_file* symbol_index::file(uint32_t file_number) const {
    auto it = files_.find(file_number);
    return it == files_.end() ? nullptr : &it->second;
}

symbol_index::hit symbol_index::at(uint32_t file_number, int line, int column) const {
    auto it = by_line_.find((static_cast<uint64_t>(file_number) << 32) | static_cast<uint32_t>(line));
    if (it == by_line_.end()) return {};
    // A name written there first, then the cursor just after one (as it is
    // while typing), then an item the statement uses without its name.
    hit after, unwritten;
    for (const auto& [si, ui] : it->second) {
        const symbol& s = symbols_[si];
        const symbol_use& u = s.uses[ui];
        if (u.place.first_column == 0) continue;
        bool inside = u.place.first_column <= column && column <= u.place.last_column;
        if (u.implicit) {
            if (inside && unwritten.item == nullptr) unwritten = {&s, &u};
            continue;
        }
        if (inside) return {&s, &u};
        if (column == u.place.last_column + 1 && after.item == nullptr) after = {&s, &u};
    }
    return after.item != nullptr ? after : unwritten;
}

symbol_index::hit symbol_index::name_at(uint32_t file_number, int line, int column) const {
    hit h = at(file_number, line, column);
    if (h.item != nullptr) return h;
    const source_file* f = file(file_number);
    if (f == nullptr || !f->text || line < 0 || static_cast<std::size_t>(line) >= f->text->lines.size()) return {};
    std::string cols = columns_of(f->text->lines[static_cast<std::size_t>(line)], f->unit);
    for (const column_field& field : name_fields_of(cols))
        for (const token& t : tokens_of(cols, field))
            if (t.first <= column && column <= t.last + 1)
                if (const symbol* s = find(t.text)) return {s, nullptr};
    return {};
}

const symbol* symbol_index::find(std::string_view name) const {
    auto it = by_name_.find(ascii_upper(name));
    return it == by_name_.end() ? nullptr : &symbols_[it->second];
}

std::vector<const symbol_use*> symbol_index::definitions(const symbol& s) const {
    std::vector<const symbol_use*> out;
    for (const symbol_use& u : s.uses)
        if (u.available && u.mark == xref_mark::defined) out.push_back(&u);
    if (out.empty())
        for (const symbol_use& u : s.uses)
            if (u.available) {
                out.push_back(&u);
                break;
            }
    return out;
}

std::vector<const symbol_use*> symbol_index::references(const symbol& s, bool include_definition) const {
    std::vector<const symbol_use*> out;
    std::vector<const symbol_use*> defs = include_definition ? std::vector<const symbol_use*>() : definitions(s);
    for (const symbol_use& u : s.uses) {
        if (!u.available) continue;
        if (!include_definition && std::find(defs.begin(), defs.end(), &u) != defs.end()) continue;
        out.push_back(&u);
    }
    return out;
}

std::string symbol_index::place_text(const use_place& p) const {
    std::string text = "line " + std::to_string(p.line + 1);
    if (p.file_number != 1) {
        std::string label = file_label(file(p.file_number));
        text += label.empty() ? " of a copy member" : " of " + label;
    }
    return text;
}

std::vector<std::string> symbol_index::describe(const symbol& s) const {
    std::vector<std::string> out;
    std::string head = s.text.empty() ? s.name : s.text;
    head += ": " + std::string(kind_word(s.kind));
    if (s.parent >= 0 && static_cast<std::size_t>(s.parent) < symbols_.size())
        head += " of file " + symbols_[static_cast<std::size_t>(s.parent)].name;
    if (!s.attribute.empty()) head += ", " + s.attribute;
    out.push_back(head);

    std::string type;
    switch (s.data_type) {
        case 'A': type = "character"; break;
        case 'G': type = "graphic"; break;
        case 'Z': type = "zoned decimal"; break;
        case 'P': type = "packed decimal"; break;
        case 'B': type = "binary"; break;
        default: break;
    }
    bool numeric = s.data_type == 'Z' || s.data_type == 'P' || s.data_type == 'B';
    std::string shape;
    if (!type.empty()) shape = "Type " + type;
    if (s.length > 0) {
        if (!shape.empty()) shape += ", ";
        shape += "length " + std::to_string(s.length);
        if (numeric && s.decimals >= 0) shape += ", " + std::to_string(s.decimals) + " decimal positions";
    }
    if (s.elements > 0) {
        if (!shape.empty()) shape += ", ";
        shape += std::to_string(s.elements) +
                 (s.kind == xref_item_kind::data_structure ? " occurrences" : s.elements == 1 ? " element" : " elements");
    }
    if (!shape.empty()) out.push_back(shape);
    if (!s.device.empty()) out.push_back("Device " + s.device);
    if (s.external) out.push_back("From an external description");
    if (!s.external_name.empty()) out.push_back("External name " + s.external_name);
    if (s.flagged) out.push_back("Ignored or in error");
    if (!s.defined) out.push_back("Not defined");

    std::vector<const symbol_use*> defs = definitions(s);
    if (!defs.empty()) {
        bool marked = defs.front()->mark == xref_mark::defined;
        std::string where = marked ? "Defined at " : "First used at ";
        for (std::size_t i = 0; i < defs.size() && i < 3; ++i) where += (i ? ", " : "") + place_text(defs[i]->place);
        if (defs.size() > 3) where += " and " + std::to_string(defs.size() - 3) + " more";
        out.push_back(where);
    }
    std::size_t uses = 0;
    for (const symbol_use& u : s.uses) uses += u.available ? 1 : 0;
    out.push_back(std::to_string(uses) + (uses == 1 ? " use" : " uses"));
    return out;
}

// ------------------------------------------------------------ rename

std::string symbol_index::rename_refusal(const symbol& s) const {
    std::string name = s.name;
    switch (s.kind) {
        case xref_item_kind::indicator: return "indicators have fixed names";
        case xref_item_kind::literal: return "a literal is not a name";
        case xref_item_kind::other: return name + " is not a name the member gives";
        default: break;
    }
    if (!name.empty() && name.front() == '*') return name + " is a reserved word";
    if (reserved_word(ascii_upper(name))) return name + " is a reserved word";
    if (s.external) return name + " comes from an external description";
    if (!s.defined) return name + " is not defined in the member";
    for (const symbol_use& u : s.uses) {
        if (u.implicit) continue;
        if (!u.available) return name + " is used on lines that cannot be edited (statement " +
                                 std::to_string((u.place.file_number - 1) * 100000 + static_cast<uint32_t>(u.place.line) + 1) +
                                 ")";
        if (u.place.first_column == 0) return name + " is not found in its columns on " + place_text(u.place);
        if (u.place.file_number != 1) {
            const source_file* f = file(u.place.file_number);
            if (f == nullptr || f->path.empty()) return name + " is used in a copy member whose file is not known";
        }
    }
    return std::string();
}

rename_plan symbol_index::rename(const symbol& s, std::string_view requested) const {
    rename_plan plan;
    plan.refusal = rename_refusal(s);
    if (!plan.refusal.empty()) return plan;
    std::string name = ascii_upper(trim(requested));
    plan.refusal = name_refusal(name, language_limit(s.kind));
    if (!plan.refusal.empty()) return plan;
    // A table's name begins with TAB, and only a table's does.
    bool table_name = name.compare(0, 3, "TAB") == 0;
    if (s.kind == xref_item_kind::table && !table_name) {
        plan.refusal = "a table's name begins with TAB";
        return plan;
    }
    if ((s.kind == xref_item_kind::array || s.kind == xref_item_kind::field) && table_name) {
        plan.refusal = "a name that begins with TAB is a table's";
        return plan;
    }
    if (name == ascii_upper(s.name)) return plan;
    if (const symbol* other = find(name); other != nullptr && other != &s) {
        plan.refusal = name + " already names a " + kind_word(other->kind) + " of the member";
        return plan;
    }
    // One edit per column field: the field keeps its width.
    for (std::size_t i = 0; i < s.uses.size();) {
        if (s.uses[i].implicit) {
            ++i;
            continue;
        }
        const use_place& p = s.uses[i].place;
        std::vector<std::pair<int, int>> spans;
        std::size_t j = i;
        while (j < s.uses.size() && !s.uses[j].implicit && s.uses[j].place.file_number == p.file_number &&
               s.uses[j].place.line == p.line && s.uses[j].place.field.first == p.field.first) {
            spans.emplace_back(s.uses[j].place.first_column, s.uses[j].place.last_column + 1);
            ++j;
        }
        const source_file* f = file(p.file_number);
        std::string cols = columns_of(f->text->lines[static_cast<std::size_t>(p.line)], f->unit);
        std::optional<text_edit> edit = field_edit(cols, p.field, spans, name);
        if (!edit) {
            plan.refusal = name + " does not fit columns " + std::to_string(p.field.first) + "-" +
                           std::to_string(p.field.last) + " on " + place_text(p);
            plan.edits.clear();
            return plan;
        }
        edit->file_number = p.file_number;
        edit->line = p.line;
        plan.edits.push_back(std::move(*edit));
        i = j;
    }
    return plan;
}

// ------------------------------------------------------------ completion

std::vector<name_completion> symbol_index::complete(std::string_view line, column_unit unit, int cursor) const {
    std::vector<name_completion> out;
    std::string cols = columns_of(line, unit);
    if (form_of(cols) != 'C' || is_comment(cols)) return out;
    static constexpr std::array<column_field, 3> fields = {field_columns(C.factor1), field_columns(C.factor2),
                                                           field_columns(C.result)};
    const column_field* field = nullptr;
    for (const column_field& c : fields) {
        // Just after a field only while a name is being typed there.
        if (c.first <= cursor && (cursor <= c.last || (cursor == c.last + 1 && is_name_char(ascii_upper(column(cols, c.last))))))
            field = &c;
    }
    if (field == nullptr) return out;
    bool result_field = field == &fields[2];

    int start = cursor;
    while (start > field->first && is_name_char(ascii_upper(column(cols, start - 1)))) --start;
    if (blank(cols, field->first, start - 1)) start = field->first;  // a name is written from the field's start
    int end = cursor;
    while (end <= field->last && is_name_char(ascii_upper(column(cols, end)))) ++end;
    std::string prefix = ascii_upper(columns_text(cols, start, cursor - 1));
    prefix = std::string(trim(prefix));
    if (!prefix.empty() && !is_name_start(prefix.front())) return out;  // a number, not a name

    for (const symbol& s : symbols_) {
        switch (s.kind) {
            case xref_item_kind::field:
            case xref_item_kind::array:
            case xref_item_kind::table:
            case xref_item_kind::data_structure:
                break;
            case xref_item_kind::named_constant:
            case xref_item_kind::subroutine:
            case xref_item_kind::tag:
            case xref_item_kind::plist:
            case xref_item_kind::klist:
            case xref_item_kind::excpt:
            case xref_item_kind::file:
            case xref_item_kind::record_format:
                if (result_field) continue;
                break;
            default:
                continue;
        }
        std::string name = ascii_upper(s.name);
        if (name.empty() || !is_name_start(name.front()) || name.compare(0, prefix.size(), prefix) != 0) continue;
        std::optional<text_edit> edit = field_edit(cols, *field, {{start, std::max(start, end)}}, name);
        if (!edit) continue;
        out.push_back({&s, std::move(*edit)});
        if (out.size() >= 1000) break;
    }
    std::sort(out.begin(), out.end(),
              [](const name_completion& a, const name_completion& b) { return a.item->name < b.item->name; });
    return out;
}

int symbol_index::end_of_subroutine(uint32_t file_number, int begin) const {
    const source_file* f = file(file_number);
    if (f == nullptr || !f->text || begin < 0) return -1;
    const auto& lines = f->text->lines;
    for (std::size_t l = static_cast<std::size_t>(begin) + 1; l < lines.size(); ++l) {
        std::string cols = columns_of(lines[l], f->unit);
        if (form_of(cols) != 'C' || is_comment(cols)) continue;
        std::string op = ascii_upper(std::string(trim(columns_text(cols, C.operation))));
        if (op == "ENDSR") return static_cast<int>(l);
        if (op == "BEGSR") return -1;
    }
    return -1;
}

}  // namespace zelt::lsp
