// Closing the level's traces along the boundary: a trace that starts and ends on boundary
// contours is joined, end to next start, by stretches of free points along the contour; the
// pieces are chained again into closed paths; the finished paths are checked for crossings
// with one 2D segment tree per path.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "contact/wcoll2d.h"
#include "curves/pkont3d.h"
#include "cycle/base/error.h"
#include "geom/geom2d.h"
#include "geom/kont2d.h"
#include "geom/tlist.h"
#include "geom/tri_mesh.h"
#include "zlevel/rough/arczpath.h"

namespace tarnwick {
namespace {

// Hands the code back unchanged, so a caller can report and return in one statement. Callers that
// receive an already reported code return it directly.
int fail(int code, int line) {
    (void)error_report(code, arczpath_source, line);
    return code;
}

// The boundary contour of a number: -1 the outer contour, k its k-th island (from 0).
kont2d_contour* contour_of(const kont2d_contour* boundary, int number) {
    // The const is cast away because locate_end writes its touched mark into the contour it gets
    // from here.
    if (number < 0) return const_cast<kont2d_contour*>(boundary);
    int k = 0;
    for (kont2d_contour* i = boundary->first_island; i != nullptr; i = i->next, ++k)
        if (k == number) return i;
    // A number beyond the last island ends here; callers test for null before they use the
    // contour.
    return nullptr;
}

// The contour and its parameter under the point; -202 when it lies on none.
int locate_end(const kont2d_contour* boundary, pt2 p, arczpath_end* out) {
    // -203 stands for "not found yet". It differs from every contour number, which start at -1,
    // and from the -202 returned on failure.
    int number = -203;
    if (boundary->index != nullptr) {
        double u = 0, v = 0, w = 0;
        const int t = tri_mesh_locate(boundary->index, p, &u, &v, &w);
        if (t >= 0) {
            const tri_mesh_triangle& tri = boundary->index->triangles[t];
            // The smallest of the three weights belongs to the triangle edge nearest the point, so
            // the neighbour across that edge is the one that shares it. Ties go to the first
            // weight: u = v = 0.1 takes na.
            const int across = (u <= v && u <= w) ? tri.na : (v <= w ? tri.nb : tri.nc);
            if (across >= 0) {
                // The edge is looked up by its two triangle numbers, smaller one first.
                const tri_mesh_edge* e = tri_mesh_find_edge(boundary->index, std::min(t, across), std::max(t, across), true);
                const kont2d_contour* k = e != nullptr ? contour_of(boundary, e->contour) : nullptr;
                // Being nearest is not enough: the point must also lie on the contour segment that
                // the edge records. Otherwise the number stays -203 and the contours are searched
                // one by one.
                if (k != nullptr && e->segment >= 0 && e->segment < k->count && pt_on_segment(p, k->segments[e->segment]) == 1)
                    number = e->contour;
            }
        }
    }
    // Slower search with the coarse test, for a boundary without an index or a point that the
    // index did not place. Counting starts at -1 for the outer contour, so the islands get 0, 1
    // and so on, as contour_of expects.
    if (number == -203) {
        int k = -1;
        kont2d_for_each_with_islands(boundary, [&](const kont2d_contour& c) {
            // The copy has its island and next links cut, so the test answers for this one contour
            // and not for the whole boundary.
            kont2d_contour alone = c;
            alone.first_island = nullptr;
            alone.next = nullptr;
            if (pt_on_kont2d_coarse(p, &alone) == 1) {
                number = k;
                return false;
            }
            ++k;
            return true;
        });
    }
    if (number == -203) return arczpath_err_off_boundary;
    kont2d_contour* c = contour_of(boundary, number);
    if (c == nullptr) return arczpath_err_off_boundary;  // a number is always one of the boundary's
    kont2d_contour alone = *c;
    alone.first_island = nullptr;
    alone.next = nullptr;
    // The parameter search works on a copy of the point, so the stored end keeps the trace's own
    // coordinates.
    pt2 q = p;
    out->x = p.x;
    out->y = p.y;
    out->parameter = kont2d_pt_nearest_segment(&alone, &q);
    out->contour = number;
    // Side effect on the caller's boundary: the contour is marked as touched by a trace, although
    // the boundary is passed as const.
    c->closed = arczpath_touched_mark;
    return 1;
}

// Sorting by contour first makes the ends of one contour a contiguous run, outer contour first.
// gen_closedpaths and arczpath_close_paths both walk such runs.
bool end_less(const arczpath_end& a, const arczpath_end& b) {
    if (a.contour != b.contour) return a.contour < b.contour;
    return a.parameter < b.parameter;
}

// Plan distance, left squared because it is compared with arczpath_identical_sq: 0.001 there means
// points closer than about 0.032.
double dist_sq(const arczpath_end& a, const arczpath_end& b) {
    return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y);
}

// A connected run of segments of the work profile, from first up to but not including end.
struct piece {
    int first, end;
};

double dist3(double x1, double y1, double z1, double x2, double y2, double z2) {
    return std::sqrt((x1 - x2) * (x1 - x2) + (y1 - y2) * (y1 - y2) + (z1 - z2) * (z1 - z2));
}

// Carries the vector and both tags along, so segments keep them through the trip from paths to
// work and back.
int copy_segment(pkont3d* to, const pkont3d* from, int i) {
    return pkont3d_add(to, from->segments[i], from->vectors[i], from->first_tags[i], from->second_tags[i]) < 0 ? tw_fail
                                                                                                          : 1;
}

}  // namespace

// A path reaches up to the next start, the last one up to the end of the profile: starts 0 and 4
// with 10 segments give [0, 4) and [4, 10). Ranges that are empty or leave the profile are
// skipped. The closed test looks at plan distance only.
std::vector<std::pair<pt2, pt2>> arczpath_open_path_ends(const pkont3d* paths, const int_list* starts, int first) {
    std::vector<std::pair<pt2, pt2>> ends;
    for (int p = first; p < starts->count; ++p) {
        const int a = starts->items[p];
        const int b = p + 1 < starts->count ? starts->items[p + 1] : paths->count;
        if (a < 0 || b > paths->count || a >= b) continue;
        const pt2 s{paths->segments[a].x1, paths->segments[a].y1};
        const pt2 t{paths->segments[b - 1].x2, paths->segments[b - 1].y2};
        if (pt2_distance(s, t) <= arczpath_closed_gap) continue;
        ends.emplace_back(s, t);
    }
    return ends;
}

// Checks only, nothing is joined here. Both arrays must already be sorted with end_less, because
// just neighbours are compared and contours are taken as runs.
int gen_closedpaths(const arczpath_end* ends, const arczpath_end* starts, int n) {
    for (int i = 1; i < n; ++i) {
        if (dist_sq(ends[i], ends[i - 1]) < arczpath_identical_sq || dist_sq(starts[i], starts[i - 1]) < arczpath_identical_sq) {
            (void)error_log_text("gen_closedpaths gescheitert wegen identischer Paths");
            return fail(arczpath_err_identical, __LINE__);
        }
    }
    for (int i = 0; i < n;) {
        int j = i + 1;
        while (j < n && ends[j].contour == ends[i].contour) ++j;
        // Tests that ends and starts alternate strictly along the contour, beginning with an end
        // or with a start. Ends 1.2 and 5.0 with starts 3.0 and 7.5 pass with the end first. Ends
        // 1.2 and 2.0 with starts 3.0 and 4.0 fail both ways: 2.0 is not beyond 3.0, and 1.2 is
        // not beyond 3.0.
        const auto increasing = [&](bool end_first) {
            double last = -1e300;
            for (int k = i; k < j; ++k) {
                const double a = end_first ? ends[k].parameter : starts[k].parameter;
                const double b = end_first ? starts[k].parameter : ends[k].parameter;
                if (!(a > last) || !(b > a)) return false;
                last = b;
            }
            return true;
        };
        // Without alternation, the stretch from one end to the next start would run over another
        // trace's end.
        if (!increasing(true) && !increasing(false)) {
            (void)error_log_text("gen_closedpaths gescheitert wegen Selbstueberschneidung");
            return fail(arczpath_err_self_cross, __LINE__);
        }
        i = j;
    }
    return 1;
}

// Joins ends[p] to starts[p] by following the contour in its own direction, wrapping past its last
// segment. The caller must have paired the arrays already. Each stretch is appended to work, and
// its first index is pushed to path_starts when that is given.
int arczpath_boundary_stretch(const arczpath_end* ends, const arczpath_end* starts, pkont3d* work, int_list* path_starts,
                              const kont2d_contour* boundary, int count) {
    if (count <= 0) return 0;
    if (work == nullptr || boundary == nullptr || ends == nullptr || starts == nullptr) return tw_fail;
    // The joining segments take their height from the traces already in work.
    const double z = work->count > 0 ? work->segments[0].z1 : 0.0;
    for (int p = 0; p < count; ++p) {
        if (path_starts != nullptr && int_list_push(path_starts, work->count) < 0) return fail(tw_fail, __LINE__);
        const arczpath_end& e = ends[p];
        const arczpath_end& s = starts[p];
        const kont2d_contour* c = contour_of(boundary, e.contour);
        if (c == nullptr || c->count <= 0) return fail(tw_fail, __LINE__);
        const int n = c->count;
        // The contour number goes into the second tag, behind arczpath_free_tag in the first, so a
        // joining segment still tells which contour it follows.
        const std::int32_t tag = e.contour;
        const auto add = [&](double x1, double y1, double x2, double y2) {
            return pkont3d_add(work, seg3{x1, y1, z, x2, y2, z}, vec3{0, 0, 0}, arczpath_free_tag, tag) >= 0;
        };
        // Parameters lie in [0, n]; clamp the segment numbers into the contour.
        const int o = static_cast<int>(std::ceil(e.parameter)) % n;
        const int v = std::clamp(static_cast<int>(std::floor(s.parameter)), 0, n - 1);
        bool ok = true;
        // The parameter comparison matters when both points share a segment. End 1.2 and start 1.7
        // are joined directly; end 1.7 and start 1.2 give the same o = 2 and v = 1, but the
        // stretch has to go round the whole contour.
        if (o == (v + 1) % n && e.parameter <= s.parameter) {
            ok = add(e.x, e.y, s.x, s.y);
        } else {
            ok = add(e.x, e.y, c->segments[o].x1, c->segments[o].y1);
            // Whole segments between the two partial ones. With n = 4, end 2.5 and start 1.5, o is
            // 3 and v is 1, so segments 3 and 0 are added here and the last piece runs from the
            // corner of segment 1.
            for (int k = o; ok && k != v; k = (k + 1) % n) {
                const seg2& g = c->segments[k];
                ok = add(g.x1, g.y1, g.x2, g.y2);
            }
            ok = ok && add(c->segments[v].x1, c->segments[v].y1, s.x, s.y);
        }
        if (!ok) return fail(tw_fail, __LINE__);
    }
    return 1;
}

// Copies the traces to work, adds the boundary stretches there, then refills paths by chaining
// both. Until that refill the paths themselves are untouched, so a failed check on the trace ends
// leaves them as traced.
int arczpath_close_paths(const arczpath_context* context, arczpath_outputs* outputs) {
    if (context == nullptr || outputs == nullptr || context->boundary == nullptr || outputs->paths == nullptr ||
        outputs->paths->count == 0)
        return 0;
    if (outputs->work == nullptr || outputs->path_starts == nullptr) return fail(tw_fail, __LINE__);
    pkont3d* paths = outputs->paths;
    pkont3d* work = outputs->work;
    int_list* starts_list = outputs->path_starts;
    const kont2d_contour* boundary = context->boundary;
    try {
        (void)pkont3d_reset(work);
        std::vector<piece> pieces;
        // Copying in order keeps the indices equal in paths and work, so the pieces found here are
        // valid ranges of work.
        for (int i = 0; i < paths->count; ++i) {
            if (copy_segment(work, paths, i) < 0) return fail(tw_fail, __LINE__);
            const seg3& s = paths->segments[i];
            if (i == 0) {
                pieces.push_back(piece{0, 1});
                continue;
            }
            const seg3& p = paths->segments[i - 1];
            // Pieces follow the real gaps between segments, not the recorded path starts.
            if (dist3(s.x1, s.y1, s.z1, p.x2, p.y2, p.z2) > arczpath_piece_gap) pieces.push_back(piece{i, i + 1});
            else pieces.back().end = i + 1;
        }
        std::vector<arczpath_end> ends, starts;
        // A trace's last point becomes an end and its first point a start, because the boundary
        // stretch leads from where one trace stops to where the next begins.
        for (const auto& [a, b] : arczpath_open_path_ends(paths, starts_list, 0)) {
            arczpath_end sa{}, eb{};
            if (locate_end(boundary, a, &sa) < 0 || locate_end(boundary, b, &eb) < 0)
                return fail(arczpath_err_off_boundary, __LINE__);
            starts.push_back(sa);
            ends.push_back(eb);
        }
        // The two arrays are sorted separately, so starts[k] and ends[k] need not belong to the
        // same trace any more.
        std::stable_sort(starts.begin(), starts.end(), end_less);
        std::stable_sort(ends.begin(), ends.end(), end_less);
        const int n = static_cast<int>(ends.size());
        const int g = gen_closedpaths(ends.data(), starts.data(), n);
        // Already reported by gen_closedpaths, so it is passed on as it is.
        if (g < 0) return g;
        for (int i = 0; i < n;) {
            int j = i + 1;
            while (j < n && ends[j].contour == ends[i].contour) ++j;
            // When a start comes first on the contour, the starts move by one so that each end
            // meets the next start ahead of it. Ends 2 and 6 with starts 1 and 5 become 2 to 5 and
            // 6 to 1, the latter wrapping. A single pair needs no shift, since the stretch wraps
            // by itself.
            if (j - i > 1 && !(starts[i].parameter > ends[i].parameter && starts[i].parameter < ends[i + 1].parameter))
                std::rotate(starts.begin() + i, starts.begin() + i + 1, starts.begin() + j);
            for (int k = i; k < j; ++k) {
                const int first = work->count;
                // One stretch per call, so that each becomes a piece of its own. The path starts
                // pushed meanwhile are dropped when the list is rebuilt below.
                if (arczpath_boundary_stretch(&ends[k], &starts[k], work, starts_list, boundary, 1) < 0)
                    return fail(tw_fail, __LINE__);
                if (work->count > first) pieces.push_back(piece{first, work->count});
            }
            i = j;
        }
        // Chain the pieces again into paths.
        (void)pkont3d_reset(paths);
        (void)int_list_reset(starts_list);
        if (int_list_push(starts_list, 0) < 0) return fail(tw_fail, __LINE__);
        double cx = work->segments[0].x1, cy = work->segments[0].y1, cz = work->segments[0].z1;
        // Each round moves one piece to paths and removes it, so the loop ends. Pieces are joined
        // forward only and never reversed.
        while (!pieces.empty()) {
            std::size_t pick = pieces.size();
            for (std::size_t k = 0; k < pieces.size(); ++k) {
                const seg3& s = work->segments[pieces[k].first];
                if (dist3(s.x1, s.y1, s.z1, cx, cy, cz) <= arczpath_chain_gap) {
                    pick = k;
                    break;
                }
            }
            // Nothing continues from the current point, so the chain is finished and a new path
            // begins. The count test keeps the start 0, pushed above, from being entered twice.
            if (pick == pieces.size()) {
                pick = 0;
                if (paths->count > 0 && int_list_push(starts_list, paths->count) < 0) return fail(tw_fail, __LINE__);
            }
            const piece pc = pieces[pick];
            for (int i = pc.first; i < pc.end; ++i)
                if (copy_segment(paths, work, i) < 0) return fail(tw_fail, __LINE__);
            const seg3& last = work->segments[pc.end - 1];
            cx = last.x2;
            cy = last.y2;
            cz = last.z2;
            // Removal by moving the last piece into the gap changes the order of the list; pc is a
            // copy for that reason.
            pieces[pick] = pieces.back();
            pieces.pop_back();
        }
    } catch (const std::bad_alloc&) {
        return fail(tw_fail, __LINE__);
    }
    // The check runs after the refill, so on this error the outputs already hold the rebuilt
    // paths.
    if (paths->box_min.x < boundary->xmin - arczpath_box_slack || paths->box_min.y < boundary->ymin - arczpath_box_slack ||
        paths->box_max.x > boundary->xmax + arczpath_box_slack || paths->box_max.y > boundary->ymax + arczpath_box_slack)
        return fail(arczpath_err_beyond_box, __LINE__);
    return 1;
}

// Returns 0 when no two paths cross or there are fewer than two. Crossings are tested in plan
// between different paths; a path is not tested against itself.
int arczpath_check_path_collisions(const arczpath_outputs* outputs) {
    if (outputs == nullptr || outputs->paths == nullptr || outputs->path_starts == nullptr) return 0;
    const pkont3d* paths = outputs->paths;
    const int_list* starts = outputs->path_starts;
    const int n = starts->count;
    if (n < 2) return 0;
    std::vector<std::vector<seg2>> segs;
    std::vector<wcoll2d_tree*> trees(static_cast<std::size_t>(n), nullptr);
    // Entries start as null, so this also works after a build that stopped halfway.
    const auto release = [&]() {
        for (wcoll2d_tree* t : trees)
            if (t != nullptr) (void)counted_array_free(&t->head);
    };
    int result = 0;
    try {
        // Sized once up front, so the segment arrays handed to the tree builder stay in place
        // until the queries are done.
        segs.resize(static_cast<std::size_t>(n));
        for (int p = 0; p < n; ++p) {
            const int first = starts->items[p];
            const int end = p + 1 < n ? starts->items[p + 1] : paths->count;
            for (int i = std::max(first, 0); i < std::min(end, paths->count); ++i) {
                const seg3& s = paths->segments[i];
                segs[static_cast<std::size_t>(p)].push_back(seg2{s.x1, s.y1, s.x2, s.y2});
            }
            auto& v = segs[static_cast<std::size_t>(p)];
            // A path without segments keeps a null tree and is skipped in the pair loop.
            if (v.empty()) continue;
            trees[static_cast<std::size_t>(p)] = wcoll2d_build(v.data(), static_cast<std::int32_t>(v.size()), 0.0, nullptr);
            if (trees[static_cast<std::size_t>(p)] == nullptr) {
                release();
                return fail(tw_fail, __LINE__);
            }
        }
    } catch (const std::bad_alloc&) {
        release();
        return fail(tw_fail, __LINE__);
    }
    for (int j = 0; j < n; ++j) {
        for (int k = j + 1; k < n; ++k) {
            const wcoll2d_tree* a = trees[static_cast<std::size_t>(j)];
            const wcoll2d_tree* b = trees[static_cast<std::size_t>(k)];
            if (a == nullptr || b == nullptr) continue;
            if (wcoll2d_query(a, b, wcoll2d_first_pair, nullptr, nullptr) == 1) {
                char line[96];
                (void)std::snprintf(line, sizeof line, "Pkont-Kollision %d %d von %d", j, k, n);
                (void)error_log_text(line);
                if (debug_enabled() != 0) (void)pkont3d_dump_numbered(paths);
                // The loop goes on after a hit, so the log names every crossing pair, while the
                // error itself is reported once at the end.
                result = arczpath_err_crossing;
            }
        }
    }
    release();
    if (result < 0) (void)error_report(result, arczpath_source, __LINE__);
    return result;
}

}  // namespace tarnwick
