// Fuzz target 1: the input bytes are one workstation member, verified with
// the source listing, the cross-reference and the copy-member listing on,
// on a small local host (fixture_host.cpp) so that /COPY and externally
// described files lead somewhere. Every run must pass check_run.
//
//   build-fuzz/fuzz/zelt_fuzz_member CORPUS fuzz/seeds/member
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "fixture_host.hpp"
#include "fuzz_support.hpp"
#include "host/host_config.hpp"

namespace {

struct workspace {
    zelt::fuzz::run_files files;
    std::unique_ptr<zelt::host::local_session> host;

    workspace() {
        const std::string& root = zelt::fuzz::scratch_root();
        zelt::fuzz::write_fixture_library(root);
        // The member lives in the library's source file, so that it can
        // try to include itself.
        files.member = root + "/FUZZLIB/QRPGSRC/FUZZPGM.rpg";
        files.events = root + "/FUZZPGM.EVT";
        files.listing = root + "/FUZZPGM.LST";
        zelt::host::config cfg;
        cfg.host_root = root;
        cfg.libraries = {{"FUZZLIB", {}}};
        cfg.system_name = "FUZZHOST";
        host = std::make_unique<zelt::host::local_session>(cfg);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static workspace ws;
    if (!zelt::fuzz::write_file(ws.files.member, std::string_view(reinterpret_cast<const char*>(data), size)))
        zelt::fuzz::fail("cannot write the member");
    zelt::verify_options record{};
    zelt::fuzz::listing_options(record, ws.files.listing);
    zelt::run_outcome outcome = zelt::fuzz::verify(ws.files, record, &ws.host->link());
    zelt::fuzz::check_run(outcome, ws.files, true);
    return 0;
}
