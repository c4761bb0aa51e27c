// The index inside the cells of a bucket grid (see cell_bins.h). Within a block, an item whose
// box meets the query rectangle has the centre of its box within the rectangle widened by the
// largest half extents of the block's binned items, so the bins under that widened rectangle
// hold every such item. Items whose boxes hold no usable numbers, are turned inside out, or are much
// larger than the block's typical item are kept apart and always selected, so that they
// neither widen every query nor escape it. The selected positions of a block are marked in a
// bit set over the block and read back in order. A block that walks reach often also keeps its
// items' boxes in list order as floats rounded outward, which a scan reads in place of the
// item box arrays at the items' scattered places for a first test.
#include "geom/cell_bins.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "geom/grid.h"

namespace tarnwick {
namespace {

// Coordinates beyond this are not binned (their sums and halves must stay exact enough).
constexpr double cell_bins_coord_max = 1e100;
// An item whose larger box side exceeds this many times the block's median is kept apart.
constexpr double cell_bins_large_factor = 4.0;
// A block gets its items' boxes on this visit.
constexpr std::int32_t cell_bins_box_visits = 16;
// A block with more than one in this many items kept apart is walked whole.
constexpr std::int32_t cell_bins_apart_share = 4;
// A block keeps testing its bins with a walk's skip test while at least one in this many of
// those tests leaves its bin out, judged once it has seen cell_bins_skip_warm tests, over a
// window of about the last cell_bins_skip_window tests. A block judged otherwise is walked as
// without a skip test (where the tests cost more than the items they leave out save), except
// on every cell_bins_skip_recheck-th such visit, which tests its bins again.
constexpr std::uint32_t cell_bins_skip_share = 2;
constexpr std::uint32_t cell_bins_skip_warm = 32;
constexpr std::uint32_t cell_bins_skip_window = 1024;
constexpr std::uint32_t cell_bins_skip_recheck = 16;
// Items per bin aimed at, and the most bins along a side.
constexpr std::int32_t cell_bins_per_bin = 4;
constexpr std::int32_t cell_bins_side_max = 64;
// The centres and half extents round; the widened rectangle grows by this times the magnitudes
// involved, far beyond that rounding.
constexpr double cell_bins_slack_rel = 1e-9;
constexpr std::int32_t cell_bins_words = cell_bins_block / 64;
static_assert(cell_bins_block % 64 == 0);
// Offsets within a block fit 16 bits.
static_assert(cell_bins_block <= 65535);

bool usable(double v) { return std::fabs(v) < cell_bins_coord_max; }

enum class block_state : std::uint8_t { unseen, seen, binned, whole };

struct bin_group;

// What a binned block keeps: its grid of bins over the centres of its items, and the arrays
// that the bins index, all in one piece of the index's store (see block_store), which stays
// in place while the grid keeps its index.
struct bin_layout {
    std::int32_t nx = 1, ny = 1;
    std::int32_t apart_count = 0;  // its items kept apart
    bool tops_kept = false;        // false: the bins' tops read as no number
    double cx_min = 0.0, cy_min = 0.0, cx_max = 0.0, cy_max = 0.0;
    double sx = 1.0, sy = 1.0;  // bin sides
    double ex = 0.0, ey = 0.0;  // largest half extents of the binned items
    double top_abs = 0.0;       // the largest |top| of the binned items
    // The bins' summaries are kept in steps within these ranges (see group_steps).
    double gx0 = 0.0, gy0 = 0.0, gx1 = 0.0, gy1 = 0.0, gz1 = 0.0;
    double sgx = 0.0, sgy = 0.0, sgz = 0.0;  // the steps
    // Per row of bins, bit c set where bin c of the row holds items (a row has at most
    // cell_bins_side_max bins), so that a walk testing bins passes over the empty ones.
    const std::uint64_t* rows = nullptr;
    // The positions of the items kept apart as bits over the block (cell_bins_words words;
    // null when there are none), which a walk lays over its marks at once.
    const std::uint64_t* apart_bits = nullptr;
    const std::int32_t* apart = nullptr;  // the positions kept apart, increasing (apart_count)
    const std::uint16_t* first = nullptr;  // nx x ny + 1 bin offsets into pos, bins row by row
    // The summaries of the bins that hold items, in the order of the bins; rank[r] of them
    // belong to the rows before row r.
    const bin_group* groups = nullptr;
    const std::uint16_t* rank = nullptr;
    const std::uint16_t* pos = nullptr;    // binned positions (from the block's begin), increasing within a bin
};

// One block of positions [begin, end) of the cell's list. A block is binned on its second
// visit: many blocks are only ever reached once (a drop stops early in the lists of a large
// model), and a first visit walks the block whole for less than binning it costs. The blocks
// of a cell are made all at once and most are never binned, so a block only points to its bins.
struct bin_block {
    std::int32_t begin = 0, end = 0;
    block_state state = block_state::unseen;
    double top_min = 0.0;  // the lowest box top of the block (no number counts as none)
    double top_rest = 0.0;  // the highest box top from the block's first position to the list's end
    const bin_layout* bins = nullptr;  // when binned
    std::int32_t boxes0 = -1;          // its items' boxes: cell.boxes[boxes0] (-1: none yet)
    std::int32_t visits = 0;           // walks that reached it while it had no boxes
    // Skip tests over the block's bins, how many of them left their bin out, and the visits
    // walked without them since the last test.
    std::uint32_t skip_asked = 0, skip_passed = 0, skip_plain = 0;
};

// Whether this visit of a binned block tests its bins with the walk's skip test. Only the cost
// of the walk depends on it: either way the positions given hold every item that the scan
// does not pass over.
bool skip_tests_pay(bin_block* b) {
    if (b->skip_asked < cell_bins_skip_warm || cell_bins_skip_share * b->skip_passed >= b->skip_asked) return true;
    if (++b->skip_plain < cell_bins_skip_recheck) return false;
    b->skip_plain = 0;
    return true;
}

// Steps of a summary's range.
constexpr std::int32_t group_steps = 65535;

// A bin's summary as kept: its box's low sides in steps up from the block's low sides, its
// high sides and its highest top in steps down from the block's high sides and highest top,
// each rounded outward.
struct bin_group {
    std::uint16_t x0, y0, x1, y1, top;
};

double group_low(double origin, double step, std::uint16_t q) { return origin + static_cast<double>(q) * step; }
double group_high(double end, double step, std::uint16_t q) { return end - static_cast<double>(q) * step; }

// Steps up from origin that stay at or below v (origin <= v), with inv the steps per unit: the
// estimate may come out a step short, which only widens the summary.
std::uint16_t group_low_steps(double v, double origin, double step, double inv) {
    const double q = (v - origin) * inv;
    auto n = static_cast<std::uint16_t>(q >= group_steps ? group_steps : q > 0.0 ? q : 0.0);
    while (n > 0 && group_low(origin, step, n) > v) --n;
    return n;
}

// Steps down from end that stay at or above v (v <= end); as group_low_steps.
std::uint16_t group_high_steps(double v, double end, double step, double inv) {
    const double q = (end - v) * inv;
    auto n = static_cast<std::uint16_t>(q >= group_steps ? group_steps : q > 0.0 ? q : 0.0);
    while (n > 0 && group_high(end, step, n) < v) --n;
    return n;
}

// An item of a block being binned: its XY box and top, its box centre, its position and bin.
struct build_item {
    double x0, y0, x1, y1, top;
    double cx, cy;
    std::int32_t k, bin;
};

// Work space of block_build, shared by all cells (it holds nothing between builds).
struct block_work {
    std::vector<build_item> binned;
    std::vector<double> side, sorted;
    std::vector<cell_bins_group> groups;  // the block's summaries
    std::vector<std::uint16_t> fill;
    std::vector<std::int32_t> apart;  // the block's positions kept apart
};

// Pieces of memory that never move, handed out in order from chunks: what the binned blocks of
// all cells of a grid keep lies packed in a few chunks, written once where it stays, and each
// chunk is touched only as far as it is used.
constexpr std::size_t block_store_chunk = std::size_t{64} * 1024;

struct block_store {
    std::vector<std::unique_ptr<std::byte[]>> chunks;
    std::size_t used = 0, size = 0;  // of the last chunk

    // bytes (a multiple of 8) of new memory, aligned to 8; throws std::bad_alloc without memory.
    std::byte* take(std::size_t bytes) {
        if (chunks.empty() || size - used < bytes) {
            const std::size_t n = std::max(bytes, block_store_chunk);
            chunks.push_back(std::make_unique_for_overwrite<std::byte[]>(n));
            used = 0;
            size = n;
        }
        std::byte* p = chunks.back().get() + used;
        used += bytes;
        return p;
    }
};

}  // namespace

struct cell_bins_cell {
    bool built = false;
    bool descend = false;  // the list's tops never rise and none is no number
    std::vector<bin_block> blocks;
    block_store* store = nullptr;  // where its binned blocks keep their bins (the index's)
    // The boxes of the blocks' items, each block's in an array of its own, so that the boxes
    // handed out never move.
    std::vector<std::unique_ptr<cell_bins_box[]>> boxes;
};

// One place of the table of indexed grids. Attaching only takes a place; the cells are set up
// when a walk first asks for the grid, so that a grid nobody walks costs nothing and memory that
// runs out there only leaves the grid without an index.
struct cell_bins_index {
    bucket_grid* grid = nullptr;  // null: the place is free
    std::uint64_t stamp = 0;      // which indexing of a grid this is (cell_bins_key)
    const vec3* lower = nullptr;
    const vec3* upper = nullptr;
    bool failed = false;                // setting the cells up ran out of memory
    std::vector<cell_bins_cell> cells;  // row by row
    block_store store;                  // the bins of the cells' binned blocks
    // The cells' lists by address, to find a cell from its list.
    std::vector<std::pair<const std::int32_t*, std::int32_t>> lists;
    // The list found last and its cell (with its row and column): walks come back to one cell
    // many times in a row.
    const std::int32_t* last_items = nullptr;
    std::int32_t last_cell = -1, last_row = -1, last_column = -1;
    // The items' tops never rise over the items [0, tops_fall); tops_rise: the item tops_fall
    // rises (or is no number at 0), so the stretch ends there.
    std::int32_t tops_fall = 0;
    bool tops_rise = false;
};

namespace {

constinit std::array<cell_bins_index, cell_bins_max_grids> g_cell_bins{};
// Indexings so far: each attach takes the next number.
constinit std::uint64_t g_cell_bins_stamps = 0;
block_work g_block_work;

// The cells of an attached grid and the lists by address; false (none) when memory runs out.
bool index_set_up(cell_bins_index* index) {
    if (!index->cells.empty() || index->failed) return !index->failed;
    const bucket_grid* grid = index->grid;
    try {
        index->cells.resize(static_cast<std::size_t>(grid->rows) * static_cast<std::size_t>(grid->columns));
        for (std::int32_t r = 0; r < grid->rows; ++r) {
            for (std::int32_t c = 0; c < grid->columns; ++c) {
                if (grid->cells[r][c].items != nullptr)
                    index->lists.emplace_back(grid->cells[r][c].items, r * grid->columns + c);
            }
        }
    } catch (const std::bad_alloc&) {
        std::vector<cell_bins_cell>().swap(index->cells);
        std::vector<std::pair<const std::int32_t*, std::int32_t>>().swap(index->lists);
        index->failed = true;
        return false;
    }
    std::sort(index->lists.begin(), index->lists.end(),
              [](const auto& a, const auto& b) { return std::less<const std::int32_t*>{}(a.first, b.first); });
    return true;
}

// v as a float not above it (up false) or not below it (up true); no number stays no number.
// The nearest float lies within half a step of v, and moving it by its magnitude times the
// float step (at least one step; the least normal float near zero) lands beyond v.
float float_out(double v, bool up) {
    constexpr double top = std::numeric_limits<float>::max();
    constexpr float rel = 1.0f / 8388608.0f;  // 2^-23
    constexpr float least = std::numeric_limits<float>::min();
    const float f = static_cast<float>(std::min(std::max(v, -top), top));
    return up ? f + std::fabs(f) * rel + least : f - std::fabs(f) * rel - least;
}

// Kept out of the walk's own code, which runs far more often than it.
[[gnu::noinline]] void block_boxes(cell_bins_cell* cell, bin_block* b,
                                   const std::int32_t* items, const vec3* lower, const vec3* upper) {
    auto boxes = std::make_unique_for_overwrite<cell_bins_box[]>(static_cast<std::size_t>(b->end - b->begin));
    for (std::int32_t k = b->begin; k < b->end; ++k) {
        const vec3& lo = lower[items[k]];
        const vec3& hi = upper[items[k]];
        boxes[static_cast<std::size_t>(k - b->begin)] = {float_out(lo.x, false), float_out(lo.y, false),
                                                          float_out(hi.x, true), float_out(hi.y, true)};
    }
    cell->boxes.push_back(std::move(boxes));
    b->boxes0 = static_cast<std::int32_t>(cell->boxes.size() - 1);
}

// cell_bins_bin_of for the centre of a binned item, with the lowest such centre as origin and
// a positive side: v is not below the origin, so the quotient is a zero or above (no number
// never comes), and a zero of either sign truncates to the first bin as cell_bins_bin_of gives.
// nd is n as a double.
std::int32_t centre_bin_of(double v, double origin, double side, std::int32_t n, double nd) {
    const double b = (v - origin) / side;
    return b >= nd ? n - 1 : static_cast<std::int32_t>(b);
}

// Where each array of a binned block starts in its piece of the store, and the piece's size:
// the record first, then the arrays by falling alignment, each rounded up to 8 bytes.
struct bin_pieces {
    std::size_t rows, apart_bits, apart, rank, first, groups, pos, bytes;
};

constexpr std::size_t round8(std::size_t n) { return (n + 7) & ~std::size_t{7}; }

bin_pieces bin_pieces_of(std::size_t ny, bool apart_bits, std::size_t apart, std::size_t bins, std::size_t held,
                         std::size_t kept) {
    bin_pieces p{};
    p.rows = round8(sizeof(bin_layout));
    p.apart_bits = p.rows + ny * sizeof(std::uint64_t);
    p.apart = p.apart_bits + (apart_bits ? cell_bins_words * sizeof(std::uint64_t) : 0);
    p.rank = p.apart + round8(apart * sizeof(std::int32_t));
    p.first = p.rank + round8(ny * sizeof(std::uint16_t));
    p.groups = p.first + round8((bins + 1) * sizeof(std::uint16_t));
    p.pos = p.groups + round8(held * sizeof(bin_group));
    p.bytes = p.pos + round8(kept * sizeof(std::uint16_t));
    return p;
}

// Kept out of the walk's own code, which runs far more often than it. The items' boxes are read
// from the scattered item arrays once, into work kept in block order; the later passes run over
// that copy and repeat none of its sums. What the block keeps is written once, into its piece
// of the store, when its size is known.
[[gnu::noinline]] void block_build(cell_bins_cell* cell, bin_block* b, const std::int32_t* items,
                                   const vec3* lower, const vec3* upper) {
    block_work& work = g_block_work;
    b->state = block_state::whole;
    // Sized once for a whole block; a build reads only the entries it wrote.
    if (work.binned.size() < static_cast<std::size_t>(cell_bins_block)) {
        work.binned.resize(static_cast<std::size_t>(cell_bins_block));
        work.side.resize(static_cast<std::size_t>(cell_bins_block));
        work.sorted.resize(static_cast<std::size_t>(cell_bins_block));
        work.apart.resize(static_cast<std::size_t>(cell_bins_block));
    }
    build_item* binned = work.binned.data();
    double* side = work.side.data();
    // The positions kept apart, written in place (a block holds at most cell_bins_block).
    std::int32_t* apart = work.apart.data();
    std::size_t apart_n = 0;
    std::size_t n = 0;
    const std::int32_t begin = b->begin, end = b->end;
    for (std::int32_t k = begin; k < end; ++k) {
        const vec3& lo = lower[items[k]];
        const vec3& hi = upper[items[k]];
        // All four coordinates usable and the box not inside out; lo <= hi bounds each usable
        // pair from one side only (no number fails every comparison).
        if (!(lo.x > -cell_bins_coord_max && hi.x < cell_bins_coord_max && lo.x <= hi.x &&
              lo.y > -cell_bins_coord_max && hi.y < cell_bins_coord_max && lo.y <= hi.y)) {
            apart[apart_n++] = k;
            continue;
        }
        build_item& e = binned[n];
        e.x0 = lo.x;
        e.y0 = lo.y;
        e.x1 = hi.x;
        e.y1 = hi.y;
        e.top = hi.z;
        e.k = k;
        e.bin = 0;
        side[n++] = std::max(hi.x - lo.x, hi.y - lo.y);
    }
    // The items kept for binning, with the extent of their centres and their largest half
    // extents. The items much larger than the median stay in the work, marked by a bin of -1.
    double cx_min = cell_bins_coord_max, cy_min = cell_bins_coord_max;
    double cx_max = -cell_bins_coord_max, cy_max = -cell_bins_coord_max;
    double ex = 0.0, ey = 0.0;
    std::size_t kept = 0;
    if (n != 0) {
        double* sorted = work.sorted.data();
        std::copy(side, side + n, sorted);
        double* mid = sorted + n / 2;
        std::nth_element(sorted, mid, sorted + n);
        const double limit = cell_bins_large_factor * *mid;
        const std::size_t apart_first = apart_n;  // those found above
        for (std::size_t j = 0; j < n; ++j) {
            build_item& e = binned[j];
            if (side[j] > limit) {
                apart[apart_n++] = e.k;
                e.bin = -1;
                continue;
            }
            e.cx = 0.5 * (e.x0 + e.x1);
            e.cy = 0.5 * (e.y0 + e.y1);
            // As std::min and std::max, which keep the first of equal values.
            cx_min = e.cx < cx_min ? e.cx : cx_min;
            cx_max = cx_max < e.cx ? e.cx : cx_max;
            cy_min = e.cy < cy_min ? e.cy : cy_min;
            cy_max = cy_max < e.cy ? e.cy : cy_max;
            ex = std::max(ex, 0.5 * (e.x1 - e.x0));
            ey = std::max(ey, 0.5 * (e.y1 - e.y0));
        }
        kept = n - (apart_n - apart_first);
        // Each source of items kept apart is increasing by itself.
        if (apart_first != 0 && kept != n) std::sort(apart, apart + apart_n);
    }
    if (kept == 0 || static_cast<std::int64_t>(apart_n) * cell_bins_apart_share > end - begin) return;
    bin_layout lay{};
    lay.apart_count = static_cast<std::int32_t>(apart_n);
    lay.cx_min = cx_min;
    lay.cx_max = cx_max;
    lay.cy_min = cy_min;
    lay.cy_max = cy_max;
    lay.ex = ex;
    lay.ey = ey;
    // Square bins holding about cell_bins_per_bin items each over the extent of the centres.
    const double wx = lay.cx_max - lay.cx_min, wy = lay.cy_max - lay.cy_min;
    const double target = std::max(1.0, static_cast<double>(kept) / cell_bins_per_bin);
    const double s = wx > 0.0 && wy > 0.0 ? std::sqrt(wx * wy / target) : std::max(wx, wy) / target;
    const auto along = [s](double w) {
        if (!(s > 0.0) || !(w > 0.0)) return std::int32_t{1};
        const double m = std::floor(w / s) + 1.0;
        return m >= cell_bins_side_max ? cell_bins_side_max : static_cast<std::int32_t>(m);
    };
    lay.nx = along(wx);
    lay.ny = along(wy);
    lay.sx = wx > 0.0 ? wx / lay.nx : 1.0;
    lay.sy = wy > 0.0 ? wy / lay.ny : 1.0;

    // Counting sort of the positions by bin (counted in the work, bin j's count at j + 1); each
    // bin keeps them in increasing order. With the bins' summaries; an empty bin's box is
    // turned inside out and meets nothing, a top that is no number makes the bin's highest top
    // no number.
    const std::size_t bins = static_cast<std::size_t>(lay.nx) * static_cast<std::size_t>(lay.ny);
    std::vector<std::uint16_t>& fill_work = work.fill;
    fill_work.assign(bins + 1, 0);
    std::uint16_t* fill = fill_work.data();
    constexpr double inf = std::numeric_limits<double>::infinity();
    std::vector<cell_bins_group>& group_work = work.groups;
    group_work.assign(bins, cell_bins_group{inf, inf, -inf, -inf, -inf, 0.0});
    cell_bins_group* groups = group_work.data();
    const double bcx = lay.cx_min, bcy = lay.cy_min, bsx = lay.sx, bsy = lay.sy;
    const std::int32_t bnx = lay.nx, bny = lay.ny;
    const double bnxd = bnx, bnyd = bny;
    double top_abs = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
        build_item& e = binned[j];
        if (e.bin < 0) continue;
        e.bin = centre_bin_of(e.cy, bcy, bsy, bny, bnyd) * bnx + centre_bin_of(e.cx, bcx, bsx, bnx, bnxd);
        ++fill[static_cast<std::size_t>(e.bin) + 1];
        cell_bins_group& g = groups[static_cast<std::size_t>(e.bin)];
        g.x0 = std::min(g.x0, e.x0);
        g.y0 = std::min(g.y0, e.y0);
        g.x1 = std::max(g.x1, e.x1);
        g.y1 = std::max(g.y1, e.y1);
        if (!(e.top <= g.top_max)) g.top_max = e.top > g.top_max ? e.top : std::numeric_limits<double>::quiet_NaN();
        top_abs = std::max(top_abs, std::fabs(e.top));
    }
    lay.top_abs = top_abs;
    // The ranges of the summaries over the bins that hold items (empty ones are never read).
    double gx0 = inf, gy0 = inf, gx1 = -inf, gy1 = -inf, gz1 = -inf;
    double gz0 = inf;
    bool tops_kept = true;
    std::size_t held = 0;
    for (std::size_t j = 0; j < bins; ++j) {
        const cell_bins_group& g = groups[j];
        if (!(g.x0 <= g.x1)) continue;
        ++held;
        gx0 = std::min(gx0, g.x0);
        gy0 = std::min(gy0, g.y0);
        gx1 = std::max(gx1, g.x1);
        gy1 = std::max(gy1, g.y1);
        if (usable(g.top_max)) {
            gz0 = std::min(gz0, g.top_max);
            gz1 = std::max(gz1, g.top_max);
        } else {
            tops_kept = false;
        }
    }
    lay.gx0 = gx0;
    lay.gy0 = gy0;
    lay.gx1 = gx1;
    lay.gy1 = gy1;
    lay.gz1 = gz1;
    lay.tops_kept = tops_kept;
    const auto steps = [](double w, double* step) {
        *step = w / group_steps;
        return group_steps / w;
    };
    const double ix = steps(lay.gx1 - lay.gx0, &lay.sgx), iy = steps(lay.gy1 - lay.gy0, &lay.sgy);
    const double iz = lay.tops_kept ? steps(lay.gz1 - gz0, &lay.sgz) : 0.0;
    const double sgx = lay.sgx, sgy = lay.sgy, sgz = lay.sgz;

    const bin_pieces at =
        bin_pieces_of(static_cast<std::size_t>(bny), apart_n != 0, apart_n, bins, held, kept);
    std::byte* piece = cell->store->take(at.bytes);
    auto* rows = reinterpret_cast<std::uint64_t*>(piece + at.rows);
    auto* rank = reinterpret_cast<std::uint16_t*>(piece + at.rank);
    auto* first = reinterpret_cast<std::uint16_t*>(piece + at.first);
    auto* kept_groups = reinterpret_cast<bin_group*>(piece + at.groups);
    auto* pos = reinterpret_cast<std::uint16_t*>(piece + at.pos);
    lay.rows = rows;
    lay.rank = rank;
    lay.first = first;
    lay.groups = kept_groups;
    lay.pos = pos;
    if (apart_n != 0) {
        auto* kept_apart = reinterpret_cast<std::int32_t*>(piece + at.apart);
        auto* bits = reinterpret_cast<std::uint64_t*>(piece + at.apart_bits);
        std::copy(apart, apart + apart_n, kept_apart);
        std::fill(bits, bits + cell_bins_words, std::uint64_t{0});
        for (std::size_t i = 0; i < apart_n; ++i) {
            const std::int32_t o = apart[i] - begin;
            bits[o >> 6] |= std::uint64_t{1} << (o & 63);
        }
        lay.apart = kept_apart;
        lay.apart_bits = bits;
    }
    std::uint16_t h = 0;
    for (std::int32_t r = 0; r < bny; ++r) {
        rank[r] = h;
        std::uint64_t row = 0;
        for (std::int32_t c = 0; c < bnx; ++c) {
            const cell_bins_group& g = groups[static_cast<std::size_t>(r * bnx + c)];
            if (!(g.x0 <= g.x1)) continue;
            row |= std::uint64_t{1} << c;
            kept_groups[h++] = {group_low_steps(g.x0, gx0, sgx, ix), group_low_steps(g.y0, gy0, sgy, iy),
                                group_high_steps(g.x1, gx1, sgx, ix), group_high_steps(g.y1, gy1, sgy, iy),
                                tops_kept ? group_high_steps(g.top_max, gz1, sgz, iz) : std::uint16_t{0}};
        }
        rows[r] = row;
    }
    // The bins' offsets, and where each bin's next position goes (in place of its count).
    first[0] = 0;
    for (std::size_t j = 0; j < bins; ++j) {
        first[j + 1] = static_cast<std::uint16_t>(first[j] + fill[j + 1]);
        fill[j] = first[j];
    }
    for (std::size_t j = 0; j < n; ++j) {
        if (binned[j].bin >= 0)
            pos[fill[static_cast<std::size_t>(binned[j].bin)]++] = static_cast<std::uint16_t>(binned[j].k - begin);
    }
    b->bins = std::construct_at(reinterpret_cast<bin_layout*>(piece), lay);
    b->state = block_state::binned;
}

// The lowest and highest box tops of positions [begin, end) of a list, as the blocks keep them:
// the lowest is the first of equal lowest values and stays at cell_bins_coord_max when none is
// below it, the highest counts a top that is no number as infinite.
void block_tops(bin_block* b, const std::int32_t* items, const vec3* upper) {
    double top_min = cell_bins_coord_max;
    double top_rest = -std::numeric_limits<double>::infinity();
    for (std::int32_t k = b->begin; k < b->end; ++k) {
        const double z = upper[items[k]].z;
        if (z < top_min) top_min = z;
        if (!(z <= top_rest)) top_rest = z > top_rest ? z : std::numeric_limits<double>::infinity();
    }
    b->top_min = top_min;
    b->top_rest = top_rest;
}

// Whether the items' tops never rise over the items [0, last] (none is no number then),
// checking the items beyond the stretch known so far. Each item is read once per indexing.
bool index_tops_fall_to(cell_bins_index* index, std::int32_t last) {
    const vec3* upper = index->upper;
    std::int32_t i = index->tops_fall;
    if (last < i) return true;
    if (index->tops_rise) return false;
    if (i == 0) {
        if (std::isnan(upper[0].z)) {
            index->tops_rise = true;
            return false;
        }
        i = 1;
    }
    double before = upper[i - 1].z;
    for (; i <= last; ++i) {
        const double z = upper[i].z;
        if (!(z <= before)) break;
        before = z;
    }
    index->tops_fall = i;
    index->tops_rise = i <= last;
    return !index->tops_rise;
}

// Kept out of open, whose own code runs far more often. The models' item arrays run from the
// highest item down and the grids list the items in array order, so a list of increasing items
// whose tops never rise over the arrays up to its last item never rises either, and only lists
// out of that order are read top by top. Where the tops never rise, a block's highest top is
// its first one and its lowest the last one, and the blocks need no pass of their own.
[[gnu::noinline]] void cell_build(cell_bins_index* index, cell_bins_cell* cell, const std::int32_t* items,
                                  std::int32_t count, const vec3* upper) {
    cell->store = &index->store;
    cell->blocks.clear();
    cell->blocks.reserve(static_cast<std::size_t>((count + cell_bins_block - 1) / cell_bins_block));
    // Without a branch per item, which lets the loop run over several items at once.
    std::int32_t steps_down = 0;
    for (std::int32_t k = 1; k < count; ++k) steps_down |= static_cast<std::int32_t>(items[k] <= items[k - 1]);
    const bool increasing = steps_down == 0;
    // Whether the tops never rise: the first top is a number, and each later one is not above
    // the one before it (which also makes it a number).
    bool descend = true;
    if (count != 0 && !(increasing && items[0] >= 0 && index_tops_fall_to(index, items[count - 1]))) {
        descend = !std::isnan(upper[items[0]].z);
        double before = upper[items[0]].z;
        for (std::int32_t k = 1; descend && k < count; ++k) {
            const double z = upper[items[k]].z;
            descend = z <= before;
            before = z;
        }
    }
    for (std::int32_t begin = 0; begin < count; begin += cell_bins_block) {
        bin_block b{};
        b.begin = begin;
        b.end = std::min(count, begin + cell_bins_block);
        const double last = upper[items[b.end - 1]].z;
        // Equal tops that are not zero are equal to the bit, so the last top is then the first
        // of the lowest; zeros of either sign go the long way.
        if (descend && last != 0.0) {
            b.top_rest = upper[items[b.begin]].z;
            b.top_min = last < cell_bins_coord_max ? last : cell_bins_coord_max;
        } else {
            block_tops(&b, items, upper);
        }
        cell->blocks.push_back(b);
    }
    cell->descend = descend;
    for (std::size_t j = cell->blocks.size(); j-- > 1;)
        cell->blocks[j - 1].top_rest = std::max(cell->blocks[j - 1].top_rest, cell->blocks[j].top_rest);
    cell->built = true;
}

}  // namespace

std::int32_t cell_bins_bin_of(double v, double origin, double side, std::int32_t n) {
    // Compared before rounding down, which gives the same answers (n is whole), and a number
    // not below zero rounds down as it truncates.
    const double b = (v - origin) / side;
    if (!(b >= 0.0)) return 0;
    return b >= static_cast<double>(n) ? n - 1 : static_cast<std::int32_t>(b);
}

std::uint64_t cell_bins_digest(const bucket_grid* grid) {
    if (grid == nullptr || grid->bins == nullptr) return 0;
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a over the bytes of each value
    const auto add = [&h](const auto& v) {
        unsigned char c[sizeof v];
        std::memcpy(c, &v, sizeof v);
        for (const unsigned char x : c) h = (h ^ x) * 1099511628211ull;
    };
    for (const cell_bins_cell& cell : grid->bins->cells) {
        add(cell.built);
        add(cell.descend);
        for (const bin_block& b : cell.blocks) {
            add(b.begin);
            add(b.end);
            add(b.state);
            add(b.top_min);
            add(b.top_rest);
            if (b.state != block_state::binned) continue;
            const bin_layout& l = *b.bins;
            for (const std::int32_t v : {l.nx, l.ny, l.apart_count}) add(v);
            for (const double v : {l.cx_min, l.cy_min, l.cx_max, l.cy_max, l.sx, l.sy, l.ex, l.ey, l.top_abs, l.gx0,
                                   l.gy0, l.gx1, l.gy1, l.gz1, l.sgx, l.sgy, l.sgz})
                add(v);
            add(l.tops_kept);
            const std::size_t bins = static_cast<std::size_t>(l.nx) * static_cast<std::size_t>(l.ny);
            const std::uint16_t* first = l.first;
            for (std::size_t j = 0; j <= bins; ++j) add(first[j]);
            std::size_t held = 0;
            for (std::size_t j = 0; j < bins; ++j) {
                if (first[j] == first[j + 1]) continue;  // an empty bin has no summary
                const bin_group& g = l.groups[held++];
                for (const std::uint16_t v : {g.x0, g.y0, g.x1, g.y1, g.top}) add(v);
            }
            for (std::size_t j = 0; j < first[bins]; ++j) add(l.pos[j]);
            for (std::int32_t j = 0; j < l.apart_count; ++j) add(l.apart[j]);
        }
    }
    return h;
}

int cell_bins_attach(bucket_grid* grid, const vec3* lower, const vec3* upper) {
    if (grid == nullptr || lower == nullptr || upper == nullptr || grid->cells == nullptr) return 0;
    cell_bins_detach(grid);
    for (cell_bins_index& index : g_cell_bins) {
        if (index.grid != nullptr) continue;
        index.grid = grid;
        index.lower = lower;
        index.upper = upper;
        index.failed = false;
        index.last_items = nullptr;
        index.last_cell = index.last_row = index.last_column = -1;
        index.tops_fall = 0;
        index.tops_rise = false;
        index.stamp = ++g_cell_bins_stamps;
        grid->bins = &index;
        return 1;
    }
    return 0;
}

void cell_bins_detach(bucket_grid* grid) {
    if (grid == nullptr || grid->bins == nullptr) return;
    cell_bins_index& index = *grid->bins;
    grid->bins = nullptr;
    // Emptied by swaps, which give the memory back.
    std::vector<cell_bins_cell>().swap(index.cells);
    std::vector<std::pair<const std::int32_t*, std::int32_t>>().swap(index.lists);
    index.store = block_store{};
    index.grid = nullptr;
    index.lower = index.upper = nullptr;
    index.failed = false;
    index.last_items = nullptr;
    index.last_cell = index.last_row = index.last_column = -1;
    index.tops_fall = 0;
    index.tops_rise = false;
}

bool cell_bins_walk::open(const std::int32_t* items, std::int32_t count, const vec3* lower, const vec3* upper,
                          double x0, double y0, double x1, double y1, double top_floor) {
    cell_ = nullptr;
    block_ = 0;
    skip_ = nullptr;
    skip_context_ = nullptr;
    if (items == nullptr || count < cell_bins_min_items || lower == nullptr || upper == nullptr) return false;
    if (!usable(x0) || !usable(y0) || !usable(x1) || !usable(y1) || !(x0 <= x1) || !(y0 <= y1)) return false;
    for (cell_bins_index& index : g_cell_bins) {
        if (index.grid == nullptr || index.lower != lower || index.upper != upper || !index_set_up(&index)) continue;
        const bucket_grid* g = index.grid;
        if (index.last_items != items) {
            const auto& lists = index.lists;
            const auto at = std::lower_bound(lists.begin(), lists.end(), items, [](const auto& e, const std::int32_t* p) {
                return std::less<const std::int32_t*>{}(e.first, p);
            });
            if (at == lists.end() || at->first != items) continue;
            index.last_items = items;
            index.last_cell = at->second;
            index.last_row = at->second / g->columns;
            index.last_column = at->second % g->columns;
        }
        const std::int32_t place = index.last_cell;
        const std::int32_t r = index.last_row, c = index.last_column;
        if (g->cells[r][c].count != count) continue;
        cell_bins_cell* cell = &index.cells[static_cast<std::size_t>(place)];
        if (!cell->built) {
            try {
                cell_build(&index, cell, items, count, upper);
            } catch (const std::bad_alloc&) {
                *cell = cell_bins_cell{};
                return false;
            }
        }
        cell_ = cell;
        count_ = count;
        key_ = cell_bins_key{index.stamp, place};
        items_ = items;
        lower_ = lower;
        upper_ = upper;
        x0_ = x0;
        y0_ = y0;
        x1_ = x1;
        y1_ = y1;
        top_floor_ = top_floor;
        return true;
    }
    return false;
}

std::int32_t cell_bins_walk::first_below(double floor) const {
    if (cell_ == nullptr) return count_;
    // A block whose lowest top is not below the floor holds no such item (the blocks' lowest
    // tops leave out tops beyond the binned coordinates, so a floor out there reads them all).
    const bool all = !(floor < cell_bins_coord_max);
    for (const bin_block& b : cell_->blocks) {
        if (!all && !(b.top_min < floor)) continue;
        for (std::int32_t k = b.begin; k < b.end; ++k) {
            if (upper_[items_[k]].z < floor) return k;
        }
    }
    return count_;
}

bool cell_bins_walk::tops_descend() const { return cell_ != nullptr && cell_->descend; }

double cell_bins_walk::rest_top() const {
    if (cell_ == nullptr || block_ >= static_cast<std::int32_t>(cell_->blocks.size()))
        return -std::numeric_limits<double>::infinity();
    return cell_->blocks[static_cast<std::size_t>(block_)].top_rest;
}

bool cell_bins_walk::next(cell_bins_part* part) {
    if (cell_ == nullptr || block_ >= static_cast<std::int32_t>(cell_->blocks.size())) return false;
    bin_block& b = cell_->blocks[static_cast<std::size_t>(block_++)];
    const std::int32_t size = b.end - b.begin;
    // The boxes pay for their making only where walks come back often.
    if (b.boxes0 < 0 && b.visits < cell_bins_box_visits && ++b.visits == cell_bins_box_visits) {
        try {
            block_boxes(cell_, &b, items_, lower_, upper_);
        } catch (const std::bad_alloc&) {
            // Without room for them the block goes on without boxes.
        }
    }
    const auto with_boxes = [&](std::int32_t begin, std::int32_t end, std::span<const std::int32_t> positions) {
        *part = cell_bins_part{begin, end, positions, b.begin, {}};
        if (b.boxes0 >= 0) part->boxes = std::span<const cell_bins_box>(cell_->boxes[static_cast<std::size_t>(b.boxes0)].get(), static_cast<std::size_t>(size));
        return true;
    };
    const auto all = [&]() { return with_boxes(b.begin, b.end, {}); };
    // A block whose lowest top lies below the floor is where a scan that stops there may stop:
    // it goes whole.
    if (b.top_min < top_floor_) return all();
    // A walk that leaves bins out gains from them on the first visit already.
    if (b.state == block_state::unseen && skip_ == nullptr) {
        b.state = block_state::seen;
        return all();
    }
    if (b.state == block_state::seen || b.state == block_state::unseen) {
        try {
            block_build(cell_, &b, items_, lower_, upper_);
        } catch (const std::bad_alloc&) {
            b.state = block_state::whole;
        }
    }
    if (b.state != block_state::binned) return all();
    const bin_layout& l = *b.bins;
    // The rectangle widened by the largest half extents: the centres of all binned items that
    // meet the rectangle lie in it.
    const double slack = cell_bins_slack_rel * (1.0 + std::fabs(x0_) + std::fabs(y0_) + std::fabs(x1_) +
                                                std::fabs(y1_) + l.ex + l.ey);
    const double ax = x0_ - l.ex - slack, bx = x1_ + l.ex + slack;
    const double ay = y0_ - l.ey - slack, by = y1_ + l.ey + slack;
    const bool any = !(bx < l.cx_min || ax > l.cx_max || by < l.cy_min || ay > l.cy_max);
    const std::int32_t c0 = cell_bins_bin_of(ax, l.cx_min, l.sx, l.nx), c1 = cell_bins_bin_of(bx, l.cx_min, l.sx, l.nx);
    const std::int32_t r0 = cell_bins_bin_of(ay, l.cy_min, l.sy, l.ny), r1 = cell_bins_bin_of(by, l.cy_min, l.sy, l.ny);
    const std::uint16_t* first = l.first;
    const std::uint16_t* pos = l.pos;
    std::array<std::uint64_t, cell_bins_words> marks{};
    const auto mark = [&](std::int32_t o) { marks[static_cast<std::size_t>(o >> 6)] |= std::uint64_t{1} << (o & 63); };
    std::int32_t selected = l.apart_count;
    if (skip_ != nullptr && skip_tests_pay(&b)) {
        // The bins are tested and marked in one pass, and the marks are read back however many
        // they are: the bins left out would come back with the whole block.
        if (any) {
            const bin_group* groups = l.groups;
            const double nan = std::numeric_limits<double>::quiet_NaN();
            std::uint32_t asked = 0, passed = 0;
            const std::uint64_t* rows = l.rows;
            const std::uint64_t columns = (c1 - c0 == 63 ? ~std::uint64_t{0} : (std::uint64_t{1} << (c1 - c0 + 1)) - 1) << c0;
            const std::uint64_t before = (std::uint64_t{1} << c0) - 1;  // the columns left of c0
            for (std::int32_t r = r0; r <= r1; ++r) {
                std::uint64_t held = rows[r] & columns;
                if (held == 0) continue;
                // The summaries follow the bins that hold items in order.
                std::int32_t at = l.rank[r];
                for (std::uint64_t left = rows[r] & before; left != 0; left &= left - 1) ++at;
                for (; held != 0; held &= held - 1, ++at) {
                    const std::int32_t c = __builtin_ctzll(held);
                    const std::int32_t j0 = first[r * l.nx + c], j1 = first[r * l.nx + c + 1];
                    const bin_group& k = groups[at];
                    const cell_bins_group g{group_low(l.gx0, l.sgx, k.x0), group_low(l.gy0, l.sgy, k.y0),
                                            group_high(l.gx1, l.sgx, k.x1), group_high(l.gy1, l.sgy, k.y1),
                                            l.tops_kept ? group_high(l.gz1, l.sgz, k.top) : nan, l.top_abs};
                    ++asked;
                    if (skip_(skip_context_, g)) {
                        ++passed;
                        continue;
                    }
                    selected += j1 - j0;
                    for (std::int32_t j = j0; j < j1; ++j) mark(pos[j]);
                }
            }
            b.skip_asked += asked;
            b.skip_passed += passed;
            if (b.skip_asked >= cell_bins_skip_window) {
                b.skip_asked /= 2;
                b.skip_passed /= 2;
            }
        }
    } else {
        if (any) {
            for (std::int32_t r = r0; r <= r1; ++r) selected += first[r * l.nx + c1 + 1] - first[r * l.nx + c0];
        }
        // Marking and reading back cost about as much per item as a plain walk.
        if (2 * selected > size) return all();
        if (any) {
            for (std::int32_t r = r0; r <= r1; ++r) {
                for (std::int32_t j = first[r * l.nx + c0]; j < first[r * l.nx + c1 + 1]; ++j) mark(pos[j]);
            }
        }
    }
    if (l.apart_bits != nullptr) {
        const std::uint64_t* apart = l.apart_bits;
        for (std::int32_t w = 0; w < cell_bins_words; ++w) marks[static_cast<std::size_t>(w)] |= apart[w];
    }
    std::size_t n = 0;
    for (std::int32_t w = 0; w < cell_bins_words; ++w) {
        std::uint64_t bits = marks[static_cast<std::size_t>(w)];
        while (bits != 0) {
            out_[n++] = b.begin + w * 64 + __builtin_ctzll(bits);
            bits &= bits - 1;
        }
    }
    return with_boxes(0, 0, std::span<const std::int32_t>(out_.data(), n));
}

}  // namespace tarnwick
