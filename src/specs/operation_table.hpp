// The operation table: every rule of a calculation statement that depends
// only on its operation code (columns 28-32). One constant entry per code,
// sorted by name so that a statement's code is found by bisection; the
// index of an entry is the operation's internal code, which the
// calculation records of stream 2 carry.
#pragma once

#include <cstdint>
#include <string_view>

#include "dictionary/dictionary_entries.hpp"

namespace zelt {

// Operand rule bits (one word per operand). A rule of 0 forbids the operand.
enum : uint16_t {
    OPR_REQUIRED = 0x001,       // must not be blank
    OPR_ALLOWED = 0x002,        // may hold an entry
    OPR_NO_INDEX = 0x010,       // must name a whole array; no index
    OPR_WHOLE_ARRAY = 0x020,    // an array may be named without an index
    OPR_DEFINES = 0x040,        // the operation defines the name (label, or result field with a length)
    OPR_MODIFIES = 0x080,       // the operation changes the operand
    OPR_COLON_NUMERIC = 0x100,  // "a:b", b numeric
    OPR_COLON_OPERAND = 0x200,  // "a:b", b of the operand's own kinds (factor 1)
};

// Kind sets: bit k for entry kind k (kind_bit); bit 0 asks for an entry
// that is defined already when the statement is scanned.
inline constexpr uint32_t OPK_DECLARED = 0x1;

// Operation flags.
enum : uint32_t {
    OPF_HALF_ADJUST = 0x00001,          // "H" in column 53
    OPF_NO_LEVEL = 0x00002,             // needs no control level in total calculations
    OPF_NEEDS_INDICATOR = 0x00004,      // at least one valid resulting indicator
    OPF_FACTOR_PAIR = 0x00008,          // factor 1 and factor 2 optional, but together
    OPF_AND_OR = 0x00010,               // ANDxx, ORxx
    OPF_GROUP_BEGIN = 0x00020,          // begins a structured group or a subroutine
    OPF_GROUP_END = 0x00040,            // ends one
    OPF_LOOKUP = 0x00080,               // LOKUP: not both HI and LO
    OPF_CASE = 0x00100,                 // CASxx
    OPF_DECLARATIVE = 0x00400,          // allowed outside BEGSR/ENDSR in the subroutine section
    OPF_BRANCH = 0x00800,               // CABxx: a label or a resulting indicator
    OPF_CASE_BLANK = 0x01000,           // CAS: resulting indicators need both factors
    OPF_ARRAY_SHAPE = 0x02000,          // whole-array operands agree with the result
    OPF_ARRAY_RESULT_NO_IND = 0x04000,  // no resulting indicators with a whole-array result
    OPF_NO_LOCK = 0x20000,              // "N" in column 53
    OPF_PAD = 0x40000,                  // "P" in column 53
    OPF_LATER_LEVEL = 0x80000,          // a code of a later language level: refused by the lookup
};

// Resulting-indicator and conditioning rules.
enum : uint8_t { IND_NOT_ALLOWED = 0, IND_ALLOWED = 2, IND_REQUIRED = 3 };
inline constexpr uint8_t COND_ALLOWED = 2;

struct op_entry {
    char name[6];  // five characters, blank padded, NUL terminated
    uint16_t factor1_rule;
    uint32_t factor1_kinds;
    uint16_t factor2_rule;
    uint32_t factor2_kinds;
    uint16_t result_rule;
    uint32_t result_kinds;
    uint8_t cond_rule;
    uint8_t hi_rule;
    uint8_t lo_rule;
    uint8_t eq_rule;
    uint32_t flags;

    constexpr std::string_view code() const { return std::string_view(name, 5); }
    // The name without its trailing blanks ("ADD", "Z-ADD").
    constexpr std::string_view text() const {
        std::string_view s(name, 5);
        while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
        return s;
    }
    constexpr bool has(uint32_t flag) const { return (flags & flag) != 0; }
};

// The internal codes: the index of each entry. The searchable part holds
// the blank code, the invalid code and every operation name in byte order;
// `defn` (DEFN with *LIKE in factor 1) follows it.
enum op_code : uint16_t {
    OPC_BLANK, OPC_INVALID,
    OPC_ACQ, OPC_ADD, OPC_ANDEQ, OPC_ANDGE, OPC_ANDGT, OPC_ANDLE, OPC_ANDLT, OPC_ANDNE, OPC_BEGSR, OPC_BITOF,
    OPC_BITON, OPC_CAB, OPC_CABEQ, OPC_CABGE, OPC_CABGT, OPC_CABLE, OPC_CABLT, OPC_CABNE, OPC_CALL, OPC_CAS,
    OPC_CASEQ, OPC_CASGE, OPC_CASGT, OPC_CASLE, OPC_CASLT, OPC_CASNE, OPC_CAT, OPC_CHAIN, OPC_CHECK, OPC_CHEKR,
    OPC_CLEAR, OPC_CLOSE, OPC_COMIT, OPC_COMP, OPC_DATTR, OPC_DEBUG, OPC_DEFN, OPC_DELET, OPC_DIV, OPC_DO,
    OPC_DOU, OPC_DOUEQ, OPC_DOUGE, OPC_DOUGT, OPC_DOULE, OPC_DOULT, OPC_DOUNE, OPC_DOW, OPC_DOWEQ, OPC_DOWGE,
    OPC_DOWGT, OPC_DOWLE, OPC_DOWLT, OPC_DOWNE, OPC_DSPLY, OPC_DUMP, OPC_ELSE, OPC_END, OPC_ENDCS, OPC_ENDDO,
    OPC_ENDIF, OPC_ENDSL, OPC_ENDSR, OPC_EVAL, OPC_EXCPT, OPC_EXFMT, OPC_EXSR, OPC_FEOD, OPC_FORCE, OPC_FREE,
    OPC_GOTO, OPC_IF, OPC_IFEQ, OPC_IFGE, OPC_IFGT, OPC_IFLE, OPC_IFLT, OPC_IFNE, OPC_IN, OPC_ITER, OPC_KFLD,
    OPC_KLIST, OPC_LEAVE, OPC_LOKUP, OPC_MHHZO, OPC_MHLZO, OPC_MLHZO, OPC_MLLZO, OPC_MOVE, OPC_MOVEA, OPC_MOVEL,
    OPC_MULT, OPC_MVR, OPC_NEXT, OPC_OCUR, OPC_OPEN, OPC_OREQ, OPC_ORGE, OPC_ORGT, OPC_ORLE, OPC_ORLT, OPC_ORNE,
    OPC_OTHER, OPC_OUT, OPC_PARM, OPC_PARMV, OPC_PLIST, OPC_POST, OPC_READ, OPC_READC, OPC_READE, OPC_READP,
    OPC_REDPE, OPC_REL, OPC_RESET, OPC_RETRN, OPC_ROLBK, OPC_SCAN, OPC_SELEC, OPC_SETGT, OPC_SETLL, OPC_SETOF,
    OPC_SETON, OPC_SHTDN, OPC_SORTA, OPC_SQRT, OPC_SUB, OPC_SUBST, OPC_TAG, OPC_TESTB, OPC_TESTN, OPC_TESTZ,
    OPC_TIME, OPC_UNLCK, OPC_UPDAT, OPC_WHEQ, OPC_WHGE, OPC_WHGT, OPC_WHLE, OPC_WHLT, OPC_WHNE, OPC_WRITE,
    OPC_XFOOT, OPC_XLATE, OPC_Z_ADD, OPC_Z_SUB,
    OPC_DEFN_LIKE,  // `defn`
};

inline constexpr int op_searchable_count = 148;
inline constexpr int op_table_size = op_searchable_count + 1;

// The entry of an internal code (any index below op_table_size; the
// invalid entry for anything else).
const op_entry& op_entry_at(int index);

struct op_found {
    int index = OPC_INVALID;
    bool end_suffix = false;  // an unknown ENDxx taken as END
};

// Looks up the five characters of the operation field. A code of a later
// language level is invalid; an unknown code starting "END" is END with
// the END-suffix flag; a blank field is the blank entry.
op_found op_lookup(std::string_view field);

// Groups of codes the checks ask about.
constexpr bool op_in(int op, int first, int last) { return op >= first && op <= last; }
constexpr bool op_is_and_or(int op) { return op_in(op, OPC_ANDEQ, OPC_ANDNE) || op_in(op, OPC_OREQ, OPC_ORNE); }
constexpr bool op_is_if(int op) { return op_in(op, OPC_IFEQ, OPC_IFNE); }
constexpr bool op_is_dou(int op) { return op_in(op, OPC_DOUEQ, OPC_DOUNE); }
constexpr bool op_is_dow(int op) { return op_in(op, OPC_DOWEQ, OPC_DOWNE); }
constexpr bool op_is_do_group(int op) { return op == OPC_DO || op_is_dou(op) || op_is_dow(op); }
constexpr bool op_is_cas(int op) { return op_in(op, OPC_CAS, OPC_CASNE); }
constexpr bool op_is_cab(int op) { return op_in(op, OPC_CAB, OPC_CABNE); }
constexpr bool op_is_when(int op) { return op_in(op, OPC_WHEQ, OPC_WHNE); }
// The operations that read a record (they may set the level indicators).
constexpr bool op_is_input(int op) {
    return op == OPC_CHAIN || op == OPC_EXFMT || op == OPC_READ || op == OPC_READC || op == OPC_READE ||
           op == OPC_READP || op == OPC_REDPE;
}

}  // namespace zelt
