// Open and cutting runs on a ring and the moves of link positions to the edge of the stock:
// when the next ring has open elements (a negative tag) and the stock moves are rapid, the
// traversals leave the current ring where its cutting run ends and enter the next ring where
// its cutting run starts, so that the link runs through air.
#pragma once

#include "pocket/kernel/elem.h"

namespace tarnwick {

// Index scans over a contour of n elements (0-based, wrapping); -1 when none qualifies.
// next_*: s ... n-1, then 0 ... s-1; prev_*: s down to 0, then n-1 down to s+1.
[[nodiscard]] int next_open_element(const pocket_element* c, int n, int s);
[[nodiscard]] int next_cut_element(const pocket_element* c, int n, int s);
[[nodiscard]] int prev_open_element(const pocket_element* c, int n, int s);
[[nodiscard]] int prev_cut_element(const pocket_element* c, int n, int s);

// 1 when pos is the start of a cutting element that follows an open one.
[[nodiscard]] int position_at_cut_start(const pocket_element* c, int n, const contour_pos* pos);
// out := the end of the cutting run before pos; 1, or -1.
int position_to_prev_cut_end(const pocket_element* c, int n, const contour_pos* pos, contour_pos* out);
// out := the start of the open run after the cutting run at pos (pos itself when it is the
// start of a cutting element after an open one); 1, or -1.
int leave_point_to_stock_edge(const pocket_element* c, int n, const contour_pos* pos, contour_pos* out);
// out := the start of the cutting run that holds (or follows, going back) pos; 1, or -1.
int entry_point_to_stock_edge(const pocket_element* c, int n, const contour_pos* pos, contour_pos* out);

// The link positions of a traversal to a ring c2 with open elements, moved for rapid stock
// moves: the leave position forward to the stock edge of c and the entry position back to the
// start of its cutting run; when c2 has no open element, a leave position at the start of a
// cutting element after an open one goes back to the end of the previous cutting run and the
// entry becomes the nearest point of c2. Positions that cannot be moved stay as they are.
// Stock mode with rapid stock moves: the link positions go to the stock edges.
[[nodiscard]] bool stock_rapid_moves();
void stock_edge_link_move(const pocket_element* c, int n, const pocket_element* c2, int m,
                          contour_pos* leave, contour_pos* entry);

}  // namespace tarnwick
