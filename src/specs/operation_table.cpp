#include "specs/operation_table.hpp"

#include <array>

namespace zelt {

namespace {

// The rows below are written in the table's own notation and turned into
// rule words when the program is compiled (a mistake in a row does not
// compile).
//
// An operand is "-" (not allowed) or "req"/"opt" followed by its kinds and
// its attributes:
//   kinds      F file, R record format, f field, S subroutine, T tag,
//              P parameter list, K key list, E exception name,
//              c character, x hexadecimal, g DBCS, n numeric literal,
//              z figurative constant, w special word, any (FILE to
//              FIGURATIVE CONSTANT), ! defined before the statement
//   attributes D defines, M modifies, A whole array allowed, W whole array
//              only (no index), :n "a:b" with b numeric, :c "a:b" with b
//              of the same kinds
// Cond, HI, LO and EQ are "-", "opt" or (HI, LO, EQ) "req".
// Flags: H half adjust, NOLVL no control level, IND needs a resulting
// indicator, PAIR factor pair, ANDOR, BEGIN, END, LOKUP, CASE, DECL
// declarative, CAB branch, CASBLK, SHAPE array shape, ARRIND no resulting
// indicators with a whole-array result, N no lock, P pad, LATER a code of a
// later language level.

struct operand_rule {
    uint16_t rule = 0;
    uint32_t kinds = 0;
};

constexpr bool is_blank(char c) { return c == ' '; }

// Throwing in a constant expression stops the compilation at the bad row.
struct bad_notation {};

constexpr uint32_t kind_letter(char c) {
    switch (c) {
        case 'F': return kind_bit(EK_FILE);
        case 'R': return kind_bit(EK_RECORD);
        case 'f': return kind_bit(EK_FIELD);
        case 'S': return kind_bit(EK_SUBROUTINE);
        case 'T': return kind_bit(EK_TAG);
        case 'P': return kind_bit(EK_PLIST);
        case 'K': return kind_bit(EK_KLIST);
        case 'E': return kind_bit(EK_EXCPT);
        case 'c': return kind_bit(EK_CHAR_LITERAL);
        case 'x': return kind_bit(EK_HEX_LITERAL);
        case 'g': return kind_bit(EK_DBCS_LITERAL);
        case 'n': return kind_bit(EK_NUMERIC_LITERAL);
        case 'z': return kind_bit(EK_FIGURATIVE);
        case 'w': return kind_bit(EK_SPECIAL_WORD);
        case '!': return OPK_DECLARED;
        default: throw bad_notation{};
    }
}

constexpr uint32_t any_kind() {
    uint32_t k = 0;
    for (int i = EK_FILE; i <= EK_FIGURATIVE; ++i) k |= uint32_t{1} << i;
    return k;
}

constexpr operand_rule operand(std::string_view s) {
    operand_rule r;
    if (s == "-") return r;
    if (s.substr(0, 3) == "req")
        r.rule = OPR_REQUIRED | OPR_ALLOWED;
    else if (s.substr(0, 3) == "opt")
        r.rule = OPR_ALLOWED;
    else
        throw bad_notation{};
    s.remove_prefix(3);
    if (s.empty() || !is_blank(s[0])) throw bad_notation{};
    s.remove_prefix(1);
    // Kinds up to the next blank.
    if (s.substr(0, 3) == "any") {
        r.kinds |= any_kind();
        s.remove_prefix(3);
    }
    while (!s.empty() && !is_blank(s[0])) {
        r.kinds |= kind_letter(s[0]);
        s.remove_prefix(1);
    }
    // Attribute groups.
    while (!s.empty()) {
        s.remove_prefix(1);  // the blank
        if (s.substr(0, 2) == ":n") {
            r.rule |= OPR_COLON_NUMERIC;
            s.remove_prefix(2);
            continue;
        }
        if (s.substr(0, 2) == ":c") {
            r.rule |= OPR_COLON_OPERAND;
            s.remove_prefix(2);
            continue;
        }
        while (!s.empty() && !is_blank(s[0])) {
            switch (s[0]) {
                case 'D': r.rule |= OPR_DEFINES; break;
                case 'M': r.rule |= OPR_MODIFIES; break;
                case 'A': r.rule |= OPR_WHOLE_ARRAY; break;
                case 'W': r.rule |= OPR_NO_INDEX; break;
                default: throw bad_notation{};
            }
            s.remove_prefix(1);
        }
    }
    return r;
}

constexpr uint8_t indicator_rule(std::string_view s) {
    if (s == "-") return IND_NOT_ALLOWED;
    if (s == "opt") return IND_ALLOWED;
    if (s == "req") return IND_REQUIRED;
    throw bad_notation{};
}

constexpr uint8_t cond_rule(std::string_view s) {
    if (s == "-") return 0;
    if (s == "opt") return COND_ALLOWED;
    throw bad_notation{};
}

constexpr uint32_t flag_word(std::string_view s) {
    if (s == "-") return 0;
    uint32_t f = 0;
    while (!s.empty()) {
        std::size_t n = s.find(' ');
        std::string_view w = s.substr(0, n);
        if (w == "H") f |= OPF_HALF_ADJUST;
        else if (w == "NOLVL") f |= OPF_NO_LEVEL;
        else if (w == "IND") f |= OPF_NEEDS_INDICATOR;
        else if (w == "PAIR") f |= OPF_FACTOR_PAIR;
        else if (w == "ANDOR") f |= OPF_AND_OR;
        else if (w == "BEGIN") f |= OPF_GROUP_BEGIN;
        else if (w == "END") f |= OPF_GROUP_END;
        else if (w == "LOKUP") f |= OPF_LOOKUP;
        else if (w == "CASE") f |= OPF_CASE;
        else if (w == "DECL") f |= OPF_DECLARATIVE;
        else if (w == "CAB") f |= OPF_BRANCH;
        else if (w == "CASBLK") f |= OPF_CASE_BLANK;
        else if (w == "SHAPE") f |= OPF_ARRAY_SHAPE;
        else if (w == "ARRIND") f |= OPF_ARRAY_RESULT_NO_IND;
        else if (w == "N") f |= OPF_NO_LOCK;
        else if (w == "P") f |= OPF_PAD;
        else if (w == "LATER") f |= OPF_LATER_LEVEL;
        else throw bad_notation{};
        if (n == std::string_view::npos) break;
        s.remove_prefix(n + 1);
    }
    return f;
}

struct row_entry {
    op_code code;
    op_entry entry;
};

constexpr row_entry row(op_code code, std::string_view name, std::string_view f1, std::string_view f2,
                        std::string_view result, std::string_view cond, std::string_view hi, std::string_view lo,
                        std::string_view eq, std::string_view flags) {
    if (name.size() > 5) throw bad_notation{};
    op_entry e{};
    for (int i = 0; i < 5; ++i) e.name[i] = i < static_cast<int>(name.size()) ? name[static_cast<std::size_t>(i)] : ' ';
    e.name[5] = '\0';
    operand_rule r1 = operand(f1), r2 = operand(f2), r3 = operand(result);
    e.factor1_rule = r1.rule;
    e.factor1_kinds = r1.kinds;
    e.factor2_rule = r2.rule;
    e.factor2_kinds = r2.kinds;
    e.result_rule = r3.rule;
    e.result_kinds = r3.kinds;
    e.cond_rule = cond_rule(cond);
    e.hi_rule = indicator_rule(hi);
    e.lo_rule = indicator_rule(lo);
    e.eq_rule = indicator_rule(eq);
    e.flags = flag_word(flags);
    return row_entry{code, e};
}

// clang-format off
constexpr row_entry rows[] = {
    //  code       name     factor 1         factor 2         result       cond   HI     LO     EQ     flags
    row(OPC_BLANK, "",      "-",             "-",             "-",         "opt", "-",   "-",   "-",   "-"),
    row(OPC_INVALID, "    A", "-",           "-",             "-",         "-",   "-",   "-",   "-",   "-"),
    row(OPC_ACQ,   "ACQ",   "req fcx",       "req !F",        "-",         "opt", "-",   "opt", "-",   "-"),
    row(OPC_ADD,   "ADD",   "opt fnz A",     "req fnz A",     "req f DMA", "opt", "opt", "opt", "opt", "H SHAPE ARRIND"),
    row(OPC_ANDEQ, "ANDEQ", "req fcxgnz",    "req fcxgnz",    "-",         "-",   "-",   "-",   "-",   "ANDOR"),
    row(OPC_ANDGE, "ANDGE", "req fcxgnz",    "req fcxgnz",    "-",         "-",   "-",   "-",   "-",   "ANDOR"),
    row(OPC_ANDGT, "ANDGT", "req fcxgnz",    "req fcxgnz",    "-",         "-",   "-",   "-",   "-",   "ANDOR"),
    row(OPC_ANDLE, "ANDLE", "req fcxgnz",    "req fcxgnz",    "-",         "-",   "-",   "-",   "-",   "ANDOR"),
    row(OPC_ANDLT, "ANDLT", "req fcxgnz",    "req fcxgnz",    "-",         "-",   "-",   "-",   "-",   "ANDOR"),
    row(OPC_ANDNE, "ANDNE", "req fcxgnz",    "req fcxgnz",    "-",         "-",   "-",   "-",   "-",   "ANDOR"),
    row(OPC_BEGSR, "BEGSR", "req S D",       "-",             "-",         "-",   "-",   "-",   "-",   "BEGIN DECL"),
    row(OPC_BITOF, "BITOF", "-",             "req fcx",       "req f DM",  "opt", "-",   "-",   "-",   "-"),
    row(OPC_BITON, "BITON", "-",             "req fcx",       "req f DM",  "opt", "-",   "-",   "-",   "-"),
    row(OPC_CAB,   "CAB",   "req fcxgnz",    "req fcxgnz",    "opt T",     "opt", "opt", "opt", "opt", "PAIR CAB"),
    row(OPC_CABEQ, "CABEQ", "req fcxgnz",    "req fcxgnz",    "opt T",     "opt", "opt", "opt", "opt", "CAB"),
    row(OPC_CABGE, "CABGE", "req fcxgnz",    "req fcxgnz",    "opt T",     "opt", "opt", "opt", "opt", "CAB"),
    row(OPC_CABGT, "CABGT", "req fcxgnz",    "req fcxgnz",    "opt T",     "opt", "opt", "opt", "opt", "CAB"),
    row(OPC_CABLE, "CABLE", "req fcxgnz",    "req fcxgnz",    "opt T",     "opt", "opt", "opt", "opt", "CAB"),
    row(OPC_CABLT, "CABLT", "req fcxgnz",    "req fcxgnz",    "opt T",     "opt", "opt", "opt", "opt", "CAB"),
    row(OPC_CABNE, "CABNE", "req fcxgnz",    "req fcxgnz",    "opt T",     "opt", "opt", "opt", "opt", "CAB"),
    row(OPC_CALL,  "CALL",  "-",             "req fcx",       "opt P",     "opt", "-",   "opt", "opt", "-"),
    row(OPC_CAS,   "CAS",   "opt fcxgnz",    "opt fcxgnz",    "req S",     "opt", "opt", "opt", "opt", "PAIR CASE CASBLK"),
    row(OPC_CASEQ, "CASEQ", "req fcxgnz",    "req fcxgnz",    "req S",     "opt", "opt", "opt", "opt", "CASE"),
    row(OPC_CASGE, "CASGE", "req fcxgnz",    "req fcxgnz",    "req S",     "opt", "opt", "opt", "opt", "CASE"),
    row(OPC_CASGT, "CASGT", "req fcxgnz",    "req fcxgnz",    "req S",     "opt", "opt", "opt", "opt", "CASE"),
    row(OPC_CASLE, "CASLE", "req fcxgnz",    "req fcxgnz",    "req S",     "opt", "opt", "opt", "opt", "CASE"),
    row(OPC_CASLT, "CASLT", "req fcxgnz",    "req fcxgnz",    "req S",     "opt", "opt", "opt", "opt", "CASE"),
    row(OPC_CASNE, "CASNE", "req fcxgnz",    "req fcxgnz",    "req S",     "opt", "opt", "opt", "opt", "CASE"),
    row(OPC_CAT,   "CAT",   "opt fcxg",      "req fcxg :n",   "req f DM",  "opt", "-",   "-",   "-",   "P"),
    row(OPC_CHAIN, "CHAIN", "req fKcxgnz",   "req !FR",       "opt f DM",  "opt", "req", "opt", "-",   "N"),
    row(OPC_CHECK, "CHECK", "req fcxg",      "req fcxg :n",   "opt f DMA", "opt", "-",   "opt", "opt", "-"),
    row(OPC_CHEKR, "CHEKR", "req fcxg",      "req fcxg :n",   "opt f DMA", "opt", "-",   "opt", "opt", "-"),
    row(OPC_CLEAR, "CLEAR", "opt w",         "req Rf MA",     "-",         "opt", "-",   "-",   "-",   "-"),
    row(OPC_CLOSE, "CLOSE", "-",             "req !Fw",       "-",         "opt", "-",   "opt", "-",   "-"),
    row(OPC_COMIT, "COMIT", "opt fcx",       "-",             "-",         "opt", "-",   "opt", "-",   "-"),
    row(OPC_COMP,  "COMP",  "req fcxgnz",    "req fcxgnz",    "-",         "opt", "opt", "opt", "opt", "IND"),
    row(OPC_DATTR, "DATTR", "-",             "-",             "-",         "-",   "-",   "-",   "-",   "LATER"),
    row(OPC_DEBUG, "DEBUG", "opt fcxgn",     "opt !F",        "opt fK DA", "opt", "-",   "-",   "-",   "-"),
    row(OPC_DEFN,  "DEFN",  "req anyw",      "opt w D",       "req f D",   "-",   "-",   "-",   "-",   "NOLVL DECL"),
    row(OPC_DELET, "DELET", "opt fKcxgnz",   "req !FR",       "-",         "opt", "opt", "opt", "-",   "-"),
    row(OPC_DIV,   "DIV",   "opt fnz A",     "req fnz A",     "req f DMA", "opt", "opt", "opt", "opt", "H SHAPE ARRIND"),
    row(OPC_DO,    "DO",    "opt fnz",       "opt fnz",       "opt f DM",  "opt", "-",   "-",   "-",   "BEGIN"),
    row(OPC_DOU,   "DOU",   "-",             "-",             "-",         "-",   "-",   "-",   "-",   "LATER"),
    row(OPC_DOUEQ, "DOUEQ", "req fcxgnz",    "req fcxgnz",    "-",         "opt", "-",   "-",   "-",   "BEGIN"),
    row(OPC_DOUGE, "DOUGE", "req fcxgnz",    "req fcxgnz",    "-",         "opt", "-",   "-",   "-",   "BEGIN"),
    row(OPC_DOUGT, "DOUGT", "req fcxgnz",    "req fcxgnz",    "-",         "opt", "-",   "-",   "-",   "BEGIN"),
    row(OPC_DOULE, "DOULE", "req fcxgnz",    "req fcxgnz",    "-",         "opt", "-",   "-",   "-",   "BEGIN"),
    row(OPC_DOULT, "DOULT", "req fcxgnz",    "req fcxgnz",    "-",         "opt", "-",   "-",   "-",   "BEGIN"),
    row(OPC_DOUNE, "DOUNE", "req fcxgnz",    "req fcxgnz",    "-",         "opt", "-",   "-",   "-",   "BEGIN"),
    row(OPC_DOW,   "DOW",   "-",             "-",             "-",         "-",   "-",   "-",   "-",   "LATER"),
    row(OPC_DOWEQ, "DOWEQ", "req fcxgnz",    "req fcxgnz",    "-",         "opt", "-",   "-",   "-",   "BEGIN"),
    row(OPC_DOWGE, "DOWGE", "req fcxgnz",    "req fcxgnz",    "-",         "opt", "-",   "-",   "-",   "BEGIN"),
    row(OPC_DOWGT, "DOWGT", "req fcxgnz",    "req fcxgnz",    "-",         "opt", "-",   "-",   "-",   "BEGIN"),
    row(OPC_DOWLE, "DOWLE", "req fcxgnz",    "req fcxgnz",    "-",         "opt", "-",   "-",   "-",   "BEGIN"),
    row(OPC_DOWLT, "DOWLT", "req fcxgnz",    "req fcxgnz",    "-",         "opt", "-",   "-",   "-",   "BEGIN"),
    row(OPC_DOWNE, "DOWNE", "req fcxgnz",    "req fcxgnz",    "-",         "opt", "-",   "-",   "-",   "BEGIN"),
    row(OPC_DSPLY, "DSPLY", "opt fcxnw",     "opt fcx",       "opt f DM",  "opt", "-",   "opt", "-",   "-"),
    row(OPC_DUMP,  "DUMP",  "opt fcxg",      "-",             "-",         "opt", "-",   "-",   "-",   "-"),
    row(OPC_ELSE,  "ELSE",  "-",             "-",             "-",         "-",   "-",   "-",   "-",   "NOLVL"),
    row(OPC_END,   "END",   "-",             "opt fn",        "-",         "opt", "-",   "-",   "-",   "END"),
    row(OPC_ENDCS, "ENDCS", "-",             "-",             "-",         "-",   "-",   "-",   "-",   "END"),
    row(OPC_ENDDO, "ENDDO", "-",             "opt fn",        "-",         "opt", "-",   "-",   "-",   "END"),
    row(OPC_ENDIF, "ENDIF", "-",             "-",             "-",         "-",   "-",   "-",   "-",   "END"),
    row(OPC_ENDSL, "ENDSL", "-",             "-",             "-",         "-",   "-",   "-",   "-",   "END"),
    row(OPC_ENDSR, "ENDSR", "opt T D",       "opt fc",        "-",         "-",   "-",   "-",   "-",   "END DECL"),
    row(OPC_EVAL,  "EVAL",  "-",             "-",             "-",         "-",   "-",   "-",   "-",   "LATER"),
    row(OPC_EXCPT, "EXCPT", "-",             "opt E",         "-",         "opt", "-",   "-",   "-",   "-"),
    row(OPC_EXFMT, "EXFMT", "-",             "req !R",        "-",         "opt", "-",   "opt", "-",   "-"),
    row(OPC_EXSR,  "EXSR",  "-",             "req S",         "-",         "opt", "-",   "-",   "-",   "-"),
    row(OPC_FEOD,  "FEOD",  "-",             "req !F",        "-",         "opt", "-",   "opt", "-",   "-"),
    row(OPC_FORCE, "FORCE", "-",             "req !F",        "-",         "opt", "-",   "-",   "-",   "-"),
    row(OPC_FREE,  "FREE",  "-",             "req fcx",       "-",         "opt", "-",   "opt", "-",   "-"),
    row(OPC_GOTO,  "GOTO",  "-",             "req T",         "-",         "opt", "-",   "-",   "-",   "-"),
    row(OPC_IF,    "IF",    "-",             "-",             "-",         "-",   "-",   "-",   "-",   "LATER"),
    row(OPC_IFEQ,  "IFEQ",  "req fcxgnz",    "req fcxgnz",    "-",         "opt", "-",   "-",   "-",   "BEGIN"),
    row(OPC_IFGE,  "IFGE",  "req fcxgnz",    "req fcxgnz",    "-",         "opt", "-",   "-",   "-",   "BEGIN"),
    row(OPC_IFGT,  "IFGT",  "req fcxgnz",    "req fcxgnz",    "-",         "opt", "-",   "-",   "-",   "BEGIN"),
    row(OPC_IFLE,  "IFLE",  "req fcxgnz",    "req fcxgnz",    "-",         "opt", "-",   "-",   "-",   "BEGIN"),
    row(OPC_IFLT,  "IFLT",  "req fcxgnz",    "req fcxgnz",    "-",         "opt", "-",   "-",   "-",   "BEGIN"),
    row(OPC_IFNE,  "IFNE",  "req fcxgnz",    "req fcxgnz",    "-",         "opt", "-",   "-",   "-",   "BEGIN"),
    row(OPC_IN,    "IN",    "opt w",         "req fw",        "-",         "opt", "-",   "opt", "-",   "-"),
    row(OPC_ITER,  "ITER",  "-",             "-",             "-",         "opt", "-",   "-",   "-",   "-"),
    row(OPC_KFLD,  "KFLD",  "-",             "-",             "req f DM",  "-",   "-",   "-",   "-",   "NOLVL DECL"),
    row(OPC_KLIST, "KLIST", "req K D",       "-",             "-",         "-",   "-",   "-",   "-",   "NOLVL DECL"),
    row(OPC_LEAVE, "LEAVE", "-",             "-",             "-",         "opt", "-",   "-",   "-",   "-"),
    row(OPC_LOKUP, "LOKUP", "req fcxgnz",    "req !f A",      "opt !f D",  "opt", "opt", "opt", "opt", "IND LOKUP"),
    row(OPC_MHHZO, "MHHZO", "-",             "req fcx A",     "req f DMA", "opt", "-",   "-",   "-",   "SHAPE"),
    row(OPC_MHLZO, "MHLZO", "-",             "req fcx A",     "req f DMA", "opt", "-",   "-",   "-",   "SHAPE"),
    row(OPC_MLHZO, "MLHZO", "-",             "req fcxn A",    "req f DMA", "opt", "-",   "-",   "-",   "SHAPE"),
    row(OPC_MLLZO, "MLLZO", "-",             "req fcxn A",    "req f DMA", "opt", "-",   "-",   "-",   "SHAPE"),
    row(OPC_MOVE,  "MOVE",  "-",             "req fcxgnz A",  "req f DMA", "opt", "opt", "opt", "opt", "SHAPE ARRIND P"),
    row(OPC_MOVEA, "MOVEA", "-",             "req fcxgnz A",  "req f DMA", "opt", "opt", "opt", "opt", "ARRIND P"),
    row(OPC_MOVEL, "MOVEL", "-",             "req fcxgnz A",  "req f DMA", "opt", "opt", "opt", "opt", "SHAPE ARRIND P"),
    row(OPC_MULT,  "MULT",  "opt fnz A",     "req fnz A",     "req f DMA", "opt", "opt", "opt", "opt", "H SHAPE ARRIND"),
    row(OPC_MVR,   "MVR",   "-",             "-",             "req f DM",  "opt", "opt", "opt", "opt", "-"),
    row(OPC_NEXT,  "NEXT",  "req fcx",       "req !F",        "-",         "opt", "-",   "opt", "-",   "-"),
    row(OPC_OCUR,  "OCUR",  "opt fn",        "req !f",        "opt f DM",  "opt", "-",   "opt", "-",   "-"),
    row(OPC_OPEN,  "OPEN",  "-",             "req !F",        "-",         "opt", "-",   "opt", "-",   "-"),
    row(OPC_OREQ,  "OREQ",  "req fcxgnz",    "req fcxgnz",    "-",         "-",   "-",   "-",   "-",   "ANDOR"),
    row(OPC_ORGE,  "ORGE",  "req fcxgnz",    "req fcxgnz",    "-",         "-",   "-",   "-",   "-",   "ANDOR"),
    row(OPC_ORGT,  "ORGT",  "req fcxgnz",    "req fcxgnz",    "-",         "-",   "-",   "-",   "-",   "ANDOR"),
    row(OPC_ORLE,  "ORLE",  "req fcxgnz",    "req fcxgnz",    "-",         "-",   "-",   "-",   "-",   "ANDOR"),
    row(OPC_ORLT,  "ORLT",  "req fcxgnz",    "req fcxgnz",    "-",         "-",   "-",   "-",   "-",   "ANDOR"),
    row(OPC_ORNE,  "ORNE",  "req fcxgnz",    "req fcxgnz",    "-",         "-",   "-",   "-",   "-",   "ANDOR"),
    row(OPC_OTHER, "OTHER", "-",             "-",             "-",         "-",   "-",   "-",   "-",   "NOLVL"),
    row(OPC_OUT,   "OUT",   "opt w",         "req fw",        "-",         "opt", "-",   "opt", "-",   "-"),
    row(OPC_PARM,  "PARM",  "opt f MA",      "opt fcxgnz A",  "req f DMA", "-",   "-",   "-",   "-",   "NOLVL DECL SHAPE"),
    row(OPC_PARMV, "PARMV", "-",             "req fn",        "-",         "-",   "-",   "-",   "-",   "NOLVL DECL"),
    row(OPC_PLIST, "PLIST", "req P D",       "-",             "-",         "-",   "-",   "-",   "-",   "NOLVL DECL"),
    row(OPC_POST,  "POST",  "opt fcxgnz",    "opt !F",        "opt f",     "opt", "-",   "opt", "-",   "-"),
    row(OPC_READ,  "READ",  "-",             "req !FR",       "opt f DM",  "opt", "-",   "opt", "req", "N"),
    row(OPC_READC, "READC", "-",             "req !R",        "-",         "opt", "-",   "opt", "req", "-"),
    row(OPC_READE, "READE", "opt fKcxgnz",   "req !FR",       "opt f DM",  "opt", "-",   "opt", "req", "N"),
    row(OPC_READP, "READP", "-",             "req !FR",       "opt f DM",  "opt", "-",   "opt", "req", "N"),
    row(OPC_REDPE, "REDPE", "opt fKcxgnz",   "req !FR",       "opt f DM",  "opt", "-",   "opt", "req", "N"),
    row(OPC_REL,   "REL",   "req fcx",       "req !F",        "-",         "opt", "-",   "opt", "-",   "-"),
    row(OPC_RESET, "RESET", "opt w",         "req Rf MA",     "-",         "opt", "-",   "opt", "-",   "-"),
    row(OPC_RETRN, "RETRN", "-",             "-",             "-",         "opt", "-",   "-",   "-",   "-"),
    row(OPC_ROLBK, "ROLBK", "-",             "-",             "-",         "opt", "-",   "opt", "-",   "-"),
    row(OPC_SCAN,  "SCAN",  "req fcxg :n",   "req fcxg :n",   "opt f DMA", "opt", "-",   "opt", "opt", "-"),
    row(OPC_SELEC, "SELEC", "-",             "-",             "-",         "opt", "-",   "-",   "-",   "BEGIN"),
    row(OPC_SETGT, "SETGT", "req fKcxgnz",   "req !FR",       "-",         "opt", "opt", "opt", "-",   "-"),
    row(OPC_SETLL, "SETLL", "req fKcxgnz",   "req !FR",       "-",         "opt", "opt", "opt", "opt", "-"),
    row(OPC_SETOF, "SETOF", "-",             "-",             "-",         "opt", "opt", "opt", "opt", "IND"),
    row(OPC_SETON, "SETON", "-",             "-",             "-",         "opt", "opt", "opt", "opt", "IND"),
    row(OPC_SHTDN, "SHTDN", "-",             "-",             "-",         "opt", "req", "-",   "-",   "-"),
    row(OPC_SORTA, "SORTA", "-",             "req !f AW",     "-",         "opt", "-",   "-",   "-",   "-"),
    row(OPC_SQRT,  "SQRT",  "-",             "req fnz A",     "req f DMA", "opt", "-",   "-",   "-",   "H SHAPE ARRIND"),
    row(OPC_SUB,   "SUB",   "opt fnz A",     "req fnz A",     "req f DMA", "opt", "opt", "opt", "opt", "H SHAPE ARRIND"),
    row(OPC_SUBST, "SUBST", "opt fn",        "req fcxg :n",   "req f DM",  "opt", "-",   "opt", "-",   "P"),
    row(OPC_TAG,   "TAG",   "req T D",       "-",             "-",         "-",   "-",   "-",   "-",   "NOLVL"),
    row(OPC_TESTB, "TESTB", "-",             "req fcx",       "req f DM",  "opt", "opt", "opt", "opt", "IND"),
    row(OPC_TESTN, "TESTN", "-",             "-",             "req f D",   "opt", "opt", "opt", "opt", "IND"),
    row(OPC_TESTZ, "TESTZ", "-",             "-",             "req f D",   "opt", "opt", "opt", "opt", "IND"),
    row(OPC_TIME,  "TIME",  "-",             "-",             "req f DM",  "opt", "-",   "-",   "-",   "-"),
    row(OPC_UNLCK, "UNLCK", "-",             "req Ffw",       "-",         "opt", "-",   "opt", "-",   "-"),
    row(OPC_UPDAT, "UPDAT", "-",             "req !FR",       "opt f",     "opt", "-",   "opt", "-",   "-"),
    row(OPC_WHEQ,  "WHEQ",  "req fcxgnz",    "req fcxgnz",    "-",         "-",   "-",   "-",   "-",   "NOLVL"),
    row(OPC_WHGE,  "WHGE",  "req fcxgnz",    "req fcxgnz",    "-",         "-",   "-",   "-",   "-",   "NOLVL"),
    row(OPC_WHGT,  "WHGT",  "req fcxgnz",    "req fcxgnz",    "-",         "-",   "-",   "-",   "-",   "NOLVL"),
    row(OPC_WHLE,  "WHLE",  "req fcxgnz",    "req fcxgnz",    "-",         "-",   "-",   "-",   "-",   "NOLVL"),
    row(OPC_WHLT,  "WHLT",  "req fcxgnz",    "req fcxgnz",    "-",         "-",   "-",   "-",   "-",   "NOLVL"),
    row(OPC_WHNE,  "WHNE",  "req fcxgnz",    "req fcxgnz",    "-",         "-",   "-",   "-",   "-",   "NOLVL"),
    row(OPC_WRITE, "WRITE", "-",             "req !FR",       "opt f",     "opt", "-",   "opt", "opt", "-"),
    row(OPC_XFOOT, "XFOOT", "-",             "req !f AW",     "req f DM",  "opt", "opt", "opt", "opt", "H"),
    row(OPC_XLATE, "XLATE", "req fcxg :c",   "req fcxg :n",   "req f DM",  "opt", "-",   "opt", "-",   "P"),
    row(OPC_Z_ADD, "Z-ADD", "-",             "req fnz A",     "req f DMA", "opt", "opt", "opt", "opt", "H SHAPE ARRIND"),
    row(OPC_Z_SUB, "Z-SUB", "-",             "req fnz A",     "req f DMA", "opt", "opt", "opt", "opt", "H SHAPE ARRIND"),
    row(OPC_DEFN_LIKE, "defn", "req w",      "req f A",       "req f D",   "-",   "-",   "-",   "-",   "NOLVL DECL"),
};
// clang-format on

static_assert(std::size(rows) == op_table_size);

constexpr bool rows_in_code_order() {
    for (int i = 0; i < op_table_size; ++i)
        if (rows[i].code != i) return false;
    return true;
}
static_assert(rows_in_code_order(), "every row stands at the index of its code");

constexpr bool names_in_byte_order() {
    for (int i = 1; i < op_searchable_count; ++i) {
        std::string_view a = rows[i - 1].entry.code(), b = rows[i].entry.code();
        for (int k = 0; k < 5; ++k) {
            unsigned char x = static_cast<unsigned char>(a[static_cast<std::size_t>(k)]);
            unsigned char y = static_cast<unsigned char>(b[static_cast<std::size_t>(k)]);
            if (x < y) break;
            if (x > y || k == 4) return false;
        }
    }
    return true;
}
static_assert(names_in_byte_order(), "the searchable names ascend in byte order");

constexpr std::array<op_entry, op_table_size> make_table() {
    std::array<op_entry, op_table_size> t{};
    for (int i = 0; i < op_table_size; ++i) t[static_cast<std::size_t>(i)] = rows[i].entry;
    return t;
}

constexpr std::array<op_entry, op_table_size> table = make_table();

// The five name bytes as one number that orders as the bytes do.
constexpr uint64_t name_number(const char* name) {
    uint64_t v = 0;
    for (std::size_t k = 0; k < 5; ++k) v = v << 8 | static_cast<unsigned char>(name[k]);
    return v;
}

constexpr std::array<uint64_t, op_table_size> make_numbers() {
    std::array<uint64_t, op_table_size> n{};
    for (int i = 0; i < op_table_size; ++i) n[static_cast<std::size_t>(i)] = name_number(table[static_cast<std::size_t>(i)].name);
    return n;
}

constexpr std::array<uint64_t, op_table_size> name_numbers = make_numbers();

}  // namespace

const op_entry& op_entry_at(int index) {
    if (index < 0 || index >= op_table_size) return table[OPC_INVALID];
    return table[static_cast<std::size_t>(index)];
}

op_found op_lookup(std::string_view field) {
    char key[5] = {' ', ' ', ' ', ' ', ' '};
    for (std::size_t k = 0; k < 5 && k < field.size(); ++k) key[k] = field[k];
    std::string_view k5(key, 5);
    const uint64_t wanted = name_number(key);
    op_found found;
    int low = 0, high = op_searchable_count - 1;
    while (low <= high) {
        int mid = (low + high) / 2;
        uint64_t here = name_numbers[static_cast<std::size_t>(mid)];
        if (here == wanted) {
            found.index = table[static_cast<std::size_t>(mid)].has(OPF_LATER_LEVEL) ? OPC_INVALID : mid;
            return found;
        }
        if (wanted < here)
            high = mid - 1;
        else
            low = mid + 1;
    }
    if (k5.substr(0, 3) == "END") {
        found.index = OPC_END;
        found.end_suffix = true;
    } else {
        found.index = OPC_INVALID;
    }
    return found;
}

}  // namespace zelt
