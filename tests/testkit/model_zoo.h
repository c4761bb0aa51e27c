// A generated zoo of small parts for whole-job tests: plates with bosses (vertical, leaning out,
// drafted, twisted), pockets (sharp, filleted, drafted, and a filleted one turned and tipped so
// that its floor slopes and a wall overhangs), a ring round a through-hole, ribs, a slot
// narrower than the tool, a cap that overhangs, a pin that flares out, terraces of uneven
// heights turned off the axes, a plate with a hole drilled through it at 30 degrees, walls
// thinner than the tool (upright, leaning, curved in plan), a countersink with a sharp point
// beside a cone boss, a doughnut lying on a plate (overhanging it inside and out), a pocket with
// a lip over its floor beside an upright wall, a counterbored hole of three diameters, a fin
// twisted along its height, a finely tessellated noisy bump with a small fillet at its foot, a
// helical ramp winding round a post (its floor rising all the way, its underside overhanging),
// a dovetail slot whose walls lean in over its floor, a capsule lying on a plate (overhanging it
// down to an almost tangent foot), a grid of thin ribs round cells about as wide as the tool,
// a cavity shaped like a bottle's (walls leaning out over a filleted floor all round), a sharp
// needle and a knife edge thinner than the tool, a stair of treads each lower than ten
// tolerances, the counterbored hole tilted about two axes (nothing parallel to an axis), a
// twisted blade of no thickness through an open plate, tubes whose wall is thinner than the tool
// and whose bore is narrower, a mushroom whose cap overhangs the plate closer than the tool's
// radius, a gear rim of sharp teeth with gaps narrower than the tool, a dome whose faces round its
// pole are about a thousandth of the tool across, three filleted bosses leaning different ways
// at different angles, a pocket with a groove undercut round its wall (a T-slot) turned off the
// axes, a vase whose wall bulges out over the plate and draws in under a flared lip,
// a sphere sunk into a disc (an open model that overhangs all round), an
// open noisy scan-like surface with holes, an open terrain, an open noisy saddle with a hole and
// an open free-form surface with a steep cliff beside a very shallow valley and an open scan of
// bumps and dimples, the last four far from the origin.
// Each is drawn in millimetres and can be made at any unit scale (1e-3 for metres, 1/25.4 for
// inches, 1e3) and moved; the solid parts come closed (watertight, faces outward) or open (only
// the faces a tool machines: no bottom and no outer sides). Coordinates are rounded to the 15
// significant digits of the STL text (whose lines stay under 80 characters), so that the
// triangles in memory are those the module reads. Every model names a cutter radius, a
// reference tool radius for rest jobs and a machining tolerance in its own units, and stays at a
// few thousand triangles at most.
//
// Defect variants copy a clean model through a fixed transform into the flaws of meshes from
// CAD exports and scanners: facets turned over, duplicated, split on one side of an edge only
// (T-junctions), fanned into long slivers whose corners along an edge are not those of the facet
// across it, patches moved apart or into each other, zero-area and needle facets, faces
// inside the material (three facets on an edge), areas tessellated far finer than the rest;
// some are written as binary STL under a "solid" header, or as ASCII with CR LF, tabs or upper
// case. The material, and so every drop height, stays that of the clean model (a patchwork
// within the size of its shifts).
#pragma once

#include <cstdint>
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

// How the model's STL file is written: ASCII as above; ASCII with CR LF line ends, tabs between
// the words and a solid name with blanks; ASCII with every keyword in upper case; binary (f32
// coordinates) under an 80-byte header that begins with "solid" and is padded with blanks.
enum class zoo_stl_form : std::uint8_t { ascii, ascii_dos, ascii_upper, binary_solid };

// Which of a clean model's mesh properties a defect variant keeps.
struct zoo_mesh_checks {
    bool oriented = true;    // every inner edge is met once in each direction
    bool manifold = true;    // no edge of more than two facets
    bool watertight = true;  // a closed model has no border edge
    bool volume = true;      // a closed model encloses the volume it is drawn with
};

struct zoo_model {
    std::string name;     // e.g. "boss_lean"
    std::string base;     // the clean model a defect variant is made from, else empty
    zoo_stl_form form = zoo_stl_form::ascii;
    zoo_mesh_checks checks;
    double scale = 1.0;   // model units per millimetre
    xyz offset{};         // added after scaling (a terrain's own offset included)
    bool closed = false;  // watertight with outward faces
    // Suggested job settings in model units: cutter radius, reference tool radius, machining
    // tolerance.
    double tool_radius = 0.0;
    double reference_radius = 0.0;
    double tolerance = 0.0;
    // Normals from the winding; a defect variant may store them zero or facing the other way.
    // Coordinates are those the file holds (f32 values for a binary form).
    std::vector<stl_facet> facets;

    // ASCII STL ("%.15g" vertices, lines under 80 characters).
    [[nodiscard]] std::string stl_text() const;
    // The file in the model's own form.
    [[nodiscard]] std::string stl_bytes() const;
    // "NAME[_open]_sSCALE.stl", unique per variant.
    [[nodiscard]] std::string file_name() const;
};

// The names of every model: the clean ones, the open ones (which have no closed form) last, then
// the defect variants.
[[nodiscard]] std::vector<std::string> zoo_model_names();

// The model drawn in millimetres, scaled by scale, its own offset (the terrain's) scaled too,
// then moved by offset. With open a solid part leaves out its bottom and outer sides; the
// surface models are open anyway. An unknown name gives a model without facets.
[[nodiscard]] zoo_model zoo_make(std::string_view name, double scale = 1.0, const xyz& offset = {0.0, 0.0, 0.0},
                                 bool open = false);

}  // namespace testkit
