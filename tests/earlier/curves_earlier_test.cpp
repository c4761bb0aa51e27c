// The earlier release's curves: the profile reader deletes its work file, the cubic segments
// tell of a lack of memory, the covered-hatch filter's boundary-step test reads the contour
// segment's vector, and the 3D offset's surface test takes the last segment whatever its tag.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "curves/cspline.h"
#include "curves/link_curve.h"
#include "curves/offs3d.h"
#include "curves/pcurve.h"
#include "curves/pkont3d.h"
#include "curves/profile_file.h"
#include "curves/stellist_filter.h"
#include "cycle/base/alloc_fault.h"
#include "geom/stellist.h"
#include "testkit/message_sink.h"
#include "testkit/numbered_model.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

TEST(EarlierProfileFile, WorkFileIsDeletedAfterSeveralProfiles) {
    testkit::scratch_dir dir;
    testkit::write_file("two.prf", "*PROFILE A\nX0 Y0\nX10 Y0\n**END\n*PROFILE B\nX0 Y5\nX10 Y5\n**END\n");
    pcurve_owner c(pcurve_read_file("two.prf", nullptr, 1.0, 0, 0));
    ASSERT_NE(c, nullptr);
    ASSERT_NE(c->next, nullptr);
    EXPECT_EQ(c->next->count, 2);
    EXPECT_FALSE(std::filesystem::exists("tmp.prf"));
    // A single profile is read without the work file and leaves the file alone.
    testkit::write_file("one.prf", "X0 Y0\nX3 Y4\n");
    pcurve_owner one(pcurve_read_file("one.prf", nullptr, 1.0, 0, 0));
    ASSERT_NE(one, nullptr);
    EXPECT_TRUE(std::filesystem::exists("one.prf"));
}

TEST(EarlierLinkCurve, CubicSegmentsTellOfALackOfMemory) {
    const vec3 p0{0, 0, 0}, p1{0, 1, 0}, p2{1, 1, 0}, p3{1, 0, 0};
    for (const int failing : {1, 2, 3, 4, 5}) {  // the knots, the segments, the x, y, z cubics
        testkit::message_sink sink;
        alloc_fault_arm(failing);
        cubic_segments_owner s(cubic_segments_new(&p0, &p1, &p2, &p3, 1.0));
        alloc_fault_arm(0);
        EXPECT_EQ(s, nullptr) << failing;
        EXPECT_EQ(sink.lines(), (std::vector<std::string>{"2,0"})) << failing;
    }
    testkit::message_sink sink;
    cubic_segments_owner ok(cubic_segments_new(&p0, &p1, &p2, &p3, 1.0));
    ASSERT_NE(ok, nullptr);
    EXPECT_TRUE(sink.lines().empty());
}

TEST(EarlierHatchFilter, BoundaryStepTestReadsTheSegmentsVector) {
    // One contour segment along x, side 1; a boundary-step hatch whose start lies 0.1 beside
    // it and whose end is far away. The vector on the other side keeps the hatch.
    for (const double vy : {-1.0, 1.0}) {
        stellist_owner l(stellist_new(4));
        ASSERT_EQ(stellist_append(l.get(), seg2{5, 0.1, 5, 3}), 1);
        l->kind = stellist_kind_steps;
        pkont3d_owner pk(pkont3d_new(4));
        ASSERT_NE(pk, nullptr);
        const seg3 s{0, 0, 0, 10, 0, 0};
        ASSERT_GE(pkont3d_add(pk.get(), s, vec3{5, vy, 0}, 0, 1), 0);
        ASSERT_EQ(stellist_filter_by_contour(l.get(), pk.get(), 0, 1), 1);
        EXPECT_EQ(l->count, vy > 0 ? 0 : 1) << vy;
    }
}

class EarlierOffsetSurface : public ::testing::Test, protected testkit::numbered_model {
protected:
    void TearDown() override { trisort_marked_surface_set(0); }
};

TEST_F(EarlierOffsetSurface, LastSegmentCountsEvenAtABoundaryEnd) {
    // The last segment ends at the boundary (second tag -2) on own triangle 2 (surface 0); the
    // next contact lies on part 1 (surface 1). The current release would pass the segment over
    // and, without a fallback list, see no change.
    pkont3d_owner pk(pkont3d_new(2));
    ASSERT_GE(pkont3d_add(pk.get(), seg3{0, 0, 0, 1, 0, 0}, vec3{}, 0, offs3d_boundary_tag), 0);
    offs3d_result result{pk.get(), nullptr, nullptr, nullptr};
    trisort_marked_surface_set(1);
    EXPECT_EQ(offs3d_same_surface_changed(&data_, &surface_, &params_, &result, 1, 1), 1);
    EXPECT_EQ(offs3d_same_surface_changed(&data_, &surface_, &params_, &result, 0, 1), 0);
}

}  // namespace
}  // namespace tarnwick
