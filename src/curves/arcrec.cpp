// Arc recognition. The arc pass grows candidate arcs point by point from a window of four
// points; each candidate's centre is sought on the perpendicular bisector of its end points
// (so that both lie on the arc) by a step search that halves its step, and the arc must keep
// the radial spread of its points within the tolerance, its radius within the bounds, and a
// regular shape (no sharp turn, even turning, sagitta within the tolerance). The single-arc
// test searches a free centre with a shrinking triangle instead. The line pass hands runs of
// ordinary points to the point-run filter, which marks the inner points of straight runs.
#include "curves/arcrec.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cycle/base/capacity.h"

namespace tarnwick {
namespace {

// Turns a polyline into lines and arcs by marking its records in place, without removing any. The
// arc pass tests windows of points with the bisector search, which accepts a centre only if the
// radial spread, the radius bounds and the shape test all agree; the line pass then marks inner
// points of straight runs among the records left ordinary. Readers walk the result with
// arcpts_first and arcpts_next_element, which follow the marks. The radius bounds are shared
// variables: arcpts_arc_pass sets them on entry, and later centre searches use them until they are
// set again.
constinit double g_least_radius = arcpts_least_radius_initial;

void mark_points(arcpts* points, int from, int to) {
    for (int k = from; k <= to; ++k) points[k].state = 'u';
}
constinit double g_greatest_radius = arcpts_greatest_radius_initial;

pt2 xy(const arcpts& p) { return pt2{p.x, p.y}; }

bool radius_in_bounds(double r) { return r >= g_least_radius && r <= g_greatest_radius; }

// Stores the arc in its own records: the start carries the direction, and the record after it
// gives up its x and y to hold the centre. An arc therefore needs at least one inner point, and
// whoever reads the points later must step over record s + 1.
void mark_arc(arcpts* points, int s, int t, pt2 centre) {
    points[s].arc_start = 'j';
    points[s].state = arcpts_arc_direction(centre, points, s, t);
    points[s + 1].x = centre.x;
    points[s + 1].y = centre.y;
    points[t].arc_end = 'j';
}

}  // namespace

arcpts* arcpts_new(int count) {
    // The largest int is refused because count + 1 below would overflow. The extra record means
    // that a count of 0 still asks for memory.
    if (count < 0 || count == std::numeric_limits<int>::max()) return nullptr;
    arcpts* points = capacity_alloc<arcpts>(count + 1);
    if (points == nullptr) return nullptr;
    for (int i = 0; i < count; ++i) {
        points[i].state = 'g';
        points[i].arc_start = 'n';
        points[i].arc_end = 'n';
    }
    return points;
}

// Leaves z unassigned; the states are the ordinary ones set by arcpts_new. A null input is
// accepted only with a count of 0, and a negative count fails in arcpts_new.
arcpts* arcpts_from_points2d(const pt2* points, int count) {
    if (points == nullptr && count > 0) return nullptr;
    arcpts* out = arcpts_new(count);
    if (out == nullptr) return nullptr;
    for (int i = 0; i < count; ++i) {
        out[i].x = points[i].x;
        out[i].y = points[i].y;
    }
    return out;
}

// Returns the position after the last copied record, so that several pieces can be appended one
// after another. The destination must not start inside the source range, because the copy runs
// forwards.
arcpts* arcpts_copy(arcpts* destination, const arcpts* source, int count) {
    if (count <= 0 || destination == nullptr || source == nullptr) return nullptr;
    std::copy(source, source + count, destination);
    return destination + count;
}

void arcpts_free(arcpts* points) { sys_free(points); }

// The 0 returned on success is also the index to pass to the first arcpts_next_element call.
int arcpts_first(const arcpts* points, int count, double* x, double* y, double* z) {
    if (points == nullptr || count <= 0) return -1;
    *x = points[0].x;
    *y = points[0].y;
    *z = points[0].z;
    return 0;
}

// Returns the index where the element ends, which is the index to pass to the next call, or -1
// when nothing follows. The centre outputs are written only for arcs.
int arcpts_next_element(int index, const arcpts* points, int count, int* kind, double* x, double* y,
                        double* z, double* cx, double* cy) {
    *kind = -1;
    if (points == nullptr || index < 0 || index >= count - 1) return -1;
    int end = -1;
    if (points[index].arc_start == 'j') {
        // Starts two records on, because record index + 1 holds the centre and the start record
        // may itself carry the end mark of the previous arc.
        for (int i = index + 2; i < count; ++i) {
            if (points[i].arc_end == 'j') {
                end = i;
                break;
            }
        }
        if (end < 0) return -1;
        *kind = points[index].state == '+' ? arcpts_kind_arc_ccw : arcpts_kind_arc_cw;
        *cx = points[index + 1].x;
        *cy = points[index + 1].y;
    } else {
        // Passes over the points dropped by the line pass: with states g, u, u, g the line from
        // index 0 ends at index 3.
        for (int i = index + 1; i < count; ++i) {
            if (points[i].state != 'u') {
                end = i;
                break;
            }
        }
        if (end < 0) return -1;
        *kind = arcpts_kind_line;
    }
    *x = points[end].x;
    *y = points[end].y;
    *z = points[end].z;
    return end;
}

// Keeps the upper bound above the lower one: an accepted least radius of 5 with a greatest of 3
// gives bounds of 5 and 10.
void arcpts_radius_bounds_set(double least, double greatest) {
    g_least_radius = least < arcpts_least_radius_floor ? arcpts_least_radius_floor : least;
    g_greatest_radius = greatest > g_least_radius ? greatest : 2.0 * g_least_radius;
}

void arcpts_radius_bounds(double* least, double* greatest) {
    *least = g_least_radius;
    *greatest = g_greatest_radius;
}

// The mean of the nearest and farthest distance is the radius with the smallest largest error, and
// that error is the spread. Distances from 9.8 to 10.2 give radius 10 and spread 0.2. Needs first
// <= last, as an empty range leaves the infinities in place.
double arcpts_radial_spread(pt2 centre, const arcpts* points, int first, int last, double* radius) {
    double lo = std::numeric_limits<double>::infinity();
    double hi = -lo;
    for (int i = first; i <= last; ++i) {
        const double d = std::hypot(points[i].x - centre.x, points[i].y - centre.y);
        lo = std::fmin(lo, d);
        hi = std::fmax(hi, d);
    }
    *radius = (hi + lo) / 2.0;
    return (hi - lo) / 2.0;
}

// Gathers the shortest segment, the total length, the extreme turns and the largest sagitta in one
// loop, then judges them. A free centre is held only to the sharp-turn limit and a sagitta limit;
// a bisector centre must also pass the turn and length limits at the end.
int arcpts_arc_shape_ok(double radius, double tolerance, int free_centre, const arcpts* points, int first,
                        int last) {
    const int segments = last - first;
    if (segments < 2) return 1;
    double shortest = std::numeric_limits<double>::infinity();
    double total = 0.0;
    double ratio_max = 0.0;
    double cross_lo = std::numeric_limits<double>::infinity();
    double cross_hi = -cross_lo;
    double ux_prev = 0.0, uy_prev = 0.0;
    bool have_prev = false;
    for (int i = first; i < last; ++i) {
        const double dx = points[i + 1].x - points[i].x;
        const double dy = points[i + 1].y - points[i].y;
        const double length = std::hypot(dx, dy);
        shortest = std::fmin(shortest, length);
        total += length;
        const double half = length / (2.0 * radius);
        // The sagitta as a share of the radius, 1 minus the cosine of half the segment's angle.
        // Radius 10 and length 12 give half 0.6 and ratio 0.2, a sagitta of 2. A segment as long
        // as the diameter or longer gets 1, which keeps the root's argument from going negative.
        const double ratio = half < 1.0 ? 1.0 - std::sqrt(1.0 - half * half) : 1.0;
        ratio_max = std::fmax(ratio_max, ratio);
        // A segment of no length has no direction: it takes part in no turn.
        if (length == 0.0) continue;
        const double ux = dx / length;
        const double uy = dy / length;
        if (have_prev) {
            const double dot = ux_prev * ux + uy_prev * uy;
            if (dot < arcpts_turn_cos_min) return 0;
            // For unit directions the cross product is the sine of the turn, positive to the left.
            const double cross = ux_prev * uy - uy_prev * ux;
            cross_lo = std::fmin(cross_lo, cross);
            cross_hi = std::fmax(cross_hi, cross);
        }
        ux_prev = ux;
        uy_prev = uy;
        have_prev = true;
    }
    const double sagitta = radius * ratio_max;
    if (free_centre != 0) return arcpts_free_sagitta_factor * tolerance < sagitta ? 0 : 1;
    // Magnitudes, so that clockwise arcs, whose cross products are negative, are measured like
    // counterclockwise ones.
    const double g = std::fabs(cross_lo);
    const double h = std::fabs(cross_hi);
    // The total length over the radius approximates the swept angle, so w is a scaled average turn
    // per segment. The angle a is the tilt that a sideways shift of twice the tolerance gives the
    // shortest segment, and it is allowed off w. Where a exceeds w the limit is sin 0 = 0, and the
    // turns must still be above zero.
    const double w = arcpts_turn_factor * (total / radius) / segments;
    const double a = std::atan2(2.0 * tolerance, shortest);
    const double least_turn = std::sin(w - std::fmin(a, w));
    if (!(g > least_turn) || !(h > least_turn)) return 0;
    // Also turns away a range with no measured turn at all, where the extremes are still infinite.
    if (std::fmax(g, h) > arcpts_cross_max) return 0;
    if (sagitta > tolerance) return 0;
    // Limits the swept angle, since the length over the radius is roughly that angle in radians.
    if (total > arcpts_length_radii_max * radius) return 0;
    return 1;
}

double arcpts_centre_search_bisector(const arcpts* points, int first, int last, double tolerance,
                                     pt2* centre, double* radius) {
    const pt2 a = xy(points[first]);
    const pt2 b = xy(points[last]);
    // Starts at the chord's midpoint. The step never grows, so the centre can move at most
    // arcpts_search_steps_max steps of arcpts_search_step away from here.
    pt2 c{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
    const double chord = std::hypot(b.x - a.x, b.y - a.y);
    double r = 0.0;
    double spread = arcpts_radial_spread(c, points, first, last, &r);
    if (chord > 0.0) {
        // The step runs along the bisector, perpendicular to the chord.
        double sx = -(b.y - a.y) / chord * arcpts_search_step;
        double sy = (b.x - a.x) / chord * arcpts_search_step;
        for (int step = 0; step < arcpts_search_steps_max; ++step) {
            double r_plus = 0.0, r_minus = 0.0;
            const pt2 plus{c.x + sx, c.y + sy};
            const pt2 minus{c.x - sx, c.y - sy};
            const double s_plus = arcpts_radial_spread(plus, points, first, last, &r_plus);
            const double s_minus = arcpts_radial_spread(minus, points, first, last, &r_minus);
            // Moves to the better side only on a real gain, and an equal gain on both sides goes
            // to plus. With no gain the step is halved until it reaches the least step.
            if (s_plus < spread && s_plus <= s_minus) {
                c = plus;
                spread = s_plus;
                r = r_plus;
            } else if (s_minus < spread) {
                c = minus;
                spread = s_minus;
                r = r_minus;
            } else {
                if (std::hypot(sx, sy) <= arcpts_search_step_min) break;
                sx /= 2.0;
                sy /= 2.0;
            }
        }
    }
    *centre = c;
    *radius = r;
    // Coincident end points have no bisector: no arc.
    if (!(chord > 0.0) || !(spread <= tolerance)) return arcpts_fail_spread;
    if (!radius_in_bounds(r)) return arcpts_fail_radius;
    if (arcpts_arc_shape_ok(r, tolerance, 0, points, first, last) == 0) return arcpts_fail_shape;
    return spread;
}

double arcpts_centre_search_free(const arcpts* points, int first, int last, double tolerance,
                                 pt2* centre, double* radius) {
    pt2 c = xy(points[first]);
    double r = 0.0;
    double spread = arcpts_radial_spread(c, points, first, last, &r);
    double s = arcpts_search_step;
    double flip = 1.0;
    for (int step = 0; step < arcpts_search_steps_max; ++step) {
        // The corners of an equilateral triangle around c, each at distance s.
        const pt2 trial[3] = {{c.x, c.y + flip * s},
                              {c.x - arcpts_search_sin60 * s, c.y - flip * s / 2.0},
                              {c.x + arcpts_search_sin60 * s, c.y - flip * s / 2.0}};
        int best = -1;
        double best_spread = spread;
        double best_r = r;
        for (int i = 0; i < 3; ++i) {
            double tr = 0.0;
            const double ts = arcpts_radial_spread(trial[i], points, first, last, &tr);
            if (ts < best_spread) {
                best = i;
                best_spread = ts;
                best_r = tr;
            }
        }
        if (best >= 0) {
            c = trial[best];
            spread = best_spread;
            r = best_r;
        } else {
            // Shrinks only when no corner improves; after a gain the next triangle keeps its size.
            s *= arcpts_search_shrink;
            if (s < arcpts_search_step_min) break;
        }
        flip = -flip;  // the triangle turns upside down after every step
    }
    *centre = c;
    *radius = r;
    // Returns the measured spread here, where the bisector search returns a failure code.
    if (!(spread <= tolerance)) return spread;
    if (!radius_in_bounds(r)) return arcpts_fail_radius;
    if (arcpts_arc_shape_ok(r, tolerance, 1, points, first, last) == 0) return arcpts_fail_shape;
    return spread;
}

double arcpts_max_sagitta(double radius, const arcpts* points, int first, int last) {
    double longest = 0.0;
    for (int i = first; i < last; ++i)
        longest = std::fmax(longest, std::hypot(points[i + 1].x - points[i].x, points[i + 1].y - points[i].y));
    // A longest segment of 6 on radius 5 gives half 0.6 and a sagitta of 5 * (1 - 0.8) = 1.
    // Segments reaching the diameter have no usable sagitta and fail.
    const double half = longest / (2.0 * radius);
    if (!(half < 1.0)) return arcpts_fail_sagitta;
    return radius * (1.0 - std::sqrt(1.0 - half * half));
}

int arcpts_arc_within_tolerance(double tolerance, const arcpts* points, int first, int last, double* cx,
                                double* cy, double* radius) {
    if (points == nullptr || first < 0 || last <= first) return 0;
    pt2 c{};
    double r = 0.0;
    const double spread = arcpts_centre_search_free(points, first, last, tolerance, &c, &r);
    *cx = c.x;
    *cy = c.y;
    *radius = r;
    // The spread judges the points themselves, the sagitta how far the arc bulges away from the
    // segments between them.
    return spread <= tolerance && arcpts_max_sagitta(r, points, first, last) <= tolerance ? 1 : 0;
}

int arcpts_arc_between(double tolerance, const arcpts* points, int first, int last, pt2* centre,
                       double* radius) {
    return arcpts_centre_search_bisector(points, first, last, tolerance, centre, radius) <= tolerance ? 1 : 0;
}

char arcpts_arc_direction(pt2 centre, const arcpts* points, int first, int last) {
    // Looks a quarter of the way along but at least two points on, so the record that mark_arc
    // turns into the centre is never read. For first 0, last 3 gives k = 2 and last 12 gives k =
    // 3. The range must span at least two segments.
    const int k = first + std::max((last - first) / 4, 2);
    const double ax = points[first].x - centre.x, ay = points[first].y - centre.y;
    const double bx = points[k].x - centre.x, by = points[k].y - centre.y;
    return ax * by - ay * bx < 0.0 ? '-' : '+';
}

// Extends the window while it fits and closes the arc at the last end that did; without a fit so
// far, the window slides on by one point. If 0 to 6 fits and 0 to 7 does not, the arc is 0 to 6
// and the next window is 6 to 9.
int arcpts_arc_pass(arcpts* points, int count, double tolerance, double least_radius,
                    double greatest_radius) {
    if (points == nullptr || count < 4) return 0;
    arcpts_radius_bounds_set(least_radius, greatest_radius);
    const int last = count - 1;
    int s = 0;
    int e = 3;
    bool pending = false;
    pt2 pending_centre{};
    int result = 0;
    for (;;) {
        pt2 centre{};
        double radius = 0.0;
        if (arcpts_arc_between(tolerance, points, s, e, &centre, &radius) != 0) {
            if (e == last) {
                mark_arc(points, s, e, centre);
                return 1;
            }
            pending_centre = centre;
            pending = true;
            ++e;
        } else if (pending) {
            // Uses the centre kept from the last fit, because the one just computed belongs to the
            // window that failed.
            mark_arc(points, s, e - 1, pending_centre);
            result = 1;
            // Neighbouring arcs share a point, which can carry both an end and a start mark.
            s = e - 1;
            e = s + 3;
            pending = false;
            if (e > last) break;
        } else {
            if (e >= last) break;
            ++s;
            ++e;
        }
    }
    return result;
}

int arcpts_line_pass(arcpts* points, int count, double tolerance, double longest_chord) {
    if (points == nullptr || count < 3) return 0;
    int result = 0;
    int start = 0;
    while (start < count) {
        int run = 0;
        const int i = nc_find_corner_run(points, count, start, &run);
        if (i < 0 || i < start || run <= 0) break;
        double deviation = 0.0;
        // The filter returns 0 when it marked points, the reverse of the result of this pass.
        if (nc_filter_points(tolerance, longest_chord, points + i, run, &deviation) == 0) result = 1;
        start = i + run;
    }
    return result;
}

// Arcs come first: the arc pass ignores the dropped state and would fit arcs through points
// already removed, while the line pass leaves arc records alone.
int arcpts_fit_pass(arcpts* points, int count, double tolerance, double least_radius,
                    double greatest_radius, double longest_chord) {
    const int arcs = arcpts_arc_pass(points, count, tolerance, least_radius, greatest_radius);
    const int lines = arcpts_line_pass(points, count, tolerance, longest_chord);
    return arcs != 0 || lines != 0 ? 1 : 0;
}

int nc_find_corner_run(const arcpts* points, int count, int start, int* run_length) {
    if (points == nullptr || count < 1) return -1;
    if (start < 0 || start >= count) start = 0;
    int i = start;
    while (i < count) {
        if (points[i].arc_start == 'j') {
            // Jump to the end of the arc: the first point from i + 2 on whose arc end is 'j',
            // or the last point.
            int k = i + 2;
            while (k < count - 1 && points[k].arc_end != 'j') ++k;
            // Stops on the arc's end point rather than after it, because that point can start
            // another arc or a straight run.
            i = k;
            continue;
        }
        if (points[i].state != 'g') {
            ++i;
            continue;
        }
        int n = 0;
        while (i + n < count && points[i + n].state == 'g' && points[i + n].arc_start == 'n') ++n;
        if (n > 2) {
            if (run_length != nullptr) *run_length = n;
            return i;
        }
        // A run of one or two points has no inner point worth testing. The step of at least 1
        // keeps the loop moving.
        i += n > 0 ? n : 1;
    }
    return -1;
}

// Measures in x and y only. The two special deviations reject a chord only through the caller's
// comparison with its tolerance, and the length is returned in either case.
double nc_chord_deviation(const arcpts* points, int i, int j, double* deviation) {
    const double dx = points[j].x - points[i].x;
    const double dy = points[j].y - points[i].y;
    const double length = std::sqrt(dx * dx + dy * dy);
    double result = 0.0;
    if (length <= nc_chord_min) {
        result = nc_deviation_no_chord;
    } else {
        const double ux = dx / length, uy = dy / length;
        for (int k = i; k < j; ++k) {
            const double sx = points[k + 1].x - points[k].x;
            const double sy = points[k + 1].y - points[k].y;
            const double sl = std::sqrt(sx * sx + sy * sy);
            // Compares each segment's direction with the chord by the sine of the angle between
            // them; very short segments are left out because their direction is unreliable.
            if (sl > nc_chord_min && std::fabs((ux * sy - uy * sx) / sl) > nc_run_turn_sine) {
                result = nc_deviation_turn;
                break;
            }
            const double d = std::fabs((points[k + 1].x - points[i].x) * uy -
                                       (points[k + 1].y - points[i].y) * ux);
            if (d > result) result = d;
        }
    }
    if (deviation != nullptr) *deviation = result;
    return length;
}

// Stretches a chord from base b to a for as long as it passes. If 0 to 3 passes and 0 to 4 fails,
// points 1 and 2 are marked and point 3 becomes the new base.
int nc_filter_points(double tolerance, double longest_chord, arcpts* points, int count,
                     double* largest_deviation) {
    double largest = 0.0;
    bool marked = false;
    if (points != nullptr && count >= 3) {
        int b = 0, a = 2;
        bool open = false;
        double run_deviation = 0.0;
        auto close_run = [&](int last_inner) {
            if (last_inner < b + 1) return;
            mark_points(points, b + 1, last_inner);
            marked = true;
            if (run_deviation > largest) largest = run_deviation;
        };
        while (a < count) {
            double deviation = 0.0;
            const double length = nc_chord_deviation(points, b, a, &deviation);
            if (length <= longest_chord && deviation <= tolerance) {
                open = true;
                run_deviation = deviation;
                if (a == count - 1) {
                    // The last point but one stays.
                    close_run(a - 2);
                    break;
                }
                ++a;
            } else if (open) {
                close_run(a - 2);
                open = false;
                // The last end that passed becomes the base, so neighbouring chords meet at a kept
                // point.
                b = a - 1;
                a = b + 2;
            } else {
                ++b;
                a = b + 2;
            }
        }
    }
    if (largest_deviation != nullptr) *largest_deviation = largest;
    return marked ? 0 : 1;
}

}  // namespace tarnwick
