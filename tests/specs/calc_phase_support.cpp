#include "specs/calc_phase_support.hpp"

#include <gtest/gtest.h>

#include <ostream>

#include "driver/run_control.hpp"
#include "host/host_config.hpp"
#include "report/message_catalog.hpp"
#include "report/messages.hpp"
#include "source/source_reader.hpp"
#include "specs/phases.hpp"

namespace zelt::test {

std::string spec_line(char form, std::initializer_list<std::pair<int, std::string_view>> fields) {
    std::string line(80, ' ');
    line[5] = form;
    for (const auto& [column, text] : fields) {
        if (line.size() < column - 1 + text.size()) line.resize(column - 1 + text.size(), ' ');
        line.replace(static_cast<std::size_t>(column - 1), text.size(), text);
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

std::string cspec(const c_fields& f) {
    std::string len(f.len);
    if (!len.empty() && len.size() < 3) len.insert(0, 3 - len.size(), ' ');
    return spec_line('C', {{7, f.level}, {9, f.cond}, {18, f.f1}, {28, f.op}, {33, f.f2}, {43, f.result},
                           {49, len}, {52, f.dec}, {53, f.ext}, {54, f.hi}, {56, f.lo}, {58, f.eq}});
}

std::ostream& operator<<(std::ostream& os, const seen_msg& m) {
    os << "{line " << m.line << ", " << m.number;
    if (m.first != 0) os << " at " << m.first << "-" << m.last;
    return os << "}";
}

calc_phase::calc_phase() : rc_(std::make_unique<run_context>()), catalog_(project_catalog()) {}

calc_phase::~calc_phase() {
    if (rc_) {
        close_source(*rc_);
        rc_.reset();
    }
}

void calc_phase::use_local_host() {
    host::overrides where;
    where.project_file = std::string(ZELT_TEST_DIR) + "/specs/calc_host/zelt-host.json";
    session_ = std::make_unique<host::local_session>(host::discover_host_config(dir_.file("TESTPGM.RPG"), where));
    rc_->drv.host = &session_->link();
}

int calc_phase::run(const std::vector<std::string>& lines) {
    run_context& rc = *rc_;
    std::string path = dir_.file("TESTPGM.RPG");
    dir_.write("TESTPGM.RPG", member_text(lines));
    rc.drv.catalog = catalog_.get();
    rc.drv.on_diagnostic = [this](const diagnostic& d) { seen.push_back(d); };
    rc.drv.system_name = "CALCHOST";
    rc.drv.source_name = path;
    rc.drv.library = "CLIB";
    rc.drv.file = "QRPGSRC";
    rc.drv.member_name = "TESTPGM";
    rc.drv.stack_base = static_cast<const char*>(__builtin_frame_address(0));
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
    } catch (const run_aborted& a) {
        return a.code;
    }
    return 0;
}

std::vector<calc_record> calc_phase::records() const {
    std::vector<calc_record> out;
    const auto& s = rc_->it.calc;
    for (std::size_t i = 0; i < s.size(); ++i) out.push_back(s[i]);
    return out;
}

std::vector<seen_msg> calc_phase::messages() const {
    std::vector<seen_msg> out;
    for (const diagnostic& d : seen) out.push_back({d.line, d.number, d.start_column, d.end_column});
    return out;
}

std::vector<int> calc_phase::numbers() const {
    std::vector<int> out;
    for (const diagnostic& d : seen) out.push_back(d.number);
    return out;
}

std::vector<int> calc_phase::numbers_on(uint32_t line) const {
    std::vector<int> out;
    for (const diagnostic& d : seen)
        if (d.line == line) out.push_back(d.number);
    return out;
}

bool calc_phase::has(int number) const {
    for (const diagnostic& d : seen)
        if (d.number == number) return true;
    return false;
}

}  // namespace zelt::test
