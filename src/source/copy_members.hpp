// The reader's view of /COPY members on the host: open, read line by line,
// close. Statuses are the host boundary's (0 opened, 14 opened with a
// warning, 13 end of member, 1 host not reachable, 7 to 10 and 15 to 18 not
// found, anything else a host failure).
#pragma once

#include <string>

namespace zelt {

struct run_context;

struct copy_member_ref {
    std::string library;  // "*LIBL" when the directive names none
    std::string file;     // "QRPGSRC" when the directive names none
    std::string member;
};

struct copy_member_info {
    std::string library;    // resolved library
    std::string timestamp;  // 14 digits
    std::string path;       // workstation path of the member, when it has one
};

int copy_member_open(run_context& rc, copy_member_ref& ref, copy_member_info& info);
// Next record of the open member into `line`; 0 with a record, 13 at the end.
int copy_member_read(run_context& rc, std::string& line);
void copy_member_close(run_context& rc);

}  // namespace zelt
