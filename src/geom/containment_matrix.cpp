// Containment matrix: allocation, recording of decisions, depths and direct containers.
#include "geom/containment_matrix.h"

#include <cstddef>

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"

namespace tarnwick {
namespace {

// Keeps containment decisions for pairs of contours in a zeroed square table and answers depth and
// direct container by scanning rows. Both queries count only the +1 cells that were set; no
// implied pair is added. A builder must therefore record every container of a contour, not just
// the nearest, before it asks.
bool inside_matrix(const containment_matrix* m, std::int32_t a) {
    return m != nullptr && m->cells != nullptr && a >= 0 && a < m->n;
}

std::int32_t cell(const containment_matrix& m, std::int32_t i, std::int32_t j) {
    return m.cells[static_cast<std::size_t>(i) * static_cast<std::size_t>(m.n) + static_cast<std::size_t>(j)];
}

}  // namespace

containment_matrix* containment_matrix_new(std::int32_t n) {
    if (n < 0) return nullptr;
    auto* m = static_cast<containment_matrix*>(mem_alloc_zero(sizeof(containment_matrix)));
    if (m == nullptr) return nullptr;
    m->n = n;
    if (n > 0) {
        // The product is formed in 64 bits because n * n passes the 32-bit range from n = 46341
        // on.
        const std::size_t bytes =
            capacity_bytes(static_cast<std::int64_t>(n) * static_cast<std::int64_t>(n), sizeof(std::int32_t));
        m->cells = bytes == 0 ? nullptr : static_cast<std::int32_t*>(mem_alloc_zero(bytes));
        if (m->cells == nullptr) {
            sys_free(m);
            return nullptr;
        }
    }
    return m;
}

void containment_matrix_free(containment_matrix* m) {
    if (m == nullptr) return;
    sys_free(m->cells);
    sys_free(m);
}

void containment_matrix_set_inside(containment_matrix* m, std::int32_t i, std::int32_t j) {
    if (!inside_matrix(m, i) || !inside_matrix(m, j) || i == j) return;
    const auto n = static_cast<std::size_t>(m->n);
    m->cells[static_cast<std::size_t>(i) * n + static_cast<std::size_t>(j)] = 1;
    // Both cells are written together, so recording the reverse pair later replaces the earlier
    // decision.
    m->cells[static_cast<std::size_t>(j) * n + static_cast<std::size_t>(i)] = -1;
}

std::int32_t containment_depth(const containment_matrix* m, std::int32_t a) {
    if (!inside_matrix(m, a)) return 0;
    std::int32_t depth = 0;
    for (std::int32_t j = 0; j < m->n; ++j) {
        if (cell(*m, a, j) == 1) ++depth;
    }
    return depth;
}

std::int32_t containment_direct_parent(const containment_matrix* m, std::int32_t a) {
    if (!inside_matrix(m, a)) return -1;
    const std::int32_t depth = containment_depth(m, a);
    if (depth == 0) return -1;
    for (std::int32_t j = 0; j < m->n; ++j) {
        // With 0 inside 1 and 2, and 1 inside 2, the depths are 2, 1 and 0, so contour 0 gets 1
        // and contour 1 gets 2.
        if (cell(*m, a, j) == 1 && containment_depth(m, j) == depth - 1) return j;
    }
    return -1;
}

}  // namespace tarnwick
