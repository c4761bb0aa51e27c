// The tool path verifier of the rest and Z-level tests: reads the POF text that a run wrote
// with a plain line parser (the modal positions of the move objects), reads the STL model the
// run machined, and measures every position against the model's triangles by brute force,
// independently of the module's own contact code.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace testkit {

using vec = std::array<double, 3>;

enum class pof_move_kind { rapid, feed, arc };

struct pof_move {
    pof_move_kind kind;
    vec p;            // position after the move (modal: missing axes keep their value)
    int channel;
    std::size_t line;  // 1-based line number in the text
};

struct pof_text {
    std::vector<pof_move> moves;
    std::vector<std::string> lines;
    // Lines whose object could not be parsed (a number that does not read).
    std::size_t bad_lines = 0;
    // The first position of the job (oPos and first-position lines), not a move.
    bool have_start = false;
};

// Parses POF text: every "oM", "oL" and "oA" object line of any channel becomes a move; a
// line giving only some axes keeps the others from the last position.
[[nodiscard]] pof_text pof_parse(const std::string& text);
[[nodiscard]] pof_text pof_parse_file(const std::string& path);
// Lines that contain the text.
[[nodiscard]] std::size_t pof_count_lines(const pof_text& t, const std::string& needle);

struct stl_mesh {
    std::vector<std::array<vec, 3>> tris;
    vec lo{}, hi{};
};
// ASCII or binary STL; false when the file cannot be read or holds no triangle.
[[nodiscard]] bool stl_read(const std::string& path, stl_mesh* mesh);

// Distance from p to the triangle (brute force over the region of the closest point).
[[nodiscard]] double tri_distance(const std::array<vec, 3>& t, const vec& p);
// The smallest distance from p to any triangle of the mesh.
[[nodiscard]] double mesh_distance(const stl_mesh& mesh, const vec& p);

struct gouge_result {
    std::size_t checked = 0;
    double min_distance = 1e300;  // of the ball centres to the mesh
    std::size_t worst = 0;        // index into the moves of the closest one
};
// Ball centres from the output positions (tip_offset is added to z: the radius for tool tips,
// 0 for tool centres); with feed_only only feed and arc moves count. Also samples every feed
// segment at the given step (0: end points only; pieces under two steps long). With
// rapid_step > 0 every rapid move counts as well (also with feed_only), its end point and its
// segment from the previous position sampled in pieces of at most that step, so that a rapid
// through the part shows: a sample lies within half a step of where a segment enters the part,
// so a step under twice the clearance finds every crossing. Arcs count by their end points
// only (their chord is not the tool's way). The segment to the first move is left out: its
// start is where the tool starts, not a move.
[[nodiscard]] gouge_result pof_gouge_check(const pof_text& t, const stl_mesh& mesh,
                                           double tip_offset, bool feed_only = true,
                                           double sample_step = 0.0, double rapid_step = 0.0);
// "line <n> (rapid|feed|arc): <text>" of the closest move of a check, for failure messages.
[[nodiscard]] std::string gouge_where(const pof_text& t, const gouge_result& g);

}  // namespace testkit
