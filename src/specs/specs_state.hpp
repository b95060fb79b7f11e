// State of the specification scanners for one run.
#pragma once

namespace zelt {

struct specs_state {
    bool sort_sequence_requested = false;  // control specification asks for the host sort sequence
};

}  // namespace zelt
