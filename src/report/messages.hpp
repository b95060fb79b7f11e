// Message collection: issue_msg and everything behind it (events records,
// the pending messages of the current statement, the run's statistics).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/diagnostic_ids.hpp"

namespace zelt {

struct run_context;

inline constexpr int subst_slot_size = 134;  // 133 characters and a NUL
inline constexpr int subst_size = 4 * subst_slot_size;

// One message issued for the current statement, waiting for its listing.
struct msg_rec {
    int number = 0;     // the number issued
    int position = 0;   // position on the marker line
    int length = 0;     // 0: no column range
    char marker = ' ';
    int shown_number = 0;  // number and severity read from the text at issue time
    int severity = 0;
    std::string text;      // the text with the inserts given at issue time
};

struct message_state {
    char subst[subst_size] = {};  // the run's substitution text, four slots

    uint16_t message_count = 0;
    int highest_severity = 0;
    uint16_t class_count[6] = {};   // severity / 10
    int events_written = 0;

    std::vector<int32_t> issued;        // every issued number, in order
    std::size_t issued_capacity = 50;   // numbers the list has room for
    bool issued_overflow = false;

    std::vector<msg_rec> pending;
    std::size_t pending_max = 26;
    std::string marker_letters;         // listing text 1223
    char marker_info = ' ';             // first character of message 5
    char marker_error = ' ';            // first character of message 4
    bool fallback = false;              // the message file failed

    uint32_t last_msg_stmt = 0;         // statement of the last message issued
    std::optional<uint32_t> current_item_stmt;  // set while a check reports on a dictionary item
    bool diag_heading_printed = false;  // listing text 1175 was printed in phase 2
    int flushed_count = 0;              // messages printed (flushed or printed at once)

    // While the calculation scanner lists with indentation: the re-laid-out
    // operation area [indent_a, indent_b) and the listing shift (18).
    bool indent_active = false;
    int indent_a = 0;
    int indent_b = 0;
    int listing_shift = 0;
};

// Substitution slots 1 to 4. A text longer than 133 characters is cut.
void set_slot(run_context& rc, int slot, std::string_view text);
std::string_view slot_text(const run_context& rc, int slot);
void clear_slots(run_context& rc);

// Reports a finding. `column` is the 0-based position of the item (0 for
// none), `length` its length (0 for none), `stmt` the statement it belongs
// to (0 for none). Slot 1 is cleared afterwards, so every check sets the
// inserts it needs right before the call.
void issue_msg(run_context& rc, const msg_id& id, int column, int length, uint32_t stmt);
// The same for the current statement.
void issue_msg(run_context& rc, const msg_id& id, int column = 0, int length = 0);
// The same by bare number: for the collector's own message 31700 and for
// tests that issue numbers the registry does not know.
void issue_msg_number(run_context& rc, int number, int column, int length, uint32_t stmt);

void start_messages(run_context& rc);
void flush_messages(run_context& rc);

enum class msg_family { plain, insert, listing };  // "GRPF", "GRPS", "GRPT"

struct msg_text {
    int number = 0;     // the number the text shows
    int severity = 0;
    std::string text;   // inserts substituted, at most 213 characters, trailing blanks removed
    bool ok = true;     // false: the message file failed; text, number 31700, severity 50
};

// Looks a text up in the message file with the run's four inserts.
msg_text message_text(run_context& rc, msg_family family, int number);

// The severity marker for a severity as the listing shows it.
char listing_marker(const run_context& rc, int severity);

}  // namespace zelt
