// The collecting plane-information callback: plane triangles shifted by their z shift, plane
// heights sorted highest first with near-equal heights kept once, empty surfaces, and a
// triangle list that cannot grow.
#include <gtest/gtest.h>

#include <vector>

#include "contact/planeinfo.h"
#include "cycle/base/error.h"
#include "cycle/base/owner.h"
#include "geom/tlist.h"
#include "geom/trilist.h"

namespace tarnwick {
namespace {

// Clears the record and gives it fresh lists, as the Z-level control does.
struct plane_record {
    trilist_owner surfaces{trilist_new(8)};
    plane_record() {
        g_planeinfo = planeinfo{};
        g_planeinfo.triangles = trilist_new(2);
        g_planeinfo.heights = dbl_list_new(100);
    }
    ~plane_record() {
        (void)trilist_free(g_planeinfo.triangles);
        (void)dbl_list_free(g_planeinfo.heights);
        g_planeinfo = planeinfo{};
    }
    plane_record(const plane_record&) = delete;
    plane_record& operator=(const plane_record&) = delete;

    // Adds a square of two horizontal triangles of the side at height z; returns its first
    // index.
    int square(double z, double side) {
        const int first = surfaces->count;
        (void)trilist_append(surfaces.get(), tri3{{{0, 0, z}, {side, 0, z}, {side, side, z}}});
        (void)trilist_append(surfaces.get(), tri3{{{0, 0, z}, {side, side, z}, {0, side, z}}});
        return first;
    }
    int plane(int first, int end, double shift, double height) {
        const planeinfo_event e{planeinfo_plane, surfaces.get(), first, end, shift, height};
        return planeinfo_callback(&e);
    }
};

int send(std::int32_t kind) {
    planeinfo_event e{};
    e.kind = kind;
    return planeinfo_callback(&e);
}

TEST(PlaneInfo, CollectsSurfacesAndSortsHeights) {
    plane_record r;
    EXPECT_EQ(send(planeinfo_start), 1);
    EXPECT_EQ(g_planeinfo.started, 1);
    const int a = r.square(5.0, 2.0);
    const int b = r.square(10.0, 1.0);
    const int c = r.square(5.000001, 1.0);
    const int d = r.square(2.0, 1.0);
    EXPECT_EQ(r.plane(a, a + 2, 0.0, 5.0), 1);
    EXPECT_EQ(r.plane(b, b + 2, 0.0, 10.0), 1);
    EXPECT_EQ(r.plane(c, c + 2, 0.0, 5.000001), 1);
    EXPECT_EQ(r.plane(d, d + 2, 0.5, 1.5), 1);  // shifted by its allowance
    EXPECT_EQ(r.plane(d, d, 0.0, 7.0), 1);      // no triangles: nothing happens
    EXPECT_EQ(g_planeinfo.found, 1);
    ASSERT_EQ(g_planeinfo.triangles->count, 8);
    EXPECT_EQ(g_planeinfo.triangles->items[6].v[0].z, 2.5);
    EXPECT_EQ(send(planeinfo_surfaces_end), 1);
    EXPECT_EQ(g_planeinfo.finished, 0);
    EXPECT_EQ(send(planeinfo_end), 1);
    EXPECT_EQ(g_planeinfo.finished, 1);
    // 5, 10, 5.000001 and 2 in that order end as 10, 5.000001, 2.
    ASSERT_EQ(g_planeinfo.heights->count, 3);
    EXPECT_EQ(g_planeinfo.heights->items[0], 10.0);
    EXPECT_EQ(g_planeinfo.heights->items[1], 5.000001);
    EXPECT_EQ(g_planeinfo.heights->items[2], 2.0);
}

TEST(PlaneInfo, SmallSurfacesAreLoggedAndKept) {
    plane_record r;
    (void)error_reset();
    const int a = r.square(3.0, 0.01);  // area 0.0001
    EXPECT_EQ(r.plane(a, a + 2, 0.0, 3.0), 1);
    EXPECT_STREQ(error_last_source(), "small surface detected");
    EXPECT_EQ(g_planeinfo.triangles->count, 2);
    EXPECT_EQ(g_planeinfo.heights->count, 1);
}

TEST(PlaneInfo, ATriangleThatCannotBeStoredFailsTheCallback) {
    plane_record r;
    const int a = r.square(3.0, 1.0);
    trilist broken{};  // no item array: every append fails
    trilist* kept = g_planeinfo.triangles;
    g_planeinfo.triangles = &broken;
    (void)error_reset();
    EXPECT_EQ(r.plane(a, a + 2, 0.0, 3.0), -1);
    EXPECT_EQ(error_last_code(), -1);
    EXPECT_STREQ(error_last_source(), "planeinfo");
    EXPECT_EQ(g_planeinfo.heights->count, 0);
    g_planeinfo.triangles = kept;
}

TEST(PlaneInfo, HeightOrderNeverEqual) {
    const double a = 1.0, b = 2.0;
    EXPECT_EQ(planeinfo_height_cmp(&b, &a), -1);
    EXPECT_EQ(planeinfo_height_cmp(&a, &b), 1);
    EXPECT_EQ(planeinfo_height_cmp(&a, &a), 1);
}

}  // namespace
}  // namespace tarnwick
