// The probe's model commands: loading a surface model file (STL, binary triangle files) the
// way the cycles do and printing what the model holds, one fact a line, and writing a model as
// a version-1 binary triangle file.
#include <cstring>
#include <string>

#include "cycle/base/numfmt.h"
#include "geom/model.h"
#include "geom/trilist.h"
#include "models/model.h"
#include "models/model_grid.h"
#include "models/model_load.h"
#include "models/tri_out.h"
#include "probe.h"

namespace tarnwick::probe {
namespace {

// The cutter the probe loads with: a ball of radius 1 (it only widens the grid's cells).
constexpr double probe_tool_radius = 1.0;

// The default covers codes without a text of their own; refuse prints the number beside the
// message, so such a code can still be identified.
const char* load_message(int code) {
    switch (code) {
        case model_no_memory:
            return "out of memory, or refused by the plane callback";
        case model_unreadable:
            return "no path, or the file or its version cannot be read";
        case model_bad_kind:
            return "the model kind is not 3 or 4";
        case model_bad_data:
            return "bad version, header, record count or record";
        default:
            return "load failed";
    }
}

// A model record with its cutter that releases its geometry at the end.
class loaded_model {
public:
    // model_ keeps the address of tool_, so the cutter has to live as long as the model. As
    // members of one object they do, and the cutter is in place before a load can start.
    explicit loaded_model(int kind) {
        tool_.type = tool_type_ball;
        // The corner radius equals the tool radius, as it must for a ball.
        tool_.radius = tool_.corner = probe_tool_radius;
        (void)model_init(&model_, kind);
        model_.tool = &tool_;
    }
    // Covers each way out of a command, including the early returns after a failed load or grid.
    // Both members still exist while this body runs.
    ~loaded_model() { model_free(&model_); }
    // Copying is ruled out because a copied model_ would point at the tool_ of the source object,
    // and both destructors would release the same geometry.
    loaded_model(const loaded_model&) = delete;
    loaded_model& operator=(const loaded_model&) = delete;
    model* get() { return &model_; }

private:
    tool_shape tool_{};
    model model_{};
};

// Triangle models keep their count in the list and other kinds in facet_count, so the kind decides
// which is read. A triangle model without a list counts as 0 items. The model and its parts share
// this rule.
std::int32_t item_count(std::int32_t kind, const trilist* tris, std::int32_t facet_count) {
    if (kind == model_kind_triangles) return tris != nullptr ? tris->count : 0;
    return facet_count;
}

// Prints the loader's code with its text and returns the bad-input status, so a file that does not
// load counts as wrong input and not as a failed operation.
int refuse(const char* command, const char* path, int code) {
    std::fprintf(stderr, "tarnwick-probe %s: %s: error %d: %s\n", command, path, code,
                 load_message(code));
    return exit_bad_input;
}

// Compares the whole text, so "03" or "3.0" is refused; *kind keeps its value then.
bool parse_kind(const char* text, int* kind) {
    if (std::strcmp(text, "3") == 0) *kind = model_kind_triangles;
    else if (std::strcmp(text, "4") == 0) *kind = model_kind_facets;
    else return false;
    return true;
}

void print_model(const model* m) {
    std::printf("kind %d\nitems %d\n", m->kind, item_count(m->kind, m->tris, m->facet_count));
    int parts = 0;
    // The parts are walked twice because their number is printed ahead of the lines that describe
    // them.
    for (const model_part* p = m->parts; p != nullptr; p = p->next) ++parts;
    std::printf("parts %d\n", parts);
    int index = 0;
    for (const model_part* p = m->parts; p != nullptr; p = p->next) {
        std::printf("part %d kind %d count %d marked %d\n", index++, p->kind,
                    item_count(p->kind, p->tris, p->facet_count), p->marked);
    }
    // 17 significant digits let a double be read back unchanged, so two box lines can be compared
    // exactly.
    std::printf("box %.17g %.17g %.17g %.17g %.17g %.17g\n", m->box_min.x, m->box_min.y,
                m->box_min.z, m->box_max.x, m->box_max.y, m->box_max.z);
    std::printf("grid %d %d\n", m->grid != nullptr ? m->grid->rows : 0,
                m->grid != nullptr ? m->grid->columns : 0);
}

int usage(void (*help)(std::FILE*)) {
    std::fputs("usage:\n", stderr);
    help(stderr);
    return exit_bad_input;
}

}  // namespace

void model_info_help(std::FILE* out) {
    std::fputs(
        "  model-info FILE [--kind 3|4] [--any]\n"
        "      loads a model file (.stl binary or ASCII, or a binary triangle file) as a\n"
        "      triangle model (kind 3, the default) or a facet model (kind 4); with --any\n"
        "      binary triangle files with surface groups load one part per group. Prints\n"
        "      \"kind K\", \"items N\", \"parts P\", one \"part I kind K count N marked M\" line\n"
        "      per part, \"box XMIN YMIN ZMIN XMAX YMAX ZMAX\" and \"grid ROWS COLS\" (the\n"
        "      facet grid; 0 0 without one). A file that cannot be loaded gives status 2\n"
        "      and the loader's error code and message on standard error.\n",
        out);
}

void tri_write_help(std::FILE* out) {
    std::fputs(
        "  tri-write IN OUT [--version V]\n"
        "      loads IN as a facet model and writes its records as a binary triangle file\n"
        "      of version V (1.0 by default; 1 <= V < 2) to OUT; prints \"count N\"\n",
        out);
}

int model_info_command(int argc, char** argv) {
    const char* path = nullptr;
    int kind = model_kind_triangles;
    bool any = false;
    for (int i = 1; i < argc; ++i) {
        // A trailing "--kind" without a value fails this test, and since it starts with '-' it
        // cannot become the path either, so it ends in the usage text.
        if (std::strcmp(argv[i], "--kind") == 0 && i + 1 < argc) {
            if (!parse_kind(argv[++i], &kind)) return usage(model_info_help);
        } else if (std::strcmp(argv[i], "--any") == 0) {
            // Only the first argument without a leading '-' becomes the path; a second one falls
            // through to the usage text.
            any = true;
        } else if (path == nullptr && argv[i][0] != '-') {
            path = argv[i];
        } else {
            return usage(model_info_help);
        }
    }
    if (path == nullptr) return usage(model_info_help);
    loaded_model m(kind);
    // Both loaders return 0 on success, and any other value is passed to refuse as the error code.
    const int loaded = any ? model_load_any(m.get(), path, 0, 0) : model_load(m.get(), path);
    if (loaded != 0) return refuse("model-info", path, loaded);
    // The grid is built in a step of its own after loading, and print_model needs it for the last
    // line. A failure here gives exit_failed because the file itself was readable.
    if (model_build_grid(m.get()) < 0) {
        std::fprintf(stderr, "tarnwick-probe model-info: %s: the grid cannot be built\n", path);
        return exit_failed;
    }
    print_model(m.get());
    return exit_ok;
}

int tri_write_command(int argc, char** argv) {
    double version = 1.0;
    // The option is recognised only after both paths, with exactly five arguments; any other count
    // but three shows the usage text.
    if (argc == 5 && std::strcmp(argv[3], "--version") == 0) {
        const char* end = nullptr;
        version = num_strtod(argv[4], &end);
        // The number must use up the whole argument: "1.5x" stops at the x and is refused. The
        // range is written as a negated condition so that a NaN, which fails both comparisons, is
        // refused too.
        if (end == argv[4] || *end != '\0' || !(version >= 1.0 && version < 2.0))
            return usage(tri_write_help);
    } else if (argc != 3) {
        return usage(tri_write_help);
    }
    loaded_model m(model_kind_facets);
    // The input is loaded before the output is opened, so an unreadable IN leaves OUT untouched.
    const int loaded = model_load(m.get(), argv[1]);
    if (loaded != 0) return refuse("tri-write", argv[1], loaded);
    const int handle = tri_out_open(argv[2], tri_out_mode_create);
    if (handle < 1) {
        std::fprintf(stderr, "tarnwick-probe tri-write: %s: cannot be created\n", argv[2]);
        return exit_bad_input;
    }
    // The header starts zeroed and only the version is set, so no undefined bytes can reach the
    // file.
    tri_header h{};
    h.version = static_cast<float>(version);
    bool ok = tri_out_write_header(handle, &h) == 0;
    // ok carries the result from the header through the records: the first failed write ends the
    // loop, and a failed header writes no records.
    for (std::int32_t i = 0; ok && i < m.get()->facet_count; ++i)
        ok = tri_out_write_triangle(handle, &m.get()->facets[i]) == 0;
    // The file is closed even after a failed write, so the handle does not stay open. The close
    // also yields the record count, and a negative result is an error of its own, checked together
    // with ok.
    const int count = tri_out_close(handle);
    if (!ok || count < 0) {
        std::fprintf(stderr, "tarnwick-probe tri-write: %s: writing failed\n", argv[2]);
        return exit_failed;
    }
    std::printf("count %d\n", count);
    return exit_ok;
}

}  // namespace tarnwick::probe
