#include "report/events_file.hpp"

#include <cstring>
#include <string>

#include "driver/run_context.hpp"

namespace zelt {

namespace {

// Readers take 0x1A as the end of the file and CR/LF as the end of the
// record: none of them may appear inside a field.
std::string clean_field(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\x1a' || c == '\r' || c == '\n' || c == '\0') c = ' ';
    return out;
}

bool write_bytes(events_state& ev, std::string_view bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), ev.stream) == bytes.size() && std::fflush(ev.stream) == 0;
}

// No further record would be trustworthy: the run's result shows it.
void events_failed(run_context& rc) {
    rc.msg.highest_severity = std::max(rc.msg.highest_severity, 50);
    rc.events.writing = false;
    rc.events.unwritten.clear();
}

// Whether records go to a file.
bool writing_records(const events_state& ev) { return ev.writing && ev.stream != nullptr; }

void write_record(run_context& rc, const std::string& record) {
    events_state& ev = rc.events;
    if (!writing_records(ev)) return;
    if (ev.block_size > 0) {
        // A block at a time, each checked; the last one when the file is
        // closed, which every run does, completed or not.
        ev.unwritten += record;
        if (ev.unwritten.size() >= ev.block_size) {
            bool ok = write_bytes(ev, ev.unwritten);
            ev.unwritten.clear();
            if (!ok) events_failed(rc);
        }
        return;
    }
    if (!write_bytes(ev, record)) events_failed(rc);
}

std::string format(const char* fmt, auto... args) {
    // Most records fit the buffer: printed once.
    char buffer[512];
    int n = std::snprintf(buffer, sizeof buffer, fmt, args...);
    if (n <= 0) return std::string();
    if (static_cast<std::size_t>(n) < sizeof buffer) return std::string(buffer, static_cast<std::size_t>(n));
    std::string out(static_cast<std::size_t>(n), '\0');
    std::snprintf(out.data(), out.size() + 1, fmt, args...);
    return out;
}

}  // namespace

void open_events_file(run_context& rc, std::string_view fallback_source_name) {
    events_state& ev = rc.events;
    if (!rc.drv.write_events) {
        // Asked for no events file: nothing is written and nothing failed.
        ev.writing = false;
        ev.closed = true;
        rc.drv.event_files[1].first = "<" + rc.drv.system_name + ">" + rc.drv.source_name;
        return;
    }
    ev.stream = rc.drv.events_path.empty() ? nullptr : std::fopen(rc.drv.events_path.c_str(), "wb");
    if (ev.stream == nullptr) {
        rc.msg.highest_severity = std::max(rc.msg.highest_severity, 50);
        ev.writing = false;
        ev.closed = true;
        return;
    }
    ev.writing = true;
    ev.closed = false;
    const driver_state& d = rc.drv;
    write_record(rc, format("%s %d %4.4d%2.2d%2.2d%2.2d%2.2d%2.2d%c%c", "TIMESTAMP", 0, d.year, d.month, d.day,
                            d.hour, d.minute, d.second, 13, 10));
    write_record(rc, format("%s %d %d %d%c%c", "PROCESSOR", 0, 0, 1, 13, 10));
    std::string name = "<" + rc.drv.system_name + (rc.drv.adm == 1 ? "/ADM" : "") + ">" + rc.drv.source_name;
    if (rc.drv.source_name.empty()) rc.drv.source_name = std::string(fallback_source_name);
    write_event_fileid(rc, 1, 0, name, "00000000000000");
}

void write_event_error(run_context& rc, uint32_t file_number, int kind, uint32_t line, int start_column,
                       int end_column, int shown_number, char marker, int severity, std::string_view text) {
    if (!writing_records(rc.events)) return;
    std::string t = clean_field(text);
    if (marker == '\x1a' || marker == '\r' || marker == '\n' || marker == '\0') marker = ' ';
    write_record(rc, format("%s %d %ld %d %ld %ld %d %ld %d %s%04d %c %d %d %s%c%c", "ERROR", 0,
                            static_cast<long>(file_number), kind, static_cast<long>(line), static_cast<long>(line),
                            start_column, static_cast<long>(line), end_column, "GRP", shown_number, marker, severity,
                            static_cast<int>(t.size()), t.c_str(), 13, 10));
}

void write_event_fileid(run_context& rc, uint32_t file_number, uint32_t including_stmt, std::string_view name,
                        std::string_view timestamp) {
    std::string n = clean_field(name);
    rc.drv.event_files[file_number].first = std::string(name);
    rc.drv.including_stmts[file_number] = including_stmt;
    std::string ts = clean_field(timestamp);
    if (rc.drv.fixed_fileid_layout) {
        // The numbers stay blank-separated tokens, padded so that the
        // location starts at character 29; the record ends with the
        // timestamp and the temporary-file flag.
        std::string head = format("%s %d %ld %ld %d", "FILEID", 0, static_cast<long>(file_number),
                                  static_cast<long>(including_stmt), static_cast<int>(n.size()));
        if (head.size() < 28) head.resize(28, ' ');
        else head += ' ';
        write_record(rc, head + n + " " + ts + " 0\r\n");
        return;
    }
    write_record(rc, format("%s %d %ld %ld %d %s %s%c%c", "FILEID", 0, static_cast<long>(file_number),
                            static_cast<long>(including_stmt), static_cast<int>(n.size()), n.c_str(), ts.c_str(), 13,
                            10));
}

void write_event_fileend(run_context& rc, uint32_t file_number, uint32_t last_line) {
    write_record(rc, format("%s %d %ld %ld%c%c", "FILEEND", 0, static_cast<long>(file_number),
                            static_cast<long>(last_line), 13, 10));
}

void close_events_file(run_context& rc) {
    events_state& ev = rc.events;
    if (ev.closed) return;
    ev.closed = true;
    if (ev.stream == nullptr) return;
    bool failed = false;
    if (ev.writing && !ev.unwritten.empty()) {
        failed = !write_bytes(ev, ev.unwritten);
        ev.unwritten.clear();
        if (failed) ev.writing = false;
    }
    failed = failed || (ev.writing && (std::fputc(26, ev.stream) == EOF || std::fflush(ev.stream) != 0));
    if (std::fclose(ev.stream) != 0 && ev.writing) failed = true;
    if (failed) {
        // The end byte is the last write of a run: a completed run whose
        // events file could not be finished must not answer success.
        rc.msg.highest_severity = std::max(rc.msg.highest_severity, 50);
        rc.drv.completed_severity = std::max(rc.drv.completed_severity, 50);
    }
    ev.stream = nullptr;
    ev.writing = false;
}

}  // namespace zelt
