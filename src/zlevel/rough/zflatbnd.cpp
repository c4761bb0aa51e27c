// Flat-area boundaries of slope mode: block writers of the slope boundary file, the links
// between the runs of neighbouring levels, the hand-over to the Z-boundary library, smoothing
// of its result and the marks of the machining boundary contours it touches.
#include "zlevel/rough/zflatbnd.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "curves/chain2_offset.h"
#include "curves/curve3.h"
#include "curves/open_chain.h"
#include "curves/pkont3d.h"
#include "curves/smooth.h"
#include "cycle/base/comp_scale.h"
#include "cycle/base/fileutil.h"
#include "cycle/base/numfmt.h"
#include "cycle/base/owner.h"
#include "cycle/base/zfin_settings.h"
#include "cycle/output/nc_output.h"
#include "geom/box_tree.h"
#include "geom/csys.h"
#include "geom/plist_reduce.h"
#include "models/zboundary.h"
#include "paths/path_run.h"
#include "zlevel/exchange/zlevel_state.h"
#include "zlevel/rough/pencil_cut.h"
#include "zlevel/rough/zslope.h"

namespace tarnwick {
namespace {

// Serves as the zero for coordinates, heights, offsets and radii alike, so a change here shifts
// all of those tests together.
constexpr double flat_zero_tol = 1e-5;

// Appending lets the writers add block after block to one file, so a file from an earlier build
// has to be removed first. An empty path, as join_tmp leaves it on failure, gives null, which the
// writers turn into -1.
file_owner open_append(const char* path) {
    if (path == nullptr || path[0] == '\0') return nullptr;
    return file_owner{std::fopen(path, "a")};
}

// The point comes by value, so taking it out of the computation frame leaves the caller's point as
// it was.
void write_point(std::FILE* f, vec3 p, bool transform) {
    if (transform) csys_from_a(&p);
    char line[slope_point_text_size];
    (void)slope_point_text(line, sizeof line, p, nc_work_file_decimals());
    std::fputs(line, f);
}

// The list's points that are not deleted, as a block.
void write_list_block(std::FILE* f, const point_list* l, int number, bool transform) {
    // Break points are written like ordinary points, so a caller that wants a block for each run
    // has to split the path beforehand.
    std::fprintf(f, "**BND %d\n", number);
    for (int i = 0; i < l->count; ++i)
        if (plist_type(l, i) != pt_type::deleted) write_point(f, l->points[i], transform);
    std::fputs("**END\n", f);
}

double dist_xy(const vec3& a, const vec3& b) { return std::hypot(a.x - b.x, a.y - b.y); }

double segment_distance_xy(double px, double py, const seg2& s) {
    const double ux = s.x2 - s.x1, uy = s.y2 - s.y1;
    const double ll = ux * ux + uy * uy;
    double t = 0.0;
    // Clamping keeps the foot on the segment. For the segment (0,0)-(10,0) and the point (13,4), t
    // = 1.3 becomes 1 and the distance is hypot(3,4) = 5. A segment without length keeps t = 0 and
    // gives the distance to its start.
    if (ll > 0.0) t = std::clamp(((px - s.x1) * ux + (py - s.y1) * uy) / ll, 0.0, 1.0);
    return std::hypot(s.x1 + t * ux - px, s.y1 + t * uy - py);
}

// Heights play no part, which lets runs of different levels be compared in plan.
double curve_distance_xy(const curve3* c, const vec3& p) {
    double t = 0.0;
    vec3 at{};
    return curve3_nearest_xy(c, &p, &t, &at);
}

bool usable(const curve3* c) { return c != nullptr && c->count >= 2; }

// A link from end x to candidate y between run p and run q stays near the runs.
bool stays_near(const vec3& x, const vec3& y, const curve3* p, const curve3* q, double c) {
    // One near end is enough, and the two tests differ: y may lie up to c from p, or x up to 3c
    // from q. The midpoint test of slope_link_is_free then has to agree as well.
    const bool near = curve_distance_xy(p, y) < c || curve_distance_xy(q, x) < 3.0 * c;
    return near && slope_link_is_free(x, y, p, q, c) != 0;
}

// Links end x to the nearest point of run q when within c.
void link_to_nearest(const vec3& x, const curve3* q, double c) {
    double t = 0.0;
    vec3 at{};
    if (curve3_nearest_xy(q, &x, &t, &at) < c) (void)slope_write_link_bnd(x, at);
}

// Every contour of the set: outer contours through next, each with its islands.
template <class F>
void each_contour(kont2d_contour* set, F&& f) {
    // An outer contour is visited before its islands, and the flag tells f which kind it has.
    // Islands are followed one level deep.
    for (kont2d_contour* o = set; o != nullptr; o = o->next) {
        f(o, true);
        for (kont2d_contour* i = o->first_island; i != nullptr; i = i->next) f(i, false);
    }
}

bool join_tmp(const zfin_settings& s, const char* name, char* out, std::size_t size) {
    // a directory too long for the field gives no path rather than a cut one
    if (path_join(s.tmp_dir.data(), out, size, name) == 1) return true;
    // The empty string is what open_append and slope_write_curves_bnd refuse, so later writes to
    // this path fail instead of landing in a wrong file.
    out[0] = '\0';
    return false;
}

}  // namespace

// Run this before a build: it sets the path which the run, link and section blocks are then
// appended to, and deletes what an earlier build left there. If the path does not fit, it stays
// empty and the writers return -1.
int zslope_remove_bnd() {
    const zfin_settings& s = *zfin_settings_get();
    if (join_tmp(s, slope_bnd_name, g_zlevel_state.slope_bnd_path.data(), g_zlevel_state.slope_bnd_path.size()))
        (void)std::remove(g_zlevel_state.slope_bnd_path.data());
    return 1;
}

const char* zslope_bnd_path() { return g_zlevel_state.slope_bnd_path.data(); }

// Kept in the shared state until flat_area_boundaries_build turns it into the limit for the
// Z-boundary library.
void slope_set_offset(double offset) { g_zlevel_state.slope_offset = offset; }
double slope_offset() { return g_zlevel_state.slope_offset; }

double slope_link_distance(double angle, double step) {
    // step / tan(angle) is the distance in plan between two levels on a wall of that angle: at 30
    // degrees and step 1 it is about 1.73. From 45 degrees up the step itself is used, and since
    // tan 45 = 1 the two cases meet without a jump.
    const double k = angle < 45.0 ? 1.0 / std::tan(angle * slope_deg_to_rad) : 1.0;
    return k * step;
}

double slope_flat_area_limit(double offset, double step, double scale) {
    // An offset counts as given when its size reaches the zero tolerance, so a negative one is
    // passed on with its sign. Otherwise the limit is the step plus a share of it, held down by
    // the cap. An offset of 3 at scale 2 gives 1.5.
    const double limit = std::fabs(offset) >= flat_zero_tol
                             ? offset
                             : step + std::min(slope_limit_share * step, slope_limit_cap);
    return limit / scale;
}

double slope_boundary_scale(double scale, double step) {
    return step < slope_fine_step ? scale * slope_fine_scale : scale;
}

// Both ends of the range belong to the run: first 3 and last 7 are five points, and the list is
// made with room for six. The reduction works on the copy, so the machining path keeps its points.
int slope_write_run_bnd(const point_list* path, int first, int last) {
    if (path == nullptr) return -1;
    plist_owner copy{plist_new(last - first + 2, 0)};
    if (!copy || plist_copy_range(copy.get(), path, first, last) < 0) return -1;
    (void)plist_reduce(copy.get(), slope_bnd_reduce_chord, slope_bnd_reduce_tol);
    // Opened after the copy has succeeded, so a failure up to here leaves no half-written block in
    // the file.
    file_owner f = open_append(g_zlevel_state.slope_bnd_path.data());
    if (!f) return -1;
    write_list_block(f.get(), copy.get(), 1, true);
    return 1;
}

int slope_write_runs_bnd(const point_list* path) {
    if (path == nullptr) return -1;
    int first = 0, last = 0;
    // The search goes on behind the last point of the run just found. If a run fails, the loop
    // ends with -1 and the blocks of the earlier runs stay in the file.
    for (int k = 0; path_next_run(k, 0, path, &first, &last) >= 0; k = last + 1)
        if (slope_write_run_bnd(path, first, last) < 0) return -1;
    return 1;
}

// The block runs from b to a, the reverse of the argument order. The file is closed again on
// return, so the next writer or reader finds the block complete.
int slope_write_link_bnd(const vec3& a, const vec3& b) {
    file_owner f = open_append(g_zlevel_state.slope_bnd_path.data());
    if (!f) return -1;
    std::fputs("**BND 1\n", f.get());
    write_point(f.get(), b, true);
    write_point(f.get(), a, true);
    std::fputs("**END\n", f.get());
    return 1;
}

std::size_t slope_point_text(char* out, std::size_t size, const vec3& p, int decimals) {
    if (out == nullptr || size == 0) return 0;
    // Three numbers of at most num_fixed_size - 1 characters each and their seven letters and
    // blanks fit the line.
    static_assert(slope_point_text_size >= 3 * (num_fixed_size - 1) + 8);
    char line[slope_point_text_size];
    std::size_t n = 0;
    const double values[3] = {p.x, p.y, p.z};
    const char* heads[3] = {"X", " Y", " Z"};
    for (int k = 0; k < 3; ++k) {
        for (const char* h = heads[k]; *h != '\0'; ++h) line[n++] = *h;
        num_fixed(line + n, num_fixed_size, values[k], decimals);
        // The next piece starts on the terminator of the number just written and overwrites it.
        // After the final newline the line has no terminator of its own, so it is copied by length
        // below.
        n += std::strlen(line + n);
    }
    line[n++] = '\n';
    // One character is reserved for the terminator: with size 10 a longer line keeps 9 characters
    // and loses its newline. The return value is the length really kept, which append_point relies
    // on.
    const std::size_t kept = std::min(n, size - 1);
    std::memcpy(out, line, kept);
    out[kept] = '\0';
    return kept;
}

int slope_write_contour_bnd(const char* file, const kont2d_contour* contour) {
    if (contour == nullptr) return -1;
    file_owner f = open_append(file);
    if (!f) return -1;
    std::fputs("**BND 1\n", f.get());
    // The start of the first segment and then the end of each segment give one point more than
    // there are segments, so a closed square is written as five points. A contour without segments
    // still yields an empty block.
    if (contour->count > 0 && contour->segments != nullptr) {
        write_point(f.get(), vec3{contour->segments[0].x1, contour->segments[0].y1, 0.0}, true);
        for (int i = 0; i < contour->count; ++i)
            write_point(f.get(), vec3{contour->segments[i].x2, contour->segments[i].y2, 0.0}, true);
    }
    std::fputs("**END\n", f.get());
    return 1;
}

namespace {

// Appends the text of a point as write_point writes it (out of the computation frame).
void append_point(std::string& text, vec3 p) {
    csys_from_a(&p);
    char line[slope_point_text_size];
    text.append(line, slope_point_text(line, sizeof line, p, nc_work_file_decimals()));
}

// The block slope_write_contour_bnd writes for the contour.
std::string contour_block(const kont2d_contour& contour) {
    // Has to give the same text as slope_write_contour_bnd, because contour_blocks::write falls
    // back to that function when memory runs out. Change the format in both places.
    std::string text = "**BND 1\n";
    if (contour.count > 0 && contour.segments != nullptr) {
        append_point(text, vec3{contour.segments[0].x1, contour.segments[0].y1, 0.0});
        for (int i = 0; i < contour.count; ++i)
            append_point(text, vec3{contour.segments[i].x2, contour.segments[i].y2, 0.0});
    }
    text += "**END\n";
    return text;
}

// The blocks of the machining boundary's contours within one build of the flat areas: a
// contour goes to the area file, to the slope file or the result file, or to two of them, and
// its block is formatted once. The frame and the decimals stay as they are during the build.
class contour_blocks {
public:
    // slope_write_contour_bnd with the block of an earlier write of the same contour.
    int write(const char* file, const kont2d_contour* contour) {
        if (contour == nullptr) return -1;
        try {
            const std::string* block = nullptr;
            // The address of the contour is the key, so a contour must stay alive with its
            // segments unchanged while this object is in use. A change of its closed mark does no
            // harm, as the mark is not part of the text.
            for (const auto& [c, text] : blocks_)
                if (c == contour) block = &text;
            file_owner f = open_append(file);
            if (!f) return -1;
            if (block == nullptr) {
                blocks_.emplace_back(contour, contour_block(*contour));
                // Taken after the insertion, since growing the vector may move the strings it
                // holds.
                block = &blocks_.back().second;
            }
            std::fputs(block->c_str(), f.get());
            return 1;
        } catch (const std::bad_alloc&) {
            // Memory can only run out before the text is put into the file, and the first handle
            // is already closed here, so the block is not written twice.
            return slope_write_contour_bnd(file, contour);
        }
    }

private:
    std::vector<std::pair<const kont2d_contour*, std::string>> blocks_;
};

}  // namespace

int slope_write_chains_bnd(const pkont3d* contours, const char* file, double z, int transform) {
    if (contours == nullptr) return -1;
    chainset_owner set{chainset_new(0.0, slope_chain_capacity, slope_chain_segments)};
    if (!set || chainset_from_contours(set.get(), contours) == -1) return -1;
    file_owner f = open_append(file);
    if (!f) return -1;
    int number = 0;
    const pt2 from{slope_chain_start_x, 0.0};
    // The body marks no chain as done, so the loop relies on chainset_nearest_chain giving a
    // different chain at each call and a negative index at the end.
    for (int k = chainset_nearest_chain(set.get(), from); k >= 0;
         k = chainset_nearest_chain(set.get(), from)) {
        const chain& c = set->chains[k];
        if (c.count < 1) continue;
        plist_owner l{plist_new(c.count + 2, 0)};
        if (!l) return -1;
        double length = 0.0;
        for (int i = 0; i <= c.count; ++i) {
            // The extra turn at i == count takes the first point from the list, where it is
            // already transformed. That is why the transformation below is skipped for it; a
            // second one would move the closing point away.
            vec3 p = i < c.count ? vec3{c.segments[i].x1, c.segments[i].y1, z} : l->points[0];
            if (i < c.count && transform != 0) csys_from_a(&p);
            if (i == c.count) {
                // closed by repeating the first point when the last differs
                const vec3& q = l->points[l->count - 1];
                if (std::fabs(q.x - p.x) < flat_zero_tol && std::fabs(q.y - p.y) < flat_zero_tol &&
                    std::fabs(q.z - p.z) < flat_zero_tol)
                    break;
            }
            // The running length becomes the parameter of each point. A chain of four segments
            // gives four start points and then the first again, five in all, within the count + 2
            // places asked for.
            if (l->count > 0) length += vec3_dist(&l->points[l->count - 1], &p);
            if (plist_append(l.get(), length, &p, 0, nullptr, 0) < 0) return -1;
        }
        (void)plist_reduce(l.get(), slope_bnd_reduce_chord, slope_bnd_reduce_tol);
        // Passed as false because the points were transformed while the list was built, if the
        // caller wished it.
        write_list_block(f.get(), l.get(), ++number, false);
    }
    return 1;
}

int slope_pencil_sections_bnd(model* m, const char* file) {
    if (m == nullptr || m->tris == nullptr || m->tool == nullptr) return 1;
    const zfin_settings& s = *zfin_settings_get();
    // The section control works on a model and a tool of its own here, so the caller's tool stays
    // as it is.
    tool_shape tool = *m->tool;
    model copy{};
    (void)model_init(&copy, model_kind_triangles);
    copy.tool = &tool;
    zcut_job job{};
    if (zcut_control(&job, &copy, m) == 0) {
        const double c = m->tool->corner;
        // The first section lies at c + oberfl - aufmass, the second at tief - vertzustel + c -
        // aufmass. With c = 2, oberfl = 0, aufmass = 0.5, tief = -20 and vertzustel = 1 these are
        // 1.5 and -19.5. Each is written directly after its zcut_finish, since both are read from
        // job.contour, and a failed step drops the ones behind it. Both go out at height 0 before
        // the transformation.
        if (zcut_finish(&job, &copy, c + s.oberfl - s.aufmass) == 0 &&
            slope_write_chains_bnd(job.contour, file, 0.0, 1) == 1 &&
            zcut_finish(&job, &copy, s.tief - s.vertzustel + c - s.aufmass) == 0)
            (void)slope_write_chains_bnd(job.contour, file, 0.0, 1);
    }
    // Reached after a failed zcut_control too, so whatever the job took up to then is released.
    zcut_free(&job, &copy);
    return 1;
}

// Looks at the midpoint alone and accepts it when it lies within c of either run. A long link
// whose middle is far from both is refused even if its ends are close.
int slope_link_is_free(const vec3& a, const vec3& b, const curve3* p, const curve3* q, double c) {
    const vec3 mid{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0, (a.z + b.z) / 2.0};
    return curve_distance_xy(p, mid) < c || curve_distance_xy(q, mid) < c ? 1 : 0;
}

int slope_link_level_runs(double d) {
    double r = slope_link_reach * d, c = slope_link_catch * d;
    // For a small distance all three lengths are doubled. They have to change together, because r
    // and c were worked out from the old d.
    if (d < slope_fine_step) {
        d *= 2.0;
        r *= 2.0;
        c *= 2.0;
    }
    // The whole file is read before the first link is appended, so new links are not themselves
    // taken as runs to be linked.
    curve3_list_owner list{curve3_list_from_file(g_zlevel_state.slope_bnd_path.data())};
    if (!list) return 0;
    std::vector<const curve3*> runs;
    try {
        for (const curve3_list* n = list.get(); n != nullptr; n = n->next) runs.push_back(n->curve);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (std::size_t a = 0; a < runs.size(); ++a) {
        const curve3* p = runs[a];
        if (!usable(p)) continue;
        const vec3 e = p->points[0], h = p->points[p->count - 1];
        // Measured in space, so a run that comes back to its start in plan but at another height
        // counts as open.
        const bool closed = vec3_dist(&e, &h) < slope_link_closed_tol;
        for (std::size_t b = a + 1; b < runs.size(); ++b) {
            const curve3* q = runs[b];
            if (!usable(q)) continue;
            const vec3 v = q->points[0], w = q->points[q->count - 1];
            // Runs whose first points share a height belong to one level and get no link.
            if (std::fabs(v.z - e.z) < flat_zero_tol) continue;
            // Ends the search for this run, which relies on the runs standing in the file from the
            // top down: once one starts too far below, those behind it are taken to be lower
            // still. A later run that lies higher does not end it.
            if (v.z < e.z - d * (1.0 + slope_link_level_share)) break;
            // The ends of a closed run are just the place where it was opened, so it gets no links
            // from them. An open run is joined start to start and end to end, and from both ends
            // to the nearest point of q.
            if (!closed) {
                if (dist_xy(v, e) < r && stays_near(v, e, p, q, c)) (void)slope_write_link_bnd(v, e);
                if (dist_xy(w, h) < r && stays_near(w, h, p, q, c)) (void)slope_write_link_bnd(w, h);
                link_to_nearest(e, q, c);
                link_to_nearest(h, q, c);
            }
            // The other direction, done for closed runs as well: the ends of q are linked to the
            // nearest point of p. It also catches a short q lying beside the middle of a long p.
            link_to_nearest(v, p, c);
            link_to_nearest(w, p, c);
        }
    }
    return 0;
}

int slope_curve_self_cuts(const curve3* curve) {
    // Fewer than three points make at most one segment, which cannot cross itself.
    if (curve == nullptr || curve->count < 3) return 0;
    std::vector<seg2> segs;
    std::vector<isect_rec> cuts;
    try {
        segs.reserve(static_cast<std::size_t>(curve->count));
        for (int i = 0; i + 1 < curve->count; ++i) {
            const vec3& a = curve->points[i];
            const vec3& b = curve->points[i + 1];
            segs.push_back(seg2{a.x, a.y, b.x, b.y});
        }
        cuts.resize(chain2_table_size);
    } catch (const std::bad_alloc&) {
        return 1;  // cannot tell: the caller keeps the curve as it was
    }
    // The test is made in plan. A negative result counts as a cut too, so slope_smooth_curve then
    // drops its smoothed curve.
    const int n = chain2_collect_cuts_fixed(segs.data(), static_cast<int>(segs.size()), cuts.data(), 0);
    return n != 0 ? 1 : 0;
}

// Resamples the curve at even spacing, smooths the distance of the samples from the origin within
// a band of t, and moves each sample along its ray to the smoothed distance. The work is done on a
// second curve, so a return of 0 leaves the given one untouched.
int slope_smooth_curve(curve3* curve, double t) {
    if (curve == nullptr || curve->count < 2 || !(t > 0.0)) return 0;
    const double start = curve->params[0];
    const double length = curve->params[curve->count - 1] - start;
    if (!(length > 0.0)) return 0;
    // With length 100 and a spacing of 3 this is trunc(33.3) + 1 = 34 samples. The count stays a
    // double until it has passed the limits, because converting a value too large for int is
    // undefined; the negated test also refuses NaN.
    const double count = std::trunc(length / (slope_smooth_spacing * t)) + 1.0;
    if (!(count >= 2.0) || count > static_cast<double>(plist_max_capacity)) return 0;
    const int n = static_cast<int>(count);
    curve3_owner smooth{curve3_new(n)};
    if (!smooth) return 0;
    try {
        std::vector<double> s(static_cast<std::size_t>(n)), r(s.size()), z(s.size());
        const std::vector<double> band(s.size(), t);
        for (int i = 0; i < n; ++i) {
            const auto k = static_cast<std::size_t>(i);
            // Dividing by n rather than n - 1 keeps the last sample one spacing short of the end:
            // at length 100 and n = 34 it lies near 97.06. On a closed curve the end would repeat
            // the start.
            s[k] = i * length / n;
            vec3 p{};
            if (curve3_eval(curve, start + s[k], &p) < 0) return 0;
            smooth->points[i] = p;
            smooth->params[i] = s[k];
            r[k] = std::hypot(p.x, p.y);  // distance from the computation frame's origin
        }
        if (smooth_fit(s.data(), r.data(), band.data(), band.data(), z.data(), n) != 1) return 0;
        for (int i = 0; i < n; ++i) {
            const auto k = static_cast<std::size_t>(i);
            vec3& p = smooth->points[i];
            // A sample (3,4) has r = 5; smoothed to 5.5 the factor is 1.1 and the point becomes
            // (3.3,4.4). Close to the origin the ray has no usable direction and the division
            // would blow up, so the point keeps its place. The height is set to 0.
            const double f = r[k] > flat_zero_tol ? z[k] / r[k] : 1.0;
            p = vec3{p.x * f, p.y * f, 0.0};
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }
    // The count has to be set before the reduction and the self-cut test, which work on the filled
    // points.
    smooth->count = n;
    // The last sample is replaced by the first, so the result is closed exactly.
    smooth->points[n - 1] = smooth->points[0];
    if (curve3_reduce(smooth.get(), slope_smooth_reduce_chord, slope_smooth_reduce_tol) < 0) return 0;
    if (slope_curve_self_cuts(smooth.get()) != 0) return 0;
    // The caller's object takes over the new arrays, and the old ones are released with the local
    // owner.
    std::swap(*curve, *smooth);
    return 1;
}

int slope_write_curves_bnd(const char* file, const curve3_list* list) {
    if (file == nullptr || file[0] == '\0') return -1;
    // Replaces the old content, unlike the appending writers. A caller that rewrites a file it has
    // read must hold the curves in memory by now, as slope_smooth_bnd_file does.
    file_owner f{std::fopen(file, "wt")};
    if (!f) return -1;
    for (const curve3_list* n = list; n != nullptr; n = n->next) {
        const curve3* c = n->curve;
        if (c == nullptr) continue;
        std::fputs("**BND 1\n", f.get());
        for (int i = 0; i < c->count; ++i) {
            // Each point is compared with its neighbour in the curve, not with the last one
            // written.
            if (i > 0 && vec3_dist(&c->points[i], &c->points[i - 1]) < flat_zero_tol) continue;
            write_point(f.get(), c->points[i], true);
        }
        std::fputs("**END\n", f.get());
    }
    return 1;
}

int slope_smooth_bnd_file(const char* file, double t) {
    curve3_list_owner list{curve3_list_from_file(file)};
    if (!list) return 0;  // nothing read: the file stays as it is
    // A curve that cannot be smoothed stays in the list unchanged and is written back with the
    // others.
    for (curve3_list* n = list.get(); n != nullptr; n = n->next) (void)slope_smooth_curve(n->curve, t);
    (void)slope_write_curves_bnd(file, list.get());
    return 0;
}

namespace {

// The points of a file's curves in a box tree (a box without extent each), so that the touch
// test of each contour looks only at the points near its segments. A point within
// slope_touch_tol of a segment lies that close to the segment's box; the query box is grown by
// twice that, far more than the rounding of the distance.
struct touch_points {
    // Item i of the tree is points[i], so the points and the boxes must be filled in the same
    // order and number.
    std::vector<pt2> points;
    box_tree tree;
};

// Expects an empty target and may throw bad_alloc. False means the tree cannot be used, and the
// callers then compare each point with each segment.
bool touch_points_build(const curve3_list* list, touch_points* out) {
    std::vector<double> boxes;
    for (const curve3_list* n = list; n != nullptr; n = n->next) {
        const curve3* c = n->curve;
        if (c == nullptr) continue;
        for (int i = 0; i < c->count; ++i) {
            const vec3& p = c->points[i];
            out->points.push_back(pt2{p.x, p.y});
            boxes.insert(boxes.end(), {p.x, p.y, p.x, p.y});
        }
    }
    return box_tree_build(&out->tree, boxes) == 0;
}

bool contour_touches_points(const touch_points& t, const kont2d_contour& contour) {
    constexpr double grow = 2.0 * slope_touch_tol;
    bool touches = false;
    for (int k = 0; k < contour.count && !touches; ++k) {
        const seg2& s = contour.segments[k];
        // The ends of a segment may come in either order, hence the minimum and maximum for each
        // axis.
        const double box[4] = {std::fmin(s.x1, s.x2) - grow, std::fmin(s.y1, s.y2) - grow,
                               std::fmax(s.x1, s.x2) + grow, std::fmax(s.y1, s.y2) + grow};
        box_tree_query_loose(t.tree, box, [&](std::int32_t item) {
            const pt2& p = t.points[static_cast<std::size_t>(item)];
            // The box only preselects; this exact distance decides. A hit returns false to end the
            // query, because the flag is assigned afresh for each item and a later miss would wipe
            // it out.
            touches = segment_distance_xy(p.x, p.y, s) < slope_touch_tol;
            return !touches;
        });
    }
    return touches;
}

}  // namespace

int slope_contour_touches_file(const curve3_list* list, const kont2d_contour* contour) {
    if (contour == nullptr || contour->segments == nullptr) return 0;
    try {
        touch_points t;
        if (touch_points_build(list, &t)) return contour_touches_points(t, *contour) ? 1 : 0;
    } catch (const std::bad_alloc&) {
        // no room for the tree: every point against every segment
    }
    // Also reached when the tree build reports failure without throwing. It applies the same
    // distance and tolerance, so the answer does not depend on which way was taken.
    for (const curve3_list* n = list; n != nullptr; n = n->next) {
        const curve3* c = n->curve;
        if (c == nullptr) continue;
        for (int i = 0; i < c->count; ++i)
            for (int k = 0; k < contour->count; ++k)
                if (segment_distance_xy(c->points[i].x, c->points[i].y, contour->segments[k]) <
                    slope_touch_tol)
                    return 1;
    }
    return 0;
}

// Writes the mark into the closed field, where flat_area_boundaries_build reads it. An unreadable
// file leaves the marks as they are.
int slope_mark_touched_boundaries(const char* file, kont2d_contour* boundary) {
    if (boundary == nullptr) return 0;
    curve3_list_owner list{curve3_list_from_file(file)};
    if (!list) return 0;
    // One tree of the file's points for all contours; without room for it, each contour is
    // tested on its own.
    touch_points t;
    bool indexed = false;
    try {
        indexed = touch_points_build(list.get(), &t);
    } catch (const std::bad_alloc&) {
        indexed = false;
    }
    each_contour(boundary, [&](kont2d_contour* k, bool) {
        if (k->closed == slope_touch_mark) return;
        // contour_touches_points reads the segments without a test of its own, so a contour
        // without any is sorted out here.
        const bool touches = indexed ? k->segments != nullptr && contour_touches_points(t, *k)
                                     : slope_contour_touches_file(list.get(), k) != 0;
        if (touches) k->closed = slope_touch_mark;
    });
    return 0;
}

// True needs a file that can be opened and holds no block. A missing file gives false, so "no flat
// areas" is kept apart from "no result".
bool slope_flat_areas_none(const char* file) {
    file_owner f{file != nullptr && file[0] != '\0' ? std::fopen(file, "r") : nullptr};
    if (!f) return false;
    std::array<char, 64> line{};
    while (std::fgets(line.data(), static_cast<int>(line.size()), f.get()) != nullptr)
        if (std::strncmp(line.data(), "**BND", 5) == 0) return false;
    return true;
}

int slope_write_last_level(const plist_set* set) {
    if (set == nullptr || set->count < 1) return 0;
    const point_list* last = set->items[set->count - 1];
    if (last == nullptr || last->count < 1) return 1;
    const double z = last->points[0].z;
    // Goes back from the end while the paths start at the height of the last one. For paths at -1,
    // -2, -3 and -3 the last two are written, the later one first, and the path at -2 ends the
    // loop. An empty path ends it too.
    for (int i = set->count - 1; i >= 0; --i) {
        const point_list* path = set->items[i];
        if (path == nullptr || path->count < 1 || std::fabs(path->points[0].z - z) >= flat_zero_tol)
            break;
        plist_owner copy{plist_new(path->count + 1, 0)};
        if (!copy || plist_copy(copy.get(), path) < 0) continue;
        // Turning breaks into regular points keeps them from splitting the path into separate
        // runs. This happens on the copy, so the real path keeps its breaks.
        for (int k = 0; k < copy->count; ++k)
            if (plist_type(copy.get(), k) == pt_type::break_point)
                plist_set_type(copy.get(), k, pt_type::regular);
        (void)slope_write_runs_bnd(copy.get());  // a failed write drops this path only
    }
    return 1;
}

// Expects the slope file path from zslope_remove_bnd and the offset from slope_set_offset. The
// order is fixed: fill the slope file, link its runs, let the library compute the areas, smooth
// them, mark the contours they touch, then add contours to the result by those marks.
int flat_area_boundaries_build(const plist_set* set, kont2d_contour* boundary, model* m) {
    zfin_settings& s = *zfin_settings_get();
    const auto kept_boundary = s.boundary;
    contour_blocks blocks;
    if (boundary != nullptr) {
        std::array<char, zfin_text_size> tbnd{};
        if (join_tmp(s, slope_tbnd_name, tbnd.data(), tbnd.size())) {
            (void)std::remove(tbnd.data());
            // The first contour alone with its islands, without the further contours linked
            // behind it. The contours lie in the computation frame; the file is read like the
            // other boundary files (by the Z-boundary library and the pencil cut control), so it
            // is written out of that frame as they are.
            (void)blocks.write(tbnd.data(), boundary);
            for (const kont2d_contour* i = boundary->first_island; i != nullptr; i = i->next)
                (void)blocks.write(tbnd.data(), i);
        }
        // The settings name the area file for the duration of the build; the old name comes back
        // at the end. The buffer starts zeroed, so a failed join leaves an empty name here.
        std::memcpy(s.boundary.data(), tbnd.data(), std::min(s.boundary.size(), tbnd.size()));
        s.boundary[s.boundary.size() - 1] = '\0';
    }
    if (set != nullptr)
        for (int i = 0; i < set->count; ++i)
            (void)slope_write_runs_bnd(set->items[i]);  // a failed path goes on with the next
    (void)slope_pencil_sections_bnd(m, g_zlevel_state.slope_bnd_path.data());
    if (boundary != nullptr) {
        each_contour(boundary, [&](kont2d_contour* k, bool outer) {
            // An outer contour is written when it carries the touch mark, an island when it does
            // not. These are the marks from before this build's own marking, so an island marked
            // further down goes into the result file as well.
            if ((k->closed == slope_touch_mark) == outer)
                (void)blocks.write(g_zlevel_state.slope_bnd_path.data(), k);
        });
    }
    (void)slope_link_level_runs(slope_link_distance(s.slope_angle, s.vertzustel));

    (void)join_tmp(s, slope_pock_name, s.cbnd_name.data(), s.cbnd_name.size());
    // An old result must go first: the library's answer is ignored, and a leftover file would pass
    // for the new areas.
    if (s.cbnd_name[0] != '\0') (void)std::remove(s.cbnd_name.data());
    zboundary_set_transformation(slope_boundary_scale(comp_scale, s.vertzustel), s.wzko_o.data(),
                                 s.wzko_x.data(), s.wzko_y.data(), s.wzko_z.data());
    // the library's answer is not looked at: the pocket finds a missing or empty result
    (void)zboundary_compute_limit(s.dll_dir.data(), g_zlevel_state.slope_bnd_path.data(), s.boundary.data(),
                                  slope_flat_area_limit(g_zlevel_state.slope_offset, s.vertzustel, comp_scale),
                                  s.cbnd_name.data());
    // Smoothing comes before marking, so the touch test sees the curves in their final place. The
    // band is twice the step, at most 1: a step of 0.3 gives 0.6, one of 0.8 gives 1.
    if (s.slope_smooth != 0)
        (void)slope_smooth_bnd_file(s.cbnd_name.data(), std::min(2.0 * s.vertzustel, 1.0));
    (void)slope_mark_touched_boundaries(s.cbnd_name.data(), boundary);
    // Without a boundary the settings' file name was not replaced, so there is nothing to restore.
    if (boundary == nullptr) return 1;
    // Concerns the first outer contour alone, whereas the loop below takes the touched islands of
    // all outer contours. The marks used here are those just brought up to date.
    if (boundary->closed != slope_touch_mark)
        (void)blocks.write(s.cbnd_name.data(), boundary);
    for (kont2d_contour* o = boundary; o != nullptr; o = o->next)
        for (kont2d_contour* i = o->first_island; i != nullptr; i = i->next)
            if (i->closed == slope_touch_mark) (void)blocks.write(s.cbnd_name.data(), i);
    s.boundary = kept_boundary;
    return 1;
}

}  // namespace tarnwick
