#include "host/code_translation.hpp"

#include <iconv.h>

#include <cerrno>
#include <cstdio>

namespace zelt::host {

namespace {

iconv_t as_cd(void* p) { return static_cast<iconv_t>(p); }
const iconv_t invalid_cd = reinterpret_cast<iconv_t>(-1);

}  // namespace

std::string host_code_page_name(uint16_t ccsid) {
    char name[16];
    std::snprintf(name, sizeof name, ccsid < 100 ? "CP%03u" : "CP%u", static_cast<unsigned>(ccsid));
    return name;
}

std::unique_ptr<code_translator> code_translator::make(const std::string& workstation, uint16_t ccsid,
                                                       std::string& error) {
    std::string host = host_code_page_name(ccsid);
    iconv_t to_host = iconv_open(host.c_str(), workstation.c_str());
    if (to_host == invalid_cd) {
        error = "no translation from " + workstation + " to " + host + " on this system";
        return nullptr;
    }
    iconv_t to_workstation = iconv_open(workstation.c_str(), host.c_str());
    if (to_workstation == invalid_cd) {
        iconv_close(to_host);
        error = "no translation from " + host + " to " + workstation + " on this system";
        return nullptr;
    }
    return std::unique_ptr<code_translator>(new code_translator(to_host, to_workstation));
}

code_translator::~code_translator() {
    iconv_close(as_cd(to_host_));
    iconv_close(as_cd(to_workstation_));
}

bool code_translator::translate(int direction, const char* source, std::size_t length, char* target,
                                std::size_t capacity, std::size_t& produced) {
    produced = 0;
    iconv_t cd = as_cd(direction == 0 ? to_host_ : to_workstation_);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial shift state
    char* in = const_cast<char*>(source);
    std::size_t in_left = length;
    char* out = target;
    std::size_t out_left = capacity;
    std::size_t r = iconv(cd, &in, &in_left, &out, &out_left);
    if (r == static_cast<std::size_t>(-1)) return false;
    // A stateful code page may still owe a shift sequence.
    if (iconv(cd, nullptr, nullptr, &out, &out_left) == static_cast<std::size_t>(-1)) return false;
    produced = capacity - out_left;
    return true;
}

}  // namespace zelt::host
