// The set-up half of Z-level roughing: the module-wide roughing state (model copy, plunge
// point and node, the lists the control hands over for release), the plunge grid layout and
// plunge node search, the seed order, the model loading with a boundary face filter, the drop
// test of a level position and the release of everything at the end of a run.
#pragma once

#include <cstdint>

#include "contact/dropnet.h"
#include "contact/levelmask.h"
#include "geom/model.h"
#include "geom/types.h"
#include "zlevel/exchange/zlevel_state.h"

namespace tarnwick {

// The roughing state of the run, and its stock model.
[[nodiscard]] zrough_state* zrough_state_get();
[[nodiscard]] model* zrough_get_model();

struct zfin_settings;
struct kont2d_contour;
struct boundary_rec;
struct point_list;
struct counted_array;
struct zlevels;
struct link_params;

inline constexpr const char* zrough_source = "Zrupctl";
inline constexpr std::int32_t zrough_list_capacity = 1000;
inline constexpr std::int32_t zrough_search_capacity = 100;
inline constexpr double zrough_grid_inset = 0.025;
inline constexpr double zrough_grid_min = 1e-5;
inline constexpr double zrough_grid_round = 0.1;
inline constexpr std::int32_t zrough_grid_extra = 3;
inline constexpr double zrough_search_band = 0.1;
inline constexpr double zrough_below_allowance = -0.01;
inline constexpr double zrough_below_tol = 0.01;
inline constexpr double zrough_below_drop = 10.0;
inline constexpr double zrough_limit_off = 99990.0;
inline constexpr int zrough_err_no_node = -28;

// Copies the model record and its tool shape into the roughing state (the geometry stays the
// caller's).
void zrough_set_model(const model* m);
int zrough_alloc_lists();
void zrough_free_lists();
int zrough_grid_layout(const zfin_settings* settings, const kont2d_contour* boundary, double origin[2],
                       std::int32_t* rows, std::int32_t* columns, double* row_spacing, double* column_spacing);
int zrough_find_plunge_point(const fDropNet* grid, zrough_plunge_node* node, pt2* plunge, double x, double y,
                             const boundary_rec* boundary);
int zrough_plunge_grid_search(const fDropNet* grid, pt2 target, const seg2* segments, std::int32_t count,
                              vec3* out);
[[nodiscard]] int zrough_cmp_z(const void* a, const void* b);
int zrough_seeds_sort(seedlist* seeds);
int zrough_load_model(model* m, const char* file, const kont2d_contour* boundaries, double margin);
[[nodiscard]] int zrough_face_filter(int count, const double* x, const double* y, const double* z);
// 1 the tool at the point's XY rests more than 0.01 above it; 0 not (also without a model
// copy); -1 contact failure.
[[nodiscard]] int zrough_point_below_model(const vec3* point);
int zlevels_add_from_dropnet(zlevels* list, const DropNet* net, double offset);
// Releases m (when given) and the roughing state's lists, grid, stock and holder data; the
// caller releases the holder-collision store first (holdercoll_release).
void zrough_free(model* m);

// End-as-plunge: makes the plunge point at the last position's height the job's end point
// when the move there is free (0); -3 when it collides. Nothing to do without a last position.
inline constexpr double zrough_end_tol_factor = 10.0;
inline constexpr int zrough_end_collides = -3;
int zrough_end_at_plunge_point(const link_params* lp, const model* m);

}  // namespace tarnwick
