// Flow zone paths: the row and column tables, the distribution of row points into the
// columns, their refinement, the milling order of the columns and the infeed layers. The
// tables own their row paths; copies are deep.
#include "rest/zones/zone_flow.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <new>

#include "contact/curve_contact_path.h"
#include "contact/path_refine.h"
#include "contact/tool_contact.h"
#include "curves/link_curve.h"
#include "cycle/base/capacity.h"
#include "cycle/base/cfg_block.h"
#include "cycle/base/mem.h"
#include "cycle/base/messages.h"
#include "cycle/output/nc_output.h"
#include "geom/plist.h"
#include "geom/plist_reduce.h"
#include "geom/seg3geom.h"
#include "paths/link_state.h"
#include "paths/plist_chain.h"
#include "rest/curves/bicontact.h"
#include "rest/curves/corner_split.h"
#include "rest/curves/fillet.h"
#include "rest/setup/rest_state.h"
#include "rest/zones/pass3.h"
#include "rest/curves/pline.h"
#include "rest/curves/rest_slide.h"
#include "rest/setup/rest_vec.h"
#include "rest/curves/rest_kvx_bnd.h"
#include "rest/zones/zone_cross.h"
#include "rest/zones/zone_driver.h"
#include "rest/zones/zone_parallel.h"

namespace tarnwick {
namespace {

// Builds the tool paths of one zone as a family of lines running along it. Two guide curves come
// from the zone, rows are fillet arcs across it between the guides, and columns are long paths
// that take one point from each row at the same fraction of the row's length. Rows are keyed by
// length along guide B and columns by length along the longest row, so a column's parameters are
// row keys. The order is fixed: fill the rows, size the columns from the longest row, distribute,
// refine where neighbouring points lie too far apart, then chain the columns from the middle
// outwards. With an infeed depth the kept rows are also shifted towards their centres to give
// preceding layers. The switches in g_rest_state.flow steer table sizes and point vectors across
// these steps.
constexpr const char* flow_block_name = "parallel";

double dist3(const vec3& a, const vec3& b) {
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

bool row_copy(const flow_row& from, flow_row* to) {
    to->key = from.key;
    to->length = from.length;
    // Cleared before anything can fail, so a failed copy leaves a row without a path and the
    // caller has nothing extra to release.
    to->path = nullptr;
    if (from.path == nullptr) return true;
    point_list* p = plist_new(std::max(from.path->capacity, 1), 1);
    if (p == nullptr || plist_copy(p, from.path) < 0) {
        plist_free(p);
        return false;
    }
    to->path = p;
    return true;
}

// The guides are numbered point by point while a row's key is a length along guide B: the
// guide parameter at which that length is reached (the last one past the end).
double guide_param_at(const point_list* b, double key) {
    if (b == nullptr || b->count < 1) return key;
    return pline_param_after(b, b->params[0], key);
}

// One row: the fillet arc at the station of its key without the points whose contact overshot,
// parameters by 3D length, length the last parameter.
int row_fill(model* m, const point_list* b, const point_list* a, double depth, flow_row* row) {
    const double t = guide_param_at(b, row->key);
    const int r = fillet_arc_at(row->path, m, b, a, t, depth, g_cfg_block.check_shaft);
    if (r < 0) return r;
    // The overshoot test needs the guide points at the same station; if either cannot be evaluated
    // the arc stays as filled. Dropping comes before the parametrisation because removing points
    // changes the lengths, and flow_distribute relies on the last parameter being the length of
    // what is left.
    vec3 on_a{}, on_b{};
    if (plist_eval(a, t, &on_a) >= 0 && plist_eval(b, t, &on_b) >= 0)
        (void)flow_row_drop_overshoots(row->path, &on_a, &on_b, depth);
    (void)plist_param_by_length(row->path);
    row->length = row->path->count > 0 ? row->path->params[row->path->count - 1] : 0.0;
    return 1;
}

// Points are compared by bit pattern, not by distance. 0.0 and -0.0 therefore count as different
// points, which costs a repeated test but never gives a wrong answer.
struct point_bits {
    std::uint64_t x, y, z;
};
point_bits bits_of(const vec3& p) {
    return {std::bit_cast<std::uint64_t>(p.x), std::bit_cast<std::uint64_t>(p.y), std::bit_cast<std::uint64_t>(p.z)};
}
// Round coordinates such as 1.5 end in zero bits, and multiplying by an odd constant keeps those
// zeros. The table index is taken from the low bits, so the last fold brings the high half down;
// without it such points would crowd into a few slots.
std::size_t slot_hash(const point_bits& b) {
    std::uint64_t h = b.x * 0x9E3779B97F4A7C15ull;
    h ^= (h >> 29) ^ b.y * 0xBF58476D1CE4E5B9ull;
    h ^= (h >> 31) ^ b.z * 0x94D049BB133111EBull;
    return static_cast<std::size_t>(h ^ (h >> 32));
}

bool path_has_points(const flow_row& row) { return row.path != nullptr && row.path->count > 0; }

// The rows a refinement asks for are filled one at a time, distributed and copied where they
// are kept: one path serves them all in turn, which spares a refinement of many small rows a
// fresh path of full room for each. Handed out, the path is as a new row's path would be: no
// points, no direction, the room of a new row (a path that grew is let go after its row).
point_list* scratch_path(plist_owner& scratch) {
    if (!scratch) scratch.reset(plist_new(flow_path_capacity, 1));
    point_list* p = scratch.get();
    if (p == nullptr) return nullptr;
    // Points of the previous row are forgotten here, so whoever wants to keep a row must have
    // copied it before the next request. flow_distribute and flow_table_insert both do so.
    p->count = 0;
    p->direction = 0;
    return p;
}

void scratch_keep(plist_owner& scratch) {
    if (scratch && scratch->capacity != flow_path_capacity) scratch.reset();
}

}  // namespace

// The switches are shared state and hold until set again or reset. The odd count is read by
// flow_table_new when a table is made, the axis copy by flow_distribute when a point is placed, so
// each must be set before that step.
void flow_odd_count_set(int on) { g_rest_state.flow.odd_count = on; }
void flow_axis_copy_set(int on) { g_rest_state.flow.axis_copy = on; }
int flow_odd_count() { return g_rest_state.flow.odd_count; }
int flow_axis_copy() { return g_rest_state.flow.axis_copy; }
void flow_switches_reset() { g_rest_state.flow = flow_switches{0, 0}; }

// The path may come back null when memory runs out; the row itself is still valid to free, and
// callers test the path.
flow_row flow_row_new(double key, std::int32_t capacity) {
    return flow_row{key, 0.0, plist_new(std::max(capacity, 1), 1)};
}

void flow_row_free(flow_row* row) {
    if (row == nullptr) return;
    plist_free(row->path);
    row->path = nullptr;
}

int flow_table_free(flow_table* table) {
    if (table == nullptr) return 0;
    // Only the counted rows are visited, which lets the builders below hand over a half-built
    // table after a failure.
    for (std::int32_t i = 0; i < table->count; ++i) flow_row_free(&table->rows[i]);
    sys_free(table->rows);
    sys_free(table);
    return 0;
}

// Makes rows with evenly spaced keys from 0 to total. The step is a target: the count is adjusted
// to the wanted parity and total is divided again, so the real spacing can be somewhat above or
// below it.
flow_table* flow_table_new(double total, double step, std::int32_t capacity, int extra_row, double a, double b) {
    const double q = std::fabs(step) < flow_tol ? 1.0 : step;
    const double quotient = total / q;
    // A count that does not fit, or a negative quotient, makes no table.
    if (!std::isfinite(quotient) || quotient < 0.0 || quotient > INT32_MAX - 4.0) return nullptr;
    // Total 10 and step 3 give 3 + 2 = 5. With the odd switch it stays 5, keys 0, 2.5, 5, 7.5, 10;
    // without it becomes 4, keys 0, 3.33, 6.67, 10. The limit above leaves room for this 2 and the
    // extra row.
    std::int32_t g = static_cast<std::int32_t>(quotient) + 2;
    if (g_rest_state.flow.odd_count != 0) {
        if (g % 2 == 0) --g;
        // Total 0 gives 2 and then 1, which would divide by g - 1 = 0 below; three rows keep a
        // middle one with a neighbour on each side. In the even case the count cannot fall below
        // 2.
        if (g == 1) g = 3;
    } else if (g % 2 == 1) {
        --g;
    }
    const std::int32_t rows = g + (extra_row != 0 ? 1 : 0);
    auto* t = capacity_alloc<flow_table>(1);
    if (t == nullptr) return nullptr;
    t->rows = capacity_alloc<flow_row>(rows);
    if (t->rows == nullptr) {
        sys_free(t);
        return nullptr;
    }
    t->capacity = rows;
    t->a = a;
    t->b = b;
    for (std::int32_t k = 0; k < rows; ++k) {
        // The extra row repeats the key total, so the last two rows then share one key.
        const double key = k < g ? total / (g - 1) * k : total;
        t->rows[k] = flow_row_new(key, capacity);
        // Counted before the path is tested, so the failure branch frees this row too. The count
        // is not set in this function, so counting up relies on capacity_alloc handing out zeroed
        // memory.
        ++t->count;
        if (t->rows[k].path == nullptr) {
            (void)flow_table_free(t);
            return nullptr;
        }
    }
    return t;
}

// Both ends are inclusive: first 2 and last 4 copy three rows. The keys are kept as they are, so a
// copied part still refers to the lengths along guide B.
flow_table* flow_table_copy(const flow_table* table, std::int32_t first, std::int32_t last) {
    if (table == nullptr || first < 0 || last < first || last >= table->count) return nullptr;
    auto* t = capacity_alloc<flow_table>(1);
    if (t == nullptr) return nullptr;
    const std::int32_t n = last - first + 1;
    t->rows = capacity_alloc<flow_row>(n);
    if (t->rows == nullptr) {
        sys_free(t);
        return nullptr;
    }
    t->capacity = n;
    t->a = table->a;
    t->b = table->b;
    for (std::int32_t k = 0; k < n; ++k) {
        if (!row_copy(table->rows[first + k], &t->rows[k])) {
            (void)flow_table_free(t);
            return nullptr;
        }
        ++t->count;
    }
    return t;
}

// Keeps the table sorted by key and stores a deep copy, so the caller still owns its row. A row
// with an existing key goes behind its equals. The result is the new row's index.
int flow_table_insert(flow_table* table, const flow_row* row) {
    if (table == nullptr || row == nullptr) return -1;
    if (table->count >= table->capacity) {
        const std::int32_t grown = capacity_grow_half(table->capacity);
        if (grown < 0 || !capacity_realloc(&table->rows, grown)) return -1;
        table->capacity = grown;
    }
    flow_row copy{};
    // Copied before any row is shifted: if the copy fails, the stored rows are unchanged.
    if (!row_copy(*row, &copy)) return -1;
    std::int32_t at = 0;
    while (at < table->count && table->rows[at].key <= row->key) ++at;
    for (std::int32_t k = table->count; k > at; --k) table->rows[k] = table->rows[k - 1];
    table->rows[at] = copy;
    ++table->count;
    return at;
}

int flow_row_drop_overshoots(point_list* path, const vec3* guide_a, const vec3* guide_b, double radius) {
    if (path == nullptr || guide_a == nullptr || guide_b == nullptr || path->count < 1 || path->vectors == nullptr)
        return 0;
    // The contact of an arc only moves its points inwards, towards the centre; a point farther
    // out than the radius, or beyond the centre on the side away from the guides, took its move
    // from a contact behind the centre.
    const vec3 c = path->vectors[0];
    // w is the sum of the unit directions from the centre to the two guides and so points into the
    // middle of the arc. Guides at a right angle give it length 1.41, guides at opposite ends
    // nearly 0. With a guide on the centre it stays 0, and the radius test alone decides.
    const double la = dist3(*guide_a, c), lb = dist3(*guide_b, c);
    vec3 w{0.0, 0.0, 0.0};
    if (la >= flow_tol && lb >= flow_tol) {
        w = vec3{(guide_a->x - c.x) / la + (guide_b->x - c.x) / lb, (guide_a->y - c.y) / la + (guide_b->y - c.y) / lb,
                 (guide_a->z - c.z) / la + (guide_b->z - c.z) / lb};
    }
    // Guides at nearly opposite sides leave no side to test.
    const bool sided = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z) >= flow_row_side_min;
    int dropped = 0;
    for (int i = 0; i < path->count; ++i) {
        const vec3& p = path->points[i];
        const double side = (p.x - c.x) * w.x + (p.y - c.y) * w.y + (p.z - c.z) * w.z;
        if (dist3(p, c) > radius + flow_row_overshoot_tol || (sided && side < 0.0)) {
            // Points are marked first and removed together after the loop, so the indices stay
            // valid while the path is scanned.
            plist_set_type(path, i, pt_type::deleted);
            ++dropped;
        }
    }
    if (dropped > 0) plist_remove_deleted(path);
    return dropped;
}

int flow_rows_fill(model* m, const point_list* guide_b, const point_list* guide_a, double depth, flow_table* table) {
    if (table == nullptr) return -1;
    // Stops at the first row that fails; the rows filled until then stay in the table, which the
    // caller still has to free.
    for (std::int32_t k = 0; k < table->count; ++k) {
        if (table->rows[k].path == nullptr) continue;
        const int r = row_fill(m, guide_b, guide_a, depth, &table->rows[k]);
        if (r < 0) return r;
    }
    return 1;
}

double flow_max_length(const flow_table* table) {
    double best = 0.0;
    if (table == nullptr) return best;
    for (std::int32_t k = 0; k < table->count; ++k) {
        // Measures the path instead of reading the row's stored length, because flow_row_shrink
        // changes a path without updating that value.
        if (table->rows[k].path != nullptr) best = std::max(best, plist_length(table->rows[k].path));
    }
    return best;
}

// Puts one point of the row into each column from first_column on, at parameter row->key. The
// result is the point's index in first_column, or -1 if that column took none. A row without
// points is refused with -1 and changes nothing.
int flow_distribute(flow_table* columns, const flow_row* row, double key, std::int32_t first_column, double min_gap) {
    if (columns == nullptr || row == nullptr || row->path == nullptr || row->path->count < 1 || columns->count < 1) {
        return -1;
    }
    const point_list* rp = row->path;
    const double last_key = columns->rows[columns->count - 1].key;
    const double span = rp->params[rp->count - 1] - rp->params[0];
    const double w = row->key;
    int result = -1;
    for (std::int32_t j = std::max(first_column, 0); j < columns->count; ++j) {
        flow_row& col = columns->rows[j];
        if (col.path == nullptr) continue;
        double v = col.key;
        // Blends the previous column's key with this one by w / key. The callers here pass the
        // row's own key, so the ratio is 1 and v is simply the column's key.
        if (j > 0 && key >= flow_tol) v = (1.0 - w / key) * columns->rows[j - 1].key + (w / key) * col.key;
        // A table over length 0 has all columns at 0: every one takes the row's start.
        const double at = std::fabs(last_key) < flow_tol ? 0.0 : v / last_key * span;
        vec3 x{};
        if (polyline_point_at_length(rp, at, &x) < 0) continue;
        vec3 second{0.0, 0.0, 0.0};
        // The first vector of a row is its arc centre. Copying it gives each column point the
        // centre of the row it came from.
        if (g_rest_state.flow.axis_copy != 0 && rp->vectors != nullptr) second = rp->vectors[0];
        // A column that already runs closer than min_gap to the new point at this parameter is
        // left alone. The callers here pass 0, which turns the test off.
        if (min_gap > flow_tol) {
            vec3 near{};
            if (plist_eval(col.path, w, &near) >= 0 && dist3(near, x) < min_gap) continue;
        }
        const int i = plist_insert_sorted(col.path, w, &x, 1, &second, 0);
        if (i < 0) return -1;
        if (j == first_column) result = i;
    }
    return result;
}

// Remembers rows that were filled and came out without points, sorted by the bits of their key for
// the binary search. A row with points is ignored, as is a new one once the list is full;
// forgetting an entry only means filling the row again.
void flow_empty_rows::keep(const flow_row& row) {
    if (row.path == nullptr || row.path->count != 0 || entries_.size() >= flow_empty_rows_max) return;
    const auto bits = std::bit_cast<std::uint64_t>(row.key);
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), bits,
                                     [](const entry& e, std::uint64_t b) { return e.bits < b; });
    if (at != entries_.end() && at->bits == bits) return;
    try {
        entries_.insert(at, entry{bits, row.path->capacity, row.path->direction});
    } catch (const std::bad_alloc&) {
        // Not kept: the row is filled again when asked for.
    }
}

bool flow_empty_rows::take(double key, flow_row* row) const {
    const auto bits = std::bit_cast<std::uint64_t>(key);
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), bits,
                                     [](const entry& e, std::uint64_t b) { return e.bits < b; });
    // Only the identical key matches, with no tolerance, because a nearby station could well have
    // points.
    if (at == entries_.end() || at->bits != bits) return false;
    *row = flow_row_new(key, at->capacity);
    // The new path may be null although the result is true, so the caller must test it. Otherwise
    // the caller owns the row and has to free it.
    if (row->path != nullptr) row->path->direction = at->direction;
    return true;
}

int flow_clear_memo::find(const vec3& p) const {
    if (slots_.empty()) return -1;
    const point_bits b = bits_of(p);
    // The slot count is a power of two, starting at 64 and doubling, so masking replaces the
    // remainder.
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = slot_hash(b) & mask;; i = (i + 1) & mask) {
        const slot& s = slots_[i];
        // A negative value marks an unused slot and ends the search. At most half the slots are
        // filled, so the endless loop is sure to meet one.
        if (s.clear < 0) return -1;
        if (s.x == b.x && s.y == b.y && s.z == b.z) return s.clear;
    }
}

void flow_clear_memo::keep(const vec3& p, int clear) {
    if (used_ >= flow_clear_memo_max || find(p) >= 0) return;
    try {
        // Grows before more than half the slots would be used: 32 points fit in 64 slots, and the
        // next one doubles the table to 128.
        if (2 * (used_ + 1) > slots_.size()) {
            std::vector<slot> grown(std::max<std::size_t>(64, 2 * slots_.size()), slot{0, 0, 0, -1});
            const std::size_t mask = grown.size() - 1;
            // The index depends on the table size, so the entries are hashed again, not copied in
            // place. The old table is replaced after all have moved, so a failed allocation loses
            // nothing.
            for (const slot& s : slots_) {
                if (s.clear < 0) continue;
                std::size_t i = slot_hash(point_bits{s.x, s.y, s.z}) & mask;
                while (grown[i].clear >= 0) i = (i + 1) & mask;
                grown[i] = s;
            }
            slots_.swap(grown);
        }
    } catch (const std::bad_alloc&) {
        return;  // not kept: the point is tested again when asked for
    }
    const point_bits b = bits_of(p);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = slot_hash(b) & mask;
    while (slots_[i].clear >= 0) i = (i + 1) & mask;
    // Stored as 1 or 0, because a negative answer would read as an unused slot. The refinement
    // only asks whether the value is 0, so this does not change its decision.
    slots_[i] = slot{b.x, b.y, b.z, clear != 0 ? 1 : 0};
    ++used_;
}

// Adds rows where two neighbouring points of a column are too far apart for the tool. Each new row
// is distributed to all columns, not just the one that asked, and is copied into the row table if
// there is one. A column is scanned again until a pass inserts nothing.
int flow_refine(flow_table* columns, flow_table* rows, model* m, const point_list* guide_b,
                const point_list* guide_a, double depth) {
    if (columns == nullptr || m == nullptr || m->tool == nullptr) return -1;
    const double factor = m->tool->type == tool_type_flat    ? flow_factor_flat
                          : m->tool->type == tool_type_torus ? flow_factor_torus
                                                             : flow_factor_other;
    const double gap = m->step_min;
    const bool ball = m->tool->type == tool_type_ball;
    flow_empty_rows empty_rows;
    flow_clear_memo clear_at;
    plist_owner scratch;
    // The depth test at a move's middle, answered from the memo where it was asked before.
    const auto middle_clear = [&](const vec3& mid) {
        int clear = clear_at.find(mid);
        if (clear < 0) {
            clear = rest_point_within(m, mid, slide_chord_depth * m->step_min);
            clear_at.keep(mid, clear);
        }
        return clear;
    };
    for (std::int32_t c = 0; c < columns->count; ++c) {
        point_list* q = columns->rows[c].path;
        if (q == nullptr) continue;
        for (bool inserted = true; inserted;) {
            inserted = false;
            int k = 1;
            while (k < q->count) {
                if (cancel_poll() != 0) return zone_cancelled;
                // Both the distance in space and the distance in keys must be large enough. The
                // second ends the refinement: each new row halves the key interval, so with a step
                // of 0.1 an interval of 0.5 goes to 0.25, 0.125 and 0.0625 and is then left alone.
                const bool far = dist3(q->points[k - 1], q->points[k]) >= flow_refine_gap_factor * gap &&
                                 q->params[k] - q->params[k - 1] >= gap + flow_tol;
                // A ball's rows are slid clear of faces that lean over them; between two rows
                // running round such a face the straight move can cut into it, so a move whose
                // middle lies deeper than half the model's smallest step asks for a row as well.
                const bool ask = far && (pline_gap_fill(q, m->tool, m->step_max, k - 1, k, k + 1, factor) != 0 ||
                                         pline_gap_fill(q, m->tool, m->step_max, k, k - 1, k - 2, factor) != 0 ||
                                         (ball && middle_clear(rv_mid(q->points[k - 1], q->points[k])) == 0));
                if (!ask) {
                    ++k;
                    continue;
                }
                // The parameters are keys along guide B, so their mean is the key of the row
                // halfway between the two points.
                const double h = 0.5 * (q->params[k - 1] + q->params[k]);
                // An empty row asked for again is taken as it came out (flow_empty_rows): the
                // distribution and the row table see the same row as a new fill would give.
                flow_row row{};
                const bool known = empty_rows.take(h, &row);
                // A new row is filled in the scratch path; a kept empty row brings its own.
                if (!known) row = flow_row{h, 0.0, scratch_path(scratch)};
                // A row from the memo has its own path and is freed. Any other row borrows the
                // scratch path, which must survive for the next one. Each way out after this point
                // has to call it once.
                const auto release = [&] {
                    if (known) flow_row_free(&row);
                    else scratch_keep(scratch);
                };
                if (row.path == nullptr || (!known && row_fill(m, guide_b, guide_a, depth, &row) < 0)) {
                    release();
                    return zone_failed;
                }
                if (!known) empty_rows.keep(row);
                // The count of the asking column tells whether the row helped here; the result of
                // the distribution refers to column 0.
                const std::int32_t before = q->count;
                const int index = flow_distribute(columns, &row, h, 0, 0.0);
                if (rows != nullptr && flow_table_insert(rows, &row) < 0) {
                    release();
                    return zone_failed;
                }
                release();
                // A row without points inserts nothing: asking again at the same place would
                // never end, so the scan moves on.
                if (q->count == before) {
                    ++k;
                    continue;
                }
                inserted = true;
                // Steps back to just before the new point so that the two shorter intervals are
                // tested next. The index is that of column 0, which takes the same rows; if it
                // took no point the scan restarts at 1. Anything passed over is met in the next
                // pass.
                k = std::max(1, index - 1);
            }
        }
    }
    return 1;
}

// Lines the columns up from the middle outwards, alternating sides, with the lower side reversed.
// Seven columns give 3, 2 reversed, 4, 1 reversed, 5; the loop ends at n - 1, so 0 and 6 are not
// added. A column without a path is passed over.
int flow_order_columns(const flow_table* columns, plist_chain* chain) {
    if (columns == nullptr || chain == nullptr) return -1;
    const std::int32_t n = columns->count / 2;
    auto take = [columns, chain](std::int32_t j, bool reversed) {
        const point_list* p = columns->rows[j].path;
        if (p == nullptr) return true;
        const int at = plist_chain_add(chain, p);
        if (at < 0) return false;
        // The item just added is the last in the chain; reversing it there leaves the order of the
        // other items alone.
        if (reversed) plist_reverse(chain->items[chain->count - 1]);
        return true;
    };
    if (columns->count < 1) return 1;
    if (!take(n, false)) return -1;
    for (std::int32_t i = 1; i <= n - 1; ++i) {
        if (!take(n - i, true) || !take(n + i, false)) return -1;
    }
    return 1;
}

// Inserts the point where the segment from i to i + 1 crosses the sphere of radius p around the
// row's centre and returns its index. Without a crossing the path is unchanged and i comes back,
// so the result is a usable index in both cases.
int flow_sphere_cut(double p, point_list* path, int i) {
    if (path == nullptr || path->vectors == nullptr || i < 0 || i + 1 >= path->count) return i;
    const vec3 c = path->vectors[0];
    const vec3& a = path->points[i];
    const vec3& b = path->points[i + 1];
    const double len = dist3(a, b);
    if (len < flow_tol) return i;
    const vec3 u{(b.x - a.x) / len, (b.y - a.y) / len, (b.z - a.z) / len};
    const double along = (c.x - a.x) * u.x + (c.y - a.y) * u.y + (c.z - a.z) * u.z;
    const vec3 f{a.x + along * u.x, a.y + along * u.y, a.z + along * u.z};
    const double fc = dist3(f, c);
    if (p < fc) return i;
    // f is the foot of the centre on the line and h the half chord: radius 5 and foot distance 3
    // give crossings 4 before and 4 behind f.
    const double h = std::sqrt(p * p - fc * fc);
    // The crossing nearer to b is tried first. One that is farther from either end than the
    // segment is long lies outside it and is passed over.
    for (const double sign : {1.0, -1.0}) {
        const vec3 x{f.x + sign * h * u.x, f.y + sign * h * u.y, f.z + sign * h * u.z};
        const double da = dist3(x, a), db = dist3(x, b);
        if (da > len + flow_tol || db > len + flow_tol) continue;
        // The parameter is worked out before the insertion. a and b refer into the point array,
        // which the insertion may move, so they must not be read afterwards.
        const double t = path->params[i] + (path->params[i + 1] - path->params[i]) * std::min(1.0, da / len);
        // The crossing itself is inserted; only a point already at its parameter is reused.
        if (plist_insert_at_param(path, t, plist_param_tol) < 0) return i;
        const int k = plist_last_insert();
        if (k < 0) return i;
        path->points[k] = x;
        if (path->marks != nullptr) path->marks[k] = 1;
        path->vectors[k] = c;
        return k;
    }
    return i;
}

// Shifts a row by x towards its centre and keeps the stretch that is still farther out than p, the
// row's smallest original distance. Distances 10 and 5 with x = 3 become 7 and 2, and the path is
// cut where it meets radius 5. Once x uses up the spread of distances the row becomes empty.
int flow_row_shrink(point_list* path, double x) {
    if (path == nullptr || path->count < 1 || path->vectors == nullptr || path->marks == nullptr) return 0;
    const vec3 c = path->vectors[0];
    double p = dist3(path->points[0], c);
    for (int i = 1; i < path->count; ++i) p = std::min(p, dist3(path->points[i], c));
    if (p < flow_tol) {
        path->count = 0;
        return 0;
    }
    for (int i = 0; i < path->count; ++i) {
        vec3& q = path->points[i];
        const double d = dist3(q, c);
        if (d > x) {
            // The step towards the centre is s * d = x, so the point ends at distance d - x. A
            // point no farther out than x would pass the centre; it stays and gets mark 0.
            const double s = x / d;
            q = vec3{q.x + s * (c.x - q.x), q.y + s * (c.y - q.y), q.z + s * (c.z - q.z)};
            path->marks[i] = 1;
        } else {
            path->marks[i] = 0;
        }
    }
    auto beyond = [path, &c, p](int i) {
        // Unmarked points were not shifted and count as lying at the centre, so they never begin
        // or end the kept stretch.
        const double d = path->marks[i] == 0 ? 0.0 : dist3(path->points[i], c);
        return d > p + flow_tol;
    };
    int start = -1;
    for (int i = 1; i < path->count && start < 0; ++i) {
        if (beyond(i - 1)) {
            // Reached only for i = 1, when the path already starts outside; later outside points
            // are caught by the other branch one step earlier. A path of a single point never
            // enters the loop and is emptied below.
            start = 0;
        } else if (beyond(i)) {
            start = flow_sphere_cut(p, path, i - 1);
        }
    }
    if (start < 0) {
        path->count = 0;
        return 0;
    }
    // Searched after the start, since cutting there may have inserted a point and moved the
    // indices. The cut at the end lies behind the start and leaves that index valid.
    int end = -1;
    if (beyond(path->count - 1)) {
        end = path->count - 1;
    } else {
        for (int i = path->count - 1; i >= 1 && end < 0; --i) {
            if (!beyond(i) && beyond(i - 1)) end = flow_sphere_cut(p, path, i - 1);
        }
    }
    if (end < start) {
        path->count = 0;
        return 0;
    }
    for (int i = 0; i < path->count; ++i) {
        if (i < start || i > end) plist_set_type(path, i, pt_type::deleted);
    }
    // All arrays move together so that each point keeps its parameter, kind, vector and mark; the
    // marks are read once more below.
    int n = 0;
    for (int i = 0; i < path->count; ++i) {
        if (plist_type(path, i) == pt_type::deleted) continue;
        path->points[n] = path->points[i];
        path->params[n] = path->params[i];
        path->kinds[n] = path->kinds[i];
        path->vectors[n] = path->vectors[i];
        path->marks[n] = path->marks[i];
        ++n;
    }
    path->count = n;
    for (int i = 0; i < n; ++i) {
        if (path->marks[i] != 0) continue;
        vec3& q = path->points[i];
        const double d = dist3(q, c);
        // Unmarked points kept their original distance, which is at least p, so this places them
        // on the sphere of radius p.
        const double s = d < flow_tol ? 1.0 : std::min(1.0, p / d);
        q = vec3{c.x + s * (q.x - c.x), c.y + s * (q.y - c.y), c.z + s * (q.z - c.z)};
        path->marks[i] = 1;
    }
    (void)plist_param_by_length(path);
    return n > 0 ? 1 : 0;
}

// Finds the next stretch of neighbouring rows that have points. Start with position -1 and set it
// to the returned last row before the next call. With points in rows 0, 1, 4 and 5 the calls give
// 0 to 1, then 4 to 5, then result 0.
int flow_next_run(std::int32_t* position, const flow_table* table, std::int32_t* out_last) {
    if (position == nullptr || table == nullptr || out_last == nullptr) return 0;
    std::int32_t i = *position + 1;
    while (i < table->count && !path_has_points(table->rows[i])) ++i;
    if (i >= table->count) return 0;
    std::int32_t last = i;
    while (last + 1 < table->count && path_has_points(table->rows[last + 1])) ++last;
    *position = i;
    *out_last = last;
    return 1;
}

// Takes over the chain and returns its new head. Each layer is put in front, so with a depth of
// 0.5 the list runs from the largest shift, for example 1.5, over 1.0 and 0.5 to the unshifted
// paths. It ends when a shift leaves no row with points; running out of memory for the copies
// returns what exists so far.
plist_chain* flow_infeed_layers(plist_chain* chain, const flow_table* rows, double a, double b) {
    // A depth that does not grow would never leave the loop.
    if (rows == nullptr || rows->count < 1 || !(a >= flow_tol)) return chain;
    for (double x = a;; x += a) {
        // Each layer starts from fresh copies of the unshifted rows, because x is the whole shift
        // and not an addition to the previous layer.
        flow_table* copies = flow_table_copy(rows, 0, rows->count - 1);
        if (copies == nullptr) return chain;
        for (std::int32_t k = 0; k < copies->count; ++k) {
            if (copies->rows[k].path != nullptr) (void)flow_row_shrink(copies->rows[k].path, x);
        }
        bool any = false;
        std::int32_t pos = -1, last = -1;
        while (flow_next_run(&pos, copies, &last) == 1) {
            any = true;
            // Each stretch gets columns of its own, sized from its longest row; columns across a
            // gap would join rows with cleared ground between them.
            flow_table* run = flow_table_copy(copies, pos, last);
            flow_table* cols = run != nullptr ? flow_table_new(flow_max_length(run), b, flow_column_capacity, 0, 0.0, 0.0)
                                              : nullptr;
            plist_chain* node = cols != nullptr ? plist_chain_new(cols->count, 0.0, 0.0) : nullptr;
            if (node != nullptr) {
                for (std::int32_t k = 0; k < run->count; ++k) {
                    (void)flow_distribute(cols, &run->rows[k], run->rows[k].key, 0, 0.0);
                }
                if (flow_order_columns(cols, node) == 1) {
                    node->next = chain;
                    chain = node;
                    // The node belongs to the list now; clearing the pointer keeps the release
                    // below from freeing it. A stretch that failed is freed there and left out.
                    node = nullptr;
                }
            }
            plist_chain_free(node);
            (void)flow_table_free(cols);
            (void)flow_table_free(run);
            pos = last;
        }
        (void)flow_table_free(copies);
        if (!any) return chain;
    }
}

int zone_flow(bicontact_curve* zone, link_params* lp, model* m, int pass_flag) {
    if (zone == nullptr || lp == nullptr || m == nullptr || m->tool == nullptr) return zone_failed;
    if (zone->count < 2) return 0;
    const cfg_block_record& b = g_cfg_block;
    link_params local = *lp;
    const double s = pass_flag == 1 ? b.vertzustel : b.horizustel;
    const double d = pass_flag == 1 ? b.zproj_depth : b.proj_depth;
    const bool end_test = pass_flag == 1 && (b.zcondition == 2 || b.zextend == 1);
    const double big_r = b.ref_radius;
    const double r = m->tool->radius;

    link_curve_set_limit(zone_max_width(zone));
    const double rd = big_r + b.aufmass - r;
    (void)zone_raise_centres(zone);
    if (rd < flow_tol) {
        (void)msg_string(zone_msg_class, flow_msg_same_radius, "* Error: Cutter radius = Reference radius", "");
        return zone_failed;
    }
    if (m->step_min < flow_min_gap_fine) m->step_max = flow_station_step_fine;
    // The cap is written into the model, so the guide building, the row spacing and the gap test
    // in flow_refine work with the same step.
    if (m->step_max > lp->reduce_tol_b) m->step_max = lp->reduce_tol_b;

    if (end_test && b.zextend != 0) {
        const vec3 last = zone->points[zone->count - 1].centre;
        // The zone is continued downwards when the drop height under its last centre leaves room.
        // With a centre at 20, a height of 5 and a step of 0.1, the curve is extended to 5.1.
        const double hc = drop_height_at(m, &last);
        if (hc + m->step_min < last.z) (void)curve_append_below(zone, big_r, m->tool->corner, hc + m->step_min);
    }

    plist_chain_owner chain{plist_chain_new_filled(3, 0.0, 0.0, flow_path_capacity)};
    if (!chain) return zone_no_memory;
    if (pline_build(chain.get(), zone, big_r, r, m->step_max) < 0) return zone_failed;
    // The three lists belong to the chain and are valid until it is reset to the ordered columns,
    // so rows and refinement must be finished before that.
    point_list* pl = chain->items[0];
    point_list* guide_a = chain->items[1];
    point_list* guide_b = chain->items[2];
    // The projection depth takes P deeper, below the reference tool; the contact along the ray
    // from its centre brings it back onto the model.
    plist_add_z(pl, -d);
    refine_mark_untouched_set(1);
    contact_dir_far_limit_set(1);
    const int contacted = pline_contact_points(pl, m);
    if (contacted == zone_cancelled) return zone_cancelled;
    if (contacted < 0) return zone_failed;
    // The contact along the rays sees a ball's sphere only; under a leaning face the shank
    // would stand in the material, so such points slide back towards their centres.
    if (m->tool->type == tool_type_ball && plist_slide_blocked(m, pl, nullptr) < 0) return zone_failed;
    (void)plist_split_corners(pl, big_r);
    if (b.rflow == 1) (void)pline_pair_origins(pl, guide_b, guide_a);

    // Distance from the arc centre to the tool path, taken deeper by the projection depth: radii
    // 10 and 6 with a depth of 0.5 give 4.5.
    const double depth = big_r - r + d;
    flow_table* rows = flow_table_new(plist_length(guide_b), m->step_max, flow_path_capacity, 0, 0.0, 0.0);
    if (rows == nullptr) return zone_no_memory;
    if (flow_rows_fill(m, guide_b, guide_a, depth, rows) < 0) {
        (void)flow_table_free(rows);
        return zone_failed;
    }
    // Set before the columns are made: an odd count has a true middle column, which
    // flow_order_columns starts from. The columns of the infeed layers are made under the same
    // setting.
    flow_odd_count_set(1);
    flow_table* columns = flow_table_new(flow_max_length(rows), s, flow_column_capacity, 0, 0.0, 0.0);
    if (columns == nullptr) {
        (void)flow_table_free(rows);
        return zone_no_memory;
    }
    flow_axis_copy_set(1);
    for (std::int32_t k = 0; k < rows->count; ++k) (void)flow_distribute(columns, &rows->rows[k], rows->rows[k].key, 0, 0.0);
    if (std::fabs(b.infeed_depth) < flow_tol) {
        (void)flow_table_free(rows);
        // Without an infeed depth the rows are not needed after the distribution. The null pointer
        // tells flow_refine not to collect new ones and skips the layers below.
        rows = nullptr;
    }
    const int refined = flow_refine(columns, rows, m, guide_b, guide_a, depth);
    if (refined < 0) {
        (void)flow_table_free(rows);
        (void)flow_table_free(columns);
        return zone_failed;
    }
    // The arc contact of the rows turns the refine flags off again; the zone runs with them on.
    refine_mark_untouched_set(1);
    contact_dir_far_limit_set(1);
    plist_chain* order = plist_chain_new(columns->count, 0.0, 0.0);
    if (order == nullptr || flow_order_columns(columns, order) < 0) {
        plist_chain_free(order);
        (void)flow_table_free(rows);
        (void)flow_table_free(columns);
        return zone_no_memory;
    }
    if (rows != nullptr) order = flow_infeed_layers(order, rows, b.infeed_depth, 2.0 * s);
    (void)flow_table_free(rows);
    (void)flow_table_free(columns);
    // This frees the three lists built at the start; pl and the guides must not be used from here
    // on.
    chain.reset(order);

    // Set on the local copy, so the caller's link parameters stay as they were for the next zone.
    local.link_distance = 2.0 * big_r;
    int result = 1;
    for (plist_chain* node = chain.get(); node != nullptr; node = node->next) {
        if (zone_z_flag() != 0) {
            plist_chain_set_directions(node, 0);
            if (b.climb != 0) plist_chain_swap_pairs(node);
        } else {
            plist_chain_set_directions(node, b.climb);
        }
        if (b.par_cutdir != 0) {
            (void)plist_chain_zigzag_order(node, b.par_cutdir);
            // Stays in force for the nodes that follow in this zone.
            local.link_mode = 0;
        }
        (void)kvx_write_path_pieces(node, zone, r, 0);  // display output only
        macro_name_set(flow_block_name);
        result = zone_emit_parallel(node, &local, m, zone);
        (void)nc_end_rmat_part(flow_block_name);
        if (result < 0) break;
    }
    chain.reset();
    // Here -2 comes from the emit step and stands for a holder stop, although zone_cancelled has
    // the same value. It must be translated before returning; a cancel is recognised by the poll
    // below.
    if (result == -2) return zone_holder_stop;
    if (result >= 0) return cancel_poll() != 0 ? zone_cancelled : 0;
    if (result == -5) return zone_failed;
    (void)msg_string(zone_msg_class, zone_msg_disk_full, zone_msg_disk_full_text, "");
    return zone_failed;
}

}  // namespace tarnwick
