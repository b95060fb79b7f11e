// <regex> for the tests. GCC 12 at -O1 (the sanitizer builds) warns that
// the states its pattern compiler makes inside the header may be used
// uninitialized: false alarms of the library's own code, kept out of the
// build log so that a warning of ours stands out.
#pragma once

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
