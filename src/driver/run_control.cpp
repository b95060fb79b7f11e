#include "driver/run_control.hpp"

#include <cstdio>
#include <cstdlib>
#include <new>

#include "driver/process_state.hpp"
#include "driver/run_context.hpp"

namespace zelt {

std::atomic<bool>& process_storage_message_issued() {
    static std::atomic<bool> issued{false};
    return issued;
}

void abort_run(run_context& rc, int code) {
    close_events_file(rc);
    if (rc.lst.ecd != nullptr) {
        std::fclose(rc.lst.ecd);
        rc.lst.ecd = nullptr;
    }
    throw run_aborted{code};
}

void alloc_poll(run_context& rc) {
    // Counted per run: runs in parallel threads would otherwise all write
    // one counter of the process.
    if (++rc.drv.allocation_calls % 16 == 0 && stop_requested(rc)) abort_run(rc, 10);
}

void* verifier_alloc(run_context& rc, std::size_t size, bool zero) {
    alloc_poll(rc);
    void* block = zero ? std::calloc(1, size ? size : 1) : std::malloc(size ? size : 1);
    if (block == nullptr) out_of_storage(rc);
    try {
        rc.drv.work_blocks.insert(block);
    } catch (const std::bad_alloc&) {
        std::free(block);
        out_of_storage(rc);
    }
    return block;
}

void verifier_free(run_context& rc, void* block) {
    if (block == nullptr) return;
    if (rc.drv.work_blocks.erase(block) != 0) std::free(block);
}

void release_work_storage(run_context& rc) {
    for (void* block : rc.drv.work_blocks) std::free(block);
    rc.drv.work_blocks.clear();
}

void out_of_storage(run_context& rc) {
    // Message 36 is shown once per process: a batch over many members that
    // all run out would otherwise repeat it for each.
    bool expected = false;
    if (process_storage_message_issued().compare_exchange_strong(expected, true)) {
        try {
            clear_slots(rc);
            issue_msg(rc, msg::out_of_storage, 0, 0, rc.src.stmt.stmt_no);
            flush_messages(rc);
        } catch (const run_aborted&) {
            // A failure while reporting still ends the run as out of storage.
        } catch (const std::bad_alloc&) {
        }
    }
    abort_run(rc, 7);
}

bool stop_requested(run_context& rc) {
    EditContext* ctx = rc.drv.editor;
    if (ctx == nullptr) return false;
    if (!rc.drv.stop_slot_ready) {
        rc.drv.stop_slot_ready = true;
        if (rc.drv.edit.init_query_stop == nullptr) return false;
        return rc.drv.edit.init_query_stop(&ctx->stop_slot) != 0;
    }
    return ctx->stop_slot != nullptr && *ctx->stop_slot != 0;
}

void guard_stack_depth(run_context& rc) {
    // Frame addresses, not addresses of locals: a build that keeps locals
    // apart from the stack (a sanitizer's fake frames) moves those.
    const char* here = static_cast<const char*>(__builtin_frame_address(0));
    if (rc.drv.stack_base == nullptr) return;
    long used = rc.drv.stack_base > here ? rc.drv.stack_base - here : here - rc.drv.stack_base;
    if (used > 30000) abort_run(rc, 7);
}

bool trace_on(const run_context& rc, std::string_view keyword) {
    std::string_view words = rc.opt.debug;
    if (words.empty() || keyword.empty()) return false;
    while (!words.empty()) {
        std::size_t blank = words.find(' ');
        std::string_view word = words.substr(0, blank);
        if (word == keyword) return true;
        if (blank == std::string_view::npos) break;
        words.remove_prefix(blank + 1);
    }
    return false;
}

void trace_line(const run_context& rc, std::string_view text) {
    if (!trace_on(rc, "TRACE")) return;
    std::printf(" *TRACE - %.*s\n", static_cast<int>(text.size()), text.data());
    std::fflush(stdout);
}

}  // namespace zelt
