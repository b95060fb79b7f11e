#include "specs/column_layout.hpp"

#include "driver/run_context.hpp"

namespace zelt {

namespace {

int name_status(run_context& rc, const col_field& f) {
    int status = check_name_field(rc, rc.src.stmt.text + f.position(), f.width());
    return status == 1 ? PARSE_VALID : status == 2 ? PARSE_BLANK : PARSE_INVALID;
}

}  // namespace

std::string_view field_text(const run_context& rc, const col_field& f) {
    return rc.src.stmt.cols(f.first, f.last);
}

bool columns_blank(const run_context& rc, int first, int last) {
    for (int c = first; c <= last; ++c)
        if (rc.src.stmt.col(c) != ' ') return false;
    return true;
}

bool field_blank(const run_context& rc, const col_field& f) { return columns_blank(rc, f.first, f.last); }

void issue_at(run_context& rc, const msg_id& id, const col_field& f) { issue_msg(rc, id, f.position(), f.width()); }

void issue_at(run_context& rc, const msg_id& id, int first, int last) {
    issue_msg(rc, id, first - 1, last - first + 1);
}

col_value check_field(run_context& rc, const col_field& f) {
    col_value v;
    const int at = f.position(), width = f.width();
    switch (f.kind) {
        case col_kind::text:
            v.status = field_blank(rc, f) ? PARSE_BLANK : PARSE_VALID;
            break;
        case col_kind::blank:
            v.status = field_blank(rc, f) ? PARSE_BLANK : PARSE_INVALID;
            if (v.invalid() && f.wrong.number != 0) issue_at(rc, f.wrong, f);
            break;
        case col_kind::values: {
            std::string_view values = f.values;
            v.index = match_column_value(rc, at, width, values.data(), f.value_count(), width, f.wrong);
            v.status = v.index >= 0 ? PARSE_VALID : PARSE_INVALID;
            break;
        }
        case col_kind::number: v.status = parse_number(rc, at, width, f.wrong, v.number); break;
        case col_kind::number_or_zero: v.status = parse_number_lenient(rc, at, width, f.wrong, v.number); break;
        case col_kind::position: v.status = parse_position(rc, at, width, f.wrong, v.number, v.sign); break;
        case col_kind::indicator:
        case col_kind::indicator_external:
            v.status = f.kind == col_kind::indicator ? parse_indicator(rc, at, v.row)
                                                     : parse_indicator_external(rc, at, v.row);
            if (v.invalid() && f.wrong.number != 0) issue_at(rc, f.wrong, f);
            break;
        case col_kind::name:
            v.status = name_status(rc, f);
            if (v.invalid() && f.wrong.number != 0) issue_at(rc, f.wrong, f);
            break;
    }
    return v;
}

void check_fields(run_context& rc, std::span<const col_field> fields) {
    for (const col_field& f : fields) check_field(rc, f);
}

}  // namespace zelt
