// Shell sort and heapsort over byte records, with an optional companion array.
#include "geom/sort.h"

#include <cstring>

#include "cycle/base/mem.h"
#include "geom/isect_rec.h"

namespace tarnwick {
namespace {

// One array of records plus the held record v; moves go through here so that the pair
// variant can mirror them in the companion array.
struct record_array {
    unsigned char* base;
    std::size_t size;
    // Room for one record. hold() copies a record here before its slot is overwritten, and
    // put_held() must write it back, or that record is lost.
    unsigned char* held;

    unsigned char* at(std::size_t i) const { return base + i * size; }
};

class sorter {
public:
    sorter(record_array first, record_array second, sort_compare_fn cmp)
        : a_(first), b_(second), cmp_(cmp) {}

    // Insertion sort over shrinking gaps: the held record is lifted out, later ones slide up by h,
    // and it drops into the slot left free. The last pass has h = 1 and alone guarantees the
    // order.
    void shell(std::size_t n) {
        const std::size_t q = n / 9;
        // The gaps are 1, 4, 13, 40 and so on, and integer division by 3 steps back through them.
        // For n = 100, q is 11, h climbs from 4 to 13, and the passes use 13, 4 and 1.
        std::size_t h = 1;
        if (q > 1) {
            h = 4;
            while (h < q) h = 3 * h + 1;
        }
        for (; h > 0; h /= 3) {
            for (std::size_t i = h; i < n; ++i) {
                hold(i);
                std::size_t j = i;
                // The bound comes first because j - h is unsigned and would wrap; it also stops
                // comparators that answer -1 for equal keys.
                while (j >= h && cmp_(a_.held, a_.at(j - h)) < 0) {
                    move(j, j - h);
                    j -= h;
                }
                put_held(j);
            }
        }
    }

    // Heapsort on positions 1 .. n (position k is index k - 1).
    void heap(std::size_t n) {
        // Needs n >= 2, or r would wrap below zero. While l > 1 the rounds build the heap from
        // position n / 2 down to 1; after that each round moves the root, the largest, behind the
        // heap.
        std::size_t l = n / 2 + 1;
        std::size_t r = n;
        for (;;) {
            if (l > 1) {
                --l;
                hold(l - 1);
            } else {
                // The last heap record must be held before the root overwrites it.
                hold(r - 1);
                move(r - 1, 0);
                if (--r == 1) {
                    put_held(0);
                    return;
                }
            }
            std::size_t i = l;
            std::size_t j = 2 * l;
            while (j <= r) {
                // Picks the larger child. Without j < r a lone left child would be compared with a
                // record outside the heap.
                if (j < r && cmp_(a_.at(j - 1), a_.at(j)) < 0) ++j;
                if (cmp_(a_.held, a_.at(j - 1)) < 0) {
                    move(i - 1, j - 1);
                    i = j;
                    j = 2 * j;
                } else {
                    break;
                }
            }
            put_held(i - 1);
        }
    }

private:
    void hold(std::size_t i) {
        std::memcpy(a_.held, a_.at(i), a_.size);
        if (b_.base != nullptr) std::memcpy(b_.held, b_.at(i), b_.size);
    }
    void move(std::size_t to, std::size_t from) {
        std::memcpy(a_.at(to), a_.at(from), a_.size);
        if (b_.base != nullptr) std::memcpy(b_.at(to), b_.at(from), b_.size);
    }
    void put_held(std::size_t to) {
        std::memcpy(a_.at(to), a_.held, a_.size);
        if (b_.base != nullptr) std::memcpy(b_.at(to), b_.held, b_.size);
    }

    record_array a_;
    record_array b_;
    sort_compare_fn cmp_;
};

}  // namespace

int sort_records(void* base, std::size_t n, std::size_t size, sort_compare_fn cmp) {
    return sort_records_pair(base, n, size, cmp, nullptr, 0);
}

int sort_records_pair(void* base, std::size_t n, std::size_t size, sort_compare_fn cmp,
                      void* second, std::size_t second_size) {
    if (n <= 1 || base == nullptr || size == 0 || cmp == nullptr) return 1;
    // A null companion base makes every move skip the second array.
    if (second_size == 0) second = nullptr;
    auto* held = static_cast<unsigned char*>(mem_alloc_zero(size));
    auto* held2 = second != nullptr ? static_cast<unsigned char*>(mem_alloc_zero(second_size))
                                    : nullptr;
    // Both buffers must exist before the first move, so a failure leaves both arrays as they were.
    if (held == nullptr || (second != nullptr && held2 == nullptr)) {
        sys_free(held);
        sys_free(held2);
        return 0;
    }
    sorter s(record_array{static_cast<unsigned char*>(base), size, held},
             record_array{static_cast<unsigned char*>(second), second_size, held2}, cmp);
    if (n <= sort_shell_max) {
        s.shell(n);
    } else {
        s.heap(n);
    }
    sys_free(held);
    sys_free(held2);
    return 1;
}

}  // namespace tarnwick

namespace tarnwick {

int double_compare_first(const void* a, const void* b) {
    // Copying avoids any alignment demand on the records. A NaN fails both tests and so compares
    // equal to everything.
    double x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    if (x < y) return -1;
    if (x > y) return 1;
    return 0;
}

int double_compare(const void* a, const void* b) { return double_compare_first(a, b); }

int sort_compare_a(const void* a, const void* b) {
    const auto* ra = static_cast<const isect_rec*>(a);
    const auto* rb = static_cast<const isect_rec*>(b);
    if (ra->first != rb->first) return ra->first > rb->first ? 1 : -1;
    return ra->t > rb->t ? 1 : -1;
}

int sort_compare_b(const void* a, const void* b) {
    const auto* ra = static_cast<const isect_rec*>(a);
    const auto* rb = static_cast<const isect_rec*>(b);
    if (ra->first != rb->first) return ra->first > rb->first ? 1 : -1;
    return ra->t < rb->t ? 1 : -1;
}

}  // namespace tarnwick
