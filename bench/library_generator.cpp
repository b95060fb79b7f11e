#include "library_generator.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string_view>

#include "driver/verify_options.hpp"
#include "host/host_config.hpp"

namespace zelt::bench {

namespace {

namespace fs = std::filesystem;

// ---- statements by column ---------------------------------------------------

struct line {
    std::string text;
    explicit line(char form) : text(80, ' ') { text[5] = form; }
    line& at(int column, std::string_view value) {
        text.replace(static_cast<std::size_t>(column - 1), value.size(), value);
        return *this;
    }
    // `value` right-aligned so that it ends in column `last`.
    line& right(int last, std::string_view value) { return at(last - static_cast<int>(value.size()) + 1, value); }
};

std::string trimmed(std::string text) {
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

struct writer {
    std::string out;
    uint32_t count = 0;
    void add(const line& l) {
        out += trimmed(l.text);
        out += '\n';
        ++count;
    }
    void raw(std::string_view text) {
        out += text;
        out += '\n';
        ++count;
    }
    void comment(char form, std::string_view text) { add(line(form).at(7, "*").at(9, text)); }
};

std::string num(uint32_t value, int width) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*u", width, value);
    return text;
}

// A prefix and a number of `width` digits: "S0001".
std::string named(const char* prefix, uint32_t value, int width) {
    char text[32];
    std::snprintf(text, sizeof text, "%s%0*u", prefix, width, value);
    return text;
}

// The name `p` with its first letter replaced.
std::string with_letter(char letter, const std::string& p) {
    std::string s(1, letter);
    s.append(p, 1);
    return s;
}

// One calculation: factor 1, operation, factor 2, result with length and
// decimals, half adjust and resulting indicators.
struct calc {
    std::string cond{}, f1{}, op{}, f2{}, result{}, length{}, decimals{}, half{}, hi{}, lo{}, eq{};
};

line calc_line(const calc& c) {
    line l('C');
    l.at(!c.cond.empty() && c.cond[0] == 'N' ? 9 : 10, c.cond).at(18, c.f1).at(28, c.op).at(33, c.f2).at(43, c.result);
    if (!c.length.empty()) l.right(51, c.length);
    l.at(52, c.decimals).at(53, c.half).at(54, c.hi).at(56, c.lo).at(58, c.eq);
    return l;
}

const char* const comments[] = {
    "Accumulate the amounts of the transaction",  "Price the ordered quantity",
    "Check the customer's credit limit",          "Totals of the group for the report",
    "Convert the reference and the date",         "Count the lines and the items",
    "Look up the rate of the class",              "Update the item's quantity on hand",
};

// ---- the parts of a calculation block ------------------------------------------

// The subroutine of block `p` (a prefix of 5 characters: the names of the
// block are the prefix and one letter). `with_output`: the block has a data
// structure and an exception record of its own.
// `sr` names the subroutine the block begins, or is empty when the block
// goes on in the one before; `last`: the block ends its subroutine.
void calc_block(writer& w, const std::string& p, uint32_t variant, bool with_output, const std::string& sr, bool last,
                const std::string& table) {
    auto n = [&](char suffix) { return p + suffix; };
    if (!sr.empty()) {
        w.comment('C', sr + ": " + comments[variant % 8]);
        w.add(calc_line({.f1 = sr, .op = "BEGSR"}));
    } else {
        w.comment('C', comments[variant % 8]);
    }
    if (with_output) {
        w.add(calc_line({.op = "Z-ADD", .f2 = "TRNQTY", .result = n('A')}));
        w.add(calc_line({.f1 = n('A'), .op = "MULT", .f2 = "RATE,2", .result = n('B')}));
        w.add(calc_line({.op = "MOVEL", .f2 = "TRNREF", .result = n('C')}));
        w.add(calc_line({.op = "Z-ADD", .f2 = "TRNDAT", .result = n('D')}));
    } else {
        w.add(calc_line({.op = "Z-ADD", .f2 = "TRNQTY", .result = n('A'), .length = "7", .decimals = "0"}));
        w.add(calc_line({.f1 = n('A'), .op = "MULT", .f2 = "RATE,2", .result = n('B'), .length = "9", .decimals = "2"}));
        w.add(calc_line({.op = "MOVEL", .f2 = "TRNREF", .result = n('C'), .length = "10"}));
        w.add(calc_line({.op = "Z-ADD", .f2 = "TRNDAT", .result = n('D'), .length = "6", .decimals = "0"}));
    }
    w.add(calc_line({.f1 = n('B'), .op = "IFGT", .f2 = std::to_string(500 + variant % 900)}));
    w.add(calc_line({.op = "ADD", .f2 = n('B'), .result = n('E'), .length = "11", .decimals = "2"}));
    w.add(calc_line({.op = "ELSE"}));
    w.add(calc_line({.op = "SUB", .f2 = "1", .result = n('F'), .length = "5", .decimals = "0"}));
    w.add(calc_line({.op = "END"}));
    switch (variant % 4) {
        case 0:
            w.add(calc_line({.f1 = "TRNCUS", .op = "CHAIN", .f2 = "CUSTREC", .hi = "90"}));
            w.add(calc_line({.f1 = "*IN90", .op = "IFEQ", .f2 = "'0'"}));
            w.add(calc_line({.op = "ADD", .f2 = "BALDUE", .result = n('G'), .length = "11", .decimals = "2"}));
            w.add(calc_line({.f1 = n('G'), .op = "COMP", .f2 = "CRDLIM", .hi = "92", .eq = "93"}));
            w.add(calc_line({.cond = "92", .op = "SUB", .f2 = "CRDLIM", .result = n('G')}));
            w.add(calc_line({.cond = "93", .op = "ADD", .f2 = "1", .result = n('P'), .length = "5", .decimals = "0"}));
            w.add(calc_line({.op = "END"}));
            break;
        case 1:
            w.add(calc_line({.f1 = "TRNITM", .op = "CHAIN", .f2 = "ITEMR", .hi = "91"}));
            w.add(calc_line({.cond = "N91", .op = "SUB", .f2 = "TRNQTY", .result = "ITQOH"}));
            w.add(calc_line({.cond = "N91", .op = "UPDAT", .f2 = "ITEMR"}));
            w.add(calc_line({.cond = "N91", .f1 = "ITPRIC", .op = "MULT", .f2 = "TRNQTY", .result = n('G'), .length = "11",
                             .decimals = "2"}));
            break;
        case 2:
            w.add(calc_line({.op = "Z-ADD", .f2 = "1", .result = "X", .length = "3", .decimals = "0"}));
            w.add(calc_line({.f1 = "TRNCLS", .op = "LOKUP", .f2 = "CLS,X", .eq = "94"}));
            w.add(calc_line({.cond = "94", .op = "Z-ADD", .f2 = "RATE,X", .result = n('G'), .length = "11", .decimals = "2"}));
            w.add(calc_line({.op = "MOVE", .f2 = "MON,3", .result = n('K'), .length = "9"}));
            break;
        default:
            w.add(calc_line({.f1 = "ITDESC", .op = "SETLL", .f2 = "ITEMRL"}));
            w.add(calc_line({.op = "READ", .f2 = "ITEMRL", .eq = "95"}));
            w.add(calc_line({.cond = "N95", .op = "Z-ADD", .f2 = "ITQOH", .result = n('G'), .length = "11", .decimals = "2"}));
            w.add(calc_line({.op = "MOVEL", .f2 = "ITDESC", .result = n('K'), .length = "9"}));
            break;
    }
    w.add(calc_line({.op = "Z-ADD", .f2 = "0", .result = n('H'), .length = "3", .decimals = "0"}));
    w.add(calc_line({.f1 = n('H'), .op = "DOWLT", .f2 = std::to_string(3 + variant % 5)}));
    w.add(calc_line({.op = "ADD", .f2 = "1", .result = n('H')}));
    w.add(calc_line({.op = "ADD", .f2 = n('H'), .result = n('I'), .length = "7", .decimals = "0"}));
    w.add(calc_line({.op = "END"}));
    w.add(calc_line({.f1 = n('A'), .op = "ADD", .f2 = n('D'), .result = n('L'), .length = "9", .decimals = "2"}));
    w.add(calc_line({.op = "MOVE", .f2 = n('C'), .result = n('J'), .length = "4"}));
    w.add(calc_line({.f1 = n('B'), .op = "DIV", .f2 = "3", .result = n('M'), .length = "9", .decimals = "2", .half = "H"}));
    w.add(calc_line({.op = "Z-ADD", .f2 = table + ",2", .result = n('N'), .length = "4", .decimals = "0"}));
    if (with_output) w.add(calc_line({.op = "EXCPT", .f2 = with_letter('E', p)}));
    if (last) w.add(calc_line({.op = "ENDSR"}));
}

void data_structure(writer& w, const std::string& p) {
    w.add(line('I').at(19, "DS"));
    auto field = [&](uint32_t from, uint32_t to, const char* decimals, char suffix) {
        line l('I');
        l.right(47, std::to_string(from)).right(51, std::to_string(to)).at(52, decimals).at(53, p + suffix);
        w.add(l);
    };
    field(1, 7, "0", 'A');
    field(8, 14, "2", 'B');
    field(15, 24, "", 'C');
    field(25, 30, "0", 'D');
}

void output_record(writer& w, const std::string& p, uint32_t variant) {
    w.add(line('O').at(7, "REPORT").at(15, "E").at(18, "1").at(32, with_letter('E', p)));
    auto field = [&](char suffix, const char* edit, int end) {
        w.add(line('O').at(32, p + suffix).at(38, edit).right(43, std::to_string(end)));
    };
    field('A', "Z", 10);
    field('B', "1", 24);
    field('C', "", 36);
    field('E', "J", 54);
    field(variant % 4 == 0 ? 'F' : 'I', "Z", 62);
    w.add(line('O').right(43, "80").at(45, "'" + std::string(variant % 2 ? "GROUP TOTAL" : "ITEM COUNT") + "'"));
}

// ---- the local host ----------------------------------------------------------------

constexpr uint32_t copy_blocks_per_member = 40;  // calculation blocks of one CALCnn member
constexpr int calc_copy_members = 20;

std::string copy_member_name(int n) { return named("CALC", static_cast<uint32_t>(n), 2); }
std::string copy_block_prefix(int member, uint32_t block) {
    return named("Q", static_cast<uint32_t>(member), 2) + num(block, 2);
}

std::string calc_copy_member(int n) {
    writer w;
    w.comment('C', copy_member_name(n) + ": shared calculations");
    for (uint32_t b = 0; b < copy_blocks_per_member; ++b) {
        std::string p = copy_block_prefix(n, b);
        calc_block(w, p, b + static_cast<uint32_t>(n), false, with_letter('R', p), true, "T0000");
    }
    return w.out;
}

std::string date_subroutine() {
    writer w;
    w.comment('C', "DATSUB: the day of the run as year, month and day");
    w.add(calc_line({.f1 = "DATSUB", .op = "BEGSR"}));
    w.add(calc_line({.op = "MOVE", .f2 = "UDATE", .result = "RUNDAT", .length = "6", .decimals = "0"}));
    w.add(calc_line({.op = "MOVEL", .f2 = "UDATE", .result = "RUNMM", .length = "2", .decimals = "0"}));
    w.add(calc_line({.op = "MOVE", .f2 = "UDATE", .result = "RUNYY", .length = "2", .decimals = "0"}));
    w.add(calc_line({.f1 = "RUNMM", .op = "IFGT", .f2 = "12"}));
    w.add(calc_line({.op = "Z-ADD", .f2 = "12", .result = "RUNMM"}));
    w.add(calc_line({.op = "END"}));
    w.add(calc_line({.op = "ENDSR"}));
    return w.out;
}

std::string error_subroutine() {
    writer w;
    w.comment('C', "*PSSR: ends the program after an unexpected error");
    w.add(calc_line({.f1 = "*PSSR", .op = "BEGSR"}));
    w.add(calc_line({.op = "SETON", .hi = "LR"}));
    w.add(calc_line({.op = "RETRN"}));
    w.add(calc_line({.op = "ENDSR"}));
    return w.out;
}

const std::map<std::string, std::string>& copy_members() {
    static const std::map<std::string, std::string> members = [] {
        std::map<std::string, std::string> m;
        m["DATSUB"] = date_subroutine();
        m["ERRSUB"] = error_subroutine();
        for (int n = 1; n <= calc_copy_members; ++n) m[copy_member_name(n)] = calc_copy_member(n);
        return m;
    }();
    return members;
}

uint32_t count_lines(std::string_view text) { return static_cast<uint32_t>(std::count(text.begin(), text.end(), '\n')); }

void write_file(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

constexpr const char* customer_master = R"({
  "type": "PF",
  "text": "Customer master",
  "formats": [
    {
      "name": "CUSTREC",
      "text": "Customer record",
      "fields": [
        {"name": "CUSTNO", "type": "zoned", "length": 7, "text": "Customer number"},
        {"name": "CUSNAM", "type": "char", "length": 30, "text": "Customer name"},
        {"name": "CITY", "type": "char", "length": 20, "text": "City"},
        {"name": "BALDUE", "type": "packed", "length": 9, "decimals": 2, "text": "Balance due"},
        {"name": "CRDLIM", "type": "packed", "length": 9, "decimals": 2, "text": "Credit limit"}
      ],
      "keys": ["CUSTNO"]
    }
  ]
}
)";

constexpr const char* item_master = R"(     A* Item master
     A                                      UNIQUE
     A          R ITEMR                     TEXT('Item')
     A            ITEMNO         7S 0       TEXT('Item number')
     A            ITDESC        30          TEXT('Description')
     A            ITPRIC         9P 2       TEXT('Unit price')
     A            ITQOH          7P 0       TEXT('Quantity on hand')
     A          K ITEMNO
)";

constexpr const char* items_by_description = R"(     A* Items by description
     A          R ITEMR                     PFILE(ITEMMAST)
     A          K ITDESC
)";

}  // namespace

namespace {

std::string member_text(uint32_t blocks, int copies, uint32_t seed) {
    uint32_t arrays = std::max<uint32_t>(1, blocks / 25);  // compile-time tables of codes
    writer w;
    std::string id = named("M", seed % 100000, 5);
    w.comment('H', id + " - transaction register, generated for the benchmark");
    w.add(line('H'));
    w.comment('F', "Transactions in, customers and items looked up, register out");
    w.add(line('F').at(7, "TRANS").at(15, "IP").at(19, "F").right(27, "128").at(40, "DISK"));
    w.add(line('F').at(7, "CUSTMAST").at(15, "IF").at(19, "E").at(31, "K").at(40, "DISK"));
    w.add(line('F').at(7, "ITEMMAST").at(15, "UF").at(19, "E").at(31, "K").at(40, "DISK"));
    w.add(line('F').at(7, "ITEML1").at(15, "IF").at(19, "E").at(31, "K").at(40, "DISK"));
    w.add(line('F').at(19, "ITEMR").at(53, "K").at(54, "RENAME").at(60, "ITEMRL"));
    w.add(line('F').at(7, "REPORT").at(15, "O").at(19, "F").right(27, "132").at(33, "OF").at(40, "PRINTER"));
    w.comment('E', "Rates and classes, month names, code tables");
    w.add(line('E').at(27, "RATE").right(35, "6").right(39, "6").right(42, "5").at(44, "2"));
    w.add(line('E').at(27, "CLS").right(35, "6").right(39, "6").right(42, "2"));
    w.add(line('E').at(27, "MON").right(35, "4").right(39, "12").right(42, "9"));
    for (uint32_t a = 0; a < arrays; ++a)
        w.add(line('E').at(27, named("T", a, 4)).right(35, "10").right(39, "20").right(42, "4").at(44, "0").at(45, "A"));
    w.comment('I', "Transaction record");
    w.add(line('I').at(7, "TRANS").at(15, "AA").at(19, "01"));
    auto input_field = [&](uint32_t from, uint32_t to, const char* decimals, const char* name) {
        w.add(line('I').right(47, std::to_string(from)).right(51, std::to_string(to)).at(52, decimals).at(53, name));
    };
    input_field(1, 7, "0", "TRNCUS");
    input_field(8, 14, "0", "TRNITM");
    input_field(15, 21, "0", "TRNQTY");
    input_field(22, 23, "", "TRNCLS");
    input_field(24, 33, "", "TRNREF");
    input_field(34, 39, "0", "TRNDAT");
    std::vector<std::string> prefixes;
    for (uint32_t b = 0; b < blocks; ++b) prefixes.push_back(named("F", b, 4));
    for (const std::string& p : prefixes) data_structure(w, p);

    w.comment('C', "Each transaction: its customer, its item, the groups");
    w.add(calc_line({.cond = "01", .f1 = "TRNCUS", .op = "CHAIN", .f2 = "CUSTREC", .hi = "90"}));
    w.add(calc_line({.cond = "01", .op = "EXSR", .f2 = "DATSUB"}));
    // Within the language's limit of subroutines, larger members have larger ones.
    const uint32_t group = (blocks + 179) / 180;
    for (uint32_t b = 0; b < blocks; b += group) w.add(calc_line({.cond = "01", .op = "EXSR", .f2 = named("S", b, 4)}));
    for (int c = 1; c <= copies; ++c)
        for (uint32_t b = 0; b < copy_blocks_per_member; ++b)
            w.add(calc_line({.cond = "01", .op = "EXSR", .f2 = with_letter('R', copy_block_prefix(c, b))}));
    w.add(calc_line({.cond = "LR", .op = "EXCPT", .f2 = "TOTALS"}));
    for (uint32_t b = 0; b < blocks; ++b)
        calc_block(w, prefixes[b], b + seed, true, b % group == 0 ? named("S", b, 4) : std::string(),
                   b % group == group - 1 || b + 1 == blocks, named("T", std::min(b / 25, arrays - 1), 4));
    w.add(line('C').at(7, "/COPY QCPYSRC,DATSUB"));
    w.add(line('C').at(7, "/COPY QCPYSRC,ERRSUB"));
    for (int c = 1; c <= copies; ++c) w.add(line('C').at(7, "/COPY QCPYSRC," + copy_member_name(c)));

    w.comment('O', "The register: headings, one line per group, totals");
    w.add(line('O').at(7, "REPORT").at(15, "H").at(17, "2").right(20, "1").at(24, "1P"));
    w.add(line('O').at(14, "OR").at(24, "OF"));
    w.add(line('O').right(43, "30").at(45, "'TRANSACTION REGISTER'"));
    w.add(line('O').at(32, "UDATE").at(38, "Y").right(43, "50"));
    w.add(line('O').at(32, "PAGE").at(38, "Z").right(43, "70"));
    for (uint32_t b = 0; b < blocks; ++b) output_record(w, prefixes[b], b + seed);
    w.add(line('O').at(7, "REPORT").at(15, "E").at(17, "2").at(32, "TOTALS"));
    w.add(line('O').right(43, "20").at(45, "'END OF REGISTER'"));
    w.add(line('O').at(32, "RUNDAT").at(38, "Y").right(43, "40"));

    w.raw("** ");
    w.raw("010000125001500017500200002250");
    w.raw("** ");
    w.raw("A1B2C3D4E5F6");
    w.raw("** ");
    w.raw("JANUARY  FEBRUARY MARCH    APRIL    ");
    w.raw("MAY      JUNE     JULY     AUGUST   ");
    w.raw("SEPTEMBEROCTOBER  NOVEMBER DECEMBER ");
    for (uint32_t a = 0; a < arrays; ++a) {
        w.raw("** ");
        for (int r = 0; r < 2; ++r) {
            std::string record;
            for (int i = 0; i < 10; ++i) record += num(static_cast<uint32_t>(a * 20 + r * 10 + i + 1), 4);
            w.raw(record);
        }
    }
    return w.out;
}

}  // namespace

std::string generate_member(uint32_t lines, uint32_t seed) {
    // A member holds at most 99 999 lines of its own; beyond about 99 000
    // the calculation copy members make up the rest.
    constexpr uint32_t own_limit = 99000;
    const uint32_t copy_lines = count_lines(copy_members().at(copy_member_name(1))) + 1 + copy_blocks_per_member;
    int copies = 0;
    if (lines > own_limit)
        copies = std::min<int>(calc_copy_members, static_cast<int>((lines - own_limit + copy_lines - 1) / copy_lines));
    // The lines of one block, measured on the text itself; a few rounds
    // take in the tables that grow with the blocks.
    uint32_t one = lines_read_for(member_text(1, copies, seed));
    uint32_t block = lines_read_for(member_text(2, copies, seed)) - one;
    // At least one block of each kind.
    uint32_t blocks = std::max<uint32_t>(4, lines > one ? 1 + (lines - one) / block : 1);
    for (int round = 0; round < 3; ++round) {
        int64_t got = lines_read_for(member_text(blocks, copies, seed));
        int64_t change = (static_cast<int64_t>(lines) - got) / static_cast<int64_t>(block);
        if (change == 0) break;
        blocks = static_cast<uint32_t>(std::max<int64_t>(4, static_cast<int64_t>(blocks) + change));
    }
    return member_text(blocks, copies, seed);
}

uint32_t lines_read_for(const std::string& text) {
    uint32_t lines = count_lines(text);
    constexpr std::string_view directive = "/COPY QCPYSRC,";
    for (std::size_t at = text.find(directive); at != std::string::npos; at = text.find(directive, at + 1)) {
        std::size_t start = at + directive.size();
        std::size_t end = text.find_first_of(" \n", start);
        auto it = copy_members().find(text.substr(start, end - start));
        if (it != copy_members().end()) lines += count_lines(it->second);
    }
    return lines;
}

generated_library write_local_host(const std::string& root) {
    generated_library lib;
    lib.root = root;
    fs::path base(root);
    write_file(base / "zelt-host.json",
               "{\"library_list\": [\"BENCHLIB\"], \"system_name\": \"BENCH\", "
               "\"comment\": \"the local host of the generated benchmark library\"}\n");
    write_file(base / "BENCHLIB" / "CUSTMAST.json", customer_master);
    write_file(base / "BENCHLIB" / "QDDSSRC" / "ITEMMAST.PF", item_master);
    write_file(base / "BENCHLIB" / "QDDSSRC" / "ITEML1.LF", items_by_description);
    for (const auto& [name, text] : copy_members()) write_file(base / "BENCHLIB" / "QCPYSRC" / name, text);
    lib.source_folder = (base / "BENCHLIB" / "QRPGSRC").string();
    fs::create_directories(lib.source_folder);
    return lib;
}

void add_member(generated_library& lib, const std::string& name, uint32_t lines, uint32_t seed) {
    std::string text = generate_member(lines, seed);
    std::string path = (fs::path(lib.source_folder) / (name + ".rpg")).string();
    write_file(path, text);
    lib.members.push_back(path);
    lib.lines += lines_read_for(text);
    lib.bytes += text.size();
}

generated_library write_library(const std::string& root, uint32_t count, uint32_t average_lines) {
    generated_library lib = write_local_host(root);
    // Sizes spread as in real libraries: many small members, a few large.
    static constexpr double shares[] = {0.15, 0.3, 0.5, 0.7, 1.0, 1.3, 1.8, 2.25};
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t lines = static_cast<uint32_t>(average_lines * shares[(i * 5 + i / 8) % 8]);
        add_member(lib, named("M", i, 5), std::max<uint32_t>(lines, 120), i + 1);
    }
    return lib;
}

void settle(const generated_library& lib) {
    const auto then = fs::file_time_type::clock::now() - std::chrono::minutes(1);
    std::error_code ec;
    fs::last_write_time(lib.root, then, ec);
    for (auto it = fs::recursive_directory_iterator(lib.root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        fs::last_write_time(it->path(), then, ec);
}

uint64_t count_line_ends(const std::string& path) {
    uint64_t line_ends = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return 0;
    static char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;)
        for (std::size_t i = 0; i < n; ++i) line_ends += buffer[i] == '\n';
    std::fclose(f);
    return line_ends;
}

run_outcome verify_in_process(const std::string& path, const std::string& out_dir, bool listing,
                              const std::shared_ptr<const message_catalog>& catalog) {
    host::local_session host(host::discover_host_config(path));
    verify_options record{};
    default_options(record);
    record.source = listing ? 1 : 0;
    record.xref = listing ? 1 : 0;
    std::snprintf(record.listing_dir, sizeof record.listing_dir, "%s", out_dir.c_str());
    std::memset(record.listing_name, 0, sizeof record.listing_name);  // named after the member
    run_inputs in;
    in.system_name = "LOCAL";
    in.source_name = path;
    in.events_path = out_dir + "/" + std::filesystem::path(path).stem().string() + ".EVT";
    in.options = &record;
    in.catalog = catalog;
    in.host = &host.link();
    return run_verifier_ex(in);
}

}  // namespace zelt::bench
