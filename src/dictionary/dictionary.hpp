// The dictionary: every name, literal, figurative constant, special word and
// indicator a member uses.
#pragma once

namespace zelt {

struct run_context;

struct dictionary_state {
};

// Called by the driver.
void dict_enter_builtin_literals(run_context& rc);  // "0" and "1"
void dict_enter_date_words(run_context& rc);
void dicmerg(run_context& rc);
void dict_release(run_context& rc);

}  // namespace zelt
