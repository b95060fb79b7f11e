// The host sort sequence: the sort sequence table retrieved from the host
// (once per run) when the control statement asks for it, its block in the
// listing, and the comparison of two entries by its weights.
#pragma once

#include <cstddef>

namespace zelt {

struct run_context;

// Retrieves the table named by the SRTSEQ and LANGID options, decides
// whether the sequence is only chosen at run time, lists the sort sequence
// and the table, and reports what could not be had (the host sort sequence
// is then no longer in effect). Marks the retrieval done; may end the run
// (exhausted storage on the host, an answer it cannot understand).
void retrieve_sort_sequence(run_context& rc);

// True when the sort sequence is decided only when the program runs.
bool sort_sequence_at_run_time(const run_context& rc);

// Compares `n` characters of two entries by the weights of their host
// characters: negative when `a` sorts lower, 0 when equal, positive when
// higher. A text that cannot be translated for the host ends the run.
int compare_by_sort_sequence(run_context& rc, const char* a, const char* b, std::size_t n);

// The text cannot be translated to the host's code page: message 47, and
// the run ends with result 8.
[[noreturn]] void untranslatable_for_host(run_context& rc);

}  // namespace zelt
