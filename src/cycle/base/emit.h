// Record emitters: each builds one or two output records of a fixed type and sends them with
// cycle_emit on the type's channel. Cycles and the NC output layer never fill records
// themselves. Texts are cut to the record's fields (names 255, texts 519 characters, job
// texts 254) and always terminated.
#pragma once

#include <cstdint>

#include "cycle/base/cycle_class.h"

namespace tarnwick {

inline constexpr std::size_t record_name_max = 255;
inline constexpr std::size_t record_text_max = 519;
inline constexpr std::size_t record_job_text_max = 254;

// Low-level family builders; each zero-fills the record first.
void record_text_pair(output_record* r, std::int32_t type, const char* name, const char* text);
void record_single_text(output_record* r, std::int32_t type, const char* text);
void record_job(output_record* r, std::int32_t type, std::int32_t number, std::int32_t kind,
                const char* name, const char* data, const char* usage);
int emit_text_pair(cycle_class* c, int channel, std::int32_t type, const char* name,
                   const char* text);

int cycle_emit_error(cycle_class* c, const char* text);
int cycle_emit_text(cycle_class* c, const char* text);

int path_contour_begin(cycle_class* c, const char* name, const char* comment, const char* usage);
int path_contour_end(cycle_class* c);
int path_rapid_xy(cycle_class* c, double x, double y);
int path_rapid_z(cycle_class* c, double z);
int path_feed_xy(cycle_class* c, double x, double y);
int path_feed_z(cycle_class* c, double z);
int path_feed_xyz(cycle_class* c, double x, double y, double z);
int path_arc_xy(cycle_class* c, std::int32_t direction, double x, double y, double cx, double cy);
int path_value(cycle_class* c, const char* name, const char* value);

int cycle_arg(cycle_class* c, const char* name, const char* value);
int cycle_arg_number(cycle_class* c, const char* name, double number);
int cycle_alias_def(cycle_class* c, const char* a, const char* b, const char* cc, const char* d);
int cycle_arg_tr_5x0(cycle_class* c);

int tool_text_line(cycle_class* c, const char* text);
int tool_value(cycle_class* c, const char* name, const char* value);
void tool_axis_emit(cycle_class* c, double x, double y, double z);
// The tool axis (x, y, z) of the tool frame expressed in the NC frame, sent as "toolAxis".
void tool_axis_in_frame(cycle_class* cycle, double x, double y, double z);
void nc_text(cycle_class* c, const char* text);
void cycle_comments_emit(cycle_class* c);
// Sends the entries of a literal block as "Gcode" arguments framed by "nctx"; returns their
// number.
int cycle_literal_block(cycle_class* c, const char* block_name);

int job_clear_all(cycle_class* c);
int job_mark_rapid_up(cycle_class* c);
int job_mark_rapid_down(cycle_class* c);
int job_mark_rapid_xy(cycle_class* c);
int job_mark_rapid_area(cycle_class* c);
int job_mark_approach(cycle_class* c);
int job_mark_retract(cycle_class* c);
int job_mark_smooth(cycle_class* c);
int job_mark_infeed(cycle_class* c);
int job_mark_path(cycle_class* c);
int job_mark_connection(cycle_class* c);
int job_part_begin(cycle_class* c, std::int32_t number, const char* data, const char* usage);
int job_part_end(cycle_class* c, std::int32_t number, const char* data, const char* usage);
int job_part_clear(cycle_class* c, std::int32_t number);
int job_context_begin(cycle_class* c, const char* name, const char* data, const char* usage);
int job_context_end(cycle_class* c, const char* name, const char* data, const char* usage);

int aux_contour_begin(cycle_class* c, const char* name, const char* comment, const char* usage);
int aux_contour_end(cycle_class* c);
int aux_rapid_xyz(cycle_class* c, double x, double y, double z);
int aux_feed_xyz(cycle_class* c, double x, double y, double z);
int aux_point_mark(cycle_class* c, double x, double y, double z);

}  // namespace tarnwick
