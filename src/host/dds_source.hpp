// DDS source members as descriptions of file objects: the member files of
// the source-file folders, the kind of DDS they hold, and the compilation of
// their fixed-column specifications into the same records that a JSON
// description gives (record formats, fields with their buffer offsets, key
// fields, the device-file attributes).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "host/file_descriptions.hpp"

namespace zelt::host {

enum class dds_kind { physical, logical, display, printer, communications };

// The file attribute a kind compiles to: "PF", "LF", "DSPF", "PRTF", "ICFF".
const char* dds_kind_attribute(dds_kind kind);

// A member that cannot be compiled. The text names the member and the line.
class dds_error : public description_error {
public:
    using description_error::description_error;
};

// What a member file's source type (its extension, any case) says.
enum class member_type_verdict {
    dds,      // PF, LF, DSPF, PRTF, ICFF (and their S/38 forms): `kind` tells which
    unknown,  // nothing (no extension, TXT, ...): the content must tell
    other,    // another kind of source (RPG, CL, JSON, ...): no DDS member
};
struct member_type {
    member_type_verdict verdict = member_type_verdict::unknown;
    dds_kind kind = dds_kind::physical;
};
member_type classify_member_type(std::string_view extension);

// The member a file in a source-file folder holds: "CUSTMAST.PF" and
// "custmast.pf" hold CUSTMAST; "CUSTMAST-Customer master.PF" (the form
// source exports use) holds CUSTMAST with the text "Customer master". The
// member is empty when the name cannot be a member's.
struct member_file_name {
    std::string member;     // upper case, up to 10 characters
    std::string text;       // the member's text, may be empty
    std::string extension;  // upper case, without the dot; empty without one
};
member_file_name split_member_file_name(std::string_view file_name);
// The extension of a member's file name as written (after its last dot,
// not a leading one), or empty.
std::string_view member_file_extension(std::string_view file_name);

// The kind of DDS a member's text holds, judged from its content; nothing
// when the text does not look like DDS.
std::optional<dds_kind> sniff_dds_kind(std::string_view text);

// The description of a file the member refers to (REF, REFFLD, PFILE, JFILE,
// FORMAT, REFACCPTH). `library` is empty for the library list. Answers
// nullptr with the reason in `why` when there is none.
using dds_file_resolver =
    std::function<std::shared_ptr<const file_description>(std::string_view library, std::string_view file,
                                                           std::string& why)>;

// Compiles a DDS member. `where` names the member in messages
// ("APPLIB/QDDSSRC/CUSTMAST.PF"); `member_text` becomes the file's text.
// Throws dds_error; a description is answered only when it is complete.
file_description compile_dds(std::string_view text, dds_kind kind, std::string_view where,
                             std::string_view member_text, const dds_file_resolver& resolve);

}  // namespace zelt::host
