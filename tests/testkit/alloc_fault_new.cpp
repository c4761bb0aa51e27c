// The replaceable global allocation functions of a test program, so that the module's
// operator-new countdown (alloc_fault_arm_new) can make a chosen C++ allocation fail: the
// growth of a std::vector work array throws std::bad_alloc there, as it would when memory
// runs out. Every allocation of the program goes through these, which take their memory from
// malloc, so new and delete always pair up (also under the address sanitizer). Linked only
// into the test programs that arm the countdown.
#include <cstdlib>
#include <new>

#include "cycle/base/alloc_fault.h"

namespace {

void* fault_new_allocate(std::size_t size) {
    if (tarnwick::alloc_fault_new_hit()) throw std::bad_alloc();
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void* fault_new_allocate_nothrow(std::size_t size) noexcept {
    if (tarnwick::alloc_fault_new_hit()) return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

}  // namespace

void* operator new(std::size_t size) { return fault_new_allocate(size); }
void* operator new[](std::size_t size) { return fault_new_allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return fault_new_allocate_nothrow(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return fault_new_allocate_nothrow(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
