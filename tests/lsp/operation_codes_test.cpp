// Completion of operation codes in columns 28-32 of calculations.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "lsp/operation_codes.hpp"
#include "specs/operation_table.hpp"

namespace zelt::lsp {
namespace {

TEST(OperationCodes, EveryCodeOnceInByteOrder) {
    const auto& codes = operation_codes();
    EXPECT_EQ(codes.size(), 141u);
    for (std::size_t i = 1; i < codes.size(); ++i) EXPECT_LT(std::strcmp(codes[i - 1].name, codes[i].name), 0) << codes[i].name;
    EXPECT_STREQ(codes.back().name, "Z-SUB");
    for (const char* later : {"EVAL", "IF", "DOU", "DOW", "DATTR"})
        EXPECT_TRUE(operation_codes_for(later).empty() ||
                    std::strcmp(operation_codes_for(later).front()->name, later) != 0)
            << later;
}

// The completion list and the verifier's operation table name the same
// codes: every code offered is accepted, every accepted code is offered.
TEST(OperationCodes, TheSameCodesAsTheOperationTable) {
    std::vector<std::string> offered, accepted;
    for (const auto& op : operation_codes()) offered.emplace_back(op.name);
    for (int i = OPC_INVALID + 1; i < op_searchable_count; ++i) {
        std::string name(op_entry_at(i).text());
        std::string field = (name + "     ").substr(0, 5);
        op_found found = op_lookup(field);
        if (found.index != OPC_INVALID && !found.end_suffix) accepted.push_back(name);
    }
    EXPECT_EQ(offered, accepted);
}

TEST(OperationCodes, DetailNamesOperandsAndIndicators) {
    auto chain = operation_codes_for("CHAIN");
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(operation_detail(*chain[0]), "factor 1 required, factor 2 required, result optional; HI required, LO optional");
    EXPECT_EQ(operation_detail(*operation_codes_for("ELSE")[0]), "no operands");
}

TEST(OperationCodes, TheFieldUnderTheCursor) {
    const std::string calc = "     C           FLD1      CH   KEYFLD";
    struct row {
        const char* what;
        std::string line;
        int character;
        bool applies;
        std::string prefix;
    } rows[] = {
        {"start of the field", calc, 27, true, ""},
        {"after two letters", calc, 29, true, "CH"},
        {"end of the field", calc, 32, true, "CH"},
        {"past the field", calc, 33, false, ""},
        {"factor 1", calc, 18, false, ""},
        {"lower case", "     c                     mo", 29, true, "MO"},
        {"a comment", "     C*                    AD", 29, false, ""},
        {"not a calculation", "     I                     AD", 29, false, ""},
        {"a short line", "     C", 27, true, ""},
        {"not left-aligned", "     C                       DD", 30, false, ""},
    };
    for (const row& r : rows) {
        auto f = operation_field_at(r.line, r.character);
        EXPECT_EQ(f.has_value(), r.applies) << r.what;
        if (f && r.applies) {
            EXPECT_EQ(f->prefix, r.prefix) << r.what;
        }
    }
    auto f = operation_field_at(calc, 29);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->first, 27);
    EXPECT_EQ(f->last, 32);
    EXPECT_TRUE(f->pad);
    auto names = operation_codes_for(f->prefix);
    EXPECT_EQ(names.size(), 3u);  // CHAIN, CHECK, CHEKR
}

}  // namespace
}  // namespace zelt::lsp
