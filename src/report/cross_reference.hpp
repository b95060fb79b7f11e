// The cross-reference: the listing's cross-reference sections and the
// cross-reference data handed to a front end.
#pragma once

namespace zelt {

struct run_context;

// Collects the cross-reference of the finished run; prints its sections
// when XREF is on and the listing is open, and hands the data to the
// run's on_cross_reference when one is set.
void write_cross_reference(run_context& rc);

}  // namespace zelt
