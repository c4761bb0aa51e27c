// The 3D offset trace: search structures, the contact search on a step circle, one trace in a
// direction, and the trace in both directions joined into one path.
#include "curves/offs3d.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <new>
#include <vector>

#include "geom/sort.h"
#include "curves/tricont.h"
#include "cycle/base/error.h"
#include "cycle/base/mem.h"
#include "curves/open_chain.h"
#include "curves/pkont3d.h"
#include "cycle/base/capacity.h"
#include "geom/geocalc.h"
#include "geom/geom2d.h"
#include "geom/grid.h"
#include "geom/kont2d.h"
#include "geom/sort.h"
#include "geom/tri_mesh.h"
#include "geom/trilist.h"
#include "geom/model.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

// Traces the path of a tool at constant height while it keeps touching triangles or further edges.
// offs3d_triangle_boxes builds the sorted boxes and grids; without them the searches find nothing.
// From each point contact_search looks on a circle for the next contact, and tracer turns these
// contacts into segments of the result's contour until the path closes, meets the region's
// boundary or fails. offs3d_trace_both_ways runs the tracer in both directions and uses the
// contacts recorded in the parameters to join the halves. offs3d_free releases the structures. The
// line constants are the positions handed to error_report.
constexpr int line_triangle_boxes = 6281;
constexpr int line_triangle_grid_new = 6326;
constexpr int line_triangle_grid_fill = 6329;
constexpr int line_edge_boxes = 6350;
constexpr int line_edge_grid_new = 6381;
constexpr int line_edge_grid_fill = 6384;
constexpr int line_face_inside = 6689;
constexpr int line_face_failed = 6693;
constexpr int line_edge_inside = 6754;
constexpr int line_edge_failed = 6758;
constexpr int line_vertex_inside = 6816;
constexpr int line_vertex_failed = 6820;
constexpr int line_further_edge_inside = 6883;
constexpr int line_start_outside = 7224;
constexpr int line_start_boundary = 7296;
constexpr int line_no_direction = 7314;
constexpr int line_search = 7321;
constexpr int line_rollbacks = 7336;
constexpr int line_add = 7393;
constexpr int line_no_boundary = 7469;
constexpr int line_forced_add = 7480;
constexpr int line_closing = 7513;
constexpr int line_approach_closing = 7537;
constexpr int line_approach_cross = 7567;
constexpr int line_periodic = 7581;
constexpr int line_self_cross = 7595;
constexpr int line_forward = 7663;
constexpr int line_backward = 7687;
constexpr int line_reverse_closed = 7721;
constexpr int line_reverse_open = 7765;
constexpr int line_join = 7779;
constexpr int line_forward_copy = 7789;
// A trace that neither closes nor leaves its region in this many steps fails (-3); the
// periodic check normally ends a trace that runs in circles long before.
constexpr long max_iterations = 20000000;

// Hands the code back so that a caller can report and return in one statement; code 0 is used as
// well, for a search that ends without a contact.
int report(int code, int line) {
    error_report(code, offs3d_source, line);
    return code;
}

double dist_xy(const vec3& a, const vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }
double dist3(const vec3& a, const vec3& b) { return geocalc_pt3_dist(a, b); }
pt2 xy(const vec3& v) { return pt2{v.x, v.y}; }
seg2 seg_xy(const seg3& s) { return seg2{s.x1, s.y1, s.x2, s.y2}; }
seg3 seg_of(const vec3& a, const vec3& b) { return seg3{a.x, a.y, a.z, b.x, b.y, b.z}; }

// Islands count as outside too; every other class counts as inside.
bool outside_region(const kont2d_contour* region, pt2 p) {
    const int k = kont2d_classify_point(region, p);
    return k == tri_mesh_class_outside || k == tri_mesh_class_island;
}

// Cells per axis of a grid over the extent: |extent| / (2 r) + 1, at most 30.
std::int32_t grid_cells(double extent, double radius) {
    // An extent of 100 with radius 5 gives 11 cells; an extent of 400 would give 41 and is held at
    // the upper bound.
    const double n = std::fabs(extent) / (2 * radius) + 1;
    // Written as a negated comparison so that infinity and a value that is not a number (0 / 0)
    // also end here, before the conversion to an integer.
    if (!(n < offs3d_grid_max)) return offs3d_grid_max;  // also a radius of 0
    return n < 1 ? 1 : static_cast<std::int32_t>(n);
}

// A grid over the boxes (as seggrid boxes), cells sized by the radius, boxes widened by it.
bucket_grid* grid_over(const std::vector<seggrid_box>& boxes, bool any, double radius, int line_new,
                       int line_fill) {
    seggrid_header header{static_cast<std::int32_t>(boxes.size()), 0, 0, 0, 0};
    // Starts from the first box and not from zero, which would stretch the extent to the origin.
    if (!boxes.empty()) {
        header.xmin = boxes[0].xmin;
        header.ymin = boxes[0].ymin;
        header.xmax = boxes[0].xmax;
        header.ymax = boxes[0].ymax;
    }
    for (const seggrid_box& b : boxes) {
        header.xmin = std::fmin(header.xmin, b.xmin);
        header.ymin = std::fmin(header.ymin, b.ymin);
        header.xmax = std::fmax(header.xmax, b.xmax);
        header.ymax = std::fmax(header.ymax, b.ymax);
    }
    // Without boxes the grid has a single cell, so the search still gets a grid to ask.
    const std::int32_t rows = any ? grid_cells(header.ymax - header.ymin, radius) : 1;
    const std::int32_t columns = any ? grid_cells(header.xmax - header.xmin, radius) : 1;
    bucket_grid* grid = bucket_grid_new(rows, columns, offs3d_cell_slots);
    if (grid == nullptr) {
        (void)report(tw_fail, line_new);
        return nullptr;
    }
    // Stands in for the data of an empty vector, which may be null.
    const seggrid_box none{};
    if (seggrid_fill(grid, &header, boxes.empty() ? &none : boxes.data(), radius) != 1) {
        bucket_grid_free(grid);
        (void)report(tw_fail, line_fill);
        return nullptr;
    }
    return grid;
}

int triangle_boxes(offs3d_data* data, const offs3d_surface* surface, offs3d_params* params) {
    // Each box is widened by the tool radius and the step base, so that the searches can drop an
    // item by testing the circle's centre against its box.
    const double e = params->step_base + surface->radius;
    const std::int32_t n = data->triangles != nullptr ? data->triangles->count : 0;
    params->triangle_boxes = capacity_alloc<offs3d_tri_box>(n);
    if (params->triangle_boxes == nullptr) return report(tw_fail, line_triangle_boxes);
    for (std::int32_t i = 0; i < n; ++i) {
        const tri3& t = data->triangles->items[i];
        offs3d_tri_box& b = params->triangle_boxes[i];
        b.xmin = std::fmin(std::fmin(t.v[0].x, t.v[1].x), t.v[2].x) - e;
        b.ymin = std::fmin(std::fmin(t.v[0].y, t.v[1].y), t.v[2].y) - e;
        b.zmin = std::fmin(std::fmin(t.v[0].z, t.v[1].z), t.v[2].z) - e;
        b.xmax = std::fmax(std::fmax(t.v[0].x, t.v[1].x), t.v[2].x) + e;
        b.ymax = std::fmax(std::fmax(t.v[0].y, t.v[1].y), t.v[2].y) + e;
        b.zmax = std::fmax(std::fmax(t.v[0].z, t.v[1].z), t.v[2].z) + e;
        // Sorting moves the boxes about, so each one carries the number of its triangle.
        b.index = i;
    }
    params->triangle_box_count = n;
    if (sort_records(params->triangle_boxes, static_cast<std::size_t>(n), sizeof(offs3d_tri_box), double_compare) !=
        1)
        return report(tw_fail, line_triangle_boxes);
    std::vector<seggrid_box> plan(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        const offs3d_tri_box& b = params->triangle_boxes[i];
        // The grid stores the position in the sorted box array, not the triangle number; the
        // search goes from cell item to box and from there by index to the triangle.
        plan[static_cast<std::size_t>(i)] = seggrid_box{b.xmin, b.ymin, b.xmax, b.ymax, i};
    }
    params->triangle_grid = grid_over(plan, n > 0, surface->radius, line_triangle_grid_new, line_triangle_grid_fill);
    if (params->triangle_grid == nullptr) return tw_fail;
    // Having no edges is a success: the edge grid is not built and further_edges returns at once
    // when it is null.
    if (data->edges == nullptr || data->edges->count <= 0 || data->edges->segments == nullptr) return 1;
    kont2d_contour& edges = *data->edges;
    for (std::int32_t i = 0; i < edges.count; ++i) {
        seg2& s = edges.segments[i];
        // Turns the caller's edges in place to run towards larger x. The sort key x1 and the boxes
        // below, which take x1 as minimum and x2 as maximum, rest on this.
        if (s.x1 > s.x2) s = seg2{s.x2, s.y2, s.x1, s.y1};
    }
    // The table is sorted along with the edges, so that entry i still belongs to edge i
    // afterwards.
    const bool with_table = params->numbering == 1 && data->edge_table != nullptr;
    const int sorted = with_table ? sort_records_pair(edges.segments, static_cast<std::size_t>(edges.count), sizeof(seg2),
                                                      double_compare, data->edge_table, sizeof(offs3d_ref))
                                  : sort_records(edges.segments, static_cast<std::size_t>(edges.count), sizeof(seg2),
                                                 double_compare);
    params->edge_boxes = capacity_alloc<seggrid_box>(edges.count);
    // What has been allocated so far stays in the parameters on failure; offs3d_free releases it.
    if (sorted != 1 || params->edge_boxes == nullptr) return report(tw_fail, line_edge_boxes);
    for (std::int32_t i = 0; i < edges.count; ++i) {
        const seg2& s = edges.segments[i];
        params->edge_boxes[i] = seggrid_box{s.x1 - e, std::fmin(s.y1, s.y2) - e, s.x2 + e, std::fmax(s.y1, s.y2) + e, i};
    }
    params->edge_box_count = edges.count;
    const std::vector<seggrid_box> edge_plan(params->edge_boxes, params->edge_boxes + edges.count);
    params->edge_grid = grid_over(edge_plan, true, surface->radius, line_edge_grid_new, line_edge_grid_fill);
    return params->edge_grid == nullptr ? tw_fail : 1;
}

// The best candidate of one contact search by its turning angle from the direction back to the
// previous point.
class contact_search {
public:
    contact_search(const offs3d_data* data, const offs3d_surface* surface, const offs3d_params* params,
                   const offs3d_step& step)
        : data_(data), surface_(surface), params_(params), step_(step) {
        circle_ = geocalc_circle(pt2{step.cx, step.cy}, step.radius);
        centre3_ = vec3{step.cx, step.cy, params->z};
        // The direction back to the previous point, as a pseudo angle from the x axis in the trace
        // direction. Candidates are measured from here, so the smallest value is the first contact
        // met when turning on from where the trace came.
        a0_ = pseudo_angle_diff(step.prev_x - step.cx, step.prev_y - step.cy, 0.0, step.direction);
    }

    // 1 with a contact, 0 none, negative on failure.
    int run(vec3* position, vec3* point, std::int32_t* reference, std::int32_t* kind) {
        // A plain 0 means that the triangles gave no end to the search, and stopped_ that the
        // result is final. The further edges then compete with the best triangle contact.
        int r = triangles();
        if (stopped_) return r;
        r = further_edges();
        if (stopped_) return r;
        // The best value still at its initial 10 means that nothing was accepted; the outputs are
        // then left as they were.
        if (best_angle_ >= initial_best) return 0;
        *position = best_.position;
        *point = best_.point;
        *reference = best_.reference;
        *kind = best_.kind;
        return 1;
    }

private:
    static constexpr double initial_best = 10.0;

    void offer(const vec3& x, const vec3& f, std::int32_t reference, std::int32_t kind) {
        const double a = pseudo_angle_diff(x.x - step_.cx, x.y - step_.cy, a0_, step_.direction);
        // The strict comparison keeps the earlier candidate on a tie, so a triangle contact wins
        // over a further edge at the same angle.
        if (a < best_angle_) {
            best_angle_ = a;
            best_ = offs3d_contact_rec{x, f, reference, kind};
        }
    }

    // A triangle candidate lies within 2 rho of the centre and its contact point on the trace's
    // side of the vertical plane through the move.
    void offer_triangle(const vec3& x, const vec3& f, std::int32_t reference, std::int32_t kind) {
        if (std::hypot(x.x - step_.cx, x.y - step_.cy) > 2 * step_.radius) return;
        // The third corner lies straight below x, which makes the plane through centre and
        // candidate vertical.
        const tri3 move{{centre3_, x, vec3{x.x, x.y, x.z - step_.radius}}};
        double a = 0, b = 0, c = 0, d = 0;
        (void)geocalc_tri_plane(move, &a, &b, &c, &d);
        if (geocalc_plane_side(f, a, b, c, d) != step_.direction) return;
        offer(x, f, reference, kind);
    }

    // Ends the search: -60 becomes "no contact" (reported with code 0), other failures are
    // reported and returned.
    int stop(int r, int line_inside, int line_failed) {
        stopped_ = true;
        if (r == tricont_inside) {
            (void)report(0, line_inside);
            return 0;
        }
        return report(r, line_failed);
    }

    int triangles() {
        // Other kinds get type 0; where this has no callback family the triangles are passed over
        // and contacts come from the further edges alone.
        const int type = surface_->kind == offs3d_kind_ball    ? tool_type_ball
                         : surface_->kind == offs3d_kind_torus ? tool_type_torus
                                                               : 0;
        const tricont_callbacks* family = tricont_callbacks_for(type);
        if (family == nullptr || data_->triangles == nullptr || params_->triangle_grid == nullptr ||
            params_->triangle_boxes == nullptr)
            return 0;
        const bucket_cell* cell = bucket_grid_cell(params_->triangle_grid, step_.cx, step_.cy);
        if (cell == nullptr) return 0;
        const double z = params_->z;
        const double big_r = surface_->radius + step_.radius;
        const offs3d_ref* option_a = offs3d_option_a_get();
        for (std::int32_t k = 0; k < cell->count; ++k) {
            const offs3d_tri_box& box = params_->triangle_boxes[cell->items[k]];
            // The cell was found in plan with coarse steps; this test is exact for the box and
            // adds the height.
            if (step_.cx < box.xmin || step_.cx > box.xmax || step_.cy < box.ymin || step_.cy > box.ymax ||
                z < box.zmin || z > box.zmax)
                continue;
            const std::int32_t ti = box.index;
            const tri3& t = data_->triangles->items[ti];
            // Looked up by triangle number, not by box position. The allowance changes both radii,
            // so the corner grows with the tool.
            const double extra = option_a != nullptr ? static_cast<double>(option_a[ti].value) : 0.0;
            tool_shape tool{};
            tool.type = static_cast<std::int16_t>(type);
            tool.radius = surface_->radius + extra;
            tool.corner = surface_->radius2 + extra;
            tricont_plane plane{};
            // A triangle without a plane skips the face part but still offers its edges and
            // vertices.
            if (geocalc_tri_plane(t, &plane.a, &plane.b, &plane.c, &plane.d) == 1) {
                // Drops the whole triangle and not just its face: edges and vertices lie in the
                // plane and cannot be nearer to the centre than the plane is.
                if (std::fabs(plane.a * centre3_.x + plane.b * centre3_.y + plane.c * centre3_.z + plane.d) > big_r)
                    continue;
                vec3 x1{}, x2{};
                const int r = family->facet_section(t, plane, tool, circle_, z, &x1, &x2);
                if (r < 0) return stop(r, line_face_inside, line_face_failed);
                for (const vec3& x : {x1, x2}) {
                    vec3 f{};
                    // A candidate counts when its foot is found on the face; contacts beyond the
                    // face are left to the edge and vertex parts below.
                    if (r == 2 && family->facet_foot(x, tool, t, &f) == 1) offer_triangle(x, f, ti, offs3d_face);
                }
            }
            constexpr int ends[3][2] = {{0, 1}, {0, 2}, {1, 2}};
            for (const auto& e : ends) {
                const seg3 edge = seg_of(t.v[e[0]], t.v[e[1]]);
                if (geocalc_pt3_line_dist(centre3_, edge) > big_r) continue;
                vec3 xs[tricont_max_points]{};
                const int r = family->edge_section(edge, tool, circle_, z, xs);
                if (r < 0) return stop(r, line_edge_inside, line_edge_failed);
                // The number of results is bounded by the array as well, so a larger return value
                // cannot read past xs.
                for (int i = 0; r >= 2 && i < r && i < tricont_max_points; ++i) {
                    vec3 f{};
                    if (family->edge_foot(xs[i], tool, edge, &f) == 1) offer_triangle(xs[i], f, ti, offs3d_edge);
                }
            }
            for (const vec3& v : t.v) {
                if (geocalc_pt3_dist(v, centre3_) > big_r) continue;
                vec3 x1{}, x2{};
                const int r = family->vertex_section(v, tool, circle_, z, &x1, &x2);
                if (r < 0) return stop(r, line_vertex_inside, line_vertex_failed);
                if (r != 2) continue;
                // The vertex is itself the contact point, so no foot has to be found.
                offer_triangle(x1, v, ti, offs3d_vertex);
                offer_triangle(x2, v, ti, offs3d_vertex);
            }
        }
        return 0;
    }

    // A further-edge candidate counts when its contact point lies on side -s of the line from
    // the centre to it.
    void offer_edge(pt2 x, pt2 f, std::int32_t index) {
        double a = 0, b = 0, c = 0;
        if (geocalc_line_equation(seg2{step_.cx, step_.cy, x.x, x.y}, &a, &b, &c) == 0) return;
        if (line_side(f, a, b, c) != -step_.direction) return;
        offer(vec3{x.x, x.y, params_->z}, vec3{f.x, f.y, params_->z}, index, offs3d_further_edge);
    }

    int further_edges() {
        const kont2d_contour* edges = data_->edges;
        if (edges == nullptr || edges->count <= 0 || params_->edge_grid == nullptr || params_->edge_boxes == nullptr)
            return 0;
        const bucket_cell* cell = bucket_grid_cell(params_->edge_grid, step_.cx, step_.cy);
        if (cell == nullptr) return 0;
        const pt2 c{step_.cx, step_.cy};
        const double rho = step_.radius;
        const double big_r = surface_->radius + rho;
        const offs3d_ref* option_b = offs3d_option_b_get();
        for (std::int32_t k = 0; k < cell->count; ++k) {
            // Here the cell item is the edge number too, since boxes and edges share one sorted
            // order; the triangles need the extra index.
            const std::int32_t i = cell->items[k];
            const seggrid_box& box = params_->edge_boxes[i];
            // Relies on the items of a cell coming in ascending xmin: once a box begins to the
            // right of the centre, the later ones do too. Changing the sort or the fill order
            // would lose edges here.
            if (box.xmin > c.x) break;
            const seg2& e = edges->segments[i];
            const double r = surface_->radius + (option_b != nullptr ? static_cast<double>(option_b[i].value) : 0.0);
            // An edge shorter than offs3d_edge_min in both axes is treated as a point and tested
            // by its distance instead of its box.
            const bool has_length = std::fabs(e.x2 - e.x1) >= offs3d_edge_min || std::fabs(e.y2 - e.y1) >= offs3d_edge_min;
            if (has_length) {
                if (c.x < box.xmin || c.x > box.xmax || c.y < box.ymin || c.y > box.ymax) continue;
            } else if (pt2_distance(pt2{e.x1, e.y1}, c) > big_r) {
                continue;
            }
            double a = 0, b = 0, lc = 0;
            if (geocalc_line_equation(e, &a, &b, &lc) == 1) {
                if (std::fabs(a * c.x + b * c.y + lc) > big_r + offs3d_edge_slack) continue;
                // With r = 5 and rho = 1, a centre less than 4 from the edge (slack aside) has its
                // whole circle closer than 5, so no position on it can just touch. The search then
                // ends with no contact, even if other items have offered one.
                if (offs3d_point_near_segment(r - rho - offs3d_edge_slack, e, c) == 1) {
                    stopped_ = true;
                    (void)report(0, line_further_edge_inside);
                    return 0;
                }
                // Moves the edge's line by r to the side of the centre: lowering the constant
                // gives the points where the edge's expression equals r, raising it those where it
                // equals -r. For the line y = 0, a centre above it and r = 5, the result is y = 5.
                const double moved = line_side(c, a, b, lc) == 1 ? lc - r : lc + r;
                pt2 p1{}, p2{};
                if (geocalc_line_circle(a, b, moved, circle_, &p1, &p2) == 2) {
                    for (const pt2 x : {p1, p2}) {
                        pt2 foot{};
                        // Positions whose foot falls beyond the edge are dropped; there the
                        // circles about the two ends take over.
                        if (pt_foot_on_segment(x, e, &foot) == 1) offer_edge(x, foot, i);
                    }
                }
            }
            for (const pt2 end : {pt2{e.x1, e.y1}, pt2{e.x2, e.y2}}) {
                const double d = pt2_distance(c, end);
                // An end nearer than rho lies inside the step circle and is passed over, as is one
                // out of reach.
                if (d < rho || d > big_r) continue;
                pt2 p1{}, p2{};
                // The tool centre lies on the step circle and at distance r from the end, so the
                // candidates are where the two circles cross.
                if (circle_circle_intersect(circle_, geocalc_circle(end, r), &p1, &p2) != 2) continue;
                offer_edge(p1, end, i);
                offer_edge(p2, end, i);
            }
        }
        return 0;
    }

    const offs3d_data* data_;
    const offs3d_surface* surface_;
    const offs3d_params* params_;
    offs3d_step step_;
    arc2 circle_{};
    vec3 centre3_{};
    double a0_ = 0;
    double best_angle_ = initial_best;
    offs3d_contact_rec best_{};
    // Tells a final result from an ordinary 0, after which the search goes on.
    bool stopped_ = false;
};

// The boundary point of the chord: through the region's triangulation index, else the first
// crossing with the region's contours, else (when allowed) the region's nearest point to the
// chord's end. 1 with the point, 0 when the index's edge runs parallel to the chord, -31 none.
int boundary_point(const kont2d_contour* region, const seg2& chord, bool nearest_fallback, pt2* out) {
    if (region == nullptr) return offs3d_err_no_boundary;
    if (region->index != nullptr && region->index->vertices != nullptr) {
        std::int32_t t = 0, nb = 0, vi = 0, vj = 0;
        // vi and vj number the two vertices of the boundary edge that the chord crosses; the
        // crossing point itself is computed from them.
        if (tri_mesh_boundary_crossing(region->index, chord, &t, &nb, &vi, &vj) == 1) {
            const pt2 a = region->index->vertices->items[vi], b = region->index->vertices->items[vj];
            return line_line_intersect(chord, seg2{a.x, a.y, b.x, b.y}, out) == 1 ? 1 : 0;
        }
    }
    if (seg_contour_first_intersection(chord, region, out) == 1) return 1;
    if (nearest_fallback) {
        const pt2 c{chord.x2, chord.y2};
        // Taken only when closer than offs3d_boundary_near, so a distant part of the boundary
        // cannot pull the path's end away.
        pt2 n{};
        if (kont2d_nearest_point(c, region, &n) == 1 && pt2_distance(n, c) < offs3d_boundary_near) {
            *out = n;
            return 1;
        }
    }
    return offs3d_err_no_boundary;
}

// One trace in the parameters' direction.
class tracer {
public:
    tracer(offs3d_data* data, const offs3d_surface* surface, offs3d_params* params, offs3d_result* result)
        : data_(data), surface_(surface), params_(params), result_(result), pk_(result->contour),
          s_(params->direction), z_(params->z) {
        // A small step_base selects the fixed base step, a larger one half its own value.
        // base_normal_ keeps the result, because base_ is lowered near the start and restored
        // later.
        base_ = params->step_base < offs3d_step_base_split ? offs3d_base_step : params->step_base / 2;
        base_normal_ = base_;
        half_ = base_ / 2;
        // The contour may already hold segments of an earlier trace; own() counts from here, and
        // the rollback and crossing checks work on that part.
        first_ = pk_->count;
    }

    int run() {
        int r = start();
        // Any value but 0 ends the trace: negative codes are failures, and start can also finish
        // at the boundary at once.
        if (r != 0) return r;
        for (long iteration = 1; iteration <= max_iterations; ++iteration) {
            r = step(iteration);
            if (r != 0) return r;
        }
        return report(offs3d_err_rollbacks, line_rollbacks);
    }

private:
    int own() const { return pk_->count - first_; }

    double angle_limit(double h) const {
        // The limit changes linearly with the step: at h = offs3d_base_step it is the maximum, and
        // at h = base_ it is the maximum less the factor, held between the two bounds. When both
        // steps are equal the slope has no value and the maximum applies.
        const double x = offs3d_base_step - base_;
        if (std::fabs(x) < offs3d_angle_law_zero) return offs3d_angle_limit_max;
        const double l = offs3d_angle_law_factor * (h - offs3d_base_step) / x + offs3d_angle_limit_max;
        return std::fmin(offs3d_angle_limit_max, std::fmax(offs3d_angle_limit_min, l));
    }

    // The angle at p from the direction to a to the direction to b, in the trace direction.
    double angle_at(const vec3& a, const vec3& p, const vec3& b) const {
        double t = 0;
        (void)direction_angle(xy(a), xy(p), xy(b), s_, &t);
        return t;
    }

    int search(pt2 prev, pt2 centre, double radius, offs3d_contact_rec* out) {
        const offs3d_step step{prev.x, prev.y, centre.x, centre.y, radius, s_};
        // A new object for each search, so that no best candidate or stop flag is carried over.
        contact_search cs(data_, surface_, params_, step);
        return cs.run(&out->position, &out->point, &out->reference, &out->kind);
    }

    void record(const offs3d_contact_rec& c) {
        // A full table drops further contacts without an error; offs3d_recorded_contact then gives
        // 0 for their positions.
        if (params_->recorded_count >= offs3d_max_recorded) return;
        offs3d_contact_rec r = c;
        // The sign of the kind carries the trace direction, as it does in the segments' second
        // tags.
        r.kind = c.kind * s_;
        params_->recorded[params_->recorded_count++] = r;
    }

    int add(const vec3& a, const vec3& b, const vec3& v, std::int32_t first_tag, std::int32_t second_tag) {
        // A move this short pulls the end of the last segment to b instead of adding one, and the
        // segment takes over the new contact data. no_merge switches this off where a segment has
        // to stay separate.
        if (std::fabs(b.x - a.x) + std::fabs(b.y - a.y) <= offs3d_merge_extent && pk_->count > 0 &&
            pk_->no_merge == 0) {
            const int last = pk_->count - 1;
            seg3& s = pk_->segments[last];
            s.x2 = b.x;
            s.y2 = b.y;
            s.z2 = b.z;
            pk_->vectors[last] = v;
            pk_->first_tags[last] = first_tag;
            pk_->second_tags[last] = second_tag;
            return 1;
        }
        return pkont3d_add(pk_, seg_of(a, b), v, first_tag, second_tag) >= 0 ? 1 : -1;
    }

    int add_contact(const vec3& a, const offs3d_contact_rec& c) {
        return add(a, c.position, c.point, c.reference, c.kind * s_);
    }

    void set_no_merge() {
        pk_->previous_no_merge = pk_->no_merge;
        pk_->no_merge = 1;
    }

    // The last segment from p to the boundary point b.
    int add_boundary_end(const vec3& p, pt2 b) {
        // The boundary point needs a segment of its own even when it lies close to p; merged, it
        // would overwrite the contact data of the last real segment.
        set_no_merge();
        const int contour = kont2d_locate_point(data_->region, b);
        if (add(p, vec3{b.x, b.y, z_}, vec3{0, 0, 0}, contour, offs3d_boundary_tag) < 0) return -1;
        return 0;
    }

    int start() {
        h_ = offs3d_h_min;
        const seg2& ss = params_->start_segment;
        const pt2 c{ss.x2, ss.y2};
        offs3d_contact_rec first{};
        // A first search along the start segment just finds what the tool touches; the second one,
        // below, gives the point where the trace begins.
        int r = search(pt2{ss.x1, ss.y1}, c, h_, &first);
        if (r < 0) return r;
        if (r == 0) return offs3d_err_no_start;
        record(first);
        // The previous point goes to the far side of the centre from the contact point.
        pt2 prev{2 * c.x - first.position.x, 2 * c.y - first.position.y};
        const double away = std::hypot(c.x - first.point.x, c.y - first.point.y);
        // Puts the previous point h_ away from the centre, opposite the contact. If contact and
        // centre coincide in plan there is no such direction, and the mirrored position from above
        // stays.
        if (away > 0) prev = pt2{c.x + h_ * (c.x - first.point.x) / away, c.y + h_ * (c.y - first.point.y) / away};
        const vec3 start{params_->start.x, params_->start.y, z_};
        if (outside_region(data_->region, xy(start))) return report(offs3d_err_outside, line_start_outside);
        r = search(prev, c, h_, &start_contact_);
        if (r < 0) return r;
        if (r == 0) return offs3d_err_no_start;
        start_contact_.position.z = z_;
        record(start_contact_);
        P_ = start_contact_.position;
        S_ = P_;
        // P_ is the newest point, Q_ the one before and S_ the point to close on. Starting Q_ at
        // the given start gives the first step its direction, without a segment being added yet.
        Q_ = start;
        // If the first contact is already outside, the whole trace is one segment from the start
        // to the boundary.
        if (outside_region(data_->region, xy(P_))) {
            pt2 b{};
            const int found = boundary_point(data_->region, seg2{start.x, start.y, P_.x, P_.y}, false, &b);
            if (found == offs3d_err_no_boundary) return report(offs3d_err_no_boundary, line_start_boundary);
            if (found == 0) return report(offs3d_err_outside, line_start_boundary);
            if (add_boundary_end(start, b) < 0) return report(tw_fail, line_start_boundary);
            return finish(offs3d_at_boundary);
        }
        return 0;
    }

    // The sum of the three joint angles of the last four segments of this trace.
    double turning_sum() const {
        double sum = 0;
        // Needs four segments in the contour; step asks for the number of own segments before it
        // calls this.
        for (int i = pk_->count - 4; i < pk_->count - 1; ++i) {
            const seg3& a = pk_->segments[i];
            const seg3& b = pk_->segments[i + 1];
            sum += angle_at(vec3{a.x1, a.y1, a.z1}, vec3{a.x2, a.y2, a.z2}, vec3{b.x2, b.y2, b.z2});
        }
        return sum;
    }

    int rollback() {
        // The counter is not reset on success, so the number of rollbacks is limited for the whole
        // trace, not for one place.
        if (rollback_k_ >= offs3d_rollback_last) return report(offs3d_err_rollbacks, line_rollbacks);
        (void)error_log_text("rollback");
        ++rollback_k_;
        // Only this trace's own segments are cut back; without any there is nothing to return to.
        if (own() <= 0) return report(offs3d_err_rollbacks, line_rollbacks);
        // Since the counter has just grown, each later rollback cuts back one segment more than
        // the one before.
        if (own() >= offs3d_rollback_min_segments) pk_->count -= rollback_k_;
        seg3& last = pk_->segments[pk_->count - 1];
        // The last remaining segment is shortened too, by a share that changes with the counter,
        // so the new attempt starts from a different point than the last.
        const double f = 1 - offs3d_rollback_fraction * rollback_k_;
        // The point where the trace got stuck is kept as previous point for the next search; the
        // turning is then measured from there and not from the shortened end.
        prev_override_ = P_;
        have_override_ = true;
        last.x2 = last.x1 + f * (last.x2 - last.x1);
        last.y2 = last.y1 + f * (last.y2 - last.y1);
        Q_ = vec3{last.x1, last.y1, last.z1};
        P_ = vec3{last.x2, last.y2, last.z2};
        (void)pkont3d_update_boxes(pk_);
        n_ = 0;
        halving_ = false;
        return 0;
    }

    bool chord_in_region(const vec3& p, const vec3& c) const {
        // Looks at the end and at the quarter points of the chord; the start p is not tested.
        for (const double f : {1.0, 0.25, 0.5, 0.75}) {
            if (outside_region(data_->region, pt2{p.x + f * (c.x - p.x), p.y + f * (c.y - p.y)})) return false;
        }
        return true;
    }

    static bool near_angle(double t, double limit) {
        // An angle of pi means straight on, and one near 0 or 2 pi straight back; both count as
        // close to the line of the last move.
        return std::fabs(t - geom2d_pi) <= limit || t <= limit || t >= geom2d_two_pi - limit;
    }

    void moved_to(const offs3d_contact_rec& c) {
        Q_ = P_;
        P_ = c.position;
        have_override_ = false;
    }

    // Removes the last two segments after a forced acceptance at a sharp corner, and holds the
    // step doubling back while the trace passes the corner again.
    void corner_fix(double t) {
        if (t >= offs3d_corner_angle || own() < 2) return;
        const seg3& s = pk_->segments[pk_->count - 2];
        const double len = dist3(vec3{s.x1, s.y1, s.z1}, vec3{s.x2, s.y2, s.z2});
        if (len <= offs3d_corner_min_len) return;
        // The same length and angle as at the last removal mean the same corner. It is left alone
        // this time, or the trace would remove and rebuild it for ever.
        if (std::fabs((corner_len_ - len) + (corner_t_ - t)) < offs3d_corner_repeat) return;
        pk_->count -= 2;
        // Points and segments have to agree again after the removal: the newest own segment gives
        // both points, and without one the trace stands at its beginning.
        if (own() > 0) {
            const seg3& l = pk_->segments[pk_->count - 1];
            P_ = vec3{l.x2, l.y2, l.z2};
            Q_ = vec3{l.x1, l.y1, l.z1};
        } else {
            P_ = S_;
            Q_ = vec3{params_->start.x, params_->start.y, z_};
        }
        (void)pkont3d_update_boxes(pk_);
        // The number of steps needed to cover the removed length: a length of 0.7 at step 0.2
        // gives 3 + 1 = 4 accepted steps during which h_ is not doubled.
        suppress_ = static_cast<int>(len / h_) + 1;
        corner_len_ = len;
        corner_t_ = t;
    }

    int close_to_start(int line) {
        // When the last contact lies practically on the start, a closing segment would have no
        // length and is left out.
        if (dist3(C_.position, S_) >= offs3d_close_none) {
            if (add(P_, S_, start_contact_.point, start_contact_.reference, start_contact_.kind * s_) < 0)
                return report(tw_fail, line);
        }
        return finish(offs3d_closed);
    }

    // Steps 9 to 11 of an iteration: closing, approach and the periodic check.
    int tail() {
        if (!have_c_) return 0;
        // A path needs segments of its own before it can close on its start.
        const double dc = dist3(C_.position, S_);
        if (own() >= 2 && dc < offs3d_close_tol) return close_to_start(line_closing);
        // Between 90 and 270 degrees the start lies ahead of the trace; just after leaving it the
        // start lies behind, and the approach must not begin.
        const double ahead = angle_at(Q_, P_, S_);
        if (own() >= 2 && dc < 2 * base_ && ahead >= geom2d_pi / 2 && ahead <= 3 * geom2d_pi / 2) {
            if (dc < offs3d_approach_close) return close_to_start(line_approach_closing);
            // Near the start the step drops to fine values, so that the trace does not jump over
            // the start. With fine_turn_ at 0 the step hardly grows again.
            if (!fine_) {
                fine_ = true;
                base_ = offs3d_fine_base;
                half_ = offs3d_fine_half;
                h_ = offs3d_h_min;
                fine_turn_ = 0;
            }
        } else if (fine_ && dc > 2 * base_normal_) {
            const seg2 newest = seg_xy(pk_->segments[pk_->count - 1]);
            // Leaves out the segment just before the newest, which touches it at their common
            // point.
            const int bound = std::min(pk_->count - 2, offs3d_approach_test_max);
            for (int j = first_; j < bound; ++j) {
                if (geocalc_segs_intersect(newest, seg_xy(pk_->segments[j])) == 1)
                    return report(offs3d_err_self_cross, line_approach_cross);
            }
            fine_ = false;
            base_ = base_normal_;
            half_ = base_normal_ / 2;
            fine_turn_ = offs3d_fine_turn;
        }
        const int added = own();
        // The earlier release checks ten times as often.
        const int every = earlier_release() ? offs3d_periodic_every_earlier : offs3d_periodic_every;
        // A failed step adds nothing and leaves the count unchanged; last_periodic_ stops the same
        // count from being tested twice.
        if (added > offs3d_periodic_min && added % every == 0 && added != last_periodic_) {
            last_periodic_ = added;
            const int n = pk_->count;
            if (pkont3d_near_segment_test(pk_, first_, n - 5, pk_->segments[n - 4], offs3d_periodic_limit) == 1)
                return report(offs3d_err_periodic, line_periodic);
        }
        return 0;
    }

    // One iteration: 0 to go on, else the trace's result.
    int step(long iteration) {
        vec3 guess{};
        // After a failure the centre moves halfway back from the last guess towards P_, and again
        // by half with each further failure.
        if (halving_) {
            guess = vec3{0.5 * (P_.x + guess_.x), 0.5 * (P_.y + guess_.y), z_};
        } else {
            const double len = dist_xy(P_, Q_);
            if (len < offs3d_same_point) return report(offs3d_err_no_direction, line_no_direction);
            // n_ counts the failures since the last rollback and is not cleared by a success:
            // after two of them the guess goes half a step ahead.
            const double f = n_ > 0 ? 1.0 / n_ : 1.0;
            // At a full step the guess lies h_ ahead of P_, so the circle of radius h_ passes
            // through P_ and the next contact is at most 2 h_ away.
            guess = vec3{P_.x + h_ * f * (P_.x - Q_.x) / len, P_.y + h_ * f * (P_.y - Q_.y) / len, z_};
        }
        guess_ = guess;
        // The first search turns from Q_, the start, and later ones from P_, except straight after
        // a rollback.
        const vec3 prev = iteration == 1 ? Q_ : (have_override_ ? prev_override_ : P_);
        offs3d_contact_rec c{};
        const int r = search(xy(prev), xy(guess), h_, &c);
        if (r < 0) return report(r, line_search);
        bool failed = r == 0;
        if (r == 1) {
            c.position.z = z_;
            C_ = c;
            have_c_ = true;
            // A contact at the current point gives no move and counts as a failure like no contact
            // at all.
            failed = std::fabs(c.position.x - P_.x) < offs3d_same_point &&
                     std::fabs(c.position.y - P_.y) < offs3d_same_point &&
                     std::fabs(c.position.z - P_.z) < offs3d_same_point;
        }
        if (failed) ++n_;
        // Gives up this place after too many failures, or when the last joints together turn so
        // far that the trace is curling in on itself. The count of own segments is tested first
        // because turning_sum reads four of them.
        if (n_ >= offs3d_max_failures ||
            (own() >= offs3d_turn_min_segments && turning_sum() > offs3d_turn_limit)) {
            return rollback();
        }
        if (failed) {
            halving_ = true;
            // The closing checks run after a failed step too, since the last contact may already
            // be at the start.
            return tail();
        }
        halving_ = false;
        const double t = angle_at(Q_, P_, c.position);
        const bool in_region = chord_in_region(P_, c.position);
        // Not asked in the first iteration, when this trace has added no segment yet to compare
        // with.
        const bool changed =
            iteration >= 2 && offs3d_same_surface_changed(data_, surface_, params_, result_, c.reference, c.kind * s_) == 1;
        if (near_angle(t, angle_limit(h_)) && in_region && !changed) {
            if (add_contact(P_, c) < 0) return report(tw_fail, line_add);
            moved_to(c);
            // The step doubles on a nearly straight run while it is no more than half_, so it
            // stays at or below twice half_.
            if (near_angle(t, fine_turn_) && h_ <= half_) {
                if (suppress_ > 0) {
                    --suppress_;
                } else {
                    h_ *= 2;
                }
            }
            return tail();
        }
        // A refused contact adds nothing: the same point is tried again with half the step until
        // the smallest one is reached. From there on the contact has to be dealt with as it is.
        if (h_ > offs3d_h_min) {
            h_ /= 2;
            return 0;
        }
        // At the smallest step, leaving the region means that the boundary is reached. If the
        // crossing cannot be computed (0), the contact is accepted below instead.
        if (!in_region) {
            pt2 b{};
            // The earlier release has no nearest-point fallback here.
            const int found = boundary_point(data_->region, seg2{P_.x, P_.y, c.position.x, c.position.y},
                                             !earlier_release(), &b);
            if (found == offs3d_err_no_boundary) return report(offs3d_err_no_boundary, line_no_boundary);
            if (found == 1) {
                if (add_boundary_end(P_, b) < 0) return report(tw_fail, line_forced_add);
                return finish(offs3d_at_boundary);
            }
        }
        // Keeps the change of surface at a segment end; merging would move the new contact's data
        // onto the segment of the old surface.
        if (changed) set_no_merge();
        if (add_contact(P_, c) < 0) return report(tw_fail, line_forced_add);
        moved_to(c);
        corner_fix(t);
        return tail();
    }

    // The final self-crossing check of a successful trace.
    int finish(int result) {
        const int n = pk_->count;
        for (int i = first_; i < n; ++i) {
            const seg2 a = seg_xy(pk_->segments[i]);
            // Compares each segment with a window of those that follow it, not with the whole
            // path. The last segment is left out as partner, because on a closed path it meets the
            // start.
            for (int j = i + offs3d_cross_ahead_min; j <= i + offs3d_cross_ahead_max && j <= n - 2; ++j) {
                const seg2 b = seg_xy(pk_->segments[j]);
                if (geocalc_segs_intersect(a, b) != 1) continue;
                // Segments that meet at the outer ends of the stretch touch and do not cross.
                if (pt2_distance(pt2{a.x1, a.y1}, pt2{b.x2, b.y2}) < offs3d_cross_end_tol ||
                    pt2_distance(pt2{a.x2, a.y2}, pt2{b.x1, b.y1}) < offs3d_cross_end_tol)
                    continue;
                (void)error_log_text("neuer Versuch ");
                return report(offs3d_err_self_cross, line_self_cross);
            }
        }
        return result;
    }

    offs3d_data* data_;
    const offs3d_surface* surface_;
    offs3d_params* params_;
    offs3d_result* result_;
    pkont3d* pk_;
    int s_;
    double z_;
    double base_ = offs3d_base_step;
    double base_normal_ = offs3d_base_step;
    double half_ = offs3d_base_step / 2;
    double h_ = offs3d_h_min;
    double fine_turn_ = offs3d_fine_turn;
    bool fine_ = false;
    int first_ = 0;
    // Newest point, the point before it, and the first contact on which the path closes.
    vec3 P_{}, Q_{}, S_{};
    offs3d_contact_rec start_contact_{};
    offs3d_contact_rec C_{};
    bool have_c_ = false;
    int n_ = 0;
    bool halving_ = false;
    vec3 guess_{};
    int rollback_k_ = offs3d_rollback_first;
    vec3 prev_override_{};
    bool have_override_ = false;
    int suppress_ = 0;
    // -1 stands for no corner removed yet; lengths and angles are not negative.
    double corner_len_ = -1;
    double corner_t_ = -1;
    int last_periodic_ = 0;
};

// Appends the segments [from, to) of pk reversed, each with the contact data of its new end.
int append_reversed(pkont3d* pk, int from, int to, const offs3d_params* params, int forward) {
    for (int j = to - 1; j >= from; --j) {
        // Copied before the add, since the source lies in the same contour that pkont3d_add
        // extends.
        const seg3 s = pk->segments[j];
        const seg3 r{s.x2, s.y2, s.z2, s.x1, s.y1, s.z1};
        vec3 v{};
        std::int32_t first = 0, second = 0;
        // The reversed segment ends where segment j began, which is the end of j - 1, so the
        // contact comes from there. The negated tag shows the opposite direction.
        if (j > from) {
            v = pk->vectors[j - 1];
            first = pk->first_tags[j - 1];
            second = -pk->second_tags[j - 1];
        } else {
            (void)offs3d_recorded_contact(params, &v, vec3{s.x1, s.y1, s.z1}, &first, &second);
            second = std::abs(second) * forward;
        }
        if (pkont3d_add(pk, r, v, first, second) < 0) return -1;
    }
    return 1;
}

// Moves the segments [from, pk->count) down to position to.
void move_down(pkont3d* pk, int from, int to) {
    const int n = pk->count - from;
    // Copies upwards from the lowest index, which is right for overlapping ranges as long as to
    // does not exceed from.
    for (int k = 0; k < n; ++k) {
        pk->segments[to + k] = pk->segments[from + k];
        pk->vectors[to + k] = pk->vectors[from + k];
        pk->first_tags[to + k] = pk->first_tags[from + k];
        pk->second_tags[to + k] = pk->second_tags[from + k];
    }
    pk->count = to + n;
    (void)pkont3d_update_boxes(pk);
}

int both_ways(offs3d_data* data, const offs3d_surface* surface, offs3d_params* params, offs3d_result* result) {
    pkont3d* pk = result->contour;
    const int count0 = pk->count;
    const int s = params->direction;
    int r = offs3d_trace(data, surface, params, result);
    if (r < 0) return report(r, line_forward);
    // A path closed in the first direction is complete, and the other direction is not traced.
    if (r == offs3d_closed) return r;
    const int forward_end = pk->count;
    params->direction = -s;
    const int rb = offs3d_trace(data, surface, params, result);
    // Put back before any return, so the caller finds its direction unchanged even when the second
    // trace fails.
    params->direction = s;
    // A start found outside in the second direction is no failure: the path then consists of what
    // the contour already holds.
    if (rb < 0 && rb != offs3d_err_outside) return report(rb, line_backward);
    pk->previous_no_merge = pk->no_merge;
    // The reversal has to copy segment for segment; merging short ones would change the counts and
    // mix up the contact data.
    pk->no_merge = 1;
    const int backward_end = pk->count;
    if (rb == offs3d_closed) {
        if (append_reversed(pk, forward_end, backward_end, params, s) < 0) return report(tw_fail, line_reverse_closed);
        // A closed second trace is the whole path, so the forward part is overwritten by the
        // reversed copy.
        move_down(pk, backward_end, count0);
        return offs3d_closed;
    }
    // The new path is built behind the old parts and then moved down. With 3 forward and 2
    // backward segments from 0, the reversed ones go to 5 and 6, the join to 7 and the forward
    // copies to 8 to 10; moved down by 5, this leaves 6 segments.
    if (backward_end > forward_end) {
        if (append_reversed(pk, forward_end, backward_end, params, s) < 0) return report(tw_fail, line_reverse_open);
        if (forward_end > count0) {
            const seg3 bf = pk->segments[forward_end];
            const seg3 ff = pk->segments[count0];
            // Both halves begin at their own first contact, so the join runs from the backward
            // start to the forward start.
            const vec3 from{bf.x1, bf.y1, bf.z1}, to{ff.x1, ff.y1, ff.z1};
            vec3 v{};
            std::int32_t first = 0, second = 0;
            (void)offs3d_recorded_contact(params, &v, to, &first, &second);
            if (pkont3d_add(pk, seg_of(from, to), v, first, second) < 0) return report(tw_fail, line_join);
            for (int j = count0; j < forward_end; ++j) {
                const seg3 seg = pk->segments[j];
                const vec3 vec = pk->vectors[j];
                if (pkont3d_add(pk, seg, vec, pk->first_tags[j], pk->second_tags[j]) < 0)
                    return report(tw_fail, line_forward_copy);
            }
        }
        move_down(pk, backward_end, count0);
    }
    return offs3d_at_boundary;
}

}  // namespace

int offs3d_triangle_boxes(offs3d_data* data, const offs3d_surface* surface, offs3d_params* params) {
    if (data == nullptr || surface == nullptr || params == nullptr) return tw_fail;
    // The plans are vectors and throw when memory runs out; callers get a code instead, and what
    // was built stays in the parameters for offs3d_free.
    try {
        return triangle_boxes(data, surface, params);
    } catch (const std::bad_alloc&) {
        return report(tw_fail, line_triangle_grid_fill);
    }
}

int offs3d_free(offs3d_data* /*data*/, const offs3d_surface* /*surface*/, offs3d_params* params) {
    if (params == nullptr) return 1;
    bucket_grid_free(params->triangle_grid);
    bucket_grid_free(params->edge_grid);
    sys_free(params->triangle_boxes);
    sys_free(params->edge_boxes);
    // With the pointers cleared, a later search sees no grid and finds no contact instead of
    // reading freed memory.
    params->triangle_grid = nullptr;
    params->edge_grid = nullptr;
    params->triangle_boxes = nullptr;
    params->edge_boxes = nullptr;
    params->triangle_box_count = 0;
    params->edge_box_count = 0;
    return 1;
}

int offs3d_contact(const offs3d_data* data, const offs3d_surface* surface, const offs3d_params* params,
                   const offs3d_step& step, vec3* position, vec3* point, std::int32_t* reference, std::int32_t* kind) {
    if (data == nullptr || surface == nullptr || params == nullptr) return tw_fail;
    contact_search cs(data, surface, params, step);
    return cs.run(position, point, reference, kind);
}

int offs3d_trace(offs3d_data* data, const offs3d_surface* surface, offs3d_params* params, offs3d_result* result) {
    if (data == nullptr || surface == nullptr || params == nullptr || result == nullptr || result->contour == nullptr)
        return tw_fail;
    // Adds to the recorded contacts without clearing them; a caller that runs single traces has to
    // reset recorded_count itself.
    tracer t(data, surface, params, result);
    return t.run();
}

int offs3d_trace_both_ways(offs3d_data* data, const offs3d_surface* surface, offs3d_params* params,
                           offs3d_result* result) {
    if (data == nullptr || surface == nullptr || params == nullptr || result == nullptr || result->contour == nullptr)
        return tw_fail;
    // Cleared once for both directions, because the join needs the start contacts of the first
    // trace after the second has run.
    params->recorded_count = 0;
    const int count0 = result->contour->count;
    const int r = both_ways(data, surface, params, result);
    if (r < 0) return r;
    (void)pkont3d_number_triangles(data, surface, params, result, count0);
    result->contour->previous_no_merge = result->contour->no_merge;
    // Merging is allowed again for whoever adds to this contour next; the trace itself leaves it
    // off.
    result->contour->no_merge = 0;
    return r;
}

int geocalc_tool_path_contact(const offs3d_data* data, const offs3d_surface* surface, const offs3d_params* params,
                              const path_element& element, path_contact* out) {
    if (surface == nullptr || out == nullptr) return geocalc_err_kind;
    const trilist* tris = data != nullptr ? data->triangles : nullptr;
    const kont2d_contour* obstacles = data != nullptr ? data->edges : nullptr;
    const kont2d_contour* boundary = data != nullptr ? data->region : nullptr;
    // Without parameters the height comes from the element.
    const double h = params != nullptr ? params->z : element.height;
    switch (surface->kind) {
    case offs3d_kind_ball:
        return geocalc_ball_path_model(tris, obstacles, boundary, surface->radius + geocalc_radius_slack, element.path,
                                       h, &out->path, &out->contact, &out->index, &out->kase);
    case offs3d_kind_torus:
        return geocalc_torus_path_model(tris, obstacles, boundary, surface->radius + geocalc_radius_slack,
                                        surface->radius2, element.path, h, &out->path, &out->contact, &out->index,
                                        &out->kase);
    case offs3d_kind_circle: {
        seg2 cut{};
        pt2 c{};
        // The circle is handled in plan against the obstacles and the boundary, without the
        // triangles; the result is then lifted to the element's height.
        const int r = geocalc_circle_path_kont2d(obstacles, boundary, nullptr, surface->radius, element.path, &cut, &c,
                                                 &out->index, &out->kase);
        out->path = seg3{cut.x1, cut.y1, element.height, cut.x2, cut.y2, element.height};
        // Without a contact the point c has no meaning and out->contact is left alone.
        if (r != geocalc_no_contact) out->contact = vec3{c.x, c.y, element.height};
        return r;
    }
    default:
        return geocalc_err_kind;
    }
}


int offs3d_recorded_contact(const offs3d_params* params, vec3* point, const vec3& position, std::int32_t* reference,
                            std::int32_t* kind) {
    for (int i = 0; params != nullptr && i < params->recorded_count; ++i) {
        const offs3d_contact_rec& c = params->recorded[i];
        // The first record within the tolerance wins; with none, the reference is -1 and the kind
        // 0.
        if (dist3(c.position, position) < offs3d_recorded_tol) {
            *point = c.point;
            *reference = c.reference;
            *kind = c.kind;
            return 1;
        }
    }
    *point = vec3{0, 0, 0};
    *reference = -1;
    *kind = 0;
    return 0;
}

int offs3d_point_near_segment(double d, const seg2& s, pt2 p) {
    const double dd = d * d;
    // The ends are tested on their own because a point beyond them has no foot on the segment: for
    // (0,0)-(10,0), the point (12,0) and d = 3, the end at distance 2 decides.
    if (pt2_distance_sq(p, pt2{s.x1, s.y1}) < dd || pt2_distance_sq(p, pt2{s.x2, s.y2}) < dd) return 1;
    pt2 foot{};
    if (pt_foot_on_segment(p, s, &foot) == 1 && pt2_distance_sq(p, foot) < dd) return 1;
    return 0;
}

int offs3d_surface_of_index(const model* mdl, int number) {
    // Negative numbers pass through unchanged, so they match no surface but still compare with
    // each other.
    if (number < 0) return number;
    if (mdl == nullptr) return -1;
    int before = mdl->tris != nullptr ? mdl->tris->count : 0;
    if (number < before) return 0;
    int k = 1;
    // Triangles are numbered through the main list and then part by part. With 100 in the main
    // list and parts of 50 and 30, number 120 gives 1, 160 gives 2 and 180 gives -1.
    for (const model_part* p = mdl->parts; p != nullptr; p = p->next, ++k) {
        before += p->tris != nullptr ? p->tris->count : 0;
        if (number < before) return k;
    }
    return -1;
}

int offs3d_same_surface_changed(const offs3d_data* data, const offs3d_surface* surface, const offs3d_params* params,
                                const offs3d_result* result, int reference, int second_tag) {
    // Answers no change unless some surface is marked and the numbering is on, so traces without
    // marked surfaces are not cut at surface borders.
    if (trisort_any_marked_surface() == 0 || params == nullptr || params->numbering != 1 || result == nullptr)
        return 0;
    const pkont3d* pk = result->contour;
    int last_ref = 0, last_tag = 0;
    // The earlier release takes the last segment whatever its second tag.
    if (pk != nullptr && pk->count > 0 &&
        (earlier_release() ||
         (pk->second_tags[pk->count - 1] != -1 && pk->second_tags[pk->count - 1] != offs3d_boundary_tag))) {
        last_ref = pk->first_tags[pk->count - 1];
        last_tag = pk->second_tags[pk->count - 1];
    } else if (result->fallback != nullptr && result->fallback->count > 0) {
        // With no usable last segment in the contour, for instance after a boundary end, the last
        // one of the fallback contour is compared instead.
        last_ref = result->fallback->first_tags[result->fallback->count - 1];
        last_tag = result->fallback->second_tags[result->fallback->count - 1];
    } else {
        return 0;
    }
    // Both contacts are turned into triangle numbers in the same way and compared by surface, so
    // moving to another triangle of the same surface is no change.
    const int a = pkont3d_triangle_number(data, surface, params, result, last_ref, last_tag);
    const int b = pkont3d_triangle_number(data, surface, params, result, reference, second_tag);
    return offs3d_surface_of_index(params->mdl, a) != offs3d_surface_of_index(params->mdl, b) ? 1 : 0;
}

}  // namespace tarnwick
