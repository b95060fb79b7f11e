// The events file: TIMESTAMP, PROCESSOR, FILEID, ERROR and FILEEND records
// written as the run goes, and the end byte 26.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace zelt {

struct run_context;

struct events_state {
    std::FILE* stream = nullptr;
    bool writing = false;
    bool closed = false;
    // Records are written in blocks of this many bytes (0: each record at
    // once); `unwritten` holds the records of the block being filled.
    std::size_t block_size = 0;
    std::string unwritten;
};

void open_events_file(run_context& rc, std::string_view fallback_source_name);
void write_event_error(run_context& rc, uint32_t file_number, int kind, uint32_t line, int start_column,
                       int end_column, int shown_number, char marker, int severity, std::string_view text);
void write_event_fileid(run_context& rc, uint32_t file_number, uint32_t including_stmt, std::string_view name,
                        std::string_view timestamp);
void write_event_fileend(run_context& rc, uint32_t file_number, uint32_t last_line);
void close_events_file(run_context& rc);

}  // namespace zelt
