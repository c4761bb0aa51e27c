// Cut layers: the contours of the area the tool cuts along each ring and island (an offset
// by the cutting radius), combined level by level so that material left between rings with a
// large step-over (or a small cutting diameter) gets tree nodes of its own.
#pragma once

#include "pocket/kernel/layer.h"

namespace tarnwick {

// More crossings than this between two cut contours fail the combination (error 3030).
inline constexpr int cut_crossings_max = 4999;
inline constexpr int cut_error_crossings = 3030;
// A fillet radius below this counts as none.
inline constexpr double cut_fillet_zero = 1e-4;

int cut_layers_open(int wanted);
void cut_layers_free();
int cut_layer_reset(const char* name);
void cut_mode_set(int mode);
// Offsets every entry of the source into the target by pocket_cut_ratio x length; the number
// appended, 0 when the cut layers are off, -1 on error.
int cut_offset_layer(const char* source, const char* target, double length);
int cut_offset_entry(const pocket_element* e, const layer_entry* header, const char* target,
                     double length, int sign);
int cut_piece_clear_of_start(const pocket_element* source, const pocket_element* piece, int n,
                             double distance);
int cut_contour_admissible(double distance, const pocket_element* e, int n);
// Combines the three cut layers and turns the admissible CUT_SPAN contours into tree nodes;
// 0 when off or nothing is left to do, 1 when done, -1 on an error.
int cut_layers_process();

// Combining steps. A contour whose ccw flag equals its left_side flag is same-sided (the tool
// side lies inside it), the others opposite-sided; cut_group holds the marks 0, -1 (delete)
// and +1 (carry over) while two layers are combined.
// Pairs crossing in two or more points become the loops of their boolean walk (inserted at
// the front); the final count, -1 on an error.
int cut_layer_self_merge(const char* name);
// 1 when a span contour and a back contour cross in two or more points or lie inside each
// other against their orientation flags; else 0, -1 on an error.
int cut_layers_conflict(const char* back, const char* span);
// The count of span after combining it with other (call mode 1 or 2); -1 on an error.
int cut_layers_combine(const char* span, const char* other, int call_mode);
// Appends the combination of A and B to the target; the number appended, -1 on an error.
int cut_pair_combine(const pocket_element* a, const layer_entry* ha, const pocket_element* b,
                     const layer_entry* hb, const char* target);
// Cuts the opposite-sided contours of other out of span (through layer SEC); with carry the
// same-sided contours of other move into span. The count of span, -1 on an error.
int cut_layers_section(const char* span, const char* other, int carry);
// Deletes the same-sided contours of the layer that cross or contain an opposite-sided back
// contour; 1 when one was deleted.
int cut_layer_remove_covered(const char* name, const char* back);

}  // namespace tarnwick
