// The index inside the cells of a bucket grid: a walk over a cell's list for a rectangle gives
// increasing positions among which is every item whose box meets the rectangle, and a scan
// that stops at the first box top below a floor stops at the same item as over the whole
// list. The oracle is the plain walk over the list. Fixture: random boxes of mixed sizes with
// a few that hold no usable numbers or are turned inside out, far from the origin as well.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "geom/cell_bins.h"
#include "geom/grid.h"

namespace tarnwick {
namespace {

struct bins_boxes {
    std::vector<vec3> lo, hi;
};

// n boxes in [ox, ox + 100] x [oy, oy + 100], tops falling with the index (as a model's sorted
// items), mostly small, some large, and odd ones every so often.
bins_boxes bins_random_boxes(int n, double ox, double oy, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    bins_boxes b;
    for (int i = 0; i < n; ++i) {
        const double x = ox + 100.0 * u(rng), y = oy + 100.0 * u(rng);
        double w = 0.2 + 2.0 * u(rng), h = 0.2 + 2.0 * u(rng);
        if (i % 97 == 5) w = h = 60.0 * u(rng);  // large
        if (i % 89 == 7) w = h = 0.0;            // a point
        const double top = 1000.0 - i * 0.01;
        vec3 lo{x, y, top - 1.0}, hi{x + w, y + h, top};
        if (i % 211 == 11) lo.x = std::numeric_limits<double>::quiet_NaN();
        if (i % 223 == 13) std::swap(lo.y, hi.y);  // inside out
        if (i % 227 == 17) hi.x = 1e200;
        b.lo.push_back(lo);
        b.hi.push_back(hi);
    }
    return b;
}

// n boxes in the middle of [ox, ox + 100] x [oy, oy + 100] (tops falling with the index) whose
// sides lie a bit outside the steps of a lattice of 65535 steps over the part they cover, low
// sides below a step up from the low end, high sides above a step down from the high end; every
// so often a small box holds the low or the high corner.
bins_boxes bins_lattice_boxes(int n, double ox, double oy, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> place(0, 63535), span(1, 2000);
    const double endless = std::numeric_limits<double>::infinity();
    const double x0 = ox + 40.0, x1 = ox + 60.0, y0 = oy + 40.0, y1 = oy + 60.0;
    const double sx = (x1 - x0) / 65535, sy = (y1 - y0) / 65535;
    bins_boxes b;
    for (int i = 0; i < n; ++i) {
        const double top = 1000.0 - i * 0.01;
        vec3 lo{}, hi{};
        if (i % 32 == 0) {
            lo = {x0, y0, top - 1.0};
            hi = {x0 + 100 * sx, y0 + 100 * sy, top};
        } else if (i % 32 == 16) {
            lo = {x1 - 100 * sx, y1 - 100 * sy, top - 1.0};
            hi = {x1, y1, top};
        } else {
            const int kx = place(rng), ky = place(rng);
            const int mx = 65535 - kx - span(rng), my = 65535 - ky - span(rng);
            lo = {std::max(x0, std::nextafter(x0 + kx * sx, -endless)), std::max(y0, std::nextafter(y0 + ky * sy, -endless)), top - 1.0};
            hi = {std::min(x1, std::nextafter(x1 - mx * sx, endless)), std::min(y1, std::nextafter(y1 - my * sy, endless)), top};
        }
        b.lo.push_back(lo);
        b.hi.push_back(hi);
    }
    return b;
}

// The box test of the scans: no number passes.
bool bins_meets(const vec3& lo, const vec3& hi, double x0, double y0, double x1, double y1) {
    return !(hi.x < x0 || hi.y < y0 || lo.x > x1 || lo.y > y1);
}

struct bins_grid {
    bins_boxes boxes;
    bucket_grid* grid = nullptr;
    bins_grid(int n, double ox, double oy, unsigned seed) : bins_grid(bins_random_boxes(n, ox, oy, seed), ox, oy) {}
    bins_grid(bins_boxes b, double ox, double oy) : boxes(std::move(b)) {
        const int n = static_cast<int>(boxes.lo.size());
        grid = bucket_grid_new(3, 3, 16);
        EXPECT_EQ(bucket_grid_fill(grid, nullptr, n, vec3{ox, oy, 0}, vec3{ox + 100, oy + 100, 0}, boxes.lo.data(),
                                   boxes.hi.data(), 2.0),
                  1);
        EXPECT_EQ(cell_bins_attach(grid, boxes.lo.data(), boxes.hi.data()), 1);
    }
    ~bins_grid() { bucket_grid_free(grid); }
    bins_grid(const bins_grid&) = delete;
    bins_grid& operator=(const bins_grid&) = delete;
};

// The positions a walk gives, in the order it gives them.
std::vector<std::int32_t> bins_walked(cell_bins_walk* w) {
    std::vector<std::int32_t> out;
    cell_bins_part part;
    while (w->next(&part)) {
        for (std::int32_t k = part.begin; k < part.end; ++k) out.push_back(k);
        out.insert(out.end(), part.positions.begin(), part.positions.end());
    }
    return out;
}

struct bins_case {
    const char* name;
    double ox, oy;
};

void PrintTo(const bins_case& c, std::ostream* os) { *os << c.name; }

class CellBins : public ::testing::TestWithParam<bins_case> {};

TEST_P(CellBins, WalkHoldsEveryItemMeetingTheRectangleInListOrder) {
    const bins_case& c = GetParam();
    bins_grid g(6000, c.ox, c.oy, 3u);
    std::mt19937 rng(9u);
    std::uniform_real_distribution<double> u(-5.0, 105.0), size(0.0, 8.0);
    int walked = 0, fewer = 0;
    for (int q = 0; q < 400; ++q) {
        const double x0 = c.ox + u(rng), y0 = c.oy + u(rng);
        const double x1 = x0 + size(rng), y1 = y0 + (q % 3 == 0 ? 0.0 : size(rng));
        const bucket_cell* cell = bucket_grid_cell(g.grid, x0, y0);
        // Each query twice: blocks are binned on their second visit.
        for (int pass = 0; pass < 2; ++pass) {
            cell_bins_walk w;
            ASSERT_TRUE(w.open(cell->items, cell->count, g.boxes.lo.data(), g.boxes.hi.data(), x0, y0, x1, y1));
            const std::vector<std::int32_t> got = bins_walked(&w);
            for (std::size_t j = 1; j < got.size(); ++j) ASSERT_LT(got[j - 1], got[j]) << "query " << q;
            std::size_t j = 0;
            for (std::int32_t k = 0; k < cell->count; ++k) {
                while (j < got.size() && got[j] < k) ++j;
                const std::int32_t i = cell->items[k];
                if (bins_meets(g.boxes.lo[i], g.boxes.hi[i], x0, y0, x1, y1)) {
                    ASSERT_TRUE(j < got.size() && got[j] == k) << "query " << q << " misses position " << k;
                }
            }
            ++walked;
            if (static_cast<std::int32_t>(got.size()) < cell->count / 4) ++fewer;
        }
    }
    // The index must leave most of the list out for small rectangles.
    EXPECT_GT(fewer, walked / 2);
}

TEST_P(CellBins, ScanStoppingBelowAFloorStopsAtTheSameItem) {
    const bins_case& c = GetParam();
    bins_grid g(6000, c.ox, c.oy, 5u);
    std::mt19937 rng(13u);
    std::uniform_real_distribution<double> u(0.0, 100.0), floor(995.0, 1001.0);
    for (int q = 0; q < 300; ++q) {
        const double x0 = c.ox + u(rng), y0 = c.oy + u(rng), x1 = x0 + 3.0, y1 = y0 + 3.0;
        const double f = floor(rng);
        const bucket_cell* cell = bucket_grid_cell(g.grid, x0, y0);
        // The plain scan: met items before the first top below the floor, and where it stops.
        std::vector<std::int32_t> want;
        std::int32_t stop = -1;
        for (std::int32_t k = 0; k < cell->count; ++k) {
            const std::int32_t i = cell->items[k];
            if (g.boxes.hi[i].z < f) {
                stop = k;
                break;
            }
            if (bins_meets(g.boxes.lo[i], g.boxes.hi[i], x0, y0, x1, y1)) want.push_back(k);
        }
        for (int pass = 0; pass < 2; ++pass) {
            cell_bins_walk w;
            ASSERT_TRUE(w.open(cell->items, cell->count, g.boxes.lo.data(), g.boxes.hi.data(), x0, y0, x1, y1, f));
            std::vector<std::int32_t> got;
            std::int32_t got_stop = -1;
            for (const std::int32_t k : bins_walked(&w)) {
                const std::int32_t i = cell->items[k];
                if (g.boxes.hi[i].z < f) {
                    got_stop = k;
                    break;
                }
                if (bins_meets(g.boxes.lo[i], g.boxes.hi[i], x0, y0, x1, y1)) got.push_back(k);
            }
            EXPECT_EQ(got_stop, stop) << "query " << q;
            EXPECT_EQ(got, want) << "query " << q;
        }
    }
}

// A float box holds the item's box: a bound that is no number stays no number.
bool bins_holds(const cell_bins_box& f, const vec3& lo, const vec3& hi) {
    const auto below = [](float a, double b) { return std::isnan(b) ? std::isnan(a) : static_cast<double>(a) <= b; };
    return below(f.x0, lo.x) && below(f.y0, lo.y) && below(-f.x1, -hi.x) && below(-f.y1, -hi.y);
}

// The boxes a walk hands out hold the items' own boxes, so a scan that first tests them meets
// the same items as the plain scan, also where the rectangle's sides lie exactly on box sides
// (the rounding to floats must go outward there), and they stay in place while other blocks
// are binned.
TEST_P(CellBins, BoxesHandedOutHoldTheItemsBoxes) {
    const bins_case& c = GetParam();
    bins_boxes boxes = bins_random_boxes(6000, c.ox, c.oy, 11u);
    // Sides that floats do not hold, beyond their range, and below their smallest step.
    for (std::size_t i = 0; i < boxes.lo.size(); i += 53) boxes.lo[i].x = c.ox + 0.1 * static_cast<double>(i % 1000);
    for (std::size_t i = 3; i < boxes.lo.size(); i += 59) boxes.hi[i].y = 1e39;
    for (std::size_t i = 5; i < boxes.lo.size(); i += 61) boxes.lo[i].y = -1e39;
    for (std::size_t i = 7; i < boxes.lo.size(); i += 67) boxes.hi[i].x = std::numeric_limits<double>::infinity();
    for (std::size_t i = 9; i < boxes.lo.size(); i += 71) boxes.lo[i].x = 1e-310;
    bucket_grid* grid = bucket_grid_new(3, 3, 16);
    ASSERT_EQ(bucket_grid_fill(grid, nullptr, static_cast<std::int32_t>(boxes.lo.size()), vec3{c.ox, c.oy, 0},
                               vec3{c.ox + 100, c.oy + 100, 0}, boxes.lo.data(), boxes.hi.data(), 2.0),
              1);
    ASSERT_EQ(cell_bins_attach(grid, boxes.lo.data(), boxes.hi.data()), 1);
    std::mt19937 rng(17u);
    std::uniform_real_distribution<double> u(0.0, 100.0), size(0.0, 6.0);
    std::uniform_int_distribution<std::size_t> pick(0, boxes.lo.size() - 1);
    std::vector<std::pair<std::span<const cell_bins_box>, std::int32_t>> kept;  // boxes and their first position
    const bucket_cell* first_cell = nullptr;
    int with_boxes = 0;
    for (int q = 0; q < 600; ++q) {
        double x0 = c.ox + u(rng), y0 = c.oy + u(rng);
        double x1 = x0 + size(rng), y1 = y0 + size(rng);
        // Sides on an item's sides.
        const std::size_t a = pick(rng);
        if (q % 4 == 1) x0 = boxes.hi[a].x, y1 = boxes.lo[a].y;
        if (q % 4 == 2) x1 = boxes.lo[a].x, y0 = boxes.hi[a].y;
        if (!(x0 <= x1) || !(y0 <= y1) || !std::isfinite(x1 - x0) || !std::isfinite(y1 - y0)) continue;
        const bucket_cell* cell = bucket_grid_cell(grid, x0, y0);
        if (first_cell == nullptr) first_cell = cell;
        // Both forms of the box test, where no number passes and where it fails.
        const auto fails_nan = [&](const auto& lo_x, const auto& lo_y, const auto& hi_x, const auto& hi_y) {
            return x0 <= hi_x && y0 <= hi_y && lo_x <= x1 && lo_y <= y1;
        };
        const auto passes_nan = [&](const auto& lo_x, const auto& lo_y, const auto& hi_x, const auto& hi_y) {
            return !(hi_x < x0 || hi_y < y0 || lo_x > x1 || lo_y > y1);
        };
        std::vector<std::int32_t> want[2];
        for (std::int32_t k = 0; k < cell->count; ++k) {
            const vec3& l = boxes.lo[cell->items[k]];
            const vec3& h = boxes.hi[cell->items[k]];
            if (fails_nan(l.x, l.y, h.x, h.y)) want[0].push_back(k);
            if (passes_nan(l.x, l.y, h.x, h.y)) want[1].push_back(k);
        }
        for (int pass = 0; pass < 3; ++pass) {
            cell_bins_walk w;
            ASSERT_TRUE(w.open(cell->items, cell->count, boxes.lo.data(), boxes.hi.data(), x0, y0, x1, y1));
            std::vector<std::int32_t> got[2];
            cell_bins_part part;
            while (w.next(&part)) {
                std::vector<std::int32_t> at;
                for (std::int32_t k = part.begin; k < part.end; ++k) at.push_back(k);
                at.insert(at.end(), part.positions.begin(), part.positions.end());
                if (!part.boxes.empty()) {
                    ++with_boxes;
                    ASSERT_EQ(part.box_begin % cell_bins_block, 0);
                    for (std::size_t j = 0; j < part.boxes.size(); ++j) {
                        const std::int32_t i = cell->items[part.box_begin + static_cast<std::int32_t>(j)];
                        ASSERT_TRUE(bins_holds(part.boxes[j], boxes.lo[i], boxes.hi[i])) << "item " << i;
                    }
                    if (cell == first_cell) kept.emplace_back(part.boxes, part.box_begin);
                }
                for (const std::int32_t k : at) {
                    const vec3& l = boxes.lo[cell->items[k]];
                    const vec3& h = boxes.hi[cell->items[k]];
                    bool first[2] = {true, true};
                    if (!part.boxes.empty()) {
                        ASSERT_GE(k, part.box_begin);
                        ASSERT_LT(k - part.box_begin, static_cast<std::int32_t>(part.boxes.size()));
                        const cell_bins_box& f = part.boxes[static_cast<std::size_t>(k - part.box_begin)];
                        first[0] = fails_nan(static_cast<double>(f.x0), static_cast<double>(f.y0),
                                             static_cast<double>(f.x1), static_cast<double>(f.y1));
                        first[1] = passes_nan(static_cast<double>(f.x0), static_cast<double>(f.y0),
                                              static_cast<double>(f.x1), static_cast<double>(f.y1));
                    }
                    if (first[0] && fails_nan(l.x, l.y, h.x, h.y)) got[0].push_back(k);
                    if (first[1] && passes_nan(l.x, l.y, h.x, h.y)) got[1].push_back(k);
                }
            }
            ASSERT_EQ(got[0], want[0]) << "query " << q << " pass " << pass;
            ASSERT_EQ(got[1], want[1]) << "query " << q << " pass " << pass;
        }
    }
    EXPECT_GT(with_boxes, 0);
    for (const auto& [span, begin] : kept) {
        for (std::size_t j = 0; j < span.size(); ++j) {
            const std::int32_t i = first_cell->items[begin + static_cast<std::int32_t>(j)];
            ASSERT_TRUE(bins_holds(span[j], boxes.lo[i], boxes.hi[i]));
        }
    }
    bucket_grid_free(grid);
}

// The highest top left ahead of each block, against the tops over the list: tops out of order,
// no number (counts as above everything) and infinite ones too. A scan with a level that rises
// as it takes items and that stops at the first met item below it takes the same items when
// it ends as soon as no top left reaches the level.
TEST_P(CellBins, HighestTopLeftEndsAScanWhereNothingMoreIsTaken) {
    const bins_case& c = GetParam();
    bins_boxes boxes = bins_random_boxes(6000, c.ox, c.oy, 19u);
    std::mt19937 rng(23u);
    std::uniform_real_distribution<double> jitter(-3.0, 3.0);
    for (std::size_t i = 0; i < boxes.hi.size(); i += 7) boxes.hi[i].z += jitter(rng);
    for (std::size_t i = 4000; i < boxes.hi.size(); i += 701) boxes.hi[i].z = std::numeric_limits<double>::quiet_NaN();
    boxes.hi[5999].z = std::numeric_limits<double>::infinity();
    bucket_grid* grid = bucket_grid_new(3, 3, 16);
    ASSERT_EQ(bucket_grid_fill(grid, nullptr, static_cast<std::int32_t>(boxes.lo.size()), vec3{c.ox, c.oy, 0},
                               vec3{c.ox + 100, c.oy + 100, 0}, boxes.lo.data(), boxes.hi.data(), 2.0),
              1);
    ASSERT_EQ(cell_bins_attach(grid, boxes.lo.data(), boxes.hi.data()), 1);
    std::uniform_real_distribution<double> u(0.0, 100.0), start(990.0, 1001.0), rise(0.0, 2.0);
    int ended_early = 0;
    for (int q = 0; q < 300; ++q) {
        const double x0 = c.ox + u(rng), y0 = c.oy + u(rng), x1 = x0 + 3.0, y1 = y0 + 3.0;
        const double level0 = q % 10 == 0 ? std::numeric_limits<double>::quiet_NaN() : start(rng);
        const double step = rise(rng);
        const bucket_cell* cell = bucket_grid_cell(grid, x0, y0);
        const auto top = [&](std::int32_t k) { return boxes.hi[cell->items[k]].z; };
        // One item of the scan: false ends it.
        const auto scan = [&](std::int32_t k, double* level, std::vector<std::int32_t>* taken) {
            const std::int32_t i = cell->items[k];
            if (!bins_meets(boxes.lo[i], boxes.hi[i], x0, y0, x1, y1)) return true;
            if (top(k) < *level) return false;
            taken->push_back(k);
            *level = std::max(*level, top(k) - 10.0 + step);
            return true;
        };
        std::vector<std::int32_t> want;
        double level = level0;
        for (std::int32_t k = 0; k < cell->count && scan(k, &level, &want); ++k) {}
        for (int pass = 0; pass < 3; ++pass) {
            cell_bins_walk w;
            ASSERT_TRUE(w.open(cell->items, cell->count, boxes.lo.data(), boxes.hi.data(), x0, y0, x1, y1));
            std::vector<std::int32_t> got;
            level = level0;
            cell_bins_part part;
            bool going = true;
            for (std::int32_t block = 0; going; ++block) {
                // The highest top from the block's first position on.
                double left = -std::numeric_limits<double>::infinity();
                for (std::int32_t k = block * cell_bins_block; k < cell->count; ++k)
                    left = std::isnan(top(k)) ? std::numeric_limits<double>::infinity() : std::max(left, top(k));
                ASSERT_EQ(w.rest_top(), left) << "query " << q << " block " << block;
                if (w.rest_top() < level) {
                    ++ended_early;
                    break;
                }
                if (!w.next(&part)) break;
                for (std::int32_t k = part.begin; going && k < part.end; ++k) going = scan(k, &level, &got);
                for (std::size_t j = 0; going && j < part.positions.size(); ++j)
                    going = scan(part.positions[j], &level, &got);
            }
            ASSERT_EQ(got, want) << "query " << q << " pass " << pass;
        }
    }
    EXPECT_GT(ended_early, 0);
    bucket_grid_free(grid);
}

// A walk told to skip bins leaves out only items of bins its test passed over: each item left
// out that meets the rectangle lies in a bin whose summary (box, highest top, largest |top|)
// holds it, so here its box misses the inner rectangle or its top lies below the cut. Tops that
// are no number never fall below a cut, and a list with one no longer counts as descending.
TEST_P(CellBins, SkippedBinsHoldOnlyItemsTheirSummariesCover) {
    const bins_case& c = GetParam();
    bins_grid g(6000, c.ox, c.oy, 17u);
    // Before the first walk builds the index.
    for (std::size_t i = 400; i < g.boxes.hi.size(); i += 701) g.boxes.hi[i].z = std::numeric_limits<double>::quiet_NaN();
    struct rule {
        double x0, y0, x1, y1, cut;
        int asked = 0;
    };
    const auto skip = [](const void* context, const cell_bins_group& s) {
        rule& r = *static_cast<rule*>(const_cast<void*>(context));
        ++r.asked;
        EXPECT_LE(s.x0, s.x1);
        return s.x1 < r.x0 || s.y1 < r.y0 || s.x0 > r.x1 || s.y0 > r.y1 || s.top_max < r.cut;
    };
    std::mt19937 rng(21u);
    std::uniform_real_distribution<double> u(0.0, 100.0), size(0.5, 8.0), cut(985.0, 1001.0);
    int left_out = 0, asked = 0;
    for (int q = 0; q < 300; ++q) {
        const double x0 = c.ox + u(rng), y0 = c.oy + u(rng), x1 = x0 + size(rng), y1 = y0 + size(rng);
        const double qx = 0.25 * (x1 - x0), qy = 0.25 * (y1 - y0);
        rule r{x0 + qx, y0 + qy, x1 - qx, y1 - qy, cut(rng)};
        const bucket_cell* cell = bucket_grid_cell(g.grid, x0, y0);
        for (int pass = 0; pass < 3; ++pass) {
            cell_bins_walk w;
            ASSERT_TRUE(w.open(cell->items, cell->count, g.boxes.lo.data(), g.boxes.hi.data(), x0, y0, x1, y1));
            if (pass > 0) w.skip_groups(skip, &r);
            const std::vector<std::int32_t> got = bins_walked(&w);
            for (std::size_t j = 1; j < got.size(); ++j) ASSERT_LT(got[j - 1], got[j]) << "query " << q;
            std::size_t j = 0;
            for (std::int32_t k = 0; k < cell->count; ++k) {
                while (j < got.size() && got[j] < k) ++j;
                if (j < got.size() && got[j] == k) continue;
                const std::int32_t i = cell->items[k];
                const vec3& lo = g.boxes.lo[i];
                const vec3& hi = g.boxes.hi[i];
                if (!bins_meets(lo, hi, x0, y0, x1, y1)) continue;
                ASSERT_GT(pass, 0) << "query " << q << " misses position " << k;
                ++left_out;
                ASSERT_TRUE(!bins_meets(lo, hi, r.x0, r.y0, r.x1, r.y1) || hi.z < r.cut)
                    << "query " << q << " left out position " << k;
            }
        }
        asked += r.asked;
    }
    EXPECT_GT(asked, 0);
    EXPECT_GT(left_out, 0);
    // Cells with a top that is no number do not descend; the others do.
    for (std::int32_t row = 0; row < g.grid->rows; ++row) {
        for (std::int32_t col = 0; col < g.grid->columns; ++col) {
            const bucket_cell& cell = g.grid->cells[row][col];
            if (cell.count < cell_bins_min_items) continue;
            bool any_nan = false;
            for (std::int32_t k = 0; k < cell.count; ++k) any_nan = any_nan || std::isnan(g.boxes.hi[cell.items[k]].z);
            cell_bins_walk w;
            ASSERT_TRUE(w.open(cell.items, cell.count, g.boxes.lo.data(), g.boxes.hi.data(), c.ox, c.oy, c.ox + 1, c.oy + 1));
            EXPECT_EQ(w.tops_descend(), !any_nan) << row << " " << col;
        }
    }
}

// The summary a skip test sees covers each item of its bin to the last bit: a skip that passes
// over every bin whose summary misses an item's far corner (or whose top lies below the item's
// top) never leaves that item out.
TEST_P(CellBins, SummariesCoverTheirItemsExactly) {
    const bins_case& c = GetParam();
    struct rule {
        double x, y, cut;
    };
    const auto skip = [](const void* context, const cell_bins_group& s) {
        const rule& r = *static_cast<const rule*>(context);
        return s.x1 < r.x || s.y1 < r.y || s.x0 > r.x || s.y0 > r.y || s.top_max < r.cut;
    };
    const auto check = [&](const bins_grid& g) {
        int checked = 0;
        for (std::int32_t row = 0; row < g.grid->rows; ++row) {
            for (std::int32_t col = 0; col < g.grid->columns; ++col) {
                const bucket_cell& cell = g.grid->cells[row][col];
                if (cell.count < cell_bins_min_items) continue;
                for (std::int32_t k = 0; k < cell.count; k += 3) {
                    const vec3& lo = g.boxes.lo[cell.items[k]];
                    const vec3& hi = g.boxes.hi[cell.items[k]];
                    // The odd boxes are always given; no rectangle is made of them.
                    if (!(lo.x <= hi.x && lo.y <= hi.y && hi.x < 1e100)) continue;
                    for (const rule r : {rule{lo.x, lo.y, hi.z}, rule{hi.x, hi.y, hi.z}, rule{lo.x, hi.y, hi.z}}) {
                        cell_bins_walk w;
                        EXPECT_TRUE(w.open(cell.items, cell.count, g.boxes.lo.data(), g.boxes.hi.data(), lo.x, lo.y, hi.x, hi.y));
                        w.skip_groups(skip, &r);
                        const std::vector<std::int32_t> got = bins_walked(&w);
                        EXPECT_TRUE(std::binary_search(got.begin(), got.end(), k)) << row << " " << col << " position " << k;
                        ++checked;
                    }
                }
            }
        }
        return checked;
    };
    const bins_grid random(6000, c.ox, c.oy, 29u);
    EXPECT_GT(check(random), 1000);
    const bins_grid lattice(bins_lattice_boxes(6000, c.ox, c.oy, 31u), c.ox, c.oy);
    EXPECT_GT(check(lattice), 1000);
}

// A block judges from the skip tests of past walks whether to test its bins at all, so the
// same query goes with and without the tests as the rule's answers change: first a rule that
// never leaves a bin out (the blocks stop asking, and ask again now and then), then one that
// leaves every bin out (they take the tests up again), then one that cuts through the tops.
// Whichever way a block goes, every item that meets the rectangle and that the rule would not
// pass over is given, in list order.
TEST_P(CellBins, BlocksThatStopOrResumeSkipTestsStillGiveEveryItemNotPassedOver) {
    const bins_case& c = GetParam();
    bins_grid g(6000, c.ox, c.oy, 37u);
    struct rule {
        double cut;
        int asked = 0;
    };
    const auto skip = [](const void* context, const cell_bins_group& s) {
        rule& r = *static_cast<rule*>(const_cast<void*>(context));
        ++r.asked;
        return s.top_max < r.cut;
    };
    const double x0 = c.ox + 40.0, y0 = c.oy + 40.0, x1 = c.ox + 58.0, y1 = c.oy + 58.0;
    const bucket_cell* cell = bucket_grid_cell(g.grid, x0, y0);
    ASSERT_GT(cell->count, cell_bins_block);
    const double endless = std::numeric_limits<double>::infinity();
    const auto walk = [&](double cut, int q) {
        rule r{cut};
        cell_bins_walk w;
        EXPECT_TRUE(w.open(cell->items, cell->count, g.boxes.lo.data(), g.boxes.hi.data(), x0, y0, x1, y1));
        w.skip_groups(skip, &r);
        const std::vector<std::int32_t> got = bins_walked(&w);
        for (std::size_t j = 1; j < got.size(); ++j) EXPECT_LT(got[j - 1], got[j]) << "walk " << q;
        std::size_t j = 0;
        for (std::int32_t k = 0; k < cell->count; ++k) {
            while (j < got.size() && got[j] < k) ++j;
            const std::int32_t i = cell->items[k];
            const vec3& lo = g.boxes.lo[i];
            const vec3& hi = g.boxes.hi[i];
            if (!bins_meets(lo, hi, x0, y0, x1, y1) || hi.z < cut) continue;
            EXPECT_TRUE(j < got.size() && got[j] == k) << "walk " << q << " cut " << cut << " misses position " << k;
        }
        return r.asked;
    };
    std::vector<int> never, every;
    for (int q = 0; q < 150; ++q) never.push_back(walk(-endless, q));
    for (int q = 0; q < 200; ++q) every.push_back(walk(endless, q));
    for (int q = 0; q < 150; ++q) (void)walk(970.0, q);
    EXPECT_GT(never.front(), 0);
    const auto quiet = std::find(never.begin(), never.end(), 0);
    ASSERT_NE(quiet, never.end()) << "the blocks never stopped asking";
    EXPECT_NE(std::find_if(quiet, never.end(), [](int a) { return a > 0; }), never.end()) << "no block asked again";
    EXPECT_EQ(std::count(every.end() - 20, every.end(), never.front()), 20) << "the blocks did not take the tests up again";
}

INSTANTIATE_TEST_SUITE_P(Places, CellBins,
                         ::testing::Values(bins_case{"NearTheOrigin", -50.0, -50.0},
                                           bins_case{"SurveyCoordinates", 659531.0, 4751300.0}),
                         [](const auto& tp) { return std::string(tp.param.name); });

// A fingerprint of what walks read from a grid's index: every part's run and positions, a few of
// its boxes, the highest tops left, and every bin summary handed to a skip test (bit for bit),
// over a fixed sequence of walks that reach blocks once, twice and many times, with and without
// skip tests that leave out about half of the bins, rarely one, or none. The skip test's answer
// depends on all summaries seen before. The walks hide changes of a rounding step in the blocks'
// own numbers (their rectangles grow by far more), so the test pins the blocks' digest as well.
struct bins_print {
    std::uint64_t h = 14695981039346656037ull;
    void bytes(const void* p, std::size_t n) {
        const auto* c = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ c[i]) * 1099511628211ull;
    }
    template <class T>
    void add(const T& v) {
        bytes(&v, sizeof v);
    }
};

struct bins_print_skip {
    bins_print* print;
    int rule;  // 0: about half left out, 1: about one in sixteen
};

std::uint64_t bins_fingerprint(const bins_grid& g, double ox, double oy, double span, unsigned seed) {
    bins_print print;
    const auto skip = [](const void* context, const cell_bins_group& s) {
        const auto& k = *static_cast<const bins_print_skip*>(context);
        for (const double v : {s.x0, s.y0, s.x1, s.y1, s.top_max, s.top_abs}) k.print->add(v);
        const std::uint64_t bits = k.print->h >> 29;
        return k.rule == 0 ? (bits & 1) != 0 : (bits & 15) == 0;
    };
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, span), size(0.2, 8.0), floor(990.0, 1001.0);
    for (int q = 0; q < 400; ++q) {
        const double x0 = ox + u(rng), y0 = oy + u(rng);
        const double w = q % 25 == 0 ? 30.0 : size(rng), h = q % 25 == 0 ? 30.0 : size(rng);
        const double level = floor(rng);
        const bucket_cell* cell = bucket_grid_cell(g.grid, x0, y0);
        if (cell == nullptr || cell->count < cell_bins_min_items) continue;
        for (int pass = 0; pass < 3; ++pass) {
            cell_bins_walk walk;
            const double top_floor = pass == 2 && q % 2 == 0 ? level : -cell_bins_no_floor;
            EXPECT_TRUE(walk.open(cell->items, cell->count, g.boxes.lo.data(), g.boxes.hi.data(), x0, y0, x0 + w,
                                  y0 + h, top_floor));
            const bins_print_skip k{&print, q % 3};
            if (pass == 1 && q % 3 != 2) walk.skip_groups(skip, &k);
            print.add(walk.tops_descend());
            print.add(walk.first_below(level));
            cell_bins_part part;
            for (;;) {
                print.add(walk.rest_top());
                if (!walk.next(&part)) break;
                print.add(part.begin);
                print.add(part.end);
                print.add(part.box_begin);
                print.add(part.positions.size());
                print.bytes(part.positions.data(), part.positions.size_bytes());
                print.add(part.boxes.size());
                if (!part.boxes.empty()) {
                    print.add(part.boxes.front());
                    print.add(part.boxes.back());
                    if (!part.positions.empty()) print.add(part.boxes[static_cast<std::size_t>(part.positions[0] - part.box_begin)]);
                }
            }
        }
    }
    return print.h;
}

// n boxes in [ox, ox + 100] x [oy, oy + 100], tops falling with the index, many of them large
// (enough in some stretches that a block goes whole), with boxes that hold no usable numbers
// and boxes turned inside out among them, a few tops that are no number and runs of equal tops.
bins_boxes bins_large_boxes(int n, double ox, double oy, unsigned seed) {
    bins_boxes b = bins_random_boxes(n, ox, oy, seed);
    std::mt19937 rng(seed + 1);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < n; ++i) {
        const bool crowd = (i / 512) % 3 == 1 && i % 3 == 0;
        if (crowd || i % 7 == 3) {
            b.hi[i].x = b.lo[i].x + 20.0 + 40.0 * u(rng);
            b.hi[i].y = b.lo[i].y + 20.0 + 40.0 * u(rng);
        }
        if (i % 50 == 10) b.hi[i].z = b.hi[i - 1].z;
        if (i % 1500 == 700) b.hi[i].z = std::numeric_limits<double>::quiet_NaN();
    }
    return b;
}

// n boxes as bins_random_boxes whose tops fall from beyond the binned coordinates through long
// runs of zeros of both signs (the plus zeros first: equal tops never rise) down to minus
// infinity, so that blocks start and end inside every run.
bins_boxes bins_zero_tops(int n, double ox, double oy, unsigned seed) {
    bins_boxes b = bins_random_boxes(n, ox, oy, seed);
    const double endless = std::numeric_limits<double>::infinity();
    for (int i = 0; i < n; ++i) {
        double top = static_cast<double>(n / 2 - i) * 0.01;
        if (i < n / 8) top = i < n / 16 ? endless : 1e200;
        else if (i >= n / 2 - 900 && i < n / 2) top = 0.0;
        else if (i >= n / 2 && i < n / 2 + 900) top = -0.0;
        else if (i >= n - n / 16) top = -endless;
        b.hi[static_cast<std::size_t>(i)].z = top;
    }
    return b;
}

struct bins_print_case {
    const char* name;
    int kind;  // 0: bins_random_boxes, 1: bins_large_boxes, 2: bins_lattice_boxes, 3: bins_zero_tops
    int n, rows;
    double ox, oy;
    std::uint64_t want, want_blocks;
};

void PrintTo(const bins_print_case& c, std::ostream* os) { *os << c.name; }

class CellBinsPrint : public ::testing::TestWithParam<bins_print_case> {};

TEST_P(CellBinsPrint, WalksReadTheSameBlocksAsBefore) {
    const bins_print_case& c = GetParam();
    bins_boxes boxes = c.kind == 0   ? bins_random_boxes(c.n, c.ox, c.oy, 5u)
                       : c.kind == 1 ? bins_large_boxes(c.n, c.ox, c.oy, 5u)
                       : c.kind == 2 ? bins_lattice_boxes(c.n, c.ox, c.oy, 5u)
                                     : bins_zero_tops(c.n, c.ox, c.oy, 5u);
    const int n = static_cast<int>(boxes.lo.size());
    bins_grid g(std::move(boxes), c.ox, c.oy);
    if (c.rows == 1) {
        // One cell over everything: its list runs into a last block of a single position.
        bucket_grid_free(g.grid);
        g.grid = bucket_grid_new(1, 1, 16);
        ASSERT_EQ(bucket_grid_fill(g.grid, nullptr, n, vec3{c.ox, c.oy, 0}, vec3{c.ox + 100, c.oy + 100, 0},
                                   g.boxes.lo.data(), g.boxes.hi.data(), 2.0),
                  1);
        ASSERT_EQ(cell_bins_attach(g.grid, g.boxes.lo.data(), g.boxes.hi.data()), 1);
        ASSERT_EQ(g.grid->cells[0][0].count % cell_bins_block, 1);
    }
    EXPECT_EQ(bins_fingerprint(g, c.ox, c.oy, 100.0, 9u), c.want);
    // And the blocks as built, to the last bit of each number and offset.
    EXPECT_EQ(cell_bins_digest(g.grid), c.want_blocks);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, CellBinsPrint,
    ::testing::Values(bins_print_case{"MixedNearTheOrigin", 0, 6000, 3, -50.0, -50.0, 0x736d261067098b85ull,
                                      0xde0df90e0476457eull},
                      bins_print_case{"MixedSurveyCoordinates", 0, 6000, 3, 659531.0, 4751300.0, 0xba5fdbf07a4fe14dull,
                                      0x975fa4d225b93c50ull},
                      bins_print_case{"LargeNearTheOrigin", 1, 9000, 3, -50.0, -50.0, 0xe50fa5b5b3a7e2e9ull,
                                      0xcefeefbe94826112ull},
                      bins_print_case{"LargeSurveyCoordinates", 1, 9000, 3, 659531.0, 4751300.0, 0xdb11c77475c6fccbull,
                                      0xfeae4ef60d9ca376ull},
                      bins_print_case{"Lattice", 2, 5000, 3, 0.0, 0.0, 0x3478614dc5ff01d9ull,
                                      0x9851c53fb53ec489ull},
                      bins_print_case{"OneCellEndingInABlockOfOne", 0, 1025, 1, 0.0, 0.0, 0x34a906dab5e90f9full,
                                      0x94a2ef19749d9343ull},
                      bins_print_case{"TopsThroughSignedZeros", 3, 12000, 3, -50.0, -50.0, 0x8120aa2596f6c87eull,
                                      0x1364e9a7c6e978adull},
                      bins_print_case{"TopsThroughSignedZerosInOneCell", 3, 11777, 1, 0.0, 0.0, 0xfc4f979107f3c92eull,
                                      0xf33e13accff756edull}),
    [](const auto& tp) { return std::string(tp.param.name); });

// What a walk tells of a list's tops (whether they never rise, the first below a floor, the
// highest left from each block on) follows the list as it stands, also where its items are out
// of the order of the item arrays: one cell over everything, with two neighbours of its list
// swapped, their tops equal or not.
struct bins_order_case {
    const char* name;
    int swap_at;  // the list's positions swap_at and swap_at + 1 are swapped (-1: none)
    bool equal_tops;
    bool descends;
};

void PrintTo(const bins_order_case& c, std::ostream* os) { *os << c.name; }

class CellBinsOrder : public ::testing::TestWithParam<bins_order_case> {};

TEST_P(CellBinsOrder, TopsFollowTheListNotTheItemArrays) {
    const bins_order_case& c = GetParam();
    bins_boxes boxes = bins_random_boxes(3000, 0.0, 0.0, 31u);
    bucket_grid* grid = bucket_grid_new(1, 1, 16);
    ASSERT_EQ(bucket_grid_fill(grid, nullptr, static_cast<std::int32_t>(boxes.lo.size()), vec3{0, 0, 0},
                               vec3{100, 100, 0}, boxes.lo.data(), boxes.hi.data(), 2.0),
              1);
    bucket_cell& cell = grid->cells[0][0];
    ASSERT_GT(cell.count, 4 * cell_bins_block);
    const auto at = [&](std::int32_t k) { return static_cast<std::size_t>(cell.items[k]); };
    const std::int32_t s = c.swap_at < 0 ? -1 : std::min(c.swap_at, cell.count - 2);
    if (s >= 0) {
        if (c.equal_tops) boxes.hi[at(s + 1)].z = boxes.hi[at(s)].z;
        std::swap(cell.items[s], cell.items[s + 1]);
    }
    ASSERT_EQ(cell_bins_attach(grid, boxes.lo.data(), boxes.hi.data()), 1);
    const auto top = [&](std::int32_t k) { return boxes.hi[at(k)].z; };
    for (int pass = 0; pass < 2; ++pass) {
        cell_bins_walk w;
        ASSERT_TRUE(w.open(cell.items, cell.count, boxes.lo.data(), boxes.hi.data(), 10.0, 10.0, 20.0, 20.0));
        EXPECT_EQ(w.tops_descend(), c.descends);
        for (const double floor : {1001.0, 995.0, top(s < 0 ? 700 : s) + 0.005, top(cell.count - 1), 0.0}) {
            std::int32_t want = cell.count;
            for (std::int32_t k = 0; k < cell.count; ++k) {
                if (top(k) < floor) {
                    want = k;
                    break;
                }
            }
            EXPECT_EQ(w.first_below(floor), want) << "floor " << floor;
        }
        cell_bins_part part;
        for (std::int32_t block = 0;; ++block) {
            double left = -std::numeric_limits<double>::infinity();
            for (std::int32_t k = block * cell_bins_block; k < cell.count; ++k) left = std::max(left, top(k));
            ASSERT_EQ(w.rest_top(), left) << "block " << block;
            if (!w.next(&part)) break;
        }
    }
    bucket_grid_free(grid);
}

INSTANTIATE_TEST_SUITE_P(Lists, CellBinsOrder,
                         ::testing::Values(bins_order_case{"InItemOrder", -1, false, true},
                                           bins_order_case{"EqualTopsSwapped", 700, true, true},
                                           bins_order_case{"RisingPair", 700, false, false},
                                           bins_order_case{"EqualTopsSwappedAtTheEnd", 1 << 30, true, true},
                                           bins_order_case{"RisingPairAtTheEnd", 1 << 30, false, false}),
                         [](const auto& tp) { return std::string(tp.param.name); });

// Small boxes along a thin strip give blocks of one row with the most bins; a walk over the
// whole strip whose skip test leaves nothing out is asked about the bins across the full row
// and gives every position.
TEST(CellBinsRows, AWalkAcrossTheWidestRowTestsEveryBin) {
    std::mt19937 rng(41u);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    bins_boxes boxes;
    for (int i = 0; i < 2048; ++i) {
        const double x = 100.0 * u(rng), y = 50.0 + 0.02 * u(rng), top = 1000.0 - i * 0.01;
        boxes.lo.push_back(vec3{x, y, top - 1.0});
        boxes.hi.push_back(vec3{x + 0.05, y + 0.001, top});
    }
    bucket_grid* grid = bucket_grid_new(1, 1, 16);
    ASSERT_EQ(bucket_grid_fill(grid, nullptr, 2048, vec3{0, 0, 0}, vec3{100, 100, 0}, boxes.lo.data(),
                               boxes.hi.data(), 2.0),
              1);
    ASSERT_EQ(cell_bins_attach(grid, boxes.lo.data(), boxes.hi.data()), 1);
    const bucket_cell& cell = grid->cells[0][0];
    std::vector<std::int32_t> all(static_cast<std::size_t>(cell.count));
    for (std::int32_t k = 0; k < cell.count; ++k) all[static_cast<std::size_t>(k)] = k;
    std::int32_t asked = 0;
    const auto keep = [](const void* context, const cell_bins_group&) {
        ++*static_cast<std::int32_t*>(const_cast<void*>(context));
        return false;
    };
    cell_bins_walk w;
    ASSERT_TRUE(w.open(cell.items, cell.count, boxes.lo.data(), boxes.hi.data(), -10.0, -10.0, 110.0, 110.0));
    w.skip_groups(keep, &asked);
    EXPECT_EQ(bins_walked(&w), all);
    // Four blocks of 512 items, each in one row of 64 bins, nearly all of which hold items.
    EXPECT_GT(asked, 4 * 60);
    EXPECT_LE(asked, 4 * 64);
    bucket_grid_free(grid);
}

TEST(CellBinsLookup, OnlyTheGridsOwnListsOverItsBoxesAreIndexed) {
    bins_grid g(3000, 0.0, 0.0, 7u);
    const bucket_cell* cell = bucket_grid_cell(g.grid, 50.0, 50.0);
    cell_bins_walk w;
    EXPECT_TRUE(w.open(cell->items, cell->count, g.boxes.lo.data(), g.boxes.hi.data(), 50, 50, 51, 51));
    // A copy of the list, other box arrays or another count: no index.
    const std::vector<std::int32_t> copy(cell->items, cell->items + cell->count);
    EXPECT_FALSE(w.open(copy.data(), cell->count, g.boxes.lo.data(), g.boxes.hi.data(), 50, 50, 51, 51));
    const bins_boxes other = g.boxes;
    EXPECT_FALSE(w.open(cell->items, cell->count, other.lo.data(), other.hi.data(), 50, 50, 51, 51));
    EXPECT_FALSE(w.open(cell->items, cell->count - 1, g.boxes.lo.data(), g.boxes.hi.data(), 50, 50, 51, 51));
    // A rectangle that is no number or turned inside out.
    EXPECT_FALSE(w.open(cell->items, cell->count, g.boxes.lo.data(), g.boxes.hi.data(),
                        std::numeric_limits<double>::quiet_NaN(), 50, 51, 51));
    EXPECT_FALSE(w.open(cell->items, cell->count, g.boxes.lo.data(), g.boxes.hi.data(), 52, 50, 51, 51));
    // A change to the grid's cells drops the index.
    ASSERT_EQ(bucket_grid_append(g.grid, 0, 0, 1), 1);
    EXPECT_EQ(g.grid->bins, nullptr);
    const bucket_cell* again = bucket_grid_cell(g.grid, 50.0, 50.0);
    EXPECT_FALSE(w.open(again->items, again->count, g.boxes.lo.data(), g.boxes.hi.data(), 50, 50, 51, 51));
}

TEST(CellBinsLookup, GridsBeyondTheTableGoWithoutAnIndex) {
    std::vector<bucket_grid*> grids;
    const std::vector<vec3> lo{{0, 0, 0}}, hi{{1, 1, 1}};
    int attached = 0;
    for (int k = 0; k < cell_bins_max_grids + 4; ++k) {
        grids.push_back(bucket_grid_new(1, 1, 1));
        ASSERT_EQ(bucket_grid_fill(grids.back(), nullptr, 1, vec3{0, 0, 0}, vec3{1, 1, 0}, lo.data(), hi.data(), 0), 1);
        attached += cell_bins_attach(grids.back(), lo.data(), hi.data());
    }
    EXPECT_LE(attached, cell_bins_max_grids);
    EXPECT_GT(attached, 0);
    // Freed grids leave their places to new ones.
    for (bucket_grid* g : grids) bucket_grid_free(g);
    bucket_grid* g = bucket_grid_new(1, 1, 1);
    ASSERT_EQ(bucket_grid_fill(g, nullptr, 1, vec3{0, 0, 0}, vec3{1, 1, 0}, lo.data(), hi.data(), 0), 1);
    EXPECT_EQ(cell_bins_attach(g, lo.data(), hi.data()), 1);
    bucket_grid_free(g);
}

}  // namespace
}  // namespace tarnwick
