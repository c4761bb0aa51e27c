// Projected boundary export: the projection frame, the computation scale by ball radius, one
// BND block and one exchange contour per profile, the path lines, and the failures that leave
// the boundary path unchanged. Engine a is still a stand-in that traces no point, so the path
// lines are checked on the block writer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "contact/proj_bnd.h"
#include "cycle/base/comp_scale.h"
#include "geom/csys.h"
#include "geom/plist.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

// The search goes on one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
int occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// The projection sets the module's frames; each test puts them back as it found them, so that
// the tests after it in the same process compute in the frames they expect.
struct frames_kept {
    // The frames are saved when the object is made, so it must be declared before the first call
    // that sets a frame. As a fixture member it is made before the test body runs and destroyed
    // after it.
    csys_frames saved = csys_save();
    frames_kept() = default;
    // A copy would restore the same frames a second time, possibly over newer ones.
    frames_kept(const frames_kept&) = delete;
    frames_kept& operator=(const frames_kept&) = delete;
    ~frames_kept() { csys_restore(saved); }
};

// x_axis is the expected x axis of the projection frame in world coordinates.
struct frame_case {
    vec3 direction;
    vec3 x_axis;
};

class ProjFrame : public testing::TestWithParam<frame_case> {
    frames_kept kept_;
};

TEST_P(ProjFrame, XAxisAndRightHandedFrame) {
    const frame_case& c = GetParam();
    ASSERT_EQ(proj_frame_set(c.direction), 1);
    // The unit vectors of the projection frame are turned into world coordinates, which gives the
    // frame's three axes to compare.
    vec3 x{1, 0, 0}, z{0, 0, 1}, y{0, 1, 0};
    csys_from_a(&x);
    csys_from_a(&y);
    csys_from_a(&z);
    EXPECT_NEAR(x.x, c.x_axis.x, 1e-12);
    EXPECT_NEAR(x.y, c.x_axis.y, 1e-12);
    EXPECT_NEAR(x.z, c.x_axis.z, 1e-12);
    // Dividing by the length lets a case use a direction that is not a unit vector.
    const double len = std::sqrt(c.direction.x * c.direction.x + c.direction.y * c.direction.y +
                                 c.direction.z * c.direction.z);
    EXPECT_NEAR(z.x, c.direction.x / len, 1e-12);
    EXPECT_NEAR(z.z, c.direction.z / len, 1e-12);
    // y = z cross x
    EXPECT_NEAR(y.x, z.y * x.z - z.z * x.y, 1e-12);
    EXPECT_NEAR(y.y, z.z * x.x - z.x * x.z, 1e-12);
    EXPECT_NEAR(y.z, z.x * x.y - z.y * x.x, 1e-12);
}

// For the level and the tilted direction the expected x axis is world z cross the direction, made
// unit length: (0, 0.6, 0.8) gives (-0.6, 0, 0) and so (-1, 0, 0). Straight up and down that
// product is zero, and the x axis is world -y for up and +y for down.
INSTANTIATE_TEST_SUITE_P(Directions, ProjFrame,
                         testing::Values(frame_case{{0, 0, 1}, {0, -1, 0}},
                                         frame_case{{1, 0, 0}, {0, 1, 0}},
                                         frame_case{{0, 0, -1}, {0, 1, 0}},
                                         frame_case{{0, 0.6, 0.8}, {-1, 0, 0}}));

TEST(ProjFrameSet, NoDirectionFails) {
    const frames_kept kept;
    EXPECT_EQ(proj_frame_set(vec3{0, 0, 0}), -1);
}

TEST(ProjectedPathWrite, NPointLinesAndNMinusOneObjectLines) {
    const frames_kept kept;
    testkit::scratch_dir dir;
    ASSERT_EQ(proj_frame_set(vec3{0, 0, 1}), 1);
    plist_owner path{plist_new(8, 0)};
    ASSERT_TRUE(path);
    for (int i = 0; i < 4; ++i) {
        path->points[i] = vec3{static_cast<double>(i), 1, 2};
    }
    // The points were written straight into the array, so the count has to be set by hand before
    // the writer sees them.
    path->count = 4;
    std::FILE* bnd = std::fopen("p.bnd", "w");
    std::FILE* kvx = std::fopen("p.kvx", "w");
    projected_path_write(bnd, kvx, path.get());
    // Closing writes out the buffered text, so it must come before the files are read.
    std::fclose(bnd);
    std::fclose(kvx);
    const std::string b = testkit::read_file("p.bnd");
    // The line break in the pattern counts just lines that begin with X, one per point.
    EXPECT_EQ(occurrences(b, "\nX"), 4);
    // The frame x axis is world -y, y is world x: point (1, 1, 2) is world (1, -1, 2).
    EXPECT_NE(b.find("X1.000000 Y-1.000000 Z2.000000"), std::string::npos) << b;
    const std::string k = testkit::read_file("p.kvx");
    // Each object line joins two neighbouring points, so four points give three.
    EXPECT_EQ(occurrences(k, "  oL( "), 3);
    EXPECT_EQ(k.substr(0, 16), "oContour[1]()\n{\n");
}

const char* proj_plate_stl =
    "solid p\n facet normal 0 0 1\n  outer loop\n   vertex 0 0 1\n   vertex 10 0 1\n"
    "   vertex 10 10 1\n  endloop\n endfacet\n facet normal 0 0 1\n  outer loop\n"
    "   vertex 0 0 1\n   vertex 10 10 1\n   vertex 0 10 1\n  endloop\n endfacet\nendsolid p\n";

// Three separate lines over the plate, each with its own end mark, so that blocks per profile can
// be told from blocks per point.
const char* three_profiles =
    "*PROFILE A\nX1 Y1 Z0\nX9 Y1 Z0\n**END\n*PROFILE B\nX1 Y5 Z0\nX9 Y5 Z0\n**END\n"
    "*PROFILE C\nX1 Y8 Z0\nX9 Y8 Z0\n**END\n";

// The smaller the ball, the larger the scale the frame is expected to have.
struct scale_case {
    double radius;
    double frame_scale;
};

class ProjectedExport : public testing::TestWithParam<scale_case> {
    frames_kept kept_;
};

TEST_P(ProjectedExport, BlocksPerProfileAndScaleBack) {
    testkit::scratch_dir dir;
    testkit::write_file("plate.stl", proj_plate_stl);
    testkit::write_file("b.prf", three_profiles);
    // The buffer is both input and output: it holds the profile file's name at the call and the
    // new boundary file's name after success, so it must be writable and its size is passed along.
    char boundary[256] = "b.prf";
    comp_scale = 1;
    EXPECT_EQ(projected_boundary_export(boundary, sizeof boundary, "plate.stl", "", "", ".", 0, 0,
                                        vec3{0, 0, 1}, GetParam().radius),
              1);
    EXPECT_STREQ(boundary, "./proj.bnd");
    // The global scale is back at the 1 set before the call, while the frame keeps the scale
    // chosen for the radius; the fixture's frames_kept puts the frames back afterwards.
    EXPECT_EQ(comp_scale, 1.0);
    EXPECT_DOUBLE_EQ(csys_scale(), GetParam().frame_scale);
    EXPECT_EQ(occurrences(testkit::read_file("proj.bnd"), "**BND 1\n"), 3);
    const std::string kvx = testkit::read_file("proj.kvx");
    EXPECT_EQ(occurrences(kvx, "oContour[1]()"), 3);
    // rfind with position 0 tests whether the text starts with this header, without searching the
    // rest.
    EXPECT_EQ(kvx.rfind("Varnholt Data Exchange File (c) Quillmate, 1993\nkVX-Version: 1.0\n"
                        "temporary\ncvdriltl\n\nvprecision(4) ; Nachkommastellen\n\n",
                        0),
              0u);
}

INSTANTIATE_TEST_SUITE_P(Radii, ProjectedExport,
                         testing::Values(scale_case{0.5, 25}, scale_case{1.5, 2},
                                         scale_case{3, 1}));

TEST(ProjectedExportFailure, BoundaryPathStaysOnFailure) {
    const frames_kept kept;
    testkit::scratch_dir dir;
    testkit::write_file("plate.stl", proj_plate_stl);
    testkit::write_file("b.prf", three_profiles);
    struct failing {
        const char* name;
        const char* model;
        const char* profiles;
        vec3 direction;
    };
    // One input is bad at a time and the others are good, so each failure has a single cause. The
    // radius 0.5 would ask for a scale other than 1, which makes the check of comp_scale below
    // meaningful.
    for (const failing& f : {failing{"no direction", "plate.stl", "b.prf", {0, 0, 0}},
                             failing{"no model", "missing.stl", "b.prf", {0, 0, 1}},
                             failing{"no profiles", "plate.stl", "missing.prf", {0, 0, 1}}}) {
        char boundary[256];
        std::snprintf(boundary, sizeof boundary, "%s", f.profiles);
        comp_scale = 1;
        EXPECT_EQ(projected_boundary_export(boundary, sizeof boundary, f.model, "", "", ".", 0, 0,
                                            f.direction, 0.5),
                  -1)
            << f.name;
        // The caller's buffer still names its own profiles, not a proj.bnd that was never
        // finished.
        EXPECT_STREQ(boundary, f.profiles) << f.name;
        EXPECT_EQ(comp_scale, 1.0) << f.name;
    }
    // proj.bnd cannot be made: the profiles are kept, the result is still 1.
    char boundary[256] = "b.prf";
    EXPECT_EQ(projected_boundary_export(boundary, sizeof boundary, "plate.stl", "", "",
                                        "no/such/dir", 0, 0, vec3{0, 0, 1}, 3),
              1);
    EXPECT_STREQ(boundary, "b.prf");
}

}  // namespace
}  // namespace tarnwick
