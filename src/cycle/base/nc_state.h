// The module-global state of the NC output layer: the current output cycle, the modal point
// output, the point buffer and the feed-rate state. It lives at the bottom of the library
// because numbered messages and the spline writers leave through the current output cycle;
// the operations on it sit with the cycle stages (cycle/nc_output.h, cycle/nc_feed.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "cycle/base/cycle_class.h"

namespace tarnwick {

struct point_collector;

inline constexpr std::size_t nc_spindle_text_size = 24;

// Values that nc_reset gives the last point: far away from any real position, so that the
// first move after a reset flags every axis once the modal state is 2.
inline constexpr double nc_last_point_reset_xy = 9876543.0;
inline constexpr double nc_last_point_reset_z = -9876543.0;

struct nc_state {
    // The cycle that receives every record of the layer and every numbered message; not
    // reset.
    cycle_class* cycle = nullptr;
    std::int32_t points_off = 0;       // 1 suppresses point records on 31, 32, 36; not reset
    std::int32_t point_buffering = 0;  // 0 off, 1 spline, 2 polyline; not reset
    point_collector* point_buffer = nullptr;
    double buffer_feed = 2000.0;
    std::array<double, 3> last_point{nc_last_point_reset_xy, nc_last_point_reset_xy,
                                     nc_last_point_reset_z};
    std::int32_t modal_state = 0;  // 0, 1 or 2 positioning steps done; not reset
    std::int32_t last_move_mode = -1;
    std::int32_t move_count = 0;
    double z_offset = 0.0;
    // Output lengths per unit of a millimetre-sized job (0.001 for a job in metres, 1000 in
    // micrometres): the modal change thresholds are taken times this. 1 unless a rest run sets it
    // for its duration.
    double length_unit = 1.0;
    std::int32_t link_begun = 0;
    std::int32_t in_link_block = 0;
    std::array<double, 3> pending_point{};
    std::int32_t pending = 0;

    // Feed rates.
    double normal_feed = 0.0;
    double reduced_feed = 0.0;
    double current_feed = 0.0;
    std::int32_t feed_state = 0;  // 0 normal, 1 reduced, 2 plunge (FZ)
    std::int32_t alias_index = 0;
    std::int32_t fz_announced = 0;
    std::int32_t reannounce = 0;
    std::int32_t start_macro_active = 0;
    std::int32_t link_macro_active = 0;
    std::int32_t macro_in_use = 0;
    std::int32_t pending_change = 0;
    // Tool number of a pending tool change, above 0 while one is due; the facet link moves
    // send it with nc_tool_change and set it to -1.
    std::int32_t pending_tool = 0;
    std::int32_t reduced_selected = 0;
    std::int32_t reduced_now = 0;
    double approach_feed = 0.0;
    double leave_feed = 0.0;
    double link_feed = 0.0;
    double plunge_cosine = 0.99999;
    std::int32_t feed_stack_mode = 0;  // 0 off, 1 push the given value, 2 the current one
    std::array<char, nc_spindle_text_size> spindle_direction{"clockwise"};
};

extern nc_state g_nc_state;

// The cycle that receives every record of the NC output layer and every numbered message;
// null until set, and again at the start of a run (nc_output_run_start).
void nc_set_context(cycle_class* cycle);
[[nodiscard]] cycle_class* nc_context();
// Point buffering of feed points: 0 off, 1 written as a spline, 2 as a polyline (values above
// 0 switch it on).
void nc_set_point_buffering(int mode);
[[nodiscard]] int nc_point_buffering();
// An NC text line (record 4101 on channel 32) on the current output cycle; 0.
int nc_text_line(const char* text);

// clearancePlane - retractPlane as the last 3D parameter stage recorded it; the feed block
// writes the clearance plane with it.
[[nodiscard]] double clearance_plane_offset();
void clearance_plane_offset_set(double offset);

}  // namespace tarnwick
