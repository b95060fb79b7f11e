// Helpers of the tests of the whole-program checks: a member run through
// every specification phase and the checks after them, with the run
// context kept so that the dictionary and the streams can be looked at.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/driver.hpp"
#include "driver/run_context.hpp"
#include "support/run_fixture.hpp"

namespace zelt::host {
class local_session;
}

namespace zelt::test {

// A statement of form type `form`: each text at its 1-based column.
std::string line(char form, std::initializer_list<std::pair<int, std::string_view>> fields);
// A C statement by its columns.
std::string calc(std::string_view f1, std::string_view op, std::string_view f2 = {}, std::string_view result = {},
                 std::string_view len = {}, std::string_view dec = {});

// A message of the whole-program checks as the tests compare them: the
// statement (the line of the source member; 0 for the program) and the
// number.
struct rel_msg {
    uint32_t line = 0;
    int number = 0;
    friend bool operator==(const rel_msg&, const rel_msg&) = default;
};
std::ostream& operator<<(std::ostream& os, const rel_msg& m);

// The host of these tests (tests/diagnostics/host).
std::string relational_host_project();

class relational_run {
public:
    relational_run();
    ~relational_run();
    relational_run(const relational_run&) = delete;
    relational_run& operator=(const relational_run&) = delete;

    void use_host(const std::string& project = relational_host_project());
    // Runs the member; 0, or the code the run was ended with.
    int run(const std::vector<std::string>& lines);

    run_context& rc() { return *rc_; }
    options_state& opt() { return rc_->opt; }
    // An entry of the merged dictionary by its name text.
    dict_entry* entry(std::string_view name);

    // The messages of the whole-program checks, in the order issued.
    std::vector<rel_msg> messages() const;
    // Their numbers only.
    std::vector<int> numbers() const;
    // The diagnostics of the whole-program checks with everything the
    // events record carries.
    std::vector<diagnostic> phase2;
    // Every diagnostic of the run.
    std::vector<diagnostic> all;

private:
    std::unique_ptr<run_context> rc_;
    std::unique_ptr<host::local_session> session_;
    std::shared_ptr<const message_catalog> catalog_;
    scratch_dir dir_;
};

}  // namespace zelt::test
