// The probe's contour commands: boolean operations of two polygon sets and the triangulation
// index of a polygon set, on polygon text files, through the contour library.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cycle/base/error.h"
#include "geom/kont2d.h"
#include "geom/tri_mesh.h"
#include "probe.h"

namespace tarnwick::probe {
namespace {

// Lets unique_ptr release a contour through the library. unique_ptr does not call a deleter for a
// null pointer, so an empty set needs no special case.
struct set_free {
    void operator()(kont2d_contour* k) const noexcept { kont2d_free(k); }
};
using set_owner = std::unique_ptr<kont2d_contour, set_free>;

struct mesh_free {
    // A deleter has no way to report a failure, so the result of the free is dropped.
    void operator()(tri_mesh* m) const noexcept { (void)tri_mesh_free(m); }
};
using mesh_owner = std::unique_ptr<tri_mesh, mesh_free>;

struct boolean_name {
    const char* name;
    int operation;
};
// Maps the command word to the library's operation code; kont2d_command searches it in order, so a
// further operation needs only a row here and a mention in the help.
constexpr boolean_name g_operations[] = {
    {"union", kont2d_op_union},
    {"intersection", kont2d_op_intersection},
    {"difference", kont2d_op_difference},
};

// Reverses the contour's own segments (not its islands) when its orientation is not the one
// its depth asks for: counter-clockwise at even depth, clockwise at odd depth.
void orient(kont2d_contour* k) {
    // Depth 0 and 2 give 1, depth 1 and 3 give -1. The depth must already be set, so this runs
    // after the nesting.
    const int target = (k->depth & 1) == 0 ? 1 : -1;
    if (kont2d_orientation(k) == target) return;
    kont2d_contour* islands = k->first_island;
    // The islands are unhooked while the contour is reversed and hooked back afterwards. Each
    // island is oriented by its own call from read_set, according to its own depth.
    k->first_island = nullptr;
    (void)kont2d_reverse(k);
    k->first_island = islands;
}

// The contour set of a polygon file: one contour per ring, nested, oriented and checked.
// False with a message on bad input; an empty file gives an empty (null) set.
bool read_set(const char* path, set_owner* set, std::string* message) {
    // The steps depend on each other: build one contour per ring, check the coordinate range,
    // nest, orient by the depth found, then check the result. Until the nesting, the vector is the
    // only holder of the contours and each failure frees them one by one; afterwards the set owns
    // them and the caller's set_owner releases them, even when the last check fails.
    std::vector<ring> rings;
    if (!read_polygon_file(path, &rings, message)) return false;
    if (rings.empty()) return true;
    std::vector<kont2d_contour*> contours;
    for (const ring& r : rings) {
        kont2d_contour* k = kont2d_new(nullptr, static_cast<std::int32_t>(r.size()));
        bool ok = k != nullptr;
        for (std::size_t i = 0; ok && i < r.size(); ++i) {
            // The index wraps so that the last segment closes the ring: with 4 points, i = 3 joins
            // point 3 to point 0. The file therefore need not repeat the first point.
            const pt2 a = r[i], b = r[(i + 1) % r.size()];
            ok = kont2d_append(k, seg2{a.x, a.y, b.x, b.y}) == 1;
        }
        if (!ok) {
            // The contour under construction is not yet in the vector, so it is freed separately
            // from the finished ones.
            kont2d_free(k);
            for (kont2d_contour* c : contours) kont2d_free(c);
            *message = std::string(path) + ": out of memory";
            return false;
        }
        k->closed = 1;
        k->z = 0.0;
        contours.push_back(k);
    }
    // The library refuses such coordinates in its operations; they are bad input here, before
    // the nesting and the check compute with them.
    for (std::size_t i = 0; i < contours.size(); ++i) {
        if (kont2d_in_range(contours[i])) continue;
        for (kont2d_contour* c : contours) kont2d_free(c);
        char why[96];
        // The ring number in the message counts from 1, in file order.
        std::snprintf(why, sizeof why,
                      "a coordinate lies beyond %g in magnitude, the contour library's limit",
                      kont2d_coordinate_limit);
        *message = std::string(path) + ": ring " + std::to_string(i + 1) + ": " + why;
        return false;
    }
    (void)kont2d_nest(contours.data(), static_cast<int>(contours.size()));
    for (kont2d_contour* k : contours) {
        // Entries may be null after the nesting and are passed over; the first entry is tested on
        // its own below, since it becomes the head of the set.
        if (k != nullptr) orient(k);
    }
    set->reset(contours[0]);
    if (!*set) {
        *message = std::string(path) + ": the rings cannot be nested";
        return false;
    }
    // Follows the next links of the top-level contours and asks for the islands through a flag.
    // Only a code of 1 passes; other codes go into the message.
    for (kont2d_contour* k = set->get(); k != nullptr; k = k->next) {
        const int check = kont2d_check(k, kont2d_check_islands | kont2d_check_crossing);
        if (check != 1) {
            *message = std::string(path) + ": rings that cross or touch each other (code " +
                       std::to_string(check) + ")";
            return false;
        }
    }
    return true;
}

// The start points alone describe a closed contour, because each segment ends where the next one
// starts and the last ends at the first start.
ring starts_of(const kont2d_contour& k) {
    ring points;
    for (std::int32_t i = 0; i < k.count; ++i) points.push_back(pt2{k.segments[i].x1, k.segments[i].y1});
    return points;
}

int run_boolean(int operation, const char* name, const char* path_a, const char* path_b) {
    set_owner a, b;
    std::string message;
    // The second file is not read when the first one fails, so message holds the text of the first
    // failure. An empty file leaves its set null, and that null is handed to the boolean
    // operation.
    if (!read_set(path_a, &a, &message) || !read_set(path_b, &b, &message)) {
        std::fprintf(stderr, "tarnwick-probe kont2d %s: %s\n", name, message.c_str());
        return exit_bad_input;
    }
    kont2d_contour* out = nullptr;
    const int r = kont2d_boolean_retry(a.get(), b.get(), operation, &out);
    // The output is adopted only on a result of zero or more; on a negative code out is not
    // touched.
    const set_owner result(r >= 0 ? out : nullptr);
    if (r < 0) {
        std::fprintf(stderr, "tarnwick-probe kont2d %s: failed with code %d (line %d)\n", name, r,
                     error_last_line());
        return exit_failed;
    }
    int rings = 0;
    double area = 0.0;
    for (const kont2d_contour* k = result.get(); k != nullptr; k = k->next) {
        // The area is added once per top-level contour, outside the walk below, which visits the
        // islands as well and counts every ring it writes.
        area += kont2d_area(k);
        kont2d_for_each_with_islands(k, [&](const kont2d_contour& c) {
            // A blank line goes before each ring but the first, to keep the rings apart in the
            // polygon text.
            if (rings > 0) std::fputc('\n', stdout);
            write_ring(stdout, starts_of(c));
            ++rings;
            return true;
        });
    }
    if (rings > 0) std::fputc('\n', stdout);
    std::printf("rings %d\narea %.9g\n", rings, area);
    return exit_ok;
}

int run_triangulate(const char* path) {
    set_owner set;
    std::string message;
    if (!read_set(path, &set, &message)) {
        std::fprintf(stderr, "tarnwick-probe kont2d triangulate: %s\n", message.c_str());
        return exit_bad_input;
    }
    // These totals run over all outer contours, so the triangle numbers in the comments continue
    // from one mesh to the next. An empty file skips the loop and prints zeros.
    int triangles = 0;
    int kinds[3] = {0, 0, 0};
    double area = 0.0;
    for (kont2d_contour* k = set.get(); k != nullptr; k = k->next) {
        // Owned per iteration, so each mesh is freed before the next is built and also on the
        // early return.
        const mesh_owner mesh(tri_mesh_from_kont2d(k));
        if (!mesh) {
            std::fprintf(stderr, "tarnwick-probe kont2d triangulate: failed with code %d (line %d)\n",
                         error_last_code(), error_last_line());
            return exit_failed;
        }
        const pt2* v = mesh->vertices->items;
        for (std::int32_t i = 0; i < mesh->count; ++i) {
            const tri_mesh_triangle& t = mesh->triangles[i];
            std::printf("# triangle %d kind %d\n", triangles, static_cast<int>(t.kind));
            // The triangle holds indices into the mesh's shared vertex array, and its corners are
            // looked up there.
            write_ring(stdout, ring{v[t.va], v[t.vb], v[t.vc]});
            std::fputc('\n', stdout);
            // The kind is used as an array index, so it is tested against the array's range first.
            if (t.kind >= 0 && t.kind <= 2) ++kinds[t.kind];
            // The triangle stores a reciprocal, from which the area is recovered: a value of 0.25
            // adds 0.5 / 0.25 = 2.
            if (t.kind == tri_mesh_kind_material) area += 0.5 / t.inv_area2;
            ++triangles;
        }
    }
    std::printf("triangles %d\nkind 0 %d\nkind 1 %d\nkind 2 %d\narea %.9g\n", triangles, kinds[0],
                kinds[1], kinds[2], area);
    return exit_ok;
}

}  // namespace

void kont2d_help(std::FILE* out) {
    std::fputs(
        "  kont2d union|intersection|difference A.txt B.txt\n"
        "      the boolean operation of the polygon sets A and B (difference: A minus B), with\n"
        "      the library's retries on scaled copies; prints the result rings, then\n"
        "      \"rings N\" and \"area A\" (the sum of signed areas, islands negative)\n"
        "  kont2d triangulate A.txt\n"
        "      the triangulation index of every outer ring of A with its islands, over the\n"
        "      ring's box enlarged by a tenth on each side: each triangle as a ring after a\n"
        "      comment \"# triangle I kind K\" (kind 0 outside, 1 material, 2 island), then\n"
        "      \"triangles N\", \"kind 0 N0\", \"kind 1 N1\", \"kind 2 N2\" and \"area A\" (the\n"
        "      area of the kind 1 triangles, which is the area of the material)\n",
        out);
}

int kont2d_command(int argc, char** argv) {
    // The argument count selects the form: four for a boolean operation, three for the
    // triangulation, with argv[0] counted. An unknown operation word leaves the loop without a
    // match and ends in the usage text on stderr.
    if (argc == 4) {
        for (const boolean_name& op : g_operations) {
            if (std::strcmp(argv[1], op.name) == 0)
                return run_boolean(op.operation, op.name, argv[2], argv[3]);
        }
    }
    if (argc == 3 && std::strcmp(argv[1], "triangulate") == 0) return run_triangulate(argv[2]);
    std::fputs("usage:\n", stderr);
    kont2d_help(stderr);
    return exit_bad_input;
}

}  // namespace tarnwick::probe
