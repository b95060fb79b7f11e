// Helpers of the extension and input specification tests: statements built
// by column, and the F, E/L and I phases run on their own so that the
// dictionary and the input stream can be looked at afterwards.
#pragma once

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

// A statement of form type `form`: each text at its 1-based column, the
// rest blank.
std::string stmt(char form, std::initializer_list<std::pair<int, std::string_view>> fields);

// Common statements.
std::string disk_file(std::string_view name, std::string_view type_desig, int record_length = 80);
std::string printer_file(std::string_view name, char extension = ' ', std::string_view overflow = "OF");
std::string external_file(std::string_view name, std::string_view type_desig, std::string_view device = "DISK");
// An input field line: format, from, to, decimal positions (' ' none), name.
std::string field(int from, int to, std::string_view name, char decimals = ' ', char format = ' ');

// The local host of these tests (tests/specs/host).
std::string input_host_project();

// The F, E/L and I phases over a member, the run context kept.
class spec_phases {
public:
    spec_phases();
    ~spec_phases();
    spec_phases(const spec_phases&) = delete;
    spec_phases& operator=(const spec_phases&) = delete;

    void use_host(const std::string& project = input_host_project());

    // Runs the phases; 0, or the code the run was ended with.
    int run(const std::vector<std::string>& lines);

    run_context& rc() { return *rc_; }
    options_state& opt() { return rc_->opt; }
    dict_entry* entry(std::string_view name) { return qlookup(*rc_, name); }
    field_body& field(std::string_view name);
    file_body& file(std::string_view name);
    std::vector<input_item> input_stream() const;

    std::vector<diagnostic> seen;
    std::vector<int> numbers() const;
    std::vector<int> numbers_on(uint32_t line) const;  // messages of a source line (file 1)
    int count(int number) const;
    const diagnostic* find(int number) const;

private:
    std::unique_ptr<run_context> rc_;
    std::unique_ptr<host::local_session> session_;
    std::shared_ptr<const message_catalog> catalog_;
    scratch_dir dir_;
    field_body missing_field_;
    file_body missing_file_;
};

}  // namespace zelt::test
