#include "itext/streams.hpp"

#include "driver/run_context.hpp"
#include "driver/run_control.hpp"

namespace zelt {

void it_new_block(run_context& rc) {
    alloc_poll(rc);
    ++rc.it.block_count;
}

}  // namespace zelt
