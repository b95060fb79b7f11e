// Helpers of the output specification tests: statements built by column,
// and the specification phases run over a member up to and including the
// output phase, so that the output stream and the dictionary can be looked
// at afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dictionary/dictionary.hpp"
#include "driver/driver.hpp"
#include "driver/run_context.hpp"
#include "support/run_fixture.hpp"

namespace zelt::host {
class local_session;
}

namespace zelt::test {

// A statement of form type `form`: each text at its 1-based column.
std::string ospec(char form, std::initializer_list<std::pair<int, std::string_view>> fields);

// The local host of these tests (tests/specs/output_host).
std::string output_host_project();

class output_phase {
public:
    output_phase();
    ~output_phase();
    output_phase(const output_phase&) = delete;
    output_phase& operator=(const output_phase&) = delete;

    void use_local_host(const std::string& project = output_host_project());
    // Runs before the output phase (after the calculations): what the
    // calculation and input scanners would have left in the dictionary.
    std::function<void(run_context&)> before_output;

    // Runs the phases over the statements; 0, or the code the run ended with.
    int run(const std::vector<std::string>& lines);

    run_context& rc() { return *rc_; }
    dict_entry* entry(std::string_view name) { return qlookup(*rc_, name); }

    // The records of the output stream, in order.
    std::vector<output_item> stream() const;
    std::vector<output_record_line> records() const;
    std::vector<output_and_or_line> and_or_lines() const;
    std::vector<output_field_line> fields() const;

    std::vector<diagnostic> seen;
    std::vector<int> numbers() const;
    std::vector<int> numbers_on(uint32_t line) const;
    bool has(int number) const;

private:
    std::unique_ptr<run_context> rc_;
    std::unique_ptr<host::local_session> session_;
    const HrqLink* host_ = nullptr;
    std::shared_ptr<const message_catalog> catalog_;
    scratch_dir dir_;
};

}  // namespace zelt::test
