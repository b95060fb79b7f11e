// Helpers of the file description tests: statements built by column, the
// F phase run on its own (so that its FILE entries can be looked at), a
// whole run with any host, and a host that fails on purpose.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dictionary/dictionary.hpp"
#include "driver/driver.hpp"
#include "driver/run_context.hpp"
#include "external/hrq_link.h"
#include "support/run_fixture.hpp"

namespace zelt::host {
class local_session;
}

namespace zelt::test {

// A statement of form type `form`: each text at its 1-based column, the
// rest blank.
std::string spec(char form, std::initializer_list<std::pair<int, std::string_view>> fields);
inline std::string fspec(std::initializer_list<std::pair<int, std::string_view>> fields) { return spec('F', fields); }

// The local host of these tests (tests/filespecs/host).
std::string filespec_host_project();

// A host that answers every object check with `check_code` (0: as the
// local host behind it does) and every device-file request with
// `device_code` (0: likewise).
class failing_host {
public:
    failing_host(uint16_t check_code, uint16_t device_code, const HrqLink* behind);
    const HrqLink* link() const { return &link_; }
    uint16_t check_code;
    uint16_t device_code;
    const HrqLink* behind;

private:
    HrqLink link_{};
};

// The F phase alone over a member: the run context stays for inspection.
class file_phase {
public:
    file_phase();
    ~file_phase();
    file_phase(const file_phase&) = delete;
    file_phase& operator=(const file_phase&) = delete;

    // Serves the run from the local host of these tests (or the project
    // file given).
    void use_local_host(const std::string& project = filespec_host_project());
    const HrqLink* local_link() const;
    const HrqLink* host = nullptr;  // set by use_local_host, or a host of the test's own

    // Runs the phase over the statements; 0, or the code the run was ended with.
    int run(const std::vector<std::string>& lines);

    run_context& rc() { return *rc_; }
    options_state& opt() { return rc_->opt; }
    dict_entry* entry(std::string_view name) { return qlookup(*rc_, name); }
    // The FILE entry of that name (fails the test when there is none).
    file_body& file(std::string_view name);
    dict_entry& record(std::string_view name);
    std::vector<std::string> file_list();  // names in processing order

    std::vector<diagnostic> seen;
    std::vector<int> numbers() const;
    std::vector<int> numbers_on(uint32_t line) const;
    bool has(int number) const;
    const diagnostic* find(int number) const;

private:
    std::unique_ptr<run_context> rc_;
    std::unique_ptr<host::local_session> session_;
    std::shared_ptr<const message_catalog> catalog_;
    scratch_dir dir_;
    file_body missing_file_;
    dict_entry missing_record_;
};

// A whole run of the member with the given host; `setup` may change the
// options record first.
run_result run_with_host(const std::vector<std::string>& lines, const HrqLink* host,
                         const std::function<void(verify_options&)>& setup = {});

}  // namespace zelt::test
