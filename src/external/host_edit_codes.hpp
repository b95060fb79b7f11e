// The user-defined edit codes 5 to 9 are defined on the host: the printed
// length of a field under one of them is asked of the host request library
// through its edit-word request.
#pragma once

#include <cstdint>
#include <string>

namespace zelt {

struct run_context;

// The request text for a field of `digits` digits and `decimals` decimal
// positions under user edit code `code` ('5' to '9').
std::string user_edit_code_request(char code, int digits, int decimals);

// Asks the run's host for the printed length of such a field. Answers the
// host status: hs_ok with `length`; hs_edit_code_undefined when the host
// does not define the code; hs_edit_code_cannot_edit when the code cannot
// edit a field of that length; hs_unreachable or another failure status.
int host_user_edit_code(run_context& rc, char code, int digits, int decimals, uint16_t& length);

}  // namespace zelt
