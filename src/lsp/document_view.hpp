// The language server's editor: one version of a document, in memory, as
// the editor view a verification run reads its lines from (through the
// Edit* functions of driver/edit_interface.h, handed to the run directly).
// A view belongs to one run; another thread may ask it to stop.
#pragma once

#include <atomic>
#include <string>
#include <type_traits>
#include <vector>

#include "driver/edit_interface.h"
#include "driver/editor_link.hpp"
#include "lsp/code_page.hpp"
#include "lsp/text_positions.hpp"

namespace zelt::lsp {

class document_view;

struct view_line {
    EditLine link;        // first: the verifier walks the lines through it
    std::size_t offset;   // the line's bytes in the view's buffer
    uint16_t length;
};

struct view_context {
    EditContext context;  // first: the stop slot's address is the context's
    document_view* view;
    int stop_flag;
};
static_assert(std::is_standard_layout_v<view_line> && std::is_standard_layout_v<view_context>);

class document_view {
public:
    // The verifier reads at most this many bytes of a line.
    static constexpr std::size_t line_bytes = 103;

    document_view(const document_text& text, const code_page& page, std::string document_name);
    document_view(const document_view&) = delete;
    document_view& operator=(const document_view&) = delete;

    EditContext* context() { return &ctx_.context; }
    // The run polls the flag and ends with result 10.
    void request_stop();
    bool stop_requested() const;
    std::size_t line_count() const { return lines_.size(); }
    std::string_view line(std::size_t index) const;

    // The functions a run reads the view through.
    static edit_api functions();

private:
    friend struct view_access;
    std::string name_;
    std::string buffer_;
    std::vector<view_line> lines_;
    view_context ctx_{};
};

}  // namespace zelt::lsp
