// The options record is stored byte for byte, so its layout, its defaults
// and the tables its index fields refer to are fixed.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "driver/verify_options.hpp"

namespace zelt {
namespace {

TEST(record_layout, every_field_sits_at_its_offset) {
    EXPECT_EQ(sizeof(verify_options), 1140u);
    EXPECT_EQ(offsetof(verify_options, save_on_confirm), 0u);
    EXPECT_EQ(offsetof(verify_options, editlist), 4u);
    EXPECT_EQ(offsetof(verify_options, cache), 8u);
    EXPECT_EQ(offsetof(verify_options, refresh), 12u);
    EXPECT_EQ(offsetof(verify_options, datetime), 16u);
    EXPECT_EQ(offsetof(verify_options, varchar), 20u);
    EXPECT_EQ(offsetof(verify_options, graphic), 24u);
    EXPECT_EQ(offsetof(verify_options, saaflag), 28u);
    EXPECT_EQ(offsetof(verify_options, alwnull), 32u);
    EXPECT_EQ(offsetof(verify_options, source), 36u);
    EXPECT_EQ(offsetof(verify_options, xref), 40u);
    EXPECT_EQ(offsetof(verify_options, showcopy), 44u);
    EXPECT_EQ(offsetof(verify_options, verify_on_confirm), 48u);
    EXPECT_EQ(offsetof(verify_options, listing_name), 52u);
    EXPECT_EQ(offsetof(verify_options, listing_dir), 307u);
    EXPECT_EQ(offsetof(verify_options, listing_path), 563u);
    EXPECT_EQ(offsetof(verify_options, indent), 1074u);
    EXPECT_EQ(offsetof(verify_options, linecount), 1078u);
    EXPECT_EQ(offsetof(verify_options, langid), 1080u);
    EXPECT_EQ(offsetof(verify_options, linecount_text), 1082u);
    EXPECT_EQ(offsetof(verify_options, unused), 1086u);
    EXPECT_EQ(offsetof(verify_options, srtseq), 1094u);
    EXPECT_EQ(offsetof(verify_options, srtseq_text), 1096u);
    EXPECT_EQ(offsetof(verify_options, srtseq_lib), 1108u);
    EXPECT_EQ(offsetof(verify_options, srtseq_lib_text), 1110u);
    EXPECT_EQ(offsetof(verify_options, fallback_source), 1122u);
    EXPECT_EQ(sizeof(verify_options::fallback_source), 18u);
}

TEST(record_layout, defaults_are_the_documented_bytes) {
    verify_options r;
    std::memset(&r, 0x5a, sizeof r);  // defaults must overwrite every byte
    default_options(r);

    unsigned char expected[1140] = {};
    std::memcpy(expected + 52, "VERIFY.LST", 10);
    expected[1078] = 60;                 // LINECOUNT, little-endian
    std::memcpy(expected + 1082, "60", 2);
    expected[1108] = 0xff;               // SRTSEQ library index -1
    expected[1109] = 0xff;
    EXPECT_EQ(std::memcmp(&r, expected, sizeof expected), 0);
}

TEST(record_layout, tables_answer_in_range_and_nothing_outside) {
    EXPECT_EQ(sort_sequence_name(0), "*HEX");
    EXPECT_EQ(sort_sequence_name(4), "*LANGIDUNQ");
    EXPECT_EQ(sort_sequence_name(5), "");
    EXPECT_EQ(sort_sequence_name(-1), "");
    EXPECT_EQ(sort_library_name(0), "*LIBL");
    EXPECT_EQ(sort_library_name(1), "*CURLIB");
    EXPECT_EQ(sort_library_name(2), "");
    EXPECT_EQ(language_name(0), "*JOBRUN");
    EXPECT_EQ(language_name(1), "*JOB");
    EXPECT_EQ(language_name(16), "ENA");
    EXPECT_EQ(language_name(27), "JPN");
    EXPECT_EQ(language_name(51), "ENU");
    EXPECT_EQ(language_name(52), "");
    EXPECT_EQ(language_name(-1), "");
    for (int i = 0; i < 52; ++i) {
        std::string_view name = language_name(i);
        EXPECT_TRUE(name.size() == 3 || name.front() == '*') << i << " " << name;
    }
}

TEST(record_layout, record_text_stops_at_the_field_end) {
    verify_options r;
    default_options(r);
    EXPECT_EQ(record_text(r.listing_name), "VERIFY.LST");
    std::memcpy(r.srtseq_text, "ABCDEFGHIJKL", 12);  // no NUL within the field
    EXPECT_EQ(record_text(r.srtseq_text), "ABCDEFGHIJKL");
}

}  // namespace
}  // namespace zelt
