// A generated zoo of small parts for whole-job tests: plates with bosses (vertical, leaning out,
// drafted, twisted), pockets (sharp, filleted, drafted, and a filleted one turned and tipped so
// that its floor slopes and a wall overhangs), a ring round a through-hole, ribs, a slot
// narrower than the tool, a cap that overhangs, a pin that flares out, terraces of uneven
// heights turned off the axes, a plate with a hole drilled through it at 30 degrees, walls
// thinner than the tool (upright, leaning, curved in plan), a countersink with a sharp point
// beside a cone boss, a sphere sunk into a disc (an open model that overhangs all round), an
// open noisy scan-like surface with holes, an open terrain and an open noisy saddle with a hole,
// both far from the origin.
// Each is drawn in millimetres and can be made at any unit scale (1e-3 for metres, 1/25.4 for
// inches, 1e3) and moved; the solid parts come closed (watertight, faces outward) or open (only
// the faces a tool machines: no bottom and no outer sides). Coordinates are rounded to the 15
// significant digits of the STL text (whose lines stay under 80 characters), so that the
// triangles in memory are those the module reads. Every model names a cutter radius, a
// reference tool radius for rest jobs and a machining tolerance in its own units, and stays at a
// few thousand triangles at most.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "testkit/model_files.h"

namespace testkit {

// Scales of the usual units, in model units per millimetre.
inline constexpr double zoo_metre = 1e-3;
inline constexpr double zoo_millimetre = 1.0;
inline constexpr double zoo_micrometre = 1e3;
inline constexpr double zoo_inch = 1.0 / 25.4;
inline constexpr double zoo_scales[] = {zoo_metre, zoo_millimetre, zoo_micrometre, zoo_inch};

struct zoo_model {
    std::string name;     // e.g. "boss_lean"
    double scale = 1.0;   // model units per millimetre
    xyz offset{};         // added after scaling (a terrain's own offset included)
    bool closed = false;  // watertight with outward faces
    // Suggested job settings in model units: cutter radius, reference tool radius, machining
    // tolerance.
    double tool_radius = 0.0;
    double reference_radius = 0.0;
    double tolerance = 0.0;
    std::vector<stl_facet> facets;  // normals from the winding

    // ASCII STL ("%.15g" vertices, lines under 80 characters).
    [[nodiscard]] std::string stl_text() const;
    // "NAME[_open]_sSCALE.stl", unique per variant.
    [[nodiscard]] std::string file_name() const;
};

// The names of every model, the open ones (which have no closed form) last.
[[nodiscard]] std::vector<std::string> zoo_model_names();

// The model drawn in millimetres, scaled by scale, its own offset (the terrain's) scaled too,
// then moved by offset. With open a solid part leaves out its bottom and outer sides; the
// surface models are open anyway. An unknown name gives a model without facets.
[[nodiscard]] zoo_model zoo_make(std::string_view name, double scale = 1.0, const xyz& offset = {0.0, 0.0, 0.0},
                                 bool open = false);

}  // namespace testkit
