// The boundary loop of a rest run and the services it calls: the model preparation, the work
// boundary file of each outer boundary, and the later stages of a boundary (detection, section
// curves, curve generation).
#pragma once

#include <cstdio>

#include "geom/boundary_rec.h"
#include "geom/link_params.h"
#include "geom/model.h"

namespace tarnwick {

inline constexpr int rest_msg_start_pencil = 1010;
inline constexpr int rest_msg_start_rest = 1011;
inline constexpr int rest_msg_no_boundary = 1015;
inline constexpr int rest_msg_grid = 305;
inline constexpr int rest_msg_safety_plane = 316;
// A model that cannot be loaded: its file could not be found or read (1127, with the name),
// its data could not be read (1107), or memory ran out (2001).
inline constexpr int rest_msg_model_bad = 1107;
inline constexpr const char* rest_msg_model_bad_text = "* Fehler beim Lesen der Geometrien";
inline constexpr int rest_msg_no_memory = 2001;
inline constexpr const char* rest_msg_no_memory_text = "* Kein Speicher frei";
inline constexpr const char* rest_bnd_work_name = "tmp.bnd";

// The body of a run once the set-up is done: the result of the last pass that ran, -1 when
// the model cannot be prepared.
[[nodiscard]] int rest_cycle_main();
// Loads *APPROX into the model and builds its facet grid with the margin added to the tool
// radius: the grid result (>= 0), the loader's negative result, or -1 for a failed grid. A
// failed load is reported with the model's name (1127), as unreadable data (1107) or as no
// memory (2001).
[[nodiscard]] int rest_prepare_model(model* m, double margin);
// 0 for a null boundary or one without segments, -1 when the file cannot be written, 1 done.
[[nodiscard]] int bnd_write_with_islands(const boundary_rec* b, const char* path);
// One "**BND 1" block of the boundary's contour; 1.
int bnd_write_one(std::FILE* file, const boundary_rec* b);

// Later stages of a boundary, built elsewhere.
[[nodiscard]] int rest_generate_curves(model* m, link_params* lp);

}  // namespace tarnwick
