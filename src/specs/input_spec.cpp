#include "specs/input_spec.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "dictionary/dictionary.hpp"
#include "driver/run_context.hpp"
#include "driver/run_control.hpp"
#include "external/input_lines.hpp"
#include "source/column_parsers.hpp"
#include "specs/input_layout.hpp"
#include "specs/input_scanners.hpp"
#include "util/text.hpp"

namespace zelt {

namespace {

namespace R = layout::input_record;
namespace AO = layout::input_and_or;
namespace FM = layout::input_format;

constexpr int max_record_types = 255;
constexpr int32_t recovery_record_length = 999999;
constexpr uint16_t usage_record_indicator = 0x0004;

input_phase_state& phase(run_context& rc) { return rc.specs.input; }

// ---------------------------------------------------------------------
// The order of line kinds

// The message of a pair (previous kind, current kind); 0 allows it. Row 0
// stands for no previous kind.
constexpr int order_messages[10][10] = {
    {0, 0, 0, 317, 385, 7, 0, 7, 0, 7},       {0, 0, 0, 0, 0, 7, 0, 7, 0, 7},
    {0, 0, 0, 317, 7, 0, 0, 7, 0, 7},         {0, 0, 0, 0, 0, 7, 0, 7, 0, 7},
    {0, 0, 0, 317, 0, 7, 0, 7, 0, 7},         {0, 0, 0, 317, 7, 0, 0, 7, 0, 7},
    {0, 376, 376, 376, 7, 7, 0, 0, 0, 7},     {0, 376, 376, 376, 7, 7, 0, 0, 0, 7},
    {0, 376, 376, 376, 7, 7, 0, 0, 0, 0},     {0, 376, 376, 376, 7, 7, 0, 0, 0, 0},
};

// End-of-group actions of an allowed pair.
enum : unsigned {
    ACT_A = 1,  // end of an externally described record
    ACT_B = 2,  // end of a program-described record
    ACT_C = 4,  // end of the record area: implicit record formats
    ACT_D = 8,  // end of a data structure
    ACT_E = 16, // end of an externally described data structure: its generated subfields
};

unsigned order_actions(int previous, int current) {
    static constexpr unsigned table[5][6] = {
        {ACT_C, 0, 0, ACT_C, 0, 0},
        {ACT_B | ACT_C, ACT_B, 0, ACT_B | ACT_C, 0, 0},
        {ACT_A | ACT_C, ACT_A, 0, ACT_A | ACT_C, 0, 0},
        {ACT_D, 0, 0, ACT_D, 0, 0},
        {ACT_D | ACT_E, 0, 0, ACT_D | ACT_E, ACT_E, 0},
    };
    int row = previous == 0 ? 0 : (previous == 1 || previous == 3 || previous == 4) ? 1
              : (previous == 2 || previous == 5)                                  ? 2
              : (previous == 6 || previous == 7)                                  ? 3
                                                                                  : 4;
    int col = current == 0 ? 0 : current <= 2 ? 1 : current <= 5 ? 2 : (current == 6 || current == 8) ? 3
              : current == 7                                                                       ? 4
                                                                                                   : 5;
    return table[row][col];
}

const msg_id& order_message(int number) {
    switch (number) {
        case 317: return msg::input_and_or_out_of_place;
        case 376: return msg::input_record_after_structures;
        case 385: return msg::input_field_without_record;
        default: return msg::internal_error;
    }
}

// ---------------------------------------------------------------------
// Classifying a line

struct classified {
    int kind = IK_END;
    dict_entry* file = nullptr;    // a record line naming a FILE, or the file of a format
    dict_entry* format = nullptr;  // a record format line
};

bool blank(const source_stmt& st, int first, int last) {
    for (int c = first; c <= last; ++c)
        if (st.col(c) != ' ') return false;
    return true;
}

classified classify(run_context& rc) {
    input_phase_state& s = phase(rc);
    const source_stmt& st = rc.src.stmt;
    classified c;
    if (st.col(43) == 'C') {
        c.kind = IK_NAMED_CONSTANT;
        return c;
    }
    if (st.cols(19, 20) == "DS") {
        c.kind = st.col(17) == 'E' ? IK_EXTERNAL_STRUCTURE : IK_STRUCTURE;
        return c;
    }
    if (!blank(st, 7, 16) && st.cols(7, 8) != " I") {
        std::string_view word = st.cols(7, 16);
        if (word == "       AND" || word == "       OR ") {
            c.kind = IK_AND_OR;
            return c;
        }
        c.kind = IK_RECORD;
        std::string_view name = trim_end(st.cols(7, 14));
        dict_entry* e = name.empty() ? nullptr : qlookup(rc, name);
        if (e != nullptr && e->kind == EK_FILE) {
            c.file = e;
        } else if (e != nullptr && e->kind == EK_RECORD) {
            c.kind = IK_FORMAT;
            c.format = e;
            c.file = e->record().file;
        }
        return c;
    }
    // A program-described subfield inside an externally described structure.
    if (s.field_state == IK_EXTERNAL_SUBFIELD && !blank(st, 44, 51)) s.field_state = IK_SUBFIELD;
    c.kind = s.field_state;
    return c;
}

// ---------------------------------------------------------------------
// Record lines

dict_entry& recovery_file(run_context& rc) { return phase(rc).recovery_file; }

bool is_sequence_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '$' || c == '#' || c == '@'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

uint8_t* sequence_table(run_context& rc, file_body& f) {
    if (f.sequence_table == nullptr) {
        alloc_poll(rc);
        f.sequence_table = rc.dict.arena.new_side<std::array<uint8_t, 198>>()->data();
    }
    return f.sequence_table;
}

// A record-identifying indicator accepted on a record or OR line.
void enter_record_indicator(run_context& rc, int row, bool listed) {
    input_phase_state& s = phase(rc);
    indicator_row& r = rc.dict.indicators[static_cast<std::size_t>(row)];
    r.def_bits |= ind_def_record;
    if (dict_entry* e = r.entry) {
        e->defined = true;
        if (e->seq == 0) {
            e->seq = rc.src.stmt.stmt_no;
            e->def_column = R::indicator.position();
            e->def_length = R::indicator.width();
        }
    }
    if (listed) s.indicators.push_back(record_indicator{static_cast<uint8_t>(row)});
}

// One record identification code.
void scan_code(run_context& rc, const layout::record_code& c, const dict_entry& file, input_code& out) {
    const source_stmt& st = rc.src.stmt;
    out = input_code{};
    col_value position = check_field(rc, c.position);
    if (position.blank()) {
        if (st.col(c.negated.first) != ' ') issue_at(rc, msg::input_code_not_without_position, c.negated);
        if (st.col(c.part.first) != ' ') issue_at(rc, msg::input_code_part_without_position, c.part);
        if (st.col(c.character.first) != ' ') issue_at(rc, msg::input_code_char_without_position, c.character);
        return;
    }
    int32_t at = 1;
    if (position.valid()) {
        at = position.number;
        if (at > file.file().reclen) {
            issue_at(rc, msg::input_code_position_beyond, c.position);
            at = 1;
        }
    } else {
        out.invalid = true;
    }
    out.position = at;
    int negated = check_field(rc, c.negated).index;
    out.negated = negated == 1;
    int part = check_field(rc, c.part).index;
    out.part = static_cast<uint8_t>(part < 0 ? 0 : part);
    char character = st.col(c.character.first);
    out.character = static_cast<uint8_t>(character);
    if (rc.opt.saaflag && (character == '&' || character == '-' || character == ' '))
        issue_at(rc, msg::saa_record_code_character, c.character);
}

bool scan_codes(run_context& rc, const dict_entry& file, input_code (&codes)[3]) {
    bool any = false;
    for (int g = 0; g < 3; ++g) {
        scan_code(rc, layout::record_codes[g], file, codes[g]);
        any = any || codes[g].position != 0;
    }
    return any;
}

bool cycle_file(const file_body& f) { return f.desig == FD_PRIMARY || f.desig == FD_SECONDARY; }

void scan_record_line(run_context& rc) {
    input_phase_state& s = phase(rc);
    const source_stmt& st = rc.src.stmt;
    start_record(rc, st.stmt_no, false, false);
    input_record_line rec;
    rec.stmt = st.stmt_no;
    rec.error = s.structure_seen ? 1 : 0;
    bool lookahead = st.cols(19, 20) == "**";
    dict_entry& recovery = recovery_file(rc);

    // 1. The file.
    operand_result name;
    int status = parse_operand(rc, R::file.position(), R::file.width(), kind_bit(EK_FILE), name, OPERAND_NO_CONTINUATION);
    dict_entry* file = nullptr;
    bool same_file = false;
    if (status == PARSE_VALID && name.entry != nullptr) {
        dict_entry* e = name.entry;
        rec.file_or_format = e;
        if (e != s.previous_record_file) {
            if (e->kind == EK_FILE && e->file().input_records_coded) {
                issue_at(rc, msg::input_records_not_together, R::file);
                rec.error = 1;
            }
            s.catch_all = false;
            s.numeric_sequence_seen = false;
            s.highest_sequence = 0;
            s.previous_record_file = e;
        } else {
            same_file = true;
        }
        if (e->kind != EK_FILE || !e->defined) {
            issue_at(rc, msg::input_file_not_usable, R::file);
            file = &recovery;
            rec.error = 1;
        } else {
            file_body& fb = e->file();
            if (fb.type != FT_INPUT && fb.type != FT_UPDATE && fb.type != FT_COMBINED) {
                issue_at(rc, msg::input_file_not_input, R::file);
                rec.error = 1;
            } else if (fb.desig != FD_PRIMARY && fb.desig != FD_SECONDARY && fb.desig != FD_FULLPROC) {
                issue_at(rc, msg::input_file_designation, R::file);
                rec.error = 1;
            } else if (fb.format == FF_EXTERNAL) {
                issue_at(rc, msg::input_external_file_named, R::file);
                rec.error = 1;
            }
            fb.input_records_coded = true;
            file = e;
        }
        if (name.index_status == INDEX_INVALID) {
            issue_at(rc, msg::input_file_not_usable, R::file);
            rec.error = 1;
        }
    } else if (status == PARSE_BLANK) {
        same_file = true;
        if (s.current_file == nullptr) {
            issue_at(rc, msg::input_no_current_file, R::file);
            file = &recovery;
            rec.error = 1;
        } else {
            file = s.current_file;
        }
        rec.file_or_format = file == &recovery ? nullptr : file;
    } else {
        issue_at(rc, msg::input_file_not_usable, R::file);
        file = s.current_file != nullptr ? s.current_file : &recovery;
        rec.error = 1;
    }
    s.current_file = file;
    file_body& fb = file->file();
    fb.referenced_by_input = true;

    // 2. The sequence.
    char a = st.col(15), b = st.col(16);
    if (is_sequence_letter(a) && is_sequence_letter(b)) {
        if (s.numeric_sequence_seen && !lookahead) issue_at(rc, msg::input_alphabetic_after_numeric, R::sequence);
    } else if (is_digit(a) && is_digit(b) && !(a == '0' && b == '0')) {
        if (!cycle_file(fb)) {
            issue_at(rc, msg::input_sequence_needs_cycle_file, R::sequence);
        } else {
            int n = (a - '0') * 10 + (b - '0');
            if (!s.numeric_sequence_seen && n != 1) {
                issue_at(rc, msg::input_sequence_order, R::sequence);
                n = 1;
            } else if (n < s.highest_sequence) {
                issue_at(rc, msg::input_sequence_order, R::sequence);
                n = s.highest_sequence;
            }
            s.highest_sequence = n;
            s.numeric_sequence_seen = true;
            rec.sequence = static_cast<uint8_t>(n);
            sequence_table(rc, fb);
        }
    } else {
        issue_at(rc, msg::input_sequence_invalid, R::sequence);
    }
    bool numeric = rec.sequence != 0;
    uint8_t* pair = numeric ? fb.sequence_table + 2 * (rec.sequence - 1) : nullptr;

    // 3. The number.
    int number = check_field(rc, R::number).index;
    if (number < 0) {
        number = numeric ? 2 : 0;
    } else if (number == 0 && numeric) {
        issue_at(rc, msg::input_number_invalid, R::number);
        number = 2;
    } else if (number > 0 && !numeric) {
        issue_at(rc, msg::input_number_invalid, R::number);
        number = 0;
    }
    rec.number = static_cast<uint8_t>(number);
    if (pair != nullptr) pair[0] = static_cast<uint8_t>(number);

    // 4. The option.
    char o = st.col(18);
    int option = 0;
    if (o == 'O') {
        if (numeric)
            option = 1;
        else
            issue_at(rc, msg::input_option_needs_numeric, R::option);
    } else if (o == 'U' || o == 'S' || o == 'I') {
        issue_at(rc, msg::input_option_invalid, R::option);
        option = 1;
    } else if (o != ' ') {
        if (numeric) {
            issue_at(rc, msg::input_option_invalid, R::option);
            option = 1;
        } else {
            issue_at(rc, msg::input_option_needs_numeric, R::option);
        }
    }
    if (numeric) {
        rec.option = static_cast<uint8_t>(option);
        pair[1] = static_cast<uint8_t>(option);
    }

    // 5. The record-identifying indicator.
    if (lookahead) {
        bool refused = false;
        if (!cycle_file(fb)) {
            issue_at(rc, msg::input_lookahead_file, R::indicator);
            refused = true;
        }
        if (fb.has_lookahead) {
            issue_at(rc, msg::input_second_lookahead, R::indicator);
            refused = true;
        }
        if (refused)
            rec.error = 1;
        else
            fb.has_lookahead = true;
        rec.lookahead = true;
    } else {
        int row = 0;
        int ind = parse_indicator(rc, R::indicator.position(), row);
        if (ind == PARSE_VALID) {
            rec.indicator = static_cast<uint8_t>(row);
            if ((rc.dict.indicators[static_cast<std::size_t>(row)].usage & usage_record_indicator) == 0) {
                issue_at(rc, msg::input_record_indicator_invalid, R::indicator);
                rec.bad_indicator = true;
            } else {
                enter_record_indicator(rc, row, true);
            }
        } else if (ind == PARSE_INVALID) {
            issue_at(rc, msg::input_record_indicator_invalid, R::indicator);
            rec.bad_indicator = true;
        }
    }

    // 6.-9. The record identification codes.
    rec.has_codes = scan_codes(rc, *file, rec.codes);
    if (same_file && s.catch_all && rec.has_codes && !lookahead) {
        issue_at(rc, msg::input_codes_after_catch_all, R::file);
        rec.error = 1;
    }
    if (!rec.has_codes && !lookahead) s.catch_all = true;
    if (lookahead && rec.has_codes) {
        issue_at(rc, msg::input_lookahead_codes, R::codes);
        for (input_code& c : rec.codes) c.invalid = true;
    }
    // 10. The rest of the line.
    check_field(rc, R::rest);
    // 11. A look-ahead record has no sequence, number or option.
    if (lookahead) {
        if (numeric) {
            issue_at(rc, msg::input_lookahead_sequence, R::sequence);
            rec.sequence = 0;
        }
        if (rec.number != 0 || rec.option != 0) {
            issue_at(rc, msg::input_lookahead_number_option, R::number_option);
            rec.number = 0;
            rec.option = 0;
        }
    }
    // The number of record types.
    if (rec.error == 0 && !lookahead && ++s.record_types > max_record_types) {
        if (!s.too_many_reported) {
            s.too_many_reported = true;
            issue_msg(rc, msg::input_too_many_record_types, 0, 0);
        }
        rec.error = 1;
    }
    it_append(rc, rc.it.input, input_item(rec));

    s.record_error = rec.error != 0;
    s.record_lookahead = lookahead;
    s.group_indicator = rec.indicator;
}

void scan_and_or_line(run_context& rc) {
    input_phase_state& s = phase(rc);
    const source_stmt& st = rc.src.stmt;
    input_and_or_line rec;
    rec.stmt = st.stmt_no;
    if (s.catch_all) {
        issue_at(rc, msg::input_after_catch_all, AO::relation);
        rec.error = 1;
    }
    bool is_and = st.cols(14, 16) == "AND";
    rec.relation = is_and ? INPUT_AND : INPUT_OR;
    if (!is_and && st.col(16) != ' ') issue_at(rc, msg::input_or_column_16, AO::or_blank);

    int row = 0;
    int ind = parse_indicator(rc, AO::indicator.position(), row);
    if (ind == PARSE_VALID) {
        rec.indicator = static_cast<uint8_t>(row);
        s.group_indicator = static_cast<uint8_t>(row);
        if (is_and || (rc.dict.indicators[static_cast<std::size_t>(row)].usage & usage_record_indicator) == 0)
            issue_at(rc, msg::input_record_indicator_invalid, AO::indicator);
        else
            enter_record_indicator(rc, row, true);
    } else if (ind == PARSE_BLANK) {
        if (!is_and) rec.indicator = s.group_indicator;
    } else {
        issue_at(rc, msg::input_record_indicator_invalid, AO::indicator);
    }
    dict_entry& file = s.current_file != nullptr ? *s.current_file : recovery_file(rc);
    rec.has_codes = scan_codes(rc, file, rec.codes);
    if (!is_and && !rec.has_codes) s.catch_all = true;
    check_field(rc, AO::reserved);
    check_field(rc, AO::rest);
    if (s.record_lookahead) {
        issue_at(rc, msg::input_lookahead_and_or, AO::relation);
        rec.error = 1;
    }
    it_append(rc, rc.it.input, input_item(rec));
}

// The record format line of an externally described file (coded, or built
// for an implicit format). `implicit`: the name may run past column 14.
void scan_format_line(run_context& rc, dict_entry& format, int index_status, bool inherit_error, bool implicit) {
    input_phase_state& s = phase(rc);
    const source_stmt& st = rc.src.stmt;
    input_record_line rec;
    rec.stmt = st.stmt_no;
    rec.error = inherit_error && s.structure_seen ? 1 : 0;
    rec.file_or_format = &format;
    dict_entry* file = format.record().file;
    s.current_file = file;
    if (file != s.previous_record_file) {
        s.numeric_sequence_seen = false;
        s.highest_sequence = 0;
        s.previous_record_file = file;
    }
    file_body& fb = file->file();
    if (fb.type == FT_OUTPUT && fb.filec != nullptr) {
        fb.input_records_coded = true;
    } else {
        if (fb.type != FT_INPUT && fb.type != FT_UPDATE && fb.type != FT_COMBINED) {
            issue_at(rc, msg::input_file_not_usable, FM::name);
            rec.error = 1;
        } else if (fb.desig != FD_PRIMARY && fb.desig != FD_SECONDARY && fb.desig != FD_FULLPROC) {
            issue_at(rc, msg::input_file_designation, FM::name);
            rec.error = 1;
        }
        if (index_status == INDEX_INVALID) {
            issue_at(rc, msg::input_file_not_usable, FM::name);
            rec.error = 1;
        }
        fb.input_records_coded = true;
    }
    fb.referenced_by_input = true;

    if (st.cols(19, 20) == "**") {
        issue_at(rc, msg::input_format_lookahead, FM::indicator);
        rec.error = 1;
    } else {
        int row = 0;
        int ind = parse_indicator(rc, FM::indicator.position(), row);
        if (ind == PARSE_VALID) {
            rec.indicator = static_cast<uint8_t>(row);
            if ((rc.dict.indicators[static_cast<std::size_t>(row)].usage & usage_record_indicator) == 0) {
                issue_at(rc, msg::input_record_indicator_invalid, FM::indicator);
                rec.bad_indicator = true;
            } else {
                enter_record_indicator(rc, row, false);
            }
        } else if (ind == PARSE_INVALID) {
            issue_at(rc, msg::input_record_indicator_invalid, FM::indicator);
            rec.bad_indicator = true;
        }
    }
    if (implicit) {
        int after_name = 7 + static_cast<int>(format.text().size());
        if (after_name <= 18 && !columns_blank(rc, std::max(15, after_name), 18))
            issue_at(rc, msg::input_must_be_blank, std::max(15, after_name), 18);
    } else {
        check_field(rc, FM::reserved);
    }
    check_field(rc, FM::rest);
    it_append(rc, rc.it.input, input_item(rec));
    s.record_error = rec.error != 0;
    s.record_lookahead = false;
    s.group_indicator = rec.indicator;
}

// ---------------------------------------------------------------------
// Generated lines

// The generated lines of the queue, each as the current statement with the
// next number of the group: listed, noted and scanned.
void scan_generated_fields(run_context& rc, uint32_t& number) {
    source_stmt& st = rc.src.stmt;
    int length = 0, decimals = 0;
    field_descriptor* descriptor = nullptr;
    while (next_gen_line(rc, length, decimals, descriptor) == GEN_OK) {
        st.stmt_no = ++number;
        st.in_copy = false;
        st.pending = false;
        rc.specs.statement_notes = 0;
        list_statement(rc);
        note_gen_field(rc, descriptor);
        if (st.col(7) != '*' && descriptor != nullptr) scan_field_line(rc, length, decimals, true);
        list_gen_note(rc, descriptor);
    }
}

// The continuation lines of a generated subfield's initial value.
class queue_continuations final : public continuation_source {
public:
    explicit queue_continuations(uint32_t& number) : number_(number) {}
    bool next(run_context& rc) override {
        if (!next_gen_is_continuation(rc)) return false;
        int length = 0, decimals = 0;
        field_descriptor* descriptor = nullptr;
        next_gen_line(rc, length, decimals, descriptor);
        source_stmt& st = rc.src.stmt;
        st.stmt_no = ++number_;
        st.in_copy = false;
        st.pending = false;
        rc.specs.statement_notes = 0;
        list_statement(rc);
        return true;
    }
    void release(run_context&) override {}

private:
    uint32_t& number_;
};

// A new block of generated statement numbers, which belongs to the
// statement `owner` (the file or data structure the lines describe).
uint32_t new_statement_group(run_context& rc, uint32_t owner) {
    rc.src.copy_base += copy_block;
    rc.drv.generated_owners[rc.src.copy_base / copy_block + 1] = owner;
    return rc.src.copy_base;
}

// The implicit input lines of one record format: a record format line and
// the format's fields, as if the program had coded the format alone.
void implicit_format(run_context& rc, dict_entry* format) {
    if (format == nullptr || format->kind != EK_RECORD) return;
    record_body& rb = format->record();
    if (!format->defined || rb.file == nullptr || rb.iextracted) return;
    input_phase_state& s = phase(rc);
    source_stmt saved = rc.src.stmt;
    uint32_t number = new_statement_group(rc, rb.file->seq);
    list_format_heading(rc, *rb.file, *format);

    source_stmt& st = rc.src.stmt;
    std::memset(st.text, ' ', stmt_text_size);
    st.text[stmt_text_size] = '\0';
    st.text[5] = 'I';
    std::string_view name = format->text().substr(0, 10);
    std::memcpy(st.text + 6, name.data(), name.size());
    st.stmt_no = ++number;
    st.in_copy = false;
    st.pending = false;
    rc.specs.statement_notes = 0;
    list_statement(rc);
    start_record(rc, st.stmt_no, false, false);
    s.current_format = format;
    scan_format_line(rc, *format, INDEX_NONE, false, true);
    gen_record_lines(rc, *format);
    scan_generated_fields(rc, number);
    end_record_group(rc, GROUP_ALL);
    rb.iextracted = true;
    rc.src.stmt = saved;
}

void implicit_formats_of(run_context& rc, const dict_entry* file) {
    for (record_node* n = file->file().records; n != nullptr; n = n->next)
        if (!n->ignored) implicit_format(rc, n->record);
}

dict_entry* filec_format(const filec_node& node) { return reinterpret_cast<dict_entry*>(node.words[0]); }

// Action C: every record format the input specifications did not name.
void implicit_formats_of_program(run_context& rc) {
    for (dict_entry* f = rc.specs.files.file_list; f != nullptr; f = f->file().next_file) {
        const file_body& fb = f->file();
        if (fb.format == FF_EXTERNAL && fb.type != FT_OUTPUT) {
            implicit_formats_of(rc, f);
        } else {
            for (filec_node* n = fb.filec; n != nullptr; n = n->next) {
                dict_entry* format = filec_format(*n);
                bool ignored = false;
                for (record_node* r = fb.records; r != nullptr; r = r->next)
                    if (r->record == format && r->ignored) ignored = true;
                if (!ignored) implicit_format(rc, format);
            }
        }
    }
}

// Action A: the generated lines of the coded format whose modifying lines
// are complete, then the rest of its file's formats when the file ends.
void end_external_record(run_context& rc, const classified& next) {
    input_phase_state& s = phase(rc);
    dict_entry* format = s.current_format;
    if (format != nullptr && format->kind == EK_RECORD) {
        record_body& rb = format->record();
        if (!rb.iextracted && rb.file != nullptr) {
            source_stmt saved = rc.src.stmt;
            uint32_t number = new_statement_group(rc, rb.file->seq);
            list_format_heading(rc, *rb.file, *format);
            scan_generated_fields(rc, number);
            end_record_group(rc, GROUP_ALL);
            rb.iextracted = true;
            rc.src.stmt = saved;
        }
    }
    clear_gen_queue(rc);
    dict_entry* before = s.current_file;
    if (before != nullptr && before != &s.recovery_file && before->kind == EK_FILE &&
        !(next.kind == IK_FORMAT && next.file == before))
        implicit_formats_of(rc, before);
}

// The header statement of the open data structure.
uint32_t structure_statement(run_context& rc) {
    const dict_entry* ds = phase(rc).structure;
    const field_body* f = ds != nullptr ? std::get_if<field_body>(&ds->body) : nullptr;
    if (f != nullptr && f->ds != nullptr && f->ds->header_stmt != 0) return f->ds->header_stmt;
    return ds != nullptr && ds->seq != 0 ? ds->seq : rc.src.stmt.stmt_no;
}

// Action E: the subfields generated for an externally described structure.
void generated_subfields(run_context& rc) {
    input_phase_state& s = phase(rc);
    if (s.queue.lines.empty()) return;
    source_stmt saved = rc.src.stmt;
    uint32_t number = new_statement_group(rc, structure_statement(rc));
    queue_continuations more(number);
    source_stmt& st = rc.src.stmt;
    int length = 0, decimals = 0;
    field_descriptor* descriptor = nullptr;
    while (next_gen_line(rc, length, decimals, descriptor) == GEN_OK) {
        st.stmt_no = ++number;
        st.in_copy = false;
        st.pending = false;
        rc.specs.statement_notes = 0;
        list_statement(rc);
        if (st.col(7) != '*' && descriptor != nullptr) scan_subfield_line(rc, length, decimals, more);
        note_gen_subfield(rc, descriptor);
    }
    rc.src.stmt = saved;
}

void run_actions(run_context& rc, unsigned actions, const classified& next) {
    input_phase_state& s = phase(rc);
    if ((actions & ACT_B) != 0) end_record_group(rc, GROUP_ALL);
    if ((actions & ACT_A) != 0) end_external_record(rc, next);
    if ((actions & ACT_C) != 0 && !s.structure_seen) implicit_formats_of_program(rc);
    if ((actions & ACT_E) != 0) generated_subfields(rc);
    if ((actions & ACT_D) != 0) end_data_structure(rc);
}

// Matching fields are processed when the primary file and one of the
// secondary files right after it in the file list have them.
void decide_match_processing(run_context& rc) {
    input_phase_state& s = phase(rc);
    dict_entry* first = rc.specs.files.file_list;
    s.match_processing = false;
    if (first == nullptr || !first->file().has_match_fields) return;
    for (dict_entry* f = first->file().next_file; f != nullptr && f->file().desig == FD_SECONDARY;
         f = f->file().next_file)
        if (f->file().has_match_fields) s.match_processing = true;
}

void scan_format_statement(run_context& rc, const classified& c) {
    input_phase_state& s = phase(rc);
    operand_result name;
    parse_operand(rc, FM::name.position(), FM::name.width(), kind_bit(EK_RECORD), name, OPERAND_NO_CONTINUATION);
    dict_entry* format = c.format;
    start_record(rc, rc.src.stmt.stmt_no, false, false);
    record_body& rb = format->record();
    if (rb.iextracted) {
        issue_at(rc, msg::input_format_twice, FM::name);
    } else if (rb.file == nullptr || rb.file->kind != EK_FILE) {
        issue_at(rc, msg::input_file_not_usable, FM::name);
    } else {
        scan_format_line(rc, *format, name.index_status, true, false);
        gen_record_lines(rc, *format);
    }
    s.field_state = IK_EXTERNAL_FIELD;
}

bool format_usable(const input_phase_state& s) {
    const dict_entry* f = s.current_format;
    if (f == nullptr || f->kind != EK_RECORD) return false;
    const record_body& rb = std::get<record_body>(f->body);
    return !rb.iextracted && rb.file != nullptr;
}

// One input statement; false when the input specifications have ended (the
// statement stays pending).
bool scan_input_statement(run_context& rc) {
    input_phase_state& s = phase(rc);
    char form = pending_form_type(rc);
    classified c;
    if (form == 'I') c = classify(rc);
    rc.specs.statement_notes = 0;

    if (c.kind == IK_NAMED_CONSTANT) {
        rc.src.stmt.pending = false;
        list_statement(rc);
        scan_named_constant(rc);
        return true;
    }
    int message = order_messages[s.previous_kind][c.kind];
    if (message != 0) {
        rc.src.stmt.pending = false;
        list_statement(rc);
        clear_slots(rc);
        if (message == 7) {
            set_slot(rc, 1, "SINP-01");
            issue_msg(rc, msg::internal_error, 0, 0);
        } else {
            issue_msg(rc, order_message(message), 5, 1);
        }
        flush_messages(rc);
        return true;
    }
    run_actions(rc, order_actions(s.previous_kind, c.kind), c);
    if (c.kind == IK_END) {
        decide_match_processing(rc);
        return false;
    }
    rc.src.stmt.pending = false;
    list_statement(rc);
    if (c.file != nullptr) s.current_file = c.file;
    if (c.format != nullptr) s.current_format = c.format;
    s.previous_kind = c.kind;

    switch (c.kind) {
        case IK_RECORD:
            scan_record_line(rc);
            s.field_state = IK_FIELD;
            break;
        case IK_FORMAT: scan_format_statement(rc, c); break;
        case IK_AND_OR: scan_and_or_line(rc); break;
        case IK_FIELD:
            check_relation_group(rc);
            scan_field_line(rc, -1, 0, false);
            break;
        case IK_EXTERNAL_FIELD:
            if (format_usable(s)) scan_external_field_line(rc);
            break;
        case IK_STRUCTURE:
            scan_data_structure(rc, false);
            s.field_state = IK_SUBFIELD;
            s.structure_seen = true;
            break;
        case IK_SUBFIELD: {
            source_continuations more;
            scan_subfield_line(rc, -1, 0, more);
            return true;  // the subfield scanner ends its statement itself
        }
        case IK_EXTERNAL_STRUCTURE:
            if (rc.opt.saaflag) issue_at(rc, msg::saa_external_data_structure, 17, 17);
            scan_data_structure(rc, true);
            s.field_state = IK_EXTERNAL_SUBFIELD;
            s.structure_seen = true;
            break;
        case IK_EXTERNAL_SUBFIELD: scan_external_subfield_line(rc); return true;
        default: break;
    }
    flush_messages(rc);
    return true;
}

void prepare_recovery_file(run_context& rc) {
    input_phase_state& s = phase(rc);
    s.recovery_file = dict_entry{};
    s.recovery_file.name = s.recovery_name;
    s.recovery_file.kind = EK_FILE;
    s.recovery_file.defined = true;
    file_body fb;
    fb.reclen = recovery_record_length;
    fb.type = FT_INPUT;
    fb.desig = FD_PRIMARY;
    s.recovery_file.body = fb;
}

}  // namespace

void scan_input_specs(run_context& rc) {
    input_phase_state& s = phase(rc);
    s.record_types = std::min(rc.specs.files.input_formats, max_record_types);
    prepare_recovery_file(rc);
    start_data_structures(rc);
    clear_gen_queue(rc);
    while (scan_input_statement(rc)) ++s.statements;
    if (trace_on(rc, "TRACE") && s.statements > 0) std::printf("TRACE Number of I specs in input: %4d\n", s.statements);
}

}  // namespace zelt
