// The developer probe: internal operations run from the command line on small text files, so
// that their results can be checked from outside against independent libraries. main.cpp
// dispatches to the sub-commands; the polygon text format is shared by every command that
// reads or writes polygons. Test tooling only: nothing here ships with the module.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "geom/model.h"
#include "geom/types.h"

namespace tarnwick::probe {

// Exit statuses of every command.
inline constexpr int exit_ok = 0;
inline constexpr int exit_failed = 1;     // the library reported a failure
inline constexpr int exit_bad_input = 2;  // usage, unreadable or malformed input

using ring = std::vector<pt2>;

// Reads a polygon file: one point "x y" per line, rings separated by blank lines, '#' starts a
// comment; a ring's last point may repeat its first. False with a message on bad input.
bool read_polygon_file(const char* path, std::vector<ring>* rings, std::string* message);
// Writes the points of a ring with "%.9g", one per line.
void write_ring(std::FILE* out, const ring& points);
// The text of the polygon format for the help pages.
void print_polygon_format(std::FILE* out);

// Sub-command "kont2d": argv[0] is "kont2d".
int kont2d_command(int argc, char** argv);
void kont2d_help(std::FILE* out);

// Sub-command "region": argv[0] is "region".
int region_command(int argc, char** argv);
void region_help(std::FILE* out);

// Sub-command "macro": argv[0] is "macro".
int macro_probe(int argc, char** argv);
void macro_probe_help(std::FILE* out);

// Sub-command "sink-demo".
int sink_demo_command(int argc, char** argv);
void sink_demo_help(std::FILE* out);

// Sub-commands "bnd", "intervals" and "bnd-inside": argv[0] is the command's name.
int bnd_command(int argc, char** argv);
void bnd_help(std::FILE* out);
int intervals_command(int argc, char** argv);
void intervals_help(std::FILE* out);
int inside_command(int argc, char** argv);
void inside_help(std::FILE* out);

// Sub-command "kvx-dump": argv[0] is "kvx-dump".
int kvx_dump_command(int argc, char** argv);
void kvx_dump_help(std::FILE* out);

// Sub-commands "model-info" and "tri-write": argv[0] is the command's name.
int model_info_command(int argc, char** argv);
int tri_write_command(int argc, char** argv);
void model_info_help(std::FILE* out);
void tri_write_help(std::FILE* out);

// Sub-commands "drop", "trace" and "raster": argv[0] is the command's name.
int drop_command(int argc, char** argv);
int trace_command(int argc, char** argv);
int raster_command(int argc, char** argv);
void drop_help(std::FILE* out);
void trace_help(std::FILE* out);
void raster_help(std::FILE* out);

// Sub-commands "dircontact", "refine" and "hull": argv[0] is the command's name.
int dircontact_command(int argc, char** argv);
int refine_command(int argc, char** argv);
int hull_command(int argc, char** argv);
void dircontact_help(std::FILE* out);
void refine_help(std::FILE* out);
void hull_help(std::FILE* out);
// Sub-commands "dropnet", "levelmask", "seg2d" and "tricont": argv[0] is the command's name.
int dropnet_command(int argc, char** argv);
int levelmask_command(int argc, char** argv);
int seg2d_command(int argc, char** argv);
void dropnet_help(std::FILE* out);
void levelmask_help(std::FILE* out);
void seg2d_help(std::FILE* out);
int tricont_command(int argc, char** argv);
void tricont_help(std::FILE* out);

// Sub-command "emit": argv[0] is "emit".
int emit_command(int argc, char** argv);
void emit_help(std::FILE* out);

// Sub-commands "holder-mesh", "tri-tri" and "holder-test": argv[0] is the command's name.
int holder_mesh_command(int argc, char** argv);
int tri_tri_command(int argc, char** argv);
int holder_test_command(int argc, char** argv);
void holder_mesh_help(std::FILE* out);
void tri_tri_help(std::FILE* out);
void holder_test_help(std::FILE* out);
// Sub-command "holder-check": argv[1] the model, argv[2] the path file.
int holder_check_command(int argc, char** argv);
void holder_check_help(std::FILE* out);
// Sub-commands of the exchange-format converters and boundary creation: "kvx2bnd",
// "arcfilter", "zbound", "projbnd"; argv[0] is the command's name.
int kvx2bnd_command(int argc, char** argv);
void kvx2bnd_help(std::FILE* out);
int arcfilter_command(int argc, char** argv);
void arcfilter_help(std::FILE* out);
int zbound_command(int argc, char** argv);
void zbound_help(std::FILE* out);
int projbnd_command(int argc, char** argv);
void projbnd_help(std::FILE* out);

// Sub-command "verify": argv[1] the STL model, argv[2] the POF tool path.
int verify_command(int argc, char** argv);
void verify_help(std::FILE* out);

// The cutter (--tool ball:D|flat:D|torus:D,r) and the model of the drop and directional-contact
// commands; the model starts as a triangle list.
struct probe_model {
    tool_shape tool{};
    model m{};
    probe_model();
    ~probe_model();
    probe_model(const probe_model&) = delete;
    probe_model& operator=(const probe_model&) = delete;
};
bool parse_tool(const char* text, tool_shape* t);
// Loads the file into pm's model with pm's tool, the height window below the model; with
// build_grid also the facet grid. Prints why on failure.
bool load_probe_model(const char* path, probe_model* pm, bool build_grid);

}  // namespace tarnwick::probe
