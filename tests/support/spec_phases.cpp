#include "support/spec_phases.hpp"

#include <gtest/gtest.h>

#include "driver/run_control.hpp"
#include "host/host_config.hpp"
#include "report/message_catalog.hpp"
#include "report/messages.hpp"
#include "source/source_reader.hpp"
#include "specs/extension_spec.hpp"
#include "specs/file_spec.hpp"
#include "specs/input_spec.hpp"
#include "specs/phases.hpp"

namespace zelt::test {

std::string stmt(char form, std::initializer_list<std::pair<int, std::string_view>> fields) {
    std::string line(80, ' ');
    line[5] = form;
    for (const auto& [column, text] : fields) {
        if (line.size() < column - 1 + text.size()) line.resize(column - 1 + text.size(), ' ');
        line.replace(static_cast<std::size_t>(column - 1), text.size(), text);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

std::string disk_file(std::string_view name, std::string_view type_desig, int record_length) {
    char length[8];
    std::snprintf(length, sizeof length, "%4d", record_length);
    return stmt('F', {{7, name}, {15, type_desig}, {19, "F"}, {24, length}, {40, "DISK"}});
}

std::string printer_file(std::string_view name, char extension, std::string_view overflow) {
    std::string code(1, extension);
    return stmt('F', {{7, name}, {15, "O"}, {19, "F"}, {24, " 132"}, {33, overflow}, {39, code}, {40, "PRINTER"}});
}

std::string external_file(std::string_view name, std::string_view type_desig, std::string_view device) {
    return stmt('F', {{7, name}, {15, type_desig}, {19, "E"}, {40, device}});
}

std::string field(int from, int to, std::string_view name, char decimals, char format) {
    char positions[16];
    std::snprintf(positions, sizeof positions, "%4d%4d", from, to);
    std::string dec(1, decimals), fmt(1, format);
    return stmt('I', {{43, fmt}, {44, positions}, {52, dec}, {53, name}});
}

std::string input_host_project() { return std::string(ZELT_TEST_DIR) + "/specs/host/zelt-host.json"; }

spec_phases::spec_phases() : rc_(std::make_unique<run_context>()), catalog_(project_catalog()) {}

spec_phases::~spec_phases() {
    if (rc_) {
        close_source(*rc_);
        rc_.reset();
    }
}

void spec_phases::use_host(const std::string& project) {
    host::overrides where;
    where.project_file = project;
    session_ = std::make_unique<host::local_session>(host::discover_host_config(dir_.file("TESTPGM.RPG"), where));
}

int spec_phases::run(const std::vector<std::string>& lines) {
    run_context& rc = *rc_;
    std::string path = dir_.file("TESTPGM.RPG");
    dir_.write("TESTPGM.RPG", member_text(lines));
    rc.drv.catalog = catalog_.get();
    rc.drv.on_diagnostic = [this](const diagnostic& d) { seen.push_back(d); };
    rc.drv.host = session_ ? &session_->link() : nullptr;
    rc.drv.system_name = "INHOST";
    rc.drv.source_name = path;
    rc.drv.library = "ILIB";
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
        scan_extension_specs(rc);
        scan_input_specs(rc);
        take_statements(rc, "CO");
        flush_messages(rc);
    } catch (const run_aborted& a) {
        return a.code;
    }
    return 0;
}

field_body& spec_phases::field(std::string_view name) {
    dict_entry* e = entry(name);
    EXPECT_TRUE(e != nullptr && e->kind == EK_FIELD) << "no FIELD " << name;
    if (e == nullptr || e->kind != EK_FIELD) return missing_field_ = field_body{};
    return e->field();
}

file_body& spec_phases::file(std::string_view name) {
    dict_entry* e = entry(name);
    EXPECT_TRUE(e != nullptr && e->kind == EK_FILE) << "no FILE " << name;
    if (e == nullptr || e->kind != EK_FILE) return missing_file_ = file_body{};
    return e->file();
}

std::vector<input_item> spec_phases::input_stream() const {
    std::vector<input_item> out;
    const auto& s = rc_->it.input;
    for (std::size_t i = 0; i < s.size(); ++i) out.push_back(s[i]);
    return out;
}

std::vector<int> spec_phases::numbers() const {
    std::vector<int> out;
    for (const diagnostic& d : seen) out.push_back(d.number);
    return out;
}

std::vector<int> spec_phases::numbers_on(uint32_t line) const {
    std::vector<int> out;
    for (const diagnostic& d : seen)
        if (d.file_number == 1 && d.line == line) out.push_back(d.number);
    return out;
}

int spec_phases::count(int number) const {
    int n = 0;
    for (const diagnostic& d : seen) n += d.number == number;
    return n;
}

const diagnostic* spec_phases::find(int number) const {
    for (const diagnostic& d : seen)
        if (d.number == number) return &d;
    return nullptr;
}

}  // namespace zelt::test
