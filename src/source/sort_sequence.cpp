#include "source/sort_sequence.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "dictionary/dictionary.hpp"
#include "driver/run_context.hpp"
#include "driver/run_control.hpp"
#include "external/host_boundary.hpp"
#include "external/hrq_link.h"

namespace zelt {

namespace {

// The answer area of a sort sequence request.
constexpr std::size_t answer_message_id = 0;   // 7 characters, after a refusal
constexpr std::size_t answer_number = 12;      // 32-bit number
constexpr std::size_t answer_table_library = 28;
constexpr std::size_t answer_table_name = 38;
constexpr std::size_t answer_library = 48;
constexpr std::size_t answer_language = 58;    // 3 characters
constexpr std::size_t answer_weights = 63;     // 256 bytes
constexpr int block_lines = 29;                // the sort sequence block and its table

using answer_area = std::array<unsigned char, sort_sequence_answer_size>;

sort_sequence_state& state(run_context& rc) { return rc.specs.compile_time.sort; }

bool begins_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// A fixed text field of the answer without its trailing blanks.
std::string answer_text(const answer_area& a, std::size_t offset, std::size_t size) {
    std::size_t n = 0;
    while (n < size && a[offset + n] != '\0') ++n;
    while (n > 0 && a[offset + n - 1] == ' ') --n;
    return std::string(reinterpret_cast<const char*>(a.data() + offset), n);
}

// "in effect" in positions 1-10 and "asked for" in positions 20-29.
std::string block_insert(std::string_view in_effect, std::string_view asked) {
    std::string line(29, ' ');
    line.replace(0, std::min<std::size_t>(in_effect.size(), 10), in_effect.substr(0, 10));
    line.replace(19, std::min<std::size_t>(asked.size(), 10), asked.substr(0, 10));
    return line;
}

void list_with(run_context& rc, const text_id& text, std::string_view insert) {
    clear_slots(rc);
    set_slot(rc, 1, insert);
    list_text(rc, text);
    clear_slots(rc);
}

void print_block(run_context& rc) {
    const options_state& o = rc.opt;
    const sort_sequence_state& s = state(rc);
    const bool named = !begins_with(o.srtseq, "*");
    const bool job = o.srtseq == "*JOB";
    if (!keep_together(rc, block_lines)) add_space(rc, 1);
    clear_slots(rc);
    list_text(rc, text::sort_sequence_heading);
    add_space(rc, 1);
    list_text(rc, text::sort_sequence_columns);

    list_with(rc, text::sort_sequence_name, block_insert(job ? s.table_name : o.srtseq, o.srtseq));
    std::string library;
    if (named)
        library = s.first_request_ok ? s.table_library : o.srtseq_lib;
    else if (job && !begins_with(s.table_name, "*"))
        library = s.first_request_ok ? s.table_library : s.library;
    list_with(rc, text::sort_sequence_library, block_insert(library, named ? o.srtseq_lib : std::string()));
    list_with(rc, text::sort_sequence_language, block_insert(o.langid == "*JOB" ? s.language : o.langid, o.langid));
    if (!s.at_run_time && s.first_request_ok) {
        char number[16];
        std::snprintf(number, sizeof number, "%i", static_cast<int>(s.number));
        list_with(rc, text::sort_table_number, number);
    }
}

void print_table(run_context& rc) {
    const sort_sequence_state& s = state(rc);
    int changed = 0;
    for (int i = 0; i < 256; ++i) changed += s.table[static_cast<std::size_t>(i)] != i;
    add_space(rc, 1);
    char count[16];
    std::snprintf(count, sizeof count, "%d", changed);
    list_with(rc, text::sort_table_changed, count);
    if (changed == 0) return;
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string heading(14, ' ');
    for (int c = 0; c < 16; ++c) {
        if (c > 0) heading += ' ';
        heading += hex[c];
        heading += '_';
    }
    add_space(rc, 1);
    print_line(rc, heading);
    for (int r = 0; r < 16; ++r) {
        std::string row(10, ' ');
        row += '_';
        row += hex[r];
        row += "  ";
        for (int c = 0; c < 16; ++c) {
            int code = 16 * c + r;
            uint8_t weight = s.table[static_cast<std::size_t>(code)];
            if (weight == code) {
                row += ".  ";
            } else {
                row += hex[weight >> 4];
                row += hex[weight & 15];
                row += ' ';
            }
        }
        row += " _";
        row += hex[r];
        print_line(rc, row);
    }
    print_line(rc, heading);
}

// The host sort sequence is switched off for the run: character entries are
// compared in the plain host order.
void switch_off(run_context& rc) {
    state(rc).in_effect = false;
    rc.specs.compile_time.translate_table = nullptr;
}

}  // namespace

[[noreturn]] void untranslatable_for_host(run_context& rc) {
    clear_slots(rc);
    issue_msg(rc, msg::host_unreachable, 0, 0);
    flush_messages(rc);
    rc.drv.terminal_code = 8;
    abort_run(rc, 8);
}

bool sort_sequence_at_run_time(const run_context& rc) { return rc.specs.compile_time.sort.at_run_time; }

void retrieve_sort_sequence(run_context& rc) {
    sort_sequence_state& s = state(rc);
    const options_state& o = rc.opt;
    s.retrieved = true;
    if (rc.specs.compile_time.translate_table == nullptr)
        rc.specs.compile_time.translate_table = dict_find_or_add(rc, "", 0, EK_TRANSLATE_TABLE);

    const bool srtseq_job = o.srtseq == "*JOB";
    const bool langid_job = o.langid == "*JOB";
    const bool srtseq_jobrun = o.srtseq == "*JOBRUN";
    const bool langid_jobrun = o.langid == "*JOBRUN";
    const bool srtseq_langid = begins_with(o.srtseq, "*LANGID");

    answer_area first{};
    uint16_t code = host_sort_sequence(rc, o.srtseq, begins_with(o.srtseq, "*") ? std::string() : o.srtseq_lib,
                                       o.langid, 0, first.data());
    bool second_ok = false;
    if (code == HRQ_RC_OK) {
        s.first_request_ok = true;
        std::memcpy(&s.number, first.data() + answer_number, sizeof s.number);
        s.table_library = answer_text(first, answer_table_library, 10);
        s.table_name = answer_text(first, answer_table_name, 10);
        s.library = answer_text(first, answer_library, 10);
        s.language = answer_text(first, answer_language, 3);
    } else if (srtseq_job || langid_job) {
        // Ask for the hexadecimal sequence to learn at least what the job uses.
        answer_area second{};
        if (host_sort_sequence(rc, "*HEX", "", "*JOB", 65535, second.data()) == HRQ_RC_OK) {
            second_ok = true;
            s.table_name = answer_text(second, answer_table_name, 10);
            s.library = answer_text(second, answer_library, 10);
            s.language = answer_text(second, answer_language, 3);
        }
    }

    s.at_run_time = srtseq_jobrun ||
                    (langid_jobrun && (srtseq_langid || (srtseq_job && begins_with(s.table_name, "*LANGID"))));
    if (srtseq_job && langid_jobrun && code != HRQ_RC_OK && !second_ok) s.at_run_time = false;

    if (rc.opt.source_listing && listing_open(rc)) {
        print_block(rc);
    } else {
        flush_messages(rc);
        rc.lst.statement_line_valid = false;
    }

    clear_slots(rc);
    if (s.at_run_time) {
        issue_msg(rc, msg::sort_sequence_at_run_time, 0, 0);
    } else if (code == HRQ_RC_OK) {
        std::array<unsigned char, 256> weights{};
        std::memcpy(weights.data(), first.data() + answer_weights, weights.size());
        if (!host_translate(rc, reinterpret_cast<const char*>(weights.data()), reinterpret_cast<char*>(s.table.data()),
                            s.table.size(), HRQ_XLATE_TO_HOST)) {
            switch_off(rc);
            issue_msg(rc, msg::sort_sequence_unavailable, 0, 0);
        } else if (rc.opt.source_listing && listing_open(rc)) {
            print_table(rc);
        }
    } else {
        switch_off(rc);
        switch (code) {
            case HRQ_RC_REFUSED:
                set_slot(rc, 1, answer_text(first, answer_message_id, 7));
                issue_msg(rc, msg::sort_sequence_refused, 0, 0);
                break;
            case 32751:
            case HRQ_RC_NOT_REACHABLE:
            case HRQ_RC_CONNECTION_LOST:
                issue_msg(rc, msg::sort_sequence_unavailable, 0, 0);
                break;
            case HRQ_RC_NO_STORAGE:
                issue_msg(rc, msg::out_of_storage, 0, 0);
                flush_messages(rc);
                abort_run(rc, 7);
            default:
                set_slot(rc, 1, "DATA-01");
                issue_msg(rc, msg::internal_error, 0, 0);
                flush_messages(rc);
                abort_run(rc, 2);
        }
    }
    clear_slots(rc);
    add_space(rc, 1);
}

int compare_by_sort_sequence(run_context& rc, const char* a, const char* b, std::size_t n) {
    std::string ha(n, ' '), hb(n, ' ');
    if (!host_translate(rc, a, ha.data(), n, HRQ_XLATE_TO_HOST) || !host_translate(rc, b, hb.data(), n, HRQ_XLATE_TO_HOST))
        untranslatable_for_host(rc);
    const auto& table = state(rc).table;
    for (std::size_t i = 0; i < n; ++i) {
        uint8_t wa = table[static_cast<unsigned char>(ha[i])];
        uint8_t wb = table[static_cast<unsigned char>(hb[i])];
        if (wa != wb) return wa < wb ? -1 : 1;
    }
    return 0;
}

}  // namespace zelt
