// Reading description files: what a hand-written description may say, and
// the clear refusal of what it may not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/file_descriptions.hpp"

namespace zelt::host {
namespace {

file_description parse(const std::string& text) { return parse_description(text, "TEST.json"); }

TEST(file_descriptions, minimal_description_and_defaults) {
    file_description d = parse(R"({"type": "pf", "formats": [{"name": "rec", "fields": [
        {"name": "a", "type": "S", "length": 5, "decimals": 2},
        {"name": "b", "type": "A", "length": 3},
        {"name": "d", "type": "date"}]}]})");
    EXPECT_EQ(d.attribute, "PF");
    ASSERT_EQ(d.formats.size(), 1u);
    const format_description& f = d.formats[0];
    EXPECT_EQ(f.name, "REC");  // names are upper case
    EXPECT_EQ(f.kind, "RECORD");
    ASSERT_EQ(f.fields.size(), 3u);
    EXPECT_EQ(f.fields[0].name, "A");
    EXPECT_EQ(f.fields[0].usage, 'B');
    EXPECT_EQ(f.fields[2].length, 10);  // a date's length
    EXPECT_EQ(f.fields[2].input_offset, 8);
    EXPECT_EQ(f.input_length, 18u);
    EXPECT_EQ(d.attributes, 0u);  // not keyed
}

TEST(file_descriptions, explicit_offsets_and_carried_values) {
    file_description d = parse(R"({"type": "DSPF", "formats": [{"name": "R", "fields": [
        {"name": "A", "type": "char", "length": 4, "input_offset": 10, "output_offset": -1,
         "word100": 7, "byte102": 8, "byte106": 9},
        {"name": "B", "type": "char", "length": 2, "usage": "h"}]}]})");
    const auto& fields = d.formats[0].fields;
    EXPECT_EQ(fields[0].input_offset, 10);
    EXPECT_EQ(fields[0].output_offset, -1);
    EXPECT_EQ(fields[0].word100, 7);
    EXPECT_EQ(fields[0].byte102, 8);
    EXPECT_EQ(fields[0].byte106, 9);
    EXPECT_EQ(fields[1].usage, 'H');
    EXPECT_EQ(fields[1].input_offset, 14);  // after the explicit field
    EXPECT_EQ(fields[1].output_offset, 0);
    EXPECT_EQ(d.record_length, 16);
}

TEST(file_descriptions, option_indicators_are_fields_only_in_the_record_area) {
    const char* formats = R"("formats": [{"name": "R", "indicators": ["03", 12],
        "fields": [{"name": "F", "type": "char", "length": 2, "usage": "I"}]}])";
    file_description in_record = parse(std::string(R"({"type": "DSPF", )") + formats + "}");
    const auto& fields = in_record.formats[0].fields;
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].name, "*IN03");
    EXPECT_EQ(fields[1].name, "*IN12");
    EXPECT_EQ(fields[2].input_offset, 2);
    EXPECT_EQ(in_record.indicators_in_record, 'Y');
    file_description separate =
        parse(std::string(R"({"type": "DSPF", "indicators_in_record": false, "indicator_count": 20, )") + formats +
              "}");
    ASSERT_EQ(separate.formats[0].fields.size(), 1u);
    EXPECT_EQ(separate.formats[0].fields[0].input_offset, 0);
    EXPECT_EQ(separate.indicators_in_record, 'N');
    EXPECT_EQ(separate.record_length, 2);
}

TEST(file_descriptions, key_attributes) {
    file_description d = parse(R"({"type": "PF", "formats": [{"name": "R",
        "fields": [{"name": "A", "type": "packed", "length": 7}, {"name": "B", "type": "zoned", "length": 3}],
        "keys": ["A", {"name": "B", "descending": true, "sign": "signed"},
                 {"name": "C", "type": "char", "length": 4, "force": "zone"},
                 {"name": "X", "type": "binary", "length": 9, "attribute": 4660}]}]})");
    const auto& keys = d.formats[0].keys;
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].attributes, 0);
    EXPECT_EQ(keys[1].attributes, 0x8000 | 0x4000);
    EXPECT_EQ(keys[2].attributes, 0x0400);
    EXPECT_EQ(keys[3].attributes, 4660);
    EXPECT_EQ(keys[0].field.type_code, type_packed);  // from the field of that name
    EXPECT_EQ(d.formats[0].key_length, 4 + 3 + 4 + 4);
    EXPECT_NE(d.attributes & 0x00400000u, 0u);  // keyed
}

TEST(file_descriptions, field_bytes_follow_the_data_type) {
    EXPECT_EQ(field_bytes(type_binary, 4, false), 2u);
    EXPECT_EQ(field_bytes(type_binary, 5, false), 4u);
    EXPECT_EQ(field_bytes(type_binary, 10, false), 8u);
    EXPECT_EQ(field_bytes(type_packed, 7, false), 4u);
    EXPECT_EQ(field_bytes(type_packed, 8, false), 5u);
    EXPECT_EQ(field_bytes(type_graphic, 6, true), 14u);
    EXPECT_EQ(field_bytes(type_character, 20, true), 22u);
    EXPECT_EQ(field_bytes(type_float, 9, false), 4u);
    EXPECT_EQ(field_bytes(type_float, 17, false), 8u);
}

TEST(file_descriptions, refusals_say_where_and_why) {
    struct bad {
        const char* json;
        const char* says;
    } cases[] = {
        {R"([1, 2])", "must be an object"},
        {R"({"type": "PF", "formats": [)", "not valid JSON"},
        {R"({"formats": []})", "\"type\" is missing"},
        {R"({"type": "XYZ", "formats": []})", "type \"XYZ\" is unknown"},
        {R"({"type": "PF"})", "\"formats\" is missing"},
        {R"({"type": "PF", "format": []})", "unknown key \"format\""},
        {R"({"type": "PF", "formats": [{"name": "TOOLONGNAME1"}]})", "1 to 10 characters"},
        {R"({"type": "PF", "formats": [{"name": "A-B"}]})", "a character a name cannot have"},
        {R"({"type": "PF", "formats": [{"name": "R"}, {"name": "r"}]})", "format R is described twice"},
        {R"({"type": "PF", "formats": [{"name": "R", "fields": [{"name": "F", "type": "char"}]}]})",
         "\"length\" is missing"},
        {R"({"type": "PF", "formats": [{"name": "R", "fields": [{"name": "F", "type": "char", "length": 0}]}]})",
         "formats[0] (R) fields[0] (F)"},
        {R"({"type": "PF", "formats": [{"name": "R", "fields": [{"name": "F", "type": "packed", "length": 40}]}]})",
         "from 1 to 31"},
        {R"({"type": "PF", "formats": [{"name": "R", "fields": [{"name": "F", "type": "char", "length": 4, "decimals": 1}]}]})",
         "only numeric fields have decimal positions"},
        {R"({"type": "PF", "formats": [{"name": "R", "fields": [{"name": "F", "type": "zoned", "length": 4, "decimals": 5}]}]})",
         "\"decimals\" must be from 0 to 4"},
        {R"({"type": "PF", "formats": [{"name": "R", "fields": [{"name": "F", "type": "zoned", "length": 4, "varying": true}]}]})",
         "cannot be of varying length"},
        {R"({"type": "PF", "formats": [{"name": "R", "fields": [{"name": "F", "type": "char", "length": 4}, {"name": "f", "type": "char", "length": 1}]}]})",
         "field F is described twice"},
        {R"({"type": "PF", "formats": [{"name": "R", "fields": [{"name": "F", "type": "text", "length": 4}]}]})",
         "type \"text\" is unknown"},
        {R"({"type": "PF", "formats": [{"name": "R", "keys": ["NOPE"]}]})", "key NOPE is no field of the format"},
        {R"({"type": "PF", "formats": [{"name": "R", "keys": [{"name": "K", "type": "char", "length": 2, "sign": "signed", "force": "zone"}]}]})",
         "cannot also have \"force\""},
        {R"({"type": "DSPF", "formats": [{"name": "R", "keys": []}]})", "only physical and logical files have keys"},
        {R"({"type": "PF", "formats": [{"name": "R", "kind": "SFL"}]})", "have a \"kind\""},
        {R"({"type": "PF", "formats": [{"name": "R", "indicators": ["03"]}]})", "only device files"},
        {R"({"type": "DSPF", "formats": [{"name": "R", "indicators": ["00"]}]})", "01 to 99"},
        {R"({"type": "DSPF", "formats": [{"name": "R", "indicators": ["03", 3]}]})", "listed twice"},
        {R"({"type": "PF", "record_length": 80, "formats": []})", "belong to device files"},
        {R"({"type": "PF", "formats": [{"name": "R", "fields": [{"name": "F", "type": "char", "length": 30000}, {"name": "G", "type": "char", "length": 30000}]}]})",
         "longer than 32767"},
    };
    for (const bad& c : cases) {
        SCOPED_TRACE(c.json);
        try {
            parse(c.json);
            ADD_FAILURE() << "accepted";
        } catch (const description_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
            EXPECT_EQ(std::string(e.what()).rfind("TEST.json", 0), 0u) << e.what();
        }
    }
}

TEST(file_descriptions, nesting_is_counted_outside_strings_only) {
    struct row {
        std::string text;
        int limit;
        bool within;
    };
    const std::string deep = std::string(64, '[') + std::string(64, ']');
    const std::vector<row> rows = {
        {"", 0, true},
        {"{}", 0, false},
        {"{}", 1, true},
        {deep, 64, true},
        {"[" + deep + "]", 64, false},
        {"{\"a\": \"\\\"[[\"}", 1, true},                  // behind an escaped quote, still in the string
        {"{\"a\": \"\\\\\", \"b\": [[]]}", 2, false},  // an escaped backslash ends before the quote
    };
    for (const row& r : rows) EXPECT_EQ(json_depth_within(r.text, r.limit), r.within) << r.text << " within " << r.limit;
}

TEST(file_descriptions, deep_nesting_is_refused_before_parsing) {
    std::string deep(100000, '[');
    EXPECT_THROW(parse(deep), description_error);
    EXPECT_TRUE(json_depth_within(R"({"a": "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})", 3));
    EXPECT_FALSE(json_depth_within("[[[[", 3));
    EXPECT_THROW(parse(std::string("\xff\xfe\x00\x01", 4)), description_error);
    EXPECT_THROW(parse(""), description_error);
}

TEST(file_descriptions, encoded_records_have_the_answer_layout) {
    file_description d = parse(R"({"type": "PF", "formats": [{"name": "R", "text": "Text",
        "start_line": true, "flag2": 3, "value": 513,
        "fields": [{"name": "F", "type": "char", "length": 4, "text": "Field", "varying": true, "allow_null": true}],
        "keys": ["F"]}]})");
    std::string fmt = encode_format_record(d.formats[0]);
    EXPECT_EQ(fmt.substr(0, 9), std::string("R\0RECORD\0", 9));
    EXPECT_EQ(fmt[9], 1);
    EXPECT_EQ(fmt[10], 3);
    EXPECT_EQ(static_cast<unsigned char>(fmt[11]) + 256 * static_cast<unsigned char>(fmt[12]), 513);
    EXPECT_EQ(fmt.substr(19, 4), "Text");
    EXPECT_EQ(fmt.size(), 8u + 61u);
    std::string field = encode_field_record(d.formats[0].fields[0]);
    EXPECT_EQ(field.substr(0, 11), std::string("F         \0", 11));
    EXPECT_EQ(field.substr(23, 6), std::string("Field\0", 6));
    EXPECT_EQ(field[99], 0x06);
    std::string key = encode_key_record(d.formats[0].keys[0], d.formats[0]);
    EXPECT_EQ(key[80], 1);
    EXPECT_EQ(key[82], 6);  // 4 characters and the 2-byte length prefix
    EXPECT_EQ(key[23], 0);  // no description in a key record
}

TEST(file_descriptions, a_source_file_is_a_physical_file_of_three_fields) {
    file_description d = source_file_description("qrpgsrc");
    ASSERT_EQ(d.formats.size(), 1u);
    EXPECT_EQ(d.formats[0].name, "QRPGSRC");
    ASSERT_EQ(d.formats[0].fields.size(), 3u);
    EXPECT_EQ(d.formats[0].fields[2].name, "SRCDTA");
    EXPECT_EQ(d.formats[0].fields[2].input_offset, 12);
    EXPECT_EQ(d.record_length, 92);
}

}  // namespace
}  // namespace zelt::host
