// Corner split of contacted plines and the side-pline origins. The split cuts the curve into
// pieces at its reversal corners (neighbouring pieces share the corner point), removes loops
// and overlaps piece by piece and joins what is left; the join skips a point whose parameter
// is already there, so the shared corner points do not come back twice.
#include "rest/curves/corner_split.h"

#include <cmath>
#include <vector>

#include "curves/curve3.h"
#include "geom/plist.h"
#include "geom/seg3geom.h"

namespace tarnwick {
namespace {

// Cleans a curve that doubles back on itself, and separately computes circle centres for a pair of
// side lines. For the cleaning, the curve is copied into pieces, unwanted pieces are emptied by
// setting their count to 0 but stay linked, and the survivors are written back into the same curve
// by parameter. Loops go first, since that pass looks at three neighbouring pieces, and the
// overlap pass then steps over the emptied ones. The point-list version runs the same steps on a
// temporary curve. The centres come from a chord between the two sides, with the middle line
// deciding on which side of the chord they lie.
vec3 sub(const vec3& a, const vec3& b) { return vec3{a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double norm(const vec3& a) { return std::sqrt(dot(a, a)); }

double span(const curve3* c) { return c->count > 0 ? c->params[c->count - 1] - c->params[0] : 0.0; }

// A piece of points first .. last of c with their parameters; null when memory runs out.
curve3_list* piece_of(const curve3* c, int first, int last) {
    // Both ends are included, so first 4 and last 9 give 6 points. The caller owns the node.
    curve3_list* node = curve3_list_new(last - first + 1);
    if (node == nullptr || node->curve == nullptr) {
        curve3_list_free(node);
        return nullptr;
    }
    for (int k = first; k <= last; ++k) {
        node->curve->points[k - first] = c->points[k];
        node->curve->params[k - first] = c->params[k];
    }
    node->curve->count = last - first + 1;
    return node;
}

bool has_param(const curve3* c, double t) {
    for (int k = 0; k < c->count; ++k) {
        if (std::fabs(c->params[k] - t) < curve3_tol) return true;
    }
    return false;
}

// Loop removal over consecutive triples of pieces.
void remove_loops(curve3_list* pieces, double d) {
    curve3_list* p = pieces;
    while (p != nullptr && p->next != nullptr && p->next->next != nullptr) {
        curve3_list* m = p->next;
        curve3_list* n = m->next;
        const bool all = p->curve->count > 0 && m->curve->count > 0 && n->curve->count > 0;
        bool removed = false;
        if (all) {
            double tp = 0.0, tn = 0.0;
            const double h = curve3_closest_approach(p->curve, n->curve, &tp, &tn);
            // The middle piece is a loop when its neighbours come within d of each other and the
            // way through it is at least as long as that gap. With a gap of 0.2, a span of 3 and d
            // = 0.5 it goes.
            if (h <= span(m->curve) && h <= d) {
                // The neighbours are then cut back a little beyond their closest points, so that
                // their new ends do not meet or cross there.
                m->curve->count = 0;
                // A cut outside a piece's range leaves that piece whole.
                (void)curve3_trim_back(p->curve, tp - corner_loop_cut);
                (void)curve3_trim_front(n->curve, tn + corner_loop_cut);
                removed = true;
            }
        }
        // After a removal the next triple starts at n, because m is empty now; otherwise the
        // window moves on by one piece.
        p = all && !removed ? m : n;
    }
}

// Overlap removal over consecutive pairs of non-empty pieces.
void remove_overlaps(curve3_list* pieces, double d) {
    const double t = corner_overlap_share * d;
    auto next_live = [](curve3_list* node) {
        while (node != nullptr && node->curve->count == 0) node = node->next;
        return node;
    };
    curve3_list* a = next_live(pieces);
    while (a != nullptr) {
        curve3_list* b = next_live(a->next);
        if (b == nullptr) break;
        // The piece with the shorter span is the candidate, and its end away from the common
        // corner is tested. The corner end would prove nothing, as it lies on both pieces unless a
        // loop was cut there. On equal spans a is the candidate.
        if (span(b->curve) < span(a->curve)) {
            const vec3 last = b->curve->points[b->curve->count - 1];
            if (curve3_nearest_xy(a->curve, &last, nullptr, nullptr) <= t) {
                b->curve->count = 0;
                continue;  // a meets the piece after b next
            }
        } else {
            const vec3 first = a->curve->points[0];
            if (curve3_nearest_xy(b->curve, &first, nullptr, nullptr) <= t) a->curve->count = 0;
        }
        a = b;
    }
}

}  // namespace

int corner_turns_back(const curve3* c, int i) {
    if (c == nullptr || i < 1 || i + 1 >= c->count) return 0;
    const vec3 u = sub(c->points[i], c->points[i - 1]);
    const vec3 v = sub(c->points[i + 1], c->points[i]);
    const double lu = norm(u), lv = norm(v);
    // A repeated point has no direction and does not count as a corner; this also keeps the
    // division below from a zero length.
    if (lu < corner_tol || lv < corner_tol) return 0;
    return dot(u, v) / (lu * lv) < corner_back_cos ? 1 : 0;
}

double curve3_closest_approach(const curve3* p, const curve3* n, double* out_tp, double* out_tn) {
    if (p == nullptr || n == nullptr || p->count < 2 || n->count < 2) return curve3_no_distance;
    double best = curve3_no_distance;
    // Walking from the end of p with a strict comparison means that, on a tie, the segment nearest
    // that end wins, so the later trim takes less of p.
    for (int i = p->count - 1; i >= 1; --i) {
        const vec3 seg[2] = {p->points[i - 1], p->points[i]};
        double tn = 0.0;
        vec3 on_seg{}, on_curve{};
        const double h = curve3_nearest_segment(n, seg, &tn, &on_seg, &on_curve);
        if (h < best) {
            best = h;
            const double len = norm(sub(seg[1], seg[0]));
            // The parameter is interpolated by distance along the segment: a hit a quarter of the
            // way between parameters 10 and 14 gives 11.
            const double w = len < corner_tol ? 0.0 : norm(sub(on_seg, seg[0])) / len;
            if (out_tp != nullptr) *out_tp = p->params[i - 1] + w * (p->params[i] - p->params[i - 1]);
            if (out_tn != nullptr) *out_tn = tn;
        }
    }
    return best;
}

int polyline_split_corners(curve3* c, double d) {
    if (c == nullptr || c->count < 3) return 0;
    curve3_list* head = nullptr;
    curve3_list* tail = nullptr;
    int cut = 0;
    for (int i = 1; i <= c->count - 1; ++i) {
        const bool corner = corner_turns_back(c, i) != 0;
        // corner_turns_back gives 0 at the last point, so the final piece is closed here. With 10
        // points and a corner at 4, the pieces are 0 to 4 and 4 to 9. Without a corner no piece is
        // made and the curve stays as it was.
        const bool closing = i == c->count - 1 && head != nullptr;
        if (!corner && !closing) continue;
        curve3_list* node = piece_of(c, cut, i);
        if (node == nullptr) {
            curve3_list_free(head);
            return -1;
        }
        (head == nullptr ? head : tail->next) = node;
        tail = node;
        cut = i;
    }
    if (head == nullptr) return 0;
    curve3_list_owner pieces{head};

    remove_loops(head, d);
    remove_overlaps(head, d);

    // The pieces hold at most the curve's points (plus the shared corners, which are skipped),
    // so the curve's room suffices and the join cannot fail.
    c->count = 0;
    // The pieces hold copies, so the curve can be refilled while they are read. At a shared corner
    // the earlier piece's point is kept.
    for (curve3_list* node = head; node != nullptr; node = node->next) {
        const curve3* piece = node->curve;
        for (int k = 0; k < piece->count; ++k) {
            if (has_param(c, piece->params[k])) continue;
            if (curve3_insert(c, piece->params[k], &piece->points[k]) < 0) return -1;
        }
    }
    return 1;
}

int plist_split_corners(point_list* path, double d) {
    if (path == nullptr || path->count < 3) return 0;
    curve3_owner c{curve3_new(path->count)};
    if (!c) return -1;
    for (int i = 0; i < path->count; ++i) {
        if (plist_type(path, i) == pt_type::deleted) continue;
        c->points[c->count] = path->points[i];
        c->params[c->count] = path->params[i];
        ++c->count;
    }
    const int r = polyline_split_corners(c.get(), d);
    // Until here only the copy was changed, so a result of 0 or -1 leaves the path untouched.
    if (r != 1) return r;
    path->count = 0;
    for (int k = 0; k < c->count; ++k) {
        if (plist_append(path, c->params[k], &c->points[k], 0, &c->points[k], 0) < 0) return -1;
    }
    return 1;
}

// Finds the centre of the circle of radius r through a and b, in the plane of a, b and m and on
// the far side of the chord from m. For a = (0,0,0), b = (6,0,0), m = (3,2,0) and r = 5, the half
// chord is 3, h2 is 25 - 9 = 16, and the centre is (3,-4,0).
int circle_centre_through(double r, const vec3& b, const vec3& a, const vec3& m, vec3* out) {
    const vec3 ab = sub(b, a);
    const double k = norm(ab);
    if (k < corner_tol) return 0;
    const vec3 q{ab.x / k, ab.y / k, ab.z / k};
    const double h2 = r * r - 0.25 * k * k;
    // The chord is longer than the diameter, so no such circle exists. On each return of 0, out is
    // left unset.
    if (h2 < 0.0) return 0;
    const vec3 am = sub(m, a);
    const double along = dot(am, q);
    const vec3 perp{am.x - along * q.x, am.y - along * q.y, am.z - along * q.z};
    const double lp = norm(perp);
    // With m on the line through a and b there is no side to turn away from.
    if (lp < corner_tol) return 0;
    const vec3 w{perp.x / lp, perp.y / lp, perp.z / lp};
    const double s = std::sqrt(h2);
    *out = vec3{a.x + 0.5 * k * q.x - s * w.x, a.y + 0.5 * k * q.y - s * w.y, a.z + 0.5 * k * q.z - s * w.z};
    return 1;
}

int pline_pair_origins(const point_list* middle, point_list* side_a, point_list* side_b) {
    if (middle == nullptr || side_a == nullptr || side_b == nullptr || side_a->count < 1 ||
        side_b->count < 1 || side_a->vectors == nullptr || side_b->vectors == nullptr) {
        return -1;
    }
    // One radius serves both sides: distances of 4 and 6 give 5. It must be taken before the loops
    // below overwrite the vectors.
    const double r = 0.5 * (norm(sub(side_a->points[0], side_a->vectors[0])) +
                            norm(sub(side_b->points[0], side_b->vectors[0])));
    // Both sides follow the middle line, so the segment found for one point is where the
    // search for the next one starts.
    const polyline_near_index near = polyline_near_index_build(middle->points, middle->count);
    int start = 0;
    auto nearest_middle = [&near, &start, middle](const vec3& p) {
        vec3 m = middle->count > 0 ? middle->points[0] : p;
        (void)polyline_near_index_nearest(near, &p, start, &m, &start);
        return m;
    };
    for (int i = 0; i < side_a->count; ++i) {
        const vec3 a = side_a->points[i];
        vec3 b{};
        // The partner point is looked up by parameter, so both sides must share one
        // parametrisation.
        if (plist_eval(side_b, side_a->params[i], &b) < 0) return -1;
        const vec3 m = nearest_middle(a);
        vec3 c{};
        if (circle_centre_through(r, b, a, m, &c) == 0) return -1;
        const vec3 old = side_a->vectors[i];
        const vec3 to_m_old = sub(m, old);
        const vec3 to_m_new = sub(m, c);
        const double lo = norm(to_m_old), ln = norm(to_m_new);
        const bool differs = lo >= corner_tol;
        // The old centre is kept when the new one lies in the opposite direction from m, as with
        // offsets (0,4,0) and (0,-4,0), whose cosine is -1. If either offset is too short to have
        // a direction, the new centre is taken.
        const bool opposite = differs && ln >= corner_tol && dot(to_m_old, to_m_new) / (lo * ln) < 0.0;
        if (!opposite) side_a->vectors[i] = c;
    }
    for (int i = 0; i < side_b->count; ++i) {
        const vec3 b = side_b->points[i];
        vec3 a{};
        if (plist_eval(side_a, side_b->params[i], &a) < 0) return -1;
        const vec3 m = nearest_middle(b);
        vec3 c{};
        // Swapping a and b gives the same centre for the same m. A failure returns with the
        // centres of side_a and of earlier points already replaced.
        if (circle_centre_through(r, a, b, m, &c) == 0) return -1;
        side_b->vectors[i] = c;
    }
    return 1;
}

}  // namespace tarnwick
