// The point sink record and its moves.
#include "paths/sink.h"

#include <cmath>

#include "cycle/output/nc_output.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

constinit point_sink g_sink{nullptr, nullptr, nullptr, 0, nullptr, nullptr, sink_start_position,
                            sink_nothing_sent};

// Coordinates compared one by one; NaN is never close to anything. The positions are output
// lengths: the tolerance holds for a millimetre-sized job and follows the run's length unit, so
// that a job in metres does not drop moves as long as its machining tolerance (a step back off
// the edge of a hole before the plunge beside it).
bool repeats_last(const vec3& p) {
    const vec3& l = g_sink.last_position;
    const double tol = sink_repeat_tol * nc_length_unit();
    return std::fabs(p.x - l.x) < tol && std::fabs(p.y - l.y) < tol && std::fabs(p.z - l.z) < tol;
}

bool nothing_sent() { return g_sink.last_flag == sink_nothing_sent; }

}  // namespace

sink_move_fn sink_callbacks_set(sink_move_fn move, sink_flush_fn flush_b, sink_flush_fn flush_a) {
    g_sink.move = move;
    g_sink.flush_b = flush_b;
    g_sink.flush_a = flush_a;
    return move;
}

void sink_callbacks_clear() {
    g_sink.move = nullptr;
    g_sink.flush_b = nullptr;
    g_sink.flush_a = nullptr;
}

void sink_events_set(int mask, sink_event_fn event_a, sink_event_fn event_b) {
    if (earlier_release()) return;  // no events there: the mask stays 0
    g_sink.event_mask = mask;
    g_sink.event_a = event_a;
    g_sink.event_b = event_b;
}

void sink_reset() {
    g_sink.last_position = sink_start_position;
    g_sink.last_flag = sink_nothing_sent;
}

const point_sink& sink_state() { return g_sink; }

int sink_move(const vec3* position, int flag) {
    if (flag >= 0 && g_sink.last_flag >= 0 && repeats_last(*position)) return 0;
    g_sink.last_position = *position;
    g_sink.last_flag = flag;
    if (g_sink.move != nullptr && g_sink.move(position, flag) < 0) return sink_move_failed;
    return 0;
}

int sink_is_near_last(const vec3* position, double distance, int test) {
    if (nothing_sent() || test == 0) return 0;
    return vec3_dist(&g_sink.last_position, position) < distance ? 1 : 0;
}

int sink_move_via_z(const vec3* target, double clearance_z, double gap, int direct) {
    if (direct == 0) {
        const vec3 last = g_sink.last_position;
        // Before the first move the last position is a placeholder far away: the tool would
        // be sent there. Start the connection at the clearance height above the target instead.
        if (!nothing_sent()) {
            const vec3 up{last.x, last.y, clearance_z};
            if (sink_move(&up, sink_flag_rapid) < 0) return sink_move_failed;
        }
        const vec3 across{target->x, target->y, clearance_z};
        if (sink_move(&across, sink_flag_rapid) < 0) return sink_move_failed;
        const vec3 down{target->x, target->y, std::fmin(target->z + gap, clearance_z)};
        if (sink_move(&down, sink_flag_rapid) < 0) return sink_move_failed;
    }
    return sink_move(target, sink_flag_cut) < 0 ? sink_move_failed : 0;
}

int sink_move_z(double z) {
    if (nothing_sent()) return 0;
    const vec3 p{g_sink.last_position.x, g_sink.last_position.y, z};
    return sink_move(&p, sink_flag_rapid) < 0 ? sink_z_move_failed : 0;
}

int sink_flush_a() { return g_sink.flush_a != nullptr ? g_sink.flush_a() : 0; }

int sink_flush_b() { return g_sink.flush_b != nullptr ? g_sink.flush_b() : 0; }

void sink_event_a(int event) {
    if ((event & g_sink.event_mask) != 0 && g_sink.event_a != nullptr)
        (void)g_sink.event_a(event, 0.0, 0.0);  // the event callbacks' results are not used
}

void sink_event_b(int event) {
    if ((event & g_sink.event_mask) != 0 && g_sink.event_b != nullptr)
        (void)g_sink.event_b(event, 0.0, 0.0);  // the event callbacks' results are not used
}

}  // namespace tarnwick
