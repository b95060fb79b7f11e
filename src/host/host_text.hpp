// Text helpers of the local host: host names are ASCII and compared in
// upper case.
#pragma once

#include <string>
#include <string_view>

#include "util/text.hpp"

namespace zelt::host {

using zelt::ascii_lower;
using zelt::ascii_upper;
using zelt::trim;

}  // namespace zelt::host
