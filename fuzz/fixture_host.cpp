#include "fixture_host.hpp"

#include "fuzz_support.hpp"

namespace zelt::fuzz {

namespace {

const char* const custmast = R"({
  "type": "PF", "text": "Customers",
  "formats": [{
    "name": "CUSTREC", "text": "Customer record",
    "fields": [
      {"name": "CUSTNO", "type": "zoned", "length": 7},
      {"name": "CUSTNAME", "type": "char", "length": 30},
      {"name": "OPENED", "type": "date"},
      {"name": "NOTE", "type": "char", "length": 40, "varying": true, "allow_null": true},
      {"name": "BALANCE", "type": "packed", "length": 9, "decimals": 2},
      {"name": "RATE", "type": "float", "length": 8}
    ],
    "keys": ["CUSTNO", {"name": "CUSTNAME", "descending": true}]
  }]
})";

const char* const custdsp = R"({
  "type": "DSPF", "text": "Screens", "indicator_count": 99,
  "formats": [
    {"name": "PROMPT", "indicators": ["03", "12"],
     "fields": [{"name": "STARTNO", "type": "zoned", "length": 7, "usage": "I"},
                {"name": "MSG", "type": "char", "length": 40, "usage": "O"}]},
    {"name": "LINES", "kind": "SFL",
     "fields": [{"name": "SNO", "type": "zoned", "length": 7, "usage": "O"},
                {"name": "SNAME", "type": "graphic", "length": 10, "usage": "B"}]},
    {"name": "LINESCTL", "kind": "SFLCTL", "start_line": true, "indicators": ["30"],
     "fields": [{"name": "TITLE", "type": "char", "length": 30, "usage": "O"}]}
  ]
})";

const char* const custprt = R"({
  "type": "PRTF", "text": "Report", "record_length": 132,
  "formats": [
    {"name": "HEADER", "fields": [{"name": "PAGENO", "type": "zoned", "length": 4}]},
    {"name": "DETAIL", "fields": [{"name": "PNAME", "type": "char", "length": 30},
                                  {"name": "PBAL", "type": "zoned", "length": 11, "decimals": 2}]}
  ]
})";

}  // namespace

void write_fixture_library(const std::string& root) {
    const std::string lib = root + "/FUZZLIB";
    const std::string src = lib + "/QRPGSRC/";
    bool ok = write_file(lib + "/CUSTMAST.json", custmast) && write_file(lib + "/CUSTDSP.json", custdsp) &&
              write_file(lib + "/CUSTPRT.json", custprt) &&
              write_file(src + "COPYC.rpg",
                         "     C* shared calculations\n"
                         "     C           TOTAL     ADD  1         TOTAL   50\n"
                         "     C                     SETON                     LR\n") &&
              write_file(src + "COPYI.rpg",
                         "     ICARDS   AA  01   1 CA\n"
                         "     I                                        1   50NUMBER\n") &&
              write_file(src + "EMPTY.rpg", "") &&
              write_file(src + "DUP.rpg", "     C                     SETON                     LR\n") &&
              write_file(src + "DUP.txt", "     C                     SETOF                     LR\n") &&
              write_file(src + "NESTED.rpg",
                         "     C/COPY COPYC\n"
                         "     C                     EXSR SUB1\n");
    if (!ok) fail("cannot write the fixture library under " + root);
}

}  // namespace zelt::fuzz
