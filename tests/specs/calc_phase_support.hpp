// Helpers of the calculation tests: C statements built by their fields,
// and the specification phases run on their own so that the dictionary,
// stream 2 and the calculation state can be looked at afterwards.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/dictionary.hpp"
#include "driver/driver.hpp"
#include "driver/run_context.hpp"
#include "itext/records.hpp"
#include "support/run_fixture.hpp"

namespace zelt::host {
class local_session;
}

namespace zelt::test {

// The fields of one C statement, each at its columns.
struct c_fields {
    std::string_view level{};   // 7-8
    std::string_view cond{};    // 9-17
    std::string_view f1{};      // 18-27
    std::string_view op{};      // 28-32
    std::string_view f2{};      // 33-42
    std::string_view result{};  // 43-48
    std::string_view len{};     // 49-51 (right-adjusted)
    std::string_view dec{};     // 52
    std::string_view ext{};     // 53
    std::string_view hi{}, lo{}, eq{};  // 54-55, 56-57, 58-59
};
std::string cspec(const c_fields& f);
// Any statement: each text at its 1-based column.
std::string spec_line(char form, std::initializer_list<std::pair<int, std::string_view>> fields);

// A message as the tests compare it: line, number and 1-based columns
// (0 for none).
struct seen_msg {
    uint32_t line;
    int number;
    int first = 0, last = 0;
    friend bool operator==(const seen_msg&, const seen_msg&) = default;
};
std::ostream& operator<<(std::ostream& os, const seen_msg& m);

// The phases from H to C over a member, the run context kept.
class calc_phase {
public:
    calc_phase();
    ~calc_phase();
    calc_phase(const calc_phase&) = delete;
    calc_phase& operator=(const calc_phase&) = delete;

    // Serves the run from the local host of these tests.
    void use_local_host();
    // 0, or the code the run was ended with.
    int run(const std::vector<std::string>& lines);

    run_context& rc() { return *rc_; }
    options_state& opt() { return rc_->opt; }
    dict_entry* entry(std::string_view name) { return qlookup(*rc_, name); }
    std::vector<calc_record> records() const;

    std::vector<diagnostic> seen;
    std::vector<seen_msg> messages() const;         // with columns
    std::vector<int> numbers() const;               // numbers only
    std::vector<int> numbers_on(uint32_t line) const;
    bool has(int number) const;

private:
    std::unique_ptr<run_context> rc_;
    std::unique_ptr<host::local_session> session_;
    std::shared_ptr<const message_catalog> catalog_;
    scratch_dir dir_;
};

}  // namespace zelt::test
