// The scanners of the input phase, as the dispatcher of the phase calls
// them: field lines, control levels and matching fields (input_fields.cpp),
// data structures, subfields and named constants (data_structures.cpp).
#pragma once

#include <cstdint>

#include "source/source_reader.hpp"

namespace zelt {

struct run_context;
struct dict_entry;

// ---- Fields of input records

// A field line (coded, generated or modified from an external description).
// `ext_length` is -1 for a coded line; for a generated line the field's
// digits or characters, with `ext_decimals` its decimal positions.
void scan_field_line(run_context& rc, int ext_length, int ext_decimals, bool generated);

// Before a coded field line: a field-record relation indicator that changes
// closes the open relation group of control levels or matching fields.
void check_relation_group(run_context& rc);

// A modifying line of an externally described record; applied to the
// generated line of its field when usable.
void scan_external_field_line(run_context& rc);

// Parts of end_record_group.
enum : unsigned { GROUP_CONTROL_LEVELS = 1, GROUP_MATCHING = 2, GROUP_RECORD = 4, GROUP_ALL = 7 };

// The checks at the end of a record (GROUP_ALL), or of a field-record
// relation group within it (one part).
void end_record_group(run_context& rc, unsigned parts);

// A new record starts: its per-record and per-group state is cleared.
void start_record(run_context& rc, uint32_t stmt, bool error, bool lookahead);

// ---- Data structures

// Where the continuation lines of a literal come from: the source, or the
// generated lines of an externally described data structure.
class continuation_source {
public:
    virtual ~continuation_source() = default;
    // Makes the next statement current and lists it when it continues a
    // literal (columns 7-20 and 43-74 blank): true. Otherwise false, and
    // the statement that was current stays current until release().
    virtual bool next(run_context& rc) = 0;
    // After next() answered false: the statement read makes itself current
    // again (and stays pending for the next scan).
    virtual void release(run_context& rc) = 0;
};

// The continuation lines of the source member.
class source_continuations final : public continuation_source {
public:
    bool next(run_context& rc) override;
    void release(run_context& rc) override;

private:
    bool holding_ = false;
    source_stmt held_;
};

// A data structure header (kind 6, or 8 when externally described).
void scan_data_structure(run_context& rc, bool external);
// A subfield line (coded or generated).
void scan_subfield_line(run_context& rc, int ext_digits, int ext_decimals, continuation_source& more);
// A modifying line of an externally described data structure.
void scan_external_subfield_line(run_context& rc);
// The end of the open data structure.
void end_data_structure(run_context& rc);
// A named constant line.
void scan_named_constant(run_context& rc);

// Prepares the data structure state of a run.
void start_data_structures(run_context& rc);

}  // namespace zelt
