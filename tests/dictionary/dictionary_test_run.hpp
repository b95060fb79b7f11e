// A bare run for the dictionary and parser tests: one statement record, the
// project's message texts and a list of the diagnostics issued.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/dictionary.hpp"
#include "driver/run_context.hpp"
#include "report/message_catalog.hpp"

namespace zelt::test {

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The shared texts plus this area's own, and message 9900 for the callers'
// own messages of the tests.
inline std::shared_ptr<const message_catalog> dictionary_catalog() {
    std::string dir = std::string(ZELT_SOURCE_DIR) + "/messages/";
    std::string text = read_text(dir + "ZPVRLV1.MSG") + "\n" + read_text(dir + "dictionary.part") +
                       "\n9900  30  A message of the calling check.\n";
    return message_catalog::parse(text, "test catalog");
}

class dictionary_run : public ::testing::Test {
protected:
    void SetUp() override {
        catalog_ = dictionary_catalog();
        ASSERT_TRUE(catalog_->errors().empty()) << catalog_->errors().front();
        rc->drv.catalog = catalog_.get();
        rc->drv.on_diagnostic = [this](const diagnostic& d) { seen.push_back(d); };
        rc->src.stmt.stmt_no = 12;
        line("");
    }

    // Sets the statement text: `text` from column 1, blank-padded to 80.
    void line(std::string_view text) {
        std::memset(rc->src.stmt.text, ' ', stmt_text_size);
        rc->src.stmt.text[stmt_text_size] = '\0';
        std::memcpy(rc->src.stmt.text, text.data(), std::min<std::size_t>(text.size(), stmt_text_size));
    }
    // Puts `text` at 1-based column `column` of the statement.
    void put(int column, std::string_view text) {
        std::memcpy(rc->src.stmt.text + column - 1, text.data(), text.size());
    }

    std::vector<int> numbers() const {
        std::vector<int> out;
        for (const diagnostic& d : seen) out.push_back(d.number);
        return out;
    }
    bool has(int number) const {
        return std::any_of(seen.begin(), seen.end(), [&](const diagnostic& d) { return d.number == number; });
    }
    const diagnostic* find(int number) const {
        for (const diagnostic& d : seen)
            if (d.number == number) return &d;
        return nullptr;
    }

    std::unique_ptr<run_context> rc = std::make_unique<run_context>();
    std::vector<diagnostic> seen;

private:
    std::shared_ptr<const message_catalog> catalog_;
};

}  // namespace zelt::test
