// Run control shared by every part of a verification run: the non-local
// exit that ends a run early, the allocation hook with its stop poll, the
// nesting guard and the developer keyword test.
#pragma once

#include <cstddef>
#include <string_view>

namespace zelt {

struct run_context;

// Thrown by abort_run and caught by the driver, which closes everything
// down and returns `code` as the run's result.
struct run_aborted {
    int code;
};

// Ends the run at once with `code`: finishes the events file (and the copy
// of the listed source lines) and unwinds to the driver. Never returns.
[[noreturn]] void abort_run(run_context& rc, int code);

// Every allocation of a run is announced here. On every 16th call (counted
// across runs, process-wide) the editor's stop request is polled; a stop
// ends the run with result 10.
void alloc_poll(run_context& rc);

// Storage from the run's work area, freed when the run ends. `zero` fills
// it with zero bytes. Polls like alloc_poll; never returns null (exhausted
// storage ends the run with result 7).
void* verifier_alloc(run_context& rc, std::size_t size, bool zero);
void verifier_free(run_context& rc, void* block);
// Frees all of the run's work storage (driver close-down).
void release_work_storage(run_context& rc);

// Storage is exhausted: message 36 (once per process), flush, result 7.
[[noreturn]] void out_of_storage(run_context& rc);

// True when the editor reports a stop request; always false without one.
bool stop_requested(run_context& rc);

// Called by recursive scanners: ends the run with result 7 when more than
// 30000 bytes of stack have been used since the driver was entered.
void guard_stack_depth(run_context& rc);

// True when `keyword` is one of the words of the run's debug keyword string
// (exact length and text).
bool trace_on(const run_context& rc, std::string_view keyword);

// Prints " *TRACE - <text>" on standard output when TRACE is on.
void trace_line(const run_context& rc, std::string_view text);

}  // namespace zelt
