// Arc fitting of pocket contours: runs of ten or more lines with one tag go through the arc
// recognition and come back as lines and arcs; a fit that makes the contour cross itself is
// repeated tighter once and otherwise given up. Long arcs are split afterwards so that no
// element turns through a quarter circle or more.
#include <cmath>
#include <vector>

#include "curves/arcrec.h"
#include "cycle/base/capacity.h"
#include "pocket/kernel/contour_clean.h"
#include "pocket/kernel/contour_fillet.h"
#include "pocket/kernel/contour_isect.h"
#include "pocket/kernel/contour_offset_raw.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_state.h"

namespace tarnwick {

namespace {

// Works through a layer contour by contour and replaces long chains of lines by fewer lines and
// arcs, all in a scratch buffer. layer_fit_arcs reads and stores the contours, contour_fit_arcs
// decides whether to fit, checks the result and retries, and contour_fit_line_runs hands the
// single runs to line_run_fit_arcs. Cleaning comes before the splitting of arcs, and the caller's
// contour is overwritten only after the crossing check has passed.
constexpr int fit_least_run = 10;
constexpr int fit_least_count = 64;
constexpr int fit_buffer_factor = 5;
constexpr double fit_min_length = 0.1;
constexpr double fit_radius_limit = 9999.9;
constexpr double fit_retry_factor = 0.2;

bool crosses_itself(const pocket_element* e, int n, std::vector<pocket_crossing>& recs) {
    return contour_self_intersections(e, n, recs.data(), 0) != 0;
}

}  // namespace

// Returns the number of elements written, or -1 on failure, on which contour_fit_line_runs copies
// the original lines instead.
int line_run_fit_arcs(int count, const pocket_element* lines, pocket_element* out, double tolerance) {
    if (lines == nullptr || out == nullptr || count <= 0) return -1;
    std::vector<pt2> pts;
    if (!capacity_reserve(pts, static_cast<std::size_t>(count) + 1)) return -1;
    // The lines are taken as a closed chain of joints: 10 lines give 10 start points plus the last
    // end, so 11 points.
    for (int i = 0; i < count; ++i) pts.push_back(elem_start(lines[i]));
    pts.push_back(elem_end(lines[count - 1]));
    const int np = count + 1;
    const arcpts_owner arr(arcpts_from_points2d(pts.data(), np));
    if (!arr) return -1;
    if (arcpts_fit_pass(arr.get(), np, tolerance, fit_min_length, fit_radius_limit, fit_radius_limit) == 0) {
        return -1;
    }
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    if (arcpts_first(arr.get(), np, &x, &y, &z) < 0) return -1;
    const std::int32_t tag = lines[0].tag;
    pt2 at{x, y};
    int m = 0;
    int index = 0;
    // The bound limits the output to np elements, so a run of 10 lines writes at most 11.
    while (m < np) {
        int kind = 0;
        double cx = 0.0;
        double cy = 0.0;
        index = arcpts_next_element(index, arr.get(), np, &kind, &x, &y, &z, &cx, &cy);
        if (index < 0) break;
        if (kind == arcpts_kind_line) {
            out[m++] = elem_make_line(at.x, at.y, x, y, tag);
        } else {
            // The radius is measured from the running start point, so the arc passes exactly
            // through the end of the element before it.
            const double r = std::hypot(at.x - cx, at.y - cy);
            out[m++] = elem_make_arc(cx, cy, at.x, at.y, x, y, r, kind == arcpts_kind_arc_cw ? -1 : 1, tag);
        }
        at = {x, y};
    }
    return m;
}

int contour_fit_line_runs(const pocket_element* contour, int count, double tolerance, pocket_element* out) {
    int m = 0;
    int i = 0;
    while (i < count) {
        if (!elem_is_line(contour[i])) {
            out[m++] = contour[i++];
            continue;
        }
        // A run stops at an arc or a change of tag, because every fitted element gets the tag of
        // the run's first line.
        int j = i + 1;
        while (j < count && elem_is_line(contour[j]) && contour[j].tag == contour[i].tag) ++j;
        const int run = j - i;
        int k = -1;
        if (run >= fit_least_run) k = line_run_fit_arcs(run, &contour[i], &out[m], tolerance);
        if (k < 0) {
            for (int q = i; q < j; ++q) out[m++] = contour[q];
        } else {
            m += k;
        }
        i = j;
    }
    return m;
}

int contour_split_long_arcs(pocket_element* contour, int count) {
    if (contour == nullptr) return count;
    int n = count;
    for (int i = 0; i < n; ++i) {
        pocket_element& a = contour[i];
        // With r = 10 the limit is 15.708: an arc of 120 degrees is 20.94 long and becomes two of
        // 10.47.
        if (!elem_is_arc(a) || elem_length(&a) < a.r * pocket_pi / 2.0) continue;
        pt2 mid{};
        if (elem_get_point(&a, &mid, 3) == 0) continue;
        pocket_element second = a;
        elem_put_end(a, mid);
        elem_put_start(second, mid);
        // Shifting from the back opens the gap without overwriting; the array needs room for one
        // more element per split.
        for (int k = n; k > i + 1; --k) contour[k] = contour[k - 1];
        contour[i + 1] = second;
        ++n;
        ++i;
    }
    return n;
}

int contour_fit_arcs(pocket_element* contour, int count, double tolerance, int force) {
    if (contour == nullptr || count <= 0) return count;
    // The suppress flag wins even over force; force only lifts the limit of 64 elements.
    if (g_pocket_state.pocket_suppress_reduction != 0 || (force == 0 && count <= fit_least_count)) return count;
    std::vector<pocket_element> buf;
    std::vector<pocket_crossing> recs;
    if (!capacity_reserve(buf, static_cast<std::size_t>(fit_buffer_factor) * static_cast<std::size_t>(count)) ||
        !capacity_reserve(recs, static_cast<std::size_t>(crossing_buffer_max))) {
        return count;
    }
    buf.resize(static_cast<std::size_t>(fit_buffer_factor) * static_cast<std::size_t>(count));
    recs.resize(static_cast<std::size_t>(crossing_buffer_max));
    int m = contour_fit_line_runs(contour, count, tolerance, buf.data());
    if (crosses_itself(buf.data(), m, recs)) {
        // The retry starts again from the untouched contour and overwrites the buffer; a tolerance
        // of 0.05 becomes 0.01. If that crosses itself too, 0 tells the caller to keep its
        // contour.
        m = contour_fit_line_runs(contour, count, fit_retry_factor * tolerance, buf.data());
        if (crosses_itself(buf.data(), m, recs)) return 0;
    }
    m = contour_clean(buf.data(), m);
    m = contour_split_long_arcs(buf.data(), m);
    for (int i = 0; i < m; ++i) contour[i] = buf[static_cast<std::size_t>(i)];
    return m;
}

// Returns 1 when all entries were handled and -1 on the first failure; entries replaced before
// that stay replaced.
int layer_fit_arcs(const char* layer, double tolerance, int force) {
    const int entries = layer_count(layer);
    for (int pos = 0; pos < entries; ++pos) {
        layer_entry h{};
        if (layer_get_header(layer, &h, pos) < 0 || h.count <= 0) continue;
        std::vector<pocket_element> e;
        if (!capacity_reserve(e, 2 * static_cast<std::size_t>(h.count))) return -1;
        e.resize(2 * static_cast<std::size_t>(h.count));
        if (layer_get(layer, e.data(), nullptr, pos) < 0) return -1;
        const int m = contour_fit_arcs(e.data(), h.count, tolerance, force);
        // Zero means the fit was given up, and an equal count is taken as unchanged; in both cases
        // the layer entry is not rewritten.
        if (m <= 0 || m == h.count) continue;
        h.count = m;
        if (layer_replace(layer, e.data(), &h, pos) == 0) return -1;
    }
    return 1;
}

}  // namespace tarnwick
