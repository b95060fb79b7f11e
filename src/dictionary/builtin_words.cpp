#include "dictionary/builtin_words.hpp"

#include "driver/run_context.hpp"

namespace zelt {

namespace {

// Six-character slots, matched after the leading "*".
constexpr std::string_view figurative_list = "BLANK BLANKSHIVAL LOVAL ZERO  ZEROS ON    OFF   ";
// Nine-character slots; the final "*" closes the list and is never matched.
constexpr std::string_view special_list[] = {
    "ALL", "ENTRY", "LIKE", "NAMVAR", "LOCK", "PSSR", "PLACE", "EXTRN", "OS", "NOIND",
    "INZSR", "DAY", "MONTH", "YEAR", "DATE", "LDA", "PDA", "NOKEY", "*",
};
constexpr int special_searchable = 18;

std::string_view slot_word(std::string_view list, std::size_t slot, std::size_t width) {
    std::string_view w = list.substr(slot * width, width);
    while (!w.empty() && w.back() == ' ') w.remove_suffix(1);
    return w;
}

}  // namespace

int figurative_type(std::string_view word) {
    for (std::size_t slot = 0; slot * 6 < figurative_list.size(); ++slot) {
        if (slot_word(figurative_list, slot, 6) != word) continue;
        if (slot == 1) return FIG_BLANK;  // BLANKS
        if (slot == 5) return FIG_ZERO;   // ZEROS
        return static_cast<int>(slot);
    }
    return -1;
}

int special_word_type(std::string_view word) {
    for (int i = 0; i < special_searchable; ++i)
        if (special_list[i] == word) return i;
    return -1;
}

int date_word_index(std::string_view name) {
    for (std::size_t i = 0; i < date_words.size(); ++i)
        if (date_words[i].name == name) return static_cast<int>(i);
    return -1;
}

int page_word_index(std::string_view name) {
    // Only names shaped like PAGE or PAGEn are compared at all.
    if ((name.size() != 4 && name.size() != 5) || name[0] != 'P' || name.substr(1, 3) != "AGE") return -1;
    for (std::size_t i = 0; i < page_words.size(); ++i)
        if (page_words[i].name == name) return static_cast<int>(i);
    return -1;
}

dict_entry* enter_page_word(run_context& rc, dict_entry* e) {
    e = resolve_entry(e);
    if (e == nullptr || e->nam_len != e->text_len) return e;
    int row = page_word_index(e->text());
    if (row < 0) return e;
    const page_word_row& p = page_words[static_cast<std::size_t>(row)];
    if (e->kind != EK_FIELD) e = change_kind(rc, e, EK_FIELD);
    field_body& f = e->field();
    f.dtatype = p.dtatype;
    f.intfmt = p.intfmt;
    f.leng = p.length;
    f.byteleng = p.length;
    f.decd = p.decd;
    f.nonmodify = p.nonmodify;
    f.pagefield = true;
    e->noredefine = true;
    rc.dict.page_slots[p.number] = e;
    return e;
}

namespace {

dict_entry* enter_builtin_number(run_context& rc, const char* text, bool zero) {
    dict_entry* e = dict_find_or_add(rc, text, 1, EK_NUMERIC_LITERAL);
    if (!e->setup && e->kind == EK_NUMERIC_LITERAL) {
        numeric_literal_body& n = e->numeric_literal();
        n.digits = 1;
        n.zero = zero ? 1 : 0;
        n.one = zero ? 0 : 1;
        e->defined = true;
        e->setup = true;
    }
    return e;
}

}  // namespace

void dict_enter_builtin_literals(run_context& rc) {
    rc.dict.lit_zero = enter_builtin_number(rc, "0", true);
    rc.dict.lit_one = enter_builtin_number(rc, "1", false);
}

void dict_enter_date_words(run_context& rc) {
    for (const date_word_row& d : date_words) {
        dict_entry* e = dict_find_or_add(rc, d.name, EK_FIELD);
        if (e->kind != EK_FIELD) e = change_kind(rc, e, EK_FIELD);
        e->defined = true;
        e->used = true;
        e->setup = true;
        e->noredefine = true;
        field_body& f = e->field();
        f.dateword = true;
        f.nonmodify = true;
        f.dtatype = DT_NUMERIC;
        f.intfmt = 0;
        f.decd = 0;
        f.leng = d.field_length;
        f.byteleng = d.field_length;
    }
}

}  // namespace zelt
