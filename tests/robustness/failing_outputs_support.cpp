// A full disk on demand: this fopen takes the place of the C library's in
// the test program (the verifier's calls resolve to it). A file the test
// named is opened for real and wrapped in a stream whose writes fail from
// a chosen write on; every other file is opened as usual.
#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "robustness_support.hpp"

namespace {

struct planned_fault {
    long fail_at = -1;
    long writes = 0;
};

std::map<std::string, planned_fault>& faults() {
    static std::map<std::string, planned_fault> f;
    return f;
}

struct failing_file {
    std::FILE* real;
    planned_fault* fault;
};

ssize_t failing_write(void* cookie, const char* buffer, size_t size) {
    auto* f = static_cast<failing_file*>(cookie);
    long index = f->fault->writes++;
    if (f->fault->fail_at >= 0 && index >= f->fault->fail_at) {
        errno = ENOSPC;
        return -1;
    }
    std::size_t n = std::fwrite(buffer, 1, size, f->real);
    std::fflush(f->real);
    return static_cast<ssize_t>(n);
}

int failing_close(void* cookie) {
    auto* f = static_cast<failing_file*>(cookie);
    int rc = std::fclose(f->real);
    delete f;
    return rc;
}

using fopen_fn = std::FILE* (*)(const char*, const char*);

fopen_fn real_fopen() {
    static fopen_fn real = reinterpret_cast<fopen_fn>(dlsym(RTLD_NEXT, "fopen"));
    return real;
}

}  // namespace

extern "C" std::FILE* fopen(const char* path, const char* mode) {
    if (path != nullptr && mode != nullptr && mode[0] == 'w') {
        auto it = faults().find(path);
        if (it != faults().end()) {
            std::FILE* real = real_fopen()(path, mode);
            if (real == nullptr) return nullptr;
            auto* cookie = new failing_file{real, &it->second};
            cookie_io_functions_t io{};
            io.write = failing_write;
            io.close = failing_close;
            std::FILE* wrapped = fopencookie(cookie, mode, io);
            if (wrapped == nullptr) {
                std::fclose(real);
                delete cookie;
            }
            return wrapped;
        }
    }
    return real_fopen()(path, mode);
}

namespace zelt::test {

void fail_writes(const std::string& path, long fail_at) { faults()[path] = planned_fault{fail_at, 0}; }

void stop_failing_writes() { faults().clear(); }

long writes_seen(const std::string& path) {
    auto it = faults().find(path);
    return it == faults().end() ? 0 : it->second.writes;
}

}  // namespace zelt::test
