// Geocalc for moving cutters: first contacts along a path, the candidate positions per element,
// the torus and segment contact, the offset ellipse and the triangle below a level.
#include "geom/geocalc_contact.h"

#include <cmath>
#include <initializer_list>

#include "cycle/base/error.h"
#include "geom/offs3d_ref.h"
#include "geom/geom2d.h"
#include "geom/kont2d.h"
#include "geom/tlist.h"
#include "geom/tri_mesh.h"
#include "geom/trilist.h"

namespace tarnwick {
namespace {

// Finds how far a ball or torus cutter can move along a straight path at height h before it
// touches triangles, obstacle segments or a boundary. For each element the centre functions
// compute where the cutter would touch its unbounded plane, line or circle; the foot functions
// then check that the contact lies on the element itself. Surviving candidates go to one
// first_contact, which keeps the one nearest to the start and writes the shortened path. The model
// variants add option extras, obstacles and a boundary test of the final position.
constexpr int line_torus_slope_start = 1857;
constexpr int line_torus_slope_end = 1861;
constexpr int line_torus_no_sign_change = 1879;
constexpr int line_torus_found = 1912;

vec3 lift(pt2 p, double h) { return vec3{p.x, p.y, h}; }

// Of two points, the one nearer to s; the second on a tie.
pt2 nearer(pt2 s, pt2 p1, pt2 p2) { return pt2_distance(s, p1) < pt2_distance(s, p2) ? p1 : p2; }

// Where the line a x + b y + c = 0 meets the path's line: false when they run parallel.
bool line_meets_path(double a, double b, double c, const seg2& path, pt2* out) {
    const double dx = path.x2 - path.x1, dy = path.y2 - path.y1;
    const double den = a * dx + b * dy;
    // Just an exact zero counts as parallel. A nearly parallel line gives a point far away, which
    // the later test against the path drops.
    if (den == 0.0) return false;
    const double t = -(a * path.x1 + b * path.y1 + c) / den;
    *out = pt2{path.x1 + t * dx, path.y1 + t * dy};
    return true;
}

// The line moved by the distance toward the side of p (not moved when p lies on it).
double moved_toward(double a, double b, double c, pt2 p, double distance) {
    // With (a, b) of unit length, the change of c is the distance moved. The line x = 0 with p at
    // x = 5 and distance 2 becomes x = 2.
    return c - line_side(p, a, b, c) * distance;
}

double extra_of(const offs3d_ref* table, std::int32_t i) {
    // A table, when there is one, needs an entry for every element index that is looked up.
    return table != nullptr ? static_cast<double>(table[i].value) : 0.0;
}

// The running first contact along one path: a candidate wins when it lies on the path and
// strictly nearer to the start than the best so far (squared distances in the model and circle
// variants).
class first_contact {
public:
    first_contact(const seg2& path, double h, bool squared) : path_(path), h_(h), squared_(squared) {
        const double len_sq = pt2_distance_sq(start(), end());
        // The best distance starts at the path's length, so a candidate has to lie strictly before
        // the end to be taken, and a path without length finds nothing.
        best_ = squared ? len_sq : std::sqrt(len_sq);
        length_ = best_;
    }

    [[nodiscard]] pt2 start() const { return pt2{path_.x1, path_.y1}; }
    [[nodiscard]] pt2 end() const { return pt2{path_.x2, path_.y2}; }
    [[nodiscard]] double measure(pt2 c) const {
        return squared_ ? pt2_distance_sq(start(), c) : pt2_distance(start(), c);
    }
    [[nodiscard]] double best() const { return best_; }
    [[nodiscard]] bool found() const { return best_ < length_; }
    // Stays (0, 0) until a candidate has been taken, so it has a meaning once found() holds.
    [[nodiscard]] pt2 position() const { return c_; }

    // Takes the candidate when it lies on the path and is nearer than the best so far.
    void offer(pt2 c, const vec3& contact, std::int32_t index, std::int32_t kase, bool crossing) {
        if (pt_on_segment(c, path_) != 1) return;
        take(c, contact, index, kase, crossing);
    }
    // Takes the candidate when it is nearer than the best so far (its place on the path was
    // tested by the caller).
    void take(pt2 c, const vec3& contact, std::int32_t index, std::int32_t kase, bool crossing) {
        const double d = measure(c);
        // The negated comparison also drops a distance that is no number. On a tie the earlier
        // candidate stays, so the order of the offers decides which contact is reported.
        if (!(d < best_)) return;
        best_ = d;
        c_ = c;
        contact_ = contact;
        index_ = index;
        kase_ = kase;
        crossing_ = crossing;
    }

    // Writes the outputs: 0 without a contact, 1 or 2 (a crossing) with one.
    int finish(seg3* out_path, vec3* contact, std::int32_t* index, std::int32_t* kase) const {
        *out_path = seg3{path_.x1, path_.y1, h_, path_.x2, path_.y2, h_};
        // Without a contact the whole path has been written at height h, while contact, index and
        // case keep what the caller had in them.
        if (!found()) return geocalc_no_contact;
        out_path->x2 = c_.x;
        out_path->y2 = c_.y;
        *contact = contact_;
        *index = index_;
        *kase = kase_;
        return crossing_ ? geocalc_boundary : geocalc_contact;
    }

private:
    seg2 path_;
    double h_;
    bool squared_;
    double best_ = 0;
    double length_ = 0;
    pt2 c_{};
    vec3 contact_{};
    std::int32_t index_ = 0;
    std::int32_t kase_ = 0;
    bool crossing_ = false;
};

// The crossings of the path with the segments of one contour, beyond the least distance.
void offer_crossings(first_contact& fc, const seg2& path, const kont2d_contour& k, double h) {
    for (std::int32_t j = 0; j < k.count; ++j) {
        pt2 x{};
        // The intersection is taken between unbounded lines, so the point is tested against the
        // contour segment here and against the path in offer.
        if (line_line_intersect(path, k.segments[j], &x) != 1) continue;
        if (pt_on_segment(x, k.segments[j]) != 1) continue;
        // Crossings at the start are passed over; otherwise a path that begins on the contour
        // would end where it starts. The limit is in the unit of measure(), squared or plain.
        if (!(fc.measure(x) > geocalc_crossing_min)) continue;
        fc.offer(x, lift(x, h), j, geocalc_case_crossing, true);
    }
}

// Ball (torus false) or torus cutter radii of one triangle.
struct cutter {
    bool torus;
    double r;   // ball radius or tool radius
    double rc;  // corner radius of the torus
};

// The triangle candidates of one cutter along the path; extras from the option table A.
void offer_triangles(first_contact& fc, const trilist& tris, const cutter& cut, const seg2& path, double h,
                     const offs3d_ref* extras) {
    double la = 0, lb = 0, lc = 0;
    (void)geocalc_line_equation(path, &la, &lb, &lc);
    // The cutter reaches this far below h, since h is the height of the ball's centre or of the
    // torus tube's centre circle.
    const double low = cut.torus ? cut.rc : cut.r;
    // Radius of the circle on which the tube's centre runs: tool radius 10 and corner radius 2
    // give 8.
    const double ring = cut.r - cut.rc;
    for (std::int32_t i = 0; i < tris.count; ++i) {
        const tri3& t = tris.items[i];
        const double e = extra_of(extras, i);
        bool all_low = true, all_right = true, all_left = true;
        for (const vec3& v : t.v) {
            // Signed distance of the vertex from the path's line in plan. Three vertices beyond
            // the cutter's reach on one side rule out the whole triangle.
            const double sd = la * v.x + lb * v.y + lc;
            all_low = all_low && v.z < h - low;
            all_right = all_right && sd > cut.r + e;
            all_left = all_left && sd < -cut.r;
        }
        if (all_low || all_right || all_left) continue;
        vec3 c{}, f{};
        if (cut.torus) {
            const double rc = cut.rc + e;
            // The centre is found for the unbounded plane, so the contact counts only if its foot
            // falls inside the triangle. Contacts on the rim are left to the edge and vertex tests
            // below.
            if (geocalc_torus_face_centre(t, ring, rc, path, h, &c) == 1 &&
                geocalc_tri_offset_plane_foot(c, ring, rc, t, &f) == 1)
                fc.offer(pt2{c.x, c.y}, f, i, geocalc_case_face, false);
        } else if (geocalc_ball_face_centre(t, cut.r + e, path, h, &c) == 1 && geocalc_tri_project(c, t, &f) == 1) {
            fc.offer(pt2{c.x, c.y}, f, i, geocalc_case_face, false);
        }
        // Edges and vertices are tried even after a face contact, because any of them may be met
        // earlier on the path; first_contact settles which one counts.
        constexpr int ends[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        for (const auto& en : ends) {
            const seg3 edge{t.v[en[0]].x, t.v[en[0]].y, t.v[en[0]].z, t.v[en[1]].x, t.v[en[1]].y, t.v[en[1]].z};
            if (cut.torus) {
                const double rc = cut.rc + e;
                if (geocalc_torus_edge_centre(edge, ring, rc, path, h, &c) == 1 &&
                    geocalc_torus_seg3_contact(c, ring, rc, edge, &f) == 1)
                    fc.offer(pt2{c.x, c.y}, f, i, geocalc_case_edge, false);
            } else if (geocalc_ball_edge_centre(edge, cut.r + e, path, h, &c) == 1 &&
                       geocalc_seg3_foot(c, edge, &f) == 1) {
                fc.offer(pt2{c.x, c.y}, f, i, geocalc_case_edge, false);
            }
        }
        for (const vec3& v : t.v) {
            // A vertex needs no foot test, being the contact point itself.
            const int r = cut.torus ? geocalc_torus_vertex_centre(v, ring, cut.rc + e, path, h, &c)
                                    : geocalc_ball_vertex_centre(v, cut.r + e, path, h, &c);
            if (r == 1) fc.offer(pt2{c.x, c.y}, v, i, geocalc_case_vertex, false);
        }
    }
}

int path_triangles(const trilist* tris, const kont2d_contour* contour, const cutter& cut, const seg2& path, double h,
                   seg3* out_path, vec3* contact, std::int32_t* index, std::int32_t* kase) {
    // Works with plain distances and without extras, unlike path_model. The contour is looked at
    // only together with a triangle list.
    first_contact fc(path, h, false);
    if (tris != nullptr) {
        offer_triangles(fc, *tris, cut, path, h, nullptr);
        if (contour != nullptr) offer_crossings(fc, path, *contour, h);
    }
    return fc.finish(out_path, contact, index, kase);
}

// The final position outside the boundary region makes the result 2.
int inside_boundary(int result, const kont2d_contour* boundary, pt2 c) {
    // A free path is passed on unchanged, so the boundary region is tested just for a position
    // where the cutter was stopped.
    if (result == geocalc_no_contact || boundary == nullptr) return result;
    return (kont2d_classify_point(boundary, c) & tri_mesh_class_material) == 0 ? geocalc_boundary : result;
}

int path_model(const trilist* tris, const kont2d_contour* obstacles, const kont2d_contour* boundary,
               const cutter& cut, const seg2& path, double h, seg3* out_path, vec3* contact, std::int32_t* index,
               std::int32_t* kase) {
    // Squared distances here match those of the obstacle search, which also runs on squared ones.
    first_contact fc(path, h, true);
    if (tris != nullptr) offer_triangles(fc, *tris, cut, path, h, offs3d_option_a_get());
    kont2d_for_each_with_islands(boundary, [&](const kont2d_contour& k) {
        offer_crossings(fc, path, k, h);
        return true;
    });
    if (obstacles != nullptr && obstacles->count > 0) {
        seg2 cut_path{};
        pt2 cp{};
        std::int32_t oi = 0, ok = 0;
        // The obstacle search shortens the path by itself, and its end point competes here as one
        // more candidate. No boundary is passed to it, since the boundary's crossings have been
        // offered above.
        if (geocalc_circle_path_kont2d(obstacles, nullptr, nullptr, cut.r, path, &cut_path, &cp, &oi, &ok) ==
            geocalc_contact) {
            const pt2 end{cut_path.x2, cut_path.y2};
            // take is enough, because the end point was already placed on the path by the obstacle
            // search.
            if (fc.measure(end) > geocalc_crossing_min) fc.take(end, lift(cp, h), oi, geocalc_case_obstacle, false);
        }
    }
    const int r = fc.finish(out_path, contact, index, kase);
    return inside_boundary(r, boundary, fc.position());
}

// The segment's end points mapped by the rotation (c, s) after moving by (dx, dy).
seg2 seg_moved(const seg2& s, double dx, double dy, double c, double sn) {
    const auto map = [&](double x, double y) { return pt2{c * (x + dx) - sn * (y + dy), sn * (x + dx) + c * (y + dy)}; };
    const pt2 a = map(s.x1, s.y1), b = map(s.x2, s.y2);
    return seg2{a.x, a.y, b.x, b.y};
}

// A point on the edge at height h between p (above) and q (below), from the nearer end.
vec3 level_point(const vec3& p, const vec3& q, double h) {
    // Measuring from the nearer end keeps the fraction at or below one half, and with it the
    // rounding error small. For heights 10 and 0 and h = 8, dp = 2 and dq = 8, so the point lies
    // 0.2 of the way from p. The two heights must differ.
    const double dp = p.z - h, dq = h - q.z;
    vec3 r{};
    if (dp <= dq) {
        const double f = dp / (dp + dq);
        r = vec3{p.x + f * (q.x - p.x), p.y + f * (q.y - p.y), h};
    } else {
        const double f = dq / (dp + dq);
        r = vec3{q.x + f * (p.x - q.x), q.y + f * (p.y - q.y), h};
    }
    r.z = h;
    return r;
}

}  // namespace

int geocalc_ball_vertex_centre(const vec3& v, double r, const seg2& path, double h, vec3* centre) {
    const double dz = h - v.z;
    // A vertex more than r above or below the centre's height is out of reach for the ball.
    if (std::fabs(dz) > r) return 0;
    // The vertex lies exactly under the centre, where the circle would shrink to a point. The
    // position is returned without looking at the path, so the caller has to test that it lies on
    // it.
    if (dz == r) {
        *centre = vec3{v.x, v.y, h};
        return 1;
    }
    pt2 p1{}, p2{};
    // Seen in plan, the centre touches the vertex from a circle around it. With r = 5 and a height
    // difference of 3 its radius is 4.
    if (segment_circle_intersect(path, geocalc_circle(pt2{v.x, v.y}, std::sqrt(r * r - dz * dz)), &p1, &p2) != 2)
        return 0;
    *centre = lift(nearer(pt2{path.x1, path.y1}, p1, p2), h);
    return 1;
}

int geocalc_torus_vertex_centre(const vec3& v, double ring, double rc, const seg2& path, double h, vec3* centre) {
    const double dz = h - v.z;
    if (std::fabs(dz) > rc) return 0;
    pt2 p1{}, p2{};
    // At height difference dz the tube reaches sqrt(rc^2 - dz^2) beyond its centre circle. Ring 8
    // and rc 2 give a circle of radius 10 at dz = 0 and 8 at dz = 2.
    const arc2 c = geocalc_circle(pt2{v.x, v.y}, std::sqrt(rc * rc - dz * dz) + ring);
    if (segment_circle_intersect(path, c, &p1, &p2) != 2) return 0;
    *centre = lift(nearer(pt2{path.x1, path.y1}, p1, p2), h);
    return 1;
}

int geocalc_ball_face_centre(const tri3& t, double r, const seg2& path, double h, vec3* centre) {
    double a = 0, b = 0, c = 0, d = 0;
    if (geocalc_tri_plane(t, &a, &b, &c, &d) == 0) return 0;
    const vec3 s{path.x1, path.y1, h};
    // The plane is moved by r toward the path's start, so the ball meets it from the side it comes
    // from. A start exactly on the plane gives side 0 and leaves it unmoved.
    const int side = geocalc_plane_side(s, a, b, c, d);
    return geocalc_line_plane(a, b, c, d - side * r, seg3{path.x1, path.y1, h, path.x2, path.y2, h}, centre);
}

int geocalc_ball_edge_centre(const seg3& edge, double r, const seg2& path, double h, vec3* centre) {
    const vec3 A{edge.x1, edge.y1, edge.z1};
    vec3 u{edge.x2 - edge.x1, edge.y2 - edge.y1, edge.z2 - edge.z1};
    const double len_sq = u.x * u.x + u.y * u.y + u.z * u.z;
    // Returns -1 for an edge too short to have a direction; offer_triangles treats it like 0, as
    // its vertices are tested separately.
    if (len_sq < geocalc_edge_min_sq) return -1;
    const double len = std::sqrt(len_sq);
    u = vec3{u.x / len, u.y / len, u.z / len};
    // |w(s) - (w(s) . u) u|^2 = r^2 with w(s) = w0 + s D.
    const vec3 w0{path.x1 - A.x, path.y1 - A.y, h - A.z};
    const vec3 D{path.x2 - path.x1, path.y2 - path.y1, 0};
    const auto dot = [](const vec3& p, const vec3& q) { return p.x * q.x + p.y * q.y + p.z * q.z; };
    const double du = dot(D, u), wu = dot(w0, u);
    double s1 = 0, s2 = 0;
    const int n = solve_quadratic(dot(D, D) - du * du, 2 * (dot(w0, D) - wu * du), dot(w0, w0) - wu * wu - r * r, &s1,
                                  &s2);
    if (n <= 0) return 0;
    // The smaller root is where the ball first reaches the cylinder around the edge's line. It may
    // lie before the start or past the end of the path, and the foot may miss the edge; the caller
    // tests both.
    const double s = n == 2 ? std::fmin(s1, s2) : s1;
    *centre = vec3{path.x1 + s * D.x, path.y1 + s * D.y, h};
    return 1;
}

int geocalc_torus_face_centre(const tri3& t, double ring, double rc, const seg2& path, double h, vec3* centre) {
    double a = 0, b = 0, c = 0, d = 0;
    if (geocalc_tri_plane(t, &a, &b, &c, &d) == 0) return 0;
    const double dx = path.x2 - path.x1, dy = path.y2 - path.y1;
    // The plane's value hardly changes along such a path, so there is no point to solve for. A
    // horizontal plane ends here as well, which keeps len below from being zero.
    if (std::fabs(dx * a + dy * b) < geocalc_level_run) return 0;
    const vec3 s{path.x1, path.y1, h};
    const double moved = d - geocalc_plane_side(s, a, b, c, d) * rc;
    // The moved plane's level line at h, normalised, then moved by the ring toward the start.
    const double len = std::hypot(a, b);
    const double la = a / len, lb = b / len;
    // The level line is where the tube's centre touches the moved plane at height h; the tool axis
    // stays behind it by the ring. Dividing by len gives the line a unit normal, so the ring moves
    // it by a true distance.
    const double lc = moved_toward(la, lb, (c * h + moved) / len, pt2{path.x1, path.y1}, ring);
    pt2 p{};
    if (!line_meets_path(la, lb, lc, path, &p)) return 0;
    *centre = lift(p, h);
    return 1;
}

int geocalc_torus_edge_centre(const seg3& edge, double ring, double rc, const seg2& path, double h, vec3* centre) {
    if (std::fabs(edge.x2 - edge.x1) < geocalc_torus_edge_min && std::fabs(edge.y2 - edge.y1) < geocalc_torus_edge_min &&
        std::fabs(edge.z2 - edge.z1) < geocalc_torus_edge_min)
        return geocalc_err_edge;
    seg2 l1{}, l2{};
    ellipse2 ell{};
    const pt2 s{path.x1, path.y1};
    // The section at h of a cylinder of radius rc around the edge holds the places where the
    // tube's centre touches the edge. Moving this outline outward by the ring gives the places for
    // the tool axis.
    const int kind = geocalc_cylinder_level_section(edge, rc, h, &l1, &l2, &ell);
    // A level edge gives two parallel lines. Each is moved toward the start, and the one met
    // nearer to the start wins.
    if (kind == 2) {
        bool found = false;
        pt2 best{};
        for (const seg2& l : {l1, l2}) {
            double a = 0, b = 0, c = 0;
            if (geocalc_line_equation(l, &a, &b, &c) == 0) continue;
            pt2 p{};
            if (!line_meets_path(a, b, moved_toward(a, b, c, s, ring), path, &p)) continue;
            if (!found || pt2_distance(s, p) < pt2_distance(s, best)) best = p;
            found = true;
        }
        if (!found) return 0;
        *centre = lift(best, h);
        return 1;
    }
    if (kind == 3) {
        pt2 pts[2]{};
        // A rising edge gives an ellipse, whose outline offset by the ring is crossed with the
        // path. A grazing section, kind 1, gives no centre.
        const int n = geocalc_seg_offset_ellipse(path, ell, ring, pts);
        if (n <= 0) return 0;
        *centre = lift(n == 1 ? pts[0] : nearer(s, pts[0], pts[1]), h);
        return 1;
    }
    return 0;
}

int geocalc_seg_offset_ellipse(const seg2& s, const ellipse2& e, double k, pt2 out[2]) {
    const double a = e.a, b = e.b;
    if (a == 0.0 || b == 0.0) return 0;
    // Moves and turns below these limits are left out, so an ellipse that is practically centred
    // or aligned is worked on without added rounding.
    const double dx = std::fabs(e.cx) > geocalc_ellipse_move_min ? -e.cx : 0.0;
    const double dy = std::fabs(e.cy) > geocalc_ellipse_move_min ? -e.cy : 0.0;
    const bool turned = std::fabs(e.angle) > geocalc_ellipse_turn_min;
    const double cs = turned ? std::cos(-e.angle) : 1.0, sn = turned ? std::sin(-e.angle) : 0.0;
    const seg2 local = seg_moved(s, dx, dy, cs, sn);
    double nx = 0, ny = 0, c = 0;
    if (geocalc_line_equation(local, &nx, &ny, &c) == 0) return geocalc_err_edge;
    // The offset outline fits into a box of half sizes a + k and b + k, so a segment entirely to
    // one side of it cannot cross.
    if (std::fmax(local.x1, local.x2) < -(a + k) || std::fmin(local.x1, local.x2) > a + k ||
        std::fmax(local.y1, local.y2) < -(b + k) || std::fmin(local.y1, local.y2) > b + k)
        return 0;
    const auto P = [&](double t) {
        // The outward normal at t runs along (b cos t, a sin t), and q scales it to length k. At t
        // = 0 the root is b, so the point is (a + k, 0).
        const double q = k / std::sqrt((a * std::sin(t)) * (a * std::sin(t)) + (b * std::cos(t)) * (b * std::cos(t)));
        return pt2{std::cos(t) * (a + b * q), std::sin(t) * (b + a * q)};
    };
    const auto F = [&](double t) {
        const pt2 p = P(t);
        return nx * p.x + ny * p.y + c;
    };
    const auto back = [&](pt2 p) {
        // Turn back by the angle, then undo the move.
        const double x = cs * p.x + sn * p.y, y = -sn * p.x + cs * p.y;
        return pt2{x - dx, y - dy};
    };
    // At these two parameters the outline's normal is parallel to the line's normal, so F has its
    // largest and smallest values there. Between them it runs one way, which leaves at most one
    // crossing on each half.
    const double t0 = std::atan2(b * ny, a * nx), t1 = t0 + geom2d_pi;
    const double f0 = F(t0), f1 = F(t1);
    int n = 0;
    // A line that just touches has an extreme value near zero and no dependable sign change, so
    // the touching point is taken directly.
    if (std::fabs(f0) < geocalc_ellipse_touch || std::fabs(f1) < geocalc_ellipse_touch) {
        const pt2 p = P(std::fabs(f0) < geocalc_ellipse_touch ? t0 : t1);
        if (pt_on_segment(p, local) == 1) out[n++] = back(p);
        return n;
    }
    // Both extremes on one side of the line mean that it passes the outline without meeting it.
    if (f0 * f1 > 0) return 0;
    const double r1 = geocalc_illinois(F, t0, t0 + geom2d_pi, f0, f1);
    // The second half runs backwards from t0. F repeats after a full turn, so its value at t0 - pi
    // is f1 and needs no new evaluation.
    const double r2 = geocalc_illinois(F, t0 - geom2d_pi, t0, f1, f0);
    for (const double t : {r1, r2}) {
        const pt2 p = P(t);
        // The roots belong to the unbounded line; those off the segment are dropped, so the result
        // may be 0, 1 or 2 points.
        if (pt_on_segment(p, local) == 1) out[n++] = back(p);
    }
    return n;
}

int geocalc_ball_path_triangles(const trilist* tris, const kont2d_contour* contour, double r, const seg2& path,
                                double h, seg3* out_path, vec3* contact, std::int32_t* index, std::int32_t* kase) {
    // A ball passes its radius as the corner radius too, which makes the ring zero.
    return path_triangles(tris, contour, cutter{false, r, r}, path, h, out_path, contact, index, kase);
}

int geocalc_torus_path_triangles(const trilist* tris, const kont2d_contour* contour, double big_r, double rc,
                                 const seg2& path, double h, seg3* out_path, vec3* contact, std::int32_t* index,
                                 std::int32_t* kase) {
    return path_triangles(tris, contour, cutter{true, big_r, rc}, path, h, out_path, contact, index, kase);
}

int geocalc_ball_path_model(const trilist* tris, const kont2d_contour* obstacles, const kont2d_contour* boundary,
                            double r, const seg2& path, double h, seg3* out_path, vec3* contact, std::int32_t* index,
                            std::int32_t* kase) {
    return path_model(tris, obstacles, boundary, cutter{false, r, r}, path, h, out_path, contact, index, kase);
}

int geocalc_torus_path_model(const trilist* tris, const kont2d_contour* obstacles, const kont2d_contour* boundary,
                             double big_r, double rc, const seg2& path, double h, seg3* out_path, vec3* contact,
                             std::int32_t* index, std::int32_t* kase) {
    return path_model(tris, obstacles, boundary, cutter{true, big_r, rc}, path, h, out_path, contact, index, kase);
}

int geocalc_circle_path_kont2d(const kont2d_contour* obstacle, const kont2d_contour* boundary, const int_list* indices,
                               double r, const seg2& path, seg2* out_path, pt2* contact, std::int32_t* index,
                               std::int32_t* kase) {
    *out_path = path;
    const pt2 S{path.x1, path.y1}, E{path.x2, path.y2};
    // A missing contour or a path too short to have a direction leaves out_path as the full path
    // and the other outputs untouched.
    if (obstacle == nullptr || obstacle->segments == nullptr || pt2_distance(S, E) < geocalc_path_min) return 0;
    // The search is in plan, so the height is a plain 0 and is dropped again when the results are
    // copied out.
    first_contact fc(path, 0.0, true);
    double pa = 0, pb = 0, pc = 0;
    (void)geocalc_line_equation(path, &pa, &pb, &pc);
    const offs3d_ref* extras = offs3d_option_b_get();
    // An index list limits the search to the segments it names; the reported index still counts in
    // the contour, not in the list.
    const std::int32_t n = indices != nullptr ? indices->count : obstacle->count;
    for (std::int32_t k = 0; k < n; ++k) {
        const std::int32_t o = indices != nullptr ? indices->items[k] : k;
        if (o < 0 || o >= obstacle->count) continue;  // an index outside the contour names nothing
        const seg2& seg = obstacle->segments[o];
        const double u = r + extra_of(extras, o);
        const double d1 = pa * seg.x1 + pb * seg.y1 + pc, d2 = pa * seg.x2 + pb * seg.y2 + pc;
        // Both ends beyond the circle's reach on the same side of the path's line mean that the
        // segment cannot be touched.
        if ((d1 > u && d2 > u) || (d1 < -r && d2 < -r)) continue;
        double sa = 0, sb = 0, sc = 0;
        if (geocalc_line_equation(seg, &sa, &sb, &sc) == 1) {
            const double moved = moved_toward(sa, sb, sc, S, u);
            pt2 c{};
            if (line_meets_path(sa, sb, moved, path, &c)) {
                // The distance of the stopped centre from the segment's line gives the foot, which
                // has to lie on the segment for a contact.
                const double off = sa * c.x + sb * c.y + sc;
                const pt2 f{c.x - off * sa, c.y - off * sb};
                // The path has to end on the segment's side of the moved line. For a segment on y
                // = 0, u = 3 and a start at y = 2, a path up to y = 10 crosses y = 3 while moving
                // away; its end and the foot lie on opposite sides, so it is not stopped.
                if (line_side(E, sa, sb, moved) * line_side(f, sa, sb, moved) != -1 && pt_on_segment(f, seg) == 1)
                    fc.offer(c, lift(f, 0.0), o, geocalc_case_segment, false);
            }
        }
        for (const pt2 p : {pt2{seg.x1, seg.y1}, pt2{seg.x2, seg.y2}}) {
            if (std::fabs(pa * p.x + pb * p.y + pc) > u) continue;
            pt2 x1{}, x2{};
            if (segment_circle_intersect(path, geocalc_circle(p, u), &x1, &x2) != 2) continue;
            for (const pt2 x : {x1, x2}) {
                // The cheap distance comparison comes first. take is called below without a
                // further path test, so the point's place on the path is checked here.
                if (!(fc.measure(x) < fc.best()) || segment_param(path, x) == 0) continue;
                // The end point lies ahead of the circle's centre, on the side of the path end.
                double qa = 0, qb = 0, qc = 0;
                (void)geocalc_line_equation(seg2{x.x, x.y, x.x - (E.y - S.y), x.y + (E.x - S.x)}, &qa, &qb, &qc);
                // Keeps the crossing where the circle arrives and drops the one where it leaves.
                // For a path from x = 0 to 10, an end point at x = 6 and u = 2, the crossings are
                // 4 and 8; at 8 the end point lies behind, so 4 alone remains.
                if (line_side(p, qa, qb, qc) != line_side(E, qa, qb, qc)) continue;
                fc.take(x, lift(p, 0.0), o, geocalc_case_point, false);
            }
        }
    }
    kont2d_for_each_with_islands(boundary, [&](const kont2d_contour& k) {
        offer_crossings(fc, path, k, 0.0);
        return true;
    });
    seg3 cut{};
    vec3 c3{};
    // finish writes index and case directly, while the path and contact go through locals because
    // they are three-dimensional there.
    const int result = inside_boundary(fc.finish(&cut, &c3, index, kase), boundary, fc.position());
    if (result != geocalc_no_contact) {
        *out_path = seg2{cut.x1, cut.y1, cut.x2, cut.y2};
        *contact = pt2{c3.x, c3.y};
    }
    return result;
}

int geocalc_tri_below_level(const tri3& t, double h, double depth, tri3* out1, tri3* out2) {
    tri3 s{};
    (void)geocalc_tri_sort_z(t, &s);
    const vec3 A = s.v[0], B = s.v[1], C = s.v[2];
    // Now A is the highest and C the lowest vertex. The triangle drops out when it lies wholly
    // above h or wholly deeper than depth below it. Since sorting may reverse the turning sense,
    // the pieces do not keep the normal of t.
    if (C.z > h || A.z < h - depth) return 0;
    // A top that exceeds h by no more than the slack is not cut, which avoids sliver pieces.
    if (A.z <= h + geocalc_below_slack) {
        *out1 = s;
        return 1;
    }
    const vec3 p_ac = level_point(A, C, h);
    // Two vertices above leave one corner below the level. If C lies exactly on it, that corner is
    // a single point, written as a triangle with three equal vertices.
    if (B.z > h) {
        *out1 = C.z == h ? tri3{{C, C, C}} : tri3{{p_ac, level_point(B, C, h), C}};
        return 1;
    }
    // With B on the level the cut runs through B, so just the edge from A to C needs a new point.
    // If C is on the level as well, what remains is the edge from B to C.
    if (B.z == h) {
        *out1 = C.z == h ? tri3{{B, B, C}} : tri3{{p_ac, B, C}};
        return 1;
    }
    const vec3 p_ab = level_point(A, B, h);
    // One vertex above leaves a quadrilateral p_ac, p_ab, B, C. It is split along its shorter
    // diagonal, which gives the better shaped triangles. Heights 10, 2 and 0 with h = 4 end here.
    if (geocalc_pt3_dist(p_ab, C) > geocalc_pt3_dist(p_ac, B)) {
        *out1 = tri3{{p_ac, p_ab, B}};
        *out2 = tri3{{p_ac, B, C}};
    } else {
        *out1 = tri3{{p_ac, p_ab, C}};
        *out2 = tri3{{p_ab, B, C}};
    }
    return 2;
}

int geocalc_torus_seg3_contact(const vec3& centre, double a, double b, const seg3& s, vec3* out) {
    const vec3 S{s.x1, s.y1, s.z1};
    const vec3 e{s.x2 - s.x1, s.y2 - s.y1, s.z2 - s.z1};
    const vec3 D{S.x - centre.x, S.y - centre.y, S.z - centre.z};
    // Q(u) = (|W|^2 + a^2 - b^2)^2 - 4 a^2 (Wx^2 + Wy^2) with W(u) = D + u e: a quartic in u.
    const double m = e.x * e.x + e.y * e.y + e.z * e.z;
    const double g = 2 * (D.x * e.x + D.y * e.y + D.z * e.z);
    const double o = D.x * D.x + D.y * D.y + D.z * D.z + a * a - b * b;
    const double c4 = m * m;
    const double c3 = 2 * m * g;
    const double c2 = g * g + 2 * m * o - 4 * a * a * (e.x * e.x + e.y * e.y);
    const double c1 = 2 * g * o - 8 * a * a * (e.x * D.x + e.y * D.y);
    double r1 = 0, r2 = 0;
    // These are the coefficients of Q''. A root means that Q may have several minima, so a search
    // for a zero of Q' could settle on the wrong one.
    if (solve_quadratic(12 * c4, 6 * c3, 2 * c2, &r1, &r2) != 0) {
        // Q' is not monotone: take the foot of the tube's section with the torus centre level.
        seg2 l1{}, l2{};
        ellipse2 ell{};
        const int kind = geocalc_cylinder_level_section(s, b, centre.z, &l1, &l2, &ell);
        if (kind == 0) return 0;
        // For line sections the torus centre itself is dropped onto the edge; for an ellipse it is
        // first moved to the nearest point of the section.
        vec3 p = centre;
        if (kind == 3) {
            pt2 q{};
            if (geocalc_ellipse_nearest(pt2{centre.x, centre.y}, ell, &q) != 1) return 0;
            p = vec3{q.x, q.y, centre.z};
        }
        return geocalc_seg3_foot(p, s, out);
    }
    // Q'' > 0 throughout: Q' increases and has at most one root, the minimum of Q.
    const auto dq = [&](double u) { return ((4 * c4 * u + 3 * c3) * u + 2 * c2) * u + c1; };
    const double d0 = dq(0.0), d1 = dq(1.0);
    // Q already rises at the edge's start, so its minimum lies before the edge and there is no
    // contact within it.
    if (d0 > geocalc_torus_slope_tol) {
        error_report(0, geocalc_source, line_torus_slope_start);
        return 0;
    }
    // Q still falls at the edge's end, so its minimum lies beyond it.
    if (d1 < -geocalc_torus_slope_tol) {
        error_report(0, geocalc_source, line_torus_slope_end);
        return 0;
    }
    // Slopes within the tolerance pass the two tests above with either sign, but the root search
    // needs strictly opposite signs at its ends.
    if (d0 * d1 >= 0) {
        error_report(0, geocalc_source, line_torus_no_sign_change);
        return 0;
    }
    const double u = geocalc_illinois(dq, 0.0, 1.0, d0, d1);
    *out = vec3{S.x + u * e.x, S.y + u * e.y, S.z + u * e.z};
    error_report(1, geocalc_source, line_torus_found);
    return 1;
}

}  // namespace tarnwick
