#include "specs/output_phase_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "driver/run_control.hpp"
#include "host/host_config.hpp"
#include "report/message_catalog.hpp"
#include "report/messages.hpp"
#include "source/source_reader.hpp"
#include "specs/phases.hpp"

namespace zelt::test {

std::string ospec(char form, std::initializer_list<std::pair<int, std::string_view>> fields) {
    std::string line(80, ' ');
    line[5] = form;
    for (const auto& [column, text] : fields) {
        if (line.size() < column - 1 + text.size()) line.resize(column - 1 + text.size(), ' ');
        line.replace(static_cast<std::size_t>(column - 1), text.size(), text);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

std::string output_host_project() { return std::string(ZELT_TEST_DIR) + "/specs/output_host/zelt-host.json"; }

output_phase::output_phase() : rc_(std::make_unique<run_context>()), catalog_(project_catalog()) {}

output_phase::~output_phase() {
    if (rc_) {
        close_source(*rc_);
        rc_.reset();
    }
}

void output_phase::use_local_host(const std::string& project) {
    host::overrides where;
    where.project_file = project;
    session_ = std::make_unique<host::local_session>(host::discover_host_config(dir_.file("TESTPGM.RPG"), where));
    host_ = &session_->link();
}

int output_phase::run(const std::vector<std::string>& lines) {
    run_context& rc = *rc_;
    std::string path = dir_.file("TESTPGM.RPG");
    dir_.write("TESTPGM.RPG", member_text(lines));
    rc.drv.catalog = catalog_.get();
    rc.drv.on_diagnostic = [this](const diagnostic& d) { seen.push_back(d); };
    rc.drv.host = host_;
    rc.drv.system_name = "OUTHOST";
    rc.drv.source_name = path;
    rc.drv.library = "OUTLIB";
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
        scan_control(rc);
        scan_file_descriptions(rc);
        scan_extensions(rc);
        scan_input(rc);
        scan_calculations(rc);
        if (before_output) before_output(rc);
        scan_output(rc);
    } catch (const run_aborted& a) {
        return a.code;
    }
    return 0;
}

std::vector<output_item> output_phase::stream() const {
    std::vector<output_item> out;
    const auto& s = rc_->it.output;
    for (std::size_t i = 0; i < s.size(); ++i) out.push_back(s[i]);
    return out;
}

template <class T>
static std::vector<T> of_kind(const std::vector<output_item>& items) {
    std::vector<T> out;
    for (const output_item& item : items)
        if (const T* r = std::get_if<T>(&item)) out.push_back(*r);
    return out;
}

std::vector<output_record_line> output_phase::records() const { return of_kind<output_record_line>(stream()); }
std::vector<output_and_or_line> output_phase::and_or_lines() const { return of_kind<output_and_or_line>(stream()); }
std::vector<output_field_line> output_phase::fields() const { return of_kind<output_field_line>(stream()); }

std::vector<int> output_phase::numbers() const {
    std::vector<int> out;
    for (const diagnostic& d : seen) out.push_back(d.number);
    return out;
}

std::vector<int> output_phase::numbers_on(uint32_t line) const {
    std::vector<int> out;
    for (const diagnostic& d : seen)
        if (d.line == line && d.file_number == 1) out.push_back(d.number);
    return out;
}

bool output_phase::has(int number) const {
    return std::any_of(seen.begin(), seen.end(), [&](const diagnostic& d) { return d.number == number; });
}

}  // namespace zelt::test
