// Cut layers: the contours of the area the tool cuts along each ring and island (an offset
// by the cutting radius), combined level by level so that material left between rings with a
// large step-over (or a small cutting diameter) gets tree nodes of its own.
#pragma once

#include "pocket/layer.h"

namespace tarnwick {

extern int cut_layers_on;
extern int cut_mode;  // 0 normal, 1 after a ring offset gave no piece, 2 end of level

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
// Turns the admissible CUT_SPAN contours into tree nodes; 0 when off or nothing to do.
int cut_layers_process();

}  // namespace tarnwick
