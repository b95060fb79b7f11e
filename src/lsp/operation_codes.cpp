#include "lsp/operation_codes.hpp"

#include "util/text.hpp"

namespace zelt::lsp {

const std::vector<operation_code>& operation_codes() {
    static const std::vector<operation_code> codes = {
    {"ACQ", "rr--o-"},
    {"ADD", "orrooo"},
    {"ANDEQ", "rr----"},
    {"ANDGE", "rr----"},
    {"ANDGT", "rr----"},
    {"ANDLE", "rr----"},
    {"ANDLT", "rr----"},
    {"ANDNE", "rr----"},
    {"BEGSR", "r-----"},
    {"BITOF", "-rr---"},
    {"BITON", "-rr---"},
    {"CAB", "rroooo"},
    {"CABEQ", "rroooo"},
    {"CABGE", "rroooo"},
    {"CABGT", "rroooo"},
    {"CABLE", "rroooo"},
    {"CABLT", "rroooo"},
    {"CABNE", "rroooo"},
    {"CALL", "-ro-oo"},
    {"CAS", "oorooo"},
    {"CASEQ", "rrrooo"},
    {"CASGE", "rrrooo"},
    {"CASGT", "rrrooo"},
    {"CASLE", "rrrooo"},
    {"CASLT", "rrrooo"},
    {"CASNE", "rrrooo"},
    {"CAT", "orr---"},
    {"CHAIN", "rroro-"},
    {"CHECK", "rro-oo"},
    {"CHEKR", "rro-oo"},
    {"CLEAR", "or----"},
    {"CLOSE", "-r--o-"},
    {"COMIT", "o---o-"},
    {"COMP", "rr-ooo"},
    {"DEBUG", "ooo---"},
    {"DEFN", "ror---"},
    {"DELET", "or-oo-"},
    {"DIV", "orrooo"},
    {"DO", "ooo---"},
    {"DOUEQ", "rr----"},
    {"DOUGE", "rr----"},
    {"DOUGT", "rr----"},
    {"DOULE", "rr----"},
    {"DOULT", "rr----"},
    {"DOUNE", "rr----"},
    {"DOWEQ", "rr----"},
    {"DOWGE", "rr----"},
    {"DOWGT", "rr----"},
    {"DOWLE", "rr----"},
    {"DOWLT", "rr----"},
    {"DOWNE", "rr----"},
    {"DSPLY", "ooo-o-"},
    {"DUMP", "o-----"},
    {"ELSE", "------"},
    {"END", "-o----"},
    {"ENDCS", "------"},
    {"ENDDO", "-o----"},
    {"ENDIF", "------"},
    {"ENDSL", "------"},
    {"ENDSR", "oo----"},
    {"EXCPT", "-o----"},
    {"EXFMT", "-r--o-"},
    {"EXSR", "-r----"},
    {"FEOD", "-r--o-"},
    {"FORCE", "-r----"},
    {"FREE", "-r--o-"},
    {"GOTO", "-r----"},
    {"IFEQ", "rr----"},
    {"IFGE", "rr----"},
    {"IFGT", "rr----"},
    {"IFLE", "rr----"},
    {"IFLT", "rr----"},
    {"IFNE", "rr----"},
    {"IN", "or--o-"},
    {"ITER", "------"},
    {"KFLD", "--r---"},
    {"KLIST", "r-----"},
    {"LEAVE", "------"},
    {"LOKUP", "rroooo"},
    {"MHHZO", "-rr---"},
    {"MHLZO", "-rr---"},
    {"MLHZO", "-rr---"},
    {"MLLZO", "-rr---"},
    {"MOVE", "-rrooo"},
    {"MOVEA", "-rrooo"},
    {"MOVEL", "-rrooo"},
    {"MULT", "orrooo"},
    {"MVR", "--rooo"},
    {"NEXT", "rr--o-"},
    {"OCUR", "oro-o-"},
    {"OPEN", "-r--o-"},
    {"OREQ", "rr----"},
    {"ORGE", "rr----"},
    {"ORGT", "rr----"},
    {"ORLE", "rr----"},
    {"ORLT", "rr----"},
    {"ORNE", "rr----"},
    {"OTHER", "------"},
    {"OUT", "or--o-"},
    {"PARM", "oor---"},
    {"PARMV", "-r----"},
    {"PLIST", "r-----"},
    {"POST", "ooo-o-"},
    {"READ", "-ro-or"},
    {"READC", "-r--or"},
    {"READE", "oro-or"},
    {"READP", "-ro-or"},
    {"REDPE", "oro-or"},
    {"REL", "rr--o-"},
    {"RESET", "or--o-"},
    {"RETRN", "------"},
    {"ROLBK", "----o-"},
    {"SCAN", "rro-oo"},
    {"SELEC", "------"},
    {"SETGT", "rr-oo-"},
    {"SETLL", "rr-ooo"},
    {"SETOF", "---ooo"},
    {"SETON", "---ooo"},
    {"SHTDN", "---r--"},
    {"SORTA", "-r----"},
    {"SQRT", "-rr---"},
    {"SUB", "orrooo"},
    {"SUBST", "orr-o-"},
    {"TAG", "r-----"},
    {"TESTB", "-rrooo"},
    {"TESTN", "--rooo"},
    {"TESTZ", "--rooo"},
    {"TIME", "--r---"},
    {"UNLCK", "-r--o-"},
    {"UPDAT", "-ro-o-"},
    {"WHEQ", "rr----"},
    {"WHGE", "rr----"},
    {"WHGT", "rr----"},
    {"WHLE", "rr----"},
    {"WHLT", "rr----"},
    {"WHNE", "rr----"},
    {"WRITE", "-ro-oo"},
    {"XFOOT", "-rrooo"},
    {"XLATE", "rrr-o-"},
    {"Z-ADD", "-rrooo"},
    {"Z-SUB", "-rrooo"},
    };
    return codes;
}

std::string operation_detail(const operation_code& op) {
    static const char* const operands[] = {"factor 1", "factor 2", "result"};
    static const char* const indicators[] = {"HI", "LO", "EQ"};
    auto word = [](char c) { return c == 'r' ? "required" : "optional"; };
    std::string out;
    for (int i = 0; i < 3; ++i) {
        if (op.shape[i] == '-') continue;
        if (!out.empty()) out += ", ";
        out += std::string(operands[i]) + " " + word(op.shape[i]);
    }
    if (out.empty()) out = "no operands";
    std::string ind;
    for (int i = 0; i < 3; ++i) {
        if (op.shape[3 + i] == '-') continue;
        if (!ind.empty()) ind += ", ";
        ind += std::string(indicators[i]) + " " + word(op.shape[3 + i]);
    }
    if (!ind.empty()) out += "; " + ind;
    return out;
}

std::optional<operation_field> operation_field_at(std::string_view line, int character, column_unit unit) {
    constexpr int first_column = 28, last_column = 32;
    // The line's characters by column (a byte a column on a UTF-8 host).
    std::u32string columns;
    for (std::size_t pos = 0; pos < line.size();) {
        std::size_t length = 1;
        char32_t c = decode_utf8(line, pos, length);
        columns.push_back(c);
        if (unit == column_unit::byte)
            for (std::size_t k = 1; k < length; ++k) columns.push_back(0xFFFD);
        pos += length;
    }
    auto column_text = [&](int column) -> char {
        if (column < 1 || static_cast<std::size_t>(column) > columns.size()) return ' ';
        char32_t c = columns[static_cast<std::size_t>(column - 1)];
        return c < 0x80 ? static_cast<char>(c) : '\x01';  // the columns that count here are ASCII
    };
    char form = ascii_upper(column_text(6));
    char seven = column_text(7);
    if (form != 'C' || seven == '*' || seven == '/') return std::nullopt;
    int cursor = column_at(line, character, unit);  // the column the next character goes to
    if (cursor < first_column || cursor > last_column + 1) return std::nullopt;

    operation_field f;
    for (int c = first_column; c < cursor; ++c) f.prefix.push_back(ascii_upper(column_text(c)));
    std::string_view typed = trim(f.prefix);
    if (typed.find(' ') != std::string_view::npos) return std::nullopt;
    if (!f.prefix.empty() && f.prefix.front() == ' ' && !typed.empty()) return std::nullopt;  // not left-aligned
    f.prefix = std::string(typed);
    f.first = utf16_offset(line, first_column, unit);
    f.last = utf16_end(line, last_column, unit);
    f.pad = utf16_length(line) > f.last;
    return f;
}

std::vector<const operation_code*> operation_codes_for(std::string_view prefix) {
    std::vector<const operation_code*> out;
    for (const operation_code& op : operation_codes())
        if (std::string_view(op.name).substr(0, prefix.size()) == prefix) out.push_back(&op);
    return out;
}

}  // namespace zelt::lsp
