// The pencil cut control: the closed tool-centre contours of a tool inside a boundary, level by
// level. zcut_control prepares one job (boundary contour with its triangulation, a copy of the
// model near the boundary, the triangle sorting, the drop-height grid and its level mask),
// zcut_finish computes the contours of one level with retries at slightly moved heights, and
// zcut_free releases the job. The rest cycle's steep sections and the slope mode use it.
#pragma once

#include <climits>
#include <cstdint>

#include "geom/level_mask.h"
#include "models/trisort.h"
#include "zlevel/rough/arczpath.h"

namespace tarnwick {

struct kont2d_contour;
struct pkont3d;
struct int_list;
struct model;
struct DropNet;

struct zcut_job {
    kont2d_contour* boundary;  // the job's boundary contour with its triangulation
    trilist* tris;             // the model copy's triangles
    std::int32_t tri_count;
    tri_selection selection;
    arczpath_context context;  // the closed-path work data of the level
    pkont3d* contour;          // the level's paths (capacity 1000)
    int_list* starts;          // path starts (capacity 10)
    pkont3d* work;             // closing work profile (capacity 100)
    levelmask* mask;
    std::int32_t start_count;  // start values from the triangle sorting: its entry count and
    double start_zmin;         // the height range of its triangles
    double start_zmax;
    std::int32_t level_count;
    double level;  // the height the level was last computed at
};

// State of one level's retries: closed-path result a, second result b, height, step.
struct zcut_retry_state {
    int a;
    int b;
    double height;
    double step;
    std::int32_t strategy;
};

inline constexpr const char* zcut_source = "Zcutctl";
inline constexpr double zcut_margin_factor = 3.111;
inline constexpr int zcut_orientation = 1;
inline constexpr std::int32_t zcut_contour_capacity = 1000;
inline constexpr std::int32_t zcut_starts_capacity = 10;
inline constexpr std::int32_t zcut_work_capacity = 100;
inline constexpr double zcut_grid_min = 0.00001;
inline constexpr double zcut_grid_inset = 0.025;
inline constexpr double zcut_grid_round = 0.1;
inline constexpr std::int32_t zcut_grid_extra = 3;
inline constexpr double zcut_drop_extra = 0.1;
// An unset contact window of the model copy (top not above bottom) is opened from the part's
// lowest point to this much above its top plus the grid tool's radius.
inline constexpr double zcut_window_margin = 1.0;
inline constexpr int zcut_max_retries = 14;
inline constexpr double zcut_retry_step = 0.001;
inline constexpr int zcut_try_again = INT_MIN;
inline constexpr int zcut_given_up = -1000;

// Codes and messages.
inline constexpr int zcut_err_boundary = -3;
inline constexpr int zcut_err_check = -34;
inline constexpr int zcut_err_triangulation = -35;
inline constexpr int zcut_err_dropnet = -32;
inline constexpr int zcut_err_heights = -33;
inline constexpr int zcut_err_rough = -43;
inline constexpr int zcut_msg_class = 9;
inline constexpr int zcut_msg_boundary = 705;
inline constexpr const char* zcut_text_boundary = "* Boundary corrupt";
inline constexpr const char* zcut_text_reading = "* Error reading boundary";
inline constexpr int zcut_msg_list = 305;
inline constexpr const char* zcut_text_list = "* Fehler: Optimierungsliste kann nicht generiert werden";
inline constexpr int zcut_msg_dropnet = 1184;
inline constexpr const char* zcut_text_dropnet = "* Fehler: DropNet kann nicht generiert werden";
inline constexpr int zcut_msg_heights = 2000;
inline constexpr const char* zcut_text_heights = "* Fehler bei Berechnen der Bohrpunkte";
inline constexpr int zcut_msg_break = 3002;
inline constexpr const char* zcut_text_break = "* User-Break";
inline constexpr int zcut_msg_finish = 2006;
inline constexpr const char* zcut_text_finish = "* Cannot calculate finishpath ";
inline constexpr int zcut_msg_rough = 3507;
inline constexpr const char* zcut_text_rough = "* Cannot calculate roughingpath completely";

int zcut_control(zcut_job* job, model* copy, const model* m);
int zcut_finish(zcut_job* job, model* copy, double z);
void zcut_free(zcut_job* job, model* copy);
int zcut_grid_size(double step, double factor, std::int32_t* rows, std::int32_t* columns, double* y_step,
                   double* x_step, double origin[2], const kont2d_contour* contour);
int zcut_retry(zcut_retry_state* state);

// The drop-height grid of the current job (null between jobs).
[[nodiscard]] const DropNet* zcut_dropnet();
// Retries since the last success, the accumulated height offset and the alternation counter.
[[nodiscard]] int zcut_retry_count();
[[nodiscard]] double zcut_retry_offset();
[[nodiscard]] long long zcut_alternation();

}  // namespace tarnwick
