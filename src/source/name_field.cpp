// The name check of a column field (program names, array names of the
// compile-time data, file names of the translation records).
#include <cstring>

#include "driver/run_context.hpp"
#include "report/messages.hpp"
#include "source/source_reader.hpp"

namespace zelt {

int name_field_status(const char* field, int length) {
    if (field == nullptr || length <= 0) return 2;
    int i = 0;
    while (i < length && field[i] == ' ') ++i;
    if (i == length) return 2;
    if (!is_name_start(field[i])) return 0;
    while (i < length && field[i] != ' ') {
        if (!is_name_char(field[i])) return 0;
        ++i;
    }
    for (; i < length; ++i)
        if (field[i] != ' ') return 0;
    return 1;
}

int check_name_field(run_context& rc, char* field, int length) {
    if (field == nullptr || length <= 0) return 2;
    int first = 0;
    while (first < length && field[first] == ' ') ++first;
    if (first == length) return 2;

    if (first > 0) {
        // Messages take the column of the field when it lies in the statement.
        const char* text = rc.src.stmt.text;
        int column = field >= text && field < text + stmt_text_size ? static_cast<int>(field - text) : 0;
        issue_msg(rc, msg::name_not_left_adjusted, column, length);
        std::memmove(field, field + first, static_cast<std::size_t>(length - first));
        std::memset(field + length - first, ' ', static_cast<std::size_t>(first));
    }

    return name_field_status(field, length);
}

}  // namespace zelt
