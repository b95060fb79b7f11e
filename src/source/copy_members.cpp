#include "source/copy_members.hpp"

#include "driver/run_context.hpp"
#include "external/host_boundary.hpp"

namespace zelt {

int copy_member_open(run_context& rc, copy_member_ref& ref, copy_member_info& info) {
    // The first /COPY of a run makes the retrieval context.
    if (!rc.ext.prepared) {
        int status = host_prepare(rc, rc.drv.library, rc.drv.file, rc.drv.member_name);
        if (status != hs_ok) return status;
    }
    std::string library = ref.library;
    int status = host_open_member(rc, rc.drv.system_name, library, ref.file, ref.member, rc.drv.source_name);
    if (status == hs_ok || status == hs_member_warning) {
        info.library = library;
        if (rc.ext.context) {
            info.timestamp = rc.ext.context->timestamp;
            info.path = rc.ext.context->member_path;
        }
    }
    return status;
}

int copy_member_read(run_context& rc, std::string& line) { return host_read_member_line(rc, line); }

void copy_member_close(run_context& rc) { host_close_member(rc); }

}  // namespace zelt
