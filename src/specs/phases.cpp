#include "specs/phases.hpp"

#include <cstring>

#include "driver/run_context.hpp"
#include "specs/control_spec.hpp"
#include "specs/extension_spec.hpp"
#include "specs/input_spec.hpp"
#include "specs/file_spec.hpp"
#include "specs/output_spec.hpp"
#include "specs/statement_frame.hpp"

namespace zelt {

void take_statements(run_context& rc, const char* forms) {
    scan_statements(rc, forms, [](statement_frame& s) { s.list(); });
}

void scan_control(run_context& rc) { scan_control_specs(rc); }
void scan_file_descriptions(run_context& rc) { scan_file_specs(rc); }
void scan_extensions(run_context& rc) { scan_extension_specs(rc); }
void scan_input(run_context& rc) { scan_input_specs(rc); }
void scan_calculations(run_context& rc) {
    // The statements are listed, not scanned: what they use is not known.
    scan_statements(rc, "C", [&rc](statement_frame& s) {
        s.list();
        rc.specs.calculation_uses_unknown = true;
    });
}
void scan_output(run_context& rc) { scan_output_specs(rc); }

}  // namespace zelt
