#include "external/host_edit_codes.hpp"

#include "driver/run_context.hpp"
#include "external/host_boundary.hpp"

namespace zelt {

std::string user_edit_code_request(char code, int digits, int decimals) {
    return "EDTCDE(" + std::string(1, code) + ") DIGITS(" + std::to_string(digits) + ") DECIMALS(" +
           std::to_string(decimals) + ")";
}

int host_user_edit_code(run_context& rc, char code, int digits, int decimals, uint16_t& length) {
    length = 0;
    return host_edit_word(rc, rc.drv.system_name, user_edit_code_request(code, digits, decimals), length);
}

}  // namespace zelt
