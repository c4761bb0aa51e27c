// Comparator of records that lead with a double.
#include "contact/contact_compare.h"

#include <cstring>

namespace tarnwick {

int double_compare_first(const void* a, const void* b) {
    double x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    if (x < y) return -1;
    if (x > y) return 1;
    return 0;
}

int double_compare(const void* a, const void* b) { return double_compare_first(a, b); }

}  // namespace tarnwick
