// Ownership of the module's records in C++ callers: a unique_ptr whose deleter calls the
// record family's free function. Each family declares its alias beside its new/free pair,
// for example `using plist_owner = owner<point_list, plist_free>;`. Files opened with
// std::fopen are held by `file_owner`.
#pragma once

#include <cstdio>
#include <memory>
#include <utility>

namespace tarnwick {

template <auto F>
struct free_with {
    template <class T>
    void operator()(T* p) const noexcept {
        (void)F(p);  // some free functions report a status; an owner has nobody to tell
    }
};

template <class T, auto F>
using owner = std::unique_ptr<T, free_with<F>>;

// A file opened with std::fopen; a caller that must see the close status calls
// std::fclose(f.release()) itself.
using file_owner = owner<std::FILE, std::fclose>;

// Runs a clean-up when the scope ends, however it ends (also when an exception passes
// through), and keeps any exception of the clean-up itself inside: the end of a run that ran
// out of memory must not end the process.
template <class F>
class scope_end {
public:
    explicit scope_end(F f) : f_(std::move(f)) {}
    ~scope_end() {
        try {
            f_();
        } catch (...) {
            // Nothing is left to tell: the run reports its own failure.
        }
    }
    scope_end(const scope_end&) = delete;
    scope_end& operator=(const scope_end&) = delete;

private:
    F f_;
};

}  // namespace tarnwick
