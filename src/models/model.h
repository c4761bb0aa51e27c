// Life of machining models and their parts: cloning (a clone shares the geometry of its
// source), freeing, the emptiness test, and the parts built from binary triangle files and from
// other models. The records are in geom/model.h; loading is model_load.h, grids model_grid.h,
// cutter changes tool_shape.h.
#pragma once

#include <cstdint>

#include "cycle/base/owner.h"
#include "geom/model.h"

namespace tarnwick {

// A copy of the record with its own copy of the cutter shape and of every part record; the
// geometry stays shared with the source, which must outlive the clone. Null when memory runs
// out (nothing is left allocated).
[[nodiscard]] model* model_clone(const model* m);
// Releases what model_clone made, none of the shared geometry.
void model_clone_free(model* clone);
using model_clone_owner = owner<model, model_clone_free>;

// Releases the part records of the list (not their geometry) and clears parts.
void model_parts_free(model* m);
// Releases the model's geometry, item boxes and grid (and, while the classification switch is
// on, the diagonal boxes of model_load.h), and every part with its geometry and grid. The
// record and its tool stay.
void model_free(model* m);
// 1 when neither the model nor any part holds geometry (each judged by its own kind), else 0.
[[nodiscard]] int model_is_empty(const model* m);

// A part of the kind (4: room for capacity facets, others: a triangle list of that capacity)
// with capacity item boxes, the model's cutter shape passed through shape_apply_allowance,
// not linked into the model; null when memory runs out.
[[nodiscard]] model_part* model_part_new(const model* m, double allowance, int tip_flag,
                                         std::int32_t kind, std::int32_t marked,
                                         std::int32_t capacity);
// Releases a part with its geometry, item boxes and grid (not the parts after it).
void model_part_free(model_part* part);
using model_part_owner = owner<model_part, model_part_free>;
// Hangs the part (and what follows it) after the last part of the model.
void model_part_append(model* m, model_part* part);

// A part from a binary triangle file of either form, appended to the model's part list: 1;
// -2 no path, unreadable version or file; -4 bad version, header, count or record; -1 no
// memory or grid; -3 a kind other than 3 and 4. The part list is unchanged on failure.
int model_part_from_file(model* m, const char* path, double allowance, int tip_flag,
                         std::int32_t kind, std::int32_t marked);
// Kind 4: the records with their flags, transformed into the computation frame, sorted
// highest top first, with item boxes and a grid of about 30 cells.
int model_part_from_file4(model* m, const char* path, double allowance, int tip_flag,
                          std::int32_t marked);
// Kind 3: two triangles per record, corners (1, 2, 3) and (1, 3, 4).
int model_part_from_file3(model* m, const char* path, double allowance, int tip_flag,
                          std::int32_t marked);

// Appends to dst a part holding a copy of src's facets (4) or triangles (3), with src's
// cutter shape unchanged and marked 0: 1, -1 no memory, -2 src has no such geometry.
int model_copy_parts4(model* dst, const model* src);
int model_copy_parts3(model* dst, const model* src);
// Moves src's parts (given the allowance and marked) to the end of dst's list, then adds
// src's own geometry as one more marked part when both models are of the same kind; 0.
int model_append_parts(model* dst, model* src, int tip_flag, double allowance);

}  // namespace tarnwick
