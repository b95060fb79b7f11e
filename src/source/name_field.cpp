// The name check of a column field (program names, array names of the
// compile-time data, file names of the translation records).
#include <cstring>

#include "driver/run_context.hpp"
#include "report/messages.hpp"
#include "source/source_reader.hpp"

namespace zelt {

namespace {

bool is_first_name_char(char c) { return (c >= 'A' && c <= 'Z') || c == '@' || c == '$' || c == '#'; }
bool is_name_char(char c) { return is_first_name_char(c) || (c >= '0' && c <= '9'); }

}  // namespace

int check_name_field(run_context& rc, char* field, int length) {
    if (field == nullptr || length <= 0) return 2;
    int first = 0;
    while (first < length && field[first] == ' ') ++first;
    if (first == length) return 2;

    if (first > 0) {
        // Messages take the column of the field when it lies in the statement.
        const char* text = rc.src.stmt.text;
        int column = field >= text && field < text + stmt_text_size ? static_cast<int>(field - text) : 0;
        issue_msg(rc, 16, column, length);
        std::memmove(field, field + first, static_cast<std::size_t>(length - first));
        std::memset(field + length - first, ' ', static_cast<std::size_t>(first));
    }

    if (!is_first_name_char(field[0])) return 0;
    int i = 1;
    while (i < length && field[i] != ' ') {
        if (!is_name_char(field[i])) return 0;
        ++i;
    }
    for (; i < length; ++i)
        if (field[i] != ' ') return 0;
    return 1;
}

}  // namespace zelt
