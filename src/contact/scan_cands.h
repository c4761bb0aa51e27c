// Short candidate lists for a family of the ball's directional scans over one grid cell. A
// cell of a large model lists tens of thousands of triangles at every height, while a scan's
// ball only meets those near its line. The scans of one path (the points of an arc, each seen
// from the arc's centre along its own direction) lie in one plane and one box; a list for the
// family keeps the cell's items, in the cell's order, whose boxes meet that box and that plane
// widened by the ball's reach, each with its box, and for each gap between two kept items the
// box across round the items left out there. A scan over the list meets the items it would
// test in the same order as over the whole cell, so it finds the same contacts; what an item
// left out would have done (a test that finds nothing) it reads from the gaps when it needs it.
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "contact/tool_contact.h"
#include "geom/cell_bins.h"
#include "geom/types.h"

namespace tarnwick {

struct ball_box_filter;
struct tool_shape;

// The index inside a list: bins hold about this many entries; at most this many bins a side.
inline constexpr double scan_cands_per_bin = 4.0;
inline constexpr std::int32_t scan_cands_side_max = 256;
// Entries whose half diagonal exceeds this many times the median are binned apart (by the
// same rule, level after level), or always selected.
inline constexpr double scan_cands_large_factor = 2.0;
// At most this many levels of larger entries are binned apart, each of at least this many.
inline constexpr int scan_cands_wide_levels = 3;
inline constexpr std::size_t scan_cands_wide_min = 32;
// Items whose box is wider across than this many times the ball's radius are kept wherever
// they lie in height (the band a scan reaches assumes narrower ones).
inline constexpr double scan_cands_width_rel = 2.0;
// A scan fits a family's plane when its start point and its line where it can meet an item
// stay within this fraction of the ball's radius of it.
inline constexpr double scan_cands_plane_rel = 0.1;
// Two directions of a family span its plane only when the sine between them exceeds this.
inline constexpr double scan_cands_plane_sin = 1e-3;
// The family's box grows by this fraction of its size, room for the points a refinement puts
// between two of the family.
inline constexpr double scan_cands_grow = 0.15;
// A scan whose band of heights is taller than this many times (reach + 2 radius + 2 widening)
// walks the cell.
inline constexpr double scan_cands_band_max = 2.0;
// Families of fewer scans walk the cell.
inline constexpr std::size_t scan_cands_family_min = 4;
// The boxes are widened by this fraction of the coordinates, reach and radius, far beyond the
// rounding of the scans' box tests.
inline constexpr double scan_cands_slack_rel = 1e-8;
// A direction whose component across is below this bounds nothing along that axis.
inline constexpr double scan_cands_axis_min = 1e-9;
// Positions per chunk of a cell's list over which the widest item of its tail is kept, and the
// cells kept so.
inline constexpr std::int32_t scan_cands_tail_chunk = 64;
inline constexpr int scan_cands_tail_slots = 64;
// Lists kept at once (the least recently used one makes room).
inline constexpr int scan_cands_slots = 4;
// The spread of an entry's sphere not made yet (a made one is never below zero).
inline constexpr double scan_cands_sphere_unset = -1.0;

// Entries of a list binned on square bins of side `side` from (u0, v0), nu x nv of them.
struct scan_cands_bins {
    double u0 = 0.0, v0 = 0.0, side = 1.0;
    std::int32_t nu = 1, nv = 1;
    double half[3]{};  // the largest half extents of the entries' boxes along x, y, z
    std::vector<std::int32_t> first;  // nu x nv + 1 offsets into ent, bins row by row
    std::vector<std::int32_t> ent;    // entries by bin, increasing within a bin
    std::vector<vec3> ent_lo, ent_hi;  // the boxes of ent in its order (a pick reads them row by row)
};

// The margins of an entry's box in the lift bounds (ball_lift_box_margin, ball_lift_tri_margin).
struct scan_cands_margins {
    double box;
    double tri;
};

// One list: positions in the cell's list, the items, their boxes and the boxes of the gaps
// (gap[4e..4e+3]: x0, y0, x1, y1 round the left-out items between kept items e - 1 and e; lo
// above hi when none).
struct scan_cands_set {
    cell_bins_key key{};
    const vec3* lower = nullptr;
    const vec3* upper = nullptr;
    const std::int32_t* items = nullptr;
    std::int32_t count = 0;
    std::int32_t tri_count = 0;
    double radius = 0.0;
    double width = 0.0;
    double widen_max = 0.0;  // the largest widening of the scans it serves
    double box_lo[3]{}, box_hi[3]{};
    bool plane = false;
    double n[3]{};  // unit normal of the plane n.X = c
    double c = 0.0;
    double plane_room = 0.0;  // how far a fitting scan may stray from the plane
    std::uint64_t used = 0;
    std::vector<std::int32_t> pos, item;
    std::vector<vec3> lo, hi;
    std::vector<scan_cands_margins> margin;  // of the boxes lo, hi
    std::vector<double> gap;
    // The corners the list was made from, and each entry's sphere (tri_sphere_of) over them,
    // made when a scan first needs it (spread scan_cands_sphere_unset until then); no spheres
    // without corners.
    const tri3* corners = nullptr;
    std::vector<tri_sphere> sphere;
    // The index inside the list: its entries binned by their box centres seen along two axes
    // (in the family's plane, else x and y) from the origin o; the entries with boxes of about
    // the typical size in `bins`, the larger narrow ones by their size in `wide` (a few levels,
    // each with its own bins), the rest always selected.
    bool binned = false;
    double o[3]{}, u[3]{}, v[3]{};
    scan_cands_bins bins;
    std::vector<scan_cands_bins> wide;
    std::vector<std::int32_t> always;
};

// The entries of a list a scan takes: all of them, or those marked (one bit per entry), and
// the list's spheres, which the scan makes where it needs them (empty: the list keeps none).
struct scan_cands_pick {
    const scan_cands_set* set = nullptr;
    bool all = true;
    std::span<const std::uint64_t> marks;
    std::span<tri_sphere> spheres;
    // The walk's first_below(stop) for the query's stop when the pick has read it (else -1).
    std::int32_t first_below = -1;
    [[nodiscard]] bool taken(std::size_t e) const { return all || ((marks[e >> 6] >> (e & 63)) & 1u) != 0; }
};

// A scan's rectangle across (its strict box test) and reach, and the height below which a box
// top ends the scan (minus infinity: none).
struct scan_cands_query {
    double lo_x = 0.0, hi_x = 0.0, lo_y = 0.0, hi_y = 0.0;
    double reach = 0.0;
    double stop = -std::numeric_limits<double>::infinity();
};

// Whether a pick marks an entry with box (lo, hi): the box overlaps the scan's rectangle
// (strict, as the scan's own box test) and is not clear of its line, or its top lies below the
// stop height.
[[nodiscard]] inline bool scan_cands_met(const ball_box_filter& f, const scan_cands_query& q, const vec3& lo,
                                         const vec3& hi) {
    return (lo.x < q.hi_x && hi.x > q.lo_x && lo.y < q.hi_y && hi.y > q.lo_y && !f.clear(lo, hi)) || hi.z < q.stop;
}
// Sets in marks the bit of entry b.ent[k] for each place k in [k0, k1) (k1 at most b.ent.size())
// whose box (b.ent_lo[k], b.ent_hi[k]) scan_cands_met marks, and no other bit. The caller knows
// that the entries from below_from on have their tops below q.stop: those are marked untested.
void scan_cands_mark_range(const scan_cands_bins& b, std::size_t k0, std::size_t k1, const ball_box_filter& f,
                           const scan_cands_query& q, std::int32_t below_from, std::span<std::uint64_t> marks);

// Makes the list for the scans of a ball over the cell list items (count entries; tri_count
// triangles with boxes lower/upper and corners `corners`, or null) from the points with their
// directions and one reach, when there are enough of them and the cell is indexed. Nothing for
// other tools.
void scan_cands_family(const std::int32_t* items, std::int32_t count, std::int32_t tri_count, const vec3* lower,
                       const vec3* upper, const tri3* corners, const tool_shape* tool, double reach,
                       std::span<const vec3> points, std::span<const vec3> dirs);
// The list that serves a scan with the ball's box filter over that cell list and the entries
// of it the scan may test (set null: the scan walks the cell). The marks leave out entries whose
// box misses the scan's rectangle or is clear of its line (filter.clear): the scan does nothing
// with the first, and a left-out entry that overlaps the rectangle is one whose test finds
// nothing. The scan ends at the first position of the
// cell whose top lies below q.stop and reads no mark from there on: entries there may be
// marked or not whatever their boxes. With a list, *walk is open on the cell (for its
// first_below). The marks stay valid until the next call.
[[nodiscard]] scan_cands_pick scan_cands_for(const std::int32_t* items, std::int32_t count,
                                                   std::int32_t tri_count, const vec3* lower, const vec3* upper,
                                                   const ball_box_filter& filter, const scan_cands_query& q,
                                                   cell_bins_walk* walk);
// Drops every list and its memory (a run's start).
void scan_cands_run_start();

}  // namespace tarnwick
