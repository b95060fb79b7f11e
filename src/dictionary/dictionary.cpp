#include "dictionary/dictionary.hpp"

namespace zelt {

void dict_enter_builtin_literals(run_context&) {}
void dict_enter_date_words(run_context&) {}
void dicmerg(run_context&) {}
void dict_release(run_context&) {}

}  // namespace zelt
