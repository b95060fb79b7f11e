// The verifier's view of host fields: the type mapping, key descriptors and
// the flags a format's fields and keys set.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "driver/verify_options.hpp"
#include "external/external_fields.hpp"
#include "filespecs/file_phase_support.hpp"

namespace zelt {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::file_phase;
using test::fspec;

field_node node(uint8_t type, uint16_t length, bool fixed = true) {
    field_node n;
    n.name = "F";
    n.internal_type = type;
    n.length = length;
    n.fixed_length = fixed;
    return n;
}

struct mapping_case {
    const char* name;
    field_node field;
    bool varchar, datetime, graphic, for_ds;
    bool made;
    uint8_t cls, ext_format;
    int32_t bytes;
    bool unsupported;
    uint8_t record_bit;
    friend void PrintTo(const mapping_case& c, std::ostream* os) { *os << c.name; }
};

class type_mapping : public ::testing::TestWithParam<mapping_case> {};

TEST_P(type_mapping, follows_the_type_and_the_options) {
    const mapping_case& c = GetParam();
    options_state opt;
    opt.varchar = c.varchar;
    opt.datetime = c.datetime;
    opt.graphic = c.graphic;
    field_mapping m = map_field_type(c.field, opt, c.for_ds);
    EXPECT_EQ(m.made, c.made);
    if (!c.made) return;
    EXPECT_EQ(m.cls, c.cls);
    EXPECT_EQ(m.ext_format, c.ext_format);
    EXPECT_EQ(m.bytes, c.bytes);
    EXPECT_EQ(m.unsupported, c.unsupported);
    EXPECT_EQ(m.record_bit, c.record_bit);
}

INSTANTIATE_TEST_SUITE_P(
    types, type_mapping,
    ::testing::Values(
        mapping_case{"binary_of_4_digits", node(ft_binary, 4), false, false, false, false, true, 1, xf_binary, 2,
                     false, 0},
        mapping_case{"binary_of_5_digits", node(ft_binary, 5), false, false, false, false, true, 1, xf_binary, 4,
                     false, 0},
        mapping_case{"packed_of_7_digits", node(ft_packed, 7), false, false, false, false, true, 1, xf_packed, 4,
                     false, 0},
        mapping_case{"zoned", node(ft_zoned, 9), false, false, false, false, true, 1, xf_zoned, 9, false, 0},
        mapping_case{"character_of_256", node(ft_character, 256), false, false, false, false, true, 2, xf_zoned, 256,
                     false, 0},
        mapping_case{"character_longer_than_a_program_field", node(ft_character, 257), false, false, false, false,
                     true, 2, xf_zoned, 257, true, 0},
        mapping_case{"float_in_a_format", node(ft_float, 8), false, false, false, false, true, 1, xf_float, 8, true,
                     rf_float},
        mapping_case{"float_in_a_data_structure", node(ft_float_double, 8), false, false, false, true, true, 1,
                     xf_float, 8, false, 0},
        mapping_case{"varying_character_without_varchar", node(ft_character, 12, false), false, false, false, false,
                     true, 2, xf_varchar, 12, true, rf_varchar},
        mapping_case{"varying_character_with_varchar", node(ft_character, 12, false), true, false, false, false,
                     true, 2, xf_varchar, 12, false, 0},
        mapping_case{"date_without_datetime", node(ft_date, 10), false, false, false, false, true, 2, xf_date, 10,
                     true, rf_date},
        mapping_case{"timestamp_with_datetime", node(ft_timestamp, 26), false, true, false, false, true, 2,
                     xf_timestamp, 26, false, 0},
        mapping_case{"graphic_with_graphic", node(ft_graphic, 10), false, false, true, false, true, 2, xf_graphic, 10,
                     false, 0},
        mapping_case{"varying_graphic_needs_varchar_too", node(ft_graphic, 12, false), false, false, true, false,
                     true, 2, xf_vargraphic, 12, true, rf_vargraphic},
        mapping_case{"a_type_the_verifier_does_not_know", node(ft_unsupported, 4), true, true, true, false, false,
                     0, 0, 0, false, 0}),
    [](const ::testing::TestParamInfo<mapping_case>& info) { return std::string(info.param.name); });

TEST(KeyDescriptors, a_key_that_differs_from_its_field_gets_a_descriptor_of_its_own) {
    file_phase f;
    ASSERT_EQ(f.run({}), 0);
    field_descriptor field;
    field.name = "CUSTNO";
    field.length = 7;
    field.cls = fd_class_numeric;
    field.ext_format = xf_packed;
    field.input_end = 20;

    field_node key = node(ft_packed, 7);
    key.name = "CUSTNO";
    EXPECT_EQ(find_key_descriptor(f.rc(), &field, key), &field);

    key.length = 9;
    field_descriptor* own = find_key_descriptor(f.rc(), &field, key);
    ASSERT_NE(own, &field);
    EXPECT_EQ(own->length, 9);
    EXPECT_EQ(own->ext_format, xf_packed);  // taken from the field of that name
    EXPECT_EQ(own->input_end, 0);
    EXPECT_EQ(own->unsupported, 0);
    EXPECT_EQ(field.next, nullptr);  // not linked into the list

    key.name = "NOFIELD";
    key.not_null = false;
    field_descriptor* none = find_key_descriptor(f.rc(), &field, key);
    EXPECT_EQ(none->cls, fd_class_character);
    EXPECT_EQ(none->unsupported, 1);
    EXPECT_EQ(none->null_capable, 1);
}

class format_fields_from_host : public ::testing::Test {
protected:
    void SetUp() override { f.use_local_host(); }
    std::vector<std::string> names(const dict_entry& rec) {
        std::vector<std::string> out;
        for (field_descriptor* d = format_fields(rec); d != nullptr; d = d->next) out.push_back(d->name);
        return out;
    }
    file_phase f;
};

TEST_F(format_fields_from_host, fields_the_options_do_not_allow_mark_the_format) {
    ASSERT_EQ(f.run({fspec({{7, "TYPES"}, {15, "IF"}, {19, "E"}, {40, "DISK"}})}), 0);
    EXPECT_THAT(f.numbers(), IsEmpty());
    dict_entry& rec = f.record("TYPEREC");
    EXPECT_THAT(names(rec), ElementsAre("Z1", "B4", "B5", "D1", "V1", "FL", "G1", "VG"));  // ODD makes none
    const record_body& rb = rec.record();
    EXPECT_EQ(rb.ext_flags, rf_date | rf_varchar | rf_float | rf_graphic | rf_vargraphic);
    EXPECT_TRUE(rb.unusable_fields);
    field_descriptor* z1 = format_fields(rec);
    EXPECT_EQ(z1->decimals, 2);
    EXPECT_EQ(z1->input_end, 5);
    field_descriptor* b5 = z1->next->next;
    EXPECT_EQ(b5->input_end, 11);  // 5 zoned bytes, 2 and 4 binary bytes
    field_descriptor* g1 = b5->next->next->next->next;
    EXPECT_EQ(g1->name, "G1");
    EXPECT_EQ(g1->length, 10);  // graphic lengths count bytes
    EXPECT_EQ(g1->unsupported, 1);
}

TEST_F(format_fields_from_host, with_the_options_on_only_floating_point_is_left) {
    f.opt().datetime = f.opt().varchar = f.opt().graphic = true;
    ASSERT_EQ(f.run({fspec({{7, "TYPES"}, {15, "IF"}, {19, "E"}, {40, "DISK"}})}), 0);
    const record_body& rb = f.record("TYPEREC").record();
    EXPECT_EQ(rb.ext_flags, rf_float);
    EXPECT_TRUE(rb.unusable_fields);
}

TEST_F(format_fields_from_host, a_key_that_is_no_field_makes_the_key_unusable) {
    ASSERT_EQ(f.run({fspec({{7, "KEYODD"}, {15, "IF"}, {19, "E"}, {31, "K"}, {40, "DISK"}})}), 0);
    EXPECT_NE(f.record("ODDREC").record().ext_flags & rf_key_not_usable, 0);
    EXPECT_TRUE(f.file("KEYODD").key_not_usable);
    EXPECT_EQ(f.file("KEYODD").keylen, 0);  // no format with a usable key
}

TEST_F(format_fields_from_host, a_null_capable_key_of_an_input_file_with_alwnull) {
    f.opt().alwnull = true;
    ASSERT_EQ(f.run({fspec({{7, "NULLKEY"}, {15, "IF"}, {19, "E"}, {31, "K"}, {40, "DISK"}})}), 0);
    EXPECT_TRUE(f.record("NREC").record().null_capable);
    EXPECT_TRUE(f.file("NULLKEY").key_not_usable);
}

TEST_F(format_fields_from_host, key_attributes) {
    ASSERT_EQ(f.run({fspec({{7, "ATTRKEY"}, {15, "IF"}, {19, "E"}, {31, "K"}, {40, "DISK"}})}), 0);
    std::vector<std::tuple<std::string, bool, int, int>> keys;
    for (key_field* k = format_keys(f.record("ATTREC")); k != nullptr; k = k->next)
        keys.emplace_back(k->field->name, k->descending, k->sign, k->force);
    EXPECT_THAT(keys, ElementsAre(std::tuple{"A", true, 0, 0}, std::tuple{"B", false, 1, 0},
                                  std::tuple{"C", false, 0, 2}, std::tuple{"D", false, 0, 1}));
    EXPECT_EQ(f.file("ATTRKEY").key_field_count, 4);
    EXPECT_EQ(f.file("ATTRKEY").keylen, 11);
}

TEST_F(format_fields_from_host, a_null_capable_key_without_alwnull_is_used) {
    ASSERT_EQ(f.run({fspec({{7, "NULLKEY"}, {15, "IF"}, {19, "E"}, {31, "K"}, {40, "DISK"}})}), 0);
    EXPECT_FALSE(f.file("NULLKEY").key_not_usable);
    EXPECT_EQ(f.file("NULLKEY").keylen, 5);
    EXPECT_EQ(f.file("NULLKEY").keystart, 1);
    key_field* k = format_keys(f.record("NREC"));
    ASSERT_NE(k, nullptr);
    EXPECT_FALSE(k->descending);
    EXPECT_EQ(k->field->name, "K1");
}

}  // namespace
}  // namespace zelt
