// Flow zone paths (*METHOD 2 with *RFLOW): paths along the valley that follow its changing
// width. Cross sections of the valley's fillet are computed at stations along the zone (the
// row table), every row is sampled at the same relative positions across it, and equal
// positions are connected from row to row (the column table). Each column becomes a path; the
// columns are milled from the middle of the valley outwards. With *INFEED_DEPTH the material
// above the final fillet goes first, in layers shrunk towards the fillet centre, the farthest
// layer first.
#pragma once

#include <cstdint>
#include <vector>

#include "geom/link_params.h"
#include "geom/model.h"

namespace tarnwick {

struct bicontact_curve;
struct point_list;
struct plist_chain;

struct flow_row {
    double key;         // station along the zone, or position across it for a column
    double length;      // last running-length parameter of the path
    point_list* path;   // owned; with second vectors
};

struct flow_table {
    std::int32_t capacity;
    std::int32_t count;
    double a, b;
    flow_row* rows;  // ascending keys
};

inline constexpr double flow_tol = 0.00001;
// Starting room of a row path (a fillet arc and the points its contact adds) and of the zone's
// centre and guide lines: most rows need fewer, and a path that needs more grows (the room
// never changes a point).
inline constexpr std::int32_t flow_path_capacity = 128;
// Starting room of a column path: a column takes one point per row, most of them a few dozen.
inline constexpr std::int32_t flow_column_capacity = 32;
// Refinement: neighbours at least this many min_station_gap apart are tested.
inline constexpr double flow_refine_gap_factor = 10.0;
inline constexpr double flow_factor_flat = 1.5;
inline constexpr double flow_factor_torus = 3.0;
inline constexpr double flow_factor_other = 5.0;
inline constexpr double flow_station_step_fine = 0.25;
inline constexpr double flow_min_gap_fine = 0.005;
inline constexpr int flow_msg_same_radius = 1234;
// A contacted row point farther than the arc's radius plus this from its centre overshot.
inline constexpr double flow_row_overshoot_tol = 0.001;
// The sum of the unit directions from a row's centre to its two guide points must be this long
// for the side test of the row's points.
inline constexpr double flow_row_side_min = 0.01;

// The module-wide count switches: the odd-count switch of flow_table_new and the axis-copy
// switch of flow_distribute. The flow strategy turns both on; each rest run clears them.
void flow_odd_count_set(int on);
void flow_axis_copy_set(int on);
[[nodiscard]] int flow_odd_count();
[[nodiscard]] int flow_axis_copy();
void flow_switches_reset();

// 0, -1, -2, -3 or -4 as the parallel strategy; 0 for a zone of fewer than 2 points.
[[nodiscard]] int zone_flow(bicontact_curve* zone, link_params* lp, model* m, int pass_flag);

// g rows (g + 1 with the extra row) at keys t / (g - 1) x k (the extra one at t), each with an
// empty path of room n; null when memory runs out or the row count makes no table (a step
// whose quotient does not fit the count, or fewer than 2 rows).
[[nodiscard]] flow_table* flow_table_new(double total, double step, std::int32_t capacity, int extra_row,
                                         double a, double b);
// Copies of rows first .. last; null for an empty or bad range or no memory.
[[nodiscard]] flow_table* flow_table_copy(const flow_table* table, std::int32_t first, std::int32_t last);
// Inserts a copy of the row in key order: its index, or -1.
int flow_table_insert(flow_table* table, const flow_row* row);
// 0 (also for null).
int flow_table_free(flow_table* table);
// A row with an empty path of the room; the path is null when memory runs out.
[[nodiscard]] flow_row flow_row_new(double key, std::int32_t capacity);
void flow_row_free(flow_row* row);

// Every row's path: the fillet arc between the guides with depth d at the guide parameter
// where the length along guide B reaches the row's key; 1 or the arc's negative result.
int flow_rows_fill(model* m, const point_list* guide_b, const point_list* guide_a, double depth, flow_table* table);
// Takes out of a contacted row path (second vectors its centre) the points whose contact
// overshot: farther from the centre than the radius, or beyond the centre on the side away from
// the guide points of the row. The neighbours of a removed point join directly. The number
// removed.
int flow_row_drop_overshoots(point_list* path, const vec3* guide_a, const vec3* guide_b, double radius);
[[nodiscard]] double flow_max_length(const flow_table* table);
// Puts one point of the row into every column from first_column; the index of the point put
// into the first column, or -1.
int flow_distribute(flow_table* columns, const flow_row* row, double key, std::int32_t first_column, double min_gap);
// Refines every column where its neighbours lie far apart and bend; 1, -1 or -2 (cancelled).
int flow_refine(flow_table* columns, flow_table* rows, model* m, const point_list* guide_b,
                const point_list* guide_a, double depth);
// The rows of one refinement that came out without points, by the bits of their key. Such a
// row inserts nothing, so the pair of column points it was asked for stays side by side: the
// next column, and the next pass over the same column, ask for a row at the same key again.
// A row depends only on the model, the guides, the depth and its key (the arc contact sets
// the switches it runs with itself, and the scans and drops carry no state that changes a
// result), none of which a refinement changes, so the row at a key with the same bits is the
// same empty row: kept here, it is made again without its contact. Keys are compared bit for
// bit (0 and -0 are two keys); a full memo keeps no more, and a key it lacks is filled again.
inline constexpr std::size_t flow_empty_rows_max = 65536;
class flow_empty_rows {
public:
    // Keeps a row with an empty path (any other row, or one beyond the bound, is left out).
    void keep(const flow_row& row);
    // True when an empty row at the key was kept: row is then a new row equal to it (key,
    // length 0, a path of the same room and direction without points; a null path when memory
    // runs out). False leaves row as it was.
    [[nodiscard]] bool take(double key, flow_row* row) const;
    [[nodiscard]] std::size_t size() const { return entries_.size(); }

private:
    struct entry {
        std::uint64_t bits;
        std::int32_t capacity;
        std::int32_t direction;
    };
    std::vector<entry> entries_;  // ascending bits
};

// The answers of one refinement's depth test at the middle of a column move (whether the
// tool shrunk by half the model's smallest step stands clear there), by the bits of the
// middle. A pair of column points that gets no row keeps its middle, so every later pass over
// the column asks at the same point again; the test reads only the model, the point and the
// depth, none of which a refinement changes. Points are compared bit for bit; a full memo
// keeps no more, and a point it lacks is tested again.
inline constexpr std::size_t flow_clear_memo_max = 1 << 18;
class flow_clear_memo {
public:
    // The answer kept for the point (0 or 1), or -1.
    [[nodiscard]] int find(const vec3& p) const;
    // Keeps the answer for the point (a point already kept, or one beyond the bound, is left).
    void keep(const vec3& p, int clear);
    [[nodiscard]] std::size_t size() const { return used_; }

private:
    struct slot {
        std::uint64_t x, y, z;
        std::int32_t clear;  // -1: free
    };
    std::vector<slot> slots_;  // open addressing, a power of two long, at most half full
    std::size_t used_ = 0;
};

// Columns into the chain from the middle outwards, every other one reversed; 1 or -1.
int flow_order_columns(const flow_table* columns, plist_chain* chain);
// The infeed layers in front of the chain, the farthest first: the new chain head.
[[nodiscard]] plist_chain* flow_infeed_layers(plist_chain* chain, const flow_table* rows, double a, double b);
// Shrinks the path towards its first second vector by x and cuts it at the sphere through its
// nearest point: 1 when points remain, 0 when the path became empty.
int flow_row_shrink(point_list* path, double x);
// Inserts the point where the segment from point i to i + 1 crosses the sphere of radius p
// around the path's first second vector: its index, or i without a crossing.
int flow_sphere_cut(double p, point_list* path, int i);
// The next run of rows with points after *position: 1 with *position its first and *out_last
// its last row, else 0.
int flow_next_run(std::int32_t* position, const flow_table* table, std::int32_t* out_last);

}  // namespace tarnwick
