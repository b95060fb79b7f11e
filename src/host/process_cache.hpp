// The storage of a cache that serves every run of a process (or of the
// library that holds it). It is destroyed when the library is unloaded or
// the process ends, unless the program has said it ends right after its
// work: then the end of the process takes it whole, instead of the
// thousands of descriptions and listings of a batch freed one by one.
#pragma once

namespace zelt::host {

// Said by a program that ends once its work is done (the command line's
// batch); a library loaded and unloaded by its host never says it.
void leave_caches_to_process_end();
bool caches_left_to_process_end();

template <class T>
class process_cache {
public:
    process_cache() = default;
    process_cache(const process_cache&) = delete;
    process_cache& operator=(const process_cache&) = delete;
    ~process_cache() {
        if (!caches_left_to_process_end()) delete object_;
    }
    T& get() { return *object_; }

private:
    T* object_ = new T;
};

}  // namespace zelt::host
