#include "driver/front_end_environment.hpp"
#include "driver/entry_protocol.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "support/in_memory_editor.hpp"
#include "support/run_fixture.hpp"
#include "support/scoped_env.hpp"

namespace zelt {
namespace {

TEST(RunRequest, DocumentNameForms) {
    struct {
        const char* document;
        const char* system;
        const char* source;
        const char* base;
        int adm, path_form;
    } cases[] = {
        {"<SYS1>QGPL/QRPGSRC(PAYROLL)", "SYS1", "QGPL/QRPGSRC(PAYROLL)", "PAYROLL", 0, 0},
        {"<SYS1/ADM>QGPL/QRPGSRC(PAYROLL)", "SYS1", "QGPL/QRPGSRC(PAYROLL)", "PAYROLL", 1, 0},
        {"<LOCAL>C:\\WORK\\PAY.RPG", "LOCAL", "C:\\WORK\\PAY.RPG", "PAY", 0, 1},
        {"/home/u/src/pay.rpg", "LOCAL", "/home/u/src/pay.rpg", "pay", 0, 1},
        {"", "LOCAL", "", "Untitled.evt", 0, 1},
    };
    for (const auto& c : cases) {
        run_request r = build_run_request(c.document, "/tmp/evt");
        EXPECT_EQ(r.system_name, c.system) << c.document;
        EXPECT_EQ(r.source_name, c.source) << c.document;
        EXPECT_EQ(r.base_name, c.base) << c.document;
        EXPECT_EQ(r.adm, c.adm) << c.document;
        EXPECT_EQ(r.path_form, c.path_form) << c.document;
        EXPECT_EQ(r.events_path, std::string("/tmp/evt/") + c.base + ".EVT");
    }
    EXPECT_EQ(build_run_request("x.rpg", "").events_path, "./x.EVT");
}

// Runs commands against an instance with the profile and VORNTMPDIR in a
// scratch directory.
class EntryProtocol : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
        setenv("VORNTMPDIR", dir.path().c_str(), 1);
        chdir_back = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());  // no GRPFCOMP.CNF here
        test::take_boxes();
    }
    void TearDown() override {
        if (instance != nullptr) lscomp_call(nullptr, call_end, nullptr, nullptr, &instance);
        std::filesystem::current_path(chdir_back);
        unsetenv("VORNTMPDIR");
        unsetenv("XDG_CONFIG_HOME");
    }
    int32_t start(test::in_memory_editor& editor) {
        return lscomp_call(editor.context(), call_start, nullptr, nullptr, &instance);
    }
    int32_t command(test::in_memory_editor& editor, const char* text) {
        return lscomp_call(editor.context(), call_command, nullptr, text, &instance);
    }
    verify_options& options() { return *static_cast<instance_block*>(instance)->options; }

    test::scratch_dir dir;
    std::filesystem::path chdir_back;
    void* instance = nullptr;
};

TEST_F(EntryProtocol, CallCodesWithoutAnInstance) {
    test::in_memory_editor editor("x.rpg");
    EXPECT_EQ(lscomp_call(nullptr, call_nothing, nullptr, nullptr, &instance), 0);
    EXPECT_EQ(command(editor, "RPGPV"), 1);  // before call code 1
    EXPECT_EQ(lscomp_call(nullptr, call_end, nullptr, nullptr, &instance), 0);
    EXPECT_EQ(lscomp_call(nullptr, 77, nullptr, nullptr, &instance), 0);
    ASSERT_EQ(start(editor), 0);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(command(editor, "RPG"), 1);
    EXPECT_EQ(command(editor, "RPGXX"), 1);
    EXPECT_EQ(lscomp_call(nullptr, call_end, nullptr, nullptr, &instance), 0);
    EXPECT_EQ(instance, nullptr);
    EXPECT_EQ(lscomp_call(nullptr, call_end, nullptr, nullptr, &instance), 0);  // twice: nothing
}

TEST_F(EntryProtocol, InstanceStartsWithTheDefaultsOrTheProfile) {
    test::in_memory_editor editor("x.rpg");
    ASSERT_EQ(start(editor), 0);
    EXPECT_STREQ(options().listing_name, "VERIFY.LST");
    EXPECT_EQ(static_cast<instance_block*>(instance)->owner, editor.context()->owner);
    options().xref = 1;
    ASSERT_EQ(save_options(options()), 0);
    lscomp_call(nullptr, call_end, nullptr, nullptr, &instance);
    ASSERT_EQ(start(editor), 0);
    EXPECT_EQ(options().xref, 1);
}

TEST_F(EntryProtocol, VerifyShowsErrorsAndTheMessageLineByResult) {
    struct {
        const char* name;
        std::vector<std::string> lines;
        bool errors_shown;
        std::vector<std::string> message_line;
    } cases[] = {
        {"clean", {"     H", test::program_end}, true, {"Verification complete: no messages."}},
        {"errors", {"     X"}, true, {}},
    };
    for (const auto& c : cases) {
        std::string path = dir.file("PAYROLL.RPG");
        test::in_memory_editor editor(path);
        editor.set_lines(c.lines);
        ASSERT_EQ(start(editor), 0);
        EXPECT_EQ(command(editor, "RPGPVX"), 0) << c.name;  // only five characters are compared
        ASSERT_GE(editor.commands.size(), 1u);
        EXPECT_EQ(editor.commands[0], std::make_pair(std::string("READONLY"), std::string("OFF")));
        std::string events = dir.path() + "/PAYROLL.EVT";
        if (c.errors_shown) {
            ASSERT_GE(editor.commands.size(), 2u) << c.name;
            EXPECT_EQ(editor.commands[1].first, "LIST");
            EXPECT_EQ(editor.commands[1].second, "SHOWERR \"" + events + "\"");
        }
        EXPECT_EQ(editor.messages, c.message_line) << c.name;
        EXPECT_TRUE(test::file_exists(events));
        EXPECT_STREQ(static_cast<instance_block*>(instance)->events_path, events.c_str());
        lscomp_call(nullptr, call_end, nullptr, nullptr, &instance);
    }
}

TEST_F(EntryProtocol, StoppedRunShowsMessage45EvenWhenTheDriverCompleted) {
    test::in_memory_editor editor(dir.file("STOPME.RPG"));
    editor.set_lines({"     H", "     F"});
    editor.stop_at_line = 1;  // rises after the last line was read
    ASSERT_EQ(start(editor), 0);
    EXPECT_EQ(command(editor, "RPGPV"), 0);
    EXPECT_EQ(editor.messages, std::vector<std::string>{"Verification stopped at your request."});
}

TEST_F(EntryProtocol, ListingIsShownWhenAskedFor) {
    test::in_memory_editor editor(dir.file("LISTME.RPG"));
    editor.set_lines({"     H"});
    ASSERT_EQ(start(editor), 0);
    options().source = 1;
    options().editlist = 1;
    EXPECT_EQ(command(editor, "RPGPV"), 0);
    std::string listing = dir.path() + "/VERIFY.LST";
    ASSERT_EQ(editor.commands.size(), 4u);
    EXPECT_EQ(editor.commands[2], std::make_pair(std::string("VORN"), "L " + listing));
    EXPECT_EQ(editor.commands[3], std::make_pair(std::string("MACRO"), std::string("RELOAD")));
    EXPECT_TRUE(test::file_exists(listing));
}

TEST_F(EntryProtocol, UntitledDocumentUsesItsDocumentNumber) {
    test::in_memory_editor editor("");
    editor.docnum = "3";
    editor.set_lines({"     X"});
    ASSERT_EQ(start(editor), 0);
    EXPECT_EQ(command(editor, "RPGPV"), 0);
    EXPECT_STREQ(options().fallback_source, ":3");
    std::string events = test::read_file(dir.path() + "/Untitled.evt.EVT");
    EXPECT_NE(events.find("ERROR 0 1 1 1 1 6 1 6 GRP0009"), std::string::npos) << events;
}

TEST_F(EntryProtocol, VerifyFindsCopyMembersOnTheLocalHostOfTheDocument) {
    std::filesystem::create_directories(dir.file("proj/LIB/QRPGSRC"));
    dir.write("proj/zelt-host.json", R"({"host_root": ".", "library_list": ["LIB"], "system_name": "DEV"})");
    dir.write("proj/LIB/QRPGSRC/CPY.rpg", "     C* copied\n");
    test::in_memory_editor editor(dir.file("proj/LIB/QRPGSRC/PGM.rpg"));
    editor.set_lines({"     H", "     C/COPY CPY", test::program_end});
    ASSERT_EQ(start(editor), 0);
    EXPECT_EQ(command(editor, "RPGPV"), 0);
    std::string events = test::read_file(dir.path() + "/PGM.EVT");
    EXPECT_NE(events.find("FILEID 0 2 2 21 <DEV>LIB/QRPGSRC(CPY) "), std::string::npos) << events;
    EXPECT_EQ(events.find("ERROR"), std::string::npos) << events;
    EXPECT_EQ(editor.messages, std::vector<std::string>{"Verification complete: no messages."});
}

TEST_F(EntryProtocol, OptionsCommandReportsTheWindowFailure) {
    // Without a terminal the window cannot open (a terminal the test runs
    // in must not count).
    test::scoped_env no_terminal("TERM", std::nullopt);
    test::in_memory_editor editor("x.rpg");
    ASSERT_EQ(start(editor), 0);
    EXPECT_EQ(command(editor, "RPGOD"), 1);
    std::vector<test::shown_box> boxes = test::take_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].number, 0x402fu);
    EXPECT_TRUE(editor.commands.empty()) << "nothing is verified";
}

TEST_F(EntryProtocol, FailedRunShowsItsBox) {
    test::in_memory_editor editor(dir.file("FAILS.RPG"));
    editor.set_lines({"     H"});
    ASSERT_EQ(start(editor), 0);
    std::filesystem::create_directory(dir.path() + "/FAILS.EVT");  // the events file cannot be written
    EXPECT_EQ(command(editor, "RPGPV"), 0);
    std::vector<test::shown_box> boxes = test::take_boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].number, 0x402du);
}

TEST_F(EntryProtocol, BatchCallRunsTheDriverOnAWorkstationFile) {
    dir.write("BATCH.RPG", "     H\n     X\n");
    verify_options record{};
    default_options(record);
    std::string source = dir.file("BATCH.RPG"), events = dir.file("BATCH.EVT");
    void* block[4] = {const_cast<char*>("LOCAL"), source.data(), events.data(), &record};
    EXPECT_EQ(lscomp_call(nullptr, call_batch, nullptr, nullptr, block), 1);
    EXPECT_NE(test::read_file(events).find("GRP0009"), std::string::npos);
    EXPECT_TRUE(test::take_boxes().empty());  // no message for the batch caller
}

TEST_F(EntryProtocol, SharedLibraryExportsTheEntryPoint) {
    std::string lib = std::string(ZELT_BINARY_DIR) + "/src/libzeltpv.so";
    void* handle = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    using entry_fn = int32_t (*)(void*, uint16_t, void*, const char*, void**);
    auto entry = reinterpret_cast<entry_fn>(dlsym(handle, "LScompCall2"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(dlsym(handle, "_ZN4zelt11lscomp_callEPvtS0_PKcPS0_"), nullptr);  // nothing else is exported
    test::in_memory_editor editor(dir.file("VIA.RPG"));
    editor.set_lines({"     X"});
    void* inst = nullptr;
    ASSERT_EQ(entry(editor.context(), 1, nullptr, nullptr, &inst), 0);
    EXPECT_EQ(entry(editor.context(), 2, nullptr, "RPGPV", &inst), 0);
    EXPECT_EQ(editor.commands.size(), 2u);  // READONLY OFF and LIST SHOWERR, through this process's editor
    EXPECT_EQ(entry(editor.context(), 3, nullptr, nullptr, &inst), 0);
    dlclose(handle);
}

}  // namespace
}  // namespace zelt
