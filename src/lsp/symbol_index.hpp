// Navigation over a run's cross-reference: every item of the member (files,
// record formats, fields, arrays, tables, data structures, named constants,
// subroutines, tags, lists, exception names, indicators) with the places of
// its uses in the source lines, found by looking for the item's name in the
// column fields where a name may stand on the statement's form type. The
// language server answers definition, references, hover, outline, rename and
// name completion from it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "report/cross_reference_data.hpp"
#include "lsp/text_positions.hpp"

namespace zelt::lsp {

// The lines of one file of a run, as UTF-8, and how their columns count.
struct source_file {
    std::shared_ptr<const document_text> text;
    column_unit unit = column_unit::character;
    std::string path;  // its workstation file; empty for the member in the editor
};

// A column field of a line (1-based, inclusive).
struct column_field {
    int first = 0;
    int last = 0;
    int width() const { return last - first + 1; }
};

// Where one use stands.
struct use_place {
    uint32_t file_number = 1;
    int line = 0;              // 0-based line of that file
    int first_column = 0;      // the name's columns; 0: the name was not found on the line
    int last_column = 0;
    column_field field;        // the column field that holds it
};

struct symbol_use {
    use_place place;
    xref_mark mark = xref_mark::referenced;
    bool available = true;     // false: the file of the statement is not known (lines generated from a description)
    // The statement uses the item without writing its name: a record line
    // that continues the file above it, an indicator that a MOVEA into *IN
    // reaches. The place is the column field the name would take, or *IN.
    bool implicit = false;
};

// The item's attributes as the cross-reference gives them; `name` is the
// listed text when the item has no name of its own.
struct symbol : xref_attributes {
    int parent = -1;           // a record format's file
    std::vector<symbol_use> uses;  // in statement order, one per place
};

// The outcome of a rename: the edits, or why it is refused.
struct text_edit {
    uint32_t file_number = 1;
    int line = 0;
    int first_column = 0;  // the columns replaced (1-based, inclusive); past the line's end they are appended
    int last_column = 0;
    std::string new_text;
};
struct rename_plan {
    std::string refusal;   // empty: the edits apply
    std::vector<text_edit> edits;
};

// A name offered for completion at a place.
struct name_completion {
    const symbol* item = nullptr;
    text_edit edit;
};

class symbol_index {
public:
    // Bounds on what one index holds, whatever the member.
    static constexpr std::size_t max_symbols = 100000;
    static constexpr std::size_t max_uses = 1000000;

    // `files`: the run's files by file number (1: the member); uses in a
    // file that is absent are kept as unavailable.
    symbol_index(const cross_reference_data& data, std::map<uint32_t, source_file> files);

    const std::vector<symbol>& symbols() const { return symbols_; }
    const source_file* file(uint32_t file_number) const;

    // The item and its use at a column of a line; null when none is there.
    struct hit {
        const symbol* item = nullptr;
        const symbol_use* use = nullptr;
    };
    hit at(uint32_t file_number, int line, int column) const;
    // The item that a name at a column of a line stands for, also where the
    // cross-reference lists no use (the name is then looked up).
    hit name_at(uint32_t file_number, int line, int column) const;
    // An item by the name statements write (indicators excluded).
    const symbol* find(std::string_view name) const;

    // The defining uses (marked D), else the first use; available ones only.
    std::vector<const symbol_use*> definitions(const symbol& s) const;
    // Every available use.
    std::vector<const symbol_use*> references(const symbol& s, bool include_definition) const;

    // Lines of plain text: kind, attribute, length, decimal positions, data
    // type, where it is defined.
    std::vector<std::string> describe(const symbol& s) const;

    // Why the item cannot be renamed at all; empty when it can.
    std::string rename_refusal(const symbol& s) const;
    rename_plan rename(const symbol& s, std::string_view new_name) const;

    // Names for the factor 1, factor 2 and result fields of a calculation
    // line (as the editor holds it now) at `column`, the column the next
    // character goes to. The edits carry no file or line.
    std::vector<name_completion> complete(std::string_view line, column_unit unit, int column) const;

    // The line of a subroutine's ENDSR after its BEGSR at `begin`, in the
    // same file; -1 when none is found.
    int end_of_subroutine(uint32_t file_number, int begin) const;

private:
    void add_item(const xref_item& item, int parent, const std::string& locate_as);
    void locate(symbol& s, const std::vector<symbol_use>& raw);
    void add_written_places();
    std::string place_text(const use_place& p) const;

    std::vector<symbol> symbols_;
    std::map<uint32_t, source_file> files_;
    std::unordered_map<uint64_t, std::vector<std::pair<uint32_t, uint32_t>>> by_line_;  // (symbol, use)
    std::unordered_map<std::string, uint32_t> by_name_;
    std::size_t use_count_ = 0;
};

// Column fields of a line where names stand, for the statement's form type
// (the columns of the specification layouts the scanners read); indicator
// fields separately. Exposed for tests.
std::vector<column_field> name_fields_of(std::string_view columns);
std::vector<column_field> indicator_fields_of(std::string_view columns);
// The line's columns, one character each: the ASCII character, or 0x01 for
// any other character (a byte a column on a UTF-8 host).
std::string columns_of(std::string_view line, column_unit unit);
// A name a member may give: 1 to `max` characters, A-Z, #, @, $ first,
// then also digits; not a reserved word.
std::string name_refusal(std::string_view name, int max);

}  // namespace zelt::lsp
