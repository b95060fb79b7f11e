// The cross-reference section of the listing.
#pragma once

namespace zelt {

struct run_context;

void cross_reference(run_context& rc);

}  // namespace zelt
