#include "specs/edit_codes.hpp"

#include <array>
#include <cstdio>

#include "dictionary/dictionary.hpp"
#include "driver/run_context.hpp"
#include "driver/run_control.hpp"
#include "itext/records.hpp"
#include "specs/column_layout.hpp"
#include "specs/output_layout.hpp"

namespace zelt {

namespace {

namespace F = layout::output_field;

constexpr std::array<edit_code_info, edit_code_count> make_codes() {
    std::array<edit_code_info, edit_code_count> t{};
    for (int i = 0; i < edit_code_count; ++i) t[static_cast<std::size_t>(i)].letter = edit_code_letters[static_cast<std::size_t>(i)];
    auto set = [&](char letter, bool commas, bool point, uint8_t sign) {
        for (auto& e : t)
            if (e.letter == letter) {
                e.commas = commas;
                e.decimal_point = point;
                e.sign_positions = sign;
            }
    };
    for (char c : {'1', '2'}) set(c, true, true, 0);
    for (char c : {'3', '4'}) set(c, false, true, 0);
    for (char c : {'A', 'B'}) set(c, true, true, 2);
    for (char c : {'C', 'D'}) set(c, false, true, 2);
    for (char c : {'J', 'K', 'N', 'O'}) set(c, true, true, 1);
    for (char c : {'L', 'M', 'P', 'Q'}) set(c, false, true, 1);
    for (int i = EC_USER_FIRST; i <= EC_USER_LAST; ++i) t[static_cast<std::size_t>(i)].user_defined = true;
    return t;
}

constexpr std::array<edit_code_info, edit_code_count> codes = make_codes();

bool shift_out(char c) { return c == 0x0E || c == 0x1E; }
bool shift_in(char c) { return c == 0x0F || c == 0x1F; }

// The index after the shift-in that closes the segment opening at i, or
// npos when it is not closed.
std::size_t segment_end(std::string_view text, std::size_t i) {
    for (std::size_t j = i + 1; j < text.size(); ++j)
        if (shift_in(text[j])) return j + 1;
    return std::string_view::npos;
}

constexpr int max_digit_positions = 30;
constexpr int saa_max_digit_positions = 15;
constexpr int saa_max_edit_word = 115;

void refuse(output_field_line& rec, bool malformed) {
    rec.error = 1;
    if (malformed) rec.error_bits |= OFE_EDIT_WORD;
}

}  // namespace

const edit_code_info& edit_code_at(int index) {
    if (index < 0 || index >= edit_code_count) return codes[0];
    return codes[static_cast<std::size_t>(index)];
}

int edit_code_index(char letter) {
    if (letter == ' ') return EC_NONE;
    std::size_t at = edit_code_letters.find(letter);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

bool edit_code_takes_qualifier(int index) { return index >= 1 && index < EC_X; }

bool edit_word_body(std::string_view text, char currency, bool dbcs, edit_word_parts& parts) {
    parts.bodylen = 0;
    parts.zsupp_stop = 0;
    parts.currsym = 0;
    parts.digit_replace = 0;
    int currency_at = 0;
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        int position = static_cast<int>(i) + 1;
        if (dbcs && shift_out(c)) {
            std::size_t end = segment_end(text, i);
            if (end == std::string_view::npos) return false;
            i = end;
            continue;
        }
        if (c == ' ') {
            ++parts.digit_replace;
            parts.bodylen = position;
        } else if ((c == '0' || c == '*') && parts.zsupp_stop == 0) {
            ++parts.digit_replace;
            parts.zsupp_stop = position;
            parts.bodylen = position;
        } else if (c == currency && currency_at == 0) {
            currency_at = position;
        }
        ++i;
    }
    // The currency symbol counts only where it stands in the body.
    if (currency_at != 0 && currency_at <= parts.bodylen) parts.currsym = currency_at;
    return parts.digit_replace > 0;
}

bool edit_word_status(std::string_view rest, bool dbcs, int& statuslen) {
    statuslen = 0;
    for (std::size_t i = 0; i < rest.size();) {
        char c = rest[i];
        if (dbcs && shift_out(c)) {
            std::size_t end = segment_end(rest, i);
            if (end == std::string_view::npos) return false;
            i = end;
            continue;
        }
        if (c == '-') {
            statuslen = static_cast<int>(i) + 1;
            return true;
        }
        if (c == 'C' && i + 1 < rest.size() && rest[i + 1] == 'R') {
            statuslen = static_cast<int>(i) + 2;
            return true;
        }
        ++i;
    }
    return true;
}

bool edit_word_rest(std::string_view rest, bool dbcs) {
    if (!dbcs) return true;
    for (std::size_t i = 0; i < rest.size();) {
        if (shift_out(rest[i])) {
            std::size_t end = segment_end(rest, i);
            if (end == std::string_view::npos) return false;
            i = end;
            continue;
        }
        ++i;
    }
    return true;
}

edit_word_parts analyse_edit_word_text(std::string_view text, char currency, bool dbcs) {
    edit_word_parts parts;
    if (text.empty() || !edit_word_body(text, currency, dbcs, parts)) return parts;
    std::string_view after_body = text.substr(static_cast<std::size_t>(parts.bodylen));
    if (!edit_word_status(after_body, dbcs, parts.statuslen)) return parts;
    if (!edit_word_rest(after_body.substr(static_cast<std::size_t>(parts.statuslen)), dbcs)) return parts;
    parts.expanslen = static_cast<int>(text.size()) - parts.bodylen - parts.statuslen;
    parts.valid = true;
    return parts;
}

int check_edit_code(run_context& rc, const edit_context& ctx) {
    if (ctx.format_name_line) {
        if (!field_blank(rc, F::edit_code)) issue_at(rc, msg::out_k_entries, F::edit_code);
        return EC_NONE;
    }
    col_value v = check_field(rc, F::edit_code);
    if (!v.valid() || v.index <= EC_NONE) return EC_NONE;
    int code = v.index;
    if (code == EC_Y && ctx.field != nullptr) {
        const field_body* f = ctx.field->field_if();
        if (f != nullptr && f->dateword && f->leng < 6) {
            issue_msg(rc, msg::out_y_short_date, ctx.field_column - 1, F::name.width());
            return EC_NONE;
        }
    }
    if (!ctx.has_field) {
        issue_at(rc, msg::out_edit_code_no_field, F::edit_code);
        return EC_NONE;
    }
    // Portability is only reported: what is stored stays the same.
    if (code >= EC_USER_FIRST && rc.opt.saaflag) issue_at(rc, msg::saa_user_edit_code, F::edit_code);
    return code;
}

void analyse_edit_word(run_context& rc, dict_entry& literal, output_field_line& rec, int edit_code) {
    char_literal_body& b = literal.char_literal();
    b.bodylen = b.statuslen = b.expanslen = 0;
    b.digit_replace = b.zsupp_stop = b.currsym = 0;
    b.editword = 0;
    b.editcode_qual = 0;

    const char currency = rc.specs.control.currency;
    std::string_view name = literal.text();
    std::string_view text = name.size() >= 2 ? name.substr(1, name.size() - 2) : std::string_view();
    bool qualifier = text.size() == 1 && (text[0] == '*' || text[0] == currency);

    auto store = [&b](const edit_word_parts& p) {
        auto byte = [](int v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); };
        b.bodylen = byte(p.bodylen);
        b.statuslen = byte(p.statuslen);
        b.expanslen = byte(p.expanslen);
        b.zsupp_stop = byte(p.zsupp_stop);
        b.currsym = byte(p.currsym);
        b.digit_replace = byte(p.digit_replace);
    };

    edit_word_parts parts;
    if (qualifier) {
        b.editcode_qual = 1;
        if (text[0] == '*') {
            parts.bodylen = 1;
            parts.digit_replace = 1;
        }
        store(parts);
    } else {
        parts = analyse_edit_word_text(text, currency, rc.specs.control.transparency_check);
        store(parts);
        if (!parts.valid) {
            if (parts.digit_replace == 0 || parts.digit_replace > max_digit_positions)
                issue_at(rc, msg::out_edit_word_digits, F::constant);
            else
                issue_at(rc, msg::out_edit_word_invalid, F::constant);
            refuse(rec, true);
            return;
        }
    }

    if (edit_code != EC_NONE) {
        if (!edit_code_takes_qualifier(edit_code)) {
            issue_at(rc, qualifier ? msg::out_qualifier_not_allowed : msg::out_constant_with_edit_code, F::constant);
            refuse(rec, false);
        } else if (!qualifier) {
            // Only the qualifier goes with these codes.
            issue_at(rc, msg::out_constant_with_edit_code, F::constant);
            refuse(rec, false);
        }
    } else {
        if (parts.digit_replace == 0 || parts.digit_replace > max_digit_positions) {
            issue_at(rc, msg::out_edit_word_digits, F::constant);
            refuse(rec, true);
        } else {
            b.editword = 1;
            if (rc.opt.saaflag && parts.digit_replace > saa_max_digit_positions)
                issue_at(rc, msg::saa_long_numeric, F::constant);
        }
    }
    if (rc.opt.saaflag && rec.error == 0 && b.bodylen + b.statuslen + b.expanslen > saa_max_edit_word)
        issue_at(rc, msg::saa_edit_word_long, F::constant);

    if (trace_on(rc, "TRACE")) {
        std::printf("BODYLEN=%d\n", b.bodylen);
        std::printf("STATUSLEN=%d\n", b.statuslen);
        std::printf("EXPANSLEN=%d\n", b.expanslen);
        std::printf("zsupp_stop=%d\n", b.zsupp_stop);
        std::printf("currsym=%d\n", b.currsym);
        std::printf("digit_replace=%d\n", b.digit_replace);
        std::printf("editcode_qual=%d\n", b.editcode_qual);
        std::fflush(stdout);
    }
}

}  // namespace zelt
