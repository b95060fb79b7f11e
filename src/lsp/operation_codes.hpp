// The operation codes of calculation specifications, for completion in
// columns 28-32: each code with the operands and resulting indicators it
// takes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/text_positions.hpp"

namespace zelt::lsp {

struct operation_code {
    const char* name;
    // Factor 1, factor 2, result field, then the HI, LO and EQ indicators:
    // 'r' required, 'o' optional, '-' not allowed.
    const char* shape;
};

// Every operation code of the language level the verifier checks, in
// byte order of their names.
const std::vector<operation_code>& operation_codes();

// "factor 1 required, factor 2 required, result optional; HI required".
std::string operation_detail(const operation_code& op);

// Where completion of an operation code applies: the cursor inside or
// just after columns 28-32 of a calculation statement.
struct operation_field {
    int first = 0;        // UTF-16 offsets of the field's text in the line (columns 28-32, clamped)
    int last = 0;
    std::string prefix;   // what is typed before the cursor, upper case
    bool pad = false;     // columns follow the field: a code is written blank-padded to 5
};
std::optional<operation_field> operation_field_at(std::string_view line, int character,
                                                  column_unit unit = column_unit::character);

// The codes that begin with the prefix.
std::vector<const operation_code*> operation_codes_for(std::string_view prefix);

}  // namespace zelt::lsp
