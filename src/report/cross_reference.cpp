#include "report/cross_reference.hpp"

#include "driver/run_context.hpp"

namespace zelt {

// The listing says where the cross-reference would be: this verifier does
// not build one yet.
void cross_reference(run_context& rc) {
    if (!rc.lst.open) return;
    new_page(rc);
    list_text(rc, text::xref_not_available);
}

}  // namespace zelt
