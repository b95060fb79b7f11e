#include "report/cross_reference.hpp"

#include "driver/run_context.hpp"

namespace zelt {

void cross_reference(run_context&) {}

}  // namespace zelt
