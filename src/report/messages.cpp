#include "report/messages.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "driver/run_context.hpp"
#include "driver/run_control.hpp"
#include "report/message_catalog.hpp"
#include "util/text.hpp"

namespace zelt {

namespace {

constexpr int max_text_chars = 213;        // 221 characters of retrieved text minus the 8-character prefix
constexpr std::size_t issued_limit_bytes = 0x7fff;

char* slot_ptr(run_context& rc, int slot) { return rc.msg.subst + (slot - 1) * subst_slot_size; }

const char* family_prefix(msg_family family) {
    switch (family) {
        case msg_family::plain: return "GRPF";
        case msg_family::insert: return "GRPS";
        case msg_family::listing: return "GRPT";
    }
    return "GRPF";
}

void record_terminal_code(run_context& rc, int number) {
    switch (number) {
        case 1:
        case 2: rc.drv.terminal_code = 5; break;
        case 3: rc.drv.terminal_code = 6; break;
        case 36: rc.drv.terminal_code = 7; break;
        case 47:
        case 48: rc.drv.terminal_code = 8; break;
        default: rc.drv.terminal_code = 2; break;
    }
}

// The text, severity and shown number of a message as issue_msg and the
// listing need them: 31700 carries its own text in slot 1.
msg_text fetch_for_issue(run_context& rc, int number) {
    if (number == 31700) return msg_text{31700, 50, std::string(slot_text(rc, 1)), true};
    msg_family family = rc.msg.subst[0] != 0 ? msg_family::insert : msg_family::plain;
    return message_text(rc, family, number);
}

void append_issued(run_context& rc, int number) {
    message_state& m = rc.msg;
    if (m.issued.size() >= m.issued_capacity) {
        std::size_t bytes = m.issued_capacity * sizeof(int32_t);
        if (!m.issued_overflow && bytes < issued_limit_bytes) {
            if (trace_on(rc, "MSGALLOC")) {
                std::printf("Reallocating %i\n", static_cast<int>(bytes));
                std::fflush(stdout);
            }
            alloc_poll(rc);
            m.issued_capacity *= 2;
            m.issued.reserve(m.issued_capacity);
        } else {
            m.issued_overflow = true;
        }
    }
    if (m.issued_overflow && m.issued.size() >= m.issued_capacity)
        m.issued.back() = number;
    else
        m.issued.push_back(number);
}

// The start of a message's first listing line.
std::string message_prefix(const run_context& rc, const msg_rec& entry, bool at_once) {
    char prefix[64];
    char marker = listing_marker(rc, entry.severity);
    if (at_once)
        std::snprintf(prefix, sizeof prefix, "* %.4i  %c  %8li    ", entry.shown_number, marker,
                      static_cast<long>(rc.msg.last_msg_stmt));
    else
        std::snprintf(prefix, sizeof prefix, "* %.4i  %c  %c        ", entry.shown_number, marker, entry.marker);
    return prefix;
}

// Prints one message line: the prefix, then the text wrapped at 131.
void print_message(run_context& rc, const msg_rec& entry, bool at_once) {
    print_wrapped(rc, message_prefix(rc, entry, at_once), entry.text);

    message_state& m = rc.msg;
    if (entry.severity > m.highest_severity) m.highest_severity = entry.severity;
    int cls = std::clamp(entry.severity / 10, 0, 5);
    ++m.class_count[cls];
    ++m.message_count;
    ++m.flushed_count;
    if (entry.severity >= 50) {
        // A message of severity 50 ends the run once it has been shown:
        // what is still pending is dropped. (The highest severity alone is
        // not the test: a failed events file raises it to 50 too, and the
        // run is meant to go on then.)
        m.pending.clear();
        if (entry.number != 31700) message_summary(rc);
        abort_run(rc, 2);
    }
}

// The events-file columns of a message.
void event_columns(const run_context& rc, int kind, int column, int length, int& start, int& end) {
    start = 0;
    end = 0;
    if (kind == 2 || rc.drv.run_phase == 2 || rc.msg.current_item_stmt.has_value()) return;
    if (column == 0) return;
    start = column + 1;
    const message_state& m = rc.msg;
    if (m.indent_active) {
        if (column >= m.indent_b)
            start -= 18;
        else if (column >= m.indent_a)
            start = length == 5 ? m.indent_a + 1 : m.indent_a + 6 - length;
    }
    end = length == 0 ? start : start + length - 1;
}

// Where a message's marker goes on the 110-position marker line.
int marker_position(const run_context& rc, int column) {
    if (rc.drv.run_phase != 1) return column;
    if (column < 5) return column + 83;  // sequence-number columns sit at positions 94-98
    if (column < 74 + rc.msg.listing_shift) return column - 5;
    return column + 16;
}

}  // namespace

void set_slot(run_context& rc, int slot, std::string_view text) {
    if (slot < 1 || slot > 4) return;
    char* s = slot_ptr(rc, slot);
    std::size_t n = std::min<std::size_t>(text.size(), subst_slot_size - 1);
    std::size_t nul = text.substr(0, n).find('\0');
    if (nul != std::string_view::npos) n = nul;
    if (n > 0) std::memcpy(s, text.data(), n);  // an empty view may have no data at all
    s[n] = 0;
}

std::string_view slot_text(const run_context& rc, int slot) {
    if (slot < 1 || slot > 4) return {};
    return rc.msg.subst + (slot - 1) * subst_slot_size;
}

void clear_slots(run_context& rc) { std::memset(rc.msg.subst, 0, sizeof rc.msg.subst); }

char listing_marker(const run_context& rc, int severity) {
    return severity == 0 ? rc.msg.marker_info : rc.msg.marker_error;
}

msg_text message_text(run_context& rc, msg_family family, int number) {
    message_state& m = rc.msg;
    if (m.fallback) return msg_text{number, 0, std::string(), true};
    const message_catalog* cat = rc.drv.catalog;
    int key = family == msg_family::insert ? number + 1 : number;
    const catalog_entry* entry = cat != nullptr ? cat->find(key) : nullptr;
    if (entry != nullptr && family == msg_family::insert &&
        !(entry->insert_entry && entry->shown_number == number)) {
        // The number after this one is another message: show this one's own
        // text rather than an unrelated one.
        entry = cat->find(number);
    }
    if (entry == nullptr) {
        m.fallback = true;
        char text[40];
        std::snprintf(text, sizeof text, "*** %.4s%.4d ***", family_prefix(family), key);
        return msg_text{31700, 50, text, false};
    }
    std::string_view inserts[4] = {slot_text(rc, 1), slot_text(rc, 2), slot_text(rc, 3), slot_text(rc, 4)};
    msg_text out;
    out.number = entry->shown_number;
    out.severity = entry->severity;
    out.text = substitute_inserts(entry->text, inserts);
    if (out.text.size() > static_cast<std::size_t>(max_text_chars)) out.text.resize(max_text_chars);
    out.text.resize(trim_end(out.text).size());
    if (out.severity == 50 && family != msg_family::listing) record_terminal_code(rc, number);
    return out;
}

void start_messages(run_context& rc) {
    message_state& m = rc.msg;
    m.issued.clear();
    m.issued.reserve(m.issued_capacity);
    char saved[subst_size];
    std::memcpy(saved, m.subst, sizeof saved);
    clear_slots(rc);
    msg_text letters = message_text(rc, msg_family::listing, 1223);
    if (!letters.ok) {
        set_slot(rc, 1, letters.text);
        issue_msg(rc, msg::message_file_failed, 0, 0, 0);
    }
    m.marker_letters = letters.text;
    if (m.marker_letters.empty()) m.marker_letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    m.pending_max = std::max<std::size_t>(26, m.marker_letters.size());
    for (int number : {5, 4}) {
        msg_text t = message_text(rc, msg_family::plain, number);
        if (!t.ok) {
            set_slot(rc, 1, t.text);
            issue_msg(rc, msg::message_file_failed, 0, 0, 0);
        }
        char c = t.text.empty() ? ' ' : t.text[0];
        (number == 5 ? m.marker_info : m.marker_error) = c;
    }
    std::memcpy(m.subst, saved, sizeof saved);
}

void issue_msg(run_context& rc, const msg_id& id, int column, int length) {
    issue_msg_number(rc, id.number, column, length, rc.src.stmt.stmt_no);
}

void issue_msg(run_context& rc, const msg_id& id, int column, int length, uint32_t stmt) {
    issue_msg_number(rc, id.number, column, length, stmt);
}

void issue_msg_number(run_context& rc, int number, int column, int length, uint32_t stmt) {
    message_state& m = rc.msg;

    if (rc.drv.run_phase == 2 && !m.diag_heading_printed) {
        m.diag_heading_printed = true;
        char saved[subst_size];
        std::memcpy(saved, m.subst, sizeof saved);
        add_space(rc, 1);
        list_text(rc, text::additional_diagnostics);
        add_space(rc, 1);
        std::memcpy(m.subst, saved, sizeof saved);
    }

    append_issued(rc, number);
    m.last_msg_stmt = stmt;

    uint32_t s = m.current_item_stmt.value_or(stmt);
    uint32_t file_number = s / copy_block + 1;
    uint32_t line = s % copy_block;
    int kind = s == 0 ? 2 : 1;
    int start = 0, end = 0;
    event_columns(rc, kind, column, length, start, end);

    msg_text t = fetch_for_issue(rc, number);
    if (!t.ok) {
        // The message file failed: report that instead (it ends the run).
        set_slot(rc, 1, t.text);
        issue_msg(rc, msg::message_file_failed, 0, 0, stmt);
        return;
    }
    char event_marker = t.severity < 10 ? m.marker_info : m.marker_error;
    if (t.severity >= rc.opt.errsev && (rc.opt.errlmt == 0 || m.events_written < rc.opt.errlmt)) {
        ++m.events_written;
        write_event_error(rc, file_number, kind, line, start, end, t.number, event_marker, t.severity, t.text);
    }
    if (rc.drv.on_diagnostic) {
        diagnostic d;
        d.file_number = file_number;
        d.line = line;
        d.start_column = start;
        d.end_column = end;
        d.number = t.number;
        d.severity = t.severity;
        d.text = t.text;
        if (auto f = rc.drv.event_files.find(file_number); f != rc.drv.event_files.end()) {
            d.file_name = f->second.first;
            d.file_path = f->second.second;
        }
        if (auto i = rc.drv.including_stmts.find(file_number); i != rc.drv.including_stmts.end())
            d.including_stmt = i->second;
        rc.drv.on_diagnostic(d);
    }
    m.subst[0] = 0;  // keep the next lookup stable: a message without inserts

    if (number == 31700) abort_run(rc, 2);
    if (number == 3) abort_run(rc, 6);

    msg_rec entry;
    entry.number = number;
    entry.shown_number = t.number;
    entry.severity = t.severity;
    entry.text = std::move(t.text);

    if (rc.drv.run_phase == 2) {
        print_message(rc, entry, true);
        return;
    }
    if (stmt != rc.src.stmt.stmt_no) {
        column = 0;
        length = 0;
    }
    if (m.pending.size() >= m.pending_max) {
        flush_messages(rc);
        if (listing_on_for_line(rc)) print_statement_line(rc);
    }
    entry.position = marker_position(rc, column);
    entry.length = column == 0 ? 0 : length;  // column 0: the message marks no column
    m.pending.push_back(std::move(entry));
}

void flush_messages(run_context& rc) {
    message_state& m = rc.msg;
    if (m.pending.empty()) return;
    print_unlisted_statement(rc);

    std::size_t letter = 0;
    for (msg_rec& e : m.pending) {
        if (e.length > 0) {
            e.marker = letter < m.marker_letters.size() ? m.marker_letters[letter] : ' ';
            ++letter;
        } else {
            e.marker = ' ';
        }
    }

    constexpr int width = 110;
    std::vector<bool> placed(m.pending.size(), false);
    for (std::size_t i = 0; i < m.pending.size(); ++i) {
        const msg_rec& e = m.pending[i];
        // A range that lies wholly off the marker line cannot be shown.
        if (e.length <= 0 || e.position >= width || e.position + e.length <= 0) placed[i] = true;
    }
    std::vector<std::string> marker_lines;
    for (;;) {
        bool any = false;
        std::string line(width, ' ');
        for (std::size_t i = 0; i < m.pending.size(); ++i) {
            if (placed[i]) continue;
            const msg_rec& e = m.pending[i];
            int from = std::max(e.position, 0);
            int to = std::min(e.position + e.length, width);
            bool free = true;
            for (int p = from; p < to && free; ++p) free = line[p] == ' ';
            if (!free) continue;
            std::fill(line.begin() + from, line.begin() + to, e.marker);
            placed[i] = true;
            any = true;
        }
        if (!any) break;
        while (!line.empty() && line.back() == ' ') line.pop_back();
        marker_lines.push_back("*====>    " + line);
    }
    // A marker line means nothing without the messages it points to: they
    // go on one page, a new one when the rest of this one is too short.
    if (!marker_lines.empty() && listing_open(rc)) {
        std::size_t lines = marker_lines.size();
        for (const msg_rec& e : m.pending) lines += wrap_lines(message_prefix(rc, e, false), e.text).size();
        // On a new page the statement is shown again above its markers.
        bool again = rc.lst.statement_line_valid && listing_on_for_line(rc);
        if (keep_together(rc, static_cast<int>(lines + (again ? 1 : 0))) && again) print_line(rc, rc.lst.statement_line);
    }
    for (const std::string& line : marker_lines) print_line(rc, line);

    // Printing may end the run (severity 50); work on a copy of the list.
    std::vector<msg_rec> entries;
    entries.swap(m.pending);
    for (const msg_rec& e : entries) print_message(rc, e, false);
    add_space(rc, 1);
}

}  // namespace zelt
