// Step optimisation: extra levels at the heights of the model's flat planes. Each plane's flat
// triangles block a mask of a reduced flat cutter, the closed paths around them are clipped by
// the boundary and appended to the step boundary file, and the planes that wrote something
// become levels.
#include "zlevel/finish/zstepopt.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include <cstdio>
#include <cstring>

#include "contact/contact_b.h"
#include "contact/wcoll2d.h"
#include "cycle/base/capacity.h"
#include "cycle/base/error.h"
#include "cycle/base/messages.h"
#include "cycle/base/sysutil.h"
#include "geom/geom2d.h"
#include "geom/grid.h"
#include "geom/sort.h"
#include "models/model.h"
#include "models/trisort.h"
#include "zlevel/exchange/tolerances.h"
#include "zlevel/exchange/zlevel_state.h"
#include "zlevel/finish/zgrid_trace.h"
#include "zlevel/rough/arczpath.h"
#include "zlevel/rough/rough_setup.h"

namespace tarnwick {

// Returns the factor unchanged outside two ranges: anything below 0.1 becomes 0.1, and values
// strictly between 0.95 and 1.05 become 0.95. So 1.0 gives 0.95, while 1.2 and exactly 1.05 stay
// as they are.
double stepopti_clamp_factor(double f) {
    if (f < 0.1) return 0.1;
    if (f > 0.95 && f < 1.05) return 0.95;
    return f;
}

// Changes both lists in place: planes ends up sorted from high to low without near duplicates,
// out-of-range heights or heights that a level already covers, and a level close to a plane is
// moved onto it. zstoc4genOptiStepBnds relies on the falling order.
void stepopti_prepare_planes(dbl_list* planes, zlevels* levels, double corner, double tol) {
    if (planes == nullptr || levels == nullptr) return;
    std::sort(planes->items, planes->items + planes->count, std::greater<double>());
    // Each height is compared with the last one kept, not with its removed neighbour. With tol
    // 0.005 the heights 10.0, 9.996, 9.992 lose 9.996, but 9.992 stays because it is 0.008 below
    // 10.0.
    for (int i = 1; i < planes->count;) {
        if (std::fabs(planes->items[i - 1] - planes->items[i]) < tol) dbl_list_remove(planes, i);
        else ++i;
    }
    for (int i = 0; i < planes->count;) {
        // Planes are heights of the flat itself, while levels are held higher by the corner
        // radius, so a plane at 5 with corner 2 is compared as level 7. The same shift is used
        // wherever planes and levels meet.
        const double lz = corner + planes->items[i];
        if (lz < levels->bottom || lz > levels->top - stepopt_top_gap) dbl_list_remove(planes, i);
        else ++i;
    }
    for (int i = 0; i < planes->count;) {
        const double lz = corner + planes->items[i];
        bool moved = false;
        for (int k = 0; k < levels->count && !moved; ++k) {
            // The first level within tol takes the plane's exact height and the plane leaves the
            // list, so it gets neither a trace nor an extra level of its own.
            if (std::fabs(levels->z[k] - lz) < tol) {
                levels->z[k] = lz;
                moved = true;
            }
        }
        if (moved) dbl_list_remove(planes, i);
        else ++i;
    }
}

// Works in XY only and combines three tests: a corner inside the disc, the disc's centre inside
// the triangle, and an edge that crosses the circle. Together they also cover a triangle wholly
// inside the disc and a disc wholly inside the triangle.
bool stepopti_disc_meets_triangle(pt2 c, double r, const tri3& t) {
    // One corner is enough here: if corner 0 is outside but another is inside, an edge must cross
    // the circle and the loop below finds it.
    if (std::hypot(t.v[0].x - c.x, t.v[0].y - c.y) < r) return true;
    const double x0 = t.v[0].x, y0 = t.v[0].y;
    const double ax = t.v[1].x - x0, ay = t.v[1].y - y0, bx = t.v[2].x - x0, by = t.v[2].y - y0;
    const double det = ax * by - ay * bx;
    // A triangle that is almost a line in XY has no usable barycentric coordinates; the division
    // is skipped and its edges decide.
    if (std::fabs(det) > stepopt_disc_det_min) {
        const double px = c.x - x0, py = c.y - y0;
        // u and v are the centre's coordinates along the two edges from corner 0. For corners
        // (0,0), (4,0), (0,4) and centre (1,1), det is 16 and u = v = 4/16 = 0.25, so the centre
        // lies inside.
        const double u = (px * by - py * bx) / det, v = (ax * py - ay * px) / det;
        if (u >= 0 && v >= 0 && u <= 1 && v <= 1 && u + v <= 1) return true;
    }
    for (int e = 0; e < 3; ++e) {
        const vec3& p = t.v[e];
        const vec3& q = t.v[(e + 1) % 3];
        const double dx = q.x - p.x, dy = q.y - p.y, fx = p.x - c.x, fy = p.y - c.y;
        double s1 = 0, s2 = 0;
        // Solves for the places s along the edge that lie at distance r from the centre; s between
        // 0 and 1 is on the edge. An edge from (-3,0) to (3,0) and a unit disc at the origin give
        // 36s² - 36s + 8 = 0, so s is 1/3 and 2/3.
        const int n = solve_quadratic(dx * dx + dy * dy, 2 * (fx * dx + fy * dy), fx * fx + fy * fy - r * r, &s1, &s2);
        if ((n >= 1 && s1 >= 0 && s1 <= 1) || (n >= 2 && s2 >= 0 && s2 <= 1)) return true;
    }
    return false;
}

namespace {

// Row i runs along y and column j along x. The centre of cell (0,0) is the mask's origin itself,
// without a half-cell offset.
pt2 cell_centre(const levelmask* m, int i, int j) {
    return pt2{m->x0 + j * m->column_spacing, m->y0 + i * m->row_spacing};
}

// The test for 0 makes blocking repeatable: m->count drops once per cell, however many triangles
// reach it.
void block(levelmask* m, int i, int j) {
    if (m->cells[i][j] == 0) {
        m->cells[i][j] = -1;
        --m->count;
    }
}

// One mask cell of the tree method: its place in the mask, its centre and the disc radius.
struct stepopti_cell {
    std::int32_t row, column;
    double x, y, r;
};

// Box callback of the cell tree: writes min x, min y, max x, max y of the square round the disc.
// The radius is already contained here, so triangle_box adds no margin.
double* cell_box(double* out, const wcoll2d_tree* tree, const wcoll2d_node* node) {
    const stepopti_cell& c = static_cast<const stepopti_cell*>(tree->items)[node->item];
    out[0] = c.x - c.r;
    out[1] = c.y - c.r;
    out[2] = c.x + c.r;
    out[3] = c.y + c.r;
    return out;
}

// Box callback of the triangle tree, in the same order of values as cell_box; z plays no part.
double* triangle_box(double* out, const wcoll2d_tree* tree, const wcoll2d_node* node) {
    const tri3& t = static_cast<const tri3*>(tree->items)[node->item];
    out[0] = std::min({t.v[0].x, t.v[1].x, t.v[2].x});
    out[1] = std::min({t.v[0].y, t.v[1].y, t.v[2].y});
    out[2] = std::max({t.v[0].x, t.v[1].x, t.v[2].x});
    out[3] = std::max({t.v[0].y, t.v[1].y, t.v[2].y});
    return out;
}

// A reported pair blocks its cell when the disc meets the triangle.
int cell_meets_triangle(const wcoll2d_tree* a, const wcoll2d_node* na, const wcoll2d_tree* b,
                        const wcoll2d_node* nb, void* user) {
    // The casts depend on the argument order of wcoll2d_query in stepopti_fill_mask_trees: tree a
    // has to hold the cells and tree b the triangles, and user is the mask stored in the handler.
    auto* mask = static_cast<levelmask*>(user);
    const stepopti_cell& c = static_cast<const stepopti_cell*>(a->items)[na->item];
    // A cell can be reported with several triangles; once it is blocked, the exact disc test is
    // skipped.
    if (mask->cells[c.row][c.column] != 0) return 0;
    const tri3& t = static_cast<const tri3*>(b->items)[nb->item];
    if (!stepopti_disc_meets_triangle(pt2{c.x, c.y}, c.r, t)) return 0;
    block(mask, c.row, c.column);
    return 1;
}

// A tree is one counted array whose head starts the record.
void stepopti_tree_free(wcoll2d_tree* t) {
    if (t != nullptr) (void)counted_array_free(&t->head);
}
using stepopti_tree_owner = owner<wcoll2d_tree, stepopti_tree_free>;

}  // namespace

// Tests each cell against the triangles in turn and stops at the first hit. It allocates nothing,
// which is why stepopti_fill_mask can fall back on it when memory is short.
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

// Sorts the triangles into a square grid of buckets, then looks up one bucket per mask cell and
// runs the exact disc test on its entries. Returns the grid's side, or -1 before any cell has been
// blocked.
int stepopti_fill_mask_buckets(levelmask* m, const tri3* tris, const vec3* lower, const vec3* upper,
                               int n, double r) {
    if (m == nullptr || (n > 0 && (tris == nullptr || lower == nullptr || upper == nullptr))) return -1;
    // stepopti_fill_mask takes a positive result as success, so having no triangles must not
    // return 0.
    if (n <= 0) return stepopti_buckets_max;  // nothing to block
    box2 box;
    for (int k = 0; k < n; ++k) box.widen(box2{lower[k].x, lower[k].y, upper[k].x, upper[k].y});
    const vec3 lo{box.xmin, box.ymin, 0.0}, hi{box.xmax, box.ymax, 0.0};
    // The finest grid that memory allows: 32 x 32 buckets, then 16 x 16 and so on down to one.
    bucket_grid_owner grid;
    // Declared outside the loop because the side that finally worked is needed for the shrinking
    // pass and as the result.
    int side = stepopti_buckets_max;
    for (; side >= 1; side /= 2) {
        grid.reset(bucket_grid_new(side, side, stepopti_bucket_capacity));
        // r goes to the fill along with the boxes because the lookup below reads a single bucket:
        // a triangle has to be found there even from a centre that lies up to r outside its box.
        if (grid != nullptr && bucket_grid_fill(grid.get(), nullptr, n, lo, hi, lower, upper, r) >= 0) break;
        // Releases the partly filled grid before the coarser one is allocated. After the last try
        // it leaves grid null, which the check below reports as failure.
        grid.reset();
    }
    if (grid == nullptr) return -1;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j) {
            bucket_cell& b = grid->cells[i][j];
            // A bucket that cannot shrink keeps its room.
            if (b.count > 0 && b.count < b.capacity && capacity_realloc(&b.items, b.count)) b.capacity = b.count;
        }
    for (int i = 0; i < m->rows; ++i)
        for (int j = 0; j < m->columns; ++j) {
            const pt2 c = cell_centre(m, i, j);
            // Centres beyond the triangles' box by more than r meet none of them.
            if (c.x < lo.x - r || c.x > hi.x + r || c.y < lo.y - r || c.y > hi.y + r) continue;
            // The bucket gives candidates only; the disc test decides, and the first hit ends the
            // search for this cell.
            const bucket_cell* b = bucket_grid_cell(grid.get(), c.x, c.y);
            for (std::int32_t k = 0; k < b->count; ++k)
                if (stepopti_disc_meets_triangle(c, r, tris[b->items[k]])) {
                    block(m, i, j);
                    break;
                }
        }
    return side;
}

// Builds one tree over the discs of all mask cells and one over the triangles, then lets the pair
// query call cell_meets_triangle where boxes meet. A -1 comes before any cell is blocked, so the
// next method starts from the same mask.
int stepopti_fill_mask_trees(levelmask* m, const tri3* tris, int n, double r) {
    if (m == nullptr || (n > 0 && tris == nullptr)) return -1;
    if (n <= 0 || m->rows <= 0 || m->columns <= 0) return 1;
    // Widened before multiplying: 50000 rows by 50000 columns are 2.5e9 cells, which overflows a
    // 32-bit int but is computed correctly here and then refused below.
    const std::size_t count = static_cast<std::size_t>(m->rows) * static_cast<std::size_t>(m->columns);
    std::vector<stepopti_cell> cells;
    // The tree counts its items in 32 bits.
    if (count > static_cast<std::size_t>(INT32_MAX) || !capacity_reserve(cells, count)) return -1;
    for (int i = 0; i < m->rows; ++i)
        for (int j = 0; j < m->columns; ++j) {
            const pt2 c = cell_centre(m, i, j);
            cells.push_back(stepopti_cell{i, j, c.x, c.y, r});
        }
    const stepopti_tree_owner cell_tree{wcoll2d_build(cells.data(), static_cast<std::int32_t>(cells.size()), 0.0, cell_box)};
    if (cell_tree == nullptr) return -1;
    const stepopti_tree_owner tri_tree{wcoll2d_build(tris, n, 0.0, triangle_box)};
    if (tri_tree == nullptr) return -1;
    const wcoll2d_pair_handler handler{cell_meets_triangle, m};
    (void)wcoll2d_query(cell_tree.get(), tri_tree.get(), stepopti_tree_visit_all, &handler, nullptr);
    return 1;
}

// Tries buckets, then trees, then brute force, and returns which one did the work. All three
// decide with stepopti_disc_meets_triangle, and the first two fail before touching a cell, so a
// fallback needs no clearing of the mask.
int stepopti_fill_mask(levelmask* m, const tri3* tris, const vec3* lower, const vec3* upper, int n, double r) {
    if (m == nullptr) return -1;
    if (stepopti_fill_mask_buckets(m, tris, lower, upper, n, r) > 0) return stepopti_mask_by_buckets;
    if (stepopti_fill_mask_trees(m, tris, n, r) > 0) return stepopti_mask_by_trees;
    (void)stepopti_fill_mask_brute(m, tris, n, r);
    return stepopti_mask_by_brute_force;
}

// Turns the traced paths into closed 2D contours in a temporary file, reads them back, clips them
// and writes the result at height z to path. Returns 0 when there is nothing to do and a negative
// code on failure; 1 also covers paths that the clip removed completely, when nothing is written.
int stepopti_write_bnd(const pkont3d* paths, const int_list* starts, const kont2d_contour* clip,
                       double z, const char* path) {
    if (paths == nullptr || starts == nullptr || starts->count == 0 || paths->count == 0 ||
        path == nullptr)
        return 0;
    char tmp[temp_name_size];
    if (temp_file_name(tmp, ".bnd") != 1) return -1;
    // From here on a failure sets result instead of returning, so that control still reaches the
    // removal of the temporary file.
    int result = 1;
    for (int c = 0; c < starts->count && result > 0; ++c) {
        const int first = starts->items[c];
        // A path runs up to the start of the next one, the last path up to the end of the
        // segments. With starts 0 and 4 and 9 segments the paths are 0..3 and 4..8; an empty or
        // out-of-range path is skipped.
        const int end = c + 1 < starts->count ? starts->items[c + 1] : paths->count;
        if (first < 0 || end > paths->count || first >= end) continue;
        kont2d_owner k{kont2d_new(nullptr, 1000)};
        if (k == nullptr) {
            result = -1;
            break;
        }
        for (int i = first; i < end && result > 0; ++i) {
            // The segment's height is dropped here; the clipped contours get theirs from
            // kont2d_set_z further down.
            seg2 s{};
            (void)seg2_from_seg3(&s, &paths->segments[i]);
            if (kont2d_append(k.get(), s) < 0) result = -1;
        }
        k->closed = 1;
        if (result > 0 && kont2d_write_bnd_wz(k.get(), tmp) < 0) result = -1;
    }
    if (result > 0) {
        // The paths were written one by one; reading the file back yields the single contour
        // operand that the boolean takes.
        kont2d_owner read{kont2d_read_bnd(tmp, 1, 0)};
        if (read == nullptr) {
            result = -1;
        } else {
            kont2d_contour* cut = nullptr;
            const int r = kont2d_boolean_retry(read.get(), clip, 1, &cut);
            // Takes ownership before the result is examined, so a contour handed out together with
            // an error code is released too.
            kont2d_owner cut_owner{cut};
            if (r < 0) {
                // Passed on unchanged: trace_plane has to tell arczpath_err_self_cross, which it
                // answers with a finer step, from other failures.
                result = r;
            } else if (cut != nullptr) {
                // The result may be a chain of several contours, and each one needs the height
                // before the chain is written.
                for (kont2d_contour* k = cut; k != nullptr; k = k->next) (void)kont2d_set_z(k, z);
                if (kont2d_write_bnd_wz(cut, path) < 0) result = -1;
            }
        }
    }
    (void)std::remove(tmp);
    return result;
}

namespace {

// Restores the Arczpath mode and the contour reader's exact-read switch on every way out.
struct stepopti_switches {
    // The member initialisers read the current settings before the constructor's body overwrites
    // them; the destructor puts these values back.
    int mode = arczpath_mode_get();
    int exact = kont2d_get_exact_read();
    stepopti_switches() {
        arczpath_mode_set(0);
        (void)kont2d_set_exact_read(1);
    }
    ~stepopti_switches() {
        arczpath_mode_set(mode);
        (void)kont2d_set_exact_read(exact);
    }
    // A copy would restore the settings a second time, possibly while the first object still needs
    // them changed.
    stepopti_switches(const stepopti_switches&) = delete;
    stepopti_switches& operator=(const stepopti_switches&) = delete;
};

// Reports the error with the caller's line and hands the code back, so a failing check can report
// and return in one statement.
int stepopti_fail(int code, int line) {
    (void)error_report(code, stepopti_source, line);
    return code;
}

// Orders triangles from high to low by their first corner, which stands for the whole triangle
// because the list holds flat ones. Equal heights compare as 0.
int cmp_first_corner_desc(const void* a, const void* b) {
    const double za = static_cast<const tri3*>(a)->v[0].z, zb = static_cast<const tri3*>(b)->v[0].z;
    return za > zb ? -1 : (za < zb ? 1 : 0);
}

// The triangles' boxes for the mask: the selection's, or made here into own_lower and own_upper
// when it has none.
bool triangle_boxes(const tri_selection* sel, std::vector<vec3>& own_lower, std::vector<vec3>& own_upper,
                    const vec3** lower, const vec3** upper) {
    *lower = sel->item_min;
    *upper = sel->item_max;
    // Both arrays must be present; if either is missing, both are built. Their z is left at 0
    // because the mask methods read only x and y.
    if (*lower != nullptr && *upper != nullptr) return true;
    const auto n = static_cast<std::size_t>(std::max(sel->tris->count, 0));
    if (!capacity_reserve(own_lower, n) || !capacity_reserve(own_upper, n)) return false;
    for (std::size_t k = 0; k < n; ++k) {
        const tri3& tr = sel->tris->items[k];
        own_lower.push_back(vec3{std::min({tr.v[0].x, tr.v[1].x, tr.v[2].x}),
                                 std::min({tr.v[0].y, tr.v[1].y, tr.v[2].y}), 0.0});
        own_upper.push_back(vec3{std::max({tr.v[0].x, tr.v[1].x, tr.v[2].x}),
                                 std::max({tr.v[0].y, tr.v[1].y, tr.v[2].y}), 0.0});
    }
    *lower = own_lower.data();
    *upper = own_upper.data();
    return true;
}

// The boundary's box covers the outer contour and the contours chained after it; the clip
// boundary is its copy, counter-clockwise.
bool boundary_box(const kont2d_contour* boundary, box2* box, kont2d_owner* clip_boundary) {
    // No boundary is a valid case: the box and the clip stay untouched, and the caller clips by
    // the plane's own rectangle.
    if (boundary == nullptr) return true;
    *box = box2{boundary->xmin, boundary->ymin, boundary->xmax, boundary->ymax};
    for (const kont2d_contour* k = boundary->next; k != nullptr; k = k->next) {
        box->xmin = std::min(box->xmin, k->xmin), box->ymin = std::min(box->ymin, k->ymin);
        box->xmax = std::max(box->xmax, k->xmax), box->ymax = std::max(box->ymax, k->ymax);
    }
    // Reversing is done on a copy, so the caller's contour keeps its direction.
    clip_boundary->reset(kont2d_copy_via_text(boundary, 1));
    if (*clip_boundary == nullptr) return false;
    if (kont2d_orientation(clip_boundary->get()) != 1) (void)kont2d_reverse(clip_boundary->get());
    return true;
}

// What the planes of one optimisation share.
struct stepopti_pass {
    const tri_selection* sel;
    const model* m;
    // The paths, work and starts buffers belong to the caller and are emptied before each try, so
    // nothing in them outlasts a plane.
    pkont3d* paths;
    pkont3d* work;
    int_list* starts;
    const char* path;
    // Indexed like the selection's triangles; trace_plane offsets both pointers by the plane's
    // first triangle.
    const vec3* lower;
    const vec3* upper;
    double r0;      // the reduced tool radius
    double cell;    // the mask's cell
    double corner;  // the tool's corner radius
    long last_length;  // the step boundary file's length after the plane before
};

// A plane's triangles and its area: the triangles first .. end-1 of the sorted selection.
struct stepopti_plane {
    // Height of the flat itself; the corner radius is added when the contour is written.
    double z;
    int first;
    int end;
    // The area that is traced: the triangles' box widened by three reduced radii on each side.
    kont2d_contour* rect;
    const kont2d_contour* clip;
    levelmask* mask;
    // The selection's index entries for this plane's triangles, which restrict the trace to them.
    int_list* view;
};

// Both outcomes are non-negative, which leaves the negative values free for error codes; the
// caller tests for those first.
constexpr int stepopti_plane_kept = 1;
constexpr int stepopti_plane_dropped = 0;

// Traces the closed paths of the flat tool around the plane's triangles and writes them clipped
// to the step boundary file, narrowing the tool or halving the step on each failed try; kept,
// dropped (no paths, or nothing added to the file) or a negative code.
int trace_plane(stepopti_pass& pass, const stepopti_plane& plane) {
    // Set up once for all tries of this plane; cut_segments is the member that is reset on each
    // try.
    arczpath_context ctx{};
    ctx.triangles = pass.sel->tris;
    ctx.boundary = plane.rect;
    ctx.order = plane.view;
    ctx.item_min = pass.sel->item_min;
    ctx.item_max = pass.sel->item_max;
    const tri3* plane_tris = pass.sel->tris->items + plane.first;
    const int plane_count = plane.end - plane.first;
    // The step, used as the trace's tolerance, starts at one hundredth of the reduced radius:
    // 0.0475 for a radius of 4.75.
    double r = pass.r0, step = 0.01 * pass.r0;
    int retries = 0;
    for (;;) {
        // Both kinds of retry share this counter. It is tested before a try, so up to
        // stepopti_max_retries + 1 tries run.
        if (retries > stepopti_max_retries) return stepopti_fail(stepopti_err_retries, __LINE__);
        (void)levelmask_clear(plane.mask);
        // Filled anew on each try: the radius may have shrunk, and the mask is also handed to
        // arczpath_closed_paths among its outputs.
        if (stepopti_fill_mask(plane.mask, plane_tris, pass.lower + plane.first, pass.upper + plane.first,
                               plane_count, r) < 0)
            return stepopti_fail(tw_fail, __LINE__);
        (void)pkont3d_reset(pass.paths);
        (void)pkont3d_reset(pass.work);
        (void)int_list_reset(pass.starts);
        // The trace uses a flat tool at the plane's own height; the real tool's corner radius
        // enters only through the height passed to stepopti_write_bnd.
        const arczpath_tool flat{r, 0.0, 2, 0};
        arczpath_options opt{};
        opt.tolerance = step;
        opt.z = plane.z;
        opt.direction = 1;
        opt.mdl = pass.m;
        arczpath_outputs out{};
        out.mask = plane.mask;
        out.paths = pass.paths;
        out.work = pass.work;
        out.path_starts = pass.starts;
        ctx.cut_segments = nullptr;
        if (arczpath_closed_paths(&ctx, &flat, &opt, &out) < 0) {
            (void)error_log_text("zstoc4genOptiStepBnds retry");
            // A failed trace is repeated with a cutter five percent narrower, for example 4.75 and
            // then 4.5125, which blocks less of the mask. The step keeps its value.
            r *= 0.95;
            ++retries;
            continue;
        }
        if (pass.paths->count == 0 || pass.starts->count == 0) return stepopti_plane_dropped;
        const int w = stepopti_write_bnd(pass.paths, pass.starts, plane.clip, pass.corner + plane.z, pass.path);
        if (w == arczpath_err_self_cross) {
            (void)error_log_text("zstoc4genOptiStepBnds retry");
            // Self-crossing paths are traced again with half the step, 0.0475 becoming 0.02375,
            // and the same radius.
            step /= 2;
            ++retries;
            continue;
        }
        if (w < 0) return stepopti_fail(tw_fail, __LINE__);
        // stepopti_write_bnd also succeeds when clipping leaves nothing, so the file's length
        // decides: unchanged since the plane before means that this plane added no contour and is
        // dropped.
        const long length = file_length(pass.path);
        const bool same = length == pass.last_length;
        pass.last_length = length;
        return same ? stepopti_plane_dropped : stepopti_plane_kept;
    }
}

}  // namespace

// Walks planes and triangles together from high to low, so sel must be sorted by falling height.
// Each plane's paths are traced and written, planes that yield nothing leave the list, and the
// remaining ones are inserted as levels at the end. boundary may be null; planes and levels are
// changed in place.
int zstoc4genOptiStepBnds(tri_selection* sel, kont2d_contour* boundary, const tool_shape* tool,
                          const model* m, pkont3d* paths, pkont3d* work, int_list* starts,
                          double factor, zlevels* levels, const char* path, dbl_list* planes,
                          const zfin_settings* st) {
    if (sel == nullptr || sel->tris == nullptr || sel->indices == nullptr || tool == nullptr ||
        paths == nullptr || work == nullptr || starts == nullptr || levels == nullptr ||
        planes == nullptr || st == nullptr)
        return stepopti_fail(tw_fail, __LINE__);
    // Has to live until the function ends: its destructor restores both settings on each return
    // below.
    const stepopti_switches switches;
    const double R = tool->radius, c = tool->corner, P = st->precision;
    const double f = stepopti_clamp_factor(factor);
    stepopti_prepare_planes(planes, levels, c, P);

    // The clamped factor scales the radius and the mask cell alike. Radius 5 and factor 1.0 give f
    // = 0.95 and r0 = 4.75; with a grid factor of 0.1 the cell is 0.475.
    stepopti_pass pass{sel, m, paths, work, starts, path, nullptr, nullptr, R * f, R * st->grid_factor * f, c, 0};
    const double r0 = pass.r0, cell = pass.cell;
    // Written as negated comparisons so that a NaN is refused as well; cell is a divisor further
    // down.
    if (!(r0 > 0) || !(cell > 0)) return stepopti_fail(tw_fail, __LINE__);
    int_list_owner view{int_list_new(100)};
    if (view == nullptr) return stepopti_fail(tw_fail, __LINE__);
    std::vector<vec3> own_lower, own_upper;
    if (!triangle_boxes(sel, own_lower, own_upper, &pass.lower, &pass.upper))
        return stepopti_fail(tw_fail, __LINE__);
    box2 bounds{0, 0, 0, 0};
    kont2d_owner clip_boundary;
    if (!boundary_box(boundary, &bounds, &clip_boundary)) return stepopti_fail(tw_fail, __LINE__);

    const trilist* tris = sel->tris;
    int t = 0;  // the next flat triangle not yet taken by a plane
    for (int p = 0; p < planes->count && t < tris->count;) {
        // Triangles within half the precision of z belong to this plane: 9.99 to 10.01 for z = 10
        // and precision 0.02. Planes lie at least one precision apart after preparation, so the
        // cursor t can simply move on.
        const double z = planes->items[p];
        while (t < tris->count && tris->items[t].v[0].z > z + P / 2) ++t;
        const int first = t;
        while (t < tris->count && tris->items[t].v[0].z >= z - P / 2) ++t;
        (void)int_list_reset(view.get());
        box2 box;
        for (int k = first; k < t; ++k) {
            if (int_list_push(view.get(), sel->indices->items[k]) < 0) return stepopti_fail(tw_fail, __LINE__);
            for (const vec3& v : tris->items[k].v) box.widen(v.x, v.y);
        }
        auto [x0, y0, x1, y1] = box;
        if (first == t) {
            // No triangle of this plane: nothing bounds an area at its height.
            dbl_list_remove(planes, p);
            continue;
        }
        // The margin leaves room for paths that run round the outermost triangles at the tool's
        // radius; with r0 = 4.75 it is 14.25 on each side.
        x0 -= 3 * r0, y0 -= 3 * r0, x1 += 3 * r0, y1 += 3 * r0;
        // Skips the costly trace when the widened area lies completely outside the boundary's box,
        // since clipping would leave nothing.
        if (boundary != nullptr && (x1 < bounds.xmin || x0 > bounds.xmax || y1 < bounds.ymin || y0 > bounds.ymax)) {
            dbl_list_remove(planes, p);
            continue;
        }
        kont2d_owner rect{kont2d_rectangle(pt2{x0, y0}, pt2{x1, y1})};
        if (rect == nullptr) return stepopti_fail(tw_fail, __LINE__);
        kont2d_owner own_clip;
        const kont2d_contour* clip = clip_boundary.get();
        // Without a boundary the clip is a copy of the plane's rectangle, which own_clip keeps
        // alive until this plane is finished.
        if (clip == nullptr) {
            own_clip.reset(kont2d_copy_via_text(rect.get(), 1));
            if (own_clip == nullptr) return stepopti_fail(tw_fail, __LINE__);
            clip = own_clip.get();
        }
        // A blank net serves merely to carry the mask's origin, the lower left corner of the
        // plane's area.
        DropNet origin{};
        origin.x0 = x0;
        origin.y0 = y0;
        // One more than the whole cells that fit, as both ends count. A height of 30 with cell
        // 0.475 gives 63 + 1 = 64 rows, the last at 29.925.
        const auto rows = static_cast<std::int32_t>((y1 - y0) / cell) + 1;
        const auto columns = static_cast<std::int32_t>((x1 - x0) / cell) + 1;
        levelmask_owner mask{levelmask_new(&origin, rows, columns, cell, cell)};
        if (mask == nullptr) return stepopti_fail(tw_fail, __LINE__);
        const int r = trace_plane(pass, stepopti_plane{z, first, t, rect.get(), clip, mask.get(), view.get()});
        if (r < 0) return r;
        if (r == stepopti_plane_dropped) dbl_list_remove(planes, p);
        else ++p;
    }
    // Insertion waits until the tracing is over, so a plane that fails adds none of these levels.
    for (int p = 0; p < planes->count; ++p)
        if (zlevels_insert_raw(levels, c + planes->items[p], 0.0, 1) < 0) return stepopti_fail(tw_fail, __LINE__);
    return 1;
}

// Wraps the flat triangles in a temporary model and selection, sorts them from high to low and
// runs zstoc4genOptiStepBnds on them. flat is reordered in place. Returns 1 without doing anything
// when there are no planes.
int stepopti_zfin(stepopti_record* rec, trilist* flat, dbl_list* planes, const char* path) {
    if (rec == nullptr || rec->m == nullptr || rec->s == nullptr || rec->levels == nullptr ||
        rec->m->tool == nullptr || path == nullptr)
        return stepopti_fail(tw_fail, __LINE__);
    // Without flat planes there is nothing to add.
    if (flat == nullptr || planes == nullptr || planes->count == 0) return 1;
    // A shallow copy: the members replaced below change only in the copy, and the parts and grid
    // of the full model are detached because they do not describe the flat triangles.
    model copy = *rec->m;
    copy.tris = flat;
    copy.parts = nullptr;
    copy.grid = nullptr;
    const std::size_t n = static_cast<std::size_t>(std::max(flat->count, 0));
    // Must precede the box loop, since boxes and triangles are matched by position. A result of 0
    // from sort_records means failure.
    if (n > 1 && sort_records(flat->items, n, sizeof(tri3), cmp_first_corner_desc) == 0)
        return stepopti_fail(tw_fail, __LINE__);
    std::vector<vec3> lo, hi;
    // At least one element is kept so that data() is not null for an empty list; triangle_boxes
    // treats a null pointer as missing boxes.
    if (!capacity_reserve(lo, std::max<std::size_t>(n, 1)) || !capacity_reserve(hi, std::max<std::size_t>(n, 1)))
        return stepopti_fail(tw_fail, __LINE__);
    lo.resize(std::max<std::size_t>(n, 1));
    hi.resize(std::max<std::size_t>(n, 1));
    for (std::size_t k = 0; k < n; ++k) {
        const tri3& t = flat->items[k];
        lo[k] = t.v[0];
        hi[k] = t.v[0];
        for (const vec3& v : t.v) {
            lo[k] = vec3{std::min(lo[k].x, v.x), std::min(lo[k].y, v.y), std::min(lo[k].z, v.z)};
            hi[k] = vec3{std::max(hi[k].x, v.x), std::max(hi[k].y, v.y), std::max(hi[k].z, v.z)};
        }
    }
    copy.item_min = lo.data();
    copy.item_max = hi.data();
    tri_selection sel{};
    sel.tris = flat;
    sel.item_min = lo.data();
    sel.item_max = hi.data();
    const trisort_context tc{&copy, 0};
    if (const int r = trisort_init(&sel, &tc); r < 0) return stepopti_fail(r, __LINE__);
    // Created once trisort_init has succeeded, so the selection is freed on each later return. It
    // is declared after lo and hi and therefore runs before those arrays go away.
    struct sel_release {
        tri_selection* s;
        ~sel_release() { trisort_free(s); }
    } release{&sel};
    // trisort_fill gets a local copy of the tool, so the record's own tool cannot change.
    tool_shape shape = *rec->m->tool;
    if (const int r = trisort_fill(&sel, &tc, &shape); r < 0) return stepopti_fail(r, __LINE__);
    pkont3d_owner paths{pkont3d_new(100)}, work{pkont3d_new(100)};
    int_list_owner starts{int_list_new(100)};
    if (paths == nullptr || work == nullptr || starts == nullptr) return stepopti_fail(tw_fail, __LINE__);
    return zstoc4genOptiStepBnds(&sel, rec->boundary, rec->m->tool, &copy, paths.get(), work.get(),
                                 starts.get(), rec->s->plane_factor, rec->levels, path, planes, rec->s);
}
namespace {

int dropnet_fail(int code, int line) {
    (void)error_report(code, stepopti_dropnet_source, line);
    return code;
}

// The grid spacing along one side of extent e: the reduced radius, fitted so that the side
// holds a whole number of cells.
double dropnet_spacing(double e, double r) {
    // For a side of 10 and a radius of 3 the side is split into ceil(3.33) = 4 cells of 2.5, never
    // wider than the radius. A side that is nearly zero keeps the radius itself and avoids a zero
    // spacing.
    return std::fabs(e) >= stepopt_side_min ? e / std::ceil(e / r) : r;
}

// Writes the loops of a traced region that are large enough as "**BND %d **WZ" blocks at z;
// their heights go to the written list. 1, or -1.
int dropnet_write_loops(std::FILE* f, const seg_list* segs, double z, double min_area,
                        double min_w, double min_h, dbl_list* written) {
    // The list holds the loops one after another without separators; a loop ends at the segment
    // whose end point returns to the start of its first segment.
    int first = 0;
    while (first < segs->count) {
        const seg2& s0 = segs->items[first];
        int end = first;
        while (end < segs->count && !(std::fabs(segs->items[end].x2 - s0.x1) < stepopt_loop_end_tol &&
                                      std::fabs(segs->items[end].y2 - s0.y1) < stepopt_loop_end_tol))
            ++end;
        // Takes in the closing segment; the minimum covers a last loop that never returns to its
        // start.
        end = std::min(end + 1, segs->count);
        double x0 = s0.x1, x1 = s0.x1, y0 = s0.y1, y1 = s0.y1;
        for (int i = first; i < end; ++i) {
            const seg2& g = segs->items[i];
            x0 = std::min(x0, g.x2), x1 = std::max(x1, g.x2);
            y0 = std::min(y0, g.y2), y1 = std::max(y1, g.y2);
        }
        // The area's sign depends on the loop's direction, so its absolute value is tested. The
        // two size limits also drop long slivers that have enough area.
        if (std::fabs(seg_list_area(segs, first, end)) > min_area && x1 - x0 > min_w && y1 - y0 > min_h) {
            // The block number lives in the shared state, so numbering continues over regions and
            // calls that append to the same file.
            std::fprintf(f, "**BND %d **WZ\n", ++g_zlevel_state.kept.stepopti_dropnet.block);
            std::fprintf(f, "X%lf Y%lf Z%lf\n", s0.x1, s0.y1, z);
            for (int i = first; i < end; ++i)
                std::fprintf(f, "X%lf Y%lf Z%lf\n", segs->items[i].x2, segs->items[i].y2, z);
            std::fputs("**END\n", f);
            // One entry per loop, so a height can appear several times in a row; stepopti_dropnet
            // filters the repeats.
            if (dbl_list_push(written, z) < 0) return dropnet_fail(tw_fail, __LINE__);
        }
        first = end;
    }
    return 1;
}

bool near_level(const zlevels* levels, double z) {
    for (int k = 0; k < levels->count; ++k)
        if (std::fabs(levels->z[k] - z) < stepopt_level_near) return true;
    return false;
}

}  // namespace

// Finds flat areas by computing two nets with a shrunken tool, one normal and one for flat contact
// only: nodes where both heights agree are flat. These are grouped into bands per level, outlined
// and appended to the file named in the shared state. If insert_levels is set, the written heights
// also become levels.
int stepopti_dropnet(model* m, kont2d_contour* boundary, zlevels* levels) {
    if (m == nullptr || m->tool == nullptr || boundary == nullptr || levels == nullptr)
        return dropnet_fail(tw_fail, __LINE__);
    const zfin_settings* st = zfin_settings_get();
    // The old file is removed on the first call only; later calls append to it.
    if (g_zlevel_state.kept.stepopti_dropnet.first_call) {
        (void)std::remove(g_zlevel_state.kept.stepopti_dropnet.path);  // there may be none yet
        g_zlevel_state.kept.stepopti_dropnet.first_call = false;
    }
    // Shrinking is done on a clone so that the caller's model keeps its tool; its parts carry
    // tools of their own and are shrunk as well.
    model_clone_owner reduced{model_clone(m)};
    if (reduced == nullptr) return dropnet_fail(tw_fail, __LINE__);
    const auto reduce = [](tool_shape* t) {
        t->radius *= stepopti_dropnet_reduce;
        t->corner *= stepopti_dropnet_reduce;
        t->tip_offset *= stepopti_dropnet_reduce;
    };
    reduce(reduced->tool);
    for (model_part* p = reduced->parts; p != nullptr; p = p->next) reduce(&p->tool);
    const double Rr = reduced->tool->radius, Kr = reduced->tool->corner, K = m->tool->corner;
    if (!(Rr > 0)) return dropnet_fail(tw_fail, __LINE__);
    // The Z-level driver leaves the model's contact window unset (both heights 0). The grid
    // fill drops every station above the window, so such a window would leave each node on
    // the part without a height; open it over the part's box.
    if (!(reduced->z_top > reduced->z_bottom)) {
        reduced->z_bottom = reduced->box_min.z;
        reduced->z_top = reduced->box_max.z + Rr + stepopti_dropnet_window_margin;
    }

    const double w = boundary->xmax - boundary->xmin - 2.0 * stepopt_grid_inset,
                 h = boundary->ymax - boundary->ymin - 2.0 * stepopt_grid_inset;
    const double xs = dropnet_spacing(w, Rr), ys = dropnet_spacing(h, Rr);
    // The quotient is whole apart from rounding; the 0.1 keeps 3.9999999 from being cut to 3. A
    // side of 10 with spacing 2.5 gives 5 nodes.
    const auto rows = static_cast<std::int32_t>(h / ys + 0.1) + 1;
    const auto columns = static_cast<std::int32_t>(w / xs + 0.1) + 1;
    const double ox = boundary->xmin + stepopt_grid_inset, oy = boundary->ymin + stepopt_grid_inset;
    dropnet_owner normal{dropnet_new(ox, oy, rows, columns, ys, xs)};
    // Same origin, size and spacing as the normal net, so nodes can be compared by index.
    dropnet_owner flat{dropnet_new(ox, oy, rows, columns, ys, xs)};
    if (normal == nullptr || flat == nullptr) {
        (void)msg_string(9, 1184, "* Fehler: DropNet kann nicht generiert werden", "");
        return dropnet_fail(tw_fail, __LINE__);
    }
    int r = dropnet_compute(normal.get(), reduced.get(), nullptr, Rr, Kr);
    if (r == 0) {
        // A global switch that also affects other contact computations, so it is turned off again
        // before the result is checked.
        contact_b_flat_only_set(1);
        r = dropnet_compute(flat.get(), reduced.get(), nullptr, Rr, Kr);
        contact_b_flat_only_set(0);
    }
    if (r != 0) {
        (void)msg_string(9, 2000, "* Fehler bei berechnen des DropNet", "");
        return dropnet_fail(r, __LINE__);
    }
    for (std::int32_t i = 0; i < rows; ++i)
        for (std::int32_t j = 0; j < columns; ++j) {
            const int where = kont2d_classify_point(boundary, pt2{ox + j * xs, oy + i * ys});
            // State 0 keeps a node out of the bands below.
            if (where == 1 || where == 4) normal->state[i][j] = 0;
        }

    zlevels_owner local{zlevels_new(100, st->oberfl + Kr, st->tief - st->aufmass + Kr)};
    dbl_list* written_raw = dbl_list_new(16);
    const struct dbl_release {
        dbl_list* l;
        ~dbl_release() { (void)dbl_list_free(l); }
    } written_owner{written_raw};
    if (local == nullptr || written_raw == nullptr) return tw_fail;
    if (const int a = zlevels_add_from_dropnet(local.get(), normal.get(), Kr); a < 0) {
        (void)msg_string(9, 2001, "* Kein Speicher frei", "");
        return dropnet_fail(a, __LINE__);
    }
    intgrid_owner band{intgrid_new(rows, columns)}, region{intgrid_new(rows, columns)};
    seg_list_owner segs{seg_list_new(100)};
    if (band == nullptr || region == nullptr || segs == nullptr) {
        // Without room for the masks the run goes on without extra levels.
        (void)msg_string(9, 2001, "* Kein Speicher frei", "");
        return 1;
    }
    const double top = local->top - Kr;
    for (int k = 0; k < local->count; ++k) {
        const double L = local->z[k];
        // The band of a level reaches halfway down to the next one: levels 10 and 6 with Kr = 1
        // give (10 + 6) / 2 - 1 = 7. The last level has no neighbour and uses a fixed depth.
        const double floor = k + 1 < local->count ? (L + local->z[k + 1]) / 2 - Kr : L - stepopt_last_band_depth - Kr;
        for (std::int32_t i = 0; i < rows; ++i)
            for (std::int32_t j = 0; j < columns; ++j) {
                const double H = normal->height[i][j];
                const bool in = H >= floor && H < top && normal->flag[i][j] == 0 && normal->state[i][j] != 0 &&
                                std::fabs(flat->height[i][j] - H) < stepopt_flat_height_tol;
                band->cells[i][j] = in ? 1 : 0;
                // Marks the node as taken. Lower bands have no upper limit except the top, so they
                // would otherwise claim it again.
                if (in) normal->state[i][j] = 0;
            }
        // Comes after the nodes are claimed, so the growth widens the outline without taking nodes
        // from lower bands.
        intgrid_dilate(band.get());
        // Converts from the shrunken tool's corner to the real one: L = 10, Kr = 0.9 and K = 1
        // give 10.1.
        const double z = L + K - Kr;
        std::int32_t ri = 0, rj = 0;
        // Each pass copies one connected region out and then erases it from the band, which is
        // what ends the loop. The copy has to come before the erasing.
        while (intgrid_find_set_cell(band.get(), 0, 0, &ri, &rj) == 1) {
            for (std::int32_t i = 0; i < rows; ++i) std::fill(region->cells[i], region->cells[i] + columns, 0);
            if (intgrid_copy_region(band.get(), ri, rj, region.get()) < 0 ||
                intgrid_flood_replace(band.get(), ri, rj, 1, 0) < 0)
                return dropnet_fail(tw_fail, __LINE__);
            (void)seg_list_reset(segs.get());
            // The snap boundary is a global setting, so it is cleared straight after the trace,
            // before an error can return.
            grid_trace_set_snap_boundary(boundary);
            const int t = grid_trace_paths(region.get(), pt2{ox, oy}, pt2{xs, ys}, 0, segs.get());
            grid_trace_set_snap_boundary(nullptr);
            if (t < 0) return dropnet_fail(t, __LINE__);
            if (segs->count == 0) continue;
            // Append mode adds each region's loops behind the earlier ones and creates the file
            // when it is missing.
            std::FILE* f = std::fopen(g_zlevel_state.kept.stepopti_dropnet.path, "a+");
            if (f == nullptr) return dropnet_fail(tw_fail, __LINE__);
            int wr = 1;
            // Unless planes_only is set, an area close to an existing level is not written, as
            // that level already covers its height.
            if (st->planes_only != 0 || !near_level(levels, z))
                wr = dropnet_write_loops(f, segs.get(), z, Rr * Rr, 1.5 * xs, 1.5 * ys, written_raw);
            std::fclose(f);
            if (wr < 0) return wr;
        }
    }
    if (g_zlevel_state.kept.stepopti_dropnet.insert_levels != 0 && written_raw->count > 0) {
        double last = 0;
        for (int i = 0; i < written_raw->count; ++i) {
            const double z = written_raw->items[i];
            // Loops of one height follow each other in the list, so comparing with the last height
            // is enough to insert it once. The first entry has no predecessor.
            if (i > 0 && std::fabs(z - last) < stepopt_level_repeat) continue;
            last = z;
            if (zlevels_insert(levels, z, st->min_stepdown, 1) < 0) return dropnet_fail(tw_fail, __LINE__);
        }
    }
    return 1;
}

// Runs stepopti_dropnet with a different output file and with level insertion switched on, then
// puts the shared path back. The net argument is not used.
int stepopti_dropnet_to_file(model* m, const DropNet*, kont2d_contour* boundary, zlevels* levels,
                             const char* path) {
    // The name must fit the path buffer whole.
    if (path == nullptr || std::strlen(path) >= stepopti_path_size) return dropnet_fail(tw_fail, __LINE__);
    // Saves the current path before it is overwritten; the matching pop below restores it.
    if (memblock_push(g_zlevel_state.kept.stepopti_dropnet.path, stepopti_path_size) != 1) return dropnet_fail(tw_fail, __LINE__);
    std::memcpy(g_zlevel_state.kept.stepopti_dropnet.path, path, std::strlen(path) + 1);
    g_zlevel_state.kept.stepopti_dropnet.insert_levels = 1;
    // The result is held back so that the path and the insert switch are reset after a failure
    // too.
    const int r = stepopti_dropnet(m, boundary, levels);
    (void)memblock_pop(g_zlevel_state.kept.stepopti_dropnet.path);
    g_zlevel_state.kept.stepopti_dropnet.insert_levels = 0;
    return r;
}

}  // namespace tarnwick
