// Closed tool paths of one Z level. The triangle loop collects the slab triangles that a ball
// or torus can touch at the level and, for flat tools and undercut heights, the 2D edges of the
// triangles' band above the level; the offset trace runs from touches found by sweeping the
// tool along the start hatches of the level mask, then along the boundary at the level's
// crossings with it that no trace ends at; the corner refinement and the closing along
// the boundary (arczpath_close.cpp) finish the paths.
#include "zlevel/rough/arczpath.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <numeric>
#include <span>
#include <vector>

#include "curves/offs3d.h"
#include "curves/pkont3d.h"
#include "curves/stellist_filter.h"
#include "cycle/base/error.h"
#include "cycle/base/messages.h"
#include "cycle/base/zfin_settings.h"
#include "geom/geocalc_contact.h"
#include "geom/geom2d.h"
#include "geom/kont2d.h"
#include "geom/model.h"
#include "geom/sort.h"
#include "geom/stellist.h"
#include "geom/tlist.h"
#include "geom/tri_mesh.h"
#include "geom/trilist.h"
#include "geom/types.h"
#include "models/trisort.h"
#include "platform/platform.h"
#include "zlevel/exchange/zlevel_state.h"
#include "zlevel/rough/rough_setup.h"

namespace tarnwick {
namespace {

int fail(int code, int line) {
    (void)error_report(code, arczpath_source, line);
    return code;
}

// The (triangle, value) pair of the several-polyhedra lists.
tri_pair* pair_items(const counted_array* a) { return static_cast<tri_pair*>(a->items); }

void tri_z_range(const tri3& t, double* zmin, double* zmax) {
    *zmin = std::fmin(t.v[0].z, std::fmin(t.v[1].z, t.v[2].z));
    *zmax = std::fmax(t.v[0].z, std::fmax(t.v[1].z, t.v[2].z));
}

// Frame rectangle around the cut segments and the triangles, each side moved out by its own
// magnitude plus the radius.
kont2d_contour* frame_boundary(const arczpath_context& c, double r) {
    box2 box;
    if (c.cut_segments != nullptr && c.cut_segments->count > 0)
        box.widen(box2{c.cut_segments->xmin, c.cut_segments->ymin, c.cut_segments->xmax, c.cut_segments->ymax});
    if (c.triangles != nullptr && c.triangles->count > 0)
        box.widen(box2{c.triangles->min.x, c.triangles->min.y, c.triangles->max.x, c.triangles->max.y});
    if (c.pairs != nullptr) {
        for (int i = 0; i < c.pairs->count; ++i) {
            const tri3* t = pair_items(c.pairs)[i].tri;
            if (t == nullptr) continue;
            for (const vec3& v : t->v) box.widen(v.x, v.y);
        }
    }
    if (box.xmin > box.xmax) box = box2{0, 0, 0, 0};  // nothing at all: a frame of the radius around 0
    const double x0 = box.xmin, y0 = box.ymin, x1 = box.xmax, y1 = box.ymax;
    kont2d_contour* k = kont2d_rectangle(pt2{x0 - std::fabs(x0) - r, y0 - std::fabs(y0) - r},
                                         pt2{x1 + std::fabs(x1) + r, y1 + std::fabs(y1) + r});
    if (k == nullptr) return nullptr;
    k->index = tri_mesh_from_kont2d(k);
    if (k->index == nullptr) {
        kont2d_free(k);
        return nullptr;
    }
    return k;
}

seg2 turned(const seg2& s) {
    if (s.x2 < s.x1 || (s.x2 == s.x1 && s.y2 < s.y1)) return seg2{s.x2, s.y2, s.x1, s.y1};
    return s;
}

bool differs(const seg2& a, const seg2& b) {
    return std::fabs(a.x1 - b.x1) > arczpath_reduce_tol || std::fabs(a.y1 - b.y1) > arczpath_reduce_tol ||
           std::fabs(a.x2 - b.x2) > arczpath_reduce_tol || std::fabs(a.y2 - b.y2) > arczpath_reduce_tol;
}

void recompute_box(kont2d_contour* k) {
    box2 box;
    for (int i = 0; i < k->count; ++i) {
        const seg2& s = k->segments[i];
        box.widen(s.x1, s.y1);
        box.widen(s.x2, s.y2);
    }
    k->xmin = box.xmin;
    k->ymin = box.ymin;
    k->xmax = box.xmax;
    k->ymax = box.ymax;
}

// The band of the triangle between z and z + h as 0 or more pieces (see the header comment of
// the loop in arczpath_closed_paths).
int band_pieces(const tri3& t, double z, double h, std::vector<tri3>* out) {
    tri3 a{}, b{};
    const int n = geocalc_tri_below_level(t, z + h, h, &a, &b);
    const tri3 first[2] = {a, b};
    for (int i = 0; i < n; ++i) {
        tri3 m = first[i];
        for (vec3& v : m.v) v.z = 2 * z - v.z;
        tri3 c{}, d{};
        const int k = geocalc_tri_below_level(m, z, h, &c, &d);
        const tri3 second[2] = {c, d};
        for (int j = 0; j < k; ++j) {
            tri3 p = second[j];
            for (vec3& v : p.v) v.z = 2 * z - v.z;
            out->push_back(p);
        }
    }
    return static_cast<int>(out->size());
}

// Appends an entry to a companion pair list; the list is optional.
int push_pair(counted_array* list, const tri_pair& p) {
    if (list == nullptr) return 0;
    return quad_list_push(list, &p) < 0 ? tw_fail : 0;
}

struct trace_env {
    const arczpath_context* ctx;
    const arczpath_tool* tool;
    arczpath_options* opt;
    arczpath_outputs* out;
    offs3d_data data{};
    offs3d_surface surface{};
    offs3d_params params{};
};

offs3d_surface surface_of(const arczpath_tool& t) {
    switch (t.kind) {
    case 2:
        return offs3d_surface{t.radius, 0.0, offs3d_kind_circle};
    case 3:
        return offs3d_surface{t.radius, t.corner, offs3d_kind_torus};
    default:
        return offs3d_surface{t.radius, t.radius, offs3d_kind_ball};
    }
}

std::vector<offs3d_ref> ref_table(const counted_array* pairs) {
    std::vector<offs3d_ref> v;
    if (pairs == nullptr) return v;
    v.reserve(static_cast<std::size_t>(pairs->count));
    for (int i = 0; i < pairs->count; ++i) v.push_back(offs3d_ref{pair_items(pairs)[i].tri, pair_items(pairs)[i].offset});
    return v;
}

void remove_start(stellist* list, int i) {
    for (int k = i + 1; k < list->count; ++k) list->items[k - 1] = list->items[k];
    --list->count;
}

// Traces from the crossings of the level with the boundary that no path of this level ends
// near (half the point distance) and whose touch lies on no path already (twice the chord
// tolerance): 0, or a negative result of trace_from.
template <class Trace>
int trace_missed_crossings(trace_env& e, int first_path, int first_segment, const Trace& trace_from) {
    if ((e.ctx->triangles == nullptr && e.ctx->cut_segments == nullptr) || e.ctx->boundary == nullptr) return 0;
    const double z = e.opt->z;
    const double near = 0.5 * e.opt->point_distance;
    const double on_path = 2 * std::fabs(e.opt->tolerance);
    const pkont3d* paths = e.out->paths;
    for (const arczpath_crossing& x :
         arczpath_boundary_crossings(e.ctx->triangles, e.ctx->cut_segments, e.ctx->boundary, e.tool, z,
                                     e.opt->point_distance)) {
        const auto ends = arczpath_open_path_ends(paths, e.out->path_starts, first_path);
        if (std::any_of(ends.begin(), ends.end(), [&](const std::pair<pt2, pt2>& p) {
                return pt2_distance(p.first, x.at) <= near || pt2_distance(p.second, x.at) <= near;
            }))
            continue;
        path_contact pc{};
        if (geocalc_tool_path_contact(&e.data, &e.surface, &e.params, path_element{x.start, z}, &pc) != geocalc_contact)
            continue;
        const pt2 touch{pc.path.x2, pc.path.y2};
        bool taken = false;
        for (int i = first_segment; i < paths->count && !taken; ++i) {
            const seg3& s = paths->segments[i];
            taken = pt_segment_distance(touch, seg2{s.x1, s.y1, s.x2, s.y2}) <= on_path;
        }
        if (taken) continue;
        const int r = trace_from(pc, true);
        if (r < 0) return r;
    }
    return 0;
}

int trace_paths(trace_env& e) {
    const zfin_settings* st = zfin_settings_get();
    const bool undercut = st->accept_undercut != 0;
    // The earlier release knows no *STOCK_UNDERCUT: the mask scan and the drop test below
    // follow *ACCEPT_UNDERCUT alone.
    const bool mask_scan = undercut || (!earlier_release() && st->stock_undercut != 0);
    // Nor has its options record the raw-paths flag: the corners are always refined.
    const bool raw = !earlier_release() && e.opt->raw_paths == 1;
    std::vector<offs3d_ref> table_a, table_b;
    if (e.opt->multi_poly != 0 && e.opt->offs3d_option_off == 0) {
        table_a = ref_table(e.ctx->slab_pairs);
        table_b = ref_table(e.ctx->cut_pairs);
    }
    offs3d_option_a_set(table_a.empty() ? nullptr : table_a.data());
    offs3d_option_b_set(table_b.empty() ? nullptr : table_b.data());
    const auto finish = [&](int r) {
        offs3d_option_a_set(nullptr);
        offs3d_option_b_set(nullptr);
        (void)offs3d_free(&e.data, &e.surface, &e.params);
        return r;
    };
    if (offs3d_triangle_boxes(&e.data, &e.surface, &e.params) != 1) return finish(tw_fail);

    stellist_owner made;
    stellist* starts = e.out->starts;
    if (starts == nullptr) {
        made.reset(mask_scan ? stellist_from_mask(e.out->mask, e.ctx->boundary)
                             : stellist_from_mask_b(e.out->mask, e.ctx->boundary));
        if (made == nullptr) return finish(tw_fail);
        starts = made.get();
    }
    if (starts->count == 0 && earlier_release()) return finish(1);  // no collision check there
    if (e.opt->shuffle > 0) stellist_shuffle_first(starts, static_cast<unsigned>(e.opt->shuffle));

    pkont3d* paths = e.out->paths;
    pkont3d_owner fallback(pkont3d_new(pkont3d_min_capacity));
    if (fallback == nullptr) return finish(tw_fail);
    offs3d_result result{paths, fallback.get(), nullptr, nullptr};
    const int count_at_start = paths->count;
    const int first_path = e.out->path_starts->count;
    int traces = 0;
    const double z = e.opt->z;
    // Traces from the touch of a sweep: 1 with the path appended and its start listed, or a
    // negative result. A lenient call gives 0 and leaves no path where a start from the
    // boundary crossings touches outside the region or under the model or cannot be traced.
    const auto trace_from = [&](const path_contact& pc, bool lenient) -> int {
        const int c = paths->count;
        const vec3 p{pc.path.x2, pc.path.y2, z};
        if (kont2d_classify_point(e.ctx->boundary, pt2{p.x, p.y}) != tri_mesh_class_material)
            return lenient ? 0 : fail(arczpath_err_touch, __LINE__);
        // A flat tool's crossings come from its cut segments alone, which do not tell the
        // material's side: its starts from them are checked under the model in either mode.
        const bool flat_seed = lenient && e.tool->kind == 2;
        if ((g_zlevel_state.arczpath_mode == 1 || flat_seed) && !mask_scan) {
            const int below = zrough_point_below_model(&p);
            if (below < 0) return fail(tw_fail, __LINE__);
            if (below == 1) return lenient ? 0 : fail(arczpath_err_touch, __LINE__);
        }
        e.opt->touch = p;
        e.opt->touched = seg2{pc.path.x1, pc.path.y1, pc.path.x2, pc.path.y2};
        e.params.start = p;
        e.params.start_segment = e.opt->touched;
        ++traces;
        const int t = offs3d_trace_both_ways(&e.data, &e.surface, &e.params, &result);
        if (t < 0) {
            if (!lenient) return t;
            --traces;
            paths->count = c;
            (void)pkont3d_update_boxes(paths);
            return 0;
        }
        if (!raw) {
            if (arczpath_refine_corners(e.ctx, e.tool, e.opt, paths, c, paths->count) < 0)
                return fail(tw_fail, __LINE__);
        }
        if (int_list_push(e.out->path_starts, c) < 0) return fail(tw_fail, __LINE__);
        return 1;
    };
    while (starts->count > 0) {
        const int before = starts->count;
        bool touched = false;
        path_contact pc{};
        int i = 0;
        while (i < starts->count) {
            seg2 s = starts->items[i];
            const double len = std::hypot(s.x2 - s.x1, s.y2 - s.y1);
            if (len <= arczpath_start_min) {
                ++i;
                continue;
            }
            if (!undercut || earlier_release()) {
                s.x2 += (s.x2 - s.x1) / len * arczpath_start_extend;
                s.y2 += (s.y2 - s.y1) / len * arczpath_start_extend;
            }
            pc = path_contact{};
            const int r = geocalc_tool_path_contact(&e.data, &e.surface, &e.params, path_element{s, z}, &pc);
            if (r == geocalc_contact) {
                touched = true;
                break;
            }
            if (r == geocalc_no_contact || r == geocalc_boundary) {
                remove_start(starts, i);
                continue;
            }
            ++i;
        }
        if (touched) {
            const int r = trace_from(pc, false);
            if (r < 0) return finish(r);
            if (stellist_filter_by_contour(starts, paths, e.out->path_starts->items[e.out->path_starts->count - 1],
                                           paths->count) < 0)
                return finish(tw_fail);
        }
        if (starts->count == before) return finish(fail(arczpath_err_no_progress, __LINE__));
    }
    if (earlier_release()) return finish(1);  // neither -5 nor the collision check there
    // The hatches stand on grid nodes: a stretch of the level between them has none. Every
    // crossing of the level with the boundary that no trace ends near gets a trace of its own.
    // Seeded levels keep to the seeds' regions, and the undercut scan has its own hatches.
    if (!mask_scan && !(st->zustell_ok != 0 && st->plunge_once == 0)) {
        int r = 0;
        try {
            r = trace_missed_crossings(e, first_path, count_at_start, trace_from);
        } catch (const std::bad_alloc&) {
            r = fail(tw_fail, __LINE__);
        }
        if (r < 0) return finish(r);
    }
    if (traces > 0 && paths->count == count_at_start) return finish(fail(arczpath_err_no_path, __LINE__));
    const int c = arczpath_check_path_collisions(e.out);
    return finish(c < 0 ? c : 1);
}

bool marked_surfaces_freed(const arczpath_options& o, pkont3d* paths, int numbering) {
    if (numbering != 1 || trisort_any_marked_surface() == 0) return false;
    const trisort_context tc{o.mdl, 1};
    for (int i = 0; i < paths->count; ++i) {
        const int k = offs3d_surface_of_index(o.mdl, paths->first_tags[i]);
        if (k > 0 && surface_is_marked(&tc, k) == 1) {
            paths->first_tags[i] = arczpath_free_tag;
            paths->second_tags[i] = -1;
        }
    }
    return true;
}

}  // namespace

void arczpath_mode_set(int v) {
    if (earlier_release()) return;
    if (v == 0 || v == 1) g_zlevel_state.arczpath_mode = v;
}
int arczpath_mode_get() { return g_zlevel_state.arczpath_mode; }
int arczpath_refine_count() { return g_zlevel_state.arczpath_refinements; }

int arczpath_point_distance(const arczpath_tool* tool, double tolerance, double step_max, double* out) {
    if (tool == nullptr || out == nullptr || !(tool->radius > 0)) return arczpath_err_tool;
    const double q = tolerance / tool->radius;
    if (!(q > 0 && q < 2)) return arczpath_err_tool;
    const double s = std::sqrt(1 - (1 - q) * (1 - q));
    const double chord = 2 * tool->radius * s;
    if (step_max <= arczpath_point_distance_min) *out = step_max;
    else *out = std::clamp(chord, arczpath_point_distance_min, step_max);
    return 1;
}

int arczpath_compare_segments(const void* a, const void* b) {
    const seg2& s = *static_cast<const seg2*>(a);
    const seg2& t = *static_cast<const seg2*>(b);
    const double ka[4] = {s.x1, s.x2, s.y1, s.y2}, kb[4] = {t.x1, t.x2, t.y1, t.y2};
    for (int i = 0; i < 4; ++i) {
        if (ka[i] < kb[i]) return -1;
        if (ka[i] > kb[i]) return 1;
    }
    return 0;
}

int arczpath_reduce_cut_segments_multi(kont2d_contour* cut, counted_array* companions) {
    if (cut == nullptr || cut->count == 0) return 1;
    const int n = cut->count;
    for (int i = 0; i < n; ++i) cut->segments[i] = turned(cut->segments[i]);
    const bool with = companions != nullptr && companions->count == n;
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return arczpath_compare_segments(&cut->segments[a], &cut->segments[b]) < 0;
    });
    std::vector<seg2> segs;
    std::vector<tri_pair> pairs;
    segs.reserve(order.size());
    for (const int k : order) {
        const seg2& s = cut->segments[k];
        const bool keep_pair =
            with && !pairs.empty() &&
            std::fabs(static_cast<double>(pair_items(companions)[k].offset - pairs.back().offset)) > arczpath_reduce_tol;
        if (segs.empty() || differs(s, segs.back()) || keep_pair) {
            segs.push_back(s);
            if (with) pairs.push_back(pair_items(companions)[k]);
        }
    }
    std::copy(segs.begin(), segs.end(), cut->segments);
    cut->count = static_cast<std::int32_t>(segs.size());
    if (with) {
        std::copy(pairs.begin(), pairs.end(), pair_items(companions));
        companions->count = static_cast<std::int32_t>(pairs.size());
    }
    recompute_box(cut);
    return 1;
}

int arczpath_reduce_cut_segments(kont2d_contour* cut) { return arczpath_reduce_cut_segments_multi(cut, nullptr); }

namespace {

// Most cells per axis of the segment box grid of the triangle filter.
constexpr int seg_grid_cells_max = 256;

// The plan boxes of one contour's segments, bucketed in a grid over their extent, for the
// question whether any of them overlaps a box. The answer is that of a test of every segment
// box: a box that overlaps a segment box shares a cell with it, since both are bucketed by the
// same monotone cell mapping (clamped at the rims).
class seg_box_grid {
public:
    void build(std::span<const box2> boxes) {
        boxes_ = boxes;
        first_.clear();
        items_.clear();
        box2 all;
        for (const box2& g : boxes) {
            all.widen(g.xmin, g.ymin);
            all.widen(g.xmax, g.ymax);
        }
        usable_ = !boxes.empty() && std::isfinite(all.xmin) && std::isfinite(all.ymin) && std::isfinite(all.xmax) &&
                  std::isfinite(all.ymax);
        if (!usable_) return;
        all_ = all;
        const int side = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(boxes.size()))), 1,
                                    seg_grid_cells_max);
        x0_ = all.xmin;
        y0_ = all.ymin;
        nx_ = all.xmax > all.xmin ? side : 1;
        ny_ = all.ymax > all.ymin ? side : 1;
        cw_ = nx_ > 1 ? (all.xmax - all.xmin) / nx_ : 1.0;
        ch_ = ny_ > 1 ? (all.ymax - all.ymin) / ny_ : 1.0;
        first_.assign(static_cast<std::size_t>(nx_) * static_cast<std::size_t>(ny_) + 1, 0);
        for (const bool fill : {false, true}) {
            if (fill) {
                for (std::size_t c = 1; c < first_.size(); ++c) first_[c] += first_[c - 1];
                items_.resize(static_cast<std::size_t>(first_.back()));
            }
            for (std::size_t i = 0; i < boxes.size(); ++i) {
                const box2& g = boxes[i];
                const int cx0 = col(g.xmin), cx1 = col(g.xmax), cy0 = row(g.ymin), cy1 = row(g.ymax);
                for (int cy = cy0; cy <= cy1; ++cy)
                    for (int cx = cx0; cx <= cx1; ++cx) {
                        const std::size_t c = cell(cx, cy);
                        if (fill) items_[static_cast<std::size_t>(first_[c]++)] = static_cast<int>(i);
                        else ++first_[c + 1];
                    }
            }
        }
        for (std::size_t c = first_.size() - 1; c > 0; --c) first_[c] = first_[c - 1];
        first_[0] = 0;
    }

    // Whether a segment box overlaps b (xmin, ymin, xmax, ymax), closed boxes.
    [[nodiscard]] bool overlaps(const double b[4]) const {
        const auto hit = [&](const box2& g) {
            return g.xmin <= b[2] && g.xmax >= b[0] && g.ymin <= b[3] && g.ymax >= b[1];
        };
        if (!usable_ || !std::isfinite(b[0]) || !std::isfinite(b[1]) || !std::isfinite(b[2]) || !std::isfinite(b[3]))
            return std::any_of(boxes_.begin(), boxes_.end(), hit);
        // A box beside the segments' common box meets none of them (the rim cells, which it would
        // be clamped to, hold only boxes within the common box).
        if (b[2] < all_.xmin || b[0] > all_.xmax || b[3] < all_.ymin || b[1] > all_.ymax) return false;
        const int cx0 = col(b[0]), cx1 = col(b[2]), cy0 = row(b[1]), cy1 = row(b[3]);
        for (int cy = cy0; cy <= cy1; ++cy)
            for (int cx = cx0; cx <= cx1; ++cx) {
                const std::size_t c = cell(cx, cy);
                for (int k = first_[c]; k < first_[c + 1]; ++k)
                    if (hit(boxes_[static_cast<std::size_t>(items_[static_cast<std::size_t>(k)])])) return true;
            }
        return false;
    }

private:
    [[nodiscard]] int col(double x) const {
        return nx_ == 1 ? 0 : std::clamp(static_cast<int>(std::floor((x - x0_) / cw_)), 0, nx_ - 1);
    }
    [[nodiscard]] int row(double y) const {
        return ny_ == 1 ? 0 : std::clamp(static_cast<int>(std::floor((y - y0_) / ch_)), 0, ny_ - 1);
    }
    [[nodiscard]] std::size_t cell(int cx, int cy) const {
        return static_cast<std::size_t>(cy) * static_cast<std::size_t>(nx_) + static_cast<std::size_t>(cx);
    }

    std::span<const box2> boxes_;
    bool usable_ = false;
    box2 all_;  // the box of all segment boxes
    double x0_ = 0, y0_ = 0, cw_ = 1, ch_ = 1;
    int nx_ = 1, ny_ = 1;
    std::vector<int> first_;  // per cell the first place in items_, and the end
    std::vector<int> items_;
};

// pt_in_kont2d over one contour for many points: its crossing rule (over the polygon of the
// segments' start points) visits only the polygon edges whose height range holds the point's
// height, found from bands of heights. An edge toggles the answer only when exactly one of its
// ends lies at or above the point's height, that is when that height lies in (low end, high
// end]; such an edge is listed in the point's band, as both are banded by the same monotone
// mapping, and the toggles give the same parity in any order. Contours with a height that is no
// number, and a failed allocation, leave the answer to pt_in_kont2d.
class crossing_bands {
public:
    explicit crossing_bands(const kont2d_contour& k) : k_(k) {}

    [[nodiscard]] int inside(pt2 p) {
        const kont2d_contour* contour = &k_;
        if (contour->segments == nullptr || contour->count < 3) return 0;
        if (p.x < contour->xmin || p.x > contour->xmax || p.y < contour->ymin || p.y > contour->ymax) return 0;
        if (!built_) build();
        if (!usable_) return pt_in_kont2d(p, contour);
        if (!(p.y > y0_ && p.y <= y1_)) return 0;  // no edge can toggle
        bool in = false;
        const std::size_t b = band(p.y);
        for (int j = first_[b]; j < first_[b + 1]; ++j) {
            const int i = items_[static_cast<std::size_t>(j)];
            const seg2& prev = k_.segments[i == 0 ? k_.count - 1 : i - 1];
            if (kont2d_edge_flips(pt2{prev.x1, prev.y1}, pt2{k_.segments[i].x1, k_.segments[i].y1}, p)) in = !in;
        }
        return in ? 1 : 0;
    }

private:
    void build() {
        built_ = true;
        const int n = k_.count;
        y0_ = k_.segments[0].y1;
        y1_ = y0_;
        for (int i = 0; i < n; ++i) {
            const double y = k_.segments[i].y1;
            if (!std::isfinite(y)) return;
            y0_ = std::min(y0_, y);
            y1_ = std::max(y1_, y);
        }
        bands_ = y1_ > y0_ ? std::clamp(static_cast<int>(std::sqrt(static_cast<double>(n))), 1, crossing_bands_max) : 1;
        step_ = y1_ > y0_ ? (y1_ - y0_) / bands_ : 1.0;
        try {
            first_.assign(static_cast<std::size_t>(bands_) + 1, 0);
            for (const bool fill : {false, true}) {
                if (fill) {
                    for (std::size_t c = 1; c < first_.size(); ++c) first_[c] += first_[c - 1];
                    items_.resize(static_cast<std::size_t>(first_.back()));
                }
                std::size_t listed = 0;
                for (int i = 0; i < n; ++i) {
                    const double yp = k_.segments[i == 0 ? n - 1 : i - 1].y1, yq = k_.segments[i].y1;
                    const std::size_t b0 = band(std::min(yp, yq)), b1 = band(std::max(yp, yq));
                    // Many edges over many bands: the plain rule costs less than the lists.
                    listed += b1 - b0 + 1;
                    if (listed > crossing_bands_items_per_edge * static_cast<std::size_t>(n)) return;
                    for (std::size_t b = b0; b <= b1; ++b) {
                        if (fill) items_[static_cast<std::size_t>(first_[b]++)] = i;
                        else ++first_[b + 1];
                    }
                }
            }
        } catch (const std::bad_alloc&) {
            return;
        }
        for (std::size_t c = first_.size() - 1; c > 0; --c) first_[c] = first_[c - 1];
        first_[0] = 0;
        usable_ = true;
    }

    [[nodiscard]] std::size_t band(double y) const {
        if (bands_ == 1) return 0;
        return static_cast<std::size_t>(std::clamp(static_cast<int>(std::floor((y - y0_) / step_)), 0, bands_ - 1));
    }

    static constexpr int crossing_bands_max = 4096;
    static constexpr std::size_t crossing_bands_items_per_edge = 8;
    const kont2d_contour& k_;
    bool built_ = false, usable_ = false;
    double y0_ = 0, y1_ = 0, step_ = 1;
    int bands_ = 1;
    std::vector<int> first_;  // per band the first place in items_, and the end
    std::vector<int> items_;
};

}  // namespace

namespace {

// std::fmin and std::fmax without the library call, NaN ignored as they do; they may differ only
// in the sign of a zero result, which the grown triangle boxes below lose again.
double least(double a, double b) { return std::isnan(a) ? b : (std::isnan(b) || !(b < a)) ? a : b; }
double most(double a, double b) { return std::isnan(a) ? b : (std::isnan(b) || !(b > a)) ? a : b; }

}  // namespace

int arczpath_filter_triangles(arczpath_context* context, const arczpath_tool* tool, const arczpath_options* options) {
    if (context == nullptr || tool == nullptr || context->boundary == nullptr) return 1;
    const bool multi = options != nullptr && options->multi_poly != 0;
    if (multi ? context->pairs == nullptr : (context->order == nullptr || context->triangles == nullptr)) return 1;
    if (multi && context->pairs->count <= arczpath_filter_min_pairs) return 1;
    const double r = tool->radius;
    const double grow = r + arczpath_filter_margin;
    box2 tri_box;
    if (context->triangles != nullptr)
        tri_box = box2{context->triangles->min.x, context->triangles->min.y, context->triangles->max.x,
                       context->triangles->max.y};
    const int n = multi ? context->pairs->count : context->order->count;
    const auto box_of = [&](int i, double b[4]) -> bool {
        if (multi) {
            const tri3* t = pair_items(context->pairs)[i].tri;
            if (t == nullptr) return false;
            b[0] = least(t->v[0].x, least(t->v[1].x, t->v[2].x));
            b[1] = least(t->v[0].y, least(t->v[1].y, t->v[2].y));
            b[2] = most(t->v[0].x, most(t->v[1].x, t->v[2].x));
            b[3] = most(t->v[0].y, most(t->v[1].y, t->v[2].y));
            return true;
        }
        const int k = context->order->items[i];
        if (k < 0 || k >= context->triangles->count) return false;
        const tri3& t = context->triangles->items[k];
        b[0] = least(t.v[0].x, least(t.v[1].x, t.v[2].x));
        b[1] = least(t.v[0].y, least(t.v[1].y, t.v[2].y));
        b[2] = most(t.v[0].x, most(t.v[1].x, t.v[2].x));
        b[3] = most(t.v[0].y, most(t.v[1].y, t.v[2].y));
        return true;
    };
    std::vector<char> removed(static_cast<std::size_t>(n), 0);
    std::vector<box2> seg_boxes;
    seg_box_grid grid;
    bool outer = true;
    kont2d_for_each_with_islands(context->boundary, [&](const kont2d_contour& k) {
        const bool big = k.xmax - k.xmin > 2 * r && k.ymax - k.ymin > 2 * r;
        bool use = big;
        if (outer && !multi) {
            double area = 0;
            for (int i = 0; i < k.count; ++i) area += k.segments[i].x1 * k.segments[i].y2 - k.segments[i].x2 * k.segments[i].y1;
            use = (tri_box.xmax - tri_box.xmin) * (tri_box.ymax - tri_box.ymin) > std::fabs(area / 2);
        }
        if (use) {
            // The segments' boxes, found once for all triangles.
            seg_boxes.resize(static_cast<std::size_t>(k.count));
            for (int s = 0; s < k.count; ++s) {
                const seg2& g = k.segments[s];
                seg_boxes[static_cast<std::size_t>(s)] = box2{std::fmin(g.x1, g.x2), std::fmin(g.y1, g.y2),
                                                              std::fmax(g.x1, g.x2), std::fmax(g.y1, g.y2)};
            }
            grid.build(seg_boxes);
            crossing_bands bands(k);
            // A triangle goes when its grown box meets no segment box and its corner lies on the
            // far side of the contour (outside the outer contour, inside an island); the cheaper
            // box test comes first.
            for (int i = 0; i < n; ++i) {
                double b[4];
                if (removed[static_cast<std::size_t>(i)] != 0 || !box_of(i, b)) continue;
                b[0] -= grow;
                b[1] -= grow;
                b[2] += grow;
                b[3] += grow;
                if (grid.overlaps(b)) continue;
                const int in = bands.inside(pt2{b[0], b[1]});
                if (outer ? in != 0 : in == 0) continue;
                removed[static_cast<std::size_t>(i)] = 1;
            }
        }
        outer = false;
        return true;
    });
    int m = 0;
    for (int i = 0; i < n; ++i) {
        if (removed[static_cast<std::size_t>(i)] != 0) continue;
        if (multi) pair_items(context->pairs)[m++] = pair_items(context->pairs)[i];
        else context->order->items[m++] = context->order->items[i];
    }
    if (multi) context->pairs->count = m;
    else context->order->count = m;
    return 1;
}

int arczpath_closed_paths(const arczpath_context* context, const arczpath_tool* tool, const arczpath_options* options,
                          arczpath_outputs* outputs) {
    if (context == nullptr || tool == nullptr || options == nullptr || outputs == nullptr) return 0;
    arczpath_tool t = *tool;
    arczpath_options o = *options;
    if (outputs->paths == nullptr || outputs->mask == nullptr || outputs->mask->count == 0) return 0;
    if (cancel_poll() != 0) return fail(tw_cancelled, __LINE__);
    arczpath_context c = *context;
    const zfin_settings* st = zfin_settings_get();

    if (t.radius < 0) return fail(arczpath_err_tool, __LINE__);
    kont2d_owner frame;
    if (c.boundary == nullptr) {
        frame.reset(frame_boundary(c, t.radius));
        if (frame == nullptr) return fail(tw_fail, __LINE__);
        c.boundary = frame.get();
    }
    double h = st->undercut_height > 0 ? st->undercut_height : 0.0;
    const double z = o.z;
    const double lower = z - t.corner;
    double upper = z + arczpath_slab_top;
    if (st->accept_undercut != 0) {
        upper = z + t.corner + arczpath_slab_top;
        h = 0;
    }
    if (earlier_release()) {
        // No margin above the level; with *ACCEPT_UNDERCUT the undercut height stays for a flat
        // tool without allowance only, and other tool settings are refused.
        upper = z;
        h = st->undercut_height > 0 ? st->undercut_height : 0.0;
        if (st->accept_undercut != 0) {
            upper = z + t.corner;
            if (st->frtyp == 1 || st->frtyp == 3) h = 0;
            else if (st->frtyp != 2 || std::fabs(st->aufmass) >= arczpath_undercut_min)
                return fail(arczpath_err_undercut_tool, __LINE__);
        }
    }
    if (arczpath_point_distance(&t, o.tolerance, st->step_max, &o.point_distance) != 1)
        return fail(arczpath_err_tool, __LINE__);

    const bool flat = t.kind == 2;
    const bool cut_mode = flat || h >= arczpath_undercut_min;
    trilist_owner slab;
    if (!flat) {
        slab.reset(trilist_new(arczpath_list_capacity));
        if (slab == nullptr) return fail(tw_fail, __LINE__);
    }
    kont2d_owner cut;
    if (cut_mode) {
        cut.reset(kont2d_new(nullptr, arczpath_list_capacity));
        if (cut == nullptr) return fail(tw_fail, __LINE__);
    }
    const bool multi = o.multi_poly != 0 && c.pairs != nullptr;
    if (multi) {
        (void)counted_array_clear(c.cut_pairs);
        (void)counted_array_clear(c.slab_pairs);
    }
    long long threshold = arczpath_reduce_every;
    std::vector<tri3> pieces;
    const int n = multi ? c.pairs->count : (c.order != nullptr ? c.order->count : 0);
    for (int i = 0; i < n; ++i) {
        const tri3* tri = nullptr;
        tri_pair pair{};
        if (multi) {
            pair = pair_items(c.pairs)[i];
            tri = pair.tri;
        } else {
            const int k = c.order->items[i];
            if (c.triangles != nullptr && k >= 0 && k < c.triangles->count) tri = &c.triangles->items[k];
        }
        if (tri == nullptr) continue;
        double zmin = 0, zmax = 0;
        tri_z_range(*tri, &zmin, &zmax);
        if (zmax < lower) break;
        if (!flat && zmin <= upper) {
            if (trilist_append(slab.get(), *tri) < 0) return fail(tw_fail, __LINE__);
            if (multi && push_pair(c.slab_pairs, pair) < 0) return fail(tw_fail, __LINE__);
        }
        if (cut_mode && zmin <= z + h) {
            pieces.clear();
            (void)band_pieces(*tri, z, h, &pieces);
            for (const tri3& p : pieces) {
                for (int e = 0; e < 3; ++e) {
                    const vec3& a = p.v[e];
                    const vec3& b = p.v[(e + 1) % 3];
                    if (kont2d_append(cut.get(), seg2{a.x, a.y, b.x, b.y}) < 0) return fail(tw_fail, __LINE__);
                    if (multi && push_pair(c.cut_pairs, pair) < 0) return fail(tw_fail, __LINE__);
                    // The earlier release reduces once, after the loop.
                    if (!earlier_release() && cut->count >= threshold) {
                        (void)arczpath_reduce_cut_segments_multi(cut.get(), multi ? c.cut_pairs : nullptr);
                        (void)error_log_text("reduziere cutKont2D");
                        threshold += arczpath_reduce_every;
                    }
                }
            }
        }
    }
    if (cut != nullptr) (void)arczpath_reduce_cut_segments_multi(cut.get(), multi ? c.cut_pairs : nullptr);
    if (cancel_poll() != 0) return fail(tw_cancelled, __LINE__);

    c.triangles = slab.get();
    c.cut_segments = cut.get();
    if (st->usebndzval != 0 || st->step_mode == 2) o.z += arczpath_raise_z;

    trace_env e{&c, &t, &o, outputs};
    e.data.triangles = slab.get();
    e.data.edges = cut.get();
    e.data.region = c.boundary;
    e.surface = surface_of(t);
    e.params.z = o.z;
    e.params.direction = o.direction >= 0 ? 1 : -1;
    e.params.step_base = o.point_distance;
    e.params.mdl = o.mdl;
    std::vector<offs3d_ref> numbering_table;
    if (multi && c.slab_pairs != nullptr && o.mdl != nullptr) {
        numbering_table = ref_table(c.slab_pairs);
        e.data.triangle_table = numbering_table.data();
        e.params.numbering = 1;
    }
    int result = trace_paths(e);
    if (result < 0) return fail(result, __LINE__);
    if (result > 0 && (earlier_release() || o.raw_paths != 1)) {
        result = arczpath_close_paths(&c, outputs);
        if (result < 0) return result;
    }
    (void)marked_surfaces_freed(o, outputs->paths, e.params.numbering);
    return result;
}

int arczpath_refine_corners(const arczpath_context* context, const arczpath_tool* tool, const arczpath_options* options,
                            pkont3d* paths, int b, int a) {
    if (paths == nullptr || tool == nullptr || options == nullptr || context == nullptr) return 0;
    const int n = a - b;
    if (n < arczpath_refine_min_segments) return 0;
    // The sweeps that admit a sharpened corner run with the tool shrunk all round by one per
    // cent of its radius, but never by more than the chord tolerance: a larger shrink would
    // let the corner reach into the model deeper than the trace's own chords do.
    arczpath_tool small = *tool;
    const double shrink = std::fmin((1.0 - arczpath_refine_shrink) * tool->radius, std::fabs(options->tolerance));
    small.radius -= shrink;
    small.corner = std::fmax(0.0, small.corner - shrink);
    offs3d_data data{};
    data.triangles = context->triangles;
    data.edges = context->cut_segments;
    data.region = context->boundary;
    const offs3d_surface surface = surface_of(small);
    offs3d_params params{};
    const double z = paths->segments[b].z1;
    params.z = z;
    const int d = zfin_settings_get()->seite == 1 ? 1 : -1;
    const seg3& first = paths->segments[b];
    const seg3& last = paths->segments[a - 1];
    const bool closed = std::hypot(first.x1 - last.x2, first.y1 - last.y2) <= arczpath_on_edge &&
                        std::fabs(first.z1 - last.z2) <= arczpath_on_edge;
    int done = 0;
    const auto free_sweep = [&](pt2 from, pt2 to) {
        path_contact pc{};
        return geocalc_tool_path_contact(&data, &surface, &params, path_element{seg2{from.x, from.y, to.x, to.y}, z},
                                         &pc) == geocalc_no_contact;
    };
    const int from = closed ? 0 : 1;
    const int to = closed ? n : n - 1;
    for (int k = from; k < to; ++k) {
        const int iu = b + k;
        const int it = b + (k - 1 + n) % n;
        const int iv = b + (k + 1) % n;
        const seg3& t = paths->segments[it];
        const seg3& u = paths->segments[iu];
        const seg3& v = paths->segments[iv];
        const pt2 ts{t.x1, t.y1}, te{t.x2, t.y2}, ue{u.x2, u.y2}, us{u.x1, u.y1}, vs{v.x1, v.y1}, ve{v.x2, v.y2};
        if (geocalc_ccw(ts, te, ue) != d || geocalc_ccw(us, ue, ve) != d) continue;
        double a1 = 0, b1 = 0, c1 = 0, a2 = 0, b2 = 0, c2 = 0;
        if (geocalc_line_equation(seg2{t.x1, t.y1, t.x2, t.y2}, &a1, &b1, &c1) != 1) continue;
        if (geocalc_line_equation(seg2{v.x1, v.y1, v.x2, v.y2}, &a2, &b2, &c2) != 1) continue;
        const double det = a1 * b2 - a2 * b1;
        if (std::fabs(det) <= arczpath_refine_det) continue;
        const pt2 g{(b1 * c2 - b2 * c1) / det, (a2 * c1 - a1 * c2) / det};
        double angle = 0;
        if (direction_angle(ts, g, ve, d, &angle) != 1 || angle <= arczpath_refine_angle) continue;
        if (pt2_distance(g, te) > arczpath_refine_reach || pt2_distance(g, vs) > arczpath_refine_reach) continue;
        if (!free_sweep(ts, g) || !free_sweep(ve, g)) continue;
        paths->segments[iu].x2 = g.x;
        paths->segments[iu].y2 = g.y;
        paths->segments[iu].z2 = z;
        paths->segments[iv].x1 = g.x;
        paths->segments[iv].y1 = g.y;
        paths->segments[iv].z1 = z;
        ++done;
        if (++g_zlevel_state.arczpath_refinements % arczpath_refine_log_every == 0) {
            char line[64];
            (void)std::snprintf(line, sizeof line, "refined %d", g_zlevel_state.arczpath_refinements);
            (void)error_log_text(line);
        }
    }
    (void)offs3d_free(&data, &surface, &params);
    if (done > 0) (void)pkont3d_update_boxes(paths);
    return done;
}

}  // namespace tarnwick
