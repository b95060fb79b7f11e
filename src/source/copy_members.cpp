#include "source/copy_members.hpp"

#include "driver/run_context.hpp"

namespace zelt {

// Until members can be retrieved from a host, every member is not found
// (the status of an object the host does not have).
int copy_member_open(run_context&, copy_member_ref&, copy_member_info&) { return 8; }
int copy_member_read(run_context&, std::string&) { return 13; }
void copy_member_close(run_context&) {}

}  // namespace zelt
