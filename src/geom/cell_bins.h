// An index inside the cells of a bucket grid filled over item boxes. A model's grid has a fixed
// number of cells whatever the model's size, so a cell of a large model lists thousands of
// items while a tool meets a few of them. The index cuts a cell's list into blocks of
// consecutive positions and bins each block's items by the centres of their boxes on a small
// grid of the block's own (made when a walk reaches the block the second time). A walk over a
// rectangle then yields, block after block and in the order of the list, the positions of the
// items whose boxes may meet the rectangle: every item that meets it is among them. A scan over
// the walk meets the same items in the same order as a scan over the whole list that skips
// the items off the rectangle, and it can stop early just the same (the lists of the models'
// grids run from the highest item down, and the drop stops at the first one below its best).
//
// The grid record holds the index (bucket_grid.bins); the grid functions drop it when the grid
// is freed or its cells change. A walk names the cell by its list (callers take a cell at a
// point and hand its list on), so the few indexed grids are kept in a table that the walk
// looks through for that list.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "geom/types.h"

namespace tarnwick {

struct bucket_grid;
struct cell_bins_cell;

// At most this many grids are indexed at once; a grid beyond them is used without an index.
inline constexpr int cell_bins_max_grids = 32;
// Cells with fewer items than this are walked whole.
inline constexpr std::int32_t cell_bins_min_items = 64;
// Positions per block.
inline constexpr std::int32_t cell_bins_block = 512;
// Below every box top.
inline constexpr double cell_bins_no_floor = 1e300;

// The bin of v among n bins of the given side from origin: below the first (or no number)
// counts as the first, beyond the last as the last.
[[nodiscard]] std::int32_t cell_bins_bin_of(double v, double origin, double side, std::int32_t n);

// Indexes a grid that bucket_grid_fill filled over the item boxes lower/upper (the arrays must
// stay as they are while the grid lives). 1, or 0 when the grid stays without an index (no
// arrays, or the table of indexed grids is full).
int cell_bins_attach(bucket_grid* grid, const vec3* lower, const vec3* upper);
// Drops the grid's index; nothing for a grid without one.
void cell_bins_detach(bucket_grid* grid);

// A digest of every number that walks read from the blocks the grid's index has binned so far
// (0 for a grid without an index), for tests that pin how the blocks are made.
[[nodiscard]] std::uint64_t cell_bins_digest(const bucket_grid* grid);

// A cell's name: the grid's indexing, counted over the process, and the cell's place in it.
struct cell_bins_key {
    std::uint64_t grid = 0;
    std::int32_t cell = -1;
    bool operator==(const cell_bins_key&) const = default;
};

// An item's XY box in floats, rounded outward: a rectangle that misses it misses the item's own
// box too (a coordinate that is no number stays no number and meets nothing).
struct cell_bins_box {
    float x0, y0, x1, y1;
};

// A bin's summary inside a block: a box holding the union of its items' XY boxes, a top not
// below the highest box top (no number when a top is no number) and one not below the largest
// magnitude of a top.
struct cell_bins_group {
    double x0, y0, x1, y1;
    double top_max, top_abs;
};

// A test over a bin's summary: true when the scan may pass over every item of the bin.
using cell_bins_skip_fn = bool (*)(const void* context, const cell_bins_group& group);

// What a walk gives for one block: a run [begin, end) of the list to take whole, or (begin
// equal to end) the positions to take, increasing. Once walks have come back to a block a few
// times, also the boxes of all its items (entry j for position box_begin + j), which stay in
// place while the grid keeps its index; empty before.
struct cell_bins_part {
    std::int32_t begin = 0, end = 0;
    std::span<const std::int32_t> positions;
    std::int32_t box_begin = 0;
    std::span<const cell_bins_box> boxes;
};

// The walk over one cell's list for the rectangle [x0, x1] x [y0, y1].
class cell_bins_walk {
public:
    // True when items (count entries) is the list of a cell of an indexed grid over the boxes
    // lower/upper; otherwise the caller walks the whole list. A scan that stops at the first
    // item whose box top lies below a floor, met or not, passes that floor: a block that may
    // hold that item is then given whole.
    [[nodiscard]] bool open(const std::int32_t* items, std::int32_t count, const vec3* lower, const vec3* upper,
                            double x0, double y0, double x1, double y1, double top_floor = -cell_bins_no_floor);
    // The next block: the part of it that may meet the rectangle, above the parts of the
    // blocks before (no positions for a block that cannot meet it); false after the last block.
    [[nodiscard]] bool next(cell_bins_part* part);
    // After a successful open: a name of the cell that no other cell of any grid indexed in
    // this process shares, now or later (a grid indexed again gets new names), so that
    // records made from the cell's list may be kept under it.
    [[nodiscard]] cell_bins_key key() const { return key_; }
    // After a successful open: the first position of the list whose item's box top lies below
    // floor (a top that is no number never does), or count when there is none.
    [[nodiscard]] std::int32_t first_below(double floor) const;
    // After a successful open: the highest box top over the positions from the block that next
    // gives now to the end of the list (a top that is no number counts as infinite; minus
    // infinity once the blocks are done). A scan that passes over the items whose tops lie below
    // its level may end when this is below the level.
    [[nodiscard]] double rest_top() const;
    // After a successful open: true when the list's box tops never rise along the list and none
    // is no number.
    [[nodiscard]] bool tops_descend() const;
    // After a successful open: the blocks binned from here on (with a skip, a block is binned
    // at its first visit) leave out the items of the bins for which skip(context, summary)
    // holds at the time next gives the block (a null skip leaves none out). The positions given
    // then hold every item that may meet the rectangle outside those bins. A block whose bins
    // the test has rarely left out over past walks is mostly given as without a skip, so a
    // caller's result must not depend on which of those bins are left out, only on every item
    // that may meet the rectangle and that skip would not pass over being given.
    void skip_groups(cell_bins_skip_fn skip, const void* context) {
        skip_ = skip;
        skip_context_ = context;
    }

private:
    cell_bins_cell* cell_ = nullptr;
    const std::int32_t* items_ = nullptr;
    const vec3* lower_ = nullptr;
    const vec3* upper_ = nullptr;
    std::int32_t block_ = 0;
    std::int32_t count_ = 0;
    cell_bins_key key_{};
    double x0_ = 0.0, y0_ = 0.0, x1_ = 0.0, y1_ = 0.0, top_floor_ = 0.0;
    cell_bins_skip_fn skip_ = nullptr;
    const void* skip_context_ = nullptr;
    std::array<std::int32_t, cell_bins_block> out_{};
};

}  // namespace tarnwick
