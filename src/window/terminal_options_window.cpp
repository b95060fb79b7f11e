// The options window drawn with ncurses in an 80x24 area (centred in a
// larger terminal). Every frame is drawn afresh from the model: the groups
// as framed boxes, check boxes, fields, the lists with their drop-down, the
// buttons and the message line, and over them the help when it is open.
#include "window/terminal_options_window.hpp"

#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/front_end_environment.hpp"
#include "report/message_catalog.hpp"
#include "window/host_name_check.hpp"

#define NCURSES_NOMACROS
#include <curses.h>

namespace zelt::window {

namespace {

// ---- Giving the terminal back -------------------------------------------
//
// A signal that ends the process while the window is open must not leave
// the terminal in raw mode on the alternate screen. The handler (installed
// only for signals whose disposition is the default, so a host's own
// handlers stay in charge) puts the saved terminal modes back, writes the
// terminal's reset sequence and then lets the signal do what it would have
// done. It uses only async-signal-safe calls.

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::size_t ending_signal_count = sizeof ending_signals / sizeof ending_signals[0];

struct termios saved_modes;
volatile sig_atomic_t modes_saved = 0;
char reset_sequence[256];
volatile sig_atomic_t reset_length = 0;

void restore_and_raise(int sig) {
    if (modes_saved) tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
    if (reset_length > 0) {
        ssize_t written = write(STDOUT_FILENO, reset_sequence, static_cast<std::size_t>(reset_length));
        (void)written;
    }
    signal(sig, SIG_DFL);
    raise(sig);
}

void append_capability(std::string& out, const char* name) {
    char* value = tigetstr(const_cast<char*>(name));
    if (value != nullptr && value != reinterpret_cast<char*>(-1)) out += value;
}

// The terminal in the window's modes for the life of the object.
class terminal_session {
public:
    terminal_session() = default;
    terminal_session(const terminal_session&) = delete;
    terminal_session& operator=(const terminal_session&) = delete;
    ~terminal_session() { close(); }

    bool open(std::string& error) {
        if (tcgetattr(STDIN_FILENO, &saved_modes) == 0) modes_saved = 1;
        sigaction(SIGWINCH, nullptr, &previous_winch_);
        sigaction(SIGTSTP, nullptr, &previous_tstp_);
        for (std::size_t i = 0; i < ending_signal_count; ++i) {
            struct sigaction current {};
            sigaction(ending_signals[i], nullptr, &current);
            installed_[i] = false;
            if ((current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL) {
                struct sigaction ours {};
                ours.sa_handler = restore_and_raise;
                sigemptyset(&ours.sa_mask);
                previous_[i] = current;
                installed_[i] = sigaction(ending_signals[i], &ours, nullptr) == 0;
            }
        }
        screen_ = newterm(nullptr, stdout, stdin);
        if (screen_ == nullptr) {
            const char* term = std::getenv("TERM");
            error = std::string("the terminal type '") + (term != nullptr ? term : "") + "' is not known";
            close();
            return false;
        }
        set_term(screen_);
        raw();
        noecho();
        nonl();
        keypad(stdscr, TRUE);
        intrflush(stdscr, FALSE);
        set_escdelay(60);
        std::string reset;
        append_capability(reset, "sgr0");
        append_capability(reset, "cnorm");
        append_capability(reset, "rmkx");
        append_capability(reset, "rmcup");
        std::size_t n = std::min(reset.size(), sizeof reset_sequence);
        std::memcpy(reset_sequence, reset.data(), n);
        reset_length = static_cast<sig_atomic_t>(n);
        return true;
    }

    void close() {
        if (screen_ != nullptr) {
            curs_set(1);
            endwin();
            delscreen(screen_);
            screen_ = nullptr;
        }
        reset_length = 0;
        if (modes_saved) tcsetattr(STDIN_FILENO, TCSANOW, &saved_modes);
        modes_saved = 0;
        for (std::size_t i = 0; i < ending_signal_count; ++i) {
            if (installed_[i]) sigaction(ending_signals[i], &previous_[i], nullptr);
            installed_[i] = false;
        }
        // The library set up its own resize and suspend handlers; the
        // process gets its own back.
        if (!restored_) {
            sigaction(SIGWINCH, &previous_winch_, nullptr);
            sigaction(SIGTSTP, &previous_tstp_, nullptr);
            restored_ = true;
        }
    }

private:
    SCREEN* screen_ = nullptr;
    struct sigaction previous_[ending_signal_count] {};
    bool installed_[ending_signal_count] = {};
    struct sigaction previous_winch_ {};
    struct sigaction previous_tstp_ {};
    bool restored_ = false;
};

// ---- Layout ---------------------------------------------------------------

constexpr int screen_rows = 24;
constexpr int screen_cols = 80;
constexpr int button_row = 20;
constexpr int hint_row = 21;
constexpr int message_row = 23;
constexpr int popup_rows = 10;

struct place {
    int row;
    int col;        // the check box, or the label
    int field_col;  // the field's first character (0 for check boxes)
    int width;      // the field's visible characters
};

// By control, in the order of the control enumeration.
constexpr place places[control_count] = {
    {2, 2, 0, 0},     // source
    {3, 2, 0, 0},     // xref
    {4, 2, 0, 0},     // showcopy
    {2, 30, 48, 3},   // linecount
    {3, 30, 48, 29},  // listing directory
    {4, 30, 48, 29},  // listing file name
    {5, 30, 48, 8},   // indent
    {6, 30, 0, 0},    // editlist
    {9, 2, 0, 0},     // saaflag
    {10, 2, 0, 0},    // alwnull
    {11, 2, 0, 0},    // datetime
    {12, 2, 0, 0},    // varchar
    {13, 2, 0, 0},    // graphic
    {9, 42, 58, 12},  // srtseq
    {10, 42, 58, 12}, // srtseq library
    {11, 42, 58, 12}, // langid
    {16, 2, 0, 0},    // cache
    {17, 2, 0, 0},    // refresh
    {16, 42, 0, 0},   // save
};

struct frame {
    group g;
    int top, left, bottom, right;
};

constexpr frame frames[] = {
    {group::listing, 1, 0, 5, 27},
    {group::listing_details, 1, 28, 7, 79},
    {group::compiler, 8, 0, 14, 79},
    {group::cache, 15, 0, 18, 39},
};

constexpr const char* button_labels[] = {"OK", "Cancel", "Reset F5", "Defaults F6", "Help F1"};
constexpr int button_count = 5;
enum button_id { button_ok, button_cancel, button_reset, button_defaults, button_help };

constexpr int key_escape = 27;
constexpr int key_ctrl_c = 3;
constexpr int key_ctrl_u = 21;
constexpr int key_ctrl_a = 1;
constexpr int key_ctrl_e = 5;

std::size_t index_of(control c) { return static_cast<std::size_t>(c); }

bool edits_text(control c) {
    control_kind k = info(c).kind;
    return k == control_kind::number || k == control_kind::text || k == control_kind::list_with_entry;
}

bool has_list(control c) {
    control_kind k = info(c).kind;
    return k == control_kind::list || k == control_kind::list_with_entry;
}

char upper(int c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c); }

// Breaks one line into lines of at most `width` characters at blanks;
// continuation lines keep the line's indentation.
void wrap_line(const std::string& line, std::size_t width, std::vector<std::string>& out) {
    std::size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos) {
        out.emplace_back();
        return;
    }
    // A line of two columns ("F4    open the list") continues under its
    // second column.
    std::size_t hang = indent;
    std::size_t gap = line.find("  ", indent);
    if (gap != std::string::npos && gap < width / 2) {
        std::size_t second = line.find_first_not_of(' ', gap);
        if (second != std::string::npos && second < width / 2) hang = second;
    }
    std::string lead(hang, ' ');
    std::size_t pos = indent;
    bool first = true;
    while (pos < line.size()) {
        std::string prefix = first ? std::string(indent, ' ') : lead;
        std::size_t room = width > prefix.size() ? width - prefix.size() : 1;
        std::size_t end = pos + room;
        if (end >= line.size()) {
            out.push_back(prefix + line.substr(pos));
            break;
        }
        std::size_t cut = line.rfind(' ', end);
        if (cut == std::string::npos || cut <= pos) cut = end;
        out.push_back(prefix + line.substr(pos, cut - pos));
        pos = cut;
        while (pos < line.size() && line[pos] == ' ') ++pos;
        first = false;
    }
}

// Help text for the screen: lines that start at the margin run together
// into paragraphs, which are then broken to the width; indented lines (a
// table of keys) stay lines of their own.
std::vector<std::string> wrap(const std::string& text, std::size_t width) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line, paragraph;
    auto flush = [&] {
        if (!paragraph.empty()) wrap_line(paragraph, width, out);
        paragraph.clear();
    };
    while (std::getline(in, line)) {
        if (line.find_first_not_of(' ') == std::string::npos) {
            flush();
            out.emplace_back();
        } else if (line.front() == ' ') {
            flush();
            wrap_line(line, width, out);
        } else {
            if (!paragraph.empty()) paragraph += ' ';
            paragraph += line;
        }
    }
    flush();
    return out;
}

std::string read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string();
    std::ostringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

// ---- The window -----------------------------------------------------------

class terminal_window {
public:
    explicit terminal_window(options_window_model& model) : m_(model) {
        std::string messages = locate_message_directory_file("zpvrcocd.msg");
        if (!messages.empty()) catalog_ = message_catalog::load_file(messages);
        std::string help_path = locate_message_directory_file("zpvrcocd.hlp");
        if (!help_path.empty()) help_ = help_file::parse(read_whole_file(help_path));
        cursors_to_end();
    }

    // Runs until the model is confirmed or cancelled; false when the
    // terminal stops giving keys.
    bool run() {
        int failures = 0;
        while (m_.state() == window_state::open) {
            draw();
            int ch = getch();
            if (ch == ERR) {
                // Input is gone (end of file, a dead terminal): no key will come.
                if (++failures >= 64) return false;
                continue;
            }
            failures = 0;
            key(ch);
        }
        return true;
    }

private:
    // ---- Keys ----

    void key(int ch) {
        if (ch == KEY_RESIZE) return;  // the next frame is drawn for the new size
        if (too_small()) {
            if (ch == key_escape || ch == key_ctrl_c) m_.cancel();
            return;
        }
        if (help_open_) {
            help_key(ch);
            return;
        }
        if (popup_open_) {
            popup_key(ch);
            return;
        }
        control c = m_.focus();
        bool on_text = button_ < 0 && edits_text(c);
        switch (ch) {
            case '\t':
            case KEY_DOWN: move(+1); return;
            case KEY_BTAB:
            case KEY_UP: move(-1); return;
            case KEY_LEFT:
                selected_ = false;
                if (on_text) {
                    if (cursor_[index_of(c)] > 0) --cursor_[index_of(c)];
                } else {
                    move(-1);
                }
                return;
            case KEY_RIGHT:
                selected_ = false;
                if (on_text) {
                    cursor_[index_of(c)] = std::min(cursor_[index_of(c)] + 1, m_.text(c).size());
                } else {
                    move(+1);
                }
                return;
            case key_escape:
            case key_ctrl_c: m_.cancel(); return;
            case '\r':
            case '\n':
            case KEY_ENTER:
                if (button_ >= 0)
                    press(button_);
                else
                    confirm();
                return;
            case KEY_F(1): open_help(); return;
            case KEY_F(5): press(button_reset); return;
            case KEY_F(6): press(button_defaults); return;
            case KEY_F(4):
                if (button_ < 0 && has_list(c)) open_popup();
                return;
            default: break;
        }
        if (button_ >= 0) {
            if (ch == ' ') press(button_);
            return;
        }
        const control_info& ci = info(c);
        if (ci.kind == control_kind::check_box) {
            if (ch == ' ') edited([&] { m_.toggle(c); });
        } else if (ci.kind == control_kind::list) {
            if (ch == ' ')
                open_popup();
            else if (ch > ' ' && ch < 127)
                edited([&] { m_.select(c, next_item_starting(c, ch, m_.selection(c))); });
        } else {
            edit_key(c, ch);
        }
    }

    void edit_key(control c, int ch) {
        std::string t = m_.text(c);
        std::size_t& cur = cursor_[index_of(c)];
        cur = std::min(cur, t.size());
        // A field reached with Tab has its whole text selected: typing
        // replaces it, deleting clears it, moving the cursor keeps it.
        bool replace = selected_;
        selected_ = false;
        if (replace && (ch == KEY_BACKSPACE || ch == 127 || ch == 8 || ch == KEY_DC || (ch >= ' ' && ch <= 255 && ch != 127))) {
            t.clear();
            cur = 0;
            if (ch < ' ' || ch > 255 || ch == 127) {
                edited([&] { m_.set_text(c, t); });
                return;
            }
        }
        switch (ch) {
            case KEY_BACKSPACE:
            case 127:
            case 8:
                if (cur > 0) {
                    t.erase(cur - 1, 1);
                    --cur;
                }
                break;
            case KEY_DC:
                if (cur < t.size()) t.erase(cur, 1);
                break;
            case KEY_HOME:
            case key_ctrl_a: cur = 0; return;
            case KEY_END:
            case key_ctrl_e: cur = t.size(); return;
            case key_ctrl_u:
                t.clear();
                cur = 0;
                break;
            default:
                if (ch < ' ' || ch > 255 || ch == 127) return;
                if (t.size() >= info(c).max_length) return;
                t.insert(cur, 1, static_cast<char>(ch));
                ++cur;
                break;
        }
        edited([&] { m_.set_text(c, t); });
        cur = std::min(cur, m_.text(c).size());  // the number field takes digits only
    }

    // Any edit takes the message of a failed confirmation away.
    template <typename Edit>
    void edited(Edit edit) {
        edit();
        message_.clear();
    }

    int next_item_starting(control c, int letter, int from) {
        std::span<const std::string_view> list = m_.items(c);
        int n = static_cast<int>(list.size());
        for (int k = 1; k <= n; ++k) {
            int i = ((from < 0 ? -1 : from) + k + n) % n;
            std::string_view item = list[static_cast<std::size_t>(i)];
            std::size_t first = item.find_first_not_of('*');
            if (first != std::string_view::npos && upper(item[first]) == upper(letter)) return i;
        }
        return from;
    }

    // Tab order: the enabled controls, then the buttons, round again.
    void move(int direction) {
        int n = static_cast<int>(control_count);
        auto enabled_at = [&](int i) { return m_.enabled(static_cast<control>(i)); };
        if (direction > 0) {
            if (button_ >= 0) {
                if (button_ + 1 < button_count) {
                    ++button_;
                    return;
                }
                button_ = -1;
                for (int i = 0; i < n; ++i)
                    if (enabled_at(i)) return focus(static_cast<control>(i));
                return;
            }
            for (int i = static_cast<int>(index_of(m_.focus())) + 1; i < n; ++i)
                if (enabled_at(i)) return focus(static_cast<control>(i));
            button_ = 0;
        } else {
            if (button_ > 0) {
                --button_;
                return;
            }
            if (button_ == 0) {
                button_ = -1;
                for (int i = n - 1; i >= 0; --i)
                    if (enabled_at(i)) return focus(static_cast<control>(i));
                return;
            }
            for (int i = static_cast<int>(index_of(m_.focus())) - 1; i >= 0; --i)
                if (enabled_at(i)) return focus(static_cast<control>(i));
            button_ = button_count - 1;
        }
    }

    void focus(control c) {
        m_.set_focus(c);
        button_ = -1;
        cursor_[index_of(c)] = m_.text(c).size();
        selected_ = edits_text(c);
    }

    void press(int b) {
        switch (b) {
            case button_ok: confirm(); break;
            case button_cancel: m_.cancel(); break;
            case button_reset:
                m_.reset();
                message_.clear();
                cursors_to_end();
                break;
            case button_defaults:
                m_.defaults();
                message_.clear();
                cursors_to_end();
                break;
            case button_help: open_help(); break;
            default: break;
        }
    }

    void confirm() {
        confirm_result r = m_.confirm();
        if (r.confirmed) return;
        message_ = message_text(r.message);
        button_ = -1;
        cursor_[index_of(r.focus)] = m_.text(r.focus).size();
        selected_ = edits_text(r.focus);
        beep();
    }

    void cursors_to_end() {
        for (const control_info& ci : all_controls()) cursor_[index_of(ci.id)] = m_.text(ci.id).size();
    }

    std::string message_text(unsigned number) const {
        const catalog_entry* e = catalog_ != nullptr ? catalog_->find(static_cast<int>(number)) : nullptr;
        if (e == nullptr || e->text.empty()) {
            char fallback[32];
            std::snprintf(fallback, sizeof fallback, "Message ZPV%04X", number);
            return fallback;
        }
        return e->text.substr(1);  // the first character is the message's type
    }

    // ---- The drop-down list ----

    void open_popup() {
        control c = m_.focus();
        int sel = m_.selection(c);
        popup_row_ = sel < 0 ? 0 : sel;
        popup_top_ = 0;
        popup_open_ = true;
    }

    void popup_key(int ch) {
        control c = m_.focus();
        int n = static_cast<int>(m_.items(c).size());
        switch (ch) {
            case KEY_UP: popup_row_ = std::max(0, popup_row_ - 1); break;
            case KEY_DOWN: popup_row_ = std::min(n - 1, popup_row_ + 1); break;
            case KEY_PPAGE: popup_row_ = std::max(0, popup_row_ - popup_rows); break;
            case KEY_NPAGE: popup_row_ = std::min(n - 1, popup_row_ + popup_rows); break;
            case KEY_HOME: popup_row_ = 0; break;
            case KEY_END: popup_row_ = n - 1; break;
            case '\r':
            case '\n':
            case KEY_ENTER:
            case ' ':
                edited([&] { m_.select(c, popup_row_); });
                cursor_[index_of(c)] = m_.text(c).size();
                popup_open_ = false;
                break;
            case key_escape:
            case key_ctrl_c:
            case KEY_F(4):
            case '\t': popup_open_ = false; break;
            default:
                if (ch > ' ' && ch < 127) popup_row_ = std::max(0, next_item_starting(c, ch, popup_row_));
                break;
        }
    }

    // ---- Help ----

    void open_help() {
        std::string text;
        if (help_.empty()) {
            text = "The help file zpvrcocd.hlp was not found.";
        } else {
            // On a button, the window's own topic; on a control, its topic first.
            std::vector<std::string> topics = m_.help_topics();
            if (button_ >= 0) topics.erase(topics.begin(), topics.end() - 1);
            for (const std::string& topic : topics) {
                std::string body = help_.topic(topic);
                if (body.empty()) continue;
                if (!text.empty()) text += "\n\n";
                text += body;
            }
            if (text.empty()) text = "There is no help for this control.";
        }
        help_lines_ = wrap(text, screen_cols - 8);
        help_top_ = 0;
        help_open_ = true;
    }

    int help_page() const { return 18; }

    void help_key(int ch) {
        int last = std::max(0, static_cast<int>(help_lines_.size()) - help_page());
        switch (ch) {
            case KEY_UP: help_top_ = std::max(0, help_top_ - 1); break;
            case KEY_DOWN: help_top_ = std::min(last, help_top_ + 1); break;
            case KEY_PPAGE: help_top_ = std::max(0, help_top_ - help_page()); break;
            case KEY_NPAGE:
            case ' ': help_top_ = std::min(last, help_top_ + help_page()); break;
            case KEY_HOME: help_top_ = 0; break;
            case KEY_END: help_top_ = last; break;
            case key_escape:
            case key_ctrl_c:
            case '\r':
            case '\n':
            case KEY_ENTER:
            case KEY_F(1):
            case 'q': help_open_ = false; break;
            default: break;
        }
    }

    // ---- Drawing ----

    bool too_small() const { return LINES < screen_rows || COLS < screen_cols; }

    void put(int row, int col, std::string_view text, attr_t attr = A_NORMAL) {
        attron(attr);
        mvaddnstr(oy_ + row, ox_ + col, text.data(), static_cast<int>(text.size()));
        attroff(attr);
    }

    void draw_frame(int top, int left, int bottom, int right, std::string_view title, attr_t attr) {
        attron(attr);
        mvaddch(oy_ + top, ox_ + left, ACS_ULCORNER);
        mvaddch(oy_ + top, ox_ + right, ACS_URCORNER);
        mvaddch(oy_ + bottom, ox_ + left, ACS_LLCORNER);
        mvaddch(oy_ + bottom, ox_ + right, ACS_LRCORNER);
        mvhline(oy_ + top, ox_ + left + 1, ACS_HLINE, right - left - 1);
        mvhline(oy_ + bottom, ox_ + left + 1, ACS_HLINE, right - left - 1);
        mvvline(oy_ + top + 1, ox_ + left, ACS_VLINE, bottom - top - 1);
        mvvline(oy_ + top + 1, ox_ + right, ACS_VLINE, bottom - top - 1);
        attroff(attr);
        if (!title.empty()) {
            std::string t = " " + std::string(title) + " ";
            put(top, left + 2, t, attr | A_BOLD);
        }
    }

    void draw_control(const control_info& ci) {
        const place& p = places[index_of(ci.id)];
        bool enabled = m_.enabled(ci.id);
        bool focused = button_ < 0 && m_.focus() == ci.id && !help_open_;
        attr_t dim = enabled ? A_NORMAL : A_DIM;
        if (ci.kind == control_kind::check_box) {
            std::string text = std::string(m_.checked(ci.id) ? "[x] " : "[ ] ") + std::string(ci.label);
            put(p.row, p.col, text, dim | (focused ? A_REVERSE : A_NORMAL));
            return;
        }
        put(p.row, p.col, ci.label, dim | (focused ? A_REVERSE : A_NORMAL));
        std::string shown;
        if (ci.kind == control_kind::list) {
            int sel = m_.selection(ci.id);
            if (sel >= 0) shown = std::string(m_.items(ci.id)[static_cast<std::size_t>(sel)]);
        } else {
            shown = m_.text(ci.id);
        }
        std::size_t& scroll = scroll_[index_of(ci.id)];
        std::size_t width = static_cast<std::size_t>(p.width);
        if (focused && edits_text(ci.id) && ci.kind != control_kind::number) {
            std::size_t cur = std::min(cursor_[index_of(ci.id)], shown.size());
            if (cur < scroll) scroll = cur;
            if (cur >= scroll + width) scroll = cur - width + 1;
        } else {
            scroll = 0;
        }
        std::string visible = scroll < shown.size() ? shown.substr(scroll, width) : std::string();
        char fill = enabled ? '_' : ' ';
        if (ci.kind == control_kind::number) {
            // Numbers stand right-aligned in their field.
            visible = std::string(width > visible.size() ? width - visible.size() : 0, fill) + visible;
        } else {
            visible.resize(width, fill);
        }
        put(p.row, p.field_col - 1, "[", dim);
        if (focused && selected_ && !shown.empty()) {
            std::size_t n = std::min(shown.size() - std::min(scroll, shown.size()), width);
            std::size_t at_col = ci.kind == control_kind::number ? width - n : 0;
            put(p.row, p.field_col, visible, dim);
            put(p.row, p.field_col + static_cast<int>(at_col), visible.substr(at_col, n), A_REVERSE);
        } else {
            put(p.row, p.field_col, visible, dim);
        }
        put(p.row, p.field_col + p.width, has_list(ci.id) ? "]v" : "]", dim);
    }

    void draw_popup() {
        control c = m_.focus();
        const place& p = places[index_of(c)];
        std::span<const std::string_view> list = m_.items(c);
        int n = static_cast<int>(list.size());
        // Below the field when it fits, else on the side with more room.
        int below = message_row - 1 - p.row - 2;  // rows for items under the field
        int above = p.row - 1 - 2;                // and over it, under the title
        int shown = std::min(n, popup_rows);
        bool down = shown <= below || below >= above;
        shown = std::max(1, std::min(shown, down ? below : above));
        std::size_t widest = 0;
        for (std::string_view item : list) widest = std::max(widest, item.size());
        int width = static_cast<int>(widest) + 4;
        int top = down ? p.row + 1 : p.row - shown - 2;
        int left = p.field_col - 1;
        if (popup_row_ < popup_top_) popup_top_ = popup_row_;
        if (popup_row_ >= popup_top_ + shown) popup_top_ = popup_row_ - shown + 1;
        for (int r = 0; r < shown + 2; ++r) put(top + r, left, std::string(static_cast<std::size_t>(width), ' '));
        draw_frame(top, left, top + shown + 1, left + width - 1, {}, A_NORMAL);
        for (int r = 0; r < shown; ++r) {
            int i = popup_top_ + r;
            std::string item = " " + std::string(list[static_cast<std::size_t>(i)]);
            item.resize(static_cast<std::size_t>(width - 2), ' ');
            put(top + 1 + r, left + 1, item, i == popup_row_ ? A_REVERSE : A_NORMAL);
        }
    }

    void draw_help() {
        int top = 1, left = 2, bottom = 22, right = 77;
        for (int r = top; r <= bottom; ++r)
            put(r, left, std::string(static_cast<std::size_t>(right - left + 1), ' '));
        draw_frame(top, left, bottom, right, "Help", A_NORMAL);
        for (int r = 0; r < help_page(); ++r) {
            std::size_t i = static_cast<std::size_t>(help_top_ + r);
            if (i >= help_lines_.size()) break;
            put(top + 2 + r, left + 2, help_lines_[i]);
        }
        put(bottom - 1, left + 2, "Esc: close   Up, Down, PgUp, PgDn: scroll", A_DIM);
    }

    void draw() {
        erase();
        if (too_small()) {
            curs_set(0);
            // Short lines: the terminal may be narrow.
            mvaddstr(0, 0, "The options window needs a terminal");
            mvaddstr(1, 0, "of 80 columns and 24 lines.");
            mvaddstr(2, 0, "Enlarge it, or press Esc to cancel.");
            refresh();
            return;
        }
        oy_ = (LINES - screen_rows) / 2;
        ox_ = (COLS - screen_cols) / 2;
        std::string_view title = "Verify options";
        put(0, (screen_cols - static_cast<int>(title.size())) / 2, title, A_BOLD);
        for (const frame& f : frames) {
            bool enabled = f.g != group::listing_details || m_.enabled(control::linecount);
            draw_frame(f.top, f.left, f.bottom, f.right, group_title(f.g), enabled ? A_NORMAL : A_DIM);
        }
        for (const control_info& ci : all_controls()) draw_control(ci);

        int col = 4;
        for (int b = 0; b < button_count; ++b) {
            std::string label = std::string("< ") + button_labels[b] + " >";
            put(button_row, col, label, button_ == b && !help_open_ ? A_REVERSE : A_NORMAL);
            col += static_cast<int>(label.size()) + 4;
        }
        put(hint_row, 2, "Enter: OK   Esc: cancel   Tab, arrows: move   Space: switch   F4: list", A_DIM);
        if (!message_.empty()) put(message_row, 0, std::string_view(message_).substr(0, screen_cols), A_BOLD);

        if (popup_open_) draw_popup();
        if (help_open_) draw_help();

        control c = m_.focus();
        if (!help_open_ && !popup_open_ && button_ < 0 && edits_text(c)) {
            const place& p = places[index_of(c)];
            std::size_t cur = std::min(cursor_[index_of(c)], m_.text(c).size());
            int x = p.field_col + static_cast<int>(cur - scroll_[index_of(c)]);
            if (info(c).kind == control_kind::number)
                x = p.field_col + p.width - static_cast<int>(m_.text(c).size()) + static_cast<int>(cur);
            curs_set(1);
            wmove(stdscr, oy_ + p.row, ox_ + x);
        } else {
            curs_set(0);
        }
        refresh();
    }

    options_window_model& m_;
    std::shared_ptr<const message_catalog> catalog_;
    help_file help_;
    int button_ = -1;  // a button has the focus, else the model's control
    bool selected_ = false;  // the focused field's text is selected
    std::string message_;
    std::size_t cursor_[control_count]{};
    std::size_t scroll_[control_count]{};
    bool popup_open_ = false;
    int popup_row_ = 0;
    int popup_top_ = 0;
    bool help_open_ = false;
    std::vector<std::string> help_lines_;
    int help_top_ = 0;
    int oy_ = 0;
    int ox_ = 0;
};

}  // namespace

bool terminal_available() {
    const char* term = std::getenv("TERM");
    return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1 && term != nullptr && *term != 0 &&
           std::strcmp(term, "dumb") != 0;
}

int run_terminal_window(options_window_model& model, std::string* error) {
    std::string why;
    int answer = window_failed;
    if (!terminal_available()) {
        why = "no terminal: standard input and output must be a terminal and TERM must name it";
    } else {
        terminal_session session;
        try {
            if (session.open(why)) {
                std::fflush(stdout);
                terminal_window window(model);
                if (!window.run())
                    why = "the terminal gives no more input";
                else
                    answer = model.state() == window_state::confirmed ? window_confirmed : window_cancelled;
            }
        } catch (const std::exception& e) {
            why = std::string("the options window failed: ") + e.what();
        } catch (...) {
            why = "the options window failed";
        }
        session.close();
    }
    if (answer == window_failed && error != nullptr) *error = why;
    return answer;
}

int open_terminal_options_window(verify_options& record, void* owner, std::string* error) {
    try {
        options_window_model model(record, workstation_checks(local_host_name_check(owner)));
        return run_terminal_window(model, error);
    } catch (const std::exception& e) {
        if (error != nullptr) *error = std::string("the options window failed: ") + e.what();
        return window_failed;
    }
}

}  // namespace zelt::window
