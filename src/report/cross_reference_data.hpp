// The cross-reference of one run as data: what the listing's cross-reference
// sections print, item by item, for front ends that navigate a member
// (go-to-definition, find-references, hover, outline, rename) or write it as
// JSON. Filled by the same collection that prints the listing sections.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zelt {

// The mark of one use, as the listing prints it after the statement number.
enum class xref_mark : uint8_t {
    modified = 0,    // "M": the statement changes the item
    defined = 1,     // "D": the statement defines it (or sets an indicator from input)
    referenced = 2,  // no mark: any other use
};

struct xref_use {
    int32_t statement = 0;  // statement number: copy block * 100000 + line
    xref_mark mark = xref_mark::referenced;
};

// The file of a statement number: 1 for the source member, else the copy
// member of that block + 1 (the same numbering as diagnostic::file_number).
inline uint32_t xref_file_number(int32_t statement) { return static_cast<uint32_t>(statement) / 100000 + 1; }
inline uint32_t xref_line(int32_t statement) { return static_cast<uint32_t>(statement) % 100000; }

enum class xref_item_kind : uint8_t {
    file,
    record_format,     // under its file
    format_name,       // a format name written by a WORKSTN output line, under its file
    field,
    array,
    table,
    index_form,        // "ARR,I" under its array
    data_structure,
    named_constant,
    literal,           // character, hexadecimal, DBCS or numeric literal, figurative constant
    subroutine,
    tag,
    plist,
    klist,
    excpt,
    indicator,         // "01".."99", "L1".."LR", "*IN", ...
    other,
};

// What the cross-reference says of an item, besides its uses.
struct xref_attributes {
    xref_item_kind kind = xref_item_kind::other;
    std::string text;       // the printed text and sort key: "ARR(10)", "'IT''S'", "ARR,I", "01", "CUSTREC"
    std::string name;       // the name as a statement writes it: "ARR", "'IT''S'", "01", "*IN"
    std::string attribute;  // the attribute column as printed: "A(10)", "P(7,2)", "DS(40)", "BEGSR", "DISK", ...
    bool defined = true;    // false: the listing shows the not-defined text
    bool external = false;  // comes from an external description (fields, formats, externally described files and structures)
    bool flagged = false;   // a record format ignored or in error
    char data_type = 0;     // 'A' character, 'G' graphic, 'Z' zoned, 'P' packed, 'B' binary; 0 none
    int32_t length = 0;     // 0 when the item has none
    int32_t decimals = -1;  // -1 when the item has none
    int32_t elements = 0;   // arrays and tables; occurrences of a multiple-occurrence structure
    std::string device;     // files: "DISK", "PRINTER", "WORKSTN", "SEQ", "SPECIAL"; empty when not defined
    std::string external_name;  // the external name (EXTNAME line, a format's external format name)
};

struct xref_item : xref_attributes {
    std::vector<xref_use> uses;        // ascending by statement, as listed
    std::vector<xref_item> children;   // formats under a file, index forms under an array
};

struct cross_reference_data {
    std::vector<xref_item> files;       // the file section, in its order
    std::vector<xref_item> names;       // the name section, in its order
    std::vector<xref_item> indicators;  // the indicator section, in its order
};

}  // namespace zelt
