// Drop-height grids: the fill against single drops of engine b, break stations, the files
// and dumps, and the interpolation inside the float grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "contact/contact_b.h"
#include "contact/dropnet.h"
#include "cycle/base/alloc_fault.h"
#include "cycle/base/messages.h"
#include "geom/model.h"
#include "geom/trilist.h"
#include "models/model.h"
#include "models/model_load.h"
#include "models/model_tris.h"
#include "testkit/model_files.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"

namespace tarnwick {
namespace {

// A ridge along y: two slopes meeting at x = 0, z = 5, falling to z = 0 at x = -5 and x = 5.
std::vector<tri3> ridge() {
    return {tri3{{{-5, -10, 0}, {0, -10, 5}, {0, 10, 5}}}, tri3{{{-5, -10, 0}, {0, 10, 5}, {-5, 10, 0}}},
            tri3{{{0, -10, 5}, {5, -10, 0}, {5, 10, 0}}}, tri3{{{0, -10, 5}, {5, 10, 0}, {0, 10, 5}}}};
}

// The tip height of the tool dropped at (x, y) with engine b directly, or NaN without contact.
double single_drop(const testkit::tri_model& tm, const tool_shape& t, double x, double y) {
    contact_set_model_b(tm.m.tris, tm.m.item_min, tm.m.item_max, nullptr, tm.m.z_bottom,
                        tm.m.z_top, 0);
    std::vector<std::int32_t> all(static_cast<std::size_t>(tm.m.tris->count));
    for (std::size_t k = 0; k < all.size(); ++k) all[k] = static_cast<std::int32_t>(k);
    vec3 pos{x, y, tm.m.z_bottom};
    vec3 contact{};
    std::int32_t flag = 0;
    const int r = contact_point_b(&pos, 1000.0, &t, all.data(), static_cast<std::int32_t>(all.size()),
                                  &contact, &flag);
    return r > 0 && flag != 0 ? pos.z - t.corner : std::nan("");
}

TEST(DropNetFill, BallNodesEqualSingleDropsAtTheTip) {
    testkit::tri_model tm(ridge());
    dropnet_owner net{dropnet_new(-3.0, -2.0, 5, 7, 1.0, 1.0)};
    ASSERT_TRUE(net);
    ASSERT_EQ(dropnet_compute(net.get(), &tm.m, nullptr, 1.0, 1.0), 0);
    const tool_shape t = testkit::ball_tool(1.0);
    for (int i = 0; i < net->rows; ++i) {
        for (int j = 0; j < net->columns; ++j) {
            const double x = net->x0 + j * net->column_spacing;
            const double y = net->y0 + i * net->row_spacing;
            ASSERT_EQ(net->state[i][j], 1) << "node " << i << "," << j;
            EXPECT_NEAR(net->height[i][j], single_drop(tm, t, x, y), 1e-9) << "node " << i << "," << j;
        }
    }
    // On the flank the sphere's centre rises by r / cos(45) above the surface: tip above it,
    // contact off the axis (steep). At the ridge line the contact is under the axis.
    EXPECT_NEAR(net->height[2][1], (-2.0 + 5.0) + std::sqrt(2.0) - 1.0, 1e-9);
    EXPECT_EQ(net->flag[2][1], 1);
    EXPECT_NEAR(net->height[2][3], 5.0, 1e-9);
    EXPECT_EQ(net->flag[2][3], 0);
}

TEST(DropNetFill, RequestedCutterOverridesTheModelsAndIsRestored) {
    testkit::tri_model tm(ridge());
    tm.tool = testkit::ball_tool(2.0);
    fdropnet_owner fnet{fdropnet_new(-3.0, 0.0, 2, 3, 1.0, 1.0)};
    ASSERT_TRUE(fnet);
    // A flat cutter of radius 1 on the flank: its rim rests on the slope one radius uphill
    // (tip at z + 1), on the ridge line itself from x = -1 on.
    ASSERT_EQ(fdropnet_compute(fnet.get(), &tm.m, nullptr, 1.0, 0.0), 0);
    for (int j = 0; j < 3; ++j) {
        EXPECT_NEAR(fnet->height[1][j], 3.0 + j, 1e-5) << j;
        EXPECT_EQ(fnet->flag[1][j], 1) << j;  // the rim, off the axis
    }
    // The model's own cutter is untouched: the fill works on a clone.
    EXPECT_EQ(tm.tool.radius, 2.0);
    EXPECT_EQ(tm.tool.type, tool_type_ball);
}

TEST(DropNetFill, BreakStationsHaveNoHeightInTheDoubleGridOnly) {
    testkit::tri_model tm(ridge());
    // Ball centres above the z window's top are break stations: those near the ridge.
    tm.m.z_top = 4.0;
    dropnet_owner net{dropnet_new(-4.0, 0.0, 2, 9, 1.0, 1.0)};
    fdropnet_owner fnet{fdropnet_new(-4.0, 0.0, 2, 9, 1.0, 1.0)};
    ASSERT_EQ(dropnet_compute(net.get(), &tm.m, nullptr, 1.0, 1.0), 0);
    ASSERT_EQ(fdropnet_compute(fnet.get(), &tm.m, nullptr, 1.0, 1.0), 0);
    const tool_shape t = testkit::ball_tool(1.0);
    int breaks = 0;
    for (int j = 0; j < 9; ++j) {
        const double tip = single_drop(tm, t, -4.0 + j, 0.0);
        const bool above = tip + 1.0 > tm.m.z_top + 1e-5;
        breaks += above ? 1 : 0;
        EXPECT_EQ(net->state[0][j], above ? 0 : 1) << "column " << j;
        if (!above) {
            EXPECT_NEAR(net->height[0][j], tip, 1e-9);
        }
        EXPECT_EQ(fnet->state[0][j], 1) << "column " << j;
        EXPECT_NEAR(fnet->height[0][j], tip, 1e-5) << "column " << j;
    }
    EXPECT_GE(breaks, 3);
    EXPECT_LE(breaks, 7);
}

// A facet model (kind 4) is traced by the facet engine; its grid holds the same heights,
// states and steep flags as that of the same ridge loaded as a triangle list.
TEST(DropNetFill, FacetModelFillsLikeItsTriangleTwin) {
    testkit::scratch_dir dir;
    std::vector<testkit::tri_record> records;
    for (const tri3& t : ridge())
        records.push_back(testkit::tri_triangle(0, {t.v[0].x, t.v[0].y, t.v[0].z}, {t.v[1].x, t.v[1].y, t.v[1].z},
                                                {t.v[2].x, t.v[2].y, t.v[2].z}));
    testkit::write_file("ridge.3df", testkit::tri_v1_image(records));
    struct loaded {
        tool_shape tool = testkit::ball_tool(1.0);
        model m{};
        dropnet_owner net{dropnet_new(-4.0, -2.0, 5, 9, 1.0, 1.0)};
        explicit loaded(std::int32_t kind) {
            (void)model_init(&m, kind);
            m.tool = &tool;
            EXPECT_EQ(model_load(&m, "ridge.3df"), 0) << kind;
            m.z_bottom = -100.0;
            m.z_top = 100.0;
        }
        ~loaded() { model_free(&m); }
    };
    loaded tris(model_kind_triangles), facets(model_kind_facets);
    ASSERT_TRUE(tris.net && facets.net);
    ASSERT_EQ(dropnet_compute(tris.net.get(), &tris.m, nullptr, 1.0, 1.0), 0);
    ASSERT_EQ(dropnet_compute(facets.net.get(), &facets.m, nullptr, 1.0, 1.0), 0);
    int steep = 0;
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 9; ++j) {
            ASSERT_EQ(facets.net->state[i][j], 1) << "node " << i << "," << j;
            EXPECT_NEAR(facets.net->height[i][j], tris.net->height[i][j], 1e-9) << "node " << i << "," << j;
            EXPECT_EQ(facets.net->flag[i][j], tris.net->flag[i][j]) << "node " << i << "," << j;
            steep += facets.net->flag[i][j];
        }
    }
    EXPECT_NEAR(facets.net->height[2][4], 5.0, 1e-9);  // on the ridge line
    EXPECT_EQ(facets.net->flag[2][4], 0);
    EXPECT_GT(steep, 0);
}

int always_cancel() { return 1; }

TEST(DropNetFill, CancelStopsTheDoubleGridOnly) {
    testkit::tri_model tm(ridge());
    (void)cancel_poll_set(always_cancel);
    dropnet_owner net{dropnet_new(-3.0, -2.0, 3, 3, 1.0, 1.0)};
    fdropnet_owner fnet{fdropnet_new(-3.0, -2.0, 3, 3, 1.0, 1.0)};
    EXPECT_EQ(dropnet_compute(net.get(), &tm.m, nullptr, 1.0, 1.0), -2);
    EXPECT_EQ(fdropnet_compute(fnet.get(), &tm.m, nullptr, 1.0, 1.0), 0);
    (void)cancel_poll_set(nullptr);  // the setter answers the poll it was given
    EXPECT_EQ(net->state[0][0], 0);
    EXPECT_EQ(fnet->state[0][0], 1);
}

TEST(DropNetFill, ConstructorsFailCleanly) {
    EXPECT_EQ(dropnet_new(0, 0, -1, 3, 1, 1), nullptr);
    EXPECT_EQ(fdropnet_new(0, 0, 3, -1, 1, 1), nullptr);
    // Each of the 13 allocations of a 3-row grid in turn: null each time, nothing leaked (ASan).
    for (int k = 1; k <= 13; ++k) {
        alloc_fault_arm(k);
        DropNet* net = dropnet_new(0, 0, 3, 2, 1, 1);
        alloc_fault_arm(0);
        EXPECT_EQ(net, nullptr) << "allocation " << k;
        (void)dropnet_free(net);
    }
    alloc_fault_arm(14);
    dropnet_owner net{dropnet_new(0, 0, 3, 2, 1, 1)};
    alloc_fault_arm(0);
    EXPECT_TRUE(net);
    EXPECT_EQ(dropnet_free(nullptr), 0);
    EXPECT_EQ(fdropnet_free(nullptr), 0);
}

struct net_values {
    double h[2][3] = {{1.5, -2.25, 3.0}, {0.125, 7.0, -1.0}};
    std::int16_t s[2][3] = {{1, 0, 1}, {1, 1, 0}};
    std::uint8_t f[2][3] = {{0, 1, 0}, {1, 0, 0}};
};

template <class Net>
void fill_values(Net* net) {
    const net_values v;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) {
            net->height[i][j] = static_cast<std::remove_reference_t<decltype(net->height[i][j])>>(v.h[i][j]);
            net->state[i][j] = static_cast<std::remove_reference_t<decltype(net->state[i][j])>>(v.s[i][j]);
            net->flag[i][j] = v.f[i][j];
        }
}

long long file_size(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    return in ? static_cast<long long>(in.tellg()) : -1;
}

TEST(DropNetFile, RoundTripOfBothKinds) {
    testkit::scratch_dir dir;
    dropnet_owner net{dropnet_new(10.5, -3.0, 2, 3, 0.5, 0.25)};
    fdropnet_owner fnet{fdropnet_new(10.5, -3.0, 2, 3, 0.5, 0.25)};
    fill_values(net.get());
    fill_values(fnet.get());
    ASSERT_EQ(dropnet_save(net.get(), "n.bin"), 1);
    ASSERT_EQ(fdropnet_save(fnet.get(), "f.bin"), 1);
    EXPECT_EQ(file_size("n.bin"), 40 + 6 * 11);
    EXPECT_EQ(file_size("f.bin"), 40 + 6 * 6);
    dropnet_owner back{dropnet_load("n.bin")};
    fdropnet_owner fback{fdropnet_load("f.bin")};
    ASSERT_TRUE(back);
    ASSERT_TRUE(fback);
    EXPECT_EQ(back->x0, 10.5);
    EXPECT_EQ(back->y0, -3.0);
    EXPECT_EQ(back->rows, 2);
    EXPECT_EQ(back->columns, 3);
    EXPECT_EQ(back->row_spacing, 0.5);
    EXPECT_EQ(back->column_spacing, 0.25);
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(back->height[i][j], net->height[i][j]);
            EXPECT_EQ(back->state[i][j], net->state[i][j]);
            EXPECT_EQ(back->flag[i][j], net->flag[i][j]);
            EXPECT_EQ(fback->height[i][j], fnet->height[i][j]);
            EXPECT_EQ(fback->state[i][j], fnet->state[i][j]);
            EXPECT_EQ(fback->flag[i][j], fnet->flag[i][j]);
        }
    // The header is little-endian and packed: rows at byte 16, the first height at 40.
    std::ifstream in("n.bin", std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes[16], 2);
    EXPECT_EQ(bytes[20], 3);
    double first = 0;
    std::memcpy(&first, &bytes[40], 8);
    EXPECT_EQ(first, 1.5);
    EXPECT_EQ(bytes[48], 1);  // state of node (0, 0)
    EXPECT_EQ(bytes[40 + 11 + 10], 1);  // flag of node (0, 1)
}

TEST(DropNetFile, NullNetEmptyAndBadFiles) {
    testkit::scratch_dir dir;
    EXPECT_EQ(dropnet_save(nullptr, "empty.bin"), 1);
    EXPECT_EQ(file_size("empty.bin"), 0);
    EXPECT_EQ(dropnet_load("empty.bin"), nullptr);
    EXPECT_EQ(fdropnet_load("empty.bin"), nullptr);
    EXPECT_EQ(dropnet_save(nullptr, nullptr), -1);
    EXPECT_EQ(dropnet_save(nullptr, "no/such/dir/x.bin"), -1);
    EXPECT_EQ(dropnet_load(nullptr), nullptr);
    EXPECT_EQ(dropnet_load("missing.bin"), nullptr);

    dropnet_owner net{dropnet_new(0, 0, 2, 3, 1, 1)};
    ASSERT_EQ(dropnet_save(net.get(), "n.bin"), 1);
    const std::string whole = testkit::read_file("n.bin");
    struct bad_case {
        const char* name;
        std::string bytes;
    };
    auto with_size = [&](std::int32_t rows, std::int32_t columns) {
        std::string b = whole;
        std::memcpy(&b[16], &rows, 4);
        std::memcpy(&b[20], &columns, 4);
        return b;
    };
    const bad_case cases[] = {
        {"header cut", whole.substr(0, 39)},
        {"last cell cut", whole.substr(0, whole.size() - 1)},
        {"rows 0", with_size(0, 3)},
        {"columns negative", with_size(2, -3)},
        {"more cells than the file holds", with_size(3, 3)},
        {"product beyond int32", with_size(0x7fffffff, 0x7fffffff)},
    };
    for (const bad_case& c : cases) {
        testkit::write_file("bad.bin", c.bytes);
        EXPECT_EQ(dropnet_load("bad.bin"), nullptr) << c.name;
    }
    // The float grid's cells are smaller: the double file with its header reads as a float
    // grid only when the sizes fit, and a cut float file fails likewise.
    fdropnet_owner fnet{fdropnet_new(0, 0, 2, 3, 1, 1)};
    ASSERT_EQ(fdropnet_save(fnet.get(), "f.bin"), 1);
    const std::string fwhole = testkit::read_file("f.bin");
    testkit::write_file("bad.bin", fwhole.substr(0, fwhole.size() - 1));
    EXPECT_EQ(fdropnet_load("bad.bin"), nullptr);
}

TEST(DropNetFile, DumpLines) {
    testkit::scratch_dir dir;
    dropnet_owner net{dropnet_new(1.0, 2.0, 2, 3, 0.5, 0.25)};
    fdropnet_owner fnet{fdropnet_new(1.0, 2.0, 2, 3, 0.5, 0.25)};
    fill_values(net.get());
    fill_values(fnet.get());
    ASSERT_EQ(dropnet_dump(net.get(), "n.txt"), 1);
    ASSERT_EQ(fdropnet_dump(fnet.get(), "f.txt"), 1);
    const std::string expected =
        "1.000000 2.000000 1.500000 1 0\n"
        "1.250000 2.000000 -2.250000 0 1\n"
        "1.500000 2.000000 3.000000 1 0\n"
        "1.000000 2.500000 0.125000 1 1\n"
        "1.250000 2.500000 7.000000 1 0\n"
        "1.500000 2.500000 -1.000000 0 0\n";
    EXPECT_EQ(testkit::read_file("n.txt"), expected);
    EXPECT_EQ(testkit::read_file("f.txt"), expected);
    EXPECT_EQ(dropnet_dump(net.get(), "no/such/dir/n.txt"), -1);
}

TEST(DropNetGrid, HeaderCopyAndNearestCell) {
    dropnet_owner net{dropnet_new(1.0, 2.0, 4, 5, 0.5, 2.0)};
    DropNet head{};
    head.height = reinterpret_cast<double**>(&head);  // must be cleared
    dropnet_copy_header(net.get(), &head);
    EXPECT_EQ(head.x0, 1.0);
    EXPECT_EQ(head.rows, 4);
    EXPECT_EQ(head.columns, 5);
    EXPECT_EQ(head.column_spacing, 2.0);
    EXPECT_EQ(head.height, nullptr);
    EXPECT_EQ(head.state, nullptr);
    EXPECT_EQ(head.flag, nullptr);

    fdropnet_owner f{fdropnet_new(1.0, 2.0, 4, 5, 0.5, 2.0)};
    struct nearest_case {
        pt2 p;
        std::int32_t row, column;
    };
    const nearest_case cases[] = {
        {{1.0, 2.0}, 0, 0},     {{-5.0, -5.0}, 0, 0},    {{100.0, 100.0}, 3, 4},
        {{2.9, 2.2}, 0, 1},     {{3.1, 2.3}, 1, 1},      {{8.0, 3.5}, 3, 3},
        {{8.9, 3.4}, 3, 4},
    };
    for (const nearest_case& c : cases) {
        std::int32_t r = -9, k = -9;
        fdropnet_nearest_cell(c.p, f.get(), &r, &k);
        EXPECT_EQ(r, c.row) << c.p.x << "," << c.p.y;
        EXPECT_EQ(k, c.column) << c.p.x << "," << c.p.y;
    }
}

TEST(DropNetGrid, InterpolationOnThePlaneAndOutside) {
    testkit::scratch_dir dir;
    fdropnet_owner f{fdropnet_new(0.0, 0.0, 3, 3, 1.0, 2.0)};
    // Heights of the plane z = 1 + x + 2y at the nodes: every point inside interpolates it.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) f->height[i][j] = static_cast<float>(1.0 + 2.0 * j + 2.0 * i);
    struct ipol_case {
        pt2 p;
        int result;
    };
    const ipol_case cases[] = {
        {{0.5, 0.25}, 1}, {{3.5, 1.75}, 1}, {{0.0, 0.0}, 1}, {{1.0, 0.5}, 1},
        // Truncation toward zero puts points just below the origin into the first cell,
        // outside both of its triangles.
        {{-0.1, 0.5}, 0}, {{0.5, -0.1}, 0}, {{-2.5, 0.5}, -202}, {{0.5, -1.5}, -202},
        {{1.0, 2.0}, -202},   // on the last row
        {{4.0, 0.5}, -202},   // on the last column
        {{1e300, 0.5}, -202},
    };
    for (const ipol_case& c : cases) {
        double z = -99;
        EXPECT_EQ(fDropNetipol(f.get(), c.p, &z), c.result) << c.p.x << "," << c.p.y;
        if (c.result == 1) {
            EXPECT_NEAR(z, 1.0 + c.p.x + 2.0 * c.p.y, 1e-9);
        }
    }
}

TEST(DropNetLevel, MarkLevelCountsFreeCells) {
    dropnet_owner net{dropnet_new(0, 0, 2, 3, 1, 1)};
    fill_values(net.get());
    std::vector<std::int16_t> r0(3, 7), r1(3, 7);
    std::int16_t* rows[2] = {r0.data(), r1.data()};
    levelmask mask{};
    mask.rows = 2;
    mask.columns = 3;
    mask.cells = rows;
    mask.count = 1;  // added to, not reset
    // Heights {1.5, -, 3.0}, {0.125, 7.0, -}: at z = 3 - 0.5e-5 the 3.0 is still free.
    EXPECT_EQ(dropnet_mark_level(net.get(), 3.0 - 0.5e-5, &mask), 0);
    EXPECT_EQ(r0, (std::vector<std::int16_t>{0, -2, 0}));
    EXPECT_EQ(r1, (std::vector<std::int16_t>{0, -1, -2}));
    EXPECT_EQ(mask.count, 4);
    EXPECT_EQ(dropnet_mark_level(net.get(), 1.0, &mask), 0);
    EXPECT_EQ(r0, (std::vector<std::int16_t>{-1, -2, -1}));
    EXPECT_EQ(mask.count, 5);
}

}  // namespace
}  // namespace tarnwick
