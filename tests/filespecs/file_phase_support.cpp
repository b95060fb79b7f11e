#include "filespecs/file_phase_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "driver/run_control.hpp"
#include "host/host_config.hpp"
#include "report/message_catalog.hpp"
#include "report/messages.hpp"
#include "source/source_reader.hpp"
#include "specs/file_spec.hpp"

namespace zelt::test {

std::string spec(char form, std::initializer_list<std::pair<int, std::string_view>> fields) {
    std::string line(80, ' ');
    line[5] = form;
    for (const auto& [column, text] : fields) {
        if (line.size() < column - 1 + text.size()) line.resize(column - 1 + text.size(), ' ');
        line.replace(static_cast<std::size_t>(column - 1), text.size(), text);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

std::string filespec_host_project() { return std::string(ZELT_TEST_DIR) + "/filespecs/host/zelt-host.json"; }

// ---------------------------------------------------------------------
// A failing host

namespace {

failing_host& self(void* session) { return *static_cast<failing_host*>(session); }

uint16_t check_object(void* s, const char* system, const char* path, const uint16_t* request, HrqObjectInfo* info,
                      uint16_t cache_bits) {
    failing_host& h = self(s);
    if (h.check_code != 0 || h.behind == nullptr) return h.check_code != 0 ? h.check_code : HRQ_RC_OBJECT_NOT_FOUND;
    return h.behind->HrqCheckObject(h.behind->session, system, path, request, info, cache_bits);
}

uint16_t open(void* s, const char* system, uint16_t kind, uint32_t flags, const char* text, HrqHandle* handle) {
    failing_host& h = self(s);
    return h.behind->HrqOpen(h.behind->session, system, kind, flags, text, handle);
}

uint16_t read(void* s, HrqHandle* handle, void* buffer, uint16_t size, uint16_t* length) {
    failing_host& h = self(s);
    return h.behind->HrqRead(h.behind->session, handle, buffer, size, length);
}

uint16_t close(void* s, HrqHandle* handle) {
    failing_host& h = self(s);
    return h.behind != nullptr ? h.behind->HrqClose(h.behind->session, handle) : 0;
}

uint16_t device_info(void* s, const char* system, const char* name, HrqDeviceInfo* info, uint16_t cache_bits) {
    failing_host& h = self(s);
    if (h.device_code != 0) return h.device_code;
    return h.behind->HrqDeviceFileInfo(h.behind->session, system, name, info, cache_bits);
}

}  // namespace

failing_host::failing_host(uint16_t check, uint16_t device, const HrqLink* inner)
    : check_code(check), device_code(device), behind(inner) {
    link_.session = this;
    link_.HrqCheckObject = &check_object;
    link_.HrqOpen = &open;
    link_.HrqRead = &read;
    link_.HrqClose = &close;
    link_.HrqDeviceFileInfo = &device_info;
}

// ---------------------------------------------------------------------
// The F phase on its own

file_phase::file_phase() : rc_(std::make_unique<run_context>()), catalog_(project_catalog()) {}

file_phase::~file_phase() {
    // Everything of the run goes before the host it talked to.
    if (rc_) {
        close_source(*rc_);
        rc_.reset();
    }
}

void file_phase::use_local_host(const std::string& project) {
    host::overrides where;
    where.project_file = project;
    session_ = std::make_unique<host::local_session>(host::discover_host_config(dir_.file("TESTPGM.RPG"), where));
    host = &session_->link();
}

const HrqLink* file_phase::local_link() const { return session_ ? &session_->link() : nullptr; }

int file_phase::run(const std::vector<std::string>& lines) {
    run_context& rc = *rc_;
    std::string path = dir_.file("TESTPGM.RPG");
    dir_.write("TESTPGM.RPG", member_text(lines));
    rc.drv.catalog = catalog_.get();
    rc.drv.on_diagnostic = [this](const diagnostic& d) { seen.push_back(d); };
    rc.drv.host = host;
    rc.drv.system_name = "FSHOST";
    rc.drv.source_name = path;
    rc.drv.library = "FLIB";
    rc.drv.file = "QRPGSRC";
    rc.drv.member_name = "TESTPGM";
    start_messages(rc);
    if (!open_source(rc, path)) {
        ADD_FAILURE() << "cannot open " << path;
        return -1;
    }
    dict_enter_builtin_literals(rc);
    dict_enter_date_words(rc);
    try {
        scan_file_specs(rc);
    } catch (const run_aborted& a) {
        return a.code;
    }
    return 0;
}

file_body& file_phase::file(std::string_view name) {
    dict_entry* e = entry(name);
    EXPECT_TRUE(e != nullptr && e->kind == EK_FILE) << "no FILE " << name;
    if (e == nullptr || e->kind != EK_FILE) return missing_file_ = file_body{};  // after the failed expectation
    return e->file();
}

dict_entry& file_phase::record(std::string_view name) {
    dict_entry* e = entry(name);
    EXPECT_TRUE(e != nullptr && e->kind == EK_RECORD) << "no RECORD " << name;
    if (e == nullptr || e->kind != EK_RECORD) {
        missing_record_ = dict_entry{};
        missing_record_.body = record_body{};
        return missing_record_;
    }
    return *e;
}

std::vector<std::string> file_phase::file_list() {
    std::vector<std::string> names;
    for (dict_entry* f = rc_->specs.files.file_list; f != nullptr; f = f->file().next_file)
        names.emplace_back(f->text());
    return names;
}

std::vector<int> file_phase::numbers() const {
    std::vector<int> out;
    for (const diagnostic& d : seen) out.push_back(d.number);
    return out;
}

std::vector<int> file_phase::numbers_on(uint32_t line) const {
    std::vector<int> out;
    for (const diagnostic& d : seen)
        if (d.line == line) out.push_back(d.number);
    return out;
}

bool file_phase::has(int number) const { return find(number) != nullptr; }

const diagnostic* file_phase::find(int number) const {
    for (const diagnostic& d : seen)
        if (d.number == number) return &d;
    return nullptr;
}

// ---------------------------------------------------------------------
// A whole run

run_result run_with_host(const std::vector<std::string>& lines, const HrqLink* host,
                         const std::function<void(verify_options&)>& setup) {
    scratch_dir dir;
    verify_options record{};
    default_options(record);
    if (setup) setup(record);
    dir.write("TESTPGM.RPG", member_text(lines));
    run_inputs in;
    in.system_name = "FSHOST";
    in.source_name = dir.file("TESTPGM.RPG");
    in.catalog = project_catalog();
    in.events_path = dir.file("TESTPGM.EVT");
    in.options = &record;
    in.configuration_path = dir.file("GRPFCOMP.CNF");
    in.default_control_path = dir.file("RPGHSPEC.RPG");
    in.host = host;
    run_result result;
    in.on_diagnostic = [&result](const diagnostic& d) { result.diagnostics.push_back(d); };
    result.outcome = run_verifier_ex(in);
    result.events = read_file(in.events_path);
    return result;
}

}  // namespace zelt::test
