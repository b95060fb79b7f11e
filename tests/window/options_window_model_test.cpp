// The options window's model driven directly: (starting record, edits,
// commands) -> (the caller's record, byte for byte; the focus; the message).
#include "window/options_window_model.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "support/run_fixture.hpp"

namespace zelt::window {
namespace {

template <std::size_t N>
void put(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    std::memcpy(field, text, std::min(std::strlen(text), N - 1));
}

// Host names as the local host takes them: a letter (or @ # $) first, then
// letters, digits and _ . -; or a quoted name.
bool fake_host_name(const std::string& n) {
    if (n.size() >= 3 && n.front() == '"' && n.back() == '"') return true;
    if (n.empty()) return false;
    for (std::size_t i = 0; i < n.size(); ++i) {
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(n[i])));
        bool letter = (c >= 'A' && c <= 'Z') || c == '@' || c == '#' || c == '$';
        bool digit = (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '-';
        if (!(letter || (i > 0 && digit))) return false;
    }
    return true;
}

// The workstation as the tests want it: directories and file names from
// fixed sets, every test counted.
struct fake_workstation {
    std::set<std::string> directories{"/lists", "/other"};
    std::set<std::string> refused_names{"BAD.LST"};
    std::vector<std::string> directory_tests, name_tests;
    window_checks checks() {
        window_checks c;
        c.host_name = fake_host_name;
        c.listing_directory = [this](const std::string& d) {
            directory_tests.push_back(d);
            return directories.count(d) != 0;
        };
        c.file_name = [this](const std::string& n) {
            name_tests.push_back(n);
            return refused_names.count(n) == 0;
        };
        return c;
    }
};

struct edit {
    control c;
    std::string value;  // check boxes "on"/"off"; the language list a row number; else the text
};

enum class command { confirm, cancel, reset, defaults };

void apply(options_window_model& m, const edit& e) {
    switch (info(e.c).kind) {
        case control_kind::check_box: m.set_checked(e.c, e.value == "on"); break;
        case control_kind::list: m.select(e.c, std::stoi(e.value)); break;
        default: m.set_text(e.c, e.value); break;
    }
}

void run(options_window_model& m, command c) {
    switch (c) {
        case command::confirm: m.confirm(); break;
        case command::cancel: m.cancel(); break;
        case command::reset: m.reset(); break;
        case command::defaults: m.defaults(); break;
    }
}

// The offsets where two records differ, for a readable failure.
std::string differences(const verify_options& a, const verify_options& b) {
    std::string out;
    const auto* x = reinterpret_cast<const unsigned char*>(&a);
    const auto* y = reinterpret_cast<const unsigned char*>(&b);
    for (std::size_t i = 0; i < sizeof a; ++i)
        if (x[i] != y[i]) out += " " + std::to_string(i) + ":" + std::to_string(x[i]) + "/" + std::to_string(y[i]);
    return out;
}

using record_change = std::function<void(verify_options&)>;

struct model_case {
    const char* name;
    record_change start;          // applied to the defaults
    std::vector<edit> edits;
    std::vector<command> commands;
    record_change expect;         // applied to the starting record: the caller's record afterwards
    control focus;
    unsigned message;
    window_state state;
};

const record_change same = [](verify_options&) {};
const record_change listing_on = [](verify_options& r) { r.source = 1; };
record_change confirmed(record_change more = same) {
    return [more](verify_options& r) {
        more(r);
        r.verify_on_confirm = 1;
    };
}

// Edits on top of the three listing check boxes the window shows.
std::vector<edit> with_source(std::vector<edit> edits) {
    edits.insert(edits.begin(), edit{control::source, "on"});
    return edits;
}

const std::vector<model_case> cases = {
    // Confirming.
    {"untouched defaults", same, {}, {command::confirm}, confirmed(), control::source, 0, window_state::confirmed},
    {"listing off: a bad line count is neither reported nor stored", same, {{control::linecount, "200"}},
     {command::confirm}, confirmed(), control::source, 0, window_state::confirmed},
    {"listing off: a bad indentation mark is not checked", same, {{control::indent, "abc"}}, {command::confirm},
     confirmed(), control::source, 0, window_state::confirmed},
    {"line count 0", same, with_source({{control::linecount, "0"}}), {command::confirm}, same, control::linecount,
     msg_line_count, window_state::open},
    {"line count 121", same, with_source({{control::linecount, "121"}}), {command::confirm}, same,
     control::linecount, msg_line_count, window_state::open},
    {"line count empty", same, with_source({{control::linecount, ""}}), {command::confirm}, same,
     control::linecount, msg_line_count, window_state::open},
    {"line count 120 and its text", same, with_source({{control::linecount, "120"}}), {command::confirm},
     confirmed([](verify_options& r) {
         r.source = 1;
         r.linecount = 120;
         put(r.linecount_text, "120");
     }),
     control::source, 0, window_state::confirmed},
    {"line count 1 with the cross-reference only", same, {{control::xref, "on"}, {control::linecount, "1"}},
     {command::confirm},
     confirmed([](verify_options& r) {
         r.xref = 1;
         r.linecount = 1;
         put(r.linecount_text, "1");
     }),
     control::source, 0, window_state::confirmed},
    {"EDITLIST is taken with the listing", same, with_source({{control::editlist, "on"}}), {command::confirm},
     confirmed([](verify_options& r) {
         r.source = 1;
         r.editlist = 1;
     }),
     control::source, 0, window_state::confirmed},
    {"EDITLIST is not taken without it", same, {{control::editlist, "on"}}, {command::confirm}, confirmed(),
     control::source, 0, window_state::confirmed},
    {"a new directory that takes files", same, {{control::showcopy, "on"}, {control::listing_dir, "/lists"}},
     {command::confirm},
     confirmed([](verify_options& r) {
         r.showcopy = 1;
         put(r.listing_dir, "/lists");
     }),
     control::source, 0, window_state::confirmed},
    {"a new directory that takes none", same, with_source({{control::listing_dir, "/nowhere"}}), {command::confirm},
     same, control::listing_dir, msg_listing_directory, window_state::open},
    {"an unchanged directory is not tested again", [](verify_options& r) { put(r.listing_dir, "/gone"); },
     with_source({}), {command::confirm}, confirmed(listing_on), control::source, 0, window_state::confirmed},
    {"an empty directory is the default", [](verify_options& r) { put(r.listing_dir, "/gone"); },
     with_source({{control::listing_dir, ""}}), {command::confirm},
     confirmed([](verify_options& r) {
         r.source = 1;
         put(r.listing_dir, "");
     }),
     control::source, 0, window_state::confirmed},
    {"an empty file name", same, with_source({{control::listing_name, ""}}), {command::confirm}, same,
     control::listing_name, msg_listing_name, window_state::open},
    {"a file name that cannot be created", same, with_source({{control::listing_name, "BAD.LST"}}),
     {command::confirm}, same, control::listing_name, msg_listing_name, window_state::open},
    {"an unchanged file name is not tested again", [](verify_options& r) { put(r.listing_name, "BAD.LST"); },
     with_source({}), {command::confirm}, confirmed(listing_on), control::source, 0, window_state::confirmed},
    {"a new file name", same, with_source({{control::listing_name, "PAY.LST"}}), {command::confirm},
     confirmed([](verify_options& r) {
         r.source = 1;
         put(r.listing_name, "PAY.LST");
     }),
     control::source, 0, window_state::confirmed},

    // The indentation mark.
    {"*NONE stores an empty mark", [](verify_options& r) { put(r.indent, "x"); },
     with_source({{control::indent, "*NONE"}}), {command::confirm},
     confirmed([](verify_options& r) {
         r.source = 1;
         put(r.indent, "");
     }),
     control::source, 0, window_state::confirmed},
    {"an empty text stores an empty mark", [](verify_options& r) { put(r.indent, "x"); },
     with_source({{control::indent, ""}}), {command::confirm},
     confirmed([](verify_options& r) {
         r.source = 1;
         put(r.indent, "");
     }),
     control::source, 0, window_state::confirmed},
    {"two characters after leading blanks", same, with_source({{control::indent, "  |-"}}), {command::confirm},
     confirmed([](verify_options& r) {
         r.source = 1;
         put(r.indent, "|-");
     }),
     control::source, 0, window_state::confirmed},
    {"a quoted character", same, with_source({{control::indent, "'x'"}}), {command::confirm},
     confirmed([](verify_options& r) {
         r.source = 1;
         put(r.indent, "'x'");
     }),
     control::source, 0, window_state::confirmed},
    {"a quoted apostrophe and one more character is kept as what it stands for", same,
     with_source({{control::indent, "'''x'"}}), {command::confirm},
     confirmed([](verify_options& r) {
         r.source = 1;
         put(r.indent, "'x");
     }),
     control::source, 0, window_state::confirmed},
    {"a quoted apostrophe alone", same, with_source({{control::indent, "''''"}}), {command::confirm},
     confirmed([](verify_options& r) {
         r.source = 1;
         put(r.indent, "'");
     }),
     control::source, 0, window_state::confirmed},
    {"three unquoted characters", same, with_source({{control::indent, "abc"}}), {command::confirm}, same,
     control::indent, msg_indent, window_state::open},
    {"a single apostrophe inside the quotes", same, with_source({{control::indent, "'a'b'"}}), {command::confirm},
     same, control::indent, msg_indent, window_state::open},
    {"a quoted form standing for three characters", same, with_source({{control::indent, "'abc'"}}),
     {command::confirm}, same, control::indent, msg_indent, window_state::open},

    // Sort sequence and its library.
    {"a table name is stored in upper case", same, {{control::srtseq, " mytab "}}, {command::confirm},
     confirmed([](verify_options& r) {
         r.srtseq = -1;
         put(r.srtseq_text, "MYTAB");
     }),
     control::source, 0, window_state::confirmed},
    {"a quoted table name is stored as typed", same, {{control::srtseq, "\"MyTab\""}}, {command::confirm},
     confirmed([](verify_options& r) {
         r.srtseq = -1;
         put(r.srtseq_text, "\"MyTab\"");
     }),
     control::source, 0, window_state::confirmed},
    {"an item of the list is stored as its index", [](verify_options& r) {
         r.srtseq = -1;
         put(r.srtseq_text, "OLD");
     },
     {{control::srtseq, "*jobrun"}}, {command::confirm},
     confirmed([](verify_options& r) {
         r.srtseq = 2;
         put(r.srtseq_text, "");
     }),
     control::source, 0, window_state::confirmed},
    {"an empty sort sequence is *HEX", [](verify_options& r) { r.srtseq = 3; }, {{control::srtseq, "  "}},
     {command::confirm}, confirmed([](verify_options& r) { r.srtseq = 0; }), control::source, 0,
     window_state::confirmed},
    {"a table name the host refuses", same, {{control::srtseq, "1TAB"}}, {command::confirm}, same, control::srtseq,
     msg_host_name, window_state::open},
    {"a table name of 11 characters", same, {{control::srtseq, "ABCDEFGHIJK"}}, {command::confirm}, same,
     control::srtseq, msg_host_name, window_state::open},
    {"a library name the host refuses", same, {{control::srtseq, "MYTAB"}, {control::srtseq_lib, "9LIB"}},
     {command::confirm}, same, control::srtseq_lib, msg_host_name, window_state::open},
    {"*LIBL with *JOB", same, {{control::srtseq, "*JOB"}, {control::srtseq_lib, "*LIBL"}}, {command::confirm}, same,
     control::srtseq, msg_library_not_taken, window_state::open},
    {"a library without a sort sequence", same, {{control::srtseq, ""}, {control::srtseq_lib, "MYLIB"}},
     {command::confirm}, same, control::srtseq, msg_library_not_taken, window_state::open},
    {"*LIBL with a table name", same, {{control::srtseq, "mytab"}, {control::srtseq_lib, "*LIBL"}},
     {command::confirm},
     confirmed([](verify_options& r) {
         r.srtseq = -1;
         put(r.srtseq_text, "MYTAB");
         r.srtseq_lib = 0;
     }),
     control::source, 0, window_state::confirmed},
    {"a library name with *HEX", same, {{control::srtseq, "*HEX"}, {control::srtseq_lib, "tables"}},
     {command::confirm},
     confirmed([](verify_options& r) {
         r.srtseq_lib = -1;
         put(r.srtseq_lib_text, "TABLES");
     }),
     control::source, 0, window_state::confirmed},
    {"an emptied library", [](verify_options& r) {
         r.srtseq_lib = -1;
         put(r.srtseq_lib_text, "OLDLIB");
     },
     {{control::srtseq_lib, ""}}, {command::confirm},
     confirmed([](verify_options& r) { put(r.srtseq_lib_text, ""); }), control::source, 0,
     window_state::confirmed},

    // Language, cache and save.
    {"the language selected", same, {{control::langid, "51"}}, {command::confirm},
     confirmed([](verify_options& r) { r.langid = 51; }), control::source, 0, window_state::confirmed},
    {"no language selected stores 0", [](verify_options& r) { r.langid = 7; }, {{control::langid, "-1"}},
     {command::confirm}, confirmed([](verify_options& r) { r.langid = 0; }), control::source, 0,
     window_state::confirmed},
    {"a language index past the table selects none", [](verify_options& r) { r.langid = 99; }, {},
     {command::confirm}, confirmed([](verify_options& r) { r.langid = 0; }), control::source, 0,
     window_state::confirmed},
    {"REFRESH is taken from its control even while it is disabled", same,
     {{control::cache, "on"}, {control::refresh, "on"}, {control::cache, "off"}}, {command::confirm},
     confirmed([](verify_options& r) { r.refresh = 1; }), control::source, 0, window_state::confirmed},
    {"the save box", same, {{control::save, "on"}}, {command::confirm},
     confirmed([](verify_options& r) { r.save_on_confirm = 1; }), control::source, 0, window_state::confirmed},

    // Cancel, reset and defaults.
    {"cancel keeps the record and clears verify-at-once", [](verify_options& r) { r.verify_on_confirm = 1; },
     {{control::xref, "on"}, {control::srtseq, "mytab"}}, {command::cancel},
     [](verify_options& r) { r.verify_on_confirm = 0; }, control::source, 0, window_state::cancelled},
    {"cancel after a failed confirmation", [](verify_options& r) { r.verify_on_confirm = 1; },
     with_source({{control::linecount, "70"}, {control::listing_name, ""}}), {command::confirm, command::cancel},
     [](verify_options& r) { r.verify_on_confirm = 0; }, control::listing_name, 0, window_state::cancelled},
    {"reset discards the edits", [](verify_options& r) { r.xref = 1; },
     {{control::xref, "off"}, {control::saaflag, "on"}, {control::srtseq, "*JOB"}}, {command::reset, command::confirm},
     confirmed(), control::source, 0, window_state::confirmed},
    {"reset after a failed confirmation discards the partial update", same,
     with_source({{control::linecount, "70"}, {control::indent, "abc"}}),
     {command::confirm, command::reset, command::confirm}, confirmed(), control::saaflag, 0,
     window_state::confirmed},  // the focus leaves the details the reset disabled
    {"defaults keep the save box and what else is not an option",
     [](verify_options& r) {
         r.editlist = r.cache = r.refresh = r.datetime = r.varchar = r.graphic = r.saaflag = r.alwnull = 1;
         r.source = r.xref = r.showcopy = 1;
         r.save_on_confirm = 1;
         r.linecount = 66;
         put(r.linecount_text, "66");
         put(r.listing_name, "OLD.LST");
         put(r.listing_dir, "/lists");
         put(r.listing_path, "/lists/OLD.LST");
         put(r.indent, "'x'");
         put(r.unused, "unused");
         r.srtseq = -1;
         put(r.srtseq_text, "MYTAB");
         r.srtseq_lib = -1;
         put(r.srtseq_lib_text, "MYLIB");
         r.langid = 20;
         put(r.fallback_source, ":3");
     },
     {}, {command::defaults, command::confirm},
     [](verify_options& r) {
         verify_options d{};
         default_options(d);
         d.save_on_confirm = 1;
         d.verify_on_confirm = 1;
         put(d.fallback_source, ":3");
         r = d;
     },
     control::source, 0, window_state::confirmed},
    {"defaults then cancel change nothing", listing_on, {}, {command::defaults, command::cancel}, same,
     control::source, 0, window_state::cancelled},
};

class ModelCases : public ::testing::TestWithParam<model_case> {};

TEST_P(ModelCases, RecordFocusAndMessage) {
    const model_case& c = GetParam();
    verify_options caller{};
    default_options(caller);
    c.start(caller);
    verify_options expected = caller;
    c.expect(expected);

    fake_workstation ws;
    options_window_model m(caller, ws.checks());
    for (const edit& e : c.edits) apply(m, e);
    for (command k : c.commands) run(m, k);

    EXPECT_EQ(std::memcmp(&caller, &expected, sizeof caller), 0) << "differs at" << differences(caller, expected);
    EXPECT_EQ(m.focus(), c.focus);
    EXPECT_EQ(m.message(), c.message);
    EXPECT_EQ(m.state(), c.state);
}

INSTANTIATE_TEST_SUITE_P(OptionsWindow, ModelCases, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<model_case>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p != 0; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// Everything wrong at once: each confirmation reports the first check that
// fails, with the focus on its control; mending it shows the next.
TEST(OptionsWindowModel, ConfirmChecksRunInOrder) {
    verify_options caller{};
    default_options(caller);
    fake_workstation ws;
    options_window_model m(caller, ws.checks());
    m.set_checked(control::source, true);
    m.set_text(control::linecount, "0");
    m.set_text(control::listing_dir, "/nowhere");
    m.set_text(control::listing_name, "");
    m.set_text(control::indent, "abc");
    m.set_text(control::srtseq, "1TAB");
    m.set_text(control::srtseq_lib, "2LIB");
    verify_options before = caller;

    struct step {
        unsigned message;
        control focus;
        control mend;
        const char* value;
    } steps[] = {
        {msg_line_count, control::linecount, control::linecount, "66"},
        {msg_listing_directory, control::listing_dir, control::listing_dir, "/lists"},
        {msg_listing_name, control::listing_name, control::listing_name, "PAY.LST"},
        {msg_indent, control::indent, control::indent, "'x'"},
        {msg_host_name, control::srtseq, control::srtseq, "*JOB"},
        {msg_host_name, control::srtseq_lib, control::srtseq_lib, "*LIBL"},
        {msg_library_not_taken, control::srtseq, control::srtseq, "TABLE1"},
    };
    for (const step& s : steps) {
        confirm_result r = m.confirm();
        EXPECT_FALSE(r.confirmed);
        EXPECT_EQ(r.message, s.message);
        EXPECT_EQ(r.focus, s.focus);
        EXPECT_EQ(m.focus(), s.focus);
        EXPECT_EQ(std::memcmp(&caller, &before, sizeof caller), 0) << "nothing is copied back before the end";
        m.set_text(s.mend, s.value);
    }
    // The fields before a failing check were taken into the working copy.
    EXPECT_EQ(m.working_copy().linecount, 66);
    EXPECT_STREQ(m.working_copy().listing_dir, "/lists");
    EXPECT_STREQ(m.working_copy().indent, "'x'");

    // The directory passed once; the later confirmations did not test it again.
    EXPECT_EQ(ws.directory_tests, (std::vector<std::string>{"/nowhere", "/lists"}));
    EXPECT_TRUE(m.confirm().confirmed);
    EXPECT_EQ(caller.srtseq, -1);
    EXPECT_STREQ(caller.srtseq_text, "TABLE1");
    EXPECT_EQ(caller.srtseq_lib, 0);
    EXPECT_STREQ(caller.listing_name, "PAY.LST");
    EXPECT_EQ(caller.verify_on_confirm, 1);
}

// Each check box shows its own field and writes its own field.
TEST(OptionsWindowModel, EveryCheckBoxEditsItsField) {
    for (const control_info& ci : all_controls()) {
        if (ci.kind != control_kind::check_box) continue;
        verify_options caller{};
        default_options(caller);
        auto field = [&]() -> int32_t& {
            return *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(&caller) + ci.record_offset);
        };
        field() = 1;
        {
            options_window_model m(caller, fake_workstation().checks());
            EXPECT_TRUE(m.checked(ci.id)) << ci.help_topic;
        }
        field() = 0;
        fake_workstation ws;
        options_window_model m(caller, ws.checks());
        m.set_checked(ci.id, true);
        ASSERT_TRUE(m.confirm().confirmed) << ci.help_topic;
        verify_options expected{};
        default_options(expected);
        expected.verify_on_confirm = 1;
        *reinterpret_cast<int32_t*>(reinterpret_cast<char*>(&expected) + ci.record_offset) = 1;
        if (ci.id == control::editlist) expected.editlist = 0;  // taken only with a listing
        EXPECT_EQ(std::memcmp(&caller, &expected, sizeof caller), 0)
            << ci.help_topic << " differs at" << differences(caller, expected);
    }
}

TEST(OptionsWindowModel, LoadingShowsTheRecord) {
    verify_options r{};
    default_options(r);
    r.xref = 1;
    r.linecount = 66;
    put(r.listing_dir, "/lists");
    r.srtseq = -1;
    put(r.srtseq_text, "MYTAB");
    r.srtseq_lib = 1;
    r.langid = 20;
    options_window_model m(r, fake_workstation().checks());
    EXPECT_TRUE(m.checked(control::xref));
    EXPECT_FALSE(m.checked(control::source));
    EXPECT_EQ(m.text(control::linecount), "66");
    EXPECT_EQ(m.text(control::listing_dir), "/lists");
    EXPECT_EQ(m.text(control::listing_name), "VERIFY.LST");
    EXPECT_EQ(m.text(control::indent), "*NONE");
    EXPECT_EQ(m.text(control::srtseq), "MYTAB");
    EXPECT_EQ(m.selection(control::srtseq), -1);
    EXPECT_EQ(m.text(control::srtseq_lib), "*CURLIB");
    EXPECT_EQ(m.selection(control::srtseq_lib), 1);
    EXPECT_EQ(m.selection(control::langid), 20);
    EXPECT_EQ(m.items(control::langid)[20], "DEU");
    EXPECT_EQ(m.items(control::srtseq).size(), 5u);

    // Typed entry: the number takes three digits, texts their field's size.
    m.set_text(control::linecount, "1a2345");
    EXPECT_EQ(m.text(control::linecount), "123");
    m.set_text(control::listing_dir, std::string(400, 'd'));
    EXPECT_EQ(m.text(control::listing_dir).size(), 255u);
    m.select(control::srtseq, 3);
    EXPECT_EQ(m.text(control::srtseq), "*LANGIDSHR");
    m.select(control::srtseq, 9);  // no such row: nothing changes
    EXPECT_EQ(m.text(control::srtseq), "*LANGIDSHR");
}

TEST(OptionsWindowModel, DependenciesWhileEditing) {
    verify_options r{};
    default_options(r);
    options_window_model m(r, fake_workstation().checks());
    auto details_enabled = [&] {
        bool all = true, none = true;
        for (control c : {control::linecount, control::listing_dir, control::listing_name, control::indent,
                          control::editlist}) {
            all = all && m.enabled(c);
            none = none && !m.enabled(c);
        }
        EXPECT_TRUE(all || none) << "the listing details go together";
        return all;
    };
    EXPECT_FALSE(details_enabled());
    for (control c : {control::source, control::xref, control::showcopy}) {
        m.set_checked(c, true);
        EXPECT_TRUE(details_enabled());
        m.set_checked(c, false);
        EXPECT_FALSE(details_enabled());
    }
    EXPECT_FALSE(m.enabled(control::refresh));
    m.set_checked(control::refresh, true);
    m.set_checked(control::cache, true);
    EXPECT_TRUE(m.enabled(control::refresh));
    m.set_checked(control::cache, false);
    EXPECT_FALSE(m.enabled(control::refresh));
    EXPECT_TRUE(m.checked(control::refresh)) << "disabling keeps the state";

    // The focus skips what is disabled.
    m.set_focus(control::showcopy);
    m.move_focus(+1);
    EXPECT_EQ(m.focus(), control::saaflag);
    m.move_focus(-1);
    EXPECT_EQ(m.focus(), control::showcopy);
    m.set_focus(control::cache);
    m.move_focus(+1);
    EXPECT_EQ(m.focus(), control::save);
    m.move_focus(+1);
    EXPECT_EQ(m.focus(), control::source);

    // Defaults switch the listing off: the focus leaves the details.
    m.set_checked(control::source, true);
    m.set_focus(control::indent);
    m.defaults();
    EXPECT_FALSE(m.checked(control::source));
    EXPECT_TRUE(m.enabled(m.focus()));
}

TEST(OptionsWindowModel, ClosedWindowTakesNoMoreCommands) {
    verify_options r{};
    default_options(r);
    options_window_model m(r, fake_workstation().checks());
    m.set_checked(control::xref, true);
    ASSERT_TRUE(m.confirm().confirmed);
    verify_options after = r;
    m.cancel();
    m.defaults();
    EXPECT_TRUE(m.confirm().confirmed);
    EXPECT_EQ(std::memcmp(&r, &after, sizeof r), 0);
    EXPECT_EQ(m.state(), window_state::confirmed);
}

TEST(OptionsWindowModel, HelpTopicsAndTheHelpFile) {
    verify_options r{};
    default_options(r);
    options_window_model m(r, fake_workstation().checks());
    m.set_focus(control::srtseq);
    EXPECT_EQ(m.help_topics(), (std::vector<std::string>{"SRTSEQ", "WINDOW"}));

    help_file h = help_file::parse("# comment\nignored\n[WINDOW]\nThe window.\n\n  Keys\n\n[srtseq]\r\nSort.\n");
    EXPECT_EQ(h.topic("window"), "The window.\n\n  Keys");
    EXPECT_EQ(h.topic("SRTSEQ"), "Sort.");
    EXPECT_EQ(h.topic("NONE"), "");

    // The shipped help file has a topic for the window and for every control.
    std::string text = test::read_file(std::string(ZELT_SOURCE_DIR) + "/messages/zpvrcocd.hlp");
    help_file shipped = help_file::parse(text);
    EXPECT_NE(shipped.topic("WINDOW"), "");
    for (const control_info& ci : all_controls()) EXPECT_NE(shipped.topic(ci.help_topic), "") << ci.help_topic;
}

// The window's messages are in its message file.
TEST(OptionsWindowModel, MessagesOfTheWindowExist) {
    std::string text = test::read_file(std::string(ZELT_SOURCE_DIR) + "/messages/zpvrcocd.msg");
    for (unsigned n : {msg_line_count, msg_listing_directory, msg_listing_name, msg_indent, msg_host_name,
                       msg_library_not_taken})
        EXPECT_NE(text.find("\n" + std::to_string(n) + " "), std::string::npos) << n;
}

// The workstation's tests: a test file in the directory, a file of the name
// in a scratch directory; nothing that was there before is touched.
TEST(WorkstationChecks, DirectoryTakesFiles) {
    test::scratch_dir dir;
    EXPECT_TRUE(directory_takes_files(dir.path()));
    EXPECT_TRUE(directory_takes_files(dir.path() + "/"));
    EXPECT_FALSE(test::file_exists(dir.file("TMP.TST"))) << "the test file is removed again";
    EXPECT_FALSE(directory_takes_files(dir.file("missing")));
    dir.write("plain", "x");
    EXPECT_FALSE(directory_takes_files(dir.file("plain")));
    EXPECT_FALSE(directory_takes_files(""));

    dir.write("TMP.TST", "keep me");
    EXPECT_TRUE(directory_takes_files(dir.path()));
    EXPECT_EQ(test::read_file(dir.file("TMP.TST")), "keep me");
}

TEST(WorkstationChecks, UsableFileName) {
    test::scratch_dir dir;
    EXPECT_TRUE(usable_file_name("PAYROLL.LST", dir.path()));
    EXPECT_FALSE(test::file_exists(dir.file("PAYROLL.LST"))) << "the file is removed again";
    dir.write("THERE.LST", "keep me");
    EXPECT_TRUE(usable_file_name("THERE.LST", dir.path()));
    EXPECT_EQ(test::read_file(dir.file("THERE.LST")), "keep me");
    for (const char* bad : {"", ".", "..", "sub/x.lst", "..\\x.lst"})
        EXPECT_FALSE(usable_file_name(bad, dir.path())) << bad;
    EXPECT_FALSE(usable_file_name(std::string(300, 'n'), dir.path())) << "longer than a file name may be";
    EXPECT_TRUE(usable_file_name("ZELT-NAME-TEST.LST")) << "the system's temporary directory by default";
}

}  // namespace
}  // namespace zelt::window
