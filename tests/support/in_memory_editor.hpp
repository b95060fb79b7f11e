// An editor that keeps its view in memory and exports the Edit* functions,
// so that the verifier finds them in the test process as it would in an
// editor. Records the commands and message-line texts it receives.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "driver/edit_interface.h"
#include "driver/editor_link.hpp"

namespace zelt::test {

class in_memory_editor;

struct editor_line : EditLine {
    std::string text;
    bool show_only = false;  // a display-only line, not source text
    int index = 0;
};

struct editor_context : EditContext {
    in_memory_editor* editor = nullptr;
};

class in_memory_editor {
public:
    explicit in_memory_editor(std::string document_name = "");
    in_memory_editor(const in_memory_editor&) = delete;
    in_memory_editor& operator=(const in_memory_editor&) = delete;

    void add_line(std::string text, bool show_only = false);
    void set_lines(const std::vector<std::string>& lines);
    EditContext* context() { return &ctx_; }

    std::vector<std::pair<std::string, std::string>> commands;  // word, parameter
    std::vector<std::string> messages;                          // message-line texts
    std::string docnum = "1";
    void* current_view = reinterpret_cast<void*>(0x5157);
    volatile int stop_flag = 0;
    int first_stop_answer = 0;   // what EditInitQueryStop answers
    int stop_at_line = -1;       // the stop flag rises when this line's text is queried (0-based)
    int stop_polls = 0;          // EditInitQueryStop calls

private:
    friend struct editor_access;
    editor_context ctx_;
    std::string document_;
    std::vector<std::unique_ptr<editor_line>> lines_;
};

// A message box shown through the platform facility.
struct shown_box {
    unsigned number;
    std::string text;
};
// Boxes shown since the last call; clears the record.
std::vector<shown_box> take_boxes();

// The in-memory editor's functions, handed to a run directly.
edit_api in_memory_edit_api();

}  // namespace zelt::test
