#include "diagnostics/relational_report.hpp"

#include <string>

#include "dictionary/dictionary.hpp"
#include "driver/run_context.hpp"
#include "report/messages.hpp"
#include "specs/calc_scanner.hpp"

namespace zelt {

namespace {

// Generated blocks may belong to a statement that is itself generated (the
// lines of an implicit record); a few steps always reach a source line.
constexpr int owner_steps = 4;

void issue_here(run_context& rc, const msg_id& id) {
    // A message about a generated line points its events record at the
    // statement the line was generated for, unless the check has named
    // the item itself.
    bool item_here = false;
    uint32_t stmt = rc.src.stmt.stmt_no;
    if (!rc.msg.current_item_stmt.has_value()) {
        uint32_t source = source_statement(rc, stmt);
        if (source != stmt) {
            rc.msg.current_item_stmt = source;
            item_here = true;
        }
    }
    issue_msg(rc, id, 0, 0, stmt);
    if (item_here) rc.msg.current_item_stmt.reset();
}

}  // namespace

unsigned type_class(run_context& rc, const dict_entry* e) {
    if (e == nullptr) return 0;
    e = resolve_entry(e);
    switch (e->kind) {
        case EK_NAMED_CONSTANT: {
            const dict_entry* v = constant_value(e);
            return v == nullptr || v->kind == EK_NAMED_CONSTANT ? 0 : type_class(rc, v);
        }
        case EK_FIELD:
            switch (std::get<field_body>(e->body).dtatype) {
                case DT_NUMERIC: return TC_NUMERIC;
                case DT_CHARACTER: return TC_CHARACTER;
                case DT_GRAPHIC: return TC_GRAPHIC;
                default: return 0;
            }
        case EK_NUMERIC_LITERAL: return TC_NUMERIC;
        case EK_CHAR_LITERAL:
        case EK_HEX_LITERAL: return TC_CHARACTER;
        case EK_DBCS_LITERAL: return TC_GRAPHIC;
        case EK_FIGURATIVE: {
            const figurative_body& f = std::get<figurative_body>(e->body);
            switch (f.figtype) {
                case FIG_BLANK: return TC_CHARACTER | TC_GRAPHIC;
                case FIG_HIVAL:
                case FIG_LOVAL:
                case FIG_ZERO: return TC_NUMERIC | TC_CHARACTER | TC_GRAPHIC;
                case FIG_ON:
                case FIG_OFF: return TC_CHARACTER;
                case FIG_ALL:
                    if (f.all_digits != 0) return TC_NUMERIC | TC_CHARACTER;
                    if (f.all_nondigit != 0) return TC_CHARACTER | TC_GRAPHIC;
                    return 0;
                default: rel_internal_error(rc, "DERR-01"); return 0;
            }
        }
        default: return 0;
    }
}

bool compatible(run_context& rc, const dict_entry* a, const dict_entry* b) {
    unsigned ca = type_class(rc, a), cb = type_class(rc, b);
    return ca == 0 || cb == 0 || (ca & cb) != 0;
}

dict_entry* constant_value(dict_entry* e) {
    if (e == nullptr) return nullptr;
    e = resolve_entry(e);
    if (e->kind != EK_NAMED_CONSTANT) return e;
    dict_entry* v = std::get<named_constant_body>(e->body).con;
    return v != nullptr ? resolve_entry(v) : nullptr;
}

const dict_entry* constant_value(const dict_entry* e) { return constant_value(const_cast<dict_entry*>(e)); }

uint32_t source_statement(const run_context& rc, uint32_t stmt) {
    for (int step = 0; step < owner_steps && stmt != 0; ++step) {
        auto it = rc.drv.generated_owners.find(stmt / copy_block + 1);
        if (it == rc.drv.generated_owners.end()) return stmt;
        stmt = it->second;
    }
    return stmt;
}

void rel_at(run_context& rc, uint32_t stmt) { rc.src.stmt.stmt_no = stmt; }

void rel_item(run_context& rc, const dict_entry* e, uint32_t stmt) {
    rc.msg.current_item_stmt.reset();
    if (e == nullptr || source_statement(rc, stmt) == stmt) return;
    const dict_entry* owner = nullptr;
    e = resolve_entry(e);
    if (e->kind == EK_FIELD) {
        owner = std::get<field_body>(e->body).generating_file;
    } else if (e->kind == EK_RECORD) {
        owner = std::get<record_body>(e->body).file;
    }
    if (owner != nullptr) owner = resolve_entry(owner);
    uint32_t at = owner != nullptr && owner->seq != 0 ? source_statement(rc, owner->seq) : source_statement(rc, stmt);
    rc.msg.current_item_stmt = at;
}

void rel_clear_item(run_context& rc) { rc.msg.current_item_stmt.reset(); }

std::string_view entry_name(const dict_entry& e) { return e.text(); }

void report_entry(run_context& rc, const msg_id& id, const dict_entry& e) {
    if (resolve_entry(&e)->error) return;
    clear_slots(rc);
    set_slot(rc, 1, entry_name(e));
    issue_here(rc, id);
}

void report_entry_pair(run_context& rc, const msg_id& id, const dict_entry& first, const dict_entry& second) {
    if (resolve_entry(&first)->error || resolve_entry(&second)->error) return;
    clear_slots(rc);
    set_slot(rc, 1, entry_name(first));
    set_slot(rc, 2, entry_name(second));
    issue_here(rc, id);
}

void report_text(run_context& rc, const msg_id& id, std::string_view text) {
    clear_slots(rc);
    set_slot(rc, 1, text);
    issue_here(rc, id);
}

void report_inserts(run_context& rc, const msg_id& id, std::initializer_list<std::string_view> inserts) {
    clear_slots(rc);
    int slot = 1;
    for (std::string_view s : inserts) set_slot(rc, slot++, s);
    issue_here(rc, id);
}

void report_plain(run_context& rc, const msg_id& id) {
    clear_slots(rc);
    issue_here(rc, id);
}

void rel_internal_error(run_context& rc, const char* code) { report_text(rc, msg::internal_error, code); }

bool check_index(run_context& rc, dict_entry* index, const dict_entry* array, int dimension) {
    if (index == nullptr) return false;
    index = resolve_entry(index);
    if (index->kind == EK_FIELD) {
        if (!index->defined) return true;
        const field_body& f = std::get<field_body>(index->body);
        if (f.dtatype != DT_NUMERIC || f.decd != 0) {
            report_entry(rc, msg::rel_index_invalid, *index);
            return true;
        }
        return false;
    }
    if (index->kind == EK_NAMED_CONSTANT) {
        if (!index->defined) return true;
        const dict_entry* v = constant_value(index);
        if (v == nullptr || v->kind != EK_NUMERIC_LITERAL || std::get<numeric_literal_body>(v->body).decpos != 0) {
            report_entry(rc, msg::rel_index_invalid, *index);
            return true;
        }
        if (array != nullptr) {
            array = resolve_entry(array);
            const field_body* af = std::get_if<field_body>(&array->body);
            if (array->defined && af != nullptr && af->fldtype == FLD_ARRAY && af->array != nullptr &&
                dimension >= 0 && dimension < 3) {
                numeric_value n = literal_number(v);
                if (n.whole > af->array->elems[dimension]) {
                    report_entry(rc, msg::rel_index_invalid, *index);
                    return true;
                }
            }
        }
        return false;
    }
    return false;
}

long operand_length(const dict_entry* e) {
    if (e == nullptr) return 1;
    e = resolve_entry(e);
    if (e->kind == EK_NAMED_CONSTANT) {
        e = constant_value(e);
        if (e == nullptr) return 1;
    }
    switch (e->kind) {
        case EK_FIELD: return std::get<field_body>(e->body).leng;
        case EK_CHAR_LITERAL: return e->nam_len;
        case EK_HEX_LITERAL: return hex_bytes(e);
        case EK_DBCS_LITERAL: return e->nam_len / 2;
        case EK_NUMERIC_LITERAL: return static_cast<long>(literal_number(e).whole);
        default: return 1;
    }
}

int literal_digits(const dict_entry* e) {
    e = constant_value(e);
    return e != nullptr && e->kind == EK_NUMERIC_LITERAL ? std::get<numeric_literal_body>(e->body).digits : 0;
}

int literal_decimals(const dict_entry* e) {
    e = constant_value(e);
    return e != nullptr && e->kind == EK_NUMERIC_LITERAL ? std::get<numeric_literal_body>(e->body).decpos : 0;
}

int hex_bytes(const dict_entry* e) { return e != nullptr && e->nam_len >= 3 ? (e->nam_len - 3) / 2 : 0; }

}  // namespace zelt
