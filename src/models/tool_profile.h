// Tool, holder and head profiles: the half-section of a body of revolution about the tool axis
// as a chain of (radius, height) segments, each with a type code. The holder collision data
// builds them from the holder_geom sections or reads them from a contour of a KVX file, puts
// the shank in front of the holder, widens them with the segment-chain offset, shifts them
// along the axis and turns them into meshes of revolution. Also the reader of KVX contours
// ("Contour" objects with "L" and "A" elements) that the profile reader stands on, with its
// module-wide contour frame.
#pragma once

#include <cstdint>

#include "cycle/base/owner.h"
#include "geom/holder_geom.h"
#include "geom/types.h"

namespace tarnwick {

struct profile_curve;
struct pt3_list;

inline constexpr std::int16_t tool_profile_type_holder = 1;  // holder and shank parts
inline constexpr std::int16_t tool_profile_type_head = 2;
inline constexpr std::int16_t tool_profile_type_tool = 3;    // cutter and tool parts

// A new profile has room for at least this many segments; the sections get 20.
inline constexpr std::int32_t tool_profile_min_capacity = 3;
inline constexpr std::int32_t tool_profile_section_capacity = 20;
// Segments shorter than this in both x and y are passed over; also the zero tests of the
// sections and of the largest angle.
inline constexpr double tool_profile_tiny = 1e-5;
// The offset chain gets room for count + this many segments (at least 2 count + 1).
inline constexpr std::int32_t tool_profile_offset_extra = 15;
// Joining a section in front of a profile grows its arrays by the new count + this.
inline constexpr std::int32_t tool_profile_join_extra = 10;
// Corner tolerance of the segment-chain offset while a profile is offset, and afterwards.
inline constexpr double tool_profile_offset_corner_tol = 1.02;
inline constexpr double tool_profile_corner_tol_after = 0.02;

// Contour reader: points of one contour at creation, the smallest arc radius, the smallest
// arc step and the end margin of an arc's sweep.
inline constexpr std::int32_t contour_points_capacity = 1000;
inline constexpr double contour_arc_min_radius = 0.0001;
inline constexpr double contour_arc_min_step = 0.001;
inline constexpr double contour_arc_end_margin = 0.0001;

struct tool_profile {
    std::int32_t count;
    std::int32_t capacity;  // room in both arrays, at least 3
    double xmin, ymin, xmax, ymax;  // box of the segment end points
    seg2* segments;  // x the distance from the axis, y the height above the tool tip
    std::int16_t* types;
};

// Null when memory runs out; the box starts at (largest double, its negative).
[[nodiscard]] tool_profile* tool_profile_new(std::int32_t capacity);
void tool_profile_free(tool_profile* profile);
// The exchange contours' frame (Cs_o, Cs_x, Cs_y, Cs_z) back to the identity (a run's start).
void tool_profile_run_start();
using tool_profile_owner = owner<tool_profile, tool_profile_free>;

// 1 (also when a tiny segment is passed over), -1 for a null profile or no memory. A full
// profile grows to floor(capacity x 1.5).
int tool_profile_add(tool_profile* profile, const seg2& segment, std::int16_t type);
// Offsets the chain by |d| to the right (d >= 0) or the left (d < 0): 1, 0 for a null or
// empty profile, -1 when the offset gives nothing (the profile is then unchanged, apart from
// the clean-ups the offset makes in place).
int tool_profile_offset(tool_profile* profile, double d);
void tool_profile_shift_z(tool_profile* profile, double dz);
// Largest angle between the tool axis and the line from the tip to a segment end point.
[[nodiscard]] double tool_profile_max_angle(const tool_profile* profile);

// Sections of holder_geom, new profiles of capacity 20; null when memory runs out.
[[nodiscard]] tool_profile* tool_profile_section1(const holder_geom& g);
[[nodiscard]] tool_profile* tool_profile_section2(const holder_geom& g);
[[nodiscard]] tool_profile* tool_profile_offset_section(const holder_geom& g, double v);
[[nodiscard]] tool_profile* tool_profile_cone(const holder_geom& g, double v);
// The cutter and shaft section in front of the profile (or alone when profile is null); the
// profile it returns, null when memory runs out (a given profile then stays as it was).
[[nodiscard]] tool_profile* tool_profile_of_cutter(tool_profile* profile, const holder_geom& g,
                                                   double diameter);
// The shank from the reach length up to the holder in front of the holder profile.
[[nodiscard]] tool_profile* tool_profile_add_shank(tool_profile* holder, const holder_geom& g,
                                                   double diameter, int tapered);

// The named contour of a KVX file as a profile of the type, starting at the base height;
// null when the file, the contour or its points are missing.
[[nodiscard]] tool_profile* tool_profile_read(const char* path, const char* name, double tolerance,
                                              double base, std::int16_t type);

// One 'p' curve per "Contour" object, chained in file order; null when the file cannot be
// opened. Points are in the contour frame; the surface is the curve's offset_start and
// surface - depth its offset_end.
[[nodiscard]] profile_curve* exchange_contour_read(const char* path, double tolerance);
// Raises each point's x and y to at least the previous point's: 1 when a value changed.
int pcurve_make_monotone(profile_curve* curve);
// 1, or 0 when an append fails.
int contour_add_line(const vec3& start, const vec3& end, pt3_list* list);
int contour_add_arc(double tolerance, pt2 start, pt2 end, double z, pt2 centre, char orientation,
                    pt3_list* list);
[[nodiscard]] profile_curve* contour_to_pcurve(double surface, double depth, const pt3_list* points);
// Three numbers separated by two commas (the commas are overwritten): 1, or -1.
int parse_xyz_commas(char* text, vec3* out);

}  // namespace tarnwick
