// State of the host boundary for one run.
#pragma once

namespace zelt {

struct external_state {
};

}  // namespace zelt
