// Level contours from 3D profile ranges and back: closing within 0.1, the open contour's extra
// start point, no merging below ten segments, the rotation of the start, free points on the
// boundary, and the start of the profile after its gap. Also the Z-level exchange-file header.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "curves/pkont3d.h"
#include "models/kvx_elem.h"
#include "testkit/testkit.h"
#include "zlevel/exchange/zmil_kvx.h"
#include "zlevel/exchange/zpath_list.h"
#include "zlevel/exchange/zpath_profile.h"

namespace tarnwick {
namespace {

// A profile through the points (closing back to the first when close is set), at height z,
// with vector (i, -i, z) and tags (10 + i, 1) on segment i.
pkont3d_owner profile_through(const std::vector<pt2>& pts, bool close, double z = 5.0) {
    pkont3d_owner pk{pkont3d_new(16)};
    const std::size_t n = close ? pts.size() : pts.size() - 1;
    for (std::size_t i = 0; i < n; ++i) {
        const pt2 a = pts[i], b = pts[(i + 1) % pts.size()];
        const seg3 s{a.x, a.y, z, b.x, b.y, z};
        const vec3 v{static_cast<double>(i), -static_cast<double>(i), z};
        EXPECT_GE(pkont3d_add(pk.get(), s, v, static_cast<std::int32_t>(10 + i), 1), 0);
    }
    return pk;
}

zpath_owner fresh(double z = 5.0) {
    zpath_owner zp{zpath_new(0)};
    zp->z = z;
    return zp;
}

TEST(ProfileToZpath, ClosedSquareKeepsItsFourCornersFromTheLastSegmentsEnd) {
    // A square with a collinear midpoint on the bottom edge: 5 segments, fewer than 10, so the
    // midpoint is not merged even though its tags would allow it.
    const auto pk = profile_through({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {0, 10}}, true);
    zpath_owner zp = fresh();
    ASSERT_EQ(profile_to_zpath(zp.get(), pk.get(), 0, 5), 1);
    ASSERT_EQ(zp->count, 5);
    EXPECT_EQ(zp->closed, 1);
    EXPECT_EQ(zp->orientation, 1);
    EXPECT_EQ(zp->area, 100.0);
    // Point 0 is the end of the last segment (the first start), with the last segment's data.
    EXPECT_EQ(zp->pts[0], 0.0f);
    EXPECT_EQ(zp->pts[1], 0.0f);
    EXPECT_EQ(zp->contact_ref[0], 14);
    EXPECT_EQ(zp->contact_pt[0], 4.0f);
    EXPECT_EQ(zp->pts[2], 5.0f);
    EXPECT_EQ(zp->contact_ref[1], 10);
    EXPECT_EQ(zpath_get_tolerance(), zpath_tolerance_none);  // restored
}

TEST(ProfileToZpath, LongRangesMergeCollinearPoints) {
    std::vector<pt2> pts;
    for (int i = 0; i < 10; ++i) pts.push_back(pt2{static_cast<double>(i), 0.0});
    pts.push_back(pt2{10, 10});
    pts.push_back(pt2{0, 10});
    pkont3d_owner pk{pkont3d_new(16)};
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const pt2 a = pts[i], b = pts[(i + 1) % pts.size()];
        ASSERT_GE(pkont3d_add(pk.get(), seg3{a.x, a.y, 5, b.x, b.y, 5}, vec3{}, 7, 1), 0);
    }
    zpath_owner zp = fresh();
    ASSERT_EQ(profile_to_zpath(zp.get(), pk.get(), 0, pk->count), 1);
    // The run (1,0) .. (9,0) merges while it is added; the first corner moves to the front
    // afterwards and stays.
    ASSERT_EQ(zp->count, 5);
    EXPECT_EQ(zp->pts[2], 1.0f);
    EXPECT_EQ(zp->pts[4], 9.0f);
    EXPECT_EQ(zp->area, 95.0);
}

TEST(ProfileToZpath, AnOpenRangeGetsItsStartPointInFront) {
    // The last end lies 0.2 from the first start.
    const auto pk = profile_through({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0.2}}, false);
    zpath_owner zp = fresh();
    ASSERT_EQ(profile_to_zpath(zp.get(), pk.get(), 0, 4), 1);
    ASSERT_EQ(zp->count, 5);
    EXPECT_EQ(zp->closed, 0);
    EXPECT_EQ(zp->orientation, 0);
    EXPECT_EQ(zp->area, 0.0);
    EXPECT_EQ(zp->pts[0], 0.0f);
    EXPECT_EQ(zp->pts[1], 0.0f);
    EXPECT_EQ(zp->contact_ref[0], -1);
    EXPECT_EQ(zp->contact_kind[0], 0);
    EXPECT_EQ(zp->contact_pt[2], 0.0f);
    EXPECT_EQ(zp->pts[9], 0.2f);
}

TEST(ProfileToZpath, ClosesWithinATenth) {
    const auto pk = profile_through({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0.09}}, false);
    zpath_owner zp = fresh();
    ASSERT_EQ(profile_to_zpath(zp.get(), pk.get(), 0, 4), 1);
    EXPECT_EQ(zp->closed, 1);
    EXPECT_EQ(zp->count, 4);
}

TEST(ProfileToZpath, BadArguments) {
    const auto pk = profile_through({{0, 0}, {10, 0}, {10, 10}}, true);
    zpath_owner zp = fresh();
    EXPECT_EQ(profile_to_zpath(nullptr, pk.get(), 0, 3), -1);
    EXPECT_EQ(profile_to_zpath(zp.get(), nullptr, 0, 3), 0);
    EXPECT_EQ(profile_to_zpath(zp.get(), pk.get(), 0, 4), 0);
    EXPECT_EQ(profile_to_zpath(zp.get(), pk.get(), 2, 2), 0);
    EXPECT_EQ(profile_to_zpath(zp.get(), pk.get(), -1, 2), 0);
    pkont3d_owner empty{pkont3d_new(2)};
    EXPECT_EQ(profile_to_zpath(zp.get(), empty.get(), 0, 0), 0);
    EXPECT_EQ(zp->count, 0);
}

zpath_owner profile_contour_of(const std::vector<pt2>& pts, double z = 3.0) {
    zpath_owner zp{zpath_new(0)};
    zp->z = z;
    zp->closed = 1;
    zpath_set_tolerance(0.0);
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const float c[3] = {static_cast<float>(i), 0.0f, 0.0f};
        EXPECT_EQ(zpath_add_point(zp.get(), static_cast<float>(pts[i].x),
                                  static_cast<float>(pts[i].y), c,
                                  static_cast<std::int32_t>(100 + i), 2),
                  1);
    }
    zpath_set_tolerance(zpath_tolerance_none);
    return zp;
}

TEST(ZpathToProfile, ClosedContourGivesOneSegmentPerPoint) {
    const auto zp = profile_contour_of({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    pkont3d_owner pk{pkont3d_new(2)};
    ASSERT_EQ(zpath_to_profile(pk.get(), zp.get(), 0), 1);
    ASSERT_EQ(pk->count, 4);
    const seg3& s = pk->segments[0];
    EXPECT_EQ(s.x1, 0.0);
    EXPECT_EQ(s.x2, 10.0);
    EXPECT_EQ(s.z1, 3.0);
    EXPECT_EQ(s.z2, 3.0);
    EXPECT_EQ(pk->first_tags[0], 101);  // the end point's data
    EXPECT_EQ(pk->vectors[0].x, 1.0);
    EXPECT_EQ(pk->segments[3].x2, 0.0);
    EXPECT_EQ(pk->segments[3].y2, 0.0);
}

TEST(ZpathToProfile, FreePointsOnTheOuterBoundaryOpenTheProfileAfterTheGap) {
    auto zp = profile_contour_of({{0, 0}, {4, 0}, {8, 0}, {12, 0}, {12, 6}, {6, 10}, {0, 6}});
    for (int i : {3, 4}) {
        zp->contact_ref[i] = zpath_ref_free;
        zp->contact_kind[i] = -1;
    }
    pkont3d_owner pk{pkont3d_new(2)};
    ASSERT_EQ(zpath_to_profile(pk.get(), zp.get(), 0), 1);
    ASSERT_EQ(pk->count, 5);
    // Starts with the segment that leaves point 4, runs round to point 2.
    EXPECT_EQ(pk->segments[0].x1, 12.0);
    EXPECT_EQ(pk->segments[0].y1, 6.0);
    EXPECT_EQ(pk->segments[4].x2, 8.0);
    for (int k = 1; k < pk->count; ++k) {
        EXPECT_EQ(pk->segments[k].x1, pk->segments[k - 1].x2) << k;
        EXPECT_EQ(pk->segments[k].y1, pk->segments[k - 1].y2) << k;
    }
}

TEST(ZpathToProfile, IslandFreePointsAreKeptOnlyWithTheOption) {
    auto zp = profile_contour_of({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    zp->contact_ref[2] = zpath_ref_free;
    zp->contact_kind[2] = 1;  // on island 1
    pkont3d_owner without{pkont3d_new(2)};
    ASSERT_EQ(zpath_to_profile(without.get(), zp.get(), 0), 1);
    EXPECT_EQ(without->count, 3);
    // The run begins after the gap: with the segment that leaves point 2.
    EXPECT_EQ(without->segments[0].x1, 10.0);
    EXPECT_EQ(without->segments[0].y1, 10.0);
    pkont3d_owner with{pkont3d_new(2)};
    ASSERT_EQ(zpath_to_profile(with.get(), zp.get(), zpath_profile_keep_islands), 1);
    EXPECT_EQ(with->count, 4);
}

TEST(ZpathToProfile, AppendsBehindExistingSegmentsAndRefusesSmallContours) {
    const auto zp = profile_contour_of({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    pkont3d_owner pk{pkont3d_new(2)};
    ASSERT_GE(pkont3d_add(pk.get(), seg3{50, 50, 0, 60, 60, 0}, vec3{}, 1, 1), 0);
    ASSERT_EQ(zpath_to_profile(pk.get(), zp.get(), 0), 1);
    EXPECT_EQ(pk->count, 5);
    EXPECT_EQ(pk->segments[0].x1, 50.0);
    EXPECT_EQ(pk->segments[1].x1, 0.0);
    const auto two = profile_contour_of({{0, 0}, {1, 0}});
    EXPECT_EQ(zpath_to_profile(pk.get(), two.get(), 0), 0);
    EXPECT_EQ(zpath_to_profile(pk.get(), nullptr, 0), 0);
    EXPECT_EQ(zpath_to_profile(nullptr, zp.get(), 0), -1);
    EXPECT_EQ(pk->count, 5);
}

TEST(ZmilKvx, FileHeaderLines) {
    testkit::scratch_dir dir;
    std::FILE* f = std::fopen("h.kvx", "w");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(kvx_write_file_header(f), 1);
    std::fclose(f);
    EXPECT_EQ(testkit::read_file("h.kvx"),
              std::string(kvx_maker_line) +
                  "\nkVX-Version: 1.0\nGeometry\ncuzmiltl\n\nvprecision(8) ; Nachkommastellen\n\n");
    EXPECT_EQ(kvx_write_file_header(nullptr), 0);
}

}  // namespace
}  // namespace tarnwick
