// The small local host every fuzz run of a member can reach: one library
// with copy members and three described files, all written by the target
// itself when it starts.
#pragma once

#include <string>

namespace zelt::fuzz {

// Writes the library FUZZLIB under `root`: QRPGSRC with the members COPYC
// (calculations), COPYI (input lines), EMPTY, DUP (two files, so it opens
// with a warning) and NESTED (a /COPY inside a copy member), and the
// descriptions CUSTMAST (keyed physical file), CUSTDSP (display file with a
// subfile) and CUSTPRT (printer file).
void write_fixture_library(const std::string& root);

}  // namespace zelt::fuzz
