// Entry of the developer probe: "tarnwick-probe <command> ...". Each command family registers
// one row in the table below with its runner and its help page.
#include <cstdio>
#include <cstring>

#include "probe.h"

namespace {

// The help function takes its stream as an argument so that one page serves both the usage text on
// stderr after a bad call and a requested help page on stdout.
struct probe_command {
    const char* name;
    int (*run)(int argc, char** argv);
    void (*help)(std::FILE* out);
};

// The row order is the order of the help pages in the usage text. Names are compared whole, so
// "bnd" and "bnd-inside" can stand side by side in either order, but they must be unique: the
// first match wins and a later duplicate would never run.
constexpr probe_command g_commands[] = {
    {"kont2d", tarnwick::probe::kont2d_command, tarnwick::probe::kont2d_help},
    {"region", tarnwick::probe::region_command, tarnwick::probe::region_help},
    {"macro", tarnwick::probe::macro_probe, tarnwick::probe::macro_probe_help},
    {"emit", tarnwick::probe::emit_command, tarnwick::probe::emit_help},
    {"sink-demo", tarnwick::probe::sink_demo_command, tarnwick::probe::sink_demo_help},
    {"bnd", tarnwick::probe::bnd_command, tarnwick::probe::bnd_help},
    {"intervals", tarnwick::probe::intervals_command, tarnwick::probe::intervals_help},
    {"bnd-inside", tarnwick::probe::inside_command, tarnwick::probe::inside_help},
    {"kvx-dump", tarnwick::probe::kvx_dump_command, tarnwick::probe::kvx_dump_help},
    {"model-info", tarnwick::probe::model_info_command, tarnwick::probe::model_info_help},
    {"tri-write", tarnwick::probe::tri_write_command, tarnwick::probe::tri_write_help},
    {"drop", tarnwick::probe::drop_command, tarnwick::probe::drop_help},
    {"trace", tarnwick::probe::trace_command, tarnwick::probe::trace_help},
    {"raster", tarnwick::probe::raster_command, tarnwick::probe::raster_help},
    {"dircontact", tarnwick::probe::dircontact_command, tarnwick::probe::dircontact_help},
    {"refine", tarnwick::probe::refine_command, tarnwick::probe::refine_help},
    {"hull", tarnwick::probe::hull_command, tarnwick::probe::hull_help},
    {"holder-mesh", tarnwick::probe::holder_mesh_command, tarnwick::probe::holder_mesh_help},
    {"tri-tri", tarnwick::probe::tri_tri_command, tarnwick::probe::tri_tri_help},
    {"holder-test", tarnwick::probe::holder_test_command, tarnwick::probe::holder_test_help},
    {"holder-check", tarnwick::probe::holder_check_command, tarnwick::probe::holder_check_help},
    {"kvx2bnd", tarnwick::probe::kvx2bnd_command, tarnwick::probe::kvx2bnd_help},
    {"arcfilter", tarnwick::probe::arcfilter_command, tarnwick::probe::arcfilter_help},
    {"zbound", tarnwick::probe::zbound_command, tarnwick::probe::zbound_help},
    {"projbnd", tarnwick::probe::projbnd_command, tarnwick::probe::projbnd_help},
    {"dropnet", tarnwick::probe::dropnet_command, tarnwick::probe::dropnet_help},
    {"levelmask", tarnwick::probe::levelmask_command, tarnwick::probe::levelmask_help},
    {"seg2d", tarnwick::probe::seg2d_command, tarnwick::probe::seg2d_help},
    {"tricont", tarnwick::probe::tricont_command, tarnwick::probe::tricont_help},
    {"verify", tarnwick::probe::verify_command, tarnwick::probe::verify_help},
};

// Prints the introduction, then each row's own help page and the polygon format, so a new row
// shows up here without a change. The exit statuses promised in the text also bind the runners,
// since main returns their result unchanged.
void usage(std::FILE* out) {
    std::fputs(
        "usage: tarnwick-probe <command> [arguments]\n"
        "       tarnwick-probe --help | <command> --help\n\n"
        "Runs internal operations of the module on small text files and prints the results,\n"
        "for checks against independent libraries. Exit status: 0 success, 1 the operation\n"
        "failed, 2 usage or bad input.\n\ncommands:\n\n",
        out);
    for (const probe_command& c : g_commands) c.help(out);
    std::fputc('\n', out);
    tarnwick::probe::print_polygon_format(out);
}

}  // namespace

int main(int argc, char** argv) {
    // This must come first, as everything below reads argv[1]. A call without a command is an
    // error, so the text goes to stderr with the bad input status, while an explicit --help prints
    // the same text to stdout and succeeds.
    if (argc < 2) {
        usage(stderr);
        return tarnwick::probe::exit_bad_input;
    }
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        usage(stdout);
        return tarnwick::probe::exit_ok;
    }
    for (const probe_command& c : g_commands) {
        if (std::strcmp(argv[1], c.name) != 0) continue;
        // Help is recognised only directly after the command name, and only in the long form. A
        // --help further back, or -h here, is passed on to the runner as an ordinary argument.
        if (argc > 2 && std::strcmp(argv[2], "--help") == 0) {
            c.help(stdout);
            std::fputc('\n', stdout);
            tarnwick::probe::print_polygon_format(stdout);
            return tarnwick::probe::exit_ok;
        }
        // Drops the program name so that the runner sees its command as argv[0]: "tarnwick-probe
        // drop a b" arrives with argc 3 and argv "drop", "a", "b".
        return c.run(argc - 1, argv + 1);
    }
    // Reached only when no row matched, since a match returns from inside the loop.
    std::fprintf(stderr, "tarnwick-probe: unknown command \"%s\" (try --help)\n", argv[1]);
    return tarnwick::probe::exit_bad_input;
}
