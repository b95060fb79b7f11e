#include "source/compile_time_data.hpp"

#include <cstring>

#include "driver/run_context.hpp"

namespace zelt {

namespace {

bool is_separator(const source_stmt& st) {
    return std::memcmp(st.text, "** ", 3) == 0 || std::memcmp(st.text, "**FTRANS       ", 15) == 0 ||
           std::memcmp(st.text, "**ALTSEQ       ", 15) == 0 || std::memcmp(st.text, "**CTDATA ", 9) == 0;
}

}  // namespace

void scan_compile_time_data(run_context& rc) {
    source_state& s = rc.src;
    if (s.end_of_source) return;
    // The separator at which the specifications ended is current.
    list_statement(rc);
    while (read_line(rc)) {
        source_stmt& st = s.stmt;
        if (std::memcmp(st.text + 6, "/TITLE", 6) == 0) {
            rc.lst.title.assign(st.text + 13, 61);
            while (!rc.lst.title.empty() && rc.lst.title.back() == ' ') rc.lst.title.pop_back();
            continue;
        }
        ++s.records_read;
        if (!take_line_number(rc)) break;
        if (!is_separator(st)) ++s.data_records;
        list_statement(rc);
    }
    flush_messages(rc);
}

}  // namespace zelt
