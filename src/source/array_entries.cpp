// The entries of compile-time arrays and tables: numbers in their data
// formats, and the ascending or descending sequence of the entries.
#include <cstring>
#include <string>
#include <string_view>

#include "dictionary/dictionary_entries.hpp"
#include "driver/run_context.hpp"
#include "external/host_boundary.hpp"
#include "external/hrq_link.h"
#include "source/compile_time_data.hpp"
#include "source/sort_sequence.hpp"
#include "specs/field_lengths.hpp"

namespace zelt {

namespace {

// The last position of a signed number: a negative digit 0 to 9.
constexpr std::string_view negative_digits = "}JKLMNOPQR";
// A positive digit 1 to 9 written with the sign zone.
constexpr std::string_view positive_letters = "ABCDEFGHI";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

char to_host(run_context& rc, char c) {
    char out = c;
    if (!host_translate(rc, &c, &out, 1, HRQ_XLATE_TO_HOST)) untranslatable_for_host(rc);
    return out;
}

char to_workstation(run_context& rc, char c) {
    char out = c;
    if (!host_translate(rc, &c, &out, 1, HRQ_XLATE_TO_WORKSTATION)) untranslatable_for_host(rc);
    return out;
}

// Puts `text` into `out` in the host's code page.
void translate_to_host(run_context& rc, const std::string& text, std::string& out) {
    out.assign(text.size(), ' ');
    if (!host_translate(rc, text.data(), out.data(), text.size(), HRQ_XLATE_TO_HOST)) untranslatable_for_host(rc);
}

// Compares the entry with the previous one in the host's code page; the
// entry's host form is left in check.entry_host.
int compare_on_host(run_context& rc, entry_check& check, const std::string& entry) {
    translate_to_host(rc, entry, check.entry_host);
    if (!check.previous_host_known) translate_to_host(rc, check.previous, check.previous_host);
    const std::string& ha = check.entry_host;
    const std::string& hb = check.previous_host;
    std::size_t n = std::min(ha.size(), hb.size());
    int c = std::memcmp(ha.data(), hb.data(), n);
    if (c != 0) return c;
    return ha.size() < hb.size() ? -1 : ha.size() > hb.size() ? 1 : 0;
}

bool negative(const std::string& entry) {
    return !entry.empty() && negative_digits.find(entry.back()) != std::string_view::npos;
}

}  // namespace

int data_entry_length(const dict_entry& array) {
    const field_body& f = std::get<field_body>(array.body);
    if (f.intfmt == 5) return 2 * f.leng;
    if (f.dtatype == DT_NUMERIC && f.array != nullptr &&
        (f.array->extfmt == DF_LEADING_SIGN || f.array->extfmt == DF_TRAILING_SIGN))
        return f.leng + 1;
    return f.leng;
}

bool check_numeric_entry(run_context& rc, std::string& entry, uint8_t extfmt, int column) {
    const int n = static_cast<int>(entry.size());
    auto invalid = [&] {
        clear_slots(rc);
        issue_msg(rc, msg::data_entry_not_numeric, column, n);
        return false;
    };
    if (n == 0) return true;

    // A separate sign becomes the zone of the last digit.
    if (extfmt == DF_LEADING_SIGN || extfmt == DF_TRAILING_SIGN) {
        if (extfmt == DF_LEADING_SIGN) {
            if (entry.front() != '+' && entry.front() != '-') return invalid();
            entry = entry.substr(1) + entry.front();
        } else if (entry.back() != '+' && entry.back() != '-') {
            return invalid();
        }
        if (n < 2 || !is_digit(entry[static_cast<std::size_t>(n - 2)])) return invalid();
        char& digit = entry[static_cast<std::size_t>(n - 2)];
        if (entry.back() == '-') digit = negative_digits[static_cast<std::size_t>(digit - '0')];
        entry = "0" + entry.substr(0, static_cast<std::size_t>(n - 1));
    }

    for (char& c : entry) {
        if (c != ' ' && c != '0') break;
        c = '0';
    }

    char& last = entry.back();
    if (negative_digits.find(last) != std::string_view::npos && last != '}') {
        // negative, kept
    } else if (std::size_t p = positive_letters.find(last); p != std::string_view::npos) {
        last = static_cast<char>('1' + p);
    } else if (is_digit(last)) {
        // positive, kept
    } else {
        // Any other character is judged by its host form: a zone of C, D or
        // F over a digit carries a sign.
        auto host = static_cast<unsigned char>(to_host(rc, last));
        unsigned zone = host >> 4, digit = host & 15u;
        if ((zone != 0xC && zone != 0xD && zone != 0xF) || digit > 9) return invalid();
        if (zone == 0xC) host = static_cast<unsigned char>(0xF0 | digit);
        last = to_workstation(rc, static_cast<char>(host));
    }

    bool zeros = true;
    for (int i = 0; i + 1 < n && zeros; ++i) zeros = entry[static_cast<std::size_t>(i)] == '0';
    if (zeros && last == '}') last = '0';

    for (int i = 0; i + 1 < n; ++i)
        if (!is_digit(entry[static_cast<std::size_t>(i)])) return invalid();
    return true;
}

void check_entry_sequence(run_context& rc, entry_check& check, const std::string& entry, int column) {
    const field_body& f = check.array->field();
    const uint8_t seq = f.array != nullptr ? f.array->seq : uint8_t{SEQ_NONE};
    const bool compare = !check.skip && !check.first && seq != SEQ_NONE && !(rc.opt.cache && !rc.opt.refresh);
    bool host_form = false;  // check.entry_host holds the entry
    if (compare) {
        const bool ascending = seq == SEQ_ASCENDING;
        const std::string& prev = check.previous;
        bool out_of_order = false;
        bool by_host_sequence = false;
        if (f.dtatype == DT_NUMERIC) {
            bool was_negative = negative(prev), is_negative = negative(entry);
            if (was_negative != is_negative) {
                // Ascending: a negative entry after a positive one is out of order.
                out_of_order = ascending ? is_negative : was_negative;
            } else {
                int c = compare_on_host(rc, check, entry);
                host_form = true;
                // Negative entries compare the other way round: -5 is lower than -3.
                if (is_negative) c = -c;
                out_of_order = ascending ? c < 0 : c > 0;
            }
        } else if (f.dtatype == DT_CHARACTER && rc.specs.compile_time.sort.in_effect) {
            by_host_sequence = true;
            std::size_t n = std::min(entry.size(), prev.size());
            int c = compare_by_sort_sequence(rc, entry.data(), prev.data(), n);
            out_of_order = ascending ? c < 0 : c > 0;
        } else {
            int c = compare_on_host(rc, check, entry);
            host_form = true;
            out_of_order = ascending ? c < 0 : c > 0;
        }
        if (out_of_order) {
            clear_slots(rc);
            issue_msg(rc, by_host_sequence ? msg::data_entry_out_of_host_sequence : msg::data_entry_out_of_sequence,
                      column, static_cast<int>(entry.size()));
        }
    }
    check.first = false;
    check.previous = entry;
    // The entry's host form serves the next comparison.
    check.previous_host.swap(check.entry_host);
    check.previous_host_known = host_form;
}

}  // namespace zelt
