// Whole-program checks after all specifications are scanned.
#pragma once

namespace zelt {

struct run_context;

void relational_diagnostics(run_context& rc);

}  // namespace zelt
