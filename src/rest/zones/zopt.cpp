// Z-level hand-off of the rest cycle: piece selection on the plines of every rest curve, the
// rest boundary through the polygon region library, the rest stock file, and the Z-level run
// with the rest cycle's settings, link record and link context.
#include "rest/zones/zopt.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "cycle/base/cfg_block.h"
#include "cycle/base/mem.h"
#include "cycle/base/messages.h"
#include "cycle/base/zfin_settings.h"
#include "curves/curve3.h"
#include "curves/link_curve.h"
#include "curves/pcurve.h"
#include "cycle/output/nc_output.h"
#include "geom/csys.h"
#include "geom/facet_rec.h"
#include "geom/link_params.h"
#include "geom/model.h"
#include "geom/plist.h"
#include "geom/seg3geom.h"
#include "models/boundary.h"
#include "models/model.h"
#include "models/tri_out.h"
#include "paths/link_state.h"
#include "paths/macro.h"
#include "paths/macro_link.h"
#include "paths/plist_chain.h"
#include "regions/region.h"
#include "rest/curves/bicontact.h"
#include "rest/zones/pass3.h"
#include "rest/curves/pline.h"
#include "rest/zones/rest_main.h"
#include "rest/setup/rest_vec.h"
#include "rest/zones/zone_driver.h"
#include "rest/curves/zsections.h"
#include "zlevel/finish/zfin_control.h"
#include "zlevel/rough/zflatbnd.h"

namespace tarnwick {
namespace {

// Unit normal of the contact plane of a bi-contact point; false when degenerate.
bool contact_plane_normal(const bicontact_point& p, vec3* n) {
    vec3 u1{}, u2{};
    if (bicontact_contact_dirs(&p, &u1, &u2) < 0) return false;
    return rv_unit(rv_cross(u1, u2), n);
}

// Appends every curve of the list to the end of *list.
void list_append(bicontact_curve** list, bicontact_curve* more) {
    while (*list != nullptr) list = &(*list)->next;
    *list = more;
}

double dist3(const vec3& a, const vec3& b) { return rv_len(rv_sub(a, b)); }

// Appends p unless it coincides with the outline's last point.
bool outline_add(curve3* c, const vec3& p) {
    if (c->count > 0 && dist3(c->points[c->count - 1], p) < zopt_zero) return true;
    return curve3_append(c, &p) >= 0;
}

// The inner points of a link curve from p0 (reached from a) to p1 (left towards b), with the
// length limit of the link curves set to the distance of the two ends for the call.
bool outline_link(curve3* c, const vec3& p0, const vec3& a, const vec3& p1, const vec3& b) {
    const double kept = link_curve_limit();
    link_curve_set_limit(dist3(p0, p1));
    pcurve_owner link{link_curve(&p0, &a, &p1, &b, 0)};
    link_curve_set_limit(kept);
    // Without a link curve the outline runs straight across.
    if (!link) return true;
    curve3_owner pts{curve3_from_pcurve(link.get())};
    if (!pts) return true;
    for (std::int32_t i = 0; i < pts->count; ++i) {
        if (!outline_add(c, pts->points[i])) return false;
    }
    return true;
}

// Where p lies along the tool-centre polyline: the segment (i, i + 1) and the share f along
// it; a single point is segment (0, 0). *end is the segment the search starts from (see
// centre_line_nearest) and is set to the one found.
void centre_position(const centre_line& line, const vec3& p, int* end, std::int32_t* i, double* f) {
    *i = 0;
    *f = 0.0;
    const std::vector<vec3>& centres = line.points;
    const int n = static_cast<int>(centres.size());
    if (n < 2) return;
    vec3 nearest{};
    centre_line_nearest(line, p, *end, &nearest, end);
    if (*end < 1 || *end >= n) *end = 1;
    *i = *end - 1;
    const vec3& a = centres[static_cast<std::size_t>(*end - 1)];
    const double len = dist3(a, centres[static_cast<std::size_t>(*end)]);
    *f = len < zopt_zero ? 0.0 : std::clamp(dist3(a, nearest) / len, 0.0, 1.0);
}

vec3 lerp3(const vec3& a, const vec3& b, double f) { return rv_add(a, rv_scale(rv_sub(b, a), f)); }

// The thin probe: the cutter shrunk to radius d. Its corner cannot exceed its radius: a torus
// whose corner reaches d becomes the ball of radius d (a corner beyond the radius leaves a
// negative ring radius, with which the contact meets nothing), a ball keeps corner = radius.
// The directional contact reads only type, radius and corner.
tool_shape probe_tool(const tool_shape& cutter, double d) {
    tool_shape t = cutter;
    t.radius = d;
    if (t.type == tool_type_ball) {
        t.corner = d;
    } else if (t.type == tool_type_torus && t.corner >= d) {
        t.type = tool_type_ball;
        t.corner = d;
    }
    return t;
}

// The side lines of the chain (second and third list) lie where the cutter touches each wall,
// fan_radius from the reference centre (the point's second vector). The pieces stand for the
// area between the walls, so each side point is moved along its fan direction out to the
// reference tool's own contact distance at that place of the curve; a point without direction
// (fan radius 0) takes the curve's contact there.
void side_lines_to_walls(plist_chain* chain, const bicontact_curve* curve, double fan_radius) {
    if (curve->count < 1) return;
    const double sign = fan_radius < 0.0 ? -1.0 : 1.0;
    std::vector<vec3> centres(static_cast<std::size_t>(curve->count));
    for (std::int32_t k = 0; k < curve->count; ++k) centres[static_cast<std::size_t>(k)] = curve->points[k].centre;
    const centre_line centre_segments = centre_line_build(std::move(centres));
    for (int side = 1; side <= 2; ++side) {
        point_list* line = chain->items[side];
        if (line->vectors == nullptr) continue;
        // The side points follow the curve: each search starts where the last one ended.
        int end = 1;
        for (std::int32_t k = 0; k < line->count; ++k) {
            const vec3 origin = line->vectors[k];
            std::int32_t i = 0;
            double f = 0.0;
            centre_position(centre_segments, origin, &end, &i, &f);
            const bicontact_point& a = curve->points[i];
            const bicontact_point& b = curve->points[std::min(i + 1, curve->count - 1)];
            const vec3& ca = side == 1 ? a.first : a.second;
            const vec3& cb = side == 1 ? b.first : b.second;
            vec3 dir{};
            if (!rv_unit(rv_sub(line->points[k], origin), &dir)) {
                line->points[k] = lerp3(ca, cb, f);
                continue;
            }
            const double reach = (1.0 - f) * dist3(ca, a.centre) + f * dist3(cb, b.centre);
            line->points[k] = rv_add(origin, rv_scale(dir, sign * reach));
        }
    }
}

region* region_from_vec3(const std::vector<vec3>& pts) {
    std::vector<const double*> refs;
    refs.reserve(pts.size());
    for (const vec3& p : pts) refs.push_back(&p.x);
    region_owner r{region_new()};
    if (!r) return nullptr;
    (void)region_from_points(r.get(), refs.data(), static_cast<int>(refs.size()));
    return r.release();
}

}  // namespace

centre_line centre_line_build(std::vector<vec3> points) {
    centre_line line;
    line.points = std::move(points);
    line.index = polyline_near_index_build(line.points.data(), static_cast<int>(line.points.size()));
    return line;
}

void centre_line_nearest(const centre_line& line, const vec3& p, int start, vec3* out, int* index) {
    (void)polyline_near_index_nearest(line.index, &p, start, out, index);
}

int pline_mark_turns(point_list* pline, const bicontact_curve* curve, double x) {
    if (pline == nullptr || pline->marks == nullptr || curve == nullptr) return 0;
    for (std::int32_t i = 0; i + 1 < curve->count; ++i) {
        vec3 na{}, nb{};
        if (!contact_plane_normal(curve->points[i], &na) || !contact_plane_normal(curve->points[i + 1], &nb))
            continue;
        if (rv_dot(na, nb) > zopt_turn_dot || rv_cross(na, nb).z > zopt_turn_cross_z) continue;
        const vec3 mid = rv_scale(rv_add(curve->points[i].centre, curve->points[i + 1].centre), 0.5);
        vec3 nearest{};
        int index = 0;
        if (pline->count == 1) {
            index = 0;
        } else if (pline->count >= 2) {
            (void)polyline_nearest_point(pline->points, pline->count, &mid, &nearest, &index);
            // index is the end of the nearest segment; start from its nearer end point.
            if (index > 0 && dist3(pline->points[index - 1], mid) < dist3(pline->points[index], mid)) --index;
        } else {
            continue;
        }
        for (std::int32_t k = index; k < pline->count && dist3(pline->points[k], mid) <= x; ++k)
            pline->marks[k] = 0;
        for (std::int32_t k = index - 1; k >= 0 && dist3(pline->points[k], mid) <= x; --k) pline->marks[k] = 0;
    }
    int unmarked = 0;
    for (std::int32_t k = 0; k < pline->count; ++k) unmarked += pline->marks[k] == 0 ? 1 : 0;
    return unmarked;
}

int marks_clean(point_list* pline) {
    if (pline == nullptr || pline->marks == nullptr) return 0;
    const std::int32_t n = pline->count;
    std::uint8_t* m = pline->marks;
    std::vector<std::uint8_t> before(m, m + n);
    for (std::int32_t i = 0; i < n; ++i) {
        const bool left = i > 0 && before[i - 1] != 0;
        const bool right = i + 1 < n && before[i + 1] != 0;
        if (before[i] != 0 && !left && !right) m[i] = 0;
    }
    before.assign(m, m + n);
    for (std::int32_t i = 0; i < n; ++i) {
        if (before[i] != 0) continue;
        const bool left = i > 0 && before[i - 1] != 0;
        const bool right = i + 1 < n && before[i + 1] != 0;
        const bool at_end = i == 0 || i == n - 1;
        if ((left && right) || (at_end && n > 1 && (left || right))) m[i] = 1;
    }
    int unmarked = 0;
    for (std::int32_t i = 0; i < n; ++i) unmarked += m[i] == 0 ? 1 : 0;
    return unmarked;
}

int pline_runs_to_curves(const plist_chain* chain, int v, bicontact_curve** out) {
    if (chain == nullptr || chain->count < zopt_pline_count || out == nullptr) return -1;
    const point_list* line = chain->items[0];
    if (line->marks == nullptr) return -1;
    int made = 0;
    const std::int32_t n = line->count;
    for (std::int32_t i = 0; i < n;) {
        if ((line->marks[i] != 0 ? 1 : 0) != v) {
            ++i;
            continue;
        }
        std::int32_t end = i;
        while (end + 1 < n && (line->marks[end + 1] != 0 ? 1 : 0) == v) ++end;
        std::int32_t first = i, last = end;
        if (v == 0) {
            if (first > 0) --first;
            if (last + 1 < n) ++last;
        }
        bicontact_curve_owner c{bicontact_curve_new_plain(last - first + 1)};
        if (!c) return -1;
        for (std::int32_t k = first; k <= last; ++k) {
            const double t = line->params[k];
            bicontact_point p{};
            (void)plist_eval(chain->items[1], t, &p.first);
            (void)plist_eval(chain->items[2], t, &p.second);
            p.centre = line->points[k];
            if (bicontact_curve_append(c.get(), &p) < 0) return -1;
            c->arc[c->count - 1] = t;
            if (c->flags != nullptr) c->flags[c->count - 1] = 1;
        }
        list_append(out, c.release());
        ++made;
        i = end + 1;
    }
    return made;
}

bicontact_curve* rest_curves_zopt(bicontact_curve* curves, bicontact_curve** zlist, double x, model* m) {
    bicontact_list_owner input{curves};
    if (m == nullptr || m->tool == nullptr || zlist == nullptr) return nullptr;
    (void)rest_zone_prepare(m, 1);
    const double r = m->tool->radius;
    const double d = std::fmin(zopt_probe_radius_share * r, zopt_probe_radius_max);
    bicontact_curve* stay = nullptr;
    for (bicontact_curve* c = input.get(); c != nullptr; c = c->next) {
        if (c->count <= 0) continue;
        plist_chain_owner chain{plist_chain_new_filled(zopt_pline_count, 0.0, 0.0, zopt_pline_capacity)};
        if (!chain || chain->count != zopt_pline_count) break;
        // The plines need a flagged curve; a curve without flags is worked on as a copy.
        bicontact_curve_owner flagged;
        bicontact_curve* work = c;
        if (c->flags == nullptr) {
            flagged.reset(bicontact_curve_new(c->count + 1, 1));
            if (!flagged) break;
            for (std::int32_t i = 0; i < c->count; ++i) (void)bicontact_curve_append(flagged.get(), &c->points[i]);
            work = flagged.get();
        }
        if (pline_build(chain.get(), work, x, r, m->step_max) < 0) continue;
        side_lines_to_walls(chain.get(), work, x - r);
        point_list* line = chain->items[0];
        if (line->count == 0 || line->marks == nullptr) continue;
        std::memset(line->marks, 1, static_cast<std::size_t>(line->count));
        int cleared = pline_mark_turns(line, work, x / 2.0);
        const tool_shape kept_tool = *m->tool;
        *m->tool = probe_tool(kept_tool, d);
        cleared += pline_probe_marks(line, 2.0 * (r - d), m);
        *m->tool = kept_tool;
        if (g_cfg_block.zopt_mode == 3) {
            std::memset(line->marks, 0, static_cast<std::size_t>(line->count));
            cleared = line->count;
        }
        if (cleared > 0) (void)marks_clean(line);
        (void)pline_runs_to_curves(chain.get(), 1, &stay);
        (void)pline_runs_to_curves(chain.get(), 0, zlist);
    }
    return stay;
}

namespace {

// The outline of a piece or of a span of one: at a piece's own end the two contact chains are
// joined by a link curve; where a span was cut from the rest of its piece (an open end), they
// are joined straight across, the line its neighbouring span shares.
curve3* span_outline(const bicontact_curve* curve, bool open_start, bool open_end) {
    if (curve == nullptr || curve->count < 2) return nullptr;
    const std::int32_t n = curve->count;
    curve3_owner c{curve3_new(2 * n + 1000)};
    if (!c) return nullptr;
    const bicontact_point* p = curve->points;
    for (std::int32_t i = 0; i < n; ++i) {
        if (!outline_add(c.get(), p[i].first)) return nullptr;
    }
    if (!open_end && !outline_link(c.get(), p[n - 1].first, p[n - 2].first, p[n - 1].second, p[n - 2].second)) {
        return nullptr;
    }
    for (std::int32_t i = n - 1; i >= 0; --i) {
        if (!outline_add(c.get(), p[i].second)) return nullptr;
    }
    if (!open_start && !outline_link(c.get(), p[0].second, p[1].second, p[0].first, p[1].first)) return nullptr;
    // The closing point goes in even when it coincides with the last one.
    if (curve3_append(c.get(), &p[0].first) < 0) return nullptr;
    return c.release();
}

}  // namespace

curve3* curve_outline(const bicontact_curve* curve) { return span_outline(curve, false, false); }

region* outline_region(const curve3* outline) {
    if (outline == nullptr) return nullptr;
    return region_from_vec3(std::vector<vec3>(outline->points, outline->points + outline->count));
}

namespace {

// The outline's distinct points in order, without the closing repeat of the first.
std::vector<vec3> outline_points(const curve3* outline) {
    std::vector<vec3> pts;
    for (std::int32_t i = 0; i < outline->count; ++i) {
        const vec3& p = outline->points[i];
        if (!pts.empty() && p.x == pts.back().x && p.y == pts.back().y) continue;
        pts.push_back(p);
    }
    while (pts.size() > 1 && pts.back().x == pts.front().x && pts.back().y == pts.front().y) pts.pop_back();
    return pts;
}

double orient2(const vec3& a, const vec3& b, const vec3& c) {
    return (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
}

// Whether two segments of the closed outline (in x, y) cross. The overlay takes every operand
// ring as a simple boundary: a ring that folds over itself (a piece that runs round its wall and
// past its own start, so that its ends cover the same ground) keeps edges inside its own area,
// and the union assembled from them is wrong, sometimes without any failure. Only proper
// crossings count: a mere touch decided by the last bit would split a piece at one unit scale
// and not at another.
bool outline_crosses_itself(const curve3* outline) {
    const std::vector<vec3> pts = outline_points(outline);
    const std::size_t n = pts.size();
    if (n < 4) return false;
    struct span {
        double x0, x1, y0, y1;
        std::size_t i;
    };
    std::vector<span> spans(n);
    for (std::size_t i = 0; i < n; ++i) {
        const vec3& a = pts[i];
        const vec3& b = pts[(i + 1) % n];
        spans[i] = {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y), i};
    }
    std::sort(spans.begin(), spans.end(), [](const span& l, const span& r) { return l.x0 < r.x0; });
    for (std::size_t k = 0; k < n; ++k) {
        const span& s = spans[k];
        for (std::size_t m = k + 1; m < n && spans[m].x0 <= s.x1; ++m) {
            const span& t = spans[m];
            if (t.y0 > s.y1 || s.y0 > t.y1) continue;
            const std::size_t d = s.i > t.i ? s.i - t.i : t.i - s.i;
            if (d == 1 || d == n - 1) continue;  // neighbours share their end point
            const vec3& a = pts[s.i];
            const vec3& b = pts[(s.i + 1) % n];
            const vec3& c = pts[t.i];
            const vec3& e = pts[(t.i + 1) % n];
            const double d1 = orient2(a, b, c);
            const double d2 = orient2(a, b, e);
            const double d3 = orient2(c, e, a);
            const double d4 = orient2(c, e, b);
            if (d1 * d2 < 0.0 && d3 * d4 < 0.0) return true;
        }
    }
    return false;
}

// The two halves of a piece, sharing its middle point; the piece must have 4 or more points.
void split_piece(const bicontact_curve& c, bicontact_curve* head, bicontact_curve* tail) {
    *head = c;
    *tail = c;
    head->next = tail->next = nullptr;
    head->count = c.count / 2 + 1;
    tail->points = c.points + (c.count / 2);
    tail->arc = c.arc != nullptr ? c.arc + (c.count / 2) : nullptr;
    tail->flags = c.flags != nullptr ? c.flags + (c.count / 2) : nullptr;
    tail->count = c.count - c.count / 2;
}

bool can_split(const bicontact_curve& c, int depth) { return depth < zopt_piece_split_depth && c.count >= 4; }

// The regions of a piece's area for one overlay: its outline as one ring, or, where that ring
// crosses itself, the regions of its two halves, joined straight across where they were cut.
void piece_regions(const bicontact_curve& c, int depth, bool open_start, bool open_end,
                   std::vector<region_owner>* out) {
    curve3_owner outline{span_outline(&c, open_start, open_end)};
    if (!outline) return;
    if (can_split(c, depth) && outline_crosses_itself(outline.get())) {
        bicontact_curve head{}, tail{};
        split_piece(c, &head, &tail);
        piece_regions(head, depth + 1, open_start, true, out);
        piece_regions(tail, depth + 1, true, open_end, out);
        return;
    }
    region_owner piece{outline_region(outline.get())};
    if (piece) out->push_back(std::move(piece));
}

// Unites the area between the two walls of a piece (or of a span cut from one, open where it
// was cut) into u. A piece whose outline crosses itself goes in as two halves. A union that
// fails leaves both regions without polygon: u keeps what it had, and the piece goes in as two
// halves likewise (the outline of a long piece can cross itself where the short ones do not).
// Only a piece that cannot be added even in short spans is left out. False when part of it was.
bool unite_piece(region* u, const bicontact_curve& c, int depth, bool open_start, bool open_end) {
    curve3_owner outline{span_outline(&c, open_start, open_end)};
    if (!outline) return true;
    if (!can_split(c, depth) || !outline_crosses_itself(outline.get())) {
        region_owner piece{outline_region(outline.get())};
        if (!piece) return true;
        region_owner kept{region_new()};
        if (!kept) return region_unite(u, piece.get()) == 0;
        (void)region_copy(kept.get(), u);
        if (region_unite(u, piece.get()) == 0) return true;
        (void)region_move(u, kept.get());
        if (!can_split(c, depth)) return false;
    }
    bicontact_curve head{}, tail{};
    split_piece(c, &head, &tail);
    const bool first = unite_piece(u, head, depth + 1, open_start, true);
    const bool second = unite_piece(u, tail, depth + 1, true, open_end);
    return first && second;
}

// Unites the areas of all pieces into the empty region u in one overlay. Uniting them one at a
// time overlays the growing union again for every piece, and where outlines cross themselves
// the union it ends with can hold area of no piece. False when the overlay fails or memory runs
// out: u is then still an empty region, for the pieces to go in one by one.
bool unite_pieces_at_once(region* u, const bicontact_curve* pieces) {
    try {
        std::vector<region_owner> owned;
        for (const bicontact_curve* c = pieces; c != nullptr; c = c->next) piece_regions(*c, 0, false, false, &owned);
        std::vector<region*> list;
        list.reserve(owned.size());
        for (const region_owner& piece : owned) list.push_back(piece.get());
        return region_unite_list(u, list.data(), static_cast<int>(list.size())) == 0;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

region* boundary_rec_region(const boundary_rec* b) {
    if (b == nullptr || b->segments == nullptr) return nullptr;
    std::vector<vec3> pts;
    pts.reserve(static_cast<std::size_t>(b->segment_count));
    for (std::int32_t i = 0; i < b->segment_count; ++i) pts.push_back(vec3{b->segments[i].x2, b->segments[i].y2, 0.0});
    return region_from_vec3(pts);
}

region* boundary_file_region(const char* path) {
    if (path == nullptr || path[0] == '\0') return nullptr;
    boundary_owner chain{boundary_read(path, 0.0, 0.0)};
    if (!chain) return nullptr;
    region_owner u{region_new()};
    region_owner islands{region_new()};
    if (!u || !islands) return nullptr;
    // The outer boundaries are united in one overlay, the islands likewise, and the islands'
    // union is subtracted once. A failed operation leaves u without polygon: an empty clip
    // region.
    try {
        std::vector<region_owner> owned;
        std::vector<region*> outers;
        std::vector<region*> inners;
        for (const boundary_rec* b = chain.get(); b != nullptr; b = b->next) {
            region_owner s{boundary_rec_region(b)};
            if (!s) continue;
            (b->outer != 0 ? outers : inners).push_back(s.get());
            owned.push_back(std::move(s));
        }
        if (region_unite_list(u.get(), outers.data(), static_cast<int>(outers.size())) == 0 &&
            !inners.empty()) {
            if (region_unite_list(islands.get(), inners.data(), static_cast<int>(inners.size())) == 0) {
                (void)region_subtract(u.get(), islands.get());
            } else {
                region_destroy(u.get());
            }
        }
    } catch (const std::bad_alloc&) {
        region_destroy(u.get());
    }
    return u.release();
}

namespace {

// The rings of every polygon of the region, polygon by polygon (see region_contour_lists).
std::vector<std::vector<std::vector<vec3>>> region_polygon_lists(const region* r) {
    std::vector<std::vector<std::vector<vec3>>> polygons;
    const int count = region_contour_count(r);
    for (int i = 0; i < count; ++i) {
        std::vector<std::vector<vec3>> rings;
        for (int j = 0;; ++j) {
            const double** ring = nullptr;
            const int n = region_contour_points(r, i, j, &ring);
            if (n <= 0) break;
            std::vector<vec3> pts;
            for (int k = 0; k < n; ++k) {
                const vec3 p{ring[k][0], ring[k][1], 0.0};
                if (!pts.empty() && dist3(pts.back(), p) < zopt_zero) continue;
                pts.push_back(p);
            }
            sys_free(static_cast<void*>(ring));
            rings.push_back(std::move(pts));
        }
        polygons.push_back(std::move(rings));
    }
    return polygons;
}

// Puts the polygons in a fixed order: by the lowest y of their outer ring, then its lowest x,
// both counted in steps of zopt_order_share of the region's extent. The library gives its
// polygons in an order that rests on the last bits of their points, so parts laid out in a
// pattern (ribs, posts) came out in another order at another unit scale, and the Z-level hand-off
// machined its areas in that order. The steps lie far above that rounding and far below any
// distance between two polygons that are not at the same place.
void polygons_in_order(std::vector<std::vector<std::vector<vec3>>>* polygons) {
    double lo = 0.0, hi = 0.0;
    bool any = false;
    for (const std::vector<std::vector<vec3>>& polygon : *polygons) {
        for (const std::vector<vec3>& ring : polygon) {
            for (const vec3& p : ring) {
                lo = any ? std::min({lo, p.x, p.y}) : std::min(p.x, p.y);
                hi = any ? std::max({hi, p.x, p.y}) : std::max(p.x, p.y);
                any = true;
            }
        }
    }
    if (!any || !(hi > lo)) return;
    const double step = zopt_order_share * (hi - lo);
    struct keyed {
        double y, x;
        std::size_t at;
    };
    std::vector<keyed> keys;
    keys.reserve(polygons->size());
    for (std::size_t i = 0; i < polygons->size(); ++i) {
        double x = hi, y = hi;
        if (!(*polygons)[i].empty()) {
            for (const vec3& p : (*polygons)[i].front()) {
                x = std::min(x, p.x);
                y = std::min(y, p.y);
            }
        }
        keys.push_back({std::round((y - lo) / step), std::round((x - lo) / step), i});
    }
    std::stable_sort(keys.begin(), keys.end(),
                     [](const keyed& a, const keyed& b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    std::vector<std::vector<std::vector<vec3>>> sorted;
    sorted.reserve(polygons->size());
    for (const keyed& k : keys) sorted.push_back(std::move((*polygons)[k.at]));
    *polygons = std::move(sorted);
}

}  // namespace

std::vector<std::vector<vec3>> region_contour_lists(const region* r) {
    std::vector<std::vector<vec3>> lists;
    for (std::vector<std::vector<vec3>>& polygon : region_polygon_lists(r)) {
        for (std::vector<vec3>& ring : polygon) lists.push_back(std::move(ring));
    }
    return lists;
}

int boundary_write_bnd(const region* r, const char* path) {
    std::vector<std::vector<std::vector<vec3>>> polygons = region_polygon_lists(r);
    polygons_in_order(&polygons);
    std::vector<std::vector<vec3>> lists;
    for (std::vector<std::vector<vec3>>& polygon : polygons) {
        for (std::vector<vec3>& ring : polygon) lists.push_back(std::move(ring));
    }
    std::FILE* f = std::fopen(path, "wt");
    if (f == nullptr) return -1;
    const int d = nc_work_file_decimals();
    int k = 0;
    for (const std::vector<vec3>& ring : lists) {
        std::fprintf(f, "**BND %d\n", ++k);
        for (vec3 p : ring) {
            csys_from_a(&p);
            std::fprintf(f, "X%.*lf Y%.*lf Z%.*lf\n", d, p.x, d, p.y, d, p.z);
        }
        std::fprintf(f, "**END\n");
    }
    const bool failed = std::ferror(f) != 0;
    return (std::fclose(f) != 0 || failed) ? -1 : 1;
}

int boundary_optimize_write(const bicontact_curve* pieces, const char* path, double s) {
    const int setup = region_library_setup(0);
    if (setup < 0) return -1;
    int result = -1;
    {
        region_owner u{region_new()};
        if (u) {
            if (!unite_pieces_at_once(u.get(), pieces)) {
                for (const bicontact_curve* c = pieces; c != nullptr; c = c->next) {
                    (void)unite_piece(u.get(), *c, 0, false, false);
                }
            }
            (void)region_normalize(u.get());
            (void)region_snap(u.get(), zopt_snap_point_tol, zopt_snap_collinear_tol);
            if (std::fabs(s) >= zopt_zero) {
                // The library shrinks for a positive distance; a failed offset keeps u.
                int error = 0;
                region_owner shrunk{region_offset(u.get(), s, zopt_offset_tol, &error)};
                if (shrunk && error == 0) (void)region_move(u.get(), shrunk.get());
            }
            region_owner clip{boundary_file_region(g_cfg_block.boundary.data())};
            if (clip) (void)region_intersect(u.get(), clip.get());
            result = boundary_write_bnd(u.get(), path);
        }
    }
    // A library that was set up before this call stays set up for its owner.
    if (setup == 0) (void)region_library_setup(1);
    return result;
}

int rest_stock_write(const bicontact_curve* pieces, const char* path, double z) {
    const int h = tri_out_open(path, tri_out_mode_create);
    if (h < 0) return -1;
    tri_header header{};
    header.version = zopt_stock_version;
    bool ok = tri_out_write_header(h, &header) == 0;
    const double shift = std::fabs(z) >= zopt_zero ? z : 0.0;
    for (const bicontact_curve* c = pieces; ok && c != nullptr; c = c->next) {
        if (c->count < 2) continue;
        for (std::int32_t i = 0; ok && i + 1 < c->count; ++i) {
            const bicontact_point& a = c->points[i];
            const bicontact_point& b = c->points[i + 1];
            facet_rec r{};
            r.corner[0] = a.first;
            r.corner[1] = a.second;
            r.corner[2] = b.second;
            r.corner[3] = b.first;
            for (vec3& p : r.corner) {
                p.z += shift;
                csys_from_a(&p);
            }
            ok = tri_out_write_triangle(h, &r) == 0;
        }
    }
    const int closed = tri_out_close(h);
    return ok && closed >= 0 ? 1 : -1;
}

void link_context_defaults(link_context* record, int holder_flag) {
    (void)link_context_clear(record);
    for (link_context_half* half : {&record->approach, &record->retract}) {
        half->enabled = 1;
        half->kind = 1;
        half->radius_add = zopt_context_radius_add;
        half->lift = zopt_context_lift;
        half->rise_allowed = zopt_context_rise;
    }
    link_context_set(record, holder_flag);
}

int zfin_for_rest(const bicontact_curve* pieces, const link_params* link, model* m, const char* bnd,
                  const char* stock) {
    (void)pieces;
    if (link == nullptr || m == nullptr || m->tool == nullptr) return -1;
    const cfg_block_record& b = g_cfg_block;
    link_params lp = *link;
    zfin_settings_from_rest(nullptr);
    zfin_settings& z = *zfin_settings_get();
    auto set_text = [](auto& field, const char* text) {
        std::size_t n = text != nullptr ? std::strlen(text) : 0;
        if (n >= field.size()) n = field.size() - 1;
        if (n > 0) std::memcpy(field.data(), text, n);
        field[n] = '\0';
    };
    set_text(z.boundary, bnd);
    set_text(z.dll_dir, b.dll_dir.data());
    set_text(z.tmp_dir, b.tmp_dir.data());
    z.lauf = 1;
    z.slope_mode = 1;
    z.slope_angle = 45.0;
    z.zcondition = 1;
    z.step_strategy = 1;
    z.clip_sort = 2;
    z.horizustel = b.horizustel;
    z.flat_connect_factor = 0.25;
    // A level's contour follows the model where it crosses the level; a face that leans out
    // over the level stands in the shank above it. With an undercut height of the model's
    // height (and two radii for levels below its bottom) the contour keeps off the plan of
    // everything above the level as well, so the whole vertical tool stays out of the part.
    z.undercut_height = m->box_max.z - m->box_min.z + 2.0 * m->tool->radius;
    z.ncko_o = b.ncko_o;
    z.ncko_x = b.ncko_x;
    z.ncko_y = b.ncko_y;
    z.ncko_z = b.ncko_z;
    z.wzko_o = b.wzko_o;
    z.wzko_x = b.wzko_x;
    z.wzko_y = b.wzko_y;
    z.wzko_z = b.wzko_z;
    if (stock != nullptr) set_text(z.stock_3df, stock);

    lp.macro.macros_always = 1;
    lp.link_mode = link_mode_direct;
    lp.macro.arc_step *= zopt_arc_step_share;
    lp.macro.approach_length = zopt_macro_radius_share * b.frradius;
    lp.macro.retract_length = zopt_macro_radius_share * b.frradius;
    lp.link_distance = zopt_link_distance_share * b.ref_radius;

    link_context context{};
    link_context_defaults(&context, link->holder_check == 1 && link->holder_check_mode != 4 ? 1 : 0);
    // The level paths are made to the job's machining tolerance (their chord tolerance): so are
    // the model checks of their macros and links.
    context.tolerance = z.precision > 0.0 ? z.precision : b.precision;

    // The level contours hold their points in single precision, which far from the origin is
    // coarser than the machining tolerance (a half unit at five million). A model far from the
    // origin for its size is machined in a frame moved to its centre: every file the control
    // reads maps into that frame and every position it writes maps back to the output frame.
    const csys_frames frames = csys_save();
    const vec3 centre{std::round((m->box_min.x + m->box_max.x) / 2.0), std::round((m->box_min.y + m->box_max.y) / 2.0),
                      0.0};
    const double extent = std::max(m->box_max.x - m->box_min.x, m->box_max.y - m->box_min.y);
    bool moved = false;
    if (std::max(std::fabs(centre.x), std::fabs(centre.y)) > zopt_far_share * extent) {
        vec3 from{0.0, 0.0, 0.0}, to = centre;
        csys_from_a(&from);
        csys_from_a(&to);
        if (csys_shift_a(&centre) == 1) {
            moved = true;
            link_state_shift(centre);
            z.wzko_o[0] += to.x - from.x;
            z.wzko_o[1] += to.y - from.y;
            z.wzko_o[2] += to.z - from.z;
        }
    }
    model_free(m);
    slope_set_offset(b.horizustel / 2.0);
    m->boundary_mode = 1;
    m->z_bottom -= m->tool->tip_offset;
    const int r = zfin_control(&lp, m);
    if (moved) {
        csys_restore(frames);
        link_state_shift(vec3{-centre.x, -centre.y, -centre.z});
        z.wzko_o = b.wzko_o;
    }
    (void)rest_prepare_model(m, b.ref_add_max);
    link_context_set(nullptr, 0);
    if (r != -2) return 1;
    // The Z-level control gives -2 both for a cancel and for a stop at a holder collision (its
    // messages 6007 and 6012 are out by now); only the signal-in word tells them apart, and
    // the module never clears it during a run.
    return cancel_poll() != 0 ? -2 : zone_holder_stop;
}

}  // namespace tarnwick
