// The profile sub-run: parameter file, in-process pocket cycle writing its own result file,
// read-back into point buffers (arcs broken by *STEP_MIN, infeed corners optionally smoothed)
// and the curves made from them.
#include "pocket/cycle/pocket_subrun.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>

#include "cycle/base/bnd_pocket_settings.h"
#include "cycle/base/capacity.h"
#include "cycle/base/comp_scale.h"
#include "cycle/base/cycle.h"
#include "cycle/base/fileutil.h"
#include "cycle/base/mem.h"
#include "cycle/base/messages.h"
#include "cycle/output/pof_reader.h"
#include "cycle/output/pof_writer.h"
#include "models/boundary.h"
#include "pocket/cycle/pocket_cycle.h"
#include "pocket/cycle/pocket_hooks.h"
#include "pocket/cycle/tolerances.h"
#include "pocket/kernel/pocket_state.h"

namespace tarnwick {

namespace {

// Lengths below this count as zero. It also keeps the division in point_buffer_split_at away from
// segments without length.
constexpr double seg_min = 1e-5;
constexpr const char* dash_line =
    "; ----------------------------------------------------------------------\n";

double dist(pt2 a, pt2 b) { return std::hypot(b.x - a.x, b.y - a.y); }

bool unsafe_path(const char* path) { return std::strpbrk(path, "\"\r\n") != nullptr; }

void slashes(std::string& s) { std::replace(s.begin(), s.end(), '\\', '/'); }

// Fill the reader's slots for events the profile makes no use of.
int hook_spatial_none(const char*, int) { return 0; }
int hook_text_none(const char*) { return 0; }

// Walking the links by address makes the empty list an ordinary case, and adding at the end keeps
// the curves in the order of the result file. The list takes over the curve.
void append_curve(profile_curve* c) {
    profile_curve** tail = &g_pocket_state.sub.profile_result_list;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = c;
}

// Looks for the two codes that the run stage emits through cycle_emit_error. A file that can't be
// opened counts as free of them, which leaves it to the later read to fail.
bool has_bare_error(const char* path) {
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) return false;
    char line[1024];
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f) != nullptr) {
        found = std::strstr(line, "error(103)") != nullptr || std::strstr(line, "error(207)") != nullptr;
    }
    std::fclose(f);
    return found;
}

}  // namespace

// Gives a buffer with all three arrays or null: if one of them fails, what was built is released.
point_buffer* point_buffer_new(std::int32_t capacity) {
    auto* b = capacity_alloc<point_buffer>(1);
    if (b == nullptr) return nullptr;
    b->points = capacity_alloc<pt2>(capacity);
    b->lengths = capacity_alloc<double>(capacity);
    b->flags = capacity_alloc<std::uint8_t>(capacity);
    if (b->points == nullptr || b->lengths == nullptr || b->flags == nullptr) {
        point_buffer_free(b);
        return nullptr;
    }
    // At least 1, because grow doubles the capacity and would stay at 0 for ever.
    b->capacity = capacity < 1 ? 1 : capacity;
    return b;
}

void point_buffer_free(point_buffer* buffer) {
    if (buffer == nullptr) return;
    sys_free(buffer->points);
    sys_free(buffer->lengths);
    sys_free(buffer->flags);
    sys_free(buffer);
}

namespace {

// Makes room for one more point. The capacity is written last, so that after a failure halfway it
// still states a size all three arrays have. The limit keeps the doubling from overflowing.
bool grow(point_buffer* b) {
    if (b->count < b->capacity) return true;
    if (b->capacity > INT32_MAX / 2) return false;
    const std::int32_t room = b->capacity * 2;
    if (!capacity_realloc(&b->points, room) || !capacity_realloc(&b->lengths, room) ||
        !capacity_realloc(&b->flags, room)) {
        return false;
    }
    b->capacity = room;
    return true;
}

}  // namespace

int point_buffer_add(point_buffer* buffer, pt2 p) {
    if (buffer == nullptr || buffer->points == nullptr || !grow(buffer)) return -1;
    const int n = buffer->count;
    buffer->points[n] = p;
    // lengths holds the path length from the first point: (0, 0), (3, 4), (3, 10) gives 0, 5, 11.
    // The other buffer methods rely on these never falling along the path.
    buffer->lengths[n] = n == 0 ? 0.0 : buffer->lengths[n - 1] + dist(buffer->points[n - 1], p);
    buffer->flags[n] = 0;
    ++buffer->count;
    return 0;
}

// The length is stored as given and the later ones are not recalculated, so p must lie on the path
// at that length. An index equal to count appends.
int point_buffer_insert_at_length(point_buffer* buffer, int index, pt2 p, double length) {
    if (buffer == nullptr || index < 0 || index > buffer->count || !grow(buffer)) return -1;
    for (int k = buffer->count; k > index; --k) {
        buffer->points[k] = buffer->points[k - 1];
        buffer->lengths[k] = buffer->lengths[k - 1];
        buffer->flags[k] = buffer->flags[k - 1];
    }
    buffer->points[index] = p;
    buffer->lengths[index] = length;
    buffer->flags[index] = 0;
    ++buffer->count;
    return 0;
}

// Returns the index of the point at a path length, inserting one if no point is within the
// tolerance. *inserted tells the caller whether indexes behind it have shifted.
int point_buffer_split_at(point_buffer* buffer, double length, double tolerance, int* inserted) {
    if (inserted != nullptr) *inserted = 0;
    if (buffer == nullptr || buffer->count < 2) return -1;
    for (int k = 0; k + 1 < buffer->count; ++k) {
        const double l0 = buffer->lengths[k], l1 = buffer->lengths[k + 1];
        // Segments ending before the wanted length are passed over. A length beyond the end of the
        // path runs through the loop and gives -1, one before the start gives index 0.
        if (l1 <= length - seg_min) continue;
        if (length - l0 < tolerance) return k;
        if (l1 - length < tolerance) return k + 1;
        if (l1 - l0 < seg_min) return -1;
        // With lengths 0 and 10 and a wanted length of 4, t is 0.4, and the new point lies four
        // tenths along the segment.
        const double t = (length - l0) / (l1 - l0);
        const pt2 a = buffer->points[k], b = buffer->points[k + 1];
        if (point_buffer_insert_at_length(buffer, k + 1, pt2{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)},
                                          length) != 0) {
            return -1;
        }
        if (inserted != nullptr) *inserted = 1;
        return k + 1;
    }
    return -1;
}

// Measures the stretch free of infeeds. A flag marks the start of an infeed segment, so the walk
// forward stops on a flagged point and the walk back stops before adding the segment that begins
// at one. With lengths 0, 4, 9, 11 and a flag at index 2, forward from 0 gives 9 and back from 3
// gives 0.
double point_buffer_length_to_flag(const point_buffer* buffer, int index, int direction) {
    if (buffer == nullptr || index < 0 || index >= buffer->count) return 0.0;
    double sum = 0.0;
    if (direction > 0) {
        for (int k = index; k + 1 < buffer->count; ++k) {
            sum += buffer->lengths[k + 1] - buffer->lengths[k];
            if (buffer->flags[k + 1] != 0) break;
        }
    } else {
        for (int k = index; k > 0; --k) {
            if (buffer->flags[k - 1] != 0) break;
            sum += buffer->lengths[k] - buffer->lengths[k - 1];
        }
    }
    return sum;
}

int arc_from_bulge_2d(vec3 end, pocket_bulge_arc* out, vec3 start, double bulge) {
    return arc_from_bulge(start, end, bulge, out);
}

int point_buffer_add_arc(double bulge, point_buffer* buffer, vec3 end) {
    if (buffer == nullptr || buffer->count < 1) return -1;
    // The arc starts at the last point stored, so the buffer must not be empty.
    const pt2 last = buffer->points[buffer->count - 1];
    pocket_bulge_arc arc{};
    // An arc that can't be built from the bulge is replaced by a straight line to its end.
    if (arc_from_bulge_2d(end, &arc, vec3{last.x, last.y, end.z}, bulge) != 0) {
        return point_buffer_add(buffer, pt2{end.x, end.y});
    }
    const double s = comp_scale;
    // The angle whose chord departs from the arc by step_min, brought to the scale of the points.
    // With radius 10, step_min 0.1 and scale 1, it is 2 * acos(0.99), about 0.283.
    const double g = 2.0 * acos_clamped(1.0 - boundary_pocket_settings.step_min / (s * arc.radius));
    const double sweep = arc.end_angle - arc.start_angle;
    const pt2 e{end.x, end.y};
    // Covers a step of zero or not a number, which would spoil the division below, and an arc
    // shorter than one step.
    if (!(g > 0.0) || g > std::fabs(sweep)) return point_buffer_add(buffer, e);
    const double sign = sweep < 0 ? -1.0 : 1.0;
    // A quarter arc of 1.571 with a step of 0.283 gives 5.55, rounded up to 6. The loop adds 5
    // points between, and the end closes the last, shorter piece.
    const int steps = static_cast<int>(std::ceil(std::fabs(sweep) / g));
    for (int k = 1; k < steps; ++k) {
        const double angle = arc.start_angle + sign * k * g;
        if (point_buffer_add(buffer, pt2{arc.centre.x + arc.radius * std::cos(angle),
                                         arc.centre.y + arc.radius * std::sin(angle)}) != 0) {
            return -1;
        }
    }
    const pt2 p = buffer->points[buffer->count - 1];
    const double dx = p.x - e.x, dy = p.y - e.y;
    // An end that nearly coincides with the last point is replaced by that point, so a point is
    // still added but the path does not move by a tiny step.
    return point_buffer_add(buffer, dx * dx + dy * dy < profile_point_same_sq ? p : e);
}

// Removes each infeed segment and bends the path on both sides of it, so that one ring runs
// smoothly into the next. d is the greatest length of the bend on either side.
void point_buffer_smooth_infeeds(point_buffer* buffer, double d) {
    if (buffer == nullptr) return;
    for (int i = 0; i + 1 < buffer->count; ++i) {
        if (buffer->flags[i] == 0) continue;
        const double back = point_buffer_length_to_flag(buffer, i, -1);
        const double ahead = point_buffer_length_to_flag(buffer, i + 1, 1);
        // The bend is kept within the free stretch on both sides, so it does not reach into a
        // neighbouring infeed.
        const double q = std::min({d, back, ahead});
        if (q < seg_min) continue;
        const pt2 v{buffer->points[i + 1].x - buffer->points[i].x,
                    buffer->points[i + 1].y - buffer->points[i].y};
        const double l = buffer->lengths[i + 1] - buffer->lengths[i];
        int w = -1, e = -1;
        for (int r = 5; r >= 1; --r) {
            int ins = 0;
            // Sets points at distances q, 0.8q down to 0.2q before the infeed, so that the bend
            // has something to move. Each insertion lies before i and pushes it on by one, hence
            // the step of i.
            const int idx = point_buffer_split_at(buffer, buffer->lengths[i] - r * 0.2 * q, seg_min, &ins);
            if (ins != 0) ++i;
            if (r == 5) w = idx;
        }
        for (int r = 1; r <= 5; ++r) {
            int ins = 0;
            const int idx = point_buffer_split_at(buffer, buffer->lengths[i + 1] + r * 0.2 * q, seg_min, &ins);
            // One less than the index found, because the end point of the infeed is taken out
            // below and later points move down by one.
            if (r == 5) e = idx < 0 ? -1 : idx - 1;
        }
        // The infeed segment goes: its start takes the place of its end.
        for (int k = i + 1; k + 1 < buffer->count; ++k) {
            buffer->points[k] = buffer->points[k + 1];
            buffer->lengths[k] = buffer->lengths[k + 1] - l;
            buffer->flags[k] = buffer->flags[k + 1];
        }
        --buffer->count;
        // Without a usable stretch the infeed stays removed, but no points are moved.
        if (w < 0 || e <= w || e >= buffer->count) continue;
        const double span = buffer->lengths[e] - buffer->lengths[w];
        if (!(span > 0.0)) continue;
        for (int k = w + 1; k < e; ++k) {
            const double t = (buffer->lengths[k] - buffer->lengths[w]) / span;
            // f rises from 0 at w to 1 at e. Points before the infeed move by f times its vector,
            // those behind it by f - 1, so both sides meet midway. For an infeed of (0, 4), the
            // start at t = 0.5 moves by (0, 2), and a point behind it at t = 0.6 moves back by
            // about 1.38.
            double f = (1.0 - std::cos(t * std::numbers::pi)) / 2.0;
            if (k > i) f -= 1.0;
            buffer->points[k].x += f * v.x;
            buffer->points[k].y += f * v.y;
        }
    }
}

// Scales the points and hands their array to a new curve. On success the buffer is left empty but
// still has to be freed by the caller; on failure the scaling is undone and the buffer keeps its
// points.
profile_curve* point_buffer_to_curve(point_buffer* buffer) {
    if (buffer == nullptr || buffer->count < 1) return nullptr;
    for (int k = 0; k < buffer->count; ++k) {
        buffer->points[k].x *= comp_scale;
        buffer->points[k].y *= comp_scale;
    }
    profile_curve* c = pcurve_new(buffer->points, buffer->count, pocket_profile_kind);
    if (c == nullptr) {
        for (int k = 0; k < buffer->count; ++k) {
            buffer->points[k].x /= comp_scale;
            buffer->points[k].y /= comp_scale;
        }
        return nullptr;
    }
    c->owns_points = 1;
    // Cleared because the curve owns the array now, and point_buffer_free would otherwise release
    // it a second time.
    buffer->points = nullptr;
    sys_free(buffer->lengths);
    sys_free(buffer->flags);
    buffer->lengths = nullptr;
    buffer->flags = nullptr;
    buffer->count = buffer->capacity = 0;
    return c;
}

// Has to run again whenever points were dropped, reversed or scaled, since the stored lengths
// don't follow such changes. Curves without points or without a length array are skipped.
void curve_list_lengths(profile_curve* list) {
    for (profile_curve* c = list; c != nullptr; c = c->next) {
        if (c->count < 1 || c->lengths == nullptr) continue;
        c->lengths[0] = 0.0;
        for (int k = 1; k < c->count; ++k) c->lengths[k] = c->lengths[k - 1] + dist(c->points[k - 1], c->points[k]);
        c->start = 0.0;
        c->end = c->lengths[c->count - 1];
    }
}

// Both ends of the range are included and the first of equally near points wins. A bad range gives
// -1 and leaves *distance untouched, which for_each_return relies on for its first points.
int points_nearest_before(const profile_curve* curve, int from, int to, pt2 p, double* distance) {
    if (curve == nullptr || from < 0 || to < from || to >= curve->count) return -1;
    int best = -1;
    double best_d = 0.0;
    for (int k = from; k <= to; ++k) {
        const double dk = dist(curve->points[k], p);
        if (best < 0 || dk < best_d) {
            best = k;
            best_d = dk;
        }
    }
    if (distance != nullptr) *distance = best_d;
    return best;
}

namespace {

// Calls found(index) for every return of the curve in order; stops when found returns false.
template <class F>
void for_each_return(const profile_curve* curve, double d, F&& found) {
    if (curve == nullptr) return;
    int last = 0;
    for (int i = 1; i < curve->count; ++i) {
        double dd = 0.0;
        // A return is a point closer than d to an earlier one since the last return. The range
        // stops at i - 2, as the direct neighbour would otherwise count. On a square of points 0
        // to 4 that closes on its start, point 4 is the return.
        if (points_nearest_before(curve, last, i - 2, curve->points[i], &dd) >= 0 && dd < d) {
            last = i;
            if (!found(i)) return;
        }
    }
}

}  // namespace

int curve_count_returns(const profile_curve* curve, double d) {
    int n = 0;
    for_each_return(curve, d, [&](int) {
        ++n;
        return true;
    });
    return n;
}

// n counts from 1; -1 means the curve has fewer returns.
int curve_find_return(const profile_curve* curve, int n, double d) {
    int seen = 0, at = -1;
    for_each_return(curve, d, [&](int i) {
        if (++seen == n) {
            at = i;
            return false;
        }
        return true;
    });
    return at;
}

// Keeps the first point and the last round of each curve with two or more returns.
void curve_list_trim_returns(profile_curve* list, double d) {
    for (profile_curve* c = list; c != nullptr; c = c->next) {
        const int b = curve_count_returns(c, d);
        if (b < 2) continue;
        const int at = curve_find_return(c, b - 1, d);
        if (at <= 1) continue;
        // Point 0 stays and the points from at on move up behind it. With 13 points and returns at
        // 4, 8 and 12, at is 8, 7 points go and 6 remain. The moved lengths are out of date until
        // curve_list_lengths runs.
        const int removed = at - 1;
        for (int k = at; k < c->count; ++k) {
            c->points[k - removed] = c->points[k];
            c->lengths[k - removed] = c->lengths[k];
            if (c->heights != nullptr) c->heights[k - removed] = c->heights[k];
        }
        c->count -= removed;
    }
}

// Hands the list to the caller, who has to free it; the state forgets it.
profile_curve* profile_result_take() {
    profile_curve* list = g_pocket_state.sub.profile_result_list;
    g_pocket_state.sub.profile_result_list = nullptr;
    return list;
}

// Only remembers the position, which becomes the first point if a contour starts from there.
int profile_on_move(const char*, int, vec3 p) {
    g_pocket_state.sub.profile_pending = p;
    g_pocket_state.sub.profile_pending_flag = 1;
    return 0;
}

int profile_on_contour_start(const char*, int, vec3) {
    if (g_pocket_state.sub.profile_buffer == nullptr) g_pocket_state.sub.profile_buffer = point_buffer_new(point_buffer_initial);
    if (g_pocket_state.sub.profile_buffer != nullptr && g_pocket_state.sub.profile_pending_flag != 0) {
        return point_buffer_add(g_pocket_state.sub.profile_buffer,
                                pt2{g_pocket_state.sub.profile_pending.x, g_pocket_state.sub.profile_pending.y});
    }
    return 0;
}

int profile_on_feed(const char*, int, vec3 end, double bulge) {
    if (g_pocket_state.sub.profile_buffer == nullptr) return 0;
    // A bulge near zero is a straight line, for which no arc could be built.
    if (std::fabs(bulge) < pocket_param_zero) return point_buffer_add(g_pocket_state.sub.profile_buffer, pt2{end.x, end.y});
    return point_buffer_add_arc(bulge, g_pocket_state.sub.profile_buffer, end);
}

int profile_on_infeed(int on) {
    // Marks the last point as the start of an infeed, the meaning point_buffer_smooth_infeeds
    // gives the flag. Switching off needs no action, since new points start unflagged.
    if (on != 0 && g_pocket_state.sub.profile_buffer != nullptr && g_pocket_state.sub.profile_buffer->count > 0)
        g_pocket_state.sub.profile_buffer->flags[g_pocket_state.sub.profile_buffer->count - 1] = 1;
    return 0;
}

int profile_on_contour_end() {
    if (g_pocket_state.sub.profile_buffer == nullptr) return 0;
    // A single point makes no curve, and the remembered position stays valid in that case.
    if (g_pocket_state.sub.profile_buffer->count > 1) {
        const bnd_pocket_settings& s = boundary_pocket_settings;
        if (std::fabs(s.flat_connect_factor) >= pocket_param_zero) {
            // Smoothing must come before the conversion, which takes the points away. A factor of
            // 0.5 with frradius 6 allows a bend of 6 on either side.
            point_buffer_smooth_infeeds(g_pocket_state.sub.profile_buffer, s.flat_connect_factor * s.frradius * 2.0);
        }
        if (profile_curve* c = point_buffer_to_curve(g_pocket_state.sub.profile_buffer)) append_curve(c);
        g_pocket_state.sub.profile_pending_flag = 0;
    }
    // Released with or without a curve, so the next contour starts with a new buffer.
    point_buffer_free(g_pocket_state.sub.profile_buffer);
    g_pocket_state.sub.profile_buffer = nullptr;
    return 0;
}

int pocket_profile_write_pcf(double a, double b, int o, int invert, const char* pcf_path,
                             const char* pof_path, const char* geometry_path) {
    if (pcf_path == nullptr || pof_path == nullptr || geometry_path == nullptr) return -1;
    std::string geo = geometry_path, pof = pof_path;
    slashes(geo);
    slashes(pof);
    // A quote or line end would end the entry and let the rest stand as entries.
    if (unsafe_path(geo.c_str()) || unsafe_path(pof.c_str())) return -1;
    std::FILE* f = std::fopen(pcf_path, "wt");
    if (f == nullptr) return -1;
    const bnd_pocket_settings& k = boundary_pocket_settings;
    const double s = comp_scale;
    std::fputs(dash_line, f);
    std::fputs("; PCF cvproftl - pocket strategy\n", f);
    std::fputs(dash_line, f);
    std::fputs("\n", f);
    std::fprintf(f, "  geoSource         :=  \"%s\"\n", geo.c_str());
    std::fprintf(f, "  pofFilename       :=  \"%s\"\n", pof.c_str());
    // Lengths are divided by the scale, back into the units of the file. With a = 5, b = 6 and
    // scale 1, the diameter is 10 and the allowance 1.
    std::fprintf(f, "  toolDiameter      :=  %.4lf\n", 2.0 * a / s);
    std::fprintf(f, "  planeAllowance    :=  %.4lf\n", (b - a) / s);
    // pocket_profile flips the side when it inverts, and this comparison flips it back: side 0
    // gives counterClockwise with invert 0 or 1.
    std::fputs(o == invert ? "  orientation        :=  counterClockwise\n" : "  orientation        :=  clockwise\n", f);
    if (s > 2.0) std::fputs("  lengthOfUnit      :=  inch\n", f);
    std::fputs("\n", f);
    std::fputs("  clearancePlane    :=  1.0\n", f);
    std::fputs("  clearanceDistance :=  0.0\n", f);
    std::fputs("  infeedDepth       :=  100000.0\n", f);
    std::fputs("  infeedFactor      :=  0.5\n", f);
    std::fputs("  oriAutomatic      :=  full\n", f);
    // Holds factor times radius at 0.2 at most: a radius of 5 gives 0.04, while 0.3 keeps the
    // plain 0.5. Both forms meet at a radius of 0.4.
    std::fprintf(f, "  reduceFactor      := %.3lf\n", a / s * 0.5 > 0.2 ? 0.2 * s / a : 0.5);
    if (std::fabs(k.fillet_radius) >= pocket_param_zero)
        std::fprintf(f, "  filletRadius      :=  %.6lf\n", k.fillet_radius);
    if (std::fabs(k.infeed_radius) >= pocket_param_zero)
        std::fprintf(f, "  infeedRadius      :=  %.6lf\n", k.infeed_radius);
    if (k.fillet_corners != 0) std::fputs("  filletCorners     :=  true\n", f);
    if (std::fabs(k.flat_connect_factor) >= pocket_param_zero) std::fputs("  triggerInfeed     :=  true\n", f);
    if (k.pocket_reduce == 0) std::fputs("  suppressReduction :=  true\n", f);
    if (k.edge_movement != 0) std::fputs("  edgeMovement      :=  force\n", f);
    std::fputs("\n", f);
    std::fputs("  NCOutp             :=  false\n", f);
    std::fputs("\n", f);
    std::fputs(dash_line, f);
    // Read before the file is closed, and the close itself must succeed too, as buffered text may
    // fail only then. A cut-off file is thus reported and not run.
    const bool written = std::ferror(f) == 0;
    return std::fclose(f) == 0 && written ? 1 : -1;
}

// Runs the pocket cycle inside this process, with arguments laid out like a command line. Returns
// the result of cycle_run, or 1 when the cycle did not start.
int pocket_run_cycle(const char* path) {
    g_pocket_state.pocket_current_cycle = &pocket_cycle_class;
    const std::string file_arg = std::string("-s") + (path != nullptr ? path : "");
    const char* argv[] = {"kvCCP", file_arg.c_str(), "-POF"};
    // The cycle selects an output of its own, so the caller's stream is kept and selected again,
    // also after a failed start.
    std::FILE* kept = pof_output_stream();
    int r = 1;
    if (cycle_start(&pocket_cycle_class, argv, 3, 0) == 1) r = cycle_run(&pocket_cycle_class);
    (void)pof_select_output(kept);
    return r;
}

// Writes the parameter file, runs the cycle and reads its result, with the installed callbacks
// turning the moves into curves. Returns a list the caller owns, or null on failure; each way out
// puts the earlier callbacks back.
profile_curve* pocket_profile(const char* geometry_path, double a, double b, int side, int invert) {
    pof_reader_hooks hooks{};
    (void)pof_callbacks_clear(&hooks);
    hooks.planar_begin = profile_on_contour_start;
    hooks.spatial_begin = hook_spatial_none;
    hooks.chain_end = profile_on_contour_end;
    hooks.planar_point = profile_on_feed;
    hooks.spatial_point = profile_on_move;
    hooks.on_start = hook_text_none;
    hooks.on_infeed = profile_on_infeed;
    pof_callbacks_install(&hooks);

    const char* dir = boundary_pocket_settings.tmp_dir.data();
    char pcf[1024], pof[1024];
    const bool paths = path_join(dir, pcf, sizeof pcf, "tmp.pcf") == 1 &&
                       path_join(dir, pof, sizeof pof, "tmp.pof") == 1;
    // What an earlier run left would otherwise be read as part of this result.
    if (paths) (void)std::remove(pof);  // the POF writer appends
    const char* geo = geometry_path != nullptr ? geometry_path : "";
    if (!paths || pocket_profile_write_pcf(a, b, invert != 0 ? 1 - side : side, invert, pcf, pof, geo) != 1) {
        (void)msg_string(9, 850, "* Error writing pocket pcf file %s", geo);
        pof_callbacks_restore();
        return nullptr;
    }
    (void)msg_double(9, 851, "* Generating pocket profile...", 0);
    const int code = pocket_run_cycle(pcf);
    // A failed pocket run, or one that reported only a bare code, gives no usable curves.
    if (code != 0 || has_bare_error(pof)) {
        (void)msg_double(9, 852, "* Generationg pocket profile completed with error", 0);
        pof_callbacks_restore();
        return nullptr;
    }
    (void)msg_double(9, 853, "* Generating pocket profile completed", 0);
    // A position left over from earlier reading must not become the first point of a curve.
    g_pocket_state.sub.profile_pending_flag = 0;
    const int read = pof_to_dxf(pof);
    // The owner takes the list only after a good read; after a bad one, the curves made so far are
    // freed. The state is then cleared in both cases, so that the list has a single owner.
    pcurve_owner list{read >= 0 ? g_pocket_state.sub.profile_result_list : nullptr};
    if (read < 0) pcurve_free_list(g_pocket_state.sub.profile_result_list);
    g_pocket_state.sub.profile_result_list = nullptr;
    point_buffer_free(g_pocket_state.sub.profile_buffer);
    g_pocket_state.sub.profile_buffer = nullptr;
    // A read that succeeds but yields no curve also counts as a failure.
    if (!list) {
        (void)msg_string(9, 854, "* Problems interpreting pocket result file", pof);
        pof_callbacks_restore();
        return nullptr;
    }
    profile_curve* head = list.release();
    // Takes the address of the head because sorting may put another curve first.
    if (boundary_pocket_settings.prof_sort != 0) (void)boundary_order_optimize(&head, vec3{-10000, -10000, 0});
    if (boundary_pocket_settings.pock_finonly != 0) curve_list_trim_returns(head, pocket_profile_return_distance);
    // The pocket was run on the opposite side for invert, so the curves are turned round here.
    if (invert != 0) {
        for (profile_curve* c = head; c != nullptr; c = c->next) pcurve_reverse(c);
    }
    // Comes last, because trimming and reversing leave the lengths out of step with the points.
    curve_list_lengths(head);
    pof_callbacks_restore();
    return head;
}

}  // namespace tarnwick
