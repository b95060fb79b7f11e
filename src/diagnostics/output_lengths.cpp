// The output records against the final dictionary: how many positions
// each program-described field takes once edited, whether its end
// position leaves room for that, relative end positions resolved into
// absolute ones, and the edit codes, edit words and data formats that do
// not fit the field's type. A listing section shows the resolved positions.
#include <algorithm>
#include <cstdio>
#include <string>

#include "diagnostics/relational_diagnostics.hpp"
#include "diagnostics/relational_report.hpp"
#include "dictionary/dictionary.hpp"
#include "driver/run_context.hpp"
#include "driver/run_control.hpp"
#include "external/host_boundary.hpp"
#include "external/host_edit_codes.hpp"
#include "report/listing.hpp"
#include "report/messages.hpp"
#include "specs/edit_codes.hpp"

namespace zelt {

namespace {

enum : uint8_t { DF_NONE = 0, DF_P = 1, DF_B = 2, DF_L = 3, DF_R = 4, DF_G = 5 };

[[noreturn]] void host_failed(run_context& rc, bool unreachable) {
    report_plain(rc, unreachable ? msg::host_unreachable : msg::host_refused);
    flush_messages(rc);
    abort_run(rc, 8);
}

int32_t user_edited_length(run_context& rc, int32_t length, int decimals, int code) {
    char letter = edit_code_letters[static_cast<std::size_t>(code)];
    uint16_t answer = 0;
    int status = host_user_edit_code(rc, letter, length, decimals, answer);
    switch (status) {
        case hs_ok: return answer;
        case hs_edit_code_cannot_edit: report_plain(rc, msg::rel_user_edit_code_cannot_edit); return length;
        case hs_edit_code_undefined: report_text(rc, msg::rel_user_edit_code_undefined, std::string(1, letter)); return length;
        case hs_unreachable: host_failed(rc, true);
        default: host_failed(rc, false);
    }
}

// What a field line's constant is: nothing, a usable edit word or
// qualifier, or a constant of a line without a field name.
const dict_entry* char_literal(const dict_entry* e) { return e != nullptr && e->kind == EK_CHAR_LITERAL ? e : nullptr; }

bool currency_qualifier(const dict_entry* value) {
    const dict_entry* c = char_literal(value);
    return c != nullptr && std::get<char_literal_body>(c->body).editcode_qual != 0 && !c->text().empty() && c->text().front() != '*';
}

bool is_edit_word(const dict_entry* value) {
    const dict_entry* c = char_literal(value);
    return c != nullptr && std::get<char_literal_body>(c->body).editword != 0;
}

// The record being written: where its fields end.
struct record_positions {
    int32_t previous_end = 0;
    int32_t highest = 0;       // the highest end before the first *PLACE
    int32_t place_end = 0;     // the end of the last *PLACE
    bool place_seen = false;
};

class field_line_check {
public:
    field_line_check(run_context& rc, output_field_line& r, record_positions& pos)
        : rc_(rc), s_(rc.rel), r_(r), pos_(pos) {}

    // True when the line changed.
    bool run();

private:
    run_context& rc_;
    relational_state& s_;
    output_field_line& r_;
    record_positions& pos_;
    bool changed_ = false;

    void put_in_error() {
        if (r_.error == 0) changed_ = true;
        r_.error = 1;
    }
    bool name_refused() const { return (r_.error_bits & OFE_NAME) != 0; }
    bool edit_word_refused() const { return (r_.error_bits & OFE_EDIT_WORD) != 0; }
    void set_length(int32_t length) { s_.edited_length = length; }
    void resolve_and_check(bool usable);
};

void field_line_check::resolve_and_check(bool usable) {
    int32_t length = s_.edited_length;
    if (trace_on(rc_, "TRACE")) {
        std::printf("edited length = %ld\n", static_cast<long>(length));
        std::fflush(stdout);
    }
    // 8. Relative end positions.
    if (usable && (r_.end_code == OEP_PLUS || r_.end_code == OEP_MINUS)) {
        int32_t written = r_.end_position;
        r_.end_position = r_.end_code == OEP_PLUS ? length + written + pos_.previous_end
                                                  : pos_.previous_end + length - written;
        changed_ = true;
        s_.positions_resolved = true;
    }
    // 9. Room for the field.
    if (r_.error == 0 && r_.end_position < length) {
        std::string a = std::to_string(length), b = std::to_string(r_.end_position);
        report_inserts(rc_, msg::rel_end_position_short, {a, b});
        put_in_error();
    }
    // 10.
    if (r_.error == 0) {
        pos_.previous_end = r_.end_position;
        if (!pos_.place_seen) pos_.highest = std::max(pos_.highest, r_.end_position);
    }
}

bool field_line_check::run() {
    // 1. The constant or edit word.
    const dict_entry* value = r_.constant != nullptr ? resolve_entry(r_.constant) : nullptr;
    if (value != nullptr && value->kind == EK_NAMED_CONSTANT) {
        value = constant_value(value);
        if (value == nullptr) {
            put_in_error();
            return changed_;
        }
    }

    // 2. A line without a field name.
    if (r_.entry == nullptr) {
        if (name_refused()) put_in_error();
        bool usable = value != nullptr && !edit_word_refused();
        if (usable) {
            if (value->kind == EK_CHAR_LITERAL) {
                if (currency_qualifier(value))
                    set_length(1);
                else if (!is_edit_word(value))
                    set_length(value->nam_len);
            } else if (value->kind == EK_DBCS_LITERAL) {
                set_length(value->nam_len + (r_.data_format == DF_NONE ? 2 : 0));
            } else if (value->kind == EK_HEX_LITERAL) {
                set_length(hex_bytes(value));
            }
        }
        pos_.place_end = 0;
        resolve_and_check(usable);
        return changed_;
    }

    // 3. The field name.
    dict_entry* e = resolve_entry(r_.entry);
    if (e != r_.entry) {
        r_.entry = e;
        changed_ = true;
    }
    unsigned cls = 0;
    int32_t digits = 0;
    int decimals = 0;
    bool place = false;
    bool graphic_constant = false;
    if (!name_refused()) {
        if (!e->defined) {
            put_in_error();
            return changed_;
        }
        switch (e->kind) {
            case EK_FIELD: {
                const field_body& f = e->field();
                cls = type_class(rc_, e);
                digits = f.leng;
                decimals = f.decd;
                break;
            }
            case EK_NAMED_CONSTANT: {
                const dict_entry* lit = constant_value(e);
                cls = type_class(rc_, e);
                if (lit == nullptr || cls == 0) {
                    put_in_error();
                    return changed_;
                }
                if (lit->kind == EK_NUMERIC_LITERAL) {
                    digits = std::get<numeric_literal_body>(lit->body).digits;
                    decimals = std::get<numeric_literal_body>(lit->body).decpos;
                } else {
                    digits = lit->nam_len;
                }
                graphic_constant = cls == TC_GRAPHIC;
                break;
            }
            case EK_SPECIAL_WORD: place = e->special_word().spwtype == SPW_PLACE; break;
            default:
                report_entry(rc_, msg::rel_output_name_kind, *e);
                put_in_error();
                return changed_;
        }
    }

    // 4. Edit code, edit word and data format against the type.
    bool named_field = !name_refused() && e->kind != EK_SPECIAL_WORD;
    if (named_field) {
        if (cls == TC_NUMERIC) {
            if (r_.data_format == DF_B && digits > 9) {
                report_entry(rc_, msg::rel_binary_too_long, *e);
                digits = 9;
                put_in_error();
            }
            if (r_.edit_code == EC_Y && (digits < 3 || digits > 9)) {
                report_entry(rc_, msg::rel_date_edit_digits, *e);
                r_.edit_code = EC_NONE;
                changed_ = true;
            }
        } else {
            if (r_.edit_code != EC_NONE || (r_.constant != nullptr && !edit_word_refused())) {
                report_entry(rc_, msg::rel_edit_not_numeric, *e);
                r_.edit_code = EC_NONE;
                r_.constant = nullptr;
                value = nullptr;
                changed_ = true;
            }
            if (r_.data_format >= DF_P && r_.data_format <= DF_R) {
                report_entry(rc_, msg::rel_format_not_numeric, *e);
                r_.data_format = DF_NONE;
                changed_ = true;
            }
        }
        if (r_.data_format == DF_G && cls != TC_GRAPHIC) {
            report_entry(rc_, msg::rel_graphic_format, *e);
            r_.data_format = DF_NONE;
            changed_ = true;
        }
    }

    // 5. *PLACE repeats the fields so far.
    if (place && !name_refused()) {
        int32_t at = r_.end_position;
        bool short_place = false;
        std::string a, b;
        if (!pos_.place_seen) {
            short_place = 2 * pos_.highest > at;
            b = std::to_string(pos_.highest);
        } else {
            short_place = pos_.highest + pos_.place_end > at;
            b = std::to_string(pos_.place_end);
        }
        if (short_place) {
            a = std::to_string(at);
            report_inserts(rc_, msg::rel_place_too_short, {a, b});
            r_.error_bits |= OFE_NAME;
            put_in_error();
        } else {
            pos_.place_end = at;
            pos_.place_seen = true;
        }
        resolve_and_check(!name_refused());
        return changed_;
    }

    // 6. Any other named field.
    if (named_field) {
        const field_body* f = e->kind == EK_FIELD ? &e->field() : nullptr;
        bool graphic_field = f != nullptr && f->dtatype == DT_GRAPHIC;
        int32_t bytes = graphic_field ? 2 * f->leng : graphic_constant ? digits : bytes_from_digits(digits, r_.data_format);
        bool computed = true;
        int32_t length = 0;
        if (value != nullptr && is_edit_word(value) && !edit_word_refused()) {
            const char_literal_body& w = std::get<char_literal_body>(value->body);
            if (w.digit_replace < bytes) {
                std::string a = std::to_string(w.digit_replace), b = std::to_string(bytes);
                report_inserts(rc_, msg::rel_edit_word_short, {a, b});
                r_.error_bits |= OFE_EDIT_WORD;
                changed_ = true;
                computed = false;
            } else {
                length = w.bodylen + w.statuslen + w.expanslen;
            }
        } else {
            length = edited_length(rc_, bytes, decimals, r_.edit_code);
        }
        if (computed) {
            if (currency_qualifier(value)) length += 1;
            if (graphic_field && r_.data_format == DF_NONE) length += 2;
            if (f != nullptr && f->fldtype == FLD_ARRAY && f->array != nullptr) {
                int dims = std::clamp<int>(f->array->dims, 1, 3);
                int32_t elements = 1;
                for (int d = 0; d < dims; ++d) {
                    if (r_.index[d] != nullptr) {
                        dict_entry* ix = resolve_entry(r_.index[d]);
                        if (ix != r_.index[d]) {
                            r_.index[d] = ix;
                            changed_ = true;
                        }
                        if (check_index(rc_, ix, e, d)) put_in_error();
                    } else {
                        elements *= std::max(1, f->array->elems[d]);
                    }
                }
                length *= elements;
                if (r_.edit_code != EC_NONE) length += 2 * elements - 2;
            }
            set_length(length);
        }
    }
    bool usable = !name_refused();
    resolve_and_check(usable);
    return changed_;
}

}  // namespace

int32_t bytes_from_digits(int32_t digits, int format) {
    switch (format) {
        case DF_P: return digits / 2 + 1;
        case DF_B: return digits <= 4 ? 2 : 4;
        case DF_L:
        case DF_R: return digits + 1;
        case DF_G: return 2 * digits;
        default: return digits;
    }
}

int32_t edited_length(run_context& rc, int32_t length, int decimals, int code) {
    if (code == EC_NONE || code == EC_X) return length;
    if (code >= EC_USER_FIRST && code <= EC_USER_LAST) return user_edited_length(rc, length, decimals, code);
    int32_t result = length;
    if (code == EC_Y) {
        result = length <= 2 ? length : length <= 4 ? length + 1 : length + 2;
    } else if (code != EC_Z) {
        const edit_code_info& info = edit_code_at(code);
        result = length + info.sign_positions;
        if (info.decimal_point && decimals > 0) result += 1;
        if (info.commas && length != decimals) result += (length - decimals - 1) / 3;
    }
    if (code != EC_Z && trace_on(rc, "ENDPOS")) {
        std::printf("edited_length = %ld\n", static_cast<long>(result));
        std::fflush(stdout);
    }
    return result;
}

void check_output_stream(run_context& rc) {
    auto& stream = rc.it.output;
    it_open(stream);
    record_positions pos;
    output_item item;
    while (it_next_copy(stream, item)) {
        rel_at(rc, header_of(item).stmt);
        rel_clear_item(rc);
        if (std::holds_alternative<output_record_line>(item)) {
            pos = record_positions{};
            continue;
        }
        auto* r = std::get_if<output_field_line>(&item);
        if (r == nullptr || r->error != 0 || r->format_name_line || !r->program_described) continue;
        if (field_line_check(rc, *r, pos).run()) it_rewrite(stream, item);
    }
    rel_clear_item(rc);
}

void list_resolved_positions(run_context& rc) {
    flush_messages(rc);
    clear_slots(rc);
    list_text(rc, text::resolved_positions_heading);
    list_text(rc, text::resolved_positions_columns);
    std::string line;
    int pairs = 0;
    auto& stream = rc.it.output;
    it_open(stream);
    while (const output_item* item = it_next(stream)) {
        const auto* r = std::get_if<output_field_line>(item);
        if (r == nullptr || r->error != 0 || !r->program_described || r->format_name_line) continue;
        if (r->end_code != OEP_PLUS && r->end_code != OEP_MINUS) continue;
        char pair[48];
        std::snprintf(pair, sizeof pair, "%s%6lu%s%5lu%s", "  ", static_cast<unsigned long>(r->stmt), "     ",
                      static_cast<unsigned long>(std::max<int32_t>(0, r->end_position)), "    ");
        line += pair;
        if (++pairs == 5) {
            print_line(rc, line);
            line.clear();
            pairs = 0;
        }
    }
    if (pairs > 0) print_line(rc, line);
}

}  // namespace zelt
