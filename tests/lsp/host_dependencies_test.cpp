// What a run took from its local host, and which changed files touch it.
#include <gtest/gtest.h>

#include <cstring>

#include "lsp/host_dependencies.hpp"

namespace zelt::lsp {
namespace {

TEST(HostDependencies, AChangedFileIsUsedByNameOrByPath) {
    host_dependencies d;
    d.names = {"DATES", "CUSTMAST", "QRPGSRC"};
    d.paths = {normal_path("/w/LIB/QRPGSRC/odd name.txt")};
    struct row {
        const char* path;
        bool used;
    } rows[] = {
        {"/w/LIB/QRPGSRC/DATES.rpg", true},
        {"/w/LIB/qrpgsrc/dates", true},
        {"/w/LIB/CUSTMAST.json", true},
        {"/w/LIB/QRPGSRC/odd name.txt", true},
        {"/w/LIB/QRPGSRC/../QRPGSRC/odd name.txt", true},
        {"/w/LIB/QRPGSRC/OTHER.rpg", false},
        {"/w/LIB/ORDERS.json", false},
    };
    for (const row& r : rows) EXPECT_EQ(d.uses(r.path), r.used) << r.path;
}

// A host that knows one member.
uint16_t fake_open_get(void*, const char*, const char* member, uint32_t, uint32_t, void*, uint16_t, HrqHandle*,
                       char* path) {
    if (std::strcmp(member, "*ALLLIBL/QRPGSRC(DATES)") != 0) return HRQ_RC_MEMBER_NOT_FOUND;
    std::strcpy(path, "/w/LIB/QRPGSRC/DATES.rpg");
    return HRQ_RC_OK;
}
uint16_t fake_open(void*, const char*, uint16_t, uint32_t, const char*, HrqHandle*) { return HRQ_RC_OBJECT_NOT_FOUND; }
uint16_t fake_device(void*, const char*, const char*, HrqDeviceInfo*, uint16_t) { return HRQ_RC_OBJECT_NOT_FOUND; }

TEST(HostDependencies, TheRecordingHostNotesNamesAndFilesAndPassesEverythingOn) {
    HrqLink target{};
    target.HrqOpenGet = fake_open_get;
    target.HrqOpen = fake_open;
    target.HrqDeviceFileInfo = fake_device;
    recording_host recorder(target);
    const HrqLink* link = recorder.link();
    EXPECT_EQ(link->HrqRead, nullptr);  // missing stays missing

    char path[HRQ_PATH_SIZE] = {};
    HrqHandle handle{};
    EXPECT_EQ(link->HrqOpenGet(link->session, "S", "*ALLLIBL/QRPGSRC(DATES)", 0, 0, nullptr, 0, &handle, path), HRQ_RC_OK);
    EXPECT_EQ(link->HrqOpenGet(link->session, "S", "*ALLLIBL/QRPGSRC(LATER)", 0, 0, nullptr, 0, &handle, path),
              HRQ_RC_MEMBER_NOT_FOUND);
    EXPECT_EQ(link->HrqOpen(link->session, "S", 2, 0, "*LIBL/CUSTMAST RCDNAME(*)", &handle), HRQ_RC_OBJECT_NOT_FOUND);
    EXPECT_EQ(link->HrqDeviceFileInfo(link->session, "S", "PRINTOUT  *LIBL     ", nullptr, 0), HRQ_RC_OBJECT_NOT_FOUND);

    const host_dependencies& d = recorder.dependencies();
    EXPECT_EQ(d.names, (std::set<std::string>{"CUSTMAST", "DATES", "LATER", "PRINTOUT", "QRPGSRC"}));
    EXPECT_EQ(d.paths, (std::set<std::string>{"/w/LIB/QRPGSRC/DATES.rpg"}));
    EXPECT_TRUE(d.uses("/w/LIB/QRPGSRC/LATER.rpg"));  // not found yet, found once it is there
}

}  // namespace
}  // namespace zelt::lsp
