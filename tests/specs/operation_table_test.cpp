// The operation table: the lookup by bisection, the END suffix, the codes
// of a later language level, and the rules of the rows, one case per rule
// that differs.
#include "specs/operation_table.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zelt {
namespace {

constexpr uint32_t k(std::initializer_list<entry_kind> kinds) {
    uint32_t bits = 0;
    for (entry_kind kind : kinds) bits |= kind_bit(kind);
    return bits;
}

constexpr uint32_t compare_kinds =
    k({EK_FIELD, EK_CHAR_LITERAL, EK_HEX_LITERAL, EK_DBCS_LITERAL, EK_NUMERIC_LITERAL, EK_FIGURATIVE});
constexpr uint16_t REQ = OPR_REQUIRED | OPR_ALLOWED;
constexpr uint16_t OPT = OPR_ALLOWED;

TEST(OperationTable, Lookup) {
    struct {
        const char* field;
        int index;
        bool suffix;
    } cases[] = {
        {"ENDIF", OPC_ENDIF, false},
        {"ENDXX", OPC_END, true},
        {"END  ", OPC_END, false},
        {"END", OPC_END, false},  // a short field is blank padded
        {"EN   ", OPC_INVALID, false},
        {"IF   ", OPC_INVALID, false},
        {"EVAL ", OPC_INVALID, false},
        {"DOU  ", OPC_INVALID, false},
        {"DOW  ", OPC_INVALID, false},
        {"DATTR", OPC_INVALID, false},
        {"Z-ADD", OPC_Z_ADD, false},
        {"Z-SUB", OPC_Z_SUB, false},
        {"XLATE", OPC_XLATE, false},
        {"ACQ  ", OPC_ACQ, false},
        {"REDPE", OPC_REDPE, false},
        {"READP", OPC_READP, false},
        {"CAB  ", OPC_CAB, false},
        {"CABEQ", OPC_CABEQ, false},
        {"     ", OPC_BLANK, false},
        {"add  ", OPC_INVALID, false},
        {"defn ", OPC_INVALID, false},
        {"DEFN ", OPC_DEFN, false},
        {" ADD ", OPC_INVALID, false},
        {"ZZZZZ", OPC_INVALID, false},
        {"!!!!!", OPC_INVALID, false},
    };
    for (const auto& c : cases) {
        op_found f = op_lookup(c.field);
        EXPECT_EQ(f.index, c.index) << "'" << c.field << "'";
        EXPECT_EQ(f.end_suffix, c.suffix) << "'" << c.field << "'";
    }
}

TEST(OperationTable, EveryCodeIsFoundAtItsOwnIndex) {
    int searchable = 0;
    for (int i = 0; i < op_searchable_count; ++i) {
        const op_entry& e = op_entry_at(i);
        if (i == OPC_INVALID || e.has(OPF_LATER_LEVEL)) continue;
        EXPECT_EQ(op_lookup(e.code()).index, i) << e.text();
        ++searchable;
    }
    EXPECT_EQ(searchable, 142);  // 148 less the invalid entry and the five of a later level
    EXPECT_EQ(op_entry_at(OPC_DEFN_LIKE).text(), "defn");
    EXPECT_EQ(op_entry_at(op_table_size).text(), op_entry_at(OPC_INVALID).text());
    EXPECT_EQ(op_entry_at(-1).code(), "    A");
}

// One row per kind of rule the table holds.
struct row_case {
    int op;
    uint16_t f1_rule;
    uint32_t f1_kinds;
    uint16_t f2_rule;
    uint32_t f2_kinds;
    uint16_t result_rule;
    uint32_t result_kinds;
    uint8_t cond, hi, lo, eq;
    uint32_t flags;
};

void PrintTo(const row_case& c, std::ostream* os) { *os << op_entry_at(c.op).text(); }

class operation_rows : public ::testing::TestWithParam<row_case> {};

TEST_P(operation_rows, hold_their_rules) {
    const row_case& c = GetParam();
    const op_entry& e = op_entry_at(c.op);
    EXPECT_EQ(e.factor1_rule, c.f1_rule);
    EXPECT_EQ(e.factor1_kinds, c.f1_kinds);
    EXPECT_EQ(e.factor2_rule, c.f2_rule);
    EXPECT_EQ(e.factor2_kinds, c.f2_kinds);
    EXPECT_EQ(e.result_rule, c.result_rule);
    EXPECT_EQ(e.result_kinds, c.result_kinds);
    EXPECT_EQ(e.cond_rule, c.cond);
    EXPECT_EQ(e.hi_rule, c.hi);
    EXPECT_EQ(e.lo_rule, c.lo);
    EXPECT_EQ(e.eq_rule, c.eq);
    EXPECT_EQ(e.flags, c.flags);
}

constexpr uint8_t C = COND_ALLOWED, A = IND_ALLOWED, R = IND_REQUIRED, N = IND_NOT_ALLOWED;
constexpr uint32_t fnz = k({EK_FIELD, EK_NUMERIC_LITERAL, EK_FIGURATIVE});
constexpr uint32_t fcxg = k({EK_FIELD, EK_CHAR_LITERAL, EK_HEX_LITERAL, EK_DBCS_LITERAL});
constexpr uint32_t key = k({EK_FIELD, EK_KLIST, EK_CHAR_LITERAL, EK_HEX_LITERAL, EK_DBCS_LITERAL,
                            EK_NUMERIC_LITERAL, EK_FIGURATIVE});
constexpr uint32_t any_kind = 0xFFFE & ~(uint32_t{1} << 0) & ((uint32_t{1} << 16) - 1);

INSTANTIATE_TEST_SUITE_P(
    rules, operation_rows,
    ::testing::Values(
        // the blank code: only conditioning indicators
        row_case{OPC_BLANK, 0, 0, 0, 0, 0, 0, C, N, N, N, 0},
        // arithmetic with whole arrays, half adjust and the array shape
        row_case{OPC_ADD, OPT | OPR_WHOLE_ARRAY, fnz, REQ | OPR_WHOLE_ARRAY, fnz,
                 REQ | OPR_DEFINES | OPR_MODIFIES | OPR_WHOLE_ARRAY, k({EK_FIELD}), C, A, A, A,
                 OPF_HALF_ADJUST | OPF_ARRAY_SHAPE | OPF_ARRAY_RESULT_NO_IND},
        // a comparison continued from the line before
        row_case{OPC_ANDEQ, REQ, compare_kinds, REQ, compare_kinds, 0, 0, 0, N, N, N, OPF_AND_OR},
        // a label defined in factor 1, allowed outside subroutines
        row_case{OPC_BEGSR, REQ | OPR_DEFINES, k({EK_SUBROUTINE}), 0, 0, 0, 0, 0, N, N, N,
                 OPF_GROUP_BEGIN | OPF_DECLARATIVE},
        // both factors optional but together
        row_case{OPC_CAB, REQ, compare_kinds, REQ, compare_kinds, OPT, k({EK_TAG}), C, A, A, A,
                 OPF_FACTOR_PAIR | OPF_BRANCH},
        row_case{OPC_CAS, OPT, compare_kinds, OPT, compare_kinds, REQ, k({EK_SUBROUTINE}), C, A, A, A,
                 OPF_FACTOR_PAIR | OPF_CASE | OPF_CASE_BLANK},
        // a colon form with a numeric second operand, and padding
        row_case{OPC_CAT, OPT, fcxg, REQ | OPR_COLON_NUMERIC, fcxg, REQ | OPR_DEFINES | OPR_MODIFIES, k({EK_FIELD}),
                 C, N, N, N, OPF_PAD},
        // a file operation: HI required, a declared file or format, no lock
        row_case{OPC_CHAIN, REQ, key, REQ, OPK_DECLARED | k({EK_FILE, EK_RECORD}), OPT | OPR_DEFINES | OPR_MODIFIES,
                 k({EK_FIELD}), C, R, A, N, OPF_NO_LOCK},
        // needs a resulting indicator
        row_case{OPC_COMP, REQ, compare_kinds, REQ, compare_kinds, 0, 0, C, A, A, A, OPF_NEEDS_INDICATOR},
        // DEFN: any kind and special words in factor 1
        row_case{OPC_DEFN, REQ, any_kind | k({EK_SPECIAL_WORD}), OPT | OPR_DEFINES, k({EK_SPECIAL_WORD}),
                 REQ | OPR_DEFINES, k({EK_FIELD}), 0, N, N, N, OPF_NO_LEVEL | OPF_DECLARATIVE},
        row_case{OPC_DEFN_LIKE, REQ, k({EK_SPECIAL_WORD}), REQ | OPR_WHOLE_ARRAY, k({EK_FIELD}), REQ | OPR_DEFINES,
                 k({EK_FIELD}), 0, N, N, N, OPF_NO_LEVEL | OPF_DECLARATIVE},
        row_case{OPC_DO, OPT, fnz, OPT, fnz, OPT | OPR_DEFINES | OPR_MODIFIES, k({EK_FIELD}), C, N, N, N,
                 OPF_GROUP_BEGIN},
        row_case{OPC_ELSE, 0, 0, 0, 0, 0, 0, 0, N, N, N, OPF_NO_LEVEL},
        row_case{OPC_END, 0, 0, OPT, k({EK_FIELD, EK_NUMERIC_LITERAL}), 0, 0, C, N, N, N, OPF_GROUP_END},
        row_case{OPC_ENDSR, OPT | OPR_DEFINES, k({EK_TAG}), OPT, k({EK_FIELD, EK_CHAR_LITERAL}), 0, 0, 0, N, N, N,
                 OPF_GROUP_END | OPF_DECLARATIVE},
        row_case{OPC_KLIST, REQ | OPR_DEFINES, k({EK_KLIST}), 0, 0, 0, 0, 0, N, N, N,
                 OPF_NO_LEVEL | OPF_DECLARATIVE},
        // declared operands, the search result defined here, HI and LO not together
        row_case{OPC_LOKUP, REQ, compare_kinds, REQ | OPR_WHOLE_ARRAY, OPK_DECLARED | k({EK_FIELD}),
                 OPT | OPR_DEFINES, OPK_DECLARED | k({EK_FIELD}), C, A, A, A, OPF_NEEDS_INDICATOR | OPF_LOOKUP},
        row_case{OPC_MOVEA, 0, 0, REQ | OPR_WHOLE_ARRAY, compare_kinds,
                 REQ | OPR_DEFINES | OPR_MODIFIES | OPR_WHOLE_ARRAY, k({EK_FIELD}), C, A, A, A,
                 OPF_ARRAY_RESULT_NO_IND | OPF_PAD},
        row_case{OPC_PARM, OPT | OPR_MODIFIES | OPR_WHOLE_ARRAY, k({EK_FIELD}), OPT | OPR_WHOLE_ARRAY, compare_kinds,
                 REQ | OPR_DEFINES | OPR_MODIFIES | OPR_WHOLE_ARRAY, k({EK_FIELD}), 0, N, N, N,
                 OPF_NO_LEVEL | OPF_DECLARATIVE | OPF_ARRAY_SHAPE},
        // the end-of-file indicator is required
        row_case{OPC_READ, 0, 0, REQ, OPK_DECLARED | k({EK_FILE, EK_RECORD}), OPT | OPR_DEFINES | OPR_MODIFIES,
                 k({EK_FIELD}), C, N, A, R, OPF_NO_LOCK},
        // the colon form in factor 1 as well
        row_case{OPC_SCAN, REQ | OPR_COLON_NUMERIC, fcxg, REQ | OPR_COLON_NUMERIC, fcxg,
                 OPT | OPR_DEFINES | OPR_MODIFIES | OPR_WHOLE_ARRAY, k({EK_FIELD}), C, N, A, A, 0},
        row_case{OPC_SHTDN, 0, 0, 0, 0, 0, 0, C, R, N, N, 0},
        // a whole array only, never an index
        row_case{OPC_SORTA, 0, 0, REQ | OPR_WHOLE_ARRAY | OPR_NO_INDEX, OPK_DECLARED | k({EK_FIELD}), 0, 0, C, N, N,
                 N, 0},
        row_case{OPC_UNLCK, 0, 0, REQ, k({EK_FILE, EK_FIELD, EK_SPECIAL_WORD}), 0, 0, C, N, A, N, 0},
        row_case{OPC_WHEQ, REQ, compare_kinds, REQ, compare_kinds, 0, 0, 0, N, N, N, OPF_NO_LEVEL},
        // the from:to form of factor 1
        row_case{OPC_XLATE, REQ | OPR_COLON_OPERAND, fcxg, REQ | OPR_COLON_NUMERIC, fcxg,
                 REQ | OPR_DEFINES | OPR_MODIFIES, k({EK_FIELD}), C, N, A, N, OPF_PAD},
        row_case{OPC_Z_SUB, 0, 0, REQ | OPR_WHOLE_ARRAY, fnz, REQ | OPR_DEFINES | OPR_MODIFIES | OPR_WHOLE_ARRAY,
                 k({EK_FIELD}), C, A, A, A, OPF_HALF_ADJUST | OPF_ARRAY_SHAPE | OPF_ARRAY_RESULT_NO_IND}));

TEST(OperationTable, RulesAcrossTheTable) {
    for (int i = 0; i < op_table_size; ++i) {
        const op_entry& e = op_entry_at(i);
        SCOPED_TRACE(std::string(e.text()));
        // No operation requires the LO indicator.
        EXPECT_NE(e.lo_rule, IND_REQUIRED);
        // A required or otherwise ruled operand is always an allowed one.
        for (uint16_t rule : {e.factor1_rule, e.factor2_rule, e.result_rule}) {
            if (rule != 0) {
                EXPECT_NE(rule & OPR_ALLOWED, 0);
            }
        }
    }
    // The operations that need an indicator.
    int needing = 0;
    for (int i = 0; i < op_table_size; ++i)
        if (op_entry_at(i).has(OPF_NEEDS_INDICATOR)) ++needing;
    EXPECT_EQ(needing, 7);  // COMP, SETON, SETOF, TESTB, TESTN, TESTZ, LOKUP
    for (int op : {OPC_READ, OPC_READC, OPC_READE, OPC_READP, OPC_REDPE})
        EXPECT_EQ(op_entry_at(op).eq_rule, IND_REQUIRED) << op_entry_at(op).text();
    for (int op : {OPC_CHAIN, OPC_SHTDN}) EXPECT_EQ(op_entry_at(op).hi_rule, IND_REQUIRED);
}

}  // namespace
}  // namespace zelt
