// Reading profile files into chains of polyline profile curves and fitting each profile into a
// boundary. The fit offsets the profile's segments with the segment-chain offset and asks
// whether the offset chain still meets the boundary (crosses it, or lies inside it); from a
// centred start it searches an extent on both sides and bisects to the last offsets that meet.
// Files are read in pieces of text_piece_chars characters, as the profile point reader does.
#include "curves/profile_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "curves/chain2_offset.h"
#include "geom/isect_rec.h"
#include "curves/pcurve.h"
#include "cycle/base/mem.h"
#include "cycle/base/messages.h"
#include "cycle/base/capacity.h"
#include "geom/geomtext.h"
#include "geom/seg2geom.h"
#include "geom/boundary_rec.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

// The bisection halves at most this often: enough to shrink any finite interval of doubles to
// its last bit, so a tolerance below the spacing of the numbers cannot keep it going.
constexpr int pcurve_bisect_max_steps = 2100;

bool has_segments(const boundary_rec* b) { return b != nullptr && b->segment_count > 0 && b->segments != nullptr; }

// Offset of the work segments by |o| to the side of o's sign; the segment count (> 0), or 0.
// The offset works on a copy, since a retrying offset cleans its source chain.
int offset_work(const pcurve_fit_work* work, double o, std::vector<seg2>& out) {
    if (work == nullptr || work->segments == nullptr || work->count < 1) return 0;
    std::vector<seg2> source(work->segments, work->segments + work->count);
    // The segment-chain offset wants room for its raw result and one closing segment.
    const int room = 2 * work->count + 1;
    out.assign(static_cast<std::size_t>(room), seg2{0, 0, 0, 0});
    const int k = chain2_offset(source.data(), work->count, std::fabs(o), out.data(), o >= 0.0 ? 1 : -1, room);
    if (k <= 0) return 0;
    if (k == 1 && std::fabs(out[0].x2 - out[0].x1) < pcurve_match_tol &&
        std::fabs(out[0].y2 - out[0].y1) < pcurve_match_tol) {
        return 0;
    }
    return k;
}

bool line_is_empty(const char* line) { return line[0] == '\n' || (line[0] == '\r' && line[1] == '\n') || line[0] == '\0'; }

// A 'p' curve over the points of a profile file; null with no point, a missing file or no
// memory.
profile_curve* read_one(const char* path, const char* name, int reverse, int side) {
    const int room = text_count_lines(path);
    if (room < 1) return nullptr;
    pt2* points = capacity_alloc<pt2>(room);
    double* heights = capacity_alloc<double>(room);
    const int n = points != nullptr && heights != nullptr ? pcurve_read_points(points, heights, path, room) : -1;
    profile_curve* c = n >= 1 ? pcurve_new(points, n, 'p') : nullptr;
    if (c == nullptr) {
        sys_free(points);
        sys_free(heights);
        return nullptr;
    }
    c->owns_points = 1;
    c->heights = heights;
    (void)str_copy_bounded(c->name, sizeof c->name, name);  // a longer path is cut
    c->reverse = static_cast<std::int16_t>(reverse);
    c->side = static_cast<std::int16_t>(side);
    if (reverse == 1) pcurve_reverse(c);
    return c;
}

// Fits the curve when a boundary is given; false after message 601.
bool fit_into(profile_curve* c, const boundary_rec* boundary, double tolerance) {
    if (boundary == nullptr) return true;
    if (pcurve_fit(c, boundary, tolerance, &c->offset_start, &c->offset_end) == 0) return true;
    (void)msg_double(pcurve_msg_class, pcurve_msg_no_fit, pcurve_msg_no_fit_text, 0.0);
    return false;
}

}  // namespace

int pcurve_matches_boundary(const profile_curve* curve, const boundary_rec* boundary) {
    if (curve == nullptr || curve->points == nullptr || !has_segments(boundary)) return 0;
    const int n = boundary->segment_count;
    if (curve->count != n && curve->count != n + 1) return 0;
    auto at_corner = [&](int point, int segment) {
        const pt2& p = curve->points[point];
        const seg2& s = boundary->segments[segment];
        return std::fabs(p.x - s.x1) < pcurve_match_tol && std::fabs(p.y - s.y1) < pcurve_match_tol;
    };
    bool forward = true;
    for (int j = 0; j < n && forward; ++j) forward = at_corner(j, j);
    if (forward) return 1;
    // The backward test compares point n - j, which only a curve of n + 1 points has.
    if (curve->count != n + 1) return 0;
    bool backward = true;
    for (int j = 0; j < n && backward; ++j) backward = at_corner(n - j, j);
    return backward ? -1 : 0;
}

int pcurve_inside_boundary(const pcurve_fit_work* work, const boundary_rec* boundary, double offset) {
    if (!has_segments(boundary)) return 0;
    try {
        std::vector<seg2> chain;
        const int k = offset_work(work, offset, chain);
        if (k <= 0) return 0;
        std::vector<isect_rec> records(static_cast<std::size_t>(chain2_table_size));
        const int crossings =
            chain2_chains_cross(chain.data(), k, boundary->segments, boundary->segment_count, records.data(),
                                chain2_table_size);
        if (crossings < 0) return 0;
        if (crossings > 0) return 1;
        const seg2& middle = chain[static_cast<std::size_t>(k / 2)];
        const pt2 q{middle.x1, middle.y1};
        return contour2_winding(boundary->segments, boundary->segment_count, &q) != 0 ? 1 : 0;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int pcurve_bisect_offset(const pcurve_fit_work* work, const boundary_rec* boundary, pcurve_interval* interval,
                         double tolerance) {
    if (interval == nullptr) return 0;
    for (int step = 0; step < pcurve_bisect_max_steps && std::fabs(interval->lo - interval->hi) >= tolerance;
         ++step) {
        const double mid = (interval->lo + interval->hi) / 2;
        const bool meets = pcurve_inside_boundary(work, boundary, mid) == 1;
        if (interval->mode == pcurve_bisect_first ? meets : !meets) {
            interval->hi = mid;
        } else {
            interval->lo = mid;
        }
    }
    return interval->mode;
}

int pcurve_fit_center(pcurve_fit_work* work, const boundary_rec* boundary) {
    if (work == nullptr || !has_segments(boundary)) return -1;
    if (pcurve_inside_boundary(work, boundary, work->offset) == 1) return 0;
    const pt2 centre{(boundary->xmin + boundary->xmax) / 2, (boundary->ymin + boundary->ymax) / 2};
    int index = 0;
    const double c = segs2_nearest(&centre, work->segments, work->count, &index);
    for (const double move : {c, -c, c / 2, -c / 2}) {
        if (pcurve_inside_boundary(work, boundary, work->offset + move) == 1) {
            work->offset += move;
            return 0;
        }
    }
    return -1;
}

int pcurve_fit_extent(const pcurve_fit_work* work, const boundary_rec* boundary, double* out_extent) {
    if (work == nullptr || !has_segments(boundary) || out_extent == nullptr) return -1;
    try {
        std::vector<seg2> chain;
        const int k = offset_work(work, work->offset, chain);
        if (k <= 0) return -1;
        const pt2 corners[4] = {{boundary->xmin, boundary->ymin},
                                {boundary->xmax, boundary->ymin},
                                {boundary->xmax, boundary->ymax},
                                {boundary->xmin, boundary->ymax}};
        double r = 0.0;
        for (const pt2& p : corners) {
            int index = 0;
            r = std::max(r, segs2_nearest(&p, chain.data(), k, &index));
        }
        *out_extent = pcurve_fit_extent_factor *
                      std::max({r, (boundary->xmax - boundary->xmin) / 2, (boundary->ymax - boundary->ymin) / 2});
        return 0;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int pcurve_fit(profile_curve* curve, const boundary_rec* boundary, double tolerance, double* out_first,
               double* out_last) {
    if (curve == nullptr || out_first == nullptr || out_last == nullptr) return -1;
    if (!(std::fabs(tolerance) >= pcurve_fit_min_tol)) {
        *out_first = 0.0;
        *out_last = 0.0;
        return 0;
    }
    if (!has_segments(boundary)) return -1;
    const int match = pcurve_matches_boundary(curve, boundary);
    if (match != 0) {
        double last = std::max((boundary->xmax - boundary->xmin) / 2, (boundary->ymax - boundary->ymin) / 2);
        int o = contour2_orientation(boundary->segments, boundary->segment_count);
        if (match < 0) o = -o;
        if (o < 0) {
            last = -last;
            curve->side = 1;
        } else {
            curve->side = 0;
        }
        *out_first = 0.0;
        *out_last = last;
        return 0;
    }
    pcurve_fit_work work{nullptr, 0, 0.0};
    work.segments = pcurve_to_segments(curve, 0, &work.count);
    if (work.segments == nullptr) return -1;
    double extent = 0.0;
    int result = -1;
    if (pcurve_fit_center(&work, boundary) == 0 && pcurve_fit_extent(&work, boundary, &extent) == 0) {
        double first = work.offset - extent;
        if (pcurve_inside_boundary(&work, boundary, first) != 1) {
            pcurve_interval iv{work.offset - extent, work.offset, pcurve_bisect_first};
            (void)pcurve_bisect_offset(&work, boundary, &iv, tolerance);  // the mode is known
            first = iv.hi;
        }
        double last = work.offset + extent;
        if (pcurve_inside_boundary(&work, boundary, last) != 1) {
            pcurve_interval iv{work.offset, work.offset + extent, pcurve_bisect_last};
            (void)pcurve_bisect_offset(&work, boundary, &iv, tolerance);
            last = iv.lo;
        }
        if (curve->side == 1) std::swap(first, last);
        *out_first = first;
        *out_last = last;
        result = 0;
    }
    sys_free(work.segments);
    return result;
}

int pcurve_count_ends(const char* path) {
    if (path == nullptr || path[0] == '\0') return -1;
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) return -1;
    int ends = 0;
    char line[text_piece_chars + 1];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (pcurve_end_line(line)) ++ends;
    }
    std::fclose(f);
    return ends;
}

int pcurve_split_file(const char* out_path, std::FILE* stream) {
    if (out_path == nullptr || stream == nullptr) return -1;
    // The work file is made anew for every profile rather than cut back to nothing: a file cut
    // back and written again is flushed to the disk when it is closed.
    (void)std::remove(out_path);
    std::FILE* out = std::fopen(out_path, "w");
    if (out == nullptr) return -1;
    char line[text_piece_chars + 1];
    bool copying = false;
    while (std::fgets(line, sizeof line, stream) != nullptr) {
        if (!copying && line[0] != '*') continue;
        copying = true;
        if (line_is_empty(line)) continue;
        std::fputs(line, out);
        if (pcurve_end_line(line)) break;
    }
    const bool written = std::fclose(out) == 0;
    return written ? 1 : -1;
}

profile_curve* pcurve_read_file(const char* path, const boundary_rec* boundary, double tolerance, int reverse,
                                int side) {
    const int n = pcurve_count_ends(path);
    if (n <= 1) {
        profile_curve* c = read_one(path, path, reverse, side);
        if (c == nullptr) return nullptr;
        if (!fit_into(c, boundary, tolerance)) {
            pcurve_free_list(c);
            return nullptr;
        }
        return c;
    }
    std::FILE* f = std::fopen(path, "r");
    if (f == nullptr) return nullptr;
    profile_curve* head = nullptr;
    profile_curve* tail = nullptr;
    for (int k = 0; k < n; ++k) {
        if (pcurve_split_file(pcurve_split_name, f) != 1) break;
        profile_curve* c = read_one(pcurve_split_name, pcurve_split_name, reverse, side);
        if (c == nullptr) break;
        if (!fit_into(c, boundary, tolerance)) {
            pcurve_free_list(c);
            break;
        }
        if (tail == nullptr) head = c;
        else tail->next = c;
        tail = c;
    }
    std::fclose(f);
    // The earlier release deletes the work file once the profiles are read.
    if (earlier_release()) (void)std::remove(pcurve_split_name);
    return head;
}

}  // namespace tarnwick
