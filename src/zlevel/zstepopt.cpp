// Step optimisation: the plane preparation and the mask's disc test; the two optimisations
// themselves are still stand-ins.
#include "zlevel/zstepopt.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include <cstdio>

#include "cycle/base/error.h"
#include "cycle/base/sysutil.h"
#include "geom/geom2d.h"

namespace tarnwick {

// Reconciles plane heights with cutting levels, blocks mask cells whose disc meets a triangle, and
// writes contours cut by a clip contour to a file. The mask is filled either by testing each cell
// against the whole triangle list or through a grid of buckets; both use the same disc test and
// the same blocking step. The contour writer passes its data through a temporary file before the
// cut.
double stepopti_clamp_factor(double f) {
    if (f < 0.1) return 0.1;
    // Both 0.97 and 1.02 become 0.95, so no result lies strictly between 0.95 and 1.05.
    if (f > 0.95 && f < 1.05) return 0.95;
    return f;
}

// Edits both lists in place. A plane at height p belongs to a level at corner + p; with corner 2,
// plane 10 pulls a level at 12.0004 to exactly 12 if tol is 0.001, and then leaves the list. The
// planes that remain lie within the level range but have no level near them.
void stepopti_prepare_planes(dbl_list* planes, zlevels* levels, double corner, double tol) {
    if (planes == nullptr || levels == nullptr) return;
    // Sorting first puts near-equal planes side by side, which the neighbour comparison below
    // relies on.
    std::sort(planes->items, planes->items + planes->count, std::greater<double>());
    for (int i = 1; i < planes->count;) {
        // The index stays put after a removal, so the next plane is compared with the last one
        // kept.
        if (std::fabs(planes->items[i - 1] - planes->items[i]) < tol) dbl_list_remove(planes, i);
        else ++i;
    }
    for (int i = 0; i < planes->count;) {
        const double lz = corner + planes->items[i];
        if (lz < levels->bottom || lz > levels->top - 0.001) dbl_list_remove(planes, i);
        else ++i;
    }
    for (int i = 0; i < planes->count;) {
        const double lz = corner + planes->items[i];
        bool moved = false;
        // Remaining planes are at least tol apart, so a level moved onto one is not pulled away by
        // the next.
        for (int k = 0; k < levels->count && !moved; ++k) {
            if (std::fabs(levels->z[k] - lz) < tol) {
                levels->z[k] = lz;
                moved = true;
            }
        }
        if (moved) dbl_list_remove(planes, i);
        else ++i;
    }
}

// Works in XY only. Testing one corner is enough: if another corner lies inside the disc and this
// one does not, an edge crosses the circle and the last test finds it.
bool stepopti_disc_meets_triangle(pt2 c, double r, const tri3& t) {
    if (std::hypot(t.v[0].x - c.x, t.v[0].y - c.y) < r) return true;
    const double x0 = t.v[0].x, y0 = t.v[0].y;
    const double ax = t.v[1].x - x0, ay = t.v[1].y - y0, bx = t.v[2].x - x0, by = t.v[2].y - y0;
    const double det = ax * by - ay * bx;
    // det is twice the signed XY area. Upright or very thin triangles skip the inside test and
    // rely on the edges. For corners (0,0), (4,0), (0,4) and centre (1,1), det is 16 and u and v
    // are both 0.25, so the centre is inside.
    if (std::fabs(det) > 0.001) {
        const double px = c.x - x0, py = c.y - y0;
        const double u = (px * by - py * bx) / det, v = (ax * py - ay * px) / det;
        if (u >= 0 && v >= 0 && u <= 1 && v <= 1 && u + v <= 1) return true;
    }
    for (int e = 0; e < 3; ++e) {
        const vec3& p = t.v[e];
        const vec3& q = t.v[(e + 1) % 3];
        const double dx = q.x - p.x, dy = q.y - p.y, fx = p.x - c.x, fy = p.y - c.y;
        double s1 = 0, s2 = 0;
        // The roots are the fractions along the edge where its distance from the centre equals r.
        // An edge from (-3,0) to (3,0) with r = 1 about the origin gives 1/3 and 2/3; a root
        // outside 0 to 1 lies beyond the edge's ends.
        const int n = solve_quadratic(dx * dx + dy * dy, 2 * (fx * dx + fy * dy), fx * fx + fy * fy - r * r, &s1, &s2);
        if ((n >= 1 && s1 >= 0 && s1 <= 1) || (n >= 2 && s2 >= 0 && s2 <= 1)) return true;
    }
    return false;
}

namespace {

constexpr int stepopti_buckets = 32;

// Rows step along y and columns along x; (x0, y0) is the centre of cell (0, 0), not its corner.
pt2 cell_centre(const levelmask* m, int i, int j) {
    return pt2{m->x0 + j * m->column_spacing, m->y0 + i * m->row_spacing};
}

// Only a cell still at 0 changes, so count drops once per cell however often it is blocked.
void block(levelmask* m, int i, int j) {
    if (m->cells[i][j] == 0) {
        m->cells[i][j] = -1;
        --m->count;
    }
}

}  // namespace

int stepopti_fill_mask_brute(levelmask* m, const tri3* tris, int n, double r) {
    if (m == nullptr) return -1;
    for (int i = 0; i < m->rows; ++i)
        for (int j = 0; j < m->columns; ++j)
            for (int k = 0; k < n; ++k)
                if (stepopti_disc_meets_triangle(cell_centre(m, i, j), r, tris[k])) {
                    block(m, i, j);
                    break;
                }
    return 1;
}

// Without triangles the mask stays as it is and the call still succeeds.
int stepopti_fill_mask(levelmask* m, const tri3* tris, int n, double r) {
    if (m == nullptr) return -1;
    if (n <= 0) return 1;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (int k = 0; k < n; ++k)
        for (const vec3& v : tris[k].v) {
            x0 = std::min(x0, v.x);
            y0 = std::min(y0, v.y);
            x1 = std::max(x1, v.x);
            y1 = std::max(y1, v.y);
        }
    const int nb = stepopti_buckets;
    // The lower limit keeps the divisions below valid when the triangles have no extent in x or y.
    const double w = std::max((x1 - x0) / nb, 1e-9), h = std::max((y1 - y0) / nb, 1e-9);
    const auto col = [&](double x) { return std::clamp(static_cast<int>(std::floor((x - x0) / w)), 0, nb - 1); };
    const auto row = [&](double y) { return std::clamp(static_cast<int>(std::floor((y - y0) / h)), 0, nb - 1); };
    std::vector<std::vector<int>> buckets(static_cast<std::size_t>(nb * nb));
    for (int k = 0; k < n; ++k) {
        double bx0 = 1e300, by0 = 1e300, bx1 = -1e300, by1 = -1e300;
        for (const vec3& v : tris[k].v) {
            bx0 = std::min(bx0, v.x);
            by0 = std::min(by0, v.y);
            bx1 = std::max(bx1, v.x);
            by1 = std::max(by1, v.y);
        }
        // Each triangle enters every bucket its box widened by r reaches, so a cell need only look
        // in its own bucket. With buckets 1 wide starting at 0 and r = 2, a triangle spanning x 10
        // to 11 enters columns 8 to 13.
        for (int bi = row(by0 - r); bi <= row(by1 + r); ++bi)
            for (int bj = col(bx0 - r); bj <= col(bx1 + r); ++bj) buckets[bi * nb + bj].push_back(k);
    }
    for (int i = 0; i < m->rows; ++i)
        for (int j = 0; j < m->columns; ++j) {
            const pt2 c = cell_centre(m, i, j);
            // Centres beyond the triangles' box by more than r meet none of them.
            if (c.x < x0 - r || c.x > x1 + r || c.y < y0 - r || c.y > y1 + r) continue;
            for (int k : buckets[row(c.y) * nb + col(c.x)])
                if (stepopti_disc_meets_triangle(c, r, tris[k])) {
                    block(m, i, j);
                    break;
                }
        }
    return 1;
}

// Returns 0 when there is nothing to write, 1 on success and a negative code on failure. Starts 0,
// 4, 9 over 12 segments give contours 0 to 3, 4 to 8 and 9 to 11.
int stepopti_write_bnd(const pkont3d* paths, const int_list* starts, const kont2d_contour* clip,
                       double z, const char* path) {
    if (paths == nullptr || starts == nullptr || starts->count == 0 || paths->count == 0 ||
        path == nullptr)
        return 0;
    char tmp[temp_name_size];
    if (temp_file_name(tmp, ".bnd") != 1) return -1;
    int result = 1;
    for (int c = 0; c < starts->count && result > 0; ++c) {
        const int first = starts->items[c];
        const int end = c + 1 < starts->count ? starts->items[c + 1] : paths->count;
        if (first < 0 || end > paths->count || first >= end) continue;
        kont2d_owner k{kont2d_new(nullptr, 1000)};
        if (k == nullptr) {
            result = -1;
            break;
        }
        for (int i = first; i < end && result > 0; ++i) {
            seg2 s{};
            (void)seg2_from_seg3(&s, &paths->segments[i]);
            if (kont2d_append(k.get(), s) < 0) result = -1;
        }
        k->closed = 1;
        // All contours go to the one temporary file, which is read back below as the input of the
        // cut.
        if (result > 0 && kont2d_write_bnd_wz(k.get(), tmp) < 0) result = -1;
    }
    if (result > 0) {
        kont2d_owner read{kont2d_read_bnd(tmp, 1, 0)};
        if (read == nullptr) {
            result = -1;
        } else {
            kont2d_contour* cut = nullptr;
            const int r = kont2d_boolean_retry(read.get(), clip, 1, &cut);
            // Taking ownership before r is checked releases the result on the failure path too.
            kont2d_owner cut_owner{cut};
            if (r < 0) {
                result = r;
            } else if (cut != nullptr) {
                // The contours were flattened to XY, so the height is set on each piece before
                // writing. An empty cut writes nothing to path and still returns 1.
                for (kont2d_contour* k = cut; k != nullptr; k = k->next) (void)kont2d_set_z(k, z);
                if (kont2d_write_bnd_wz(cut, path) < 0) result = -1;
            }
        }
    }
    (void)std::remove(tmp);
    return result;
}

int stepopti_zfin(stepopti_record*, trilist*, dbl_list*, const char*) { return 1; }
int stepopti_dropnet_to_file(model*, const DropNet*, kont2d_contour*, zlevels*, const char*) {
    return 1;
}

}  // namespace tarnwick
