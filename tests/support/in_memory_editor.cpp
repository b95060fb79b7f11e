#include "support/in_memory_editor.hpp"

#include <cstring>
#include <mutex>

#include "driver/user_messages.hpp"

namespace zelt::test {

namespace {

std::mutex box_mutex;
std::vector<shown_box> boxes;

in_memory_editor* editor_of(EditContext* ctx) { return ctx == nullptr ? nullptr : static_cast<editor_context*>(ctx)->editor; }

}  // namespace

struct editor_access {
    static void relink(in_memory_editor& e) {
        EditLine* prev = nullptr;
        e.ctx_.first_line = nullptr;
        for (auto& line : e.lines_) {
            line->next = nullptr;
            if (prev == nullptr)
                e.ctx_.first_line = line.get();
            else
                prev->next = line.get();
            prev = line.get();
        }
    }
};

in_memory_editor::in_memory_editor(std::string document_name) : document_(std::move(document_name)) {
    ctx_.stop_slot = nullptr;
    ctx_.document_name = document_.c_str();
    ctx_.first_line = nullptr;
    ctx_.owner = reinterpret_cast<void*>(0x0e0e);
    ctx_.editor = this;
}

void in_memory_editor::add_line(std::string text, bool show_only) {
    auto line = std::make_unique<editor_line>();
    line->text = std::move(text);
    line->show_only = show_only;
    line->index = static_cast<int>(lines_.size());
    lines_.push_back(std::move(line));
    editor_access::relink(*this);
}

void in_memory_editor::set_lines(const std::vector<std::string>& lines) {
    lines_.clear();
    for (const std::string& l : lines) add_line(l);
}

std::vector<shown_box> take_boxes() {
    std::lock_guard<std::mutex> lock(box_mutex);
    std::vector<shown_box> out;
    out.swap(boxes);
    return out;
}

}  // namespace zelt::test

using zelt::test::editor_line;
using zelt::test::editor_of;

extern "C" {

int EditInitQueryStop(volatile int** stop_slot) {
    // The slot is the first field of the context it belongs to.
    auto* ctx = reinterpret_cast<EditContext*>(stop_slot);
    zelt::test::in_memory_editor* e = editor_of(ctx);
    if (e == nullptr) return 0;
    ++e->stop_polls;
    *stop_slot = &e->stop_flag;
    return e->first_stop_answer;
}

int EditIsShowLine(EditLine* line) { return static_cast<editor_line*>(line)->show_only ? 1 : 0; }

int EditQueryText(EditContext* ctx, EditLine* line, uint16_t* length, const char** text) {
    auto* l = static_cast<editor_line*>(line);
    zelt::test::in_memory_editor* e = editor_of(ctx);
    if (e != nullptr && l->index == e->stop_at_line) e->stop_flag = 1;
    *length = static_cast<uint16_t>(l->text.size());
    *text = l->text.data();
    return 0;
}

int EditQueryParameter(EditContext* ctx, int, const char* name, char* result) {
    zelt::test::in_memory_editor* e = editor_of(ctx);
    result[0] = 0;
    if (e != nullptr && std::strcmp(name, "DOCNUM") == 0) {
        std::strncpy(result, e->docnum.c_str(), EDIT_PARAMETER_SIZE - 1);
        result[EDIT_PARAMETER_SIZE - 1] = 0;
    }
    return 0;
}

int EditInvokeCommand(EditContext* ctx, int, const char* word, const char* parameter) {
    if (zelt::test::in_memory_editor* e = editor_of(ctx)) e->commands.emplace_back(word, parameter);
    return 0;
}

int EditDisplayMessage(EditContext* ctx, const char* text) {
    if (zelt::test::in_memory_editor* e = editor_of(ctx)) e->messages.emplace_back(text);
    return 0;
}

void* EditQueryCurrentView(EditContext* ctx) {
    zelt::test::in_memory_editor* e = editor_of(ctx);
    return e != nullptr ? e->current_view : nullptr;
}

int UtilShowMessageBox(const zelt::UtilMessageBox* box) {
    std::lock_guard<std::mutex> lock(zelt::test::box_mutex);
    zelt::test::boxes.push_back({box->number, box->text});
    return 0;
}

}  // extern "C"

zelt::edit_api zelt::test::in_memory_edit_api() {
    edit_api api;
    api.init_query_stop = EditInitQueryStop;
    api.is_show_line = EditIsShowLine;
    api.query_text = EditQueryText;
    api.query_parameter = EditQueryParameter;
    api.invoke_command = EditInvokeCommand;
    api.display_message = EditDisplayMessage;
    api.query_current_view = EditQueryCurrentView;
    return api;
}
