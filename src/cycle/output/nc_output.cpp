// The NC output layer's parts, marks and points: modal move records on channels 31 and 32,
// the point buffer of spline and polyline output, auxiliary contours and points, link blocks
// that hold back a rapid.
#include "cycle/output/nc_output.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "curves/cspline.h"
#include "cycle/base/cycle.h"
#include "cycle/base/emit.h"
#include "cycle/base/mem.h"
#include "cycle/base/messages.h"
#include "cycle/base/numfmt.h"
#include "cycle/base/param_list.h"
#include "cycle/output/arcout.h"
#include "cycle/output/kvx_writer.h"
#include "cycle/output/nc_feed.h"
#include "cycle/output/pof_reader.h"
#include "geom/csys.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

// Turns tool positions, path parts and motion marks into records sent through the current cycle;
// the functions share one global state, reached through this accessor. A position enters at
// nc_point_output, which decides which axes to flag, sends a channel 31 record and then puts the
// point in the buffer or sends it on channel 32. nc_mode_literal_begin opens that buffer; a later
// rapid or nc_mode_literal_end writes it out. nc_output_run_start also clears the current cycle,
// so a cycle has to be set after it before anything is sent.
nc_state& st() { return g_nc_state; }

output_record modal_record(std::int32_t type, const vec3& p) {
    output_record r;
    // Zeroing the whole record leaves every axis flag at 0, so a caller sets flags just for the
    // axes it wants to give.
    std::memset(&r, 0, sizeof r);
    r.type = type;
    r.modal.x = p.x;
    r.modal.y = p.y;
    r.modal.z = p.z;
    return r;
}

// Writes the buffered points: up to two as single feed records, more as a spline or polyline.
void write_buffer(const point_collector* buffer) {
    // nc_flush_points reads the buffer from the state, not from this argument, so the argument
    // must be the state's own buffer.
    if (buffer->count <= 2) {
        (void)nc_flush_points();
    } else if (st().point_buffering == 2) {
        (void)point_collector_poly(buffer, st().buffer_feed);
    } else {
        (void)point_collector_spline(buffer, st().buffer_feed);
    }
}

void drop_buffer() {
    point_collector_free(st().point_buffer);
    // nc_point_output and nc_mode_literal_begin test this pointer for null, so it must not keep
    // the freed address.
    st().point_buffer = nullptr;
}

// Writes and replaces the buffer when it holds points and the move ends the run, else appends
// the point. True when the point went into the buffer.
bool buffer_point(const vec3& p, int mode) {
    nc_state& s = st();
    // An empty buffer takes even a rapid, which then becomes the first point of the run. Rapid A
    // followed by feeds B and C leaves three points; the next rapid D writes those three, and D
    // itself stays out of the new buffer.
    if ((mode == 0 || s.modal_state < 2) && s.point_buffer->count > 0) {
        write_buffer(s.point_buffer);
        drop_buffer();
        s.point_buffer = point_collector_new(nc_point_buffer_capacity);
        if (s.point_buffer == nullptr) (void)nc_message_code(nc_msg_buffer_create, nullptr);
        return false;
    }
    if (point_collector_add(s.point_buffer, p) < 0) {
        (void)nc_message_code(nc_msg_buffer_append, nullptr);
        // With the pointer null, later points go out directly until nc_mode_literal_begin makes
        // another buffer.
        drop_buffer();
        return false;
    }
    return true;
}

// Shared body of the marks: the emitter's result is dropped, so a mark returns 0 whether or not it
// was sent.
int mark(int (*emitter)(cycle_class*)) {
    if (st().cycle != nullptr) (void)emitter(st().cycle);
    return 0;
}

}  // namespace

int nc_reset() {
    nc_state& s = st();
    // The modal state survives the reset, so in state 2 the next point is compared with these
    // values to decide which axes are flagged.
    s.last_point = {nc_last_point_reset_xy, nc_last_point_reset_xy, nc_last_point_reset_z};
    s.last_move_mode = -1;
    s.move_count = 0;
    s.link_begun = 0;
    s.in_link_block = 0;
    s.pending = 0;
    s.feed_state = 0;
    s.start_macro_active = 0;
    s.link_macro_active = 0;
    s.macro_in_use = 0;
    s.pending_change = 0;
    s.reannounce = 0;
    s.fz_announced = 1;
    s.approach_feed = s.leave_feed = s.link_feed = 0.0;
    num_precision_set(num_precision_default);
    return 0;
}

void nc_output_run_start() {
    point_collector_free(st().point_buffer);
    // The assignment overwrites the buffer pointer, so the buffer has to be freed first.
    g_nc_state = nc_state{};
}

void cycle_output_run_start() {
    nc_output_run_start();
    arcout_run_start();
    kvx_writer_run_start();
    pof_reader_run_start();
}

// Points off suppresses the point records, but nc_point_output still advances the modal state, the
// last point and the buffer.
void nc_enable_points(int flag) { st().points_off = flag == 0 ? 1 : 0; }
void nc_set_z_offset(double offset) { st().z_offset = offset; }
// The unit scales the change thresholds and goes into a logarithm in nc_work_file_decimals, so it
// must stay finite and above 0.
void nc_set_length_unit(double unit) { st().length_unit = unit > 0.0 && std::isfinite(unit) ? unit : 1.0; }

double nc_length_unit() { return st().length_unit; }

int nc_work_file_decimals() {
    const double unit = st().length_unit;
    // For a unit of 0.03937 the negated logarithm is about 1.4, which rounds to 1 and gives 7
    // decimals. The clamp keeps the result between 0 and 15.
    return 6 + static_cast<int>(std::clamp(std::lround(-std::log10(unit)), -6L, 9L));
}

int nc_begin_part(int kind) {
    nc_state& s = st();
    switch (kind) {
        case nc_part_3d_path:
            if (s.cycle != nullptr) (void)job_context_begin(s.cycle, "3dPath", nullptr, "poly");
            return 0;
        case nc_part_link:
            // The flag is set when a link ends, not here, so a second begin before that end opens
            // the context again.
            if (s.link_begun != 0) return s.link_begun;
            if (s.cycle != nullptr) (void)job_context_begin(s.cycle, "link", nullptr, nullptr);
            return 0;
        case nc_part_link_block:
            s.in_link_block = 1;
            return 0;
        // An unknown kind gives a nonzero result: 130 returns 2, and 2 returns -126.
        default: return kind - nc_part_link_block;
    }
}

int nc_end_part(int kind) {
    nc_state& s = st();
    switch (kind) {
        case nc_part_3d_path:
            if (s.cycle != nullptr) (void)job_context_end(s.cycle, "3dPath", nullptr, "poly");
            return 0;
        case nc_part_link:
            if (s.link_begun != 0) return s.link_begun;
            if (s.cycle != nullptr) {
                (void)job_context_end(s.cycle, "link", nullptr, nullptr);
                // Set only when a context was really closed, so a link ended without a cycle does
                // not use up the one allowed per reset.
                s.link_begun = 1;
            }
            return 0;
        case nc_part_link_block:
            s.in_link_block = 0;
            return 0;
        default: return kind - nc_part_link_block;
    }
}

int nc_begin_rmat_part(const char* data) {
    if (st().cycle != nullptr) (void)job_context_begin(st().cycle, "rmat", data, "path");
    return 0;
}

int nc_end_rmat_part(const char* data) {
    if (st().cycle != nullptr) (void)job_context_end(st().cycle, "rmat", data, "path");
    return 0;
}

int nc_mark_rapid_up() { return mark(job_mark_rapid_up); }
int nc_mark_rapid_down() { return mark(job_mark_rapid_down); }
int nc_mark_rapid_xy() { return mark(job_mark_rapid_xy); }
int nc_mark_rapid_area() { return mark(job_mark_rapid_area); }
int nc_mark_approach() { return mark(job_mark_approach); }
int nc_mark_retract() { return mark(job_mark_retract); }
int nc_mark_smooth() { return mark(job_mark_smooth); }
int nc_mark_path() { return mark(job_mark_path); }
int nc_mark_infeed() { return mark(job_mark_infeed); }
int nc_mark_connection() { return mark(job_mark_connection); }

int nc_output_contour(const vec3* points, int count, const char* name, const char* comment,
                      const char* usage) {
    cycle_class* c = st().cycle;
    if (c == nullptr || points == nullptr || count <= 0) return 0;
    (void)aux_contour_begin(c, name, comment, usage);
    for (int i = 0; i < count; ++i) {
        // The mapping works in place, so it runs on a copy and the caller's points stay in frame
        // A.
        vec3 p = points[i];
        csys_a_to_b(&p);
        // The first point goes out twice, as the rapid and as the first feed: three points give
        // one rapid and three feeds.
        if (i == 0) (void)aux_rapid_xyz(c, p.x, p.y, p.z);
        (void)aux_feed_xyz(c, p.x, p.y, p.z);
    }
    (void)aux_contour_end(c);
    return 0;
}

int nc_output_point(vec3 point) {
    if (st().cycle == nullptr) return 0;
    csys_a_to_b(&point);
    (void)aux_point_mark(st().cycle, point.x, point.y, point.z);
    return 0;
}

// Unlike nc_output_point, this sends the point without mapping it to frame B.
int nc_output_marked_point(vec3 point, int marked) {
    nc_state& s = st();
    if (s.cycle == nullptr || s.points_off != 0) return 0;
    output_record r;
    std::memset(&r, 0, sizeof r);
    r.type = marked != 0 ? 3113 : 3103;
    r.move.x = point.x;
    r.move.y = point.y;
    r.move.z = point.z;
    (void)cycle_emit(s.cycle, 36, &r);
    return 0;
}

int nc_output_arc(const arc2& arc) {
    if (st().cycle == nullptr) return 0;
    (void)path_arc_xy(st().cycle, arc.direction > 0 ? 0 : 1, arc.end.x, arc.end.y, arc.centre.x,
                      arc.centre.y);
    return 0;
}

// The offset changes the caller's variable, so passing the same one again adds it again: with an
// offset of 2, a z of 10 becomes 12 and then 14.
int nc_point_output(vec3* point, int mode) {
    nc_state& s = st();
    if (s.cycle == nullptr || point == nullptr) return 0;
    // The earlier release adds no Z offset here.
    if (!earlier_release() && std::fabs(s.z_offset) >= nc_z_offset_min) point->z += s.z_offset;
    // The feed rate has to be announced before the point's own records, so that it applies to this
    // move.
    if (s.pending_change != 0) {
        (void)nc_use_feedrate(1);
        s.pending_change = 0;
    }
    // Restarting at state 0 makes the next two points give Z alone and then X and Y, whatever was
    // sent before.
    if (s.move_count == 0 && csys_axes_differ() != 0) s.modal_state = 0;

    output_record r = modal_record(mode == 1 ? 3114 : 3107, *point);
    auto& last = s.last_point;
    // State 0 flags Z only, state 1 flags X and Y only, and from state 2 on an axis is flagged
    // only when it has changed.
    switch (s.modal_state) {
        case 0:
            r.modal.z_given = 1;
            last[2] = point->z;
            break;
        case 1:
            r.modal.x_given = r.modal.y_given = 1;
            last[0] = point->x;
            last[1] = point->y;
            break;
        default:
            // The thresholds hold for millimetre-sized output; a job in metres would otherwise
            // leave out changes as large as its machining tolerance.
            if (std::fabs(point->x - last[0]) >= nc_xy_change_tol * s.length_unit) {
                r.modal.x_given = 1;
                // Stored only when flagged, so small steps add up instead of being lost: with unit
                // 1, x steps of 0.000004 stay unflagged twice and are flagged at 0.000012.
                last[0] = point->x;
            }
            if (std::fabs(point->y - last[1]) >= nc_xy_change_tol * s.length_unit) {
                r.modal.y_given = 1;
                last[1] = point->y;
            }
            if (std::fabs(point->z - last[2]) >= nc_z_change_tol * s.length_unit) {
                r.modal.z_given = 1;
                last[2] = point->z;
            }
            break;
    }
    if (s.points_off == 0) (void)cycle_emit(s.cycle, 31, &r);
    const bool buffered =
        s.point_buffering > 0 && s.point_buffer != nullptr && buffer_point(*point, mode);
    // A feed point that no buffer took (none was made, or it could not grow) goes out
    // directly, so that the output continues unbuffered.
    if (!buffered || mode == 0 || s.modal_state < 2) {
        // The same record is reused with its axis flags; only the type changes for channel 32.
        r.type = r.type == 3114 ? 4007 : 4016;
        if (s.points_off == 0) (void)cycle_emit(s.cycle, 32, &r);
    }
    // Raised last, because buffer_point and the channel 32 test above must both see the state this
    // point was made in.
    if (s.modal_state < 2) ++s.modal_state;
    return 0;
}

// The buffer keeps its points, so a second call would send them again; callers drop it afterwards.
int nc_flush_points() {
    nc_state& s = st();
    if (s.cycle == nullptr || s.point_buffer == nullptr) return 0;
    for (std::int32_t i = 0; i < s.point_buffer->count; ++i) {
        if (s.points_off != 0) continue;
        output_record r = modal_record(3114, s.point_buffer->points[i]);
        r.modal.x_given = r.modal.y_given = r.modal.z_given = 1;
        (void)cycle_emit(s.cycle, 32, &r);
    }
    return 0;
}

int nc_mode_literal_begin() {
    nc_state& s = st();
    if (s.cycle == nullptr || s.point_buffering <= 0) return 0;
    // A buffer left open by an earlier block keeps its points; it is written at the next end.
    if (s.point_buffer != nullptr) return 0;
    s.point_buffer = point_collector_new(nc_point_buffer_capacity);
    if (s.point_buffer == nullptr) (void)cycle_emit_error(s.cycle, "6000");
    return 0;
}

// The literal and standard texts enclose the points written here; an empty buffer still sends
// both, with nothing between them.
int nc_mode_literal_end() {
    nc_state& s = st();
    if (s.cycle == nullptr || s.point_buffering <= 0) return 0;
    (void)emit_text_pair(s.cycle, 0, 111, "NCmode", "literal");
    if (s.point_buffer != nullptr) {
        write_buffer(s.point_buffer);
        drop_buffer();
    }
    (void)emit_text_pair(s.cycle, 0, 111, "NCmode", "standard");
    return 0;
}

int nc_link_move() {
    nc_state& s = st();
    cycle_class* c = s.cycle;
    if (c == nullptr) return 0;
    if (s.pending != 0) {
        (void)job_context_begin(c, "link", nullptr, nullptr);
        // Cleared before the move goes out, so that nc_output_move does not find the same rapid
        // still held.
        s.pending = 0;
        // A local copy takes the Z offset that nc_point_output adds in place, leaving the stored
        // point unchanged.
        vec3 p{s.pending_point[0], s.pending_point[1], s.pending_point[2]};
        (void)nc_output_move(&p, 0);
        (void)job_context_end(c, "link", nullptr, nullptr);
    }
    // Without a positive job id no part end is sent, but the parts are still cleared below.
    if (const std::int32_t job = param_job_id(c->params); job > 0)
        (void)job_part_end(c, job, nullptr, nullptr);
    (void)job_clear_all(c);
    return 0;
}

}  // namespace tarnwick
