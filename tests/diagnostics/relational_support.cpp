#include "diagnostics/relational_support.hpp"

#include <gtest/gtest.h>

#include "diagnostics/relational_diagnostics.hpp"
#include "dictionary/dictionary.hpp"
#include "driver/run_control.hpp"
#include "host/host_config.hpp"
#include "report/message_catalog.hpp"
#include "report/messages.hpp"
#include "source/source_reader.hpp"
#include "specs/phases.hpp"

namespace zelt::test {

std::string line(char form, std::initializer_list<std::pair<int, std::string_view>> fields) {
    std::string text(80, ' ');
    text[5] = form;
    for (const auto& [column, value] : fields) {
        if (text.size() < column - 1 + value.size()) text.resize(column - 1 + value.size(), ' ');
        text.replace(static_cast<std::size_t>(column - 1), value.size(), value);
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

std::string calc(std::string_view f1, std::string_view op, std::string_view f2, std::string_view result,
                 std::string_view len, std::string_view dec) {
    std::string length(len);
    if (!length.empty() && length.size() < 3) length.insert(0, 3 - length.size(), ' ');
    return line('C', {{18, f1}, {28, op}, {33, f2}, {43, result}, {49, length}, {52, dec}});
}

std::ostream& operator<<(std::ostream& os, const rel_msg& m) { return os << "{" << m.line << ", " << m.number << "}"; }

std::string relational_host_project() { return std::string(ZELT_TEST_DIR) + "/diagnostics/host/zelt-host.json"; }

relational_run::relational_run() : rc_(std::make_unique<run_context>()), catalog_(project_catalog()) {}

relational_run::~relational_run() {
    if (rc_) {
        close_source(*rc_);
        rc_.reset();
    }
}

void relational_run::use_host(const std::string& project) {
    host::overrides where;
    where.project_file = project;
    session_ = std::make_unique<host::local_session>(host::discover_host_config(dir_.file("TESTPGM.RPG"), where));
    rc_->drv.host = &session_->link();
}

int relational_run::run(const std::vector<std::string>& lines) {
    run_context& rc = *rc_;
    std::string path = dir_.file("TESTPGM.RPG");
    dir_.write("TESTPGM.RPG", member_text(lines));
    rc.drv.catalog = catalog_.get();
    rc.drv.on_diagnostic = [this](const diagnostic& d) {
        all.push_back(d);
        if (rc_->drv.run_phase == 2) phase2.push_back(d);
    };
    rc.drv.system_name = "RELHOST";
    rc.drv.source_name = path;
    rc.drv.library = "RLIB";
    rc.drv.file = "QRPGSRC";
    rc.drv.member_name = "TESTPGM";
    char base = 0;
    rc.drv.stack_base = &base;
    start_messages(rc);
    if (!open_source(rc, path)) {
        ADD_FAILURE() << "cannot open " << path;
        return -1;
    }
    dict_enter_builtin_literals(rc);
    dict_enter_date_words(rc);
    try {
        rc.drv.run_phase = 1;
        scan_control(rc);
        scan_file_descriptions(rc);
        scan_extensions(rc);
        scan_input(rc);
        scan_calculations(rc);
        scan_output(rc);
        flush_messages(rc);
        dicmerg(rc);
        rc.drv.run_phase = 2;
        relational_diagnostics(rc);
        rc.drv.run_phase = 3;
    } catch (const run_aborted& a) {
        return a.code;
    }
    return 0;
}

dict_entry* relational_run::entry(std::string_view name) {
    for (dict_entry* e = rc_->dict.ordered; e != nullptr; e = e->next)
        if (e->text() == name && e->kind != EK_REDEFINED) return e;
    return nullptr;
}

std::vector<rel_msg> relational_run::messages() const {
    std::vector<rel_msg> out;
    for (const diagnostic& d : phase2) out.push_back({d.line, d.number});
    return out;
}

std::vector<int> relational_run::numbers() const {
    std::vector<int> out;
    for (const diagnostic& d : phase2) out.push_back(d.number);
    return out;
}

}  // namespace zelt::test
