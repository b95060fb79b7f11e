// The verify options window without its screen: the working copy of the
// options record, the controls and the record field each one edits, their
// enabled states, and the commands (confirm, cancel, reset, defaults, help).
// A front end shows the controls, passes the user's edits in and asks the
// model what to show; the model never draws anything.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/verify_options.hpp"

namespace zelt::window {

// Every control of the window, in the order the focus visits them.
enum class control : int {
    source,
    xref,
    showcopy,
    linecount,
    listing_dir,
    listing_name,
    indent,
    editlist,
    saaflag,
    alwnull,
    datetime,
    varchar,
    graphic,
    srtseq,
    srtseq_lib,
    langid,
    cache,
    refresh,
    save,
};
inline constexpr std::size_t control_count = 19;

enum class control_kind {
    check_box,        // on or off: the field's 1 or 0
    number,           // up to three digits
    text,             // free text
    list_with_entry,  // an item of its list, or a name typed in
    list,             // an item of its list
};

enum class group {
    listing,
    listing_details,  // usable only while SOURCE, XREF or SHOWCOPY is on
    compiler,
    cache,
    none,             // the save check box stands on its own
};

struct control_info {
    control id;
    control_kind kind;
    group in_group;
    std::string_view label;      // the text beside the control
    std::string_view help_topic; // its topic in the help file
    std::size_t record_offset;   // the record field it edits
    std::size_t max_length;      // characters a text may hold (0 for check boxes and lists)
};

const control_info& info(control c);
std::span<const control_info> all_controls();
std::string_view group_title(group g);

// Messages of a failed confirmation (numbers of the window's message file).
inline constexpr unsigned msg_line_count = 0x4012;       // lines per page outside 1 to 120
inline constexpr unsigned msg_listing_directory = 0x4013; // no file can be created in the directory
inline constexpr unsigned msg_listing_name = 0x4014;     // the file name is empty or cannot be created
inline constexpr unsigned msg_indent = 0x4015;           // the indentation mark is not valid
inline constexpr unsigned msg_host_name = 0x4018;        // not a valid host name
inline constexpr unsigned msg_library_not_taken = 0x401b; // the sort sequence takes no library

// What the window asks of the workstation and the host when it checks a
// confirmation. Each answers true when the text is usable.
struct window_checks {
    // The host accepts the object name (the host-name validator, kind 1).
    std::function<bool(const std::string&)> host_name;
    // A file can be created in the directory.
    std::function<bool(const std::string&)> listing_directory;
    // The text can be the name of a file.
    std::function<bool(const std::string&)> file_name;
};

// The workstation's answers for the directory and the file name (below),
// with `host_name` for the names of the sort sequence and its library.
window_checks workstation_checks(std::function<bool(const std::string&)> host_name);

// Creates the test file "TMP.TST" in the directory and removes it again. A
// file of that name that is already there is left untouched and the test
// passes. The file goes where a listing in that directory would go: no
// separator is added after a directory ending in "/", "\" or ":".
bool directory_takes_files(const std::string& directory);
// Creates a file of this name in `scratch_directory` (the system's
// temporary directory when empty) and removes it again; a file of that name
// already there is left untouched and the test passes. A name holding a
// path separator, or "." or "..", names no file.
bool usable_file_name(const std::string& name, const std::string& scratch_directory = {});

enum class window_state { open, confirmed, cancelled };

struct confirm_result {
    bool confirmed = false;
    unsigned message = 0;           // 0 when confirmed
    control focus = control::source; // the control concerned when not
};

class options_window_model {
public:
    // Works on a copy of `caller`; only a confirmation that passes every
    // check writes back into it, and cancel clears its verify-at-once
    // field. `caller` must outlive the model.
    options_window_model(verify_options& caller, window_checks checks);

    // Control states. A check box is on or off; number, text and entry
    // lists hold the text shown; the language list holds its selected row.
    bool checked(control c) const;
    void set_checked(control c, bool on);
    void toggle(control c);
    const std::string& text(control c) const;
    // Keeps at most the control's max_length characters; the number takes
    // digits only.
    void set_text(control c, std::string_view value);
    // The list's items (the sort sequences, the libraries, the languages).
    std::span<const std::string_view> items(control c) const;
    // The row selected: for the language list its selection (-1 for none),
    // for an entry list the row whose text the entry holds (-1 for none).
    int selection(control c) const;
    // Selects a row: the language list selects it, an entry list shows its
    // text. -1 clears the language list; other rows out of range are ignored.
    void select(control c, int row);

    bool enabled(control c) const;
    control focus() const { return focus_; }
    void set_focus(control c) { focus_ = c; }
    // The next (+1) or previous (-1) enabled control, wrapping round.
    void move_focus(int direction);

    // Commands.
    void reset();
    void defaults();
    confirm_result confirm();
    void cancel();
    // The help file's topics for the focused control, the most specific
    // first: the control's own topic, then the window's.
    std::vector<std::string> help_topics() const;

    window_state state() const { return state_; }
    // The message of the last failed confirmation, 0 after a success or any
    // other command.
    unsigned message() const { return message_; }
    const verify_options& working_copy() const { return work_; }

private:
    void load_controls();
    bool fail(unsigned message, control c, confirm_result& r);

    verify_options& caller_;
    verify_options work_{};
    window_checks checks_;
    bool checked_[control_count]{};
    std::string text_[control_count];
    int language_ = -1;
    control focus_ = control::source;
    window_state state_ = window_state::open;
    unsigned message_ = 0;
};

// The help file: topics in "[name]" lines, each followed by its text; "#"
// starts a comment line. The text of one topic, empty when there is none.
class help_file {
public:
    static help_file parse(std::string_view text);
    std::string topic(std::string_view name) const;
    bool empty() const { return topics_.empty(); }

private:
    std::vector<std::pair<std::string, std::string>> topics_;
};

}  // namespace zelt::window
