// Every request of a run to the host failing in turn: the host out of
// reach, a request refused, the thing asked for not there. Each failure
// gives the message its place in the run calls for (47 or 48 and the end of
// the run, or "not found" at the statement) and never anything else: a
// missing member is never reported as an unreachable host, and a file is
// never left with part of its description.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "external/hrq_link.h"
#include "host/host_config.hpp"
#include "robustness_support.hpp"

namespace zelt {
namespace {

enum class place { copy_member, file_formats, device, fields, other };
enum class failure { unreachable, refused, not_found };

const char* place_name(place p) {
    switch (p) {
    case place::copy_member: return "copy member";
    case place::file_formats: return "file";
    case place::device: return "device";
    case place::fields: return "fields";
    case place::other: return "other";
    }
    return "?";
}

// The local host behind a link that fails its Nth request.
struct failing_host {
    static failing_host* current;
    const HrqLink* real = nullptr;
    long fail_at = -1;
    failure how = failure::unreachable;
    long calls = 0;
    std::vector<place> places;            // of every request, in order
    std::vector<bool> answered;           // whether the library answered it with success
    std::vector<bool> checks;             // whether it was an object check
    std::map<uint32_t, place> handle_places;

    uint16_t code_for(place p) const {
        switch (how) {
        case failure::unreachable: return HRQ_RC_NOT_REACHABLE;
        case failure::refused: return HRQ_RC_BAD_DESCRIPTION;
        case failure::not_found: return p == place::copy_member ? HRQ_RC_MEMBER_NOT_FOUND : HRQ_RC_OBJECT_NOT_FOUND;
        }
        return HRQ_RC_INVALID_REQUEST;
    }
    // True when this request is the one to fail.
    bool fails(place p) {
        places.push_back(p);
        answered.push_back(true);
        checks.push_back(false);
        return calls++ == fail_at;
    }
    uint16_t note(uint16_t code) {
        if (code != HRQ_RC_OK && code != HRQ_RC_END_OF_DATA) answered.back() = false;
        return code;
    }

    HrqLink link() {
        HrqLink l = *real;
        current = this;
        l.HrqCheckObject = [](void* s, const char* sys, const char* path, const uint16_t* req, HrqObjectInfo* info,
                              uint16_t bits) -> uint16_t {
            place p = req[2] == HRQ_CHECK_MEMBER ? place::copy_member : place::file_formats;
            bool fail = current->fails(p);
            current->checks.back() = true;
            if (fail) return current->code_for(p);
            return current->note(current->real->HrqCheckObject(s, sys, path, req, info, bits));
        };
        l.HrqOpen = [](void* s, const char* sys, uint16_t kind, uint32_t flags, const char* text,
                       HrqHandle* h) -> uint16_t {
            place p = std::string(text).find("FLDNAME") != std::string::npos ? place::fields : place::file_formats;
            if (current->fails(p)) return current->code_for(p);
            uint16_t code = current->note(current->real->HrqOpen(s, sys, kind, flags, text, h));
            if (code == HRQ_RC_OK) current->handle_places[h->id] = p;
            return code;
        };
        l.HrqOpenGet = [](void* s, const char* sys, const char* path, uint32_t r, uint32_t flags, void* info,
                          uint16_t size, HrqHandle* h, char* out) -> uint16_t {
            if (current->fails(place::copy_member)) return current->code_for(place::copy_member);
            uint16_t code = current->note(current->real->HrqOpenGet(s, sys, path, r, flags, info, size, h, out));
            if (code == HRQ_RC_OK) current->handle_places[h->id] = place::copy_member;
            return code;
        };
        l.HrqRead = [](void* s, HrqHandle* h, void* buffer, uint16_t size, uint16_t* length) -> uint16_t {
            auto it = current->handle_places.find(h->id);
            place p = it != current->handle_places.end() ? it->second : place::other;
            if (current->fails(p)) {
                *length = 0;
                return current->code_for(p);
            }
            return current->note(current->real->HrqRead(s, h, buffer, size, length));
        };
        l.HrqDeviceFileInfo = [](void* s, const char* sys, const char* name, HrqDeviceInfo* info,
                                 uint16_t bits) -> uint16_t {
            if (current->fails(place::device)) return current->code_for(place::device);
            return current->note(current->real->HrqDeviceFileInfo(s, sys, name, info, bits));
        };
        return l;
    }
};
failing_host* failing_host::current = nullptr;

// A keyed file (formats, fields and keys), a printer file (its device
// attributes too), a copy member and a missing one.
const char* const member =
    "     FCUSTMASTIF  E           K        DISK\n"
    "     FCUSTPRT O   E                    PRINTER\n"
    "     C/COPY CUSTCPY\n"
    "     C/COPY NOSUCH\n"
    "     C                     SETON                     LR\n";

struct host_faults : ::testing::Test {
    test::scratch_dir dir;
    std::unique_ptr<host::local_session> host;
    test::run_spec spec;
    failing_host faults;
    HrqLink link{};

    void SetUp() override {
        dir.write("HOSTFLT.RPG", member);
        host::overrides where;
        where.project_file = test::test_host_project();
        host = std::make_unique<host::local_session>(host::discover_host_config(dir.file("HOSTFLT.RPG"), where));
        faults.real = &host->link();
        spec.member_path = dir.file("HOSTFLT.RPG");
        spec.events_path = dir.file("HOSTFLT.EVT");
        spec.listing_path = dir.file("HOSTFLT.LST");
        spec.xref = true;
    }

    test::run_result run(long fail_at, failure how) {
        faults.fail_at = fail_at;
        faults.how = how;
        faults.calls = 0;
        faults.places.clear();
        faults.answered.clear();
        faults.checks.clear();
        faults.handle_places.clear();
        link = faults.link();
        spec.host = &link;
        return test::run_spec_once(spec);
    }
};

TEST_F(host_faults, EveryRequestFailingInTurn) {
    test::run_result clean = run(-1, failure::unreachable);
    ASSERT_EQ(clean.outcome.code, 1);
    ASSERT_EQ(clean.count(26), 1);  // NOSUCH
    // A file check belongs to what the request after it asks for: the
    // formats, the fields of a format, or a device file's attributes.
    std::vector<place> places = faults.places;
    const std::vector<bool> answered = faults.answered;
    for (std::size_t i = 0; i + 1 < places.size(); ++i)
        if (faults.checks[i] && places[i] == place::file_formats &&
            (places[i + 1] == place::fields || places[i + 1] == place::device))
            places[i] = places[i + 1];
    ASSERT_GT(places.size(), 10u);
    ASSERT_NE(std::find(places.begin(), places.end(), place::fields), places.end());
    ASSERT_NE(std::find(places.begin(), places.end(), place::device), places.end());

    for (failure how : {failure::unreachable, failure::refused, failure::not_found})
        for (long n = 0; n < static_cast<long>(places.size()); ++n) {
            place p = places[n];
            SCOPED_TRACE(std::string("request ") + std::to_string(n) + " (" + place_name(p) + ") failing as " +
                         (how == failure::unreachable ? "unreachable" : how == failure::refused ? "refused" : "not found"));
            test::run_result r = run(n, how);
            EXPECT_EQ(test::events_file_problem(r.events), "");
            if (!answered[n] && how == failure::not_found) {
                // It was not there anyway.
                EXPECT_EQ(r.outcome.code, clean.outcome.code);
                EXPECT_EQ(r.diagnostics.size(), clean.diagnostics.size());
                continue;
            }
            // A device file's attributes are needed: any failure ends the run.
            bool ends = how != failure::not_found || p == place::device;
            if (ends) {
                // The run cannot go on: 47 for a host out of reach, 48 for
                // anything else, and result 8.
                int message = how == failure::unreachable ? 47 : 48;
                EXPECT_EQ(r.outcome.code, 8);
                EXPECT_FALSE(r.outcome.completed);
                EXPECT_TRUE(r.has(message)) << r.events;
                EXPECT_EQ(r.count(47) + r.count(48), 1);
                continue;
            }
            // Not there: reported at its statement (a format without fields
            // is left out quietly), and the run goes on. A missing member is
            // never an unreachable host.
            EXPECT_TRUE(r.outcome.completed);
            EXPECT_FALSE(r.has(47) || r.has(48));
            if (p == place::copy_member) {
                EXPECT_EQ(r.count(26), 2);
            }
            if (p == place::file_formats) {
                EXPECT_TRUE(r.has(171)) << r.events;
            }
        }
}

}  // namespace
}  // namespace zelt
