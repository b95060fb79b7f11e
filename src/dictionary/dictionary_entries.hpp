// Dictionary entries: the kinds, the common header, the body of each kind
// and the side records hanging off entries (array and data-structure
// descriptions, file, parameter and key-field nodes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <variant>

namespace zelt {

struct run_context;
struct dict_entry;

// Entry kinds; the value is the kind byte of the entry.
enum entry_kind : uint8_t {
    EK_UNKNOWN = 0,
    EK_FILE = 1,
    EK_RECORD = 2,
    EK_FIELD = 3,
    EK_SUBROUTINE = 4,
    EK_TAG = 5,
    EK_PLIST = 6,
    EK_KLIST = 7,
    EK_EXCPT = 8,
    EK_DATA_AREA = 9,
    EK_NAMED_CONSTANT = 10,
    EK_CHAR_LITERAL = 11,
    EK_HEX_LITERAL = 12,
    EK_DBCS_LITERAL = 13,
    EK_NUMERIC_LITERAL = 14,
    EK_FIGURATIVE = 15,
    EK_SPECIAL_WORD = 16,
    EK_EXTERNAL_NAME = 17,
    EK_TRANSLATE_TABLE = 18,
    EK_SQL_CURSOR = 19,
    EK_REDEFINED = 20,
};
inline constexpr int entry_kind_count = 21;

// One bit per kind, as the kind sets of the operation table use them.
constexpr uint32_t kind_bit(entry_kind k) { return uint32_t{1} << k; }

// The display name of a kind ("FILE", "NAMED CONSTANT", ...); "UNKNOWN"
// for a code outside the table.
std::string_view kind_name(int kind);

// Size of header plus body by kind. The order of these sizes decides
// whether a change of kind reuses the entry or leaves a forwarding stub.
// Kind 0 answers the largest (FILE) size.
uint16_t entry_size(int kind);

// ---------------------------------------------------------------------
// Side records

// Node of a FILE's record-format list.
struct record_node {
    dict_entry* record = nullptr;
    record_node* next = nullptr;
    uint8_t ignored = 0;  // the format is left out by IGNORE
    uint8_t flag = 0;
};

// File continuation node; the two words belong to the continuation keywords.
struct filec_node {
    filec_node* next = nullptr;
    uintptr_t words[2] = {};
};

// One accepted continuation keyword of a file.
struct keyword_node {
    keyword_node* next = nullptr;
    dict_entry* entry = nullptr;  // none for COMIT and PASS
    uint32_t stmt = 0;
    int code = 0;
};

// RENAME of a record format: external and internal name.
struct rename_node {
    dict_entry* extname = nullptr;
    dict_entry* intname = nullptr;
};

// Parameter of a PLIST (PARM, PARMV).
struct param_node {
    param_node* next = nullptr;
    dict_entry* factor1 = nullptr;
    dict_entry* factor2 = nullptr;
    dict_entry* result = nullptr;
    dict_entry* factor1_index = nullptr;
    dict_entry* factor2_index = nullptr;
    dict_entry* result_index = nullptr;
    uint32_t stmt = 0;
    uint8_t kind = 0;  // which operation made the node
    bool error = false;
};

// Key field of a KLIST (KFLD).
struct key_node {
    key_node* next = nullptr;
    dict_entry* field = nullptr;
    uint32_t stmt = 0;
};

enum : uint8_t { LOAD_EXECUTION = 0, LOAD_PRE_EXECUTION = 1, LOAD_COMPILE = 2 };
enum : uint8_t { SEQ_NONE = 0, SEQ_ASCENDING = 1, SEQ_DESCENDING = 2 };

// Array or table description, owned by its FIELD entry.
struct array_desc {
    array_desc* link = nullptr;  // next array of its load-time list
    int32_t elems[3] = {};
    int32_t perrec = 0;
    dict_entry* fromf = nullptr;
    dict_entry* tof = nullptr;
    dict_entry* alt = nullptr;
    int16_t dims = 0;
    uint8_t load_time = LOAD_EXECUTION;
    uint8_t seq = SEQ_NONE;
    uint8_t extfmt = 0;  // 0 blank, 1 P, 2 B, 3 L, 4 R, 5 G
    bool fromf_used = false;
    bool tof_used = false;
    bool data_loaded = false;  // its compile-time data has been read
    uint32_t placed_stmt = 0;  // subfield line that placed an array subfield
};

// Data-structure description, owned by the FIELD entry of the structure.
struct ds_desc {
    int32_t ocur = 0;
    int32_t dsleng = 0;
    uintptr_t words[2] = {};
    dict_entry* subfield = nullptr;       // first subfield, the rest through nextsf
    dict_entry* last_subfield = nullptr;  // tail of the subfield chain
    bool dads = false;
    bool infds = false;
    bool pgmstat = false;
    uint8_t ext_flags1 = 0;  // external description flags
    uint8_t ext_flags2 = 0;
    // Set by the input scanner.
    bool prtctl = false;              // named by PRTCTL
    bool savds = false;               // named by SAVDS
    bool i_option = false;            // option I (column 18)
    bool unusable_subfields = false;  // the external description has fields the run cannot handle
    void* field_list = nullptr;       // externally described: the descriptors of its fields
    uint32_t header_stmt = 0;         // the header statement
};

// ---------------------------------------------------------------------
// Bodies

enum : uint8_t { FT_INPUT = 0, FT_OUTPUT = 1, FT_UPDATE = 2, FT_COMBINED = 3 };
enum : uint8_t { FD_NONE = 0, FD_PRIMARY = 1, FD_SECONDARY = 2, FD_FULLPROC = 3, FD_TABLE = 4, FD_RAF = 5 };
enum : uint8_t { FEO_NONE = 0, FEO_EOF = 1 };
enum : uint8_t { FS_NONE = 0, FS_ASCENDING = 1, FS_DESCENDING = 2 };
enum : uint8_t { FMD_NONE = 0, FMD_LIMITS = 1 };
enum : uint8_t { FF_INTERNAL = 0, FF_EXTERNAL = 1 };
enum : uint8_t { FRA_NONE = 0, FRA_CHAR = 1, FRA_PACKED = 2, FRA_EXTERNAL = 3 };
enum : uint8_t { FO_NONE = 0, FO_INDEXED = 1, FO_TAG_RELATIVE = 2 };
enum : uint8_t { FX_NONE = 0, FX_EXTENSION = 1, FX_LINE_COUNTER = 2 };
enum : uint8_t { FAU_NONE = 0, FAU_ADD = 1 };
enum : uint8_t { DEV_DISK = 0, DEV_PRINTER = 1, DEV_SEQ = 2, DEV_SPECIAL = 3, DEV_WORKSTN = 4 };
enum : uint8_t { FIB_ACCESS_SEQ = 0, FIB_ACCESS_KEY = 1, FIB_ACCESS_RRN = 2 };
enum : uint8_t { FC_NONE = 0, FC_USEROPEN = 1 };

// Bit numbers of the allowed- and used-operation sets of a file.
enum file_op : uint8_t {
    FOP_OPEN = 0, FOP_CLOSE, FOP_READ, FOP_READE, FOP_READP, FOP_READC, FOP_REDPE, FOP_CHAIN, FOP_SETLL,
    FOP_SETGT, FOP_WRITE, FOP_UPDAT, FOP_DELET, FOP_FORCE, FOP_DUMP, FOP_EXFMT, FOP_FEOD, FOP_ATFROM,
    FOP_ATTO, FOP_RAFROM, FOP_RATO,
};
constexpr uint32_t file_op_bit(file_op op) { return uint32_t{1} << op; }

struct file_body {
    dict_entry* next_file = nullptr;
    record_node* records = nullptr;
    filec_node* filec = nullptr;
    dict_entry* rafile = nullptr;
    char labexit[8] = {};                // routine name of a SPECIAL file (columns 54-59)
    dict_entry* recno = nullptr;         // RECNO field
    dict_entry* infds = nullptr;
    int32_t infds_length = 0;
    dict_entry* infsr = nullptr;
    dict_entry* plist = nullptr;
    dict_entry* prtctl = nullptr;
    dict_entry* sln = nullptr;
    int32_t trtable_in = 0;
    int32_t trtable_out = 0;
    int32_t reclen = 0;
    int32_t keystart = 0;
    int32_t keylen = 0;
    uint8_t extind = 0;
    uint8_t oflow_index = 0;
    uint8_t type = FT_INPUT;
    uint8_t desig = FD_NONE;
    uint8_t eof = FEO_NONE;
    uint8_t seq = FS_NONE;
    uint8_t mode = FMD_NONE;
    uint8_t format = FF_INTERNAL;
    uint8_t rat = FRA_NONE;
    uint8_t org = FO_NONE;
    uint8_t ext = FX_NONE;
    uint8_t adduno = FAU_NONE;
    uint8_t device = DEV_DISK;
    uint8_t fib_access_type = FIB_ACCESS_SEQ;
    uint8_t useropen = FC_NONE;
    bool has_lookahead = false;
    bool default_overflow = false;
    uint32_t allowed_ops = 0;  // file_op bits
    bool delet_fact1 = false;
    uint32_t used_ops = 0;     // file_op bits
    bool delet_nfac1 = false;
    uint32_t coded_ops = 0;    // the operations named against the file, by statements in error too

    // Set by the file scanner and its keywords.
    keyword_node* keywords = nullptr;
    dict_entry* id_field = nullptr;
    dict_entry* savds = nullptr;
    int32_t ind_count = 0;
    int32_t num_count = 0;
    bool comit = false;
    char library[11] = {};
    uint8_t yes_no_attr = 0;
    int32_t yes_no_count = 0;
    int32_t form_length = 0;
    int32_t overflow_line = 0;
    uint32_t line_counter_stmt = 0;
    uint16_t key_field_count = 0;
    bool key_not_usable = false;

    // Set by the input scanner.
    bool input_records_coded = false;
    bool referenced_by_input = false;
    uint8_t* sequence_table = nullptr;  // 99 pairs (number code, option code)
    bool has_control_levels = false;    // an input field of the file is a control field
    bool has_match_fields = false;      // an input field of the file is a matching field
    // Set by the extension scanner.
    bool has_line_counter = false;      // an L statement names the file
    uint32_t raf_stmt = 0;              // the record-address statement that names it as processed file
    // Set by the output scanner.
    bool output_records_coded = false;  // an output record line names the file or one of its formats
};

// A FILE body kept apart from its entry: files are few and their body is
// twice the size of any other, so the entries of every other kind stay
// small and a walk over the dictionary reads less storage. A copy copies
// the body; a move hands it over (what is moved from is only destroyed or
// assigned to).
class file_box {
public:
    file_box() : body_(std::make_unique<file_body>()) {}
    file_box(const file_body& b) : body_(std::make_unique<file_body>(b)) {}  // NOLINT: a body stands for its box
    file_box(const file_box& o) : body_(std::make_unique<file_body>(*o.body_)) {}
    file_box(file_box&&) noexcept = default;
    file_box& operator=(const file_box& o) {
        if (this != &o) body_ = std::make_unique<file_body>(*o.body_);
        return *this;
    }
    file_box& operator=(file_box&&) noexcept = default;
    ~file_box() = default;

    file_body& get() { return *body_; }
    const file_body& get() const { return *body_; }

private:
    std::unique_ptr<file_body> body_;
};

struct record_body {
    dict_entry* file = nullptr;
    dict_entry* extname = nullptr;
    rename_node* rename = nullptr;
    void* field_list = nullptr;
    void* key_list = nullptr;
    const char* description = nullptr;
    dict_entry* sfile_recno = nullptr;
    int32_t output_length = 0;
    bool oextract_req = false;
    bool extracted = false;
    bool iextracted = false;
    bool subfile = false;
    bool null_capable = false;
    bool unusable_fields = false;
    uint8_t ext_flags = 0;  // key not usable, floating point, date, time, ...
    void* input_fields = nullptr;
    void* output_fields = nullptr;
    void* field_renames = nullptr;  // renames of input fields
};

enum : uint8_t { FLD_SCALAR = 0, FLD_ARRAY = 1, FLD_TABLE = 2, FLD_DATA_STRUCTURE = 3 };
enum : uint8_t { DT_NONE = 0, DT_NUMERIC = 1, DT_CHARACTER = 2, DT_GRAPHIC = 3 };

struct field_body {
    uint8_t fldtype = FLD_SCALAR;
    uint8_t dtatype = DT_NONE;
    uint8_t intfmt = 0;  // 0 character (and zoned date words), 1 numeric, 5 graphic
    uint8_t decd = 0;
    int32_t leng = 0;
    int32_t byteleng = 0;
    int32_t strpos = 0;
    int32_t endpos = 0;
    bool entry = false;
    bool dataarea = false;
    bool indicator = false;
    bool lookahead = false;
    bool nonmodify = false;
    bool pagefield = false;
    bool dateword = false;
    bool autofield = false;
    // Set by the input scanners.
    bool input_field = false;
    bool init_error = false;
    bool initialize = false;  // a subfield with I in column 8
    dict_entry* dsptr = nullptr;
    dict_entry* nextsf = nullptr;
    dict_entry* extname = nullptr;
    uintptr_t ext_words[2] = {};  // external field description
    array_desc* array = nullptr;  // fldtype ARRAY or TABLE
    ds_desc* ds = nullptr;        // fldtype DATA STRUCTURE
    // Also set by the input scanners.
    dict_entry* generating_file = nullptr;
    dict_entry* init_value = nullptr;
    // The description of the structure a subfield belongs to (the unnamed
    // structures of a program share one entry, not one description).
    const ds_desc* subfield_of = nullptr;
};

struct subroutine_body {
    uint8_t pssr = 0;
    uint8_t infsr = 0;
    uint8_t inzsr = 0;
};

enum : uint8_t { CDETAIL = 0, CTOTAL = 1, CSUBROUTINE = 2 };

struct tag_body {
    dict_entry* subr = nullptr;
    uint8_t csect = CDETAIL;
};

struct plist_body {
    param_node* params = nullptr;
    uint8_t entry_list = 0;  // 1 for *ENTRY
};

struct klist_body {
    key_node* keys = nullptr;
};

struct excpt_body {
    uintptr_t output_word = 0;
    uint8_t unnamed = 0;
    uint8_t calc_mark = 0;
    int32_t number = 0;  // generated number of an unnamed EXCPT
    int16_t ocount = 0;
    int16_t ocount2 = 0;
};

// Body of the kinds the dictionary does not interpret.
struct opaque_body {
    uint32_t word = 0;
};

struct named_constant_body {
    dict_entry* con = nullptr;
};

struct char_literal_body {
    uint8_t editword = 0;
    uint8_t editcode_qual = 0;
    uint8_t spare = 0;
    uint8_t bodylen = 0;
    uint8_t statuslen = 0;
    uint8_t expanslen = 0;
    uint8_t zsupp_stop = 0;
    uint8_t currsym = 0;
    uint8_t digit_replace = 0;
};

struct hex_literal_body {
    uint8_t used_in_call = 0;
};

struct numeric_literal_body {
    uint8_t decpos = 0;
    int16_t digits = 0;
    uint8_t zero = 0;
    uint8_t one = 0;
    uint8_t negative = 0;
};

enum : uint8_t { FIG_BLANK = 0, FIG_HIVAL = 2, FIG_LOVAL = 3, FIG_ZERO = 4, FIG_ON = 6, FIG_OFF = 7, FIG_ALL = 8 };

struct figurative_body {
    uint8_t figtype = FIG_BLANK;
    uint8_t all_zero = 0;      // *ALL: the value is only zero digits
    uint8_t all_digits = 0;    // *ALL: the value is only digits
    uint8_t all_nondigit = 0;  // *ALL: the value holds a non-digit
};

struct special_word_body {
    uint8_t spwtype = 0;
};

struct redefined_body {
    dict_entry* redef = nullptr;
};

using entry_body = std::variant<opaque_body, file_box, record_body, field_body, subroutine_body, tag_body,
                                plist_body, klist_body, excpt_body, named_constant_body, char_literal_body,
                                hex_literal_body, numeric_literal_body, figurative_body, special_word_body,
                                redefined_body>;

// A zero body of the given kind.
entry_body body_for_kind(int kind);

// ---------------------------------------------------------------------
// The entry

// The first eight bytes of a name text, the first byte highest and zero
// padded: two prefixes compare as the bytes of the texts do.
constexpr uint64_t name_prefix(std::string_view text) {
    uint64_t v = 0;
    for (std::size_t i = 0; i < 8; ++i)
        v = v << 8 | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    return v;
}

struct dict_entry {
    dict_entry* next = nullptr;  // hash chain, later the ordered list
    char* name = nullptr;        // NUL-terminated name text (never null for a created entry)
    uint8_t kind = EK_UNKNOWN;
    uint8_t spare = 0;
    uint16_t nam_len = 0;        // the length the name was entered with; part of the key
    uint32_t seq = 0;            // defining statement, 0 until defined
    int16_t def_column = 0;      // 0-based column of the name where it is defined
    int16_t def_length = 0;
    uint32_t ref_stmt = 0;       // statement of the first occurrence
    int16_t ref_column = 0;
    int16_t ref_length = 0;
    bool defined = false;
    bool used = false;
    bool error = false;
    bool setup = false;
    bool noredefine = false;
    uint16_t text_len = 0;       // characters of name before its first NUL (the compared text)
    uint32_t number = 0;         // the entry's place among the run's entries, from 1; 0 for one made elsewhere
    uint64_t key_prefix = 0;     // name_prefix of the text: most comparisons end here
    entry_body body;

    // The compared name text (stops at the first NUL within nam_len).
    std::string_view text() const { return std::string_view(name, text_len); }

    // Body access; the entry must be of the matching kind.
    file_body& file() { return std::get<file_box>(body).get(); }
    const file_body& file() const { return std::get<file_box>(body).get(); }
    record_body& record() { return std::get<record_body>(body); }
    field_body& field() { return std::get<field_body>(body); }
    subroutine_body& subroutine() { return std::get<subroutine_body>(body); }
    tag_body& tag() { return std::get<tag_body>(body); }
    plist_body& plist() { return std::get<plist_body>(body); }
    klist_body& klist() { return std::get<klist_body>(body); }
    excpt_body& excpt() { return std::get<excpt_body>(body); }
    named_constant_body& named_constant() { return std::get<named_constant_body>(body); }
    char_literal_body& char_literal() { return std::get<char_literal_body>(body); }
    hex_literal_body& hex_literal() { return std::get<hex_literal_body>(body); }
    numeric_literal_body& numeric_literal() { return std::get<numeric_literal_body>(body); }
    figurative_body& figurative() { return std::get<figurative_body>(body); }
    special_word_body& special_word() { return std::get<special_word_body>(body); }
    redefined_body& redefined() { return std::get<redefined_body>(body); }
    opaque_body& opaque() { return std::get<opaque_body>(body); }

    // Checked access: null when the entry is of another kind.
    file_body* file_if() {
        file_box* b = std::get_if<file_box>(&body);
        return b != nullptr ? &b->get() : nullptr;
    }
    const file_body* file_if() const {
        const file_box* b = std::get_if<file_box>(&body);
        return b != nullptr ? &b->get() : nullptr;
    }
    field_body* field_if() { return std::get_if<field_body>(&body); }
    record_body* record_if() { return std::get_if<record_body>(&body); }
};

// A new entry of `kind` (outside every list): zero body, all flags clear,
// the name copied (at most `length` characters, stopping at a NUL, the rest
// NUL-filled) with `nam_len` = length. Used by the lookup and by the
// change of kind.
dict_entry* create_entry(run_context& rc, const char* name, int length, int kind);

// Follows REDEFINED stubs to the entry they stand for.
dict_entry* resolve_entry(dict_entry* e);
const dict_entry* resolve_entry(const dict_entry* e);

// Turns the entry into kind `kind` and answers the entry to use from now
// on. When the new kind fits the entry's current size it is reused;
// otherwise a new entry takes over and the old one forwards to it. The
// name, the first-occurrence position and `used` survive; `defined`,
// `error`, `setup`, `noredefine` and the definition position do not.
dict_entry* change_kind(run_context& rc, dict_entry* e, int kind);

// Drops characters from the front and the back of an entry's name text in
// place (relational diagnostics show literals by their value).
void shorten_name(dict_entry& e, int front, int back);

// Side records owned by the dictionary, released with it.
array_desc* new_array_desc(run_context& rc);
ds_desc* new_ds_desc(run_context& rc);
record_node* new_record_node(run_context& rc);
filec_node* new_filec_node(run_context& rc);
keyword_node* new_keyword_node(run_context& rc);
rename_node* new_rename_node(run_context& rc);
param_node* new_param_node(run_context& rc);
key_node* new_key_node(run_context& rc);

}  // namespace zelt
