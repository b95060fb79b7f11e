#include "util/text.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace zelt {
namespace {

struct trim_case {
    std::string_view text, trimmed, trimmed_end;
};

TEST(Text, TrimTakesBlanksTabsAndLineEndsAwayAndNothingElse) {
    const trim_case cases[] = {
        {"", "", ""},
        {"    ", "", ""},
        {" \t\r\n", "", ""},
        {"A", "A", "A"},
        {"  NAME  ", "NAME", "  NAME"},
        {"\tTWO WORDS\r\n", "TWO WORDS", "\tTWO WORDS"},
        {"X \t Y", "X \t Y", "X \t Y"},
        {"\vV\f", "\vV\f", "\vV\f"},  // other control characters stay
        {std::string_view("\0 Z\0", 4), std::string_view("\0 Z\0", 4), std::string_view("\0 Z\0", 4)},
    };
    for (const trim_case& c : cases) {
        EXPECT_EQ(trim(c.text), c.trimmed) << '[' << c.text << ']';
        EXPECT_EQ(trim_end(c.text), c.trimmed_end) << '[' << c.text << ']';
    }
    // Usable where constants are made.
    static_assert(trim("  K  ") == "K" && trim_end(" K ") == " K" && trim(" ").empty());
}

}  // namespace
}  // namespace zelt
