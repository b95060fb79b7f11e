// The frame every specification scanner runs in: the loop over the
// statements of its form types, the current statement with 1-based column
// access, the notes that keep a message to once per statement, and the
// listing of the statement.
#pragma once

#include <string_view>

#include "driver/run_context.hpp"
#include "specs/column_layout.hpp"

namespace zelt {

// True the first time `note` (a bit of the scanner's own) is asked for
// while the current statement is scanned.
inline bool once_per_statement(run_context& rc, unsigned note) {
    unsigned& notes = rc.specs.statement_notes;
    if ((notes & note) != 0) return false;
    notes |= note;
    return true;
}

// The statement being scanned.
class statement_frame {
public:
    explicit statement_frame(run_context& rc) : rc_(rc) {}

    run_context& rc() const { return rc_; }
    const source_stmt& stmt() const { return rc_.src.stmt; }
    uint32_t number() const { return rc_.src.stmt.stmt_no; }

    // Column c (1-based) and columns first to last.
    char col(int c) const { return rc_.src.stmt.col(c); }
    std::string_view cols(int first, int last) const { return rc_.src.stmt.cols(first, last); }
    std::string_view text(const col_field& f) const { return field_text(rc_, f); }
    bool blank(int first, int last) const { return columns_blank(rc_, first, last); }
    bool blank(const col_field& f) const { return field_blank(rc_, f); }

    col_value check(const col_field& f) const { return check_field(rc_, f); }
    bool once(unsigned note) const { return once_per_statement(rc_, note); }

    // Lists the statement (at most once per statement).
    void list() {
        if (listed_) return;
        listed_ = true;
        list_statement(rc_);
    }
    bool listed() const { return listed_; }

private:
    run_context& rc_;
    bool listed_ = false;
};

// Makes each pending statement whose form type (column 6) is one of `forms`
// current in turn and hands it to `scan`; returns at the first statement of
// another type, which stays pending for the next phase.
template <class Scan>
void scan_statements(run_context& rc, std::string_view forms, Scan&& scan) {
    for (;;) {
        char form = pending_form_type(rc);
        if (form == 0 || forms.find(form) == std::string_view::npos) return;
        rc.src.stmt.pending = false;
        rc.specs.statement_notes = 0;
        statement_frame frame(rc);
        scan(frame);
    }
}

}  // namespace zelt
