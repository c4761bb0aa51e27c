// The default ring traversal of the pocket tree: from a start ring it cuts along the ring to the
// place where a neighbouring ring comes within the step-over, links over and goes on there,
// keeping the unfinished rest of every ring on the visit stack so that it is resumed later with
// a new pass. The next-ring selection and its helpers live here; the cutting and linking of one
// step is ring_step_output.
#pragma once

#include "pocket/kernel/elem.h"
#include "pocket/kernel/layer.h"
#include "pocket/kernel/pocket_state.h"

namespace tarnwick {

// Answers of the next-ring selection.
inline constexpr int ring_answer_ring_done = 0;
inline constexpr int ring_answer_inner = 1;
inline constexpr int ring_answer_outer = 2;
inline constexpr int ring_answer_back = 3;
inline constexpr int ring_answer_inner_whole = 4;
inline constexpr int ring_answer_failed = -2;

// 1 after the whole traversal; -1 after an error it reported (3024 failing selection, 3020
// failing step, 3023 when a is not a tree node) or when a work block cannot be allocated.
int pocket_traverse_default(int a, double x, int single);
// c and c2 have room for pocket_work_max elements; they receive the contours of e's node and of
// the next node (*n, *m their counts). An answer above.
int default_next_node(const elem_visit* e, double x, pocket_element* c, int* n, contour_pos* leave,
                      contour_pos* entry, pocket_element* c2, int* m, int* next);
int candidate_first_along_ring(const pocket_element* c, int n, const contour_pos* ref,
                               const contour_pos* positions, int k);
[[nodiscard]] int candidates_allow_forward(const int* nodes, int k, int current);
[[nodiscard]] int outer_link_admissible(int outer, int current, int form);
[[nodiscard]] int stack_all_done(int node);
[[nodiscard]] int inner_links_started(int node, int except);
[[nodiscard]] int ring_end_reached(const elem_visit* e, const contour_pos* leave,
                                   const pocket_element* c, int n, int next);
[[nodiscard]] int candidate_matching_position(const contour_pos* p, const contour_pos* positions,
                                              int k, const pocket_element* c, int n);

// Pushes a visit record and clears the cached stack answer. A full stack refuses the push; the
// refusal is reported as error 3020 (that part of the ring stays uncut) and -1 returned.
int ring_stack_push(const elem_visit* rec);

// One step of a traversal: cut the current ring up to the leave point, keep its rest on the
// stack, link to the next ring and push it. 1.
int ring_step_output(const elem_visit* e, int answer, const pocket_element* c, int n,
                     const contour_pos* leave, const contour_pos* entry, const pocket_element* c2,
                     int m, int next, double x);

}  // namespace tarnwick
