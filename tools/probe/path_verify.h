// The whole-job check of a written tool path: reads the motion of a POF text (the object lines
// "oM" rapid, "oL" feed and "oA" arc of the tool path's channel 31, modal in their axes) and
// what its header says about the tool, the reference point and the machining tolerance, then
// samples every move along its own way (straight, or round the arc) and measures each sample
// against the exact drop height of the whole vertical tool (tool_drop_oracle.h). Independent of
// the module's POF reader and contact code.
//
// The depth of a sample is measured with the tool shrunk by the tolerance T all round (radius
// R - T, corner radius r - T or sharp, tip raised by T): depth = the shrunk tool's drop height
// less the sample's tip height, so that it is the plain depth below the drop height on a floor.
// A sample is below when its depth exceeds T, which is exactly when the material reaches more
// than T into the tool: a tool that stands a rounding error closer than R to a vertical wall is
// no gouge, while the shank in an overhang is one by however much the tool would have to rise.
// How far the material reaches into the tool is reported beside the depth.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "probe/tool_drop_oracle.h"

namespace tarnwick::verify {

enum class move_kind : std::uint8_t { rapid = 0, feed = 1, arc = 2 };
inline constexpr std::size_t move_kind_count = 3;

struct path_move {
    move_kind kind = move_kind::feed;
    vec3 start{};           // the position before the move
    vec3 end{};             // all axes, modal
    vec3 centre{};          // arcs: the centre's x and y (z unused)
    bool clockwise = false; // arcs: "o[-]"
    bool start_known = false;  // every axis of the position before the move was given
    bool end_known = false;    // every axis of the end was given (by this or earlier lines)
    std::size_t line = 0;      // 1-based line of the text
};

// What the header lines before the first move give; the last of several wins.
struct pof_header {
    bool has_tool = false;     // an "oTool[...]( type[...] ...) {" block
    std::string tool_type;     // "ballMill", "endMill", "radiusMill", ...
    double tool_diameter = 0.0;
    double corner_radius = 0.0;
    bool has_diameter = false, has_corner = false;
    std::string reference;     // "tip", "center", ... ("" when not given)
    bool has_reference_length = false;
    double reference_length = 0.0;
    bool has_tolerance = false;  // "cfg(*PRECISION t)" or call("machiningTolerance":="t")
    double tolerance = 0.0;
};

struct pof_path {
    pof_header header;
    std::vector<path_move> moves;
};

// The whole content of a file; false when it cannot be read.
[[nodiscard]] bool file_bytes(const std::string& path, std::string* bytes);

// Reads an STL file, binary (84 + 50 n bytes) or ASCII ("vertex x y z" lines); false with a
// message when it cannot be read, is malformed or holds no triangle.
[[nodiscard]] bool stl_triangles_read(const std::string& path, std::vector<triangle>* tris, std::string* message);

// Reads the POF text. False on bad input, with the reason and its line in *message: an axis
// or header value that is not a finite number, an arc without its centre or direction.
[[nodiscard]] bool pof_path_read(std::string_view text, pof_path* path, std::string* message);

// The tool the header defines (ballMill, endMill, radiusMill); false for another type or
// missing sizes.
[[nodiscard]] bool pof_header_tool(const pof_header& header, oracle_tool* tool);

// Height of the reference point above the tip: 0 for "tip" and for no reference; for "center"
// the header's reference length, or without one the tool's corner radius (the ball's radius).
// False for another reference ("left", "right").
[[nodiscard]] bool pof_reference_offset(const pof_header& header, const oracle_tool& tool, double* offset);

struct verify_options {
    double tolerance = 0.0;         // in [0, R): samples deeper than this count as below
    double step = 0.0;              // longest distance between samples along a move
    double reference_offset = 0.0;  // tip = written z - reference_offset
};

struct kind_report {
    std::size_t moves = 0;
    std::size_t samples = 0;
    std::size_t below = 0;          // samples deeper than the tolerance
    double worst = 0.0;             // largest depth (negative: a clearance)
    bool has_worst = false;         // some sample had a model point within the radius
    std::size_t line = 0;           // of the worst sample's move
    vec3 at{};                      // the worst sample, as written (reference point)
    // How far the model reaches into the tool at the samples that are below: the largest e for
    // which the tool shrunk by e all round still meets the model (at most R).
    double reach = 0.0;
    bool has_reach = false;         // some sample was below
    std::size_t reach_line = 0;
    vec3 reach_at{};
};

struct verify_report {
    std::array<kind_report, move_kind_count> kinds{};
    std::size_t unchecked_moves = 0;  // moves from or to a position with an axis never given
};

// Largest count of samples of one move: a longer move for the step is refused.
inline constexpr double verify_max_samples_per_move = 1e7;

// Calls at(p) for the points of a move at most step apart along its own way (straight, or round
// the arc with its radius and height changing evenly with the angle), after its start up to its
// end included; for a move whose start is not known, its end alone. False, calling nothing, when
// that needs more than verify_max_samples_per_move points.
[[nodiscard]] bool move_samples(const path_move& m, double step, const std::function<void(const vec3&)>& at);

// Samples every move at most options.step apart (its end included; the first known position
// too) and measures each against the drop height of the oracle's tool. False (with a message)
// for a tolerance outside [0, R), a step that is not positive, or a move that needs more than
// verify_max_samples_per_move samples.
[[nodiscard]] bool verify_path(const pof_path& path, const tool_drop_oracle& oracle, const verify_options& options,
                               verify_report* report, std::string* message);

// The merged figures of all kinds.
[[nodiscard]] kind_report verify_total(const verify_report& report);

[[nodiscard]] const char* move_kind_name(move_kind kind);

}  // namespace tarnwick::verify
