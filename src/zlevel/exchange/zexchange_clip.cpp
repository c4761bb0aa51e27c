// Clipped-run writers of the exchange-format facilities: a level path is cut into runs; closed
// runs become contours of their own, open runs that start and end on the stock outline are
// closed along it, the stock pieces written between clip marks. The line-only variants collect
// every element as a line into one chain and write it at the end. Also the joined levels
// writer, which closes the open runs of a path along several stock outlines.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "curves/zmil_lines_arcs.h"
#include "cycle/base/error.h"
#include "cycle/base/zfin_settings.h"
#include "geom/geom2d.h"
#include "zlevel/exchange/zexchange.h"
#include "zlevel/exchange/zlevel_state.h"
#include "zlevel/exchange/zmil_kvx.h"

namespace tarnwick {
namespace {

using segs = std::vector<seg2>;

// Seven decimals are enough here because both angle constants are only compared through
// kvx_tangent_tol, in the tangent junction test of write_clipped.
constexpr double two_pi = 6.2831853;
constexpr double half_turn = 3.1415926;

// Twice the signed area of a closed chain, positive when it runs counter-clockwise. The square
// (0,0), (1,0), (1,1), (0,1) gives 0 + 1 + 1 + 0 = 2, and its reverse gives -2. An empty chain
// gives 0, which the callers' "> 0" tests take as clockwise.
double shoelace(const segs& s) {
    double sum = 0.0;
    for (const seg2& e : s) sum += e.x1 * e.y2 - e.x2 * e.y1;
    return sum;
}

// Both steps are needed: A-B, B-C must become C-B, B-A. Reversing only the order, or only the ends
// of the segments, would leave a chain whose neighbours no longer meet.
void reverse_chain(segs& s) {
    std::reverse(s.begin(), s.end());
    for (seg2& e : s) {
        std::swap(e.x1, e.x2);
        std::swap(e.y1, e.y2);
    }
}

// A contour record over the vector's segments (not owned), for the contour library's tests.
kont2d_contour view_of(segs& s, double z) {
    // The record points straight into the vector's storage, so it holds only while the vector
    // lives and is not resized.
    kont2d_contour c{};
    c.count = static_cast<std::int32_t>(s.size());
    c.capacity = c.count;
    c.closed = 1;
    c.z = z;
    c.segments = s.data();
    return c;
}

// One connected stretch of the path, flattened to x and y. cut_runs creates a run only when it has
// a segment to put in, so front() and back() are valid on the runs it returns.
struct run {
    segs s;
    double z = 0.0;
    bool closed = false;
    std::int32_t first_seg = 0;  // indices in the path of the run's first and last segment
    std::int32_t last_seg = 0;
};

// The path cut into runs: each segment that starts within kvx_run_gap (3D) of the previous end
// continues the run; segments shorter than that are dropped.
std::vector<run> cut_runs(const pkont3d* path) {
    std::vector<run> runs;
    // The last kept segment, not simply the one before. After a dropped short segment the next
    // start is measured from the end of the segment ahead of the dropped one, so a long row of
    // tiny segments can add up to a gap and begin a new run.
    const seg3* prev = nullptr;
    for (std::int32_t i = 0; i < path->count; ++i) {
        const seg3& s = path->segments[i];
        if (std::sqrt((s.x2 - s.x1) * (s.x2 - s.x1) + (s.y2 - s.y1) * (s.y2 - s.y1) +
                      (s.z2 - s.z1) * (s.z2 - s.z1)) < kvx_run_gap)
            continue;
        const bool joins = prev != nullptr &&
                           std::sqrt((s.x1 - prev->x2) * (s.x1 - prev->x2) + (s.y1 - prev->y2) * (s.y1 - prev->y2) +
                                     (s.z1 - prev->z2) * (s.z1 - prev->z2)) <= kvx_run_gap;
        if (!joins) {
            runs.emplace_back();
            runs.back().z = s.z1;
            // Path indices, not positions in the run: dropped segments make the two differ.
            // write_clipped needs them to put moved ends back into the caller's path.
            runs.back().first_seg = i;
        }
        runs.back().s.push_back({s.x1, s.y1, s.x2, s.y2});
        runs.back().last_seg = i;
        prev = &s;
    }
    // Joining is tested in x, y and z, but closing in x and y only. A run that comes back over its
    // start at another height therefore counts as closed, and so does a single vertical segment.
    for (run& r : runs)
        r.closed = std::hypot(r.s.back().x2 - r.s.front().x1, r.s.back().y2 - r.s.front().y1) <= kvx_run_gap;
    return runs;
}

// Receives what a clipped-run writer puts out: element contours and open contours of stock
// pieces and runs. The exchange form writes objects at once; the line form collects lines.
class clip_output {
public:
    // Negative results of these calls mean failure. contour and clipped_outline each stand alone,
    // while an open contour is built as open_head, then any number of piece calls, then open_end.
    virtual ~clip_output() = default;
    // A closed chain as its own contour.
    virtual int contour(const char* id, const segs& s, double tolerance, double z) = 0;
    // The whole stock outline between clip marks as contour id.
    virtual int clipped_outline(const char* id, const segs& s, double tolerance, double z) = 0;
    virtual int open_head(const char* id, double z) = 0;
    // With stock set, the chain is a part of the stock outline and not a run, and the exchange
    // form puts it between clip marks.
    virtual int piece(const segs& s, double tolerance, bool stock) = 0;
    virtual int open_end() = 0;
};

// Turns a chain into lines and arcs held by out, replacing what out held before. The list is
// created before the empty test, so after a result of 1 the caller has a list to pass on even for
// an empty chain.
int fit(const segs& s, double tolerance, zmil_elements_owner& out) {
    out.reset(zmil_elements_new(static_cast<int>(s.size())));
    if (out == nullptr) return -1;
    if (s.empty()) return 1;
    return zmil_fit_lines_arcs(s.data(), static_cast<int>(s.size()), tolerance, out.get()) < 0 ? -1 : 1;
}

class kvx_output final : public clip_output {
public:
    // The file is borrowed: clipped_one_path and clipped_two_paths open it before they make this
    // object and close it afterwards.
    explicit kvx_output(std::FILE* f) : f_(f) {}
    int contour(const char* id, const segs& s, double tolerance, double z) override {
        zmil_elements_owner e;
        if (fit(s, tolerance, e) < 0) return -1;
        (void)kvx_write_element_contour(f_, id, e.get(), 0, z);
        return 1;
    }
    int clipped_outline(const char* id, const segs& s, double tolerance, double z) override {
        zmil_elements_owner e;
        if (fit(s, tolerance, e) < 0) return -1;
        // The outline goes through the element writer, which remembers where the last element
        // ended, so that memory has to be cleared before a new contour begins.
        kvx_write_elements_forget();
        (void)kvx_write_contour_head(f_, id, z);
        (void)kvx_write_clip_begin(f_);
        (void)kvx_write_elements(f_, e.get(), 0);
        (void)kvx_write_clip_end(f_, true);
        (void)kvx_write_contour_end(f_);
        return 1;
    }
    int open_head(const char* id, double z) override {
        kvx_write_elements_forget();  // a new contour does not join the previous one
        return kvx_write_contour_head(f_, id, z);
    }
    // Nothing is forgotten between pieces, since stock pieces and runs of one contour follow on
    // from each other. The memory is cleared once, in open_head.
    int piece(const segs& s, double tolerance, bool stock) override {
        zmil_elements_owner e;
        if (fit(s, tolerance, e) < 0) return -1;
        if (stock) (void)kvx_write_clip_begin(f_);
        (void)kvx_write_elements(f_, e.get(), 0);
        if (stock) (void)kvx_write_clip_end(f_, false);
        return 1;
    }
    int open_end() override { return kvx_write_contour_end(f_); }

private:
    std::FILE* f_;
};

// Collects every element as a line into one chain (lines only, no ids, no clip marks).
class line_output final : public clip_output {
public:
    int contour(const char*, const segs& s, double tolerance, double) override { return add(s, tolerance); }
    int clipped_outline(const char*, const segs& s, double tolerance, double) override {
        return add(s, tolerance);
    }
    // No heads or ends are recorded. Contours are told apart later by write_line_chain, from the
    // gaps between neighbouring lines.
    int open_head(const char*, double) override { return 1; }
    int piece(const segs& s, double tolerance, bool) override { return add(s, tolerance); }
    int open_end() override { return 1; }
    // Holds the lines in the order they were handed over. The order matters, because
    // write_line_chain compares each line with the one before it.
    segs chain;

private:
    // Fits into a temporary list and then copies its lines to the chain, so a failed fit adds
    // nothing and the chain keeps what earlier calls put there.
    int add(const segs& s, double tolerance) {
        if (s.empty()) return 1;
        seg_list_owner lines{seg_list_new(static_cast<std::int32_t>(s.size()) + 1)};
        if (lines == nullptr) return -1;
        if (zmil_fit_lines_only(s.data(), static_cast<int>(s.size()), tolerance, lines.get()) < 0) return -1;
        for (std::int32_t i = 0; i < lines->count; ++i) chain.push_back(lines->items[i]);
        return 1;
    }
};

struct zmil_clip_point {
    // Position along the stock outline as given by kont2d_pt_nearest_segment. Its whole part picks
    // the segment, as seg_at in write_clipped reads it.
    double param;
    std::int32_t used;
    // n counts from 1 among the open runs. Counting from 0 would leave the first run without a
    // sign to tell its start from its end.
    std::int32_t run;    // +n at the run's start, -n at its end
    std::int32_t index;  // first segment (start) or one past the last (end)
};

struct clip_options {
    bool fit = false;
    bool junction_test = false;  // kvx_write_clipped_runs only
    bool snap_ends = false;      // the kont2d_contour variants move open run ends onto the stock
    bool element_form = true;    // the element-writing variants (not the line-only ones)
    const char* fixed_id = nullptr;  // every contour takes this id (the stock path of the two-path form)
    bool closed_stock_rule = true;   // without open runs the stock follows the lowest-left run
};

// The counter is raised before it is printed, so a counter of 0 gives the id "1" first.
void number_id(char (&id)[16], int& number) { std::snprintf(id, sizeof id, "%d", ++number); }

// A fixed id leaves the counter alone. In the two-path form the contours of the stock path are all
// called "stock", and the level contours after them still begin at 1.
void next_id(char (&id)[16], int& number, const clip_options& o) {
    if (o.fixed_id != nullptr) std::snprintf(id, sizeof id, "%s", o.fixed_id);
    else number_id(id, number);
}

// Writes the runs of one path clipped at the oriented stock outline. 1, 2 (a tangent junction
// seen), -1 on failure.
int write_clipped(clip_output& out, segs& stock, std::vector<run>& runs, pkont3d* moved, double z,
                  const clip_options& o, int& number) {
    const zfin_settings& st = *zfin_settings_get();
    // Runs are fitted to the precision setting and the whole outline to its own constant. Without
    // fitting both tolerances are 0.
    const double tol = o.fit ? st.precision : 0.0;
    const double outline_tol = o.fit ? kvx_outline_fit_tol : 0.0;
    const int orientation = shoelace(stock) > 0 ? 1 : -1;
    // This view shares the storage of stock, so stock must not grow or shrink from here on.
    kont2d_contour outline = view_of(stock, z);
    int result = 1;
    std::vector<zmil_clip_point> clips;
    std::vector<int> open_runs;
    // Locates the open runs' ends on the stock outline.
    for (std::size_t r = 0; r < runs.size(); ++r) {
        run& rn = runs[r];
        // Without a stock outline there is nothing to locate an open run on. It is then not
        // listed, control falls through to the branches for closed runs, and those skip it.
        if (rn.closed || stock.empty()) continue;
        open_runs.push_back(static_cast<int>(r));
        const auto n = static_cast<std::int32_t>(open_runs.size());
        // The nearest-point call gets the addresses of these copies and may move them onto the
        // outline. The run itself changes only when snap_ends copies them back below.
        pt2 a{rn.s.front().x1, rn.s.front().y1};
        pt2 b{rn.s.back().x2, rn.s.back().y2};
        const double pa = kont2d_pt_nearest_segment(&outline, &a);
        const double pb = kont2d_pt_nearest_segment(&outline, &b);
        if (o.snap_ends) {
            rn.s.front().x1 = a.x;
            rn.s.front().y1 = a.y;
            rn.s.back().x2 = b.x;
            rn.s.back().y2 = b.y;
        }
        // Each open run adds exactly two clip points, its start and its end, so the list holds
        // twice as many points as there are open runs.
        clips.push_back({pa, 0, n, 0});
        clips.push_back({pb, 0, -n, static_cast<std::int32_t>(rn.s.size())});
        if (o.junction_test) {
            // Turns a position into its stock segment and clamps it at both ends. With 4 segments,
            // 2.7 gives segment 2, 4.0 is held at segment 3, and a negative position gives segment
            // 0.
            const auto seg_at = [&](double p) {
                const auto i = std::min(static_cast<std::size_t>(std::max(0.0, std::floor(p))), stock.size() - 1);
                return stock[i];
            };
            const seg2 sa = seg_at(pa), sb = seg_at(pb);
            const seg2& f = rn.s.front();
            const seg2& l = rn.s.back();
            double at_start = 1.0, at_end = 1.0;
            (void)direction_angle({sa.x2 - sa.x1, sa.y2 - sa.y1}, {0, 0}, {f.x2 - f.x1, f.y2 - f.y1},
                                  orientation, &at_start);
            (void)direction_angle({l.x2 - l.x1, l.y2 - l.y1}, {0, 0}, {sb.x2 - sb.x1, sb.y2 - sb.y1},
                                  orientation, &at_end);
            // For stock mode 1 orient_stock has turned the outline once more, so a run that
            // continues smoothly from the stock meets it at half a turn. In the other modes the
            // same junction shows as an angle near 0 or near a full turn.
            const auto tangent = [&](double angle) {
                if (st.stock_mode == 1) return std::fabs(angle - half_turn) <= kvx_tangent_tol;
                return angle <= kvx_tangent_tol || std::fabs(angle - two_pi) <= kvx_tangent_tol;
            };
            // A tangent junction only changes the return value. The contours are still written in
            // full.
            if (tangent(at_start) || tangent(at_end)) result = 2;
        }
    }
    // The caller's path takes the moved ends as well.
    if (o.snap_ends && moved != nullptr) {
        // Only x and y are put back; the heights in the path stay. When a run has a single
        // segment, first_seg and last_seg are equal and both ends go into that one segment.
        for (const run& rn : runs) {
            if (rn.closed) continue;
            moved->segments[rn.first_seg].x1 = rn.s.front().x1;
            moved->segments[rn.first_seg].y1 = rn.s.front().y1;
            moved->segments[rn.last_seg].x2 = rn.s.back().x2;
            moved->segments[rn.last_seg].y2 = rn.s.back().y2;
        }
    }
    char id[16];
    if (!open_runs.empty()) {
        // In stock mode 1 the element forms put the whole outline out first, between clip marks,
        // ahead of the contours that use parts of it.
        if (o.element_form && st.stock_mode == 1 && out.clipped_outline("stock", stock, outline_tol, z) < 0)
            return -1;
        // Sorting by position makes the neighbour in the list the next point along the outline,
        // which the walk below relies on. The stable sort keeps points at the same position in the
        // order they were added, a run's start before its end.
        std::stable_sort(clips.begin(), clips.end(),
                         [](const zmil_clip_point& a, const zmil_clip_point& b) { return a.param < b.param; });
        const std::size_t m = clips.size();
        // Finds where the sort has put the end of a run, given its number counted from 1. m means
        // there is none.
        const auto find_end = [&](std::int32_t run_number) {
            for (std::size_t k = 0; k < m; ++k)
                if (clips[k].run == -run_number) return k;
            return m;
        };
        // A contour begins at a run's end, since the stock leads on from there to the next start.
        // Take run 1 from 3.2 to 0.5 and run 2 from 1.1 to 2.4. Sorted, the points are -1, +2, -2,
        // +1. The walk writes stock 0.5 to 1.1, run 2, stock 2.4 to 3.2 and run 1, then is back at
        // the first point: one contour for both runs.
        for (std::size_t first = 0; first < m; ++first) {
            if (clips[first].used != 0 || clips[first].run > 0) continue;
            next_id(id, number, o);
            if (out.open_head(id, z) < 0) return -1;
            std::size_t at = first;
            // Each step uses two clip points, so the walk ends after at most m / 2 steps.
            for (std::size_t step = 0; step <= m; ++step) {
                clips[at].used = 1;
                // The remainder joins the last point to the first, so the final stock piece can
                // pass over the start of the outline, from a higher position to a lower one.
                const std::size_t next = (at + 1) % m;
                seg_list_owner piece{seg_list_new(8)};
                if (piece == nullptr) return -1;
                if (zmil_contour_piece(stock.data(), static_cast<int>(stock.size()), clips[at].param,
                                       clips[next].param, piece.get()) < 0)
                    return -1;
                const segs p(piece->items, piece->items + piece->count);
                // An empty piece means that the run ends where the next one starts. Nothing is
                // written for it, and the walk goes on with that run.
                if (!p.empty() && out.piece(p, tol, true) < 0) return -1;
                // The stock piece ends where a run starts; a run end here leaves a malformed
                // walk, which closes the contour.
                if (clips[next].run < 0 || clips[next].used != 0) {
                    clips[next].used = 1;
                    break;
                }
                clips[next].used = 1;
                // Two steps back to the run: the number less 1 is the place in open_runs, and that
                // entry is the index in runs. The two lists differ as soon as a closed run lies
                // between open ones.
                const run& rn = runs[static_cast<std::size_t>(open_runs[static_cast<std::size_t>(clips[next].run - 1)])];
                if (out.piece(rn.s, tol, false) < 0) return -1;
                // The whole run has just been written, so the walk goes on from its end. Reaching
                // the point it began at means the contour is complete.
                at = find_end(clips[next].run);
                if (at == m || at == first) break;
            }
            if (out.open_end() < 0) return -1;
        }
        // Closed runs need no stock and follow the joined contours, each as a contour of its own.
        for (const run& rn : runs) {
            if (!rn.closed) continue;
            next_id(id, number, o);
            if (out.contour(id, rn.s, tol, z) < 0) return -1;
        }
        return result;
    }
    // The two-path form turns this rule off, because clipped_two_paths decides by itself, after
    // both paths are written, whether the stock outline goes out.
    if (!o.closed_stock_rule) {
        for (const run& rn : runs) {
            if (!rn.closed) continue;
            next_id(id, number, o);
            if (out.contour(id, rn.s, tol, z) < 0) return -1;
        }
        return result;
    }
    // Only closed runs: the lowest-left run's orientation decides whether the stock goes out.
    const run* lowest = nullptr;
    // Runs are compared by their first point, and one takes over only when it is smaller in both x
    // and y. With starts (5,5), (3,8) and (4,4) the second is passed over for its larger y and the
    // third is chosen. The choice can thus depend on the order of the runs.
    for (const run& rn : runs) {
        if (!rn.closed) continue;
        if (lowest == nullptr ||
            (rn.s.front().x1 < lowest->s.front().x1 && rn.s.front().y1 < lowest->s.front().y1))
            lowest = &rn;
    }
    bool write_stock = !stock.empty();
    if (lowest != nullptr) {
        // The stock is left out when the chosen run is clockwise with seite 2 or counter-clockwise
        // with seite 1. In the other cases, and when there is no closed run, a stock that has
        // segments is written.
        const bool ccw = shoelace(lowest->s) > 0;
        if ((st.seite == 2 && !ccw) || (st.seite == 1 && ccw)) write_stock = false;
    }
    if (write_stock && out.contour("stock", stock, outline_tol, z) < 0) return -1;
    for (const run& rn : runs) {
        if (!rn.closed) continue;
        // Plain numbering is enough here: a fixed id is set only by the two-path form, which has
        // already returned above.
        number_id(id, number);
        if (out.contour(id, rn.s, tol, z) < 0) return -1;
    }
    return result;
}

// Orients the stock copy: against *SEITE, and once more for *STOCK_MODE 1 in the element
// forms of the one-path writers.
void orient_stock(segs& stock, bool again_for_stock_mode) {
    const zfin_settings& st = *zfin_settings_get();
    // The first turn leaves the outline clockwise for seite 2 and counter-clockwise for seite 1.
    // The second is made regardless of that, so in stock mode 1 the element forms get the opposite
    // direction. The direction decides which way the stock pieces run between the clip points.
    const bool ccw = shoelace(stock) > 0;
    if ((st.seite == 2 && ccw) || (st.seite == 1 && !ccw)) reverse_chain(stock);
    if (again_for_stock_mode && st.stock_mode == 1) reverse_chain(stock);
}

// Writes the line-only chain as numbered contours, a new one wherever a segment starts away
// from the previous end (gap in x and y, or distance, by the variant).
void write_line_chain(std::FILE* f, const segs& chain, bool by_distance) {
    int number = 0;
    const seg2* prev = nullptr;
    bool open = false;
    for (const seg2& s : chain) {
        bool breaks = prev == nullptr;
        // The distance test uses kvx_join_snap on the straight gap, the other uses kvx_run_gap on
        // x and y separately. With the separate test a diagonal gap can be up to about 1.41 times
        // kvx_run_gap and still join.
        if (prev != nullptr) {
            breaks = by_distance ? std::hypot(s.x1 - prev->x2, s.y1 - prev->y2) > kvx_join_snap
                                 : (std::fabs(s.x1 - prev->x2) > kvx_run_gap || std::fabs(s.y1 - prev->y2) > kvx_run_gap);
        }
        if (breaks) {
            if (open) std::fprintf(f, "}\n");
            std::fprintf(f, "oContour(id[%d]){\n", ++number);
            // Only seite 1 gives the left side; any other value is written as right.
            std::fprintf(f, "%s\n", zfin_settings_get()->seite == 1 ? "  vsideOfCompensation( leftOfContour )"
                                                                      : "  vsideOfCompensation( rightOfContour )");
            // The first line of a contour carries both of its ends, the lines after it only their
            // end point. A small gap that passed the test above therefore disappears, because the
            // next line is taken to start where the last one ended.
            std::fprintf(f, "  oL[start]( x[%lf/%lf] y[%lf/%lf] )\n", s.x1, s.x2, s.y1, s.y2);
            open = true;
        } else {
            std::fprintf(f, "  oL( x[/%lf] y[/%lf] )\n", s.x2, s.y2);
        }
        prev = &s;
    }
    // Closes the last contour. An empty chain has opened none and writes nothing.
    if (open) std::fprintf(f, "}\n");
}

// Works on a copy, so that turning the outline later leaves the caller's record as it was. A
// missing or empty record gives an empty chain, which the writers treat as no stock.
segs stock_from(const boundary_rec* b) {
    segs s;
    if (b != nullptr && b->segments != nullptr && b->segment_count > 0)
        s.assign(b->segments, b->segments + b->segment_count);
    return s;
}

segs stock_from(const kont2d_contour* c) {
    segs s;
    if (c != nullptr && c->segments != nullptr && c->count > 0) s.assign(c->segments, c->segments + c->count);
    return s;
}

// DBL_MAX stands for a height that was not set and is replaced by 0.
double stock_z(const kont2d_contour* c) { return c != nullptr && c->z != DBL_MAX ? c->z : 0.0; }
double stock_z(const boundary_rec*) { return 0.0; }

template <class Stock>
int clipped_one_path(const char* path_name, const Stock* stock_in, const pkont3d* path, pkont3d* moved,
                     const clip_options& o, bool lines, bool lines_by_distance) {
    // Having no path counts as success and is tested first, so no file is created or emptied in
    // that case.
    if (path == nullptr) return 1;
    if (path_name == nullptr) return -1;
    try {
        segs stock = stock_from(stock_in);
        // The line-only forms have element_form off and so skip the second turn for stock mode 1.
        orient_stock(stock, o.element_form);
        std::vector<run> runs = cut_runs(path);
        // One height serves all contours of the file, that of the path's first segment, even if
        // cut_runs dropped that segment. The stock's height is used only when the path has no
        // segments.
        const double z = path->count > 0 ? path->segments[0].z1 : stock_z(stock_in);
        // Opening empties an existing file, so it comes after the null tests, the copying of the
        // stock and the cutting into runs.
        std::FILE* f = std::fopen(path_name, "wt");
        if (f == nullptr) return -1;
        (void)kvx_write_file_header(f);
        int number = 0;
        int result = 1;
        // Reached when the path has no segments or when all of them are shorter than kvx_run_gap.
        // The file then holds the header and, if there is a stock, its outline.
        if (runs.empty()) {
            const double outline_tol = o.fit ? kvx_outline_fit_tol : 0.0;
            if (lines) {
                line_output out;
                result = stock.empty() ? 1 : out.contour("stock", stock, outline_tol, z);
                // The lines go out in one go once everything has been collected, so after a
                // failure the file holds the header alone. The element form writes as it goes and
                // can leave the contours finished before the failure.
                if (result >= 0) write_line_chain(f, out.chain, lines_by_distance);
            } else {
                kvx_output out(f);
                if (!stock.empty()) result = out.contour("stock", stock, outline_tol, z);
            }
        } else if (lines) {
            line_output out;
            result = write_clipped(out, stock, runs, moved, z, o, number);
            if (result >= 0) write_line_chain(f, out.chain, lines_by_distance);
        } else {
            kvx_output out(f);
            result = write_clipped(out, stock, runs, moved, z, o, number);
        }
        std::fclose(f);
        if (result < 0) error_report(-1, zmil_kvx_source, __LINE__);
        return result;
    } catch (const std::bad_alloc&) {
        error_report(-1, zmil_kvx_source, __LINE__);
        return -1;
    }
}

// Copies "tmp.kvx" to "%d.kvx" with a counter that grows with every copy; 1, or 0 when a file
// cannot be opened.
int debug_copy() {
    std::FILE* in = std::fopen(kvx_debug_copy_source, "rb");
    if (in == nullptr) return 0;
    char name[32];
    // The counter lives in the global state and is raised even if the new file cannot be opened,
    // so that number is not tried again.
    std::snprintf(name, sizeof name, "%d.kvx", g_zlevel_state.kept.kvx_debug_copies++);
    std::FILE* out = std::fopen(name, "wb");
    if (out == nullptr) {
        std::fclose(in);
        return 0;
    }
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) (void)std::fwrite(buf, 1, n, out);
    std::fclose(in);
    std::fclose(out);
    return 1;
}

}  // namespace

int zmil_fit_lines_only(const seg2* segments, int count, double tolerance, seg_list* out) {
    // A count below 1 is success whatever the pointers are; a null pointer is an error only when
    // there are segments to fit.
    if (segments == nullptr || out == nullptr || count < 1) return count < 1 ? 1 : -1;
    int start = 0;
    // Replaces rows of segments by single lines. For 5 segments where the fit covers 4 from the
    // start, one line runs from the start of segment 0 to the end of segment 3, and segment 4 is
    // then copied by the line after the loop. If the fit covers all 5, start becomes 5 and nothing
    // is left to copy.
    while (start < count - 1) {
        zmil_element line{};
        const int covered = zmil_fit_line(segments, start, count, tolerance, &line);
        if (covered < 0) return covered;
        // Going on by at least one segment keeps the loop from standing still when the fit covers
        // none.
        const int k = covered < 1 ? 1 : covered;
        // Only the number of covered segments is taken from the fit. The ends come from the path
        // itself, so neighbouring lines meet exactly as the segments did.
        const seg2 s = k == 1 ? segments[start]
                              : seg2{segments[start].x1, segments[start].y1, segments[start + k - 1].x2,
                                     segments[start + k - 1].y2};
        if (seg_list_add(out, s) < 0) return -1;
        start += k;
    }
    if (start == count - 1 && seg_list_add(out, segments[start]) < 0) return -1;  // the last one unchanged
    return 1;
}

// Returns 1, or 2 when an open run meets the stock tangentially, or -1 on failure. It is the one
// writer that sets the junction test.
int kvx_write_clipped_runs(const char* path, const boundary_rec* stock, const pkont3d* runs, int fit) {
    clip_options o;
    o.fit = fit != 0;
    o.junction_test = true;
    return clipped_one_path(path, stock, runs, nullptr, o, false, false);
}

int kvx_write_clipped_runs_c(const char* path, const kont2d_contour* stock, pkont3d* runs, int fit) {
    clip_options o;
    o.fit = fit != 0;
    o.snap_ends = true;
    // The path is passed twice, as input and as the place for the moved ends, so the caller's path
    // changes when it has open runs and there is a stock. This does no harm to the writing, since
    // the runs are copied out of the path beforehand.
    const int r = clipped_one_path(path, stock, runs, runs, o, false, false);
    // Made only after the writer has closed its file. The outcome of the copy does not affect the
    // result.
    if (r >= 0 && (zfin_settings_get()->grdraw & kvx_debug_copy_bit) != 0) (void)debug_copy();
    return r;
}

// Fitting is switched on here, so the caller has no choice of it. New contours begin where x or y
// jumps by more than kvx_run_gap.
int kvx_write_clipped_runs_lines(const char* path, const boundary_rec* stock, const pkont3d* runs) {
    clip_options o;
    o.fit = true;
    o.element_form = false;
    return clipped_one_path(path, stock, runs, nullptr, o, true, false);
}

// Differs from the form above in the type of the stock and in breaking the chain by distance. The
// ends of the runs are not moved onto the stock.
int kvx_write_clipped_runs_lines_c(const char* path, const kont2d_contour* stock, const pkont3d* runs) {
    clip_options o;
    o.fit = true;
    o.element_form = false;
    return clipped_one_path(path, stock, runs, nullptr, o, true, true);
}

int zmil_outer_loop_check(const pkont3d* first, const pkont3d* second) {
    const zfin_settings& st = *zfin_settings_get();
    // A closed loop copied from one of the paths: its segments, twice its signed area, and 0 or 1
    // for the first or second path.
    struct loop {
        pkont3d_owner pk;
        double area2 = 0.0;
        int path = 0;
    };
    std::vector<loop> loops;
    try {
        for (int which = 0; which < 2; ++which) {
            const pkont3d* p = which == 0 ? first : second;
            if (p == nullptr) continue;
            pkont3d_owner cur;
            for (std::int32_t i = 0; i < p->count; ++i) {
                const seg3& sg = p->segments[i];
                // A new loop is begun only when a segment arrives for it. Whatever is still open
                // at the end of a path is dropped with cur and takes no part in the test.
                if (cur == nullptr) {
                    cur.reset(pkont3d_new(8));
                    if (cur == nullptr) return -1;
                }
                if (pkont3d_add(cur.get(), sg, {0, 0, 0}, pkont3d_no_tag, pkont3d_no_tag) < 0) return -1;
                const seg3& f = cur->segments[0];
                // Closing is tested after each added segment, in x and y separately, so a loop
                // ends the first time it comes back to its start. The height is not looked at.
                if (std::fabs(sg.x2 - f.x1) <= kvx_run_gap && std::fabs(sg.y2 - f.y1) <= kvx_run_gap) {
                    loop l;
                    for (std::int32_t k = 0; k < cur->count; ++k)
                        l.area2 += cur->segments[k].x1 * cur->segments[k].y2 - cur->segments[k].x2 * cur->segments[k].y1;
                    // The area has to be summed before this move, which empties cur and so makes
                    // the next segment begin a new loop.
                    l.pk = std::move(cur);
                    l.path = which;
                    loops.push_back(std::move(l));
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }
    // Only outer loops count. A loop whose first point lies in any other loop is skipped,
    // whichever path that other loop came from.
    for (std::size_t i = 0; i < loops.size(); ++i) {
        const pt2 p{loops[i].pk->segments[0].x1, loops[i].pk->segments[0].y1};
        bool inside = false;
        for (std::size_t k = 0; k < loops.size() && !inside; ++k)
            inside = k != i && pkont3d_contains_point(p, loops[k].pk.get()) == 1;
        if (inside) continue;
        const bool ccw = loops[i].area2 > 0;
        // The two paths are judged the opposite way round. With seite 1 a clockwise loop of the
        // first path is a hit, while in the second path a counter-clockwise one is. With seite 2
        // both are swapped.
        const bool hit = loops[i].path == 0 ? ((st.seite == 1 && !ccw) || (st.seite == 2 && ccw))
                                            : ((st.seite == 1 && ccw) || (st.seite == 2 && !ccw));
        if (hit) {
            error_report(1, zmil_kvx_source, __LINE__);
            return 1;
        }
    }
    return 0;
}

namespace {

template <class Stock>
int clipped_two_paths(const char* path_name, const Stock* stock_in, const pkont3d* level,
                      const pkont3d* stock_path, int fit_flag) {
    if (path_name == nullptr) return -1;
    const zfin_settings& st = *zfin_settings_get();
    try {
        segs stock = stock_from(stock_in);
        const bool ccw = shoelace(stock) > 0;
        // The outline runs against the side of the level contours.
        if ((st.seite == 1 && ccw) || (st.seite == 2 && !ccw)) reverse_chain(stock);
        // This outline starts clockwise for seite 1 and counter-clockwise for seite 2, the
        // opposite of the first turn in orient_stock, and there is no further turn for stock mode
        // 1.
        std::vector<run> level_runs, stock_runs;
        if (level != nullptr) level_runs = cut_runs(level);
        if (stock_path != nullptr) stock_runs = cut_runs(stock_path);
        double z = 0.0;
        // The level path gives the height for the whole file; the stock path is asked only when
        // the level path is missing or empty.
        if (level != nullptr && level->count > 0) z = level->segments[0].z1;
        else if (stock_path != nullptr && stock_path->count > 0) z = stock_path->segments[0].z1;
        std::FILE* f = std::fopen(path_name, "wt");
        if (f == nullptr) return -1;
        (void)kvx_write_file_header(f);
        const auto any_open = [](const std::vector<run>& rs) {
            return std::any_of(rs.begin(), rs.end(), [](const run& r) { return !r.closed; });
        };
        kvx_output out(f);
        clip_options o;
        o.fit = fit_flag != 0;
        o.element_form = true;
        o.closed_stock_rule = false;
        int number = 0;
        int result = 1;
        // The stock path goes first, under one shared id and without using up numbers. It must
        // also come before the outline is turned for the level runs.
        if (!stock_runs.empty()) {
            o.fixed_id = "stock";
            result = write_clipped(out, stock, stock_runs, nullptr, z, o, number);
        }
        if (result >= 0 && !level_runs.empty()) {
            // An open stock run keeps the outline's direction for the level runs as well. Without
            // one, also when there is no stock path, the outline is turned: for seite 1 it goes
            // from clockwise to counter-clockwise before the level runs are closed along it.
            if (!any_open(stock_runs)) reverse_chain(stock);
            o.fixed_id = nullptr;
            result = write_clipped(out, stock, level_runs, nullptr, z, o, number);
        }
        // The full outline is added only when no run is open, so nothing has been closed along it,
        // and at least one run exists. The loop check comes last because it reports when it finds
        // a hit.
        if (result >= 0 && !stock.empty() && !any_open(level_runs) && !any_open(stock_runs) &&
            (!level_runs.empty() || !stock_runs.empty()) && zmil_outer_loop_check(level, stock_path) == 1)
            result = out.contour("stock", stock, o.fit ? kvx_outline_fit_tol : 0.0, z);
        std::fclose(f);
        if (result < 0) {
            error_report(-1, zmil_kvx_source, __LINE__);
            return -1;
        }
        return 1;
    } catch (const std::bad_alloc&) {
        error_report(-1, zmil_kvx_source, __LINE__);
        return -1;
    }
}

}  // namespace

// The result is 1 or -1. The value 2 for a tangent junction cannot occur, since the junction test
// stays off in this form.
int kvx_write_clipped_runs_two(const char* path, const boundary_rec* stock, const pkont3d* level,
                               const pkont3d* stock_path, int fit) {
    return clipped_two_paths(path, stock, level, stock_path, fit);
}

int kvx_write_clipped_runs_two_c(const char* path, const kont2d_contour* stock, const pkont3d* level,
                                 const pkont3d* stock_path, int fit) {
    return clipped_two_paths(path, stock, level, stock_path, fit);
}

namespace {

// A closed stock outline or a run of the joined levels writer.
struct join_chain {
    segs s;
    double z = 0.0;
    int mark = 0;  // -1 stock outline, +1 path run, 0 a stock piece made by the join
    // Set by cut_chains when the chain returns to its start. The joined levels writer sets it for
    // its outlines in any case.
    bool closed = false;
    // Set once a stock piece leaves from the end of this run, so that the following outlines pass
    // it over.
    bool used = false;
};

// Cuts a contour into chains, a new one where a segment starts more than kvx_run_gap from the
// previous end; with outlines set, a chain also ends at the segment that returns to its start.
std::vector<join_chain> cut_chains(const kont2d_contour* c, int mark, bool outlines) {
    // Unlike cut_runs this keeps short segments and looks at x and y only. The contour must not be
    // null; the caller tests that.
    std::vector<join_chain> out;
    bool open = false;
    for (std::int32_t i = 0; i < c->count; ++i) {
        const seg2& e = c->segments[i];
        if (open && std::hypot(e.x1 - out.back().s.back().x2, e.y1 - out.back().s.back().y2) > kvx_run_gap)
            open = false;
        if (!open) {
            out.emplace_back();
            out.back().z = c->z;
            out.back().mark = mark;
            open = true;
        }
        join_chain& j = out.back();
        j.s.push_back(e);
        // Without outlines set the chain goes on after returning to its start as long as the
        // segments connect, and it stays marked as closed.
        if (std::hypot(e.x2 - j.s.front().x1, e.y2 - j.s.front().y1) <= kvx_run_gap) {
            j.closed = true;
            if (outlines) open = false;
        }
    }
    return out;
}

int write_fitted_contour(std::FILE* f, const char* id, const segs& s, double tolerance, double z, bool clip) {
    zmil_elements_owner e;
    if (fit(s, tolerance, e) < 0) return -1;
    // The clipped writer returns 0 for an empty list. Callers take only negative values as
    // failure, so an empty chain does not stop them.
    if (clip) return kvx_write_element_contour_clip(f, id, e.get(), 0, z);
    (void)kvx_write_element_contour(f, id, e.get(), 0, z);
    return 1;
}

// Closes the open runs that start and end on the outline with stock pieces along it, appended to
// pieces: the number of pieces made, -27 when the counts of run starts and ends on the outline
// differ, -1 when memory runs out.
int zmil_join_open_paths(const kont2d_contour* outline, std::vector<join_chain>& runs,
                         std::vector<join_chain>& pieces) {
    if (outline == nullptr || outline->count < 1) return 0;
    struct located {
        double param;
        std::size_t run;
        pt2 p;
    };
    std::vector<located> starts, ends;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        join_chain& rn = runs[r];
        // Runs joined by an earlier outline are passed over, so the caller can go through several
        // outlines with the same list of runs.
        if (rn.closed || rn.mark != 1 || rn.used) continue;
        pt2 a{rn.s.front().x1, rn.s.front().y1};
        pt2 b{rn.s.back().x2, rn.s.back().y2};
        if (pt_on_kont2d(a, outline) == 1) {
            // The search gets a copy because it may move the point. The run's own end point is
            // kept in p and later given to the stock piece.
            pt2 q = a;
            starts.push_back({kont2d_pt_nearest_segment(outline, &q), r, a});
        }
        if (pt_on_kont2d(b, outline) == 1) {
            pt2 q = b;
            ends.push_back({kont2d_pt_nearest_segment(outline, &q), r, b});
        }
    }
    // A run that starts on this outline and ends on another gives 1 start and 0 ends and stops the
    // join here, before any piece is made for this outline.
    if (starts.size() != ends.size()) {
        error_report(kvx_err_join, zmil_kvx_source, __LINE__);
        return kvx_err_join;
    }
    if (starts.empty()) return 0;
    const auto by_param = [](const located& x, const located& y) { return x.param < y.param; };
    std::stable_sort(starts.begin(), starts.end(), by_param);
    std::stable_sort(ends.begin(), ends.end(), by_param);
    // Pairs each end with the start that follows it along the outline. Ends at 1.0 and 3.0 with
    // starts at 0.5 and 2.0 need the turn, because 0.5 does not lie between the ends. The starts
    // become 2.0, 0.5 and the pieces run from 1.0 to 2.0 and from 3.0 over the outline's start to
    // 0.5.
    if (ends.size() > 1 && !(starts[0].param > ends[0].param && starts[0].param < ends[1].param))
        std::rotate(starts.begin(), starts.begin() + 1, starts.end());
    int made = 0;
    for (std::size_t k = 0; k < ends.size(); ++k) {
        seg_list_owner piece{seg_list_new(8)};
        if (piece == nullptr) return -1;
        if (zmil_contour_piece(outline->segments, outline->count, ends[k].param, starts[k].param, piece.get()) < 0)
            return -1;
        join_chain j;
        j.s.assign(piece->items, piece->items + piece->count);
        // When the outline yields no segment between the two positions, a straight one takes its
        // place. It also guarantees the front() and back() used next.
        if (j.s.empty()) j.s.push_back({ends[k].p.x, ends[k].p.y, starts[k].p.x, starts[k].p.y});
        // The piece meets the runs exactly at their end points.
        j.s.front().x1 = ends[k].p.x;
        j.s.front().y1 = ends[k].p.y;
        j.s.back().x2 = starts[k].p.x;
        j.s.back().y2 = starts[k].p.y;
        j.z = outline->z;
        pieces.push_back(std::move(j));
        runs[ends[k].run].used = true;
        ++made;
    }
    return made;
}

}  // namespace

int kvx_write_element_contour_clip(std::FILE* file, const char* id, const zmil_elements* elements,
                                   int start, double z) {
    if (file == nullptr || id == nullptr || elements == nullptr || start < 0 || start >= elements->count)
        return 0;
    (void)kvx_write_contour_head(file, id, z);
    std::fprintf(file, " vclip(true)\n");
    // Only the record is copied; its pointer still leads into the caller's list, which stays the
    // owner. With 5 elements and a start of 2, three are written.
    zmil_elements rest = *elements;  // the same elements from start, written in the open form
    rest.elements = elements->elements + start;
    rest.count = elements->count - start;
    kvx_write_elements_forget();
    (void)kvx_write_elements(file, &rest, 0);
    std::fprintf(file, " vclip(false)\n}\n\n");
    return 1;
}

int zmil_contour_too_small(const kont2d_contour*, double) { return 0; }

int kvx_write_joined_levels(const char* path, const kont2d_contour* stock, const kont2d_contour* runs_in,
                            int fit_flag) {
    // No stock means nothing to do: 0 is returned and no file is created, even when runs are
    // given.
    if (stock == nullptr || stock->count < 1 || stock->segments == nullptr) return 0;
    if (path == nullptr) return -1;
    const zfin_settings& st = *zfin_settings_get();
    const char* name = st.stock_mode == 1 ? "stock" : "unknown";
    // Here the runs are fitted with the outline tolerance too, not with the precision setting as
    // in write_clipped.
    const double tol = fit_flag != 0 ? kvx_outline_fit_tol : 0.0;
    try {
        std::vector<join_chain> outlines = cut_chains(stock, -1, true);
        for (join_chain& o : outlines) {
            // Each outline counts as closed even if its last segment does not return to its start.
            // In stock mode 1 it is also turned, and the pieces cut from it then run in that
            // direction.
            o.closed = true;
            if (st.stock_mode == 1) reverse_chain(o.s);
        }
        std::vector<join_chain> runs;
        if (runs_in != nullptr && runs_in->segments != nullptr) runs = cut_chains(runs_in, 1, false);
        std::FILE* f = std::fopen(path, "wt");
        if (f == nullptr) return -1;
        (void)kvx_write_file_header(f);
        int number = 0;
        char id[16];
        // With no runs the outlines are written whole and the call still succeeds, but a report
        // with code 1 is made.
        if (runs.empty()) {
            for (const join_chain& o : outlines)
                if (write_fitted_contour(f, name, o.s, tol, o.z, false) < 0) {
                    std::fclose(f);
                    return -1;
                }
            std::fclose(f);
            error_report(1, zmil_kvx_source, __LINE__);
            return 1;
        }
        // Closed runs go out first, each under its own number and at its own height. The joined
        // contours carry on with the same counter.
        for (const join_chain& r : runs) {
            if (!r.closed) continue;
            zmil_elements_owner e;
            if (fit(r.s, tol, e) < 0) {
                std::fclose(f);
                return -1;
            }
            number_id(id, number);
            kvx_write_elements_forget();
            (void)kvx_write_contour_head(f, id, r.z);
            (void)kvx_write_elements(f, e.get(), 0);
            (void)kvx_write_contour_end(f);
        }
        std::size_t open_count = 0;
        for (const join_chain& r : runs) open_count += r.closed ? 0 : 1;
        std::vector<join_chain> pieces;
        std::vector<bool> outline_used(outlines.size(), false);
        int made = 0;
        for (std::size_t k = 0; k < outlines.size(); ++k) {
            segs& o = outlines[k].s;
            kont2d_contour view = view_of(o, outlines[k].z);
            const std::size_t before = pieces.size();
            // Appends pieces for this outline and marks the runs it joined. Any negative result
            // ends the whole call with that same value.
            const int r = zmil_join_open_paths(&view, runs, pieces);
            if (r < 0) {
                std::fclose(f);
                return r;
            }
            made += r;
            if (pieces.size() > before) outline_used[k] = true;
        }
        // Looks for open runs from whose end no piece was made. They are written unfitted to the
        // separate bug file, and if that file cannot be opened the step is skipped.
        bool untouched = false;
        for (const join_chain& r : runs) untouched = untouched || (!r.closed && !r.used);
        if (untouched) {
            if (std::FILE* bug = std::fopen(kvx_bug_file, "wt")) {
                (void)kvx_write_file_header(bug);
                for (const join_chain& r : runs)
                    if (!r.closed && !r.used) (void)write_fitted_contour(bug, "fail", r.s, 0.0, r.z, false);
                std::fclose(bug);
            }
        }
        // Runs and pieces alternate in closed contours, so as many pieces are needed as there are
        // open runs. With 3 open runs and 2 pieces the call fails, and the file keeps the closed
        // runs already written.
        if (made != static_cast<int>(open_count)) {
            std::fclose(f);
            error_report(kvx_err_join, zmil_kvx_source, __LINE__);
            return kvx_err_join;
        }
        // Chains: run, piece, run, ... until the chain returns to its start.
        std::vector<bool> taken_run(runs.size(), false), taken_piece(pieces.size(), false);
        // Only the start of the next chain is compared, so chains are joined in their own
        // direction and are not turned round.
        const auto meets = [](const seg2& end, const segs& next) {
            return std::hypot(next.front().x1 - end.x2, next.front().y1 - end.y2) <= kvx_run_gap;
        };
        const double stock_z = stock->z;
        for (std::size_t r0 = 0; r0 < runs.size(); ++r0) {
            if (runs[r0].closed || taken_run[r0]) continue;
            number_id(id, number);
            kvx_write_elements_forget();
            (void)kvx_write_contour_head(f, id, stock_z);
            std::size_t cur = r0;
            bool is_run = true;
            const pt2 origin{runs[r0].s.front().x1, runs[r0].s.front().y1};
            // Each step takes one run or piece not taken before, so the limit is never what ends a
            // proper chain. It only bounds the loop.
            for (std::size_t guard = 0; guard <= runs.size() + pieces.size(); ++guard) {
                const segs& s = is_run ? runs[cur].s : pieces[cur].s;
                (is_run ? taken_run : taken_piece)[cur] = true;
                zmil_elements_owner e;
                if (fit(s, tol, e) < 0) {
                    std::fclose(f);
                    return -1;
                }
                if (!is_run) (void)kvx_write_clip_begin(f);
                (void)kvx_write_elements(f, e.get(), 0);
                if (!is_run) (void)kvx_write_clip_end(f, true);
                // Copied before cur changes. The chain is complete when this end is back at the
                // start of its first run.
                const seg2 end = s.back();
                if (std::hypot(end.x2 - origin.x, end.y2 - origin.y) <= kvx_run_gap) break;
                bool found = false;
                // Pieces are searched before runs, since a run is followed by the stock piece that
                // was made to begin exactly at its end. After a piece the search normally falls
                // through to the runs.
                for (std::size_t k = 0; k < pieces.size() && !found; ++k)
                    if (!taken_piece[k] && meets(end, pieces[k].s)) {
                        cur = k;
                        is_run = false;
                        found = true;
                    }
                for (std::size_t k = 0; k < runs.size() && !found; ++k)
                    if (!taken_run[k] && !runs[k].closed && meets(end, runs[k].s)) {
                        cur = k;
                        is_run = true;
                        found = true;
                    }
                if (!found) break;
            }
            (void)kvx_write_contour_end(f);
        }
        for (std::size_t k = 0; k < outlines.size(); ++k) {
            kont2d_contour view = view_of(outlines[k].s, outlines[k].z);
            if (zmil_contour_too_small(&view, kvx_small_outline_factor * st.resolution) != 0) continue;
            // Outside stock mode 1 an outline that gave pieces is left out, as those parts are
            // already in the joined contours. In stock mode 1 it is written all the same, between
            // clip marks if it gave pieces and plainly if not.
            if (st.stock_mode != 1 && outline_used[k]) continue;
            if (write_fitted_contour(f, name, outlines[k].s, tol, outlines[k].z,
                                     st.stock_mode == 1 && outline_used[k]) < 0) {
                std::fclose(f);
                return -1;
            }
        }
        std::fclose(f);
        return 1;
    } catch (const std::bad_alloc&) {
        error_report(-1, zmil_kvx_source, __LINE__);
        return -1;
    }
}

}  // namespace tarnwick
