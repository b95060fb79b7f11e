#include "diagnostics/relational_diagnostics.hpp"

#include "driver/run_context.hpp"

namespace zelt {

void relational_diagnostics(run_context& rc) {
    // The section's trailer follows its heading (printed with its first message).
    if (rc.msg.diag_heading_printed) {
        add_space(rc, 1);
        list_text(rc, text::end_of_diagnostics);
        add_space(rc, 1);
    }
}

}  // namespace zelt
