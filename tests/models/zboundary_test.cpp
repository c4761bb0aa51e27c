// The sibling boundary library bindings with our own sibling libraries: library paths, loading
// only our own libraries, the facet export, outline and offset boundaries read back with the
// BND reader, boundaries_create's steps and messages, and missing libraries and exports.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "geom/csys.h"
#include "models/boundary.h"
#include "models/zboundary.h"
#include "models/zboundary_keep.h"
#include "platform/sibling_lib.h"
#include "testkit/kvx_kit.h"
#include "testkit/message_sink.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

namespace fs = std::filesystem;

// A square plate from (x0, y0) to (x0 + 10, y0 + 10) at z = 1 as the selection exchange file.
void write_plate(const std::string& path, double x0, double y0) {
    const std::string a = std::to_string(x0), b = std::to_string(x0 + 10);
    const std::string c = std::to_string(y0), d = std::to_string(y0 + 10);
    const std::string stl =
        "solid plate\n"
        " facet normal 0 0 1\n  outer loop\n   vertex " + a + " " + c + " 1\n   vertex " + b +
        " " + c + " 1\n   vertex " + b + " " + d + " 1\n  endloop\n endfacet\n"
        " facet normal 0 0 1\n  outer loop\n   vertex " + a + " " + c + " 1\n   vertex " + b +
        " " + d + " 1\n   vertex " + a + " " + d + " 1\n  endloop\n endfacet\nendsolid plate\n";
    testkit::write_file("plate.stl", stl);
    const testkit::kvx_from_stl kvx = testkit::kvx_polyhedron_from_ascii_stl("plate.stl");
    ASSERT_EQ(kvx.triangles, 2);
    testkit::write_file(path, kvx.text);
}

struct box2 {
    double x0, y0, x1, y1;
};

// The box of all boundaries of a BND file, and their number.
int bnd_box(const std::string& path, box2* box) {
    const vec3 o{0, 0, 0}, x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    csys_set_a(&o, &x, &y, &z);
    csys_set_b(&o, &x, &y, &z);
    EXPECT_EQ(csys_init(), 1);
    boundary_owner b{boundary_read(path.c_str(), 0, 0)};
    int n = 0;
    *box = box2{1e300, 1e300, -1e300, -1e300};
    for (const boundary_rec* p = b.get(); p != nullptr; p = p->next) {
        ++n;
        box->x0 = std::min(box->x0, p->xmin);
        box->y0 = std::min(box->y0, p->ymin);
        box->x1 = std::max(box->x1, p->xmax);
        box->y1 = std::max(box->y1, p->ymax);
    }
    return n;
}

struct path_case {
    const char* dir;
    const char* expected;
};

class ZboundaryLibraryPath : public testing::TestWithParam<path_case> {};

TEST_P(ZboundaryLibraryPath, SeparatorOnlyWhenMissing) {
    char out[zboundary_path_max + 1];
    ASSERT_EQ(zboundary_library_path(out, sizeof out, GetParam().dir, "kvZbnd.dll"), 1);
    EXPECT_STREQ(out, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZboundaryLibraryPath,
    testing::Values(path_case{"lib", "lib/kvZbnd.dll"}, path_case{"lib/", "lib/kvZbnd.dll"},
                    path_case{"c:\\cam\\", "c:\\cam\\kvZbnd.dll"}, path_case{"", "kvZbnd.dll"},
                    path_case{" lib", "kvZbnd.dll"}, path_case{nullptr, "kvZbnd.dll"}));

TEST(SiblingLibrary, OnlyOurOwnNamesAreLoaded) {
    EXPECT_STREQ(sibling_linux_name("x/kvZbnd90.dll"), "libkvZbnd90.so");
    EXPECT_STREQ(sibling_linux_name("c:\\bin\\kvx3dfdll.dll"), "libkvx3dfdll.so");
    EXPECT_EQ(sibling_linux_name("/lib/libc.so.6"), nullptr);
    EXPECT_EQ(sibling_load("/usr/lib/evil.dll"), nullptr);
    // The directory of the path never matters: our own library is found all the same.
    void* h = sibling_load("/no/such/dir/kvZbnd.dll");
    ASSERT_NE(h, nullptr) << "the sibling libraries are built beside the test programs";
    EXPECT_NE(sibling_symbol(h, "ComputeZBoundary"), nullptr);
    EXPECT_EQ(sibling_symbol(h, "facet_kvx_file"), nullptr);
    EXPECT_EQ(sibling_unload_all("kvZbnd.dll"), 1);
    char too_long[zboundary_path_max + 1];
    EXPECT_EQ(zboundary_library_path(too_long, 8, "longer/dir", "kvZbnd.dll"), 0);
}

TEST(Zboundary, FacetExportAndOutlineReadBack) {
    testkit::scratch_dir dir;
    write_plate("sel.kvx", 0, 0);
    EXPECT_EQ(facet_library_export("sel.kvx", "m.3df", "ignored/dir", 0.01), 0);
    ASSERT_TRUE(fs::exists("m.3df"));
    EXPECT_NE(facet_library_export("missing.kvx", "n.3df", nullptr, 0.01), 0);
    EXPECT_EQ(zboundary_outline(nullptr, "m.3df", 0.5, "o.bnd"), 1);
    box2 box{};
    ASSERT_EQ(bnd_box("o.bnd", &box), 1);
    EXPECT_NEAR(box.x0, -0.5, 0.02);
    EXPECT_NEAR(box.y1, 10.5, 0.02);
    EXPECT_EQ(zboundary_compute(nullptr, "m.3df", 0, "z.bnd"), 1);
    ASSERT_EQ(bnd_box("z.bnd", &box), 1);
    EXPECT_NEAR(box.x1, 10, 1e-9);
    EXPECT_EQ(zboundary_compute_limit(nullptr, "z.bnd", "o.bnd", 1, "l.bnd"), 1);
    ASSERT_EQ(bnd_box("l.bnd", &box), 1);
    EXPECT_NEAR(box.x0, 1, 1e-6);  // the band round the limiting ring is cut away
    EXPECT_EQ(zboundary_compute(nullptr, "missing.3df", 0, "z.bnd"), -1);
}

// A closed square ring of half side h round (cx, cy), or an open line, as one BND block.
std::string ring_block(double cx, double cy, double h) {
    char text[512];
    std::snprintf(text, sizeof text,
                  "**BND 1\nX%f Y%f Z0\nX%f Y%f Z0\nX%f Y%f Z0\nX%f Y%f Z0\nX%f Y%f Z0\n**END\n",
                  cx - h, cy - h, cx + h, cy - h, cx + h, cy + h, cx - h, cy + h, cx - h, cy - h);
    return text;
}
std::string line_block(double x0, double y0, double x1, double y1) {
    char text[256];
    std::snprintf(text, sizeof text, "**BND 1\nX%f Y%f Z2\nX%f Y%f Z2\n**END\n", x0, y0, x1, y1);
    return text;
}

// Outer boundaries and islands of a result file, and the box of the outer ones.
struct limit_result {
    int outer = 0, islands = 0;
    box2 box{1e300, 1e300, -1e300, -1e300};
};
limit_result read_limit_result(const char* path) {
    limit_result r;
    boundary_owner b{boundary_read_nested(path, 0, 0, 1)};
    for (const boundary_rec* p = b.get(); p != nullptr; p = p->next) {
        if (p->outer == 0) {
            ++r.islands;
            continue;
        }
        ++r.outer;
        r.box = box2{std::min(r.box.x0, p->xmin), std::min(r.box.y0, p->ymin), std::max(r.box.x1, p->xmax),
                     std::max(r.box.y1, p->ymax)};
    }
    return r;
}

// Both coordinate frames set to the world frame; its axes, for the transformation.
struct world_axes {
    vec3 o{0, 0, 0}, x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
};
world_axes world_frames() {
    const world_axes w;
    csys_set_a(&w.o, &w.x, &w.y, &w.z);
    csys_set_b(&w.o, &w.x, &w.y, &w.z);
    EXPECT_EQ(csys_init(), 1);
    return w;
}

// The flat areas that limiting lines leave: the area (or, without one, the inside of the
// closed lines) less a band of the distance either side of every line, open or closed.
TEST(ZboundaryLimit, FlatAreasBetweenTheLimitingLines) {
    testkit::scratch_dir dir;
    const world_axes w = world_frames();
    zboundary_set_transformation(1.0, &w.o.x, &w.x.x, &w.y.x, &w.z.x);
    testkit::write_file("rings.bnd", ring_block(0, 0, 2) + ring_block(0, 0, 6));
    testkit::write_file("area.bnd", ring_block(0, 0, 10));
    testkit::write_file("cross.bnd", line_block(5, -4, 5, 8));
    testkit::write_file("strip.bnd", ring_block(5, 2, 5));
    testkit::write_file("none.bnd", "");
    struct {
        const char* name;
        const char* limit;
        const char* area;
        int result, outer, islands;
        box2 box;
    } rows[] = {
        // inside the small ring (half 1.5) and between the rings (2.5 .. 5.5)
        {"two rings, no area", "rings.bnd", "", 3, 2, 1, {-5.5, -5.5, 5.5, 5.5}},
        // and the area outside the large ring (6.5 .. 10)
        {"two rings in an area", "rings.bnd", "area.bnd", 5, 3, 2, {-10, -10, 10, 10}},
        // an open line across a rectangle cuts it in two
        {"open line", "cross.bnd", "strip.bnd", 2, 2, 0, {0, -3, 10, 7}},
        {"no lines", "none.bnd", "area.bnd", 1, 1, 0, {-10, -10, 10, 10}},
        {"no lines, no area", "none.bnd", "", 0, 0, 0, {1e300, 1e300, -1e300, -1e300}},
    };
    for (const auto& r : rows) {
        std::filesystem::remove("out.bnd");
        EXPECT_EQ(zboundary_compute_limit(nullptr, r.limit, r.area, 0.5, "out.bnd"), r.result) << r.name;
        ASSERT_TRUE(std::filesystem::exists("out.bnd")) << r.name;
        const limit_result got = read_limit_result("out.bnd");
        EXPECT_EQ(got.outer, r.outer) << r.name;
        EXPECT_EQ(got.islands, r.islands) << r.name;
        if (r.outer == 0) continue;
        EXPECT_NEAR(got.box.x0, r.box.x0, 0.01) << r.name;
        EXPECT_NEAR(got.box.y0, r.box.y0, 0.01) << r.name;
        EXPECT_NEAR(got.box.x1, r.box.x1, 0.01) << r.name;
        EXPECT_NEAR(got.box.y1, r.box.y1, 0.01) << r.name;
    }
    // The open line's two halves end half the distance off the line.
    EXPECT_EQ(zboundary_compute_limit(nullptr, "cross.bnd", "strip.bnd", 0.5, "out.bnd"), 2);
    boundary_owner halves{boundary_read_nested("out.bnd", 0, 0, 1)};
    ASSERT_NE(halves, nullptr);
    ASSERT_NE(halves->next, nullptr);
    const double gap_left = std::min(halves->xmax, halves->next->xmax);
    const double gap_right = std::max(halves->xmin, halves->next->xmin);
    EXPECT_NEAR(gap_left, 4.5, 1e-6);
    EXPECT_NEAR(gap_right, 5.5, 1e-6);
    EXPECT_EQ(zboundary_compute_limit(nullptr, "missing.bnd", "area.bnd", 0.5, "out.bnd"), -1);
}

// The library's tolerances follow the transformation's scale: the same rings drawn a thousand
// times larger, with the scale a thousandth, give the same flat areas with as many points.
TEST(ZboundaryLimit, SameFlatAreasInEveryUnit) {
    testkit::scratch_dir dir;
    const world_axes w = world_frames();
    struct areas {
        int points = 0;
        limit_result shape;
    };
    const auto flat_areas = [&](double unit) {
        zboundary_set_transformation(5.0 / unit, &w.o.x, &w.x.x, &w.y.x, &w.z.x);
        testkit::write_file("rings.bnd", ring_block(0, 0, 2 * unit) + ring_block(0, 0, 6 * unit));
        testkit::write_file("area.bnd", ring_block(0, 0, 10 * unit));
        std::filesystem::remove("out.bnd");
        EXPECT_EQ(zboundary_compute_limit(nullptr, "rings.bnd", "area.bnd", 0.5 * unit, "out.bnd"), 5) << unit;
        areas a;
        const std::string text = testkit::read_file("out.bnd");
        for (std::size_t at = text.find("\nX"); at != std::string::npos; at = text.find("\nX", at + 1)) ++a.points;
        a.shape = read_limit_result("out.bnd");
        return a;
    };
    const areas one = flat_areas(1.0);
    const areas big = flat_areas(1000.0);
    EXPECT_GT(one.points, 20);  // the bands round the rings' corners
    EXPECT_EQ(big.points, one.points);
    EXPECT_EQ(big.shape.outer, one.shape.outer);
    EXPECT_EQ(big.shape.islands, one.shape.islands);
    EXPECT_NEAR(big.shape.box.x0, 1000.0 * one.shape.box.x0, 1e-3);
    EXPECT_NEAR(big.shape.box.y1, 1000.0 * one.shape.box.y1, 1e-3);
}

// A closed ring of n points on the circle of radius r round (cx, cy), as one BND block written
// with every digit.
std::string circle_block(double cx, double cy, double r, int n) {
    std::string text = "**BND 1\n";
    char line[128];
    for (int k = 0; k <= n; ++k) {
        const double a = 2.0 * std::numbers::pi * (k % n) / n;
        std::snprintf(line, sizeof line, "X%.17g Y%.17g Z0\n", cx + r * std::cos(a), cy + r * std::sin(a));
        text += line;
    }
    return text + "**END\n";
}

// The library computes in computation lengths whatever the model's unit: the flat areas of the
// same rings drawn in metres, inches and micrometres (with the scale to match) are the
// millimetre ones to scale, point by point, within the millimetre file's own rounding; the
// millimetre file keeps six decimals. Among the limiting lines is a fine circle whose points lie
// 0.8 units apart in thousandths, closer than a millionth of the model unit in metres: its band
// keeps every point at every scale.
TEST(ZboundaryLimit, SmallUnitsWriteTheSameComputationResolution) {
    testkit::scratch_dir dir;
    const world_axes w = world_frames();
    const auto flat_areas = [&](double unit) {
        zboundary_set_transformation(5.0 / unit, &w.o.x, &w.x.x, &w.y.x, &w.z.x);
        testkit::write_file("rings.bnd", ring_block(0, 0, 2 * unit) + ring_block(0, 0, 6 * unit) +
                                             circle_block(0, 0, 0.8 * unit, 6283));
        testkit::write_file("area.bnd", ring_block(0, 0, 10 * unit));
        std::filesystem::remove("out.bnd");
        EXPECT_EQ(zboundary_compute_limit(nullptr, "rings.bnd", "area.bnd", 0.5 * unit, "out.bnd"), 7) << unit;
        return testkit::read_file("out.bnd");
    };
    // Every X and Y value of the file, divided by the unit.
    const auto coordinates = [](const std::string& text, double unit) {
        std::vector<double> v;
        for (std::size_t at = text.find_first_of("XY"); at != std::string::npos; at = text.find_first_of("XY", at + 1))
            v.push_back(std::strtod(text.c_str() + at + 1, nullptr) / unit);
        return v;
    };
    const std::string mm = flat_areas(1.0);
    EXPECT_NE(mm.find("\nX-5.500000 "), std::string::npos) << "six decimals";
    const std::vector<double> want = coordinates(mm, 1.0);
    ASSERT_GT(want.size(), 2u * 6000u);  // the bands round the fine circle keep its points
    for (const double unit : {1e-3, 25.4, 1e3}) {
        const std::vector<double> got = coordinates(flat_areas(unit), unit);
        ASSERT_EQ(got.size(), want.size()) << unit;
        double worst = 0.0;
        for (std::size_t k = 0; k < got.size(); ++k) worst = std::max(worst, std::fabs(got[k] - want[k]));
        EXPECT_LE(worst, 1e-6) << unit;
    }
}

TEST(BoundariesCreate, StepsMessagesAndResults) {
    testkit::scratch_dir dir;
    testkit::message_sink messages;
    write_plate("sel.kvx", 0, 0);
    tool_shape cutter{};
    cutter.type = 1;
    cutter.radius = 1;
    char outline[zboundary_path_max + 1] = " ";
    char output[zboundary_path_max + 1] = "";
    // Empty facet path: mill.3df exported, outline written because it begins with a blank.
    EXPECT_EQ(boundaries_create(nullptr, ".", "sel.kvx", 0.01, outline, sizeof outline, &cutter,
                                output, sizeof output, ""),
              1);
    EXPECT_STREQ(outline, "./mill.bnd");
    EXPECT_STREQ(output, "./cbnd.bnd");
    EXPECT_TRUE(fs::exists("mill.3df"));
    EXPECT_TRUE(messages.has("875,0"));
    EXPECT_TRUE(messages.has("5007,1"));
    box2 box{};
    ASSERT_EQ(bnd_box(output, &box), 1);
    EXPECT_NEAR(box.x0, -0.2, 0.02);  // the cutter's growth cut to the outline at 0.2

    // An existing facet file is not exported again: a missing selection does not matter.
    messages.clear();
    EXPECT_EQ(boundaries_create(nullptr, ".", "sel.kvx", 0.01, outline, sizeof outline, &cutter,
                                output, sizeof output, "mill.3df"),
              1);
    EXPECT_FALSE(messages.has("6023,0"));
    char fresh[zboundary_path_max + 1] = "";
    EXPECT_EQ(boundaries_create(nullptr, ".", "missing.kvx", 0.01, fresh, sizeof fresh, &cutter,
                                output, sizeof output, "other.3df"),
              -1);
    EXPECT_TRUE(messages.has("6023,0"));

    // Selected surfaces outside the outline: the library succeeds with no boundary, which is
    // a failure here.
    write_plate("far.kvx", 100, 100);
    messages.clear();
    EXPECT_EQ(boundaries_create(nullptr, ".", "far.kvx", 0.01, outline, sizeof outline, &cutter,
                                output, sizeof output, "mill.3df"),
              -1);
    EXPECT_TRUE(messages.has("304,0"));
}

// A directory of sibling libraries for one test: empty, or with the facet library posing as
// the Z-boundary library (which lacks every Z-boundary export).
struct sibling_dir_override {
    std::string dir;
    explicit sibling_dir_override(bool impostor) {
        dir = fs::current_path().string() + "/libs";
        fs::create_directory(dir);
        if (impostor) {
            const fs::path bin = fs::path(testkit::module_library_path()).parent_path();
            fs::copy_file(bin / "libkvx3dfdll.so", dir + "/libkvZbnd.so");
        }
        setenv("TARNWICK_SIBLING_DIR", dir.c_str(), 1);
    }
    ~sibling_dir_override() { unsetenv("TARNWICK_SIBLING_DIR"); }
};

TEST(Zboundary, MissingLibraryOrExportGivesMinusOne) {
    testkit::scratch_dir dir;
    write_plate("sel.kvx", 0, 0);
    ASSERT_EQ(facet_library_export("sel.kvx", "m.3df", nullptr, 0.01), 0);
    tool_shape cutter{};
    {
        sibling_dir_override none(false);
        EXPECT_EQ(facet_library_export("sel.kvx", "x.3df", nullptr, 0.01), -1);
        EXPECT_EQ(zboundary_compute(nullptr, "m.3df", 0, "z.bnd"), -1);
        EXPECT_EQ(zboundary_outline(nullptr, "m.3df", 0, "z.bnd"), -1);
    }
    {
        // Only the newer library present: found with its switch on, missing without.
        sibling_dir_override newer(false);
        const fs::path bin = fs::path(testkit::module_library_path()).parent_path();
        fs::copy_file(bin / "libkvZbnd90.so", newer.dir + "/libkvZbnd90.so");
        EXPECT_EQ(zboundary_compute(nullptr, "m.3df", 0, "v.bnd"), -1);
        zboundary_library_v90_set(1);
        EXPECT_EQ(zboundary_compute(nullptr, "m.3df", 0, "v.bnd"), 1);
        zboundary_library_v90_set(0);
        fs::remove_all(newer.dir);
    }
    sibling_dir_override impostor(true);
    EXPECT_EQ(zboundary_compute(nullptr, "m.3df", 0, "z.bnd"), -1);
    EXPECT_EQ(zboundary_compute_limit(nullptr, "a.bnd", "b.bnd", 0, "z.bnd"), -1);
    EXPECT_EQ(zboundary_outline(nullptr, "m.3df", 0, "z.bnd"), -1);
    EXPECT_EQ(zboundary_offset(nullptr, "sel.kvx", "m.3df", &cutter, 0.01, "o.bnd", "z.bnd"), -1);
    EXPECT_FALSE(fs::exists("z.bnd"));
}

// How many limiting lines took a kept band, and how many had theirs built, in this process.
struct kept_band_counts {
    std::uint64_t hits = 0, misses = 0;
};
kept_band_counts kept_bands_so_far() {
    const std::string path = std::string(sibling_dir()) + "/" + zbnd_keep_file;
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return {};
    const auto entry = reinterpret_cast<zbnd_keep_record_fn>(dlsym(handle, zbnd_keep_entry));
    const zbnd_keep* keep = entry != nullptr ? entry(zbnd_keep_layout) : nullptr;
    const kept_band_counts counts = keep != nullptr ? kept_band_counts{keep->band_hits, keep->band_misses}
                                                    : kept_band_counts{};
    (void)dlclose(handle);
    return counts;
}

// The library is loaded for every call, but the bands of the limiting lines are kept from call
// to call once a line has come twice in a job: a call that takes every band from the kept ones
// writes the same bytes as the calls that built them, whatever ran in between, and a band is
// taken only for the same line at the same distance, scale and frame.
TEST(ZboundaryKeptBands, SameBytesAndOnlyForTheSameLineDistanceAndFrame) {
    testkit::scratch_dir dir;
    const world_axes w = world_frames();
    // Two rings (closed lines), a straight and a bent open line, off the origin so that no
    // other test of the process has had the same lines.
    testkit::write_file("limit.bnd",
                        ring_block(0.3125, 0.1875, 2) + ring_block(0.3125, 0.1875, 6) +
                            line_block(4.3125, -7.8125, 4.3125, 8.1875) +
                            "**BND 1\nX-8.5 Y-1.25 Z1\nX-6.5 Y0.75 Z1\nX-7.25 Y3.5 Z1\n**END\n");
    testkit::write_file("area.bnd", ring_block(0.3125, 0.1875, 10));
    constexpr std::uint64_t lines = 4;
    const auto run = [&](double scale, double origin_x, double distance) {
        const vec3 o{origin_x, 0, 0};
        zboundary_set_transformation(scale, &o.x, &w.x.x, &w.y.x, &w.z.x);
        std::filesystem::remove("out.bnd");
        EXPECT_EQ(zboundary_compute_limit(nullptr, "limit.bnd", "area.bnd", distance, "out.bnd"), 6);
        return testkit::read_file("out.bnd");
    };
    // The first call builds the bands and only remembers the lines; the second builds them
    // again and keeps them; the third takes them.
    const kept_band_counts start = kept_bands_so_far();
    const std::string built = run(5.0, 0, 0.5);
    EXPECT_EQ(run(5.0, 0, 0.5), built);
    const kept_band_counts first = kept_bands_so_far();
    EXPECT_EQ(first.misses, start.misses + 2 * lines);
    EXPECT_EQ(first.hits, start.hits);
    EXPECT_EQ(run(5.0, 0, 0.5), built);
    kept_band_counts now = kept_bands_so_far();
    EXPECT_EQ(now.hits, first.hits + lines);
    EXPECT_EQ(now.misses, first.misses);
    // Another distance (by one unit in the last place), scale or frame builds every band again.
    const struct {
        const char* name;
        double scale, origin_x, distance;
    } others[] = {
        {"distance", 5.0, 0, std::nextafter(0.5, 1.0)},
        {"scale", 4.0, 0, 0.5},
        {"frame", 5.0, 0.25, 0.5},
    };
    for (const auto& o : others) {
        const kept_band_counts before = kept_bands_so_far();
        (void)run(o.scale, o.origin_x, o.distance);
        now = kept_bands_so_far();
        EXPECT_EQ(now.hits, before.hits) << o.name;
        EXPECT_EQ(now.misses, before.misses + lines) << o.name;
    }
    // The first bands are still kept and give the same bytes after the other calls.
    const kept_band_counts before = kept_bands_so_far();
    EXPECT_EQ(run(5.0, 0, 0.5), built);
    EXPECT_EQ(kept_bands_so_far().hits, before.hits + lines);
    // A new job lets go of them and of the lines it has seen: its first two calls build every
    // band again, to the same bytes, and the third takes them.
    zboundary_run_start();
    const kept_band_counts job = kept_bands_so_far();
    EXPECT_EQ(run(5.0, 0, 0.5), built);
    EXPECT_EQ(run(5.0, 0, 0.5), built);
    now = kept_bands_so_far();
    EXPECT_EQ(now.hits, job.hits);
    EXPECT_EQ(now.misses, job.misses + 2 * lines);
    EXPECT_EQ(run(5.0, 0, 0.5), built);
    EXPECT_EQ(kept_bands_so_far().hits, now.hits + lines);
}

// A call whose lines are partly kept (with the union of their bands) and partly new unites the
// kept union with the new bands: it writes what a job that keeps nothing writes for those lines.
TEST(ZboundaryKeptBands, KeptUnionUnitedWithNewBandsGivesTheBytesOfAFreshJob) {
    testkit::scratch_dir dir;
    const world_axes w = world_frames();
    const std::string kept_lines = ring_block(-40.375, 20.625, 2) + line_block(-44.625, 15.375, -35.375, 15.375) +
                                   line_block(-44.625, 25.875, -35.375, 25.875) +
                                   "**BND 1\nX-46.5 Y18.25 Z1\nX-45.5 Y20.75 Z1\nX-46.25 Y23.5 Z1\n**END\n";
    testkit::write_file("kept.bnd", kept_lines);
    // The four kept lines and a fifth: the fifth band stays unpaired until the last union.
    testkit::write_file("more.bnd", kept_lines + line_block(-33.625, 17.125, -33.625, 24.125));
    testkit::write_file("area.bnd", ring_block(-40.375, 20.625, 9));
    const auto run = [&](const char* limit) {
        const vec3 o{0, 0, 0};
        zboundary_set_transformation(5.0, &o.x, &w.x.x, &w.y.x, &w.z.x);
        std::filesystem::remove("out.bnd");
        EXPECT_GT(zboundary_compute_limit(nullptr, limit, "area.bnd", 0.5, "out.bnd"), 0);
        return testkit::read_file("out.bnd");
    };
    zboundary_run_start();
    const std::string fresh = run("more.bnd");
    zboundary_run_start();
    (void)run("kept.bnd");
    (void)run("kept.bnd");
    const kept_band_counts before = kept_bands_so_far();
    EXPECT_EQ(run("more.bnd"), fresh);
    EXPECT_EQ(kept_bands_so_far().hits, before.hits + 4);
    EXPECT_EQ(run("more.bnd"), fresh);
}

}  // namespace
}  // namespace tarnwick
