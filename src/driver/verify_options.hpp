// The verify options: the 1140-byte options record kept with an editor
// instance and stored byte for byte in the profile, the run option flags a
// run derives from it, and the configuration file read at every run.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zelt {

struct run_context;

#pragma pack(push, 1)
// Layout is fixed: offsets in the comments, integers little-endian, texts
// NUL-terminated within their field.
struct verify_options {
    int32_t save_on_confirm;        //    0 save to the profile when the window is confirmed
    int32_t editlist;               //    4 EDITLIST
    int32_t cache;                  //    8 CACHE
    int32_t refresh;                //   12 REFRESH (always stored as 0)
    int32_t datetime;               //   16 DATETIME
    int32_t varchar;                //   20 VARCHAR
    int32_t graphic;                //   24 GRAPHIC
    int32_t saaflag;                //   28 SAAFLAG
    int32_t alwnull;                //   32 ALWNULL
    int32_t source;                 //   36 SOURCE
    int32_t xref;                   //   40 XREF
    int32_t showcopy;               //   44 SHOWCOPY
    int32_t verify_on_confirm;      //   48 verify at once when the window is confirmed
    char listing_name[255];         //   52 listing file name
    char listing_dir[256];          //  307 listing directory
    char listing_path[511];         //  563 full listing path, computed by every run
    char indent[4];                 // 1074 INDENT mark (up to 2 characters)
    int16_t linecount;              // 1078 LINECOUNT
    int16_t langid;                 // 1080 LANGID index
    char linecount_text[4];         // 1082 page length as text
    char unused[8];                 // 1086 not used by the verifier
    int16_t srtseq;                 // 1094 SRTSEQ index, -1 for the text
    char srtseq_text[12];           // 1096 SRTSEQ text
    int16_t srtseq_lib;             // 1108 SRTSEQ library index, -1 for the text
    char srtseq_lib_text[12];       // 1110 SRTSEQ library text
    char fallback_source[18];       // 1122 source name of an untitled document
};
#pragma pack(pop)

static_assert(sizeof(verify_options) == 1140, "the options record is 1140 bytes");
static_assert(std::endian::native == std::endian::little,
              "the options record is stored little-endian");

inline constexpr std::size_t options_record_size = sizeof(verify_options);

// The text of a record field: up to its first NUL, never past the field
// (a record read from a profile need not be NUL-terminated).
template <std::size_t N>
std::string_view record_text(const char (&field)[N]) {
    return std::string_view(field, static_cast<std::size_t>(std::find(field, field + N, '\0') - field));
}

// The null device: output nobody asked for is written here. The names the
// run shows for it are the workstation's ("NUL.LST", "NUL.COD", "NUL.ECD").
inline constexpr std::string_view null_device_path = "/dev/null";

// Run option flags: set at run start, then from the record, then from the
// configuration file.
struct options_state {
    bool source_listing = true;
    bool copy_listing = true;
    bool xref = false;
    bool saaflag = false;
    bool cache = false;
    bool refresh = false;
    bool datetime = false;
    bool varchar = false;
    bool graphic = false;
    bool alwnull = false;
    bool editlist = false;
    bool events = false;
    bool term = true;
    int genlvl = 9;
    int page_length = 60;
    int errlmt = 0;   // 0: no limit
    int errsev = 0;
    bool seclvl = false;
    bool optimize = false;
    bool test = false;
    bool lstecd = false;
    bool srcecd = false;
    std::string indent;      // empty: no indentation mark
    std::string srtseq;      // sort sequence
    std::string srtseq_lib;  // its library
    std::string langid;      // language
    std::string debug;       // developer keywords, each followed by one blank
};

// The defaults an instance starts with when the profile holds no record.
void default_options(verify_options& record);

// Profile access (the front ends know where the profile is). The record is
// the value of "Zelt Program Verifier" in section "[Quorvex Workbench]",
// 2280 hexadecimal digits, byte for byte.
// True when the profile holds a value of exactly 1140 bytes; only then is
// the record changed. Never throws.
bool load_options(verify_options& record, const std::string& profile_path);
// Clears REFRESH, then stores the record, keeping every other line of the
// profile. The file is replaced atomically. Returns 0 or a profile_error.
// Never throws.
int save_options(verify_options& record, const std::string& profile_path);

enum profile_error : int {
    profile_no_location = 1,   // no configuration directory is known
    profile_no_directory = 2,  // the directory cannot be created
    profile_unreadable = 3,    // an existing profile cannot be read (it is left alone)
    profile_write_failed = 4,  // the new profile cannot be written
    profile_replace_failed = 5 // the new profile cannot take the old one's place
};

// Run-time use of the record (called by the driver).
void apply_options(run_context& rc, const verify_options& record);
// Points the listing, object listing and source-lines copy at the null
// device, then reads the configuration file (rc.drv.configuration_path,
// "GRPFCOMP.CNF" in the current directory unless the caller set another):
// run names, run flags and the debug keyword string. A missing file changes
// nothing else. Errors go to standard error; the run continues.
void read_configuration(run_context& rc);
void read_configuration(run_context& rc, const std::string& path);
void listing_path(run_context& rc, verify_options& record);
// True when the record asks for a listing (SOURCE, XREF or SHOWCOPY).
bool listing_requested(const verify_options& record);

// The tables the index fields of the record refer to.
std::string_view sort_sequence_name(int index);   // "*HEX", ... ; empty when out of range
std::string_view sort_library_name(int index);    // "*LIBL", "*CURLIB"
std::string_view language_name(int index);        // 52 rows from "*JOBRUN"

}  // namespace zelt
