// The named layer store of the pocket kernel: fourteen named layers of line/arc contours, each
// contour a layer_entry header that owns its element array; the three static work arrays the
// kernel copies contours into; the visit stack of the tree traversals; and the computation
// scale with its scaling operations. Everything here is process-wide state.
#pragma once

#include <cstdint>

#include "pocket/kernel/elem.h"

namespace tarnwick {

inline constexpr int layer_slots = 14;
inline constexpr int layer_entries_max = 12000;
inline constexpr int pocket_work_max = 50000;
inline constexpr int elem_stack_max = 1000;
// Error code for a contour longer than the work arrays: more than 50,000 elements (its
// message is "1500").
inline constexpr int pocket_error_contour_too_long = 3029;

struct layer_entry {
    std::uint8_t ccw;
    std::uint8_t left_side;
    std::int16_t group;
    std::int32_t count;
    pocket_element* elems;  // owned by the entry while it is in a layer
    double z_top;
    double z_bottom;
    std::int16_t link;
    std::int16_t stock;
    double allowance;
    std::int16_t pocket_mark;
    std::int16_t cut_group;
};

[[nodiscard]] int layer_index(const char* name);
int layer_open(const char* name);
// Frees the layer and opens it empty (layer_open keeps the element arrays of an open layer).
int layer_fresh(const char* name);
int layer_free(const char* name);
int layer_clear(const char* name);
[[nodiscard]] int layer_count(const char* name);
// The elements go to elems (room for the entry's count, at most pocket_work_max), the header
// to header; either may be null. Position, or -1.
int layer_get(const char* name, pocket_element* elems, layer_entry* header, int pos);
int layer_get_header(const char* name, layer_entry* header, int pos);
int layer_set_header(const char* name, const layer_entry* header, int pos);
int layer_set_id(const char* name, int value, int pos);
[[nodiscard]] int layer_max_id(const char* name);
// Copies header->count elements; 1, or 0 (refused, layer unchanged).
int layer_insert(const char* name, const pocket_element* elems, const layer_entry* header, int pos);
int layer_replace(const char* name, const pocket_element* elems, const layer_entry* header,
                  int pos);
int layer_delete(const char* name, int pos);

// A visit record of the tree traversals: cut the ring of node from position from to position
// to (equal positions: the whole ring, starting and ending there).
struct elem_visit {
    std::int32_t node;
    contour_pos from;
    contour_pos to;
};

int elem_stack_push(const elem_visit* rec);
int elem_stack_pop(elem_visit* out);
int elem_stack_top(elem_visit* out);
// The record depth places below the top (0 the top); 1, or 0 outside the stack.
int elem_stack_at(int depth, elem_visit* out);
// Empties the stack (top index -1), as the traversals do before they start.
void elem_stack_reset();
[[nodiscard]] int elem_stack_size();

void pocket_scale_choose();
void pocket_scale_reset();
[[nodiscard]] double scale_up_value(double v);
[[nodiscard]] double scale_down_value(double v);
void elem_scale_up(pocket_element* e);
void elem_scale_down(pocket_element* e);
void contour_scale_up(pocket_element* e, int n);
void contour_scale_down(pocket_element* e, int n);
int layer_scale_up(const char* name);

// Every named layer freed.
void layer_free_all();

}  // namespace tarnwick
