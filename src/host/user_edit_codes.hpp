// User-defined edit codes of the local host: the codes 5 to 9, each
// defined by an edit word in the project file, and the answer to the
// verifier's edit-word request for one of them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelt::host {

// The edit words of the codes 5 to 9 (index 0 is code 5); empty: not
// defined.
using user_edit_codes = std::array<std::string, 5>;

// What is wrong with an edit word as the definition of an edit code (it
// needs a digit position: a blank, a '0' or a '*'), or empty when it can be
// used.
std::string check_user_edit_word(std::string_view edit_word);

// The printed length of a field of `digits` digits under `edit_word`: the
// right-hand part of the word that holds as many digit positions as the
// field has digits, with everything after its last digit position. 0 when
// the word has fewer digit positions.
int user_edited_length(std::string_view edit_word, int digits);

// Answers an edit-word request (its 16-bit length, "1", a blank and the
// text "EDTCDE(c) DIGITS(n) DECIMALS(p)"): HRQ_RC_OK with the printed
// length in `result`, HRQ_RC_EDIT_CODE_UNDEFINED for a code the host does
// not define (and for any text that is no such request),
// HRQ_RC_EDIT_CODE_CANNOT_EDIT when the code's edit word has fewer digit
// positions than the field, HRQ_RC_INVALID_REQUEST for a malformed block or
// EDTCDE request.
uint16_t answer_edit_word(const user_edit_codes& codes, const void* request, uint16_t* result);

}  // namespace zelt::host
