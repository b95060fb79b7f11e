#include "source/column_parsers.hpp"

#include <cstring>
#include <string_view>

#include "dictionary/dictionary.hpp"
#include "driver/run_context.hpp"
#include "report/messages.hpp"

namespace zelt {

namespace {

constexpr int max_char_literal = 256;  // characters of a character literal
constexpr int max_hex_digits = 512;    // 256 bytes
constexpr int max_numeric_digits = 30;
constexpr int max_decimals = 9;
constexpr int max_name = 10;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'A' && c <= 'F'); }
bool is_shift_out(char c) { return c == '\x0E' || c == '\x1E'; }
bool is_shift_in(char c) { return c == '\x0F' || c == '\x1F'; }

// Keeps a field inside the statement text; false when nothing is left.
bool clamp_field(int& column, int& length) {
    if (column < 0) {
        length += column;
        column = 0;
    }
    if (column >= stmt_text_size) length = 0;
    if (length > stmt_text_size - column) length = stmt_text_size - column;
    return length > 0;
}

const char* field_text(const run_context& rc, int column) { return rc.src.stmt.text + column; }

// A small fixed buffer for literal texts: one statement line never fills
// it, and the limits of the literal rules cut longer continued texts first.
struct text_buffer {
    static constexpr int room = 640;
    char data[room];
    int size = 0;
    void push(char c) {
        if (size < room) data[size++] = c;
    }
    void append(std::string_view s) {
        for (char c : s) push(c);
    }
    std::string_view view() const { return std::string_view(data, static_cast<std::size_t>(size)); }
};

// ---------------------------------------------------------------------
// Numbers

int read_number(run_context& rc, int column, int length, const msg_id& message, int32_t& value, bool strict) {
    value = 0;
    if (!clamp_field(column, length)) return PARSE_BLANK;
    const char* p = field_text(rc, column);
    int first = 0;
    while (first < length && p[first] == ' ') ++first;
    if (first == length) return PARSE_BLANK;
    bool right_adjusted = p[length - 1] != ' ';
    int end = length;
    while (end > first && p[end - 1] == ' ') --end;
    int64_t v = 0;
    for (int i = first; i < end; ++i) {
        if (!is_digit(p[i])) {
            if (message.number != 0) issue_msg(rc, message, column, length);
            return PARSE_INVALID;
        }
        // Saturates: a value this large fails every range check anyway.
        if (v < INT32_MAX) v = v * 10 + (p[i] - '0');
        if (v > INT32_MAX) v = INT32_MAX;
    }
    if (strict && v == 0) {
        if (message.number != 0) issue_msg(rc, message, column, length);
        return PARSE_INVALID;
    }
    value = static_cast<int32_t>(v);
    if (!right_adjusted) issue_msg(rc, msg::number_not_right_adjusted, column, length);
    return PARSE_VALID;
}

int read_indicator(run_context& rc, int column, int& row, bool external) {
    row = 0;
    int length = 2;
    if (!clamp_field(column, length) || length < 2) return PARSE_BLANK;
    const char* p = field_text(rc, column);
    if (p[0] == ' ' && p[1] == ' ') return PARSE_BLANK;
    int r = indicator_index(p);
    if (r < 0) return PARSE_INVALID;
    enter_indicator(rc, r, column, external);
    row = r;
    return PARSE_VALID;
}

// ---------------------------------------------------------------------
// Literals

uint32_t hint_without_declared(uint32_t hint) { return hint & ~uint32_t{1}; }

int kind_for_hint(uint32_t hint) {
    hint = hint_without_declared(hint);
    if (hint == 0 || (hint & kind_bit(EK_FIELD)) != 0) return EK_FIELD;
    for (entry_kind k : {EK_FILE, EK_RECORD, EK_SUBROUTINE, EK_TAG, EK_PLIST, EK_KLIST, EK_EXCPT, EK_DATA_AREA,
                         EK_NAMED_CONSTANT})
        if ((hint & kind_bit(k)) != 0) return k;
    return EK_FIELD;
}

// Records the first occurrence of an entry met by the token scanner.
void first_reference(run_context& rc, dict_entry* e, int column, int length) {
    if (e->ref_stmt == 0) {
        e->ref_stmt = rc.src.stmt.stmt_no;
        e->ref_column = static_cast<int16_t>(column);
        e->ref_length = static_cast<int16_t>(length);
    }
    e->setup = true;
}

// An entry found for a literal or a word, made of `kind` when it is new.
dict_entry* fresh_entry(run_context& rc, std::string_view name, int kind, bool& is_new) {
    dict_entry* e = dict_find_or_add(rc, name, kind);
    is_new = !e->setup;
    if (is_new && e->kind != kind) e = change_kind(rc, e, kind);
    return e;
}

dict_entry* enter_char_literal(run_context& rc, std::string_view value, int column, int length) {
    if (static_cast<int>(value.size()) > max_char_literal) {
        issue_msg(rc, msg::char_literal_too_long, column, length);
        value = value.substr(0, max_char_literal);
    }
    int kind = EK_CHAR_LITERAL;
    if (rc.dict.lit.dbcs_check) {
        // Shift-out and shift-in must pair up; a value that is one whole
        // double-byte segment is a graphic literal.
        bool open = false, bad = false;
        int segments = 0;
        for (char c : value) {
            if (is_shift_out(c)) {
                if (open) bad = true;
                open = true;
                ++segments;
            } else if (is_shift_in(c)) {
                if (!open) bad = true;
                open = false;
            }
        }
        if (open) bad = true;
        if (bad)
            issue_msg(rc, msg::dbcs_segment_unbalanced, column, length);
        else if (segments == 1 && value.size() >= 2 && is_shift_out(value.front()) && is_shift_in(value.back()) &&
                 (value.size() - 2) % 2 == 0)
            kind = EK_DBCS_LITERAL;
    }
    text_buffer name;
    if (kind == EK_DBCS_LITERAL) name.push('G');
    name.push('\'');
    name.append(value);
    name.push('\'');
    bool is_new = false;
    dict_entry* e = fresh_entry(rc, name.view(), kind, is_new);
    if (is_new) {
        e->defined = true;
        first_reference(rc, e, column, length);
    }
    return e;
}

// `digits` are the hexadecimal digits between the quotes.
dict_entry* enter_hex_literal(run_context& rc, std::string_view digits, int column, int length) {
    if (digits.size() % 2 != 0) issue_msg(rc, msg::hex_literal_odd_digits, column, length);
    if (static_cast<int>(digits.size()) > max_hex_digits) {
        issue_msg(rc, msg::hex_literal_too_long, column, length);
        digits = digits.substr(0, max_hex_digits);
    }
    text_buffer name;
    name.append("X'");
    name.append(digits);
    name.push('\'');
    bool is_new = false;
    dict_entry* e = fresh_entry(rc, name.view(), EK_HEX_LITERAL, is_new);
    if (is_new) {
        e->defined = true;
        first_reference(rc, e, column, length);
    }
    return e;
}

// `text`: optional sign, digits, optionally the decimal-point character and
// more digits. Null when it holds no digit.
dict_entry* enter_numeric_literal(run_context& rc, std::string_view text, int column, int length) {
    char point = rc.dict.lit.decimal_point;
    std::size_t i = 0;
    char sign = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) sign = text[i++];
    std::string_view int_part, dec_part;
    std::size_t int_start = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    int_part = text.substr(int_start, i - int_start);
    bool has_point = i < text.size() && text[i] == point;
    if (has_point) {
        std::size_t dec_start = ++i;
        while (i < text.size() && is_digit(text[i])) ++i;
        dec_part = text.substr(dec_start, i - dec_start);
    }
    if (int_part.empty() && dec_part.empty()) return nullptr;

    int total = static_cast<int>(int_part.size() + dec_part.size());
    bool cut = total > max_numeric_digits || static_cast<int>(dec_part.size()) > max_decimals;
    if (cut) {
        issue_msg(rc, msg::numeric_literal_too_long, column, length);
        // Cut as the text reads: the first 30 digits, at most 9 of them decimals.
        if (static_cast<int>(int_part.size()) > max_numeric_digits) int_part = int_part.substr(0, max_numeric_digits);
        std::size_t room = static_cast<std::size_t>(max_numeric_digits) - int_part.size();
        if (room > static_cast<std::size_t>(max_decimals)) room = max_decimals;
        if (dec_part.size() > room) dec_part = dec_part.substr(0, room);
    } else if (rc.opt.saaflag && total > 15) {
        issue_msg(rc, msg::saa_long_numeric, column, length);
    }

    text_buffer name;
    if (sign != 0) name.push(sign);
    name.append(int_part);
    if (has_point && (!dec_part.empty() || text.back() == point)) {
        name.push(point);
        name.append(dec_part);
    }
    // A literal of two digits is entered one NUL longer: its text is the
    // name of an indicator ("60" is indicator 60), and the two must stay
    // different entries.
    std::string_view key = name.view();
    if (key.size() == 2 && is_digit(key[0]) && is_digit(key[1])) {
        name.push('\0');
        key = name.view();
    }
    bool is_new = false;
    dict_entry* e = fresh_entry(rc, key, EK_NUMERIC_LITERAL, is_new);
    if (is_new) {
        numeric_literal_body& b = e->numeric_literal();
        b.decpos = static_cast<uint8_t>(dec_part.size());
        b.digits = static_cast<int16_t>(int_part.size() + dec_part.size());
        bool all_zero = true;
        for (char c : int_part) all_zero = all_zero && c == '0';
        for (char c : dec_part) all_zero = all_zero && c == '0';
        b.zero = all_zero ? 1 : 0;
        std::string_view significant = int_part;
        while (!significant.empty() && significant.front() == '0') significant.remove_prefix(1);
        bool fraction_zero = true;
        for (char c : dec_part) fraction_zero = fraction_zero && c == '0';
        b.one = significant == "1" && fraction_zero ? 1 : 0;
        b.negative = sign == '-' ? 1 : 0;
        e->defined = true;
        first_reference(rc, e, column, length);
    }
    return e;
}

// ---------------------------------------------------------------------
// The token scanner

// One operand field of the current statement.
struct field_scan {
    run_context& rc;
    const char* t;  // the field's first character
    int col;        // its column
    int n;          // its length
    int end;        // end of the text without trailing blanks
};

// The end of an unusable token: the next blank or comma.
int skip_token(const field_scan& s, int i) {
    while (i < s.end && s.t[i] != ' ' && s.t[i] != ',') ++i;
    return i;
}

bool ends_token(const field_scan& s, int i) { return i >= s.end || s.t[i] == ' ' || s.t[i] == ','; }

// A "-" in the very last column of the field continues a literal.
bool continues_here(const field_scan& s, int i, bool allow) {
    return allow && i == s.n - 1 && s.t[i] == '-';
}

enum class lit_end { closed, continued };

// Scans a quoted literal whose opening quote is at q (or the piece of one
// that continues from the previous line, from q = -1). Fills `value`;
// `next` is the index after the literal.
lit_end scan_quoted(field_scan& s, int q, text_buffer& value, int& next, bool allow_continue, int token_start) {
    int i = q + 1;
    for (;;) {
        if (i >= s.end) {
            if (allow_continue && s.end == s.n && s.n > q + 1 && s.t[s.n - 1] == '-') {
                if (value.size > 0) --value.size;  // the "-" is not part of the value
                next = s.n;
                return lit_end::continued;
            }
            issue_msg(s.rc, msg::literal_unclosed, s.col + token_start, s.end - token_start);  // the quote is supplied
            next = s.end;
            return lit_end::closed;
        }
        char c = s.t[i];
        if (c != '\'') {
            value.push(c);
            ++i;
            continue;
        }
        if (i + 1 < s.end && s.t[i + 1] == '\'') {
            value.push('\'');
            i += 2;
            continue;
        }
        if (ends_token(s, i + 1) ||
            std::memchr(s.t + i + 1, '\'', static_cast<std::size_t>(s.end - i - 1)) == nullptr) {
            next = i + 1;
            return lit_end::closed;
        }
        // A lone quote with another quote still to come belongs to the value.
        issue_msg(s.rc, msg::literal_apostrophe_not_doubled, s.col + i, 1);
        value.push('\'');
        ++i;
    }
}

// Scans hexadecimal digits from i up to the closing quote. Answers false
// for a character that is no hexadecimal digit.
bool scan_hex(field_scan& s, int i, text_buffer& digits, int& next, lit_end& how, bool allow_continue,
              int token_start) {
    for (;;) {
        if (i >= s.end) {
            issue_msg(s.rc, msg::hex_literal_unclosed, s.col + token_start, s.end - token_start);  // the quote is supplied
            next = s.end;
            how = lit_end::closed;
            return true;
        }
        char c = s.t[i];
        if (c == '\'') {
            next = i + 1;
            how = lit_end::closed;
            return true;
        }
        if (continues_here(s, i, allow_continue)) {
            next = s.n;
            how = lit_end::continued;
            return true;
        }
        if (!is_hex(c)) {
            next = skip_token(s, i);
            return false;
        }
        digits.push(c);
        ++i;
    }
}

// Scans a numeric literal from i. Answers false when it is malformed.
bool scan_numeric(field_scan& s, int i, text_buffer& text, int& next, lit_end& how, bool allow_continue,
                  bool had_point) {
    char point = s.rc.dict.lit.decimal_point;
    how = lit_end::closed;
    while (i < s.end) {
        char c = s.t[i];
        if (is_digit(c)) {
            text.push(c);
        } else if (c == point && !had_point) {
            had_point = true;
            text.push(c);
        } else if (c == ' ' || c == ',') {
            break;
        } else if (continues_here(s, i, allow_continue)) {
            next = s.n;
            how = lit_end::continued;
            return true;
        } else {
            next = skip_token(s, i);
            return false;
        }
        ++i;
    }
    next = i;
    return true;
}

void set_continued(operand_result& out, uint8_t kind, const text_buffer& text) {
    out.literal_kind = kind;
    out.literal_text.assign(text.data, static_cast<std::size_t>(text.size));
}

// A "*" word, starting at `start`.
int scan_star_word(field_scan& s, int start, operand_result& out, int& next) {
    run_context& rc = s.rc;
    int i = start + 1;
    while (i < s.end && is_name_char(s.t[i])) ++i;
    std::string_view word(s.t + start + 1, static_cast<std::size_t>(i - start - 1));
    int col = s.col + start;

    if ((word == "ALL" || word == "ALLX") && i < s.end && s.t[i] == '\'') {
        text_buffer value;
        figurative_body flags;
        flags.figtype = FIG_ALL;
        text_buffer name;
        if (word == "ALL") {
            scan_quoted(s, i, value, next, false, start);
            if (value.size > max_char_literal) {
                issue_msg(rc, msg::char_literal_too_long, col, next - start);
                value.size = max_char_literal;
            }
            bool zeros = value.size > 0, digits = value.size > 0, other = false;
            for (char c : value.view()) {
                zeros = zeros && c == '0';
                digits = digits && is_digit(c);
                other = other || !is_digit(c);
            }
            flags.all_zero = zeros;
            flags.all_digits = digits;
            flags.all_nondigit = other;
            name.append("*ALL'");
        } else {
            lit_end how;
            if (!scan_hex(s, i + 1, value, next, how, false, start)) return PARSE_INVALID;
            if (value.size % 2 != 0) issue_msg(rc, msg::hex_literal_odd_digits, col, next - start);
            if (value.size > max_hex_digits) {
                issue_msg(rc, msg::hex_literal_too_long, col, next - start);
                value.size = max_hex_digits;
            }
            // The value counts as digits when its first byte is F0 to F9.
            std::string_view v = value.view();
            if (v.size() >= 2 && v[0] == 'F' && is_digit(v[1])) {
                flags.all_digits = 1;
                flags.all_zero = v[1] == '0';
            } else {
                flags.all_nondigit = 1;
            }
            name.append("*ALLX'");
        }
        name.append(value.view());
        name.push('\'');
        bool is_new = false;
        dict_entry* e = fresh_entry(rc, name.view(), EK_FIGURATIVE, is_new);
        if (is_new) {
            e->figurative() = flags;
            e->defined = true;
            first_reference(rc, e, col, next - start);
        }
        out.entry = e;
        out.column = col;
        out.length = next - start;
        return PARSE_VALID;
    }

    next = i;
    if (!ends_token(s, i)) {
        next = skip_token(s, i);
        return PARSE_INVALID;
    }
    std::string_view token(s.t + start, static_cast<std::size_t>(i - start));
    int len = i - start;
    out.column = col;
    out.length = len;
    dict_entry* e = nullptr;
    bool is_new = false;

    if (word == "IN") {
        e = enter_indicator_array(rc, col);
    } else if (word.size() >= 2 && word.substr(0, 2) == "IN" && word != "INZSR") {
        int row = word.size() == 4 ? indicator_index(word.substr(2)) : -1;
        if (row < 0) return PARSE_INVALID;
        e = enter_indicator(rc, row, col, false);
    } else if (int fig = figurative_type(word); fig >= 0) {
        e = fresh_entry(rc, token, EK_FIGURATIVE, is_new);
        if (is_new) {
            e->figurative().figtype = static_cast<uint8_t>(fig);
            e->defined = true;
            first_reference(rc, e, col, len);
        }
    } else if (int spw = special_word_type(word); spw >= 0) {
        switch (spw) {
            case SPW_EXTRN:
            case SPW_OS: return PARSE_INVALID;
            case SPW_ENTRY:
                e = fresh_entry(rc, token, EK_PLIST, is_new);
                if (is_new) {
                    e->plist().entry_list = 1;
                    e->noredefine = true;
                    e->used = true;
                    first_reference(rc, e, col, len);
                }
                break;
            case SPW_PSSR:
            case SPW_INZSR:
                e = fresh_entry(rc, token, EK_SUBROUTINE, is_new);
                if (is_new) {
                    if (spw == SPW_PSSR)
                        e->subroutine().pssr = 1;
                    else
                        e->subroutine().inzsr = 1;
                    e->noredefine = true;
                    e->used = true;
                    first_reference(rc, e, col, len);
                    (spw == SPW_PSSR ? rc.dict.pssr : rc.dict.inzsr) = e;
                }
                break;
            case SPW_DAY:
            case SPW_MONTH:
            case SPW_YEAR:
            case SPW_DATE:
                // The date words are entered before the first statement.
                e = dict_find_or_add(rc, token, EK_FIELD);
                if (!e->setup) first_reference(rc, e, col, len);
                break;
            default:
                e = fresh_entry(rc, token, EK_SPECIAL_WORD, is_new);
                if (is_new) {
                    e->special_word().spwtype = static_cast<uint8_t>(spw);
                    e->defined = true;
                    first_reference(rc, e, col, len);
                }
                break;
        }
    } else if (!word.empty() && word[0] == 'M' && word.size() <= 5) {
        // A message identifier: *M and up to four letters and digits.
        for (char c : word.substr(1))
            if (!is_upper(c) && !is_digit(c)) return PARSE_INVALID;
        e = fresh_entry(rc, token, EK_SPECIAL_WORD, is_new);
        if (is_new) {
            e->special_word().spwtype = SPW_MESSAGE_ID;
            e->defined = true;
            first_reference(rc, e, col, len);
        }
    } else {
        return PARSE_INVALID;
    }
    out.entry = e;
    return PARSE_VALID;
}

// One token from `start` (the first non-blank character). `next` is the
// index after it.
int scan_token(field_scan& s, int start, uint32_t hint, operand_result& out, int& next, bool allow_continue) {
    run_context& rc = s.rc;
    const char* t = s.t;
    char c = t[start];
    int col = s.col + start;
    out.column = col;
    out.length = s.end - start;
    next = s.end;

    if (c == 'X' && start + 1 < s.end && t[start + 1] == '\'') {
        text_buffer digits;
        lit_end how;
        out.literal_kind = EK_HEX_LITERAL;
        if (!scan_hex(s, start + 2, digits, next, how, allow_continue, start)) return PARSE_INVALID;
        out.length = next - start;
        if (how == lit_end::continued) {
            set_continued(out, EK_HEX_LITERAL, digits);
            return PARSE_CONTINUED;
        }
        out.entry = enter_hex_literal(rc, digits.view(), col, out.length);
        return PARSE_VALID;
    }

    if (is_name_start(c)) {
        int i = start;
        while (i < s.end && is_name_char(t[i])) ++i;
        next = i;
        if (!ends_token(s, i)) {
            next = skip_token(s, i);
            return PARSE_INVALID;
        }
        int len = i - start;
        out.length = len;
        if (len > max_name) return PARSE_INVALID;
        dict_entry* e = dict_find_or_add(rc, t + start, len, kind_for_hint(hint));
        if (!e->setup) {
            e = enter_page_word(rc, e);
            first_reference(rc, e, col, len);
        }
        out.entry = e;
        return PARSE_VALID;
    }

    if (c == '\'') {
        text_buffer value;
        out.literal_kind = EK_CHAR_LITERAL;
        lit_end how = scan_quoted(s, start, value, next, allow_continue, start);
        out.length = next - start;
        if (how == lit_end::continued) {
            set_continued(out, EK_CHAR_LITERAL, value);
            return PARSE_CONTINUED;
        }
        out.entry = enter_char_literal(rc, value.view(), col, out.length);
        out.literal_kind = out.entry->kind;
        return PARSE_VALID;
    }

    if (is_digit(c) || c == rc.dict.lit.decimal_point || c == '+' || c == '-') {
        text_buffer text;
        int i = start;
        if (c == '+' || c == '-') {
            text.push(c);
            ++i;
        }
        lit_end how;
        out.literal_kind = EK_NUMERIC_LITERAL;
        if (!scan_numeric(s, i, text, next, how, allow_continue, false)) return PARSE_INVALID;
        out.length = next - start;
        if (how == lit_end::continued) {
            set_continued(out, EK_NUMERIC_LITERAL, text);
            return PARSE_CONTINUED;
        }
        out.entry = enter_numeric_literal(rc, text.view(), col, out.length);
        return out.entry != nullptr ? PARSE_VALID : PARSE_INVALID;
    }

    if (c == '*') return scan_star_word(s, start, out, next);

    next = skip_token(s, start);
    return PARSE_INVALID;
}

void reset(operand_result& out) {
    out.status = PARSE_NOTHING;
    out.entry = nullptr;
    out.index[0] = out.index[1] = out.index[2] = nullptr;
    out.index_count = 0;
    out.index_status = INDEX_NONE;
    out.column = out.length = 0;
    out.index_column = out.index_length = 0;
    out.literal_kind = 0;
    out.literal_text.clear();
}

// Characters after the operand draw message 40.
void check_rest(const field_scan& s, int i) {
    while (i < s.end && s.t[i] == ' ') ++i;
    if (i < s.end) issue_msg(s.rc, msg::operand_trailing, s.col + i, s.end - i);
}

}  // namespace

// ---------------------------------------------------------------------

int parse_number(run_context& rc, int column, int length, const msg_id& message, int32_t& value) {
    return read_number(rc, column, length, message, value, true);
}

int parse_number_lenient(run_context& rc, int column, int length, const msg_id& message, int32_t& value) {
    return read_number(rc, column, length, message, value, false);
}

int parse_position(run_context& rc, int column, int length, const msg_id& message, int32_t& value, int& sign) {
    sign = 0;
    value = 0;
    int c = column, n = length;
    if (!clamp_field(c, n)) return PARSE_BLANK;
    char first = field_text(rc, c)[0];
    if (first == '+' || first == '-') {
        sign = first == '+' ? 1 : 2;
        ++c;
        --n;
    }
    return read_number(rc, c, n, message, value, false);
}

int parse_indicator(run_context& rc, int column, int& row) { return read_indicator(rc, column, row, false); }

int parse_indicator_external(run_context& rc, int column, int& row) {
    return read_indicator(rc, column, row, true);
}

int match_column_value(run_context& rc, int column, int length, const char* values, int count, int width,
                       const msg_id& message) {
    int c = column, n = length;
    if (values == nullptr || width <= 0 || !clamp_field(c, n)) {
        if (message.number != 0) issue_msg(rc, message, column < 0 ? 0 : column, length < 0 ? 0 : length);
        return -1;
    }
    const char* p = field_text(rc, c);
    std::size_t compared = static_cast<std::size_t>(n < width ? n : width);
    for (int i = 0; i < count; ++i) {
        // The values are a few characters wide: compared in place.
        const char* v = values + static_cast<std::size_t>(i) * static_cast<std::size_t>(width);
        std::size_t k = 0;
        while (k < compared && p[k] == v[k]) ++k;
        if (k < compared) continue;
        for (int j = width; j < n; ++j) {
            if (p[j] != ' ') {
                if (message.number != 0) issue_msg(rc, message, c, n);
                return -1;
            }
        }
        return i;
    }
    if (message.number != 0) issue_msg(rc, message, c, n);
    return -1;
}

int parse_operand(run_context& rc, int column, int length, uint32_t kind_hint, operand_result& out,
                  unsigned flags) {
    reset(out);
    if (!clamp_field(column, length)) return out.status = PARSE_NOTHING;
    field_scan s{rc, field_text(rc, column), column, length, length};
    while (s.end > 0 && s.t[s.end - 1] == ' ') --s.end;
    if (s.end == 0) return out.status = PARSE_BLANK;

    int start = 0;
    while (s.t[start] == ' ') ++start;
    if (start > 0) issue_msg(rc, msg::name_not_left_adjusted, column, start);

    bool allow_continue = (flags & OPERAND_NO_CONTINUATION) == 0;
    int next = s.end;
    int status = scan_token(s, start, kind_hint, out, next, allow_continue);
    out.status = status;
    if (status == PARSE_CONTINUED) {
        if (rc.opt.saaflag) issue_msg(rc, msg::saa_continued_literal, column, length);
        return status;
    }
    if (status != PARSE_VALID) return status;

    // A field may carry one index after a comma.
    if (out.entry->kind == EK_FIELD) {
        int q = next;
        while (q < s.end && s.t[q] == ' ') ++q;
        if (q < s.end && s.t[q] == ',') {
            if (q > next) issue_msg(rc, msg::name_not_left_adjusted, column + next, q - next);
            int r = q + 1;
            while (r < s.end && s.t[r] == ' ') ++r;
            if (r >= s.end) {
                issue_msg(rc, msg::index_missing_after_comma, column + q, 1);
                next = s.end;
            } else {
                if (r > q + 1) issue_msg(rc, msg::name_not_left_adjusted, column + q + 1, r - q - 1);
                operand_result index;
                int index_next = s.end;
                int st = scan_token(s, r, kind_bit(EK_FIELD), index, index_next, false);
                out.index_column = index.column;
                out.index_length = index.length;
                if (st == PARSE_VALID) {
                    out.index[0] = index.entry;
                    out.index_count = 1;
                    out.index_status = INDEX_GIVEN;
                } else {
                    out.index_status = INDEX_INVALID;
                }
                next = index_next;
            }
        }
    }
    check_rest(s, next);
    return status;
}

int continue_literal(run_context& rc, int column, int length, operand_result& lit) {
    if (!clamp_field(column, length)) return PARSE_BLANK;
    field_scan s{rc, field_text(rc, column), column, length, length};
    while (s.end > 0 && s.t[s.end - 1] == ' ') --s.end;
    if (s.end == 0) return PARSE_BLANK;

    text_buffer piece;
    int next = s.end;
    lit_end how = lit_end::closed;
    switch (lit.literal_kind) {
        case EK_CHAR_LITERAL:
        case EK_DBCS_LITERAL:
            // The piece goes on from its first column, blanks included.
            how = scan_quoted(s, -1, piece, next, true, 0);
            break;
        case EK_HEX_LITERAL: {
            int i = 0;
            while (s.t[i] == ' ') ++i;
            if (!scan_hex(s, i, piece, next, how, true, 0)) return PARSE_INVALID;
            break;
        }
        case EK_NUMERIC_LITERAL: {
            int i = 0;
            while (s.t[i] == ' ') ++i;
            bool had_point = lit.literal_text.find(rc.dict.lit.decimal_point) != std::string::npos;
            if (!scan_numeric(s, i, piece, next, how, true, had_point)) return PARSE_INVALID;
            break;
        }
        default: return PARSE_INVALID;
    }
    lit.literal_text.append(piece.data, static_cast<std::size_t>(piece.size));
    if (how == lit_end::continued) return lit.status = PARSE_CONTINUED;
    lit.column = column;
    lit.length = next;
    finish_literal(rc, lit);
    if (lit.status == PARSE_VALID) check_rest(s, next);
    return lit.status;
}

dict_entry* finish_literal(run_context& rc, operand_result& lit) {
    dict_entry* e = nullptr;
    std::string_view text = lit.literal_text;
    switch (lit.literal_kind) {
        case EK_CHAR_LITERAL:
        case EK_DBCS_LITERAL: e = enter_char_literal(rc, text, lit.column, lit.length); break;
        case EK_HEX_LITERAL: e = enter_hex_literal(rc, text, lit.column, lit.length); break;
        case EK_NUMERIC_LITERAL: e = enter_numeric_literal(rc, text, lit.column, lit.length); break;
        default: break;
    }
    lit.entry = e;
    lit.status = e != nullptr ? PARSE_VALID : PARSE_INVALID;
    if (e != nullptr) lit.literal_kind = e->kind;
    return e;
}

}  // namespace zelt
