#include "lsp/document_view.hpp"

#include <cstring>

namespace zelt::lsp {

struct view_access {
    static document_view* of(EditContext* ctx) {
        return ctx == nullptr ? nullptr : reinterpret_cast<view_context*>(ctx)->view;
    }
    static const char* text(const document_view& v, const view_line& l) { return v.buffer_.data() + l.offset; }
};

namespace {

int view_init_query_stop(volatile int** stop_slot) {
    // The slot is the first field of the context, so its address is the
    // context's.
    auto* ctx = reinterpret_cast<view_context*>(stop_slot);
    *stop_slot = &ctx->stop_flag;
    return std::atomic_ref<int>(ctx->stop_flag).load(std::memory_order_relaxed);
}

int view_is_show_line(EditLine*) { return 0; }

int view_query_text(EditContext* ctx, EditLine* line, uint16_t* length, const char** text) {
    document_view* view = view_access::of(ctx);
    if (view == nullptr || line == nullptr) {
        *length = 0;
        *text = "";
        return 1;
    }
    auto* l = reinterpret_cast<view_line*>(line);
    *length = l->length;
    *text = view_access::text(*view, *l);
    return 0;
}

int view_query_parameter(EditContext*, int, const char*, char* result) {
    result[0] = 0;
    return 0;
}

int view_invoke_command(EditContext*, int, const char*, const char*) { return 0; }
int view_display_message(EditContext*, const char*) { return 0; }
void* view_query_current_view(EditContext* ctx) { return ctx; }

}  // namespace

document_view::document_view(const document_text& text, const code_page& page, std::string document_name)
    : name_(std::move(document_name)) {
    lines_.resize(text.lines.size());
    buffer_.reserve(text.lines.size() * 16);
    for (std::size_t i = 0; i < text.lines.size(); ++i) {
        std::string bytes = page.to_workstation(text.lines[i], line_bytes);
        view_line& l = lines_[i];
        l.offset = buffer_.size();
        l.length = static_cast<uint16_t>(bytes.size());
        buffer_ += bytes;
    }
    // A document that ends with a line end has an empty last line in the
    // editor, which is no line of the member.
    if (!lines_.empty() && text.lines.back().empty()) lines_.pop_back();
    for (std::size_t i = 0; i < lines_.size(); ++i)
        lines_[i].link.next = i + 1 < lines_.size() ? &lines_[i + 1].link : nullptr;
    ctx_.context.stop_slot = nullptr;
    ctx_.context.document_name = name_.c_str();
    ctx_.context.first_line = lines_.empty() ? nullptr : &lines_[0].link;
    ctx_.context.owner = nullptr;
    ctx_.view = this;
    ctx_.stop_flag = 0;
}

void document_view::request_stop() { std::atomic_ref<int>(ctx_.stop_flag).store(1, std::memory_order_relaxed); }

bool document_view::stop_requested() const {
    return std::atomic_ref<int>(const_cast<int&>(ctx_.stop_flag)).load(std::memory_order_relaxed) != 0;
}

std::string_view document_view::line(std::size_t index) const {
    if (index >= lines_.size()) return {};
    return std::string_view(buffer_.data() + lines_[index].offset, lines_[index].length);
}

edit_api document_view::functions() {
    edit_api api;
    api.init_query_stop = view_init_query_stop;
    api.is_show_line = view_is_show_line;
    api.query_text = view_query_text;
    api.query_parameter = view_query_parameter;
    api.invoke_command = view_invoke_command;
    api.display_message = view_display_message;
    api.query_current_view = view_query_current_view;
    return api;
}

}  // namespace zelt::lsp
