// The registry of messages and listing texts against the message file: every
// number the code can issue has the catalog entries its lookups need, with
// the severity the registry states, and nothing in the catalog is orphaned.
#include "report/diagnostic_ids.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "report/message_catalog.hpp"
#include "support/run_fixture.hpp"

namespace zelt {
namespace {

TEST(DiagnosticRegistry, EveryMessageHasItsCatalogEntries) {
    auto cat = test::project_catalog();
    ASSERT_TRUE(cat->errors().empty()) << cat->errors().front();
    for (const msg_id& m : message_registry()) {
        SCOPED_TRACE(std::string(m.name) + " (" + std::to_string(m.number) + ")");
        bool plain = m.forms == msg_forms::plain || m.forms == msg_forms::both;
        bool insert = m.forms == msg_forms::insert || m.forms == msg_forms::both;
        if (plain) {
            const catalog_entry* e = cat->find(m.number);
            ASSERT_NE(e, nullptr) << "no entry without inserts";
            EXPECT_FALSE(e->insert_entry);
            EXPECT_EQ(e->severity, m.severity);
        }
        if (insert) {
            const catalog_entry* e = cat->find(m.number + 1);
            ASSERT_NE(e, nullptr) << "no entry with inserts";
            EXPECT_TRUE(e->insert_entry);
            EXPECT_EQ(e->shown_number, m.number);
            EXPECT_EQ(e->severity, m.severity);
        }
    }
    for (const text_id& t : text_registry()) {
        const catalog_entry* e = cat->find(t.number);
        ASSERT_NE(e, nullptr) << t.name << " (" << t.number << ") has no listing text";
        EXPECT_EQ(e->severity, 0) << t.name;
    }
}

// The message summary of the listing shows every issued number by its
// text without inserts, so a message issued only with inserts needs that
// text too (else the run ends with message 31700).
TEST(DiagnosticRegistry, EveryMessageHasATextWithoutInserts) {
    for (const msg_id& m : message_registry())
        EXPECT_NE(m.forms, msg_forms::insert) << m.name << " (" << m.number << ") has no text without inserts";
}

TEST(DiagnosticRegistry, NumbersAndNamesAreDeclaredOnce) {
    std::set<int> numbers;
    std::set<std::string> names;
    for (const msg_id& m : message_registry()) {
        EXPECT_TRUE(numbers.insert(m.number).second) << "number " << m.number << " declared twice";
        EXPECT_TRUE(names.insert(m.name).second) << m.name << " declared twice";
        EXPECT_GT(m.number, 0);
    }
    for (const text_id& t : text_registry()) {
        EXPECT_TRUE(numbers.insert(t.number).second) << "number " << t.number << " declared twice";
        EXPECT_TRUE(names.insert(t.name).second) << t.name << " declared twice";
    }
}

TEST(DiagnosticRegistry, EveryCatalogEntryIsDeclared) {
    std::set<int> keys;
    for (const msg_id& m : message_registry()) {
        keys.insert(m.number);
        keys.insert(m.number + 1);
    }
    for (const text_id& t : text_registry()) keys.insert(t.number);
    auto cat = test::project_catalog();
    for (int key : cat->keys()) {
        const catalog_entry* e = cat->find(key);
        EXPECT_TRUE(keys.count(e->shown_number) != 0) << "catalog number " << e->shown_number << " is declared nowhere";
    }
}

}  // namespace
}  // namespace zelt
