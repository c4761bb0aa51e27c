// The POF reader: reads a POF tool path file (the result of an in-process sub-cycle) through
// the text input stream, maps its error lines through the cycle error table, turns its contour
// lines into chains of points with bulges and hands them to the ten callbacks of the current
// hook set. It also writes "tmp.dxf", an empty DXF entity section.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geom/types.h"

namespace tarnwick {

// Hook slots 0 to 9, in slot order.
using pof_planar_begin_fn = int (*)(const char* layer, int colour, vec3 start);      // 0
using pof_spatial_begin_fn = int (*)(const char* layer, int colour);                 // 1
using pof_chain_end_fn = int (*)();                                                  // 2
using pof_planar_point_fn = int (*)(const char* layer, int colour, vec3 p, double bulge);  // 3
using pof_spatial_point_fn = int (*)(const char* layer, int colour, vec3 p);          // 4
using pof_text_fn = int (*)(const char* value);                                      // 5, 6
using pof_flag_fn = int (*)(int is_start);                                           // 7, 9
using pof_end_fn = int (*)();                                                        // 8

struct pof_reader_hooks {
    pof_planar_begin_fn planar_begin;
    pof_spatial_begin_fn spatial_begin;
    pof_chain_end_fn chain_end;
    pof_planar_point_fn planar_point;
    pof_spatial_point_fn spatial_point;
    pof_text_fn on_start;
    pof_text_fn on_full;
    pof_flag_fn on_pocket;
    pof_end_fn on_end;
    pof_flag_fn on_infeed;
};

using pof_layer_fn = int (*)(const char* text, std::intptr_t user);
struct pof_reader_row {
    std::uint32_t channel;
    pof_layer_fn handler;
};
inline constexpr std::uint32_t pof_reader_table_end = 999;
inline constexpr std::size_t pof_reader_table_rows = 7;
extern const pof_reader_row pof_reader_table[pof_reader_table_rows];

inline constexpr int pof_line_capacity = 512;
inline constexpr int pof_msg_missing_file = 1701;
inline constexpr int pof_msg_bad_line = 1702;
inline constexpr const char* pof_dxf_file = "tmp.dxf";
inline constexpr const char* pof_dxf_head = "0\nSECTION\n2\nENTITIES\n0\n";
inline constexpr const char* pof_dxf_tail = "ENDSEC\n0\nEOF\n";
inline constexpr const char* pof_layer34_name = "VARN_GX";
inline constexpr int pof_colour_rapid = 1;
inline constexpr int pof_colour_move = 2;
inline constexpr int pof_colour_layer34 = 3;
// Arcs broken into points: this many points from start to end, the start included.
inline constexpr int pof_arc_point_count = 25;
// A start this close to the centre (in x and in y) gives no arc.
inline constexpr double pof_centre_tol = 0.00001;
// Bulges smaller than this are straight moves when arcs are broken into points.
inline constexpr double pof_bulge_zero = 1e-12;

// Reads the file through the current hook set; 0, or -1 when the file does not exist or an
// error line mapped to a negative result.
int pof_to_dxf(const char* path);

// Sets all ten slots to null; returns the set.
pof_reader_hooks* pof_callbacks_clear(pof_reader_hooks* hooks);
// Saves the current set and makes a copy of the given one current (null: nothing happens).
void pof_callbacks_install(const pof_reader_hooks* hooks);
// Makes the saved set current again.
void pof_callbacks_restore();
// No hooks installed or saved and the reader state cleared, as at load.
void pof_reader_run_start();
// The current set.
[[nodiscard]] const pof_reader_hooks& pof_callbacks_current();
void pof_reader_on_pocket_set(pof_flag_fn fn);
void pof_reader_on_pocket_clear();
void pof_reader_on_end_set(pof_end_fn fn);
void pof_reader_on_end_clear();

// The layer handlers of the reader table.
int pof_read_job(const char* text, std::intptr_t user);
int pof_read_args(const char* text, std::intptr_t user);
int pof_line_parse(const char* text, std::intptr_t user);
int pof_read_layer34(const char* text, std::intptr_t user);
int pof_ignore_line(const char* text, std::intptr_t user);

// Bulge (tangent of a quarter of the swept angle, positive counter-clockwise) of the arc
// from start to end about the centre in the direction (+1 counter-clockwise, -1 clockwise,
// 0 the shorter way); 0 when the start lies on the centre.
[[nodiscard]] double pof_bulge(vec3 start, vec3 centre, vec3 end, int direction);
// The 25 points of the arc from start to end with the bulge, z linear from start to end; the
// first is the start, the last the end. With a bulge below pof_bulge_zero in magnitude the
// move is straight: all points but the first are the end. Returns the point count.
int pof_arc_points_z(vec3 start, vec3 end, double bulge, vec3 (&points)[pof_arc_point_count]);

}  // namespace tarnwick
