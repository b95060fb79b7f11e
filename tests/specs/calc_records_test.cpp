// What the calculation phase leaves for the later passes: the records of
// stream 2, the used-operation bits of the files, the parameter and key
// lists, the fields it defines (also by *LIKE DEFN, when the model comes
// later) and the data areas; and how a run ends when definitions nest too
// deep.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "specs/calc_phase_support.hpp"
#include "specs/calc_scanner.hpp"
#include "specs/operation_table.hpp"

namespace zelt {
namespace {

using test::c_fields;

std::string C(const c_fields& f) { return test::cspec(f); }

const calc_operation_item& op_of(const calc_record& r) {
    for (const calc_item& i : r.items)
        if (const auto* op = std::get_if<calc_operation_item>(&i)) return *op;
    static calc_operation_item none;
    ADD_FAILURE() << "record of statement " << r.stmt << " has no operation item";
    return none;
}

std::vector<std::string> operand_names(const calc_record& r) {
    std::vector<std::string> out;
    for (const calc_item& i : r.items)
        if (const auto* o = std::get_if<calc_operand_item>(&i)) out.emplace_back(o->entry->text());
    return out;
}

TEST(CalcRecords, OneStatementInTheOrderOfItsChecks) {
    test::calc_phase run;
    ASSERT_EQ(run.run({C({.cond = "N01 02", .f1 = "A", .op = "ADD", .f2 = "B", .result = "C", .len = "7", .dec = "2",
                          .ext = "H", .hi = "10", .eq = "12"})}),
              0);
    std::vector<calc_record> records = run.records();
    ASSERT_EQ(records.size(), 1u);
    const calc_record& r = records[0];
    EXPECT_EQ(r.stmt, 1u);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.section, CDETAIL);
    EXPECT_EQ(r.level, 0);
    ASSERT_EQ(r.items.size(), 7u);
    const auto& n01 = std::get<calc_condition_item>(r.items[0]);
    EXPECT_TRUE(n01.negated);
    EXPECT_EQ(n01.row, 1);
    EXPECT_EQ(std::get<calc_condition_item>(r.items[1]).row, 2);
    const auto& op = std::get<calc_operation_item>(r.items[2]);
    EXPECT_EQ(op.op, OPC_ADD);
    EXPECT_EQ(op.presence, CP_FACTOR1 | CP_FACTOR2 | CP_RESULT | CP_RESULTING_INDICATORS | CP_EXTENDER);
    EXPECT_EQ(op.errors, CE_RESULT_DEFINED_HERE);
    EXPECT_EQ(operand_names(r), (std::vector<std::string>{"A", "B", "C"}));
    const auto& ind = std::get<calc_resulting_item>(r.items[6]);
    EXPECT_EQ(ind.hi, 10);
    EXPECT_EQ(ind.lo, 0);
    EXPECT_EQ(ind.eq, 12);
    dict_entry* c = run.entry("C");
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->defined);
    EXPECT_EQ(c->field().dtatype, DT_NUMERIC);
    EXPECT_EQ(c->field().leng, 7);
    EXPECT_EQ(c->field().decd, 2);
    EXPECT_EQ(c->field().byteleng, 4);
}

TEST(CalcRecords, ErrorsAndImplicitEnds) {
    test::calc_phase run;
    ASSERT_EQ(run.run({C({.op = "MOVE", .f2 = "*IN,0", .result = "X", .len = "1"}),  // index error
                       C({.f1 = "A", .op = "CASEQ", .f2 = "B", .result = "SUB1"}),
                       C({.op = "SETON", .hi = "10"}),  // ends the case group first
                       C({.op = "XYZZY"}),              // no record
                       C({.f1 = "A", .op = "IFEQ", .f2 = "B"})}),
              0);
    std::vector<calc_record> r = run.records();
    ASSERT_EQ(r.size(), 6u);
    EXPECT_EQ(r[0].error, 1);
    EXPECT_EQ(op_of(r[0]).errors & CE_FACTOR2_INDEX, CE_FACTOR2_INDEX);
    EXPECT_EQ(op_of(r[1]).op, OPC_CASEQ);
    EXPECT_EQ(op_of(r[2]).op, OPC_END);  // the END assumed before SETON
    EXPECT_EQ(r[2].stmt, 3u);
    EXPECT_EQ(op_of(r[3]).op, OPC_SETON);
    EXPECT_EQ(op_of(r[4]).op, OPC_IFEQ);
    EXPECT_EQ(op_of(r[5]).op, OPC_END);  // closed at the end of the phase
    EXPECT_EQ(r[5].stmt, 5u);
}

TEST(CalcRecords, TotalLevelsGoOnFromStatementToStatement) {
    test::calc_phase run;
    ASSERT_EQ(run.run({C({.op = "SETON", .hi = "10"}), C({.level = "L1", .op = "SETON", .hi = "11"}),
                       C({.level = "L1", .op = "SETON", .hi = "12"}), C({.level = "L2", .op = "SETON", .hi = "13"}),
                       C({.level = "L2", .op = "SETON", .hi = "L2"}), C({.level = "L2", .op = "SETON", .hi = "14"}),
                       C({.f1 = "SUB1", .op = "BEGSR"}), C({.op = "ENDSR"})}),
              0);
    std::vector<calc_record> r = run.records();
    ASSERT_EQ(r.size(), 8u);
    std::vector<int> sections, levels;
    for (const calc_record& x : r) {
        sections.push_back(x.section);
        levels.push_back(x.level);
    }
    EXPECT_EQ(sections, (std::vector<int>{0, 1, 1, 1, 1, 1, 2, 2}));
    // L2 set as a resulting indicator at its own level breaks the run.
    EXPECT_EQ(levels, (std::vector<int>{0, 1, CALC_LEVEL_CONTINUES, 2, CALC_LEVEL_CONTINUES, 2, 0, 0}));
}

TEST(CalcRecords, FilesKnowTheOperationsCodedAgainstThem) {
    test::calc_phase run;
    run.use_local_host();
    ASSERT_EQ(run.run({test::spec_line('F', {{7, "ITEMS"}, {15, "UF  E"}, {31, "K"}, {40, "DISK"}}),
                       C({.f1 = "1", .op = "CHAIN", .f2 = "ITEMREC", .hi = "90"}),
                       C({.op = "READ", .f2 = "ITEMS", .eq = "91"}), C({.op = "DELET", .f2 = "ITEMREC"}),
                       C({.op = "UPDAT", .f2 = "ITEMREC", .ext = "H"}),    // refused extender, still done
                       C({.f1 = "1A", .op = "SETLL", .f2 = "ITEMREC"})}),  // in error: not counted
              0);
    dict_entry* f = run.entry("ITEMS");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->kind, EK_FILE);
    EXPECT_EQ(f->file().used_ops, file_op_bit(FOP_CHAIN) | file_op_bit(FOP_READ) | file_op_bit(FOP_DELET) |
                                      file_op_bit(FOP_UPDAT));
    EXPECT_TRUE(f->file().delet_nfac1);
    EXPECT_FALSE(f->file().delet_fact1);
}

TEST(CalcRecords, ParameterAndKeyLists) {
    test::calc_phase run;
    ASSERT_EQ(run.run({C({.f1 = "*ENTRY", .op = "PLIST"}), C({.op = "PARM", .result = "P1", .len = "5"}),
                       C({.f1 = "F1", .op = "PARM", .f2 = "F2", .result = "P2", .len = "3", .dec = "0"}),
                       C({.op = "CALL", .f2 = "'PGM'"}), C({.op = "PARM", .result = "P3", .len = "1"}),
                       C({.op = "PARMV", .f2 = "5"}), C({.f1 = "KEY", .op = "KLIST"}), C({.op = "KFLD", .result = "P1"}),
                       C({.op = "KFLD", .result = "P2"})}),
              0);
    EXPECT_TRUE(run.seen.empty());
    dict_entry* entry = run.entry("*ENTRY");
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->kind, EK_PLIST);
    EXPECT_TRUE(entry->defined);
    std::vector<std::string> params;
    for (param_node* p = entry->plist().params; p != nullptr; p = p->next) {
        params.emplace_back(p->result->text());
        EXPECT_EQ(p->kind, 'R');
        EXPECT_FALSE(p->error);
    }
    EXPECT_EQ(params, (std::vector<std::string>{"P1", "P2"}));
    EXPECT_EQ(std::string(entry->plist().params->next->factor1->text()), "F1");
    EXPECT_TRUE(run.entry("P1")->field().entry);

    // The CALL without a list in its result uses the unnamed one.
    dict_entry* unnamed = run.rc().specs.calc.unnamed_plist;
    ASSERT_NE(unnamed, nullptr);
    ASSERT_NE(unnamed->plist().params, nullptr);
    EXPECT_EQ(std::string(unnamed->plist().params->result->text()), "P3");
    ASSERT_NE(unnamed->plist().params->next, nullptr);
    EXPECT_EQ(unnamed->plist().params->next->kind, 'V');

    std::vector<std::string> keys;
    for (key_node* k = run.entry("KEY")->klist().keys; k != nullptr; k = k->next) keys.emplace_back(k->field->text());
    EXPECT_EQ(keys, (std::vector<std::string>{"P1", "P2"}));
}

TEST(CalcRecords, LikeDefinitionsWaitForTheirModel) {
    test::calc_phase run;
    ASSERT_EQ(run.run({C({.f1 = "*LIKE", .op = "DEFN", .f2 = "B", .result = "A", .len = " +2"}),
                       C({.f1 = "*LIKE", .op = "DEFN", .f2 = "M", .result = "B"}),
                       C({.op = "Z-ADD", .f2 = "1", .result = "M", .len = "7", .dec = "2"}),
                       C({.f1 = "*LIKE", .op = "DEFN", .f2 = "*IN50", .result = "I"}),
                       C({.f1 = "*LIKE", .op = "DEFN", .f2 = "M", .result = "M"})}),
              0);
    EXPECT_EQ(run.messages(), (std::vector<test::seen_msg>{{5, 592, 43, 43}}));
    auto attrs = [&](const char* name) {
        dict_entry* e = run.entry(name);
        EXPECT_TRUE(e != nullptr && e->defined) << name;
        const field_body& f = e->field();
        return std::vector<int>{f.dtatype, f.leng, f.decd};
    };
    EXPECT_EQ(attrs("M"), (std::vector<int>{DT_NUMERIC, 7, 2}));
    EXPECT_EQ(attrs("B"), (std::vector<int>{DT_NUMERIC, 7, 2}));
    EXPECT_EQ(attrs("A"), (std::vector<int>{DT_NUMERIC, 9, 2}));
    EXPECT_EQ(attrs("I"), (std::vector<int>{DT_CHARACTER, 1, 0}));
    // The record of a *LIKE DEFN carries the defn entry.
    EXPECT_EQ(op_of(run.records()[0]).op, OPC_DEFN_LIKE);
}

TEST(CalcRecords, DataAreas) {
    test::calc_phase run;
    ASSERT_EQ(run.run({C({.f1 = "*NAMVAR", .op = "DEFN", .f2 = "*LDA", .result = "LOCAL", .len = "100"}),
                       C({.f1 = "*NAMVAR", .op = "DEFN", .f2 = "COUNTERS", .result = "CNT", .len = "7", .dec = "0"})}),
              0);
    EXPECT_TRUE(run.seen.empty());
    const auto& areas = run.rc().specs.calc.data_areas;
    ASSERT_EQ(areas.size(), 2u);
    EXPECT_EQ(areas[0].name, "LOCAL");
    EXPECT_EQ(areas[1].name, "CNT");
    EXPECT_TRUE(run.entry("CNT")->field().dataarea);
}

// Indicators an operation sets through *IN are defined: one for a
// constant index, as many as MOVEA moves, all for a field index.
TEST(CalcRecords, IndicatorsSetThroughIn) {
    test::calc_phase run;
    ASSERT_EQ(run.run({C({.op = "MOVE", .f2 = "'1'", .result = "*IN,20"}), C({.op = "MOVEA", .f2 = "'0101'", .result = "*IN,5"}),
                       C({.op = "SETOF", .hi = "30"})}),
              0);
    EXPECT_TRUE(run.seen.empty());
    auto defined = [&](int row) {
        const indicator_row& r = run.rc().dict.indicators[static_cast<std::size_t>(row)];
        return r.entry != nullptr ? r.entry->defined : (r.state & ind_state_defined) != 0;
    };
    std::vector<int> set;
    for (int row = 1; row <= 99; ++row)
        if (defined(row)) set.push_back(row);
    EXPECT_EQ(set, (std::vector<int>{5, 6, 7, 8, 20, 30}));
    // *IN,20 is a constant reference to indicator 20.
    EXPECT_NE(run.rc().dict.indicators[20].state & ind_state_in_ref, 0u);

    test::calc_phase all;
    ASSERT_EQ(all.run({C({.op = "Z-ADD", .f2 = "3", .result = "X", .len = "2", .dec = "0"}),
                       C({.op = "MOVE", .f2 = "'1'", .result = "*IN,X"})}),
              0);
    for (int row = 1; row <= 99; ++row) {
        const indicator_row& r = all.rc().dict.indicators[static_cast<std::size_t>(row)];
        EXPECT_TRUE(r.entry != nullptr ? r.entry->defined : (r.state & ind_state_defined) != 0) << row;
    }
}

// Ten thousand nested groups: the group stack stops at 100, every further
// group and END is reported, and the run ends normally.
TEST(CalcNesting, TenThousandNestedGroupsEndCleanly) {
    std::vector<std::string> lines;
    for (int i = 0; i < 10000; ++i) lines.push_back(C({.f1 = "A", .op = "IFEQ", .f2 = "B"}));
    for (int i = 0; i < 10000; ++i) lines.push_back(C({.op = "END"}));
    test::member_run run;
    run.lines(lines);
    test::run_result r = run.run();
    EXPECT_EQ(r.outcome.code, 1);
    EXPECT_EQ(r.count(548), 9900);
    EXPECT_EQ(r.count(579), 9900);
    ASSERT_FALSE(r.events.empty());
    EXPECT_EQ(r.events.back(), '\x1a');
}

// Ten thousand fields each defined like the next, whose model comes last:
// defining the last one defines the chain in turn, which nests too deep.
TEST(CalcNesting, TooDeepALikeChainEndsTheRunWithSeven) {
    std::vector<std::string> lines;
    for (int i = 1; i < 10000; ++i) {
        std::string a = "A" + std::to_string(i), b = "A" + std::to_string(i + 1);
        lines.push_back(C({.f1 = "*LIKE", .op = "DEFN", .f2 = b, .result = a}));
    }
    lines.push_back(C({.op = "MOVE", .f2 = "'X'", .result = "A10000", .len = "5"}));
    test::member_run run;
    run.lines(lines);
    test::run_result r = run.run();
    EXPECT_EQ(r.outcome.code, 7);
    ASSERT_FALSE(r.events.empty());
    EXPECT_EQ(r.events.back(), '\x1a');
}

// A short chain is defined completely.
TEST(CalcNesting, AShortLikeChainIsDefined) {
    test::calc_phase run;
    std::vector<std::string> lines;
    for (int i = 1; i < 20; ++i) {
        std::string a = "A" + std::to_string(i), b = "A" + std::to_string(i + 1);
        lines.push_back(C({.f1 = "*LIKE", .op = "DEFN", .f2 = b, .result = a}));
    }
    lines.push_back(C({.op = "MOVE", .f2 = "'X'", .result = "A20", .len = "5"}));
    ASSERT_EQ(run.run(lines), 0);
    EXPECT_TRUE(run.seen.empty());
    for (int i = 1; i <= 20; ++i) {
        dict_entry* e = run.entry("A" + std::to_string(i));
        ASSERT_NE(e, nullptr);
        EXPECT_TRUE(e->defined) << i;
        EXPECT_EQ(e->field().leng, 5) << i;
    }
}

}  // namespace
}  // namespace zelt

namespace zelt {
namespace {

// Statements put together at random from operation codes, operands of
// every kind, indicators and odd columns: every run ends cleanly.
TEST(CalcRobustness, RandomStatementsEndCleanly) {
    static const char* ops[] = {"ADD", "MOVE", "MOVEA", "IFEQ", "ELSE", "END", "ENDIF", "DO", "DOWEQ", "SELEC",
                                "WHEQ", "OTHER", "ENDSL", "CASEQ", "CAS", "BEGSR", "ENDSR", "EXSR", "TAG", "GOTO",
                                "CABEQ", "DEFN", "PLIST", "PARM", "PARMV", "KLIST", "KFLD", "CALL", "CHAIN", "READ",
                                "WRITE", "LOKUP", "SCAN", "SUBST", "XLATE", "CAT", "CHECK", "DIV", "MVR", "BITON",
                                "TESTB", "OCUR", "CLEAR", "RESET", "POST", "DSPLY", "ANDEQ", "OREQ", "ENDXX", "Z-ADD",
                                "SQRT", "XFOOT", "SORTA", "IN", "OUT", "UNLCK", "FORCE", "DEBUG", "EXCPT", "     "};
    static const char* operands[] = {"A", "B", "*IN", "*IN,5", "*IN,0", "*IN50", "'0101'", "'A:B'", "X'0F'", "1",
                                     "-2.5", "*ZERO", "*ALL'0'", "*LIKE", "*NAMVAR", "*LDA", "*PSSR", "*INZSR",
                                     "*ENTRY", "A:1", ":", "'AB-", "A,", "ITEMS", "UDATE", "PAGE", "*BLANK", "", ""};
    static const char* levels[] = {"", "", "", "L1", "LR", "AN", "OR", "SR", "L0", "XX"};
    static const char* indicators[] = {"", "", "", "10", "LR", "KA", "1P", "ZZ", "N01", "L1"};
    std::mt19937 rng(20261218);
    auto pick = [&](const auto& list) { return std::string_view(list[rng() % std::size(list)]); };
    for (int round = 0; round < 60; ++round) {
        std::vector<std::string> lines = {
            test::spec_line('F', {{7, "ITEMS"}, {15, "UF  F"}, {24, "  80"}, {31, "K"}, {40, "DISK"}})};
        int n = 1 + static_cast<int>(rng() % 80);
        for (int i = 0; i < n; ++i) {
            std::string len = std::to_string(rng() % 400);
            lines.push_back(C({.level = pick(levels), .cond = pick(indicators), .f1 = pick(operands), .op = pick(ops),
                               .f2 = pick(operands), .result = pick(operands).substr(0, 6),
                               .len = rng() % 3 == 0 ? std::string_view(len) : std::string_view(),
                               .dec = rng() % 4 == 0 ? "2" : "", .ext = rng() % 5 == 0 ? "H" : "",
                               .hi = pick(indicators).substr(0, 2), .eq = pick(indicators).substr(0, 2)}));
        }
        test::member_run run;
        run.lines(lines);
        run.listing = round % 2 == 0;
        if (round % 3 == 0) std::strcpy(run.record.indent, "> ");
        test::run_result r = run.run();
        ASSERT_FALSE(r.events.empty()) << "round " << round;
        EXPECT_EQ(r.events.back(), '\x1a') << "round " << round;
        EXPECT_TRUE(r.outcome.code == 0 || r.outcome.code == 1 || r.outcome.code == 9)
            << "round " << round << ": " << r.outcome.code << " after message "
            << (r.diagnostics.empty() ? 0 : r.diagnostics.back().number) << " "
            << (r.diagnostics.empty() ? std::string() : r.diagnostics.back().text);
    }
}

}  // namespace
}  // namespace zelt
