// Vertical pencil sections: corners of a level contour, the point insertion rules of a section,
// and the window boundary written around a corner.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <algorithm>

#include "curves/pkont3d.h"
#include "cycle/base/cfg_block.h"
#include "cycle/base/zfin_settings.h"
#include "models/model.h"
#include "rest/bicontact.h"
#include "rest/pass3.h"
#include "rest/rif.h"
#include "rest/zsections.h"
#include "testkit/run_start_kit.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"

namespace tarnwick {
namespace {

bicontact_point corner_at(vec3 c, vec3 a, vec3 b) { return bicontact_point{a, b, c}; }

std::string read_all(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(SectionWindow, SquareAcrossTheCornerWithFivePoints) {
    testkit::scratch_dir dir;
    testkit::module_state_run_start();  // the frames of the run start: no earlier case's scale
    const bicontact_point p = corner_at({0, 0, 5}, {-1, 0, 5}, {1, 0, 5});
    ASSERT_EQ(section_window_write(&p, "win.bnd", 2.0), 1);
    EXPECT_EQ(read_all("win.bnd"),
              "**BND 1\n"
              "X-1.500000 Y-1.500000 Z5.000000\n"
              "X1.500000 Y-1.500000 Z5.000000\n"
              "X1.500000 Y1.500000 Z5.000000\n"
              "X-1.500000 Y1.500000 Z5.000000\n"
              "X-1.500000 Y-1.500000 Z5.000000\n"
              "**END\n");
}

TEST(SectionWindow, DegenerateRecordOrUnopenableFile) {
    testkit::scratch_dir dir;
    const bicontact_point same = corner_at({0, 0, 5}, {1, 1, 5}, {1, 1, 9});  // no horizontal direction
    EXPECT_EQ(section_window_write(&same, "win.bnd", 2.0), -1);
    EXPECT_EQ(std::fopen("win.bnd", "r"), nullptr);
    const bicontact_point p = corner_at({0, 0, 5}, {-1, 0, 5}, {1, 0, 5});
    EXPECT_EQ(section_window_write(&p, "no/such/dir/win.bnd", 2.0), -1);
}

// A level contour turning round an inner corner of two vertical walls (x = 0 and y = 0) with a
// ball of radius 2: along y = 2 towards the corner, then up along x = 2. Each segment carries the
// contact at its end.
struct corner_contour {
    pkont3d_owner pk{pkont3d_new(10)};
    explicit corner_contour(bool second_wall_parallel = false) {
        const double z = 5;
        add({10, 2, z}, {4, 2, z}, {4, 0, z});
        add({4, 2, z}, {2, 2, z}, {2, 0, z});
        if (second_wall_parallel) {
            add({2, 2, z}, {0.5, 2, z}, {0.5, 0, z});
            add({0.5, 2, z}, {-5, 2, z}, {-5, 0, z});
        } else {
            add({2, 2, z}, {2, 4, z}, {0, 4, z});
            add({2, 4, z}, {2, 10, z}, {0, 10, z});
        }
    }
    void add(vec3 a, vec3 b, vec3 contact) {
        const std::int32_t i = pk->count;
        pk->segments[i] = seg3{a.x, a.y, a.z, b.x, b.y, b.z};
        pk->vectors[i] = contact;
        pk->first_tags[i] = 1;
        pk->second_tags[i] = 1;
        pk->count = i + 1;
    }
};

TEST(LevelCorners, InnerCornerOfTwoSteepWalls) {
    corner_contour cc;
    ASSERT_NE(cc.pk.get(), nullptr);
    corner_tolerance_set(std::cos(10.0 * 3.14159265358979323846 / 180.0));
    struct row {
        std::int16_t type;
        bool parallel;
        int corners;
    };
    for (const row& r : {row{tool_type_ball, false, 1}, row{tool_type_flat, false, 0}, row{tool_type_ball, true, 0}}) {
        corner_contour c(r.parallel);
        tool_shape t = testkit::make_tool(r.type, 2, 0);
        model m{};
        (void)model_init(&m, model_kind_triangles);
        m.tool = &t;
        rif_list* list = rif_list_new(10);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(level_find_corners(c.pk.get(), list, &m), 0);
        EXPECT_EQ(list->count, r.corners) << r.type << " " << r.parallel;
        if (list->count == 1) {
            const bicontact_point& p = list->points[0];
            EXPECT_NEAR(p.centre.x, 2, 1e-9);
            EXPECT_NEAR(p.centre.y, 2, 1e-9);
            EXPECT_NEAR(p.centre.z, 5, 1e-9);
            EXPECT_NEAR(p.first.y, 0, 1e-9);   // on the wall y = 0
            EXPECT_NEAR(p.second.x, 0, 1e-9);  // on the wall x = 0
        }
        rif_list_free(list);
    }
}

TEST(LevelCorners, VertexNeedsTaggedNeighboursWithContacts) {
    bicontact_point p{};
    corner_contour a;
    EXPECT_EQ(level_corner_at_vertex(a.pk.get(), 1, &p), 1);
    EXPECT_EQ(level_corner_at_vertex(a.pk.get(), 0, &p), 0);  // no segment before
    EXPECT_EQ(level_corner_at_vertex(a.pk.get(), 3, &p), 0);  // no segment after
    corner_contour untagged;
    untagged.pk->second_tags[2] = 0;
    EXPECT_EQ(level_corner_at_vertex(untagged.pk.get(), 1, &p), 0);
    corner_contour no_contact;
    no_contact.pk->vectors[0] = vec3{0, 0, 0};
    EXPECT_EQ(level_corner_at_vertex(no_contact.pk.get(), 1, &p), 0);
    corner_contour gap;
    gap.pk->segments[1].x1 += 0.001;  // the join before vertex 1 is broken
    EXPECT_EQ(level_corner_at_vertex(gap.pk.get(), 1, &p), 0);
}

// A section running down a corner: points at z 10, 8, 6 straight below each other.
struct SectionCurve : testing::Test {
    bicontact_curve_owner c{bicontact_curve_new(4, 1)};
    void SetUp() override {
        ASSERT_TRUE(c);
        for (double z : {10.0, 8.0, 6.0}) {
            const bicontact_point p = corner_at({2, 2, z}, {2, 0, z}, {0, 2, z});
            ASSERT_EQ(section_insert_point(c.get(), &p, nullptr, 0), 1);
        }
    }
};

TEST_F(SectionCurve, PointsStayInDescendingHeightWithTheirHeightAsParameter) {
    const bicontact_point p = corner_at({2.1, 2, 7}, {2.1, 0, 7}, {0, 2, 7});
    ASSERT_EQ(section_insert_point(c.get(), &p, nullptr, 0), 1);
    ASSERT_EQ(c->count, 4);
    const double z[] = {10, 8, 7, 6};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c->points[i].centre.z, z[i]);
        EXPECT_EQ(c->arc[i], z[i]);
        EXPECT_EQ(c->flags[i], 1);
    }
}

TEST_F(SectionCurve, RefusedPoints) {
    struct row {
        const char* what;
        vec3 centre;
    };
    const row rows[] = {
        {"same height as a point", {2.5, 2, 8.000001}},
        {"segment rises less than 30 degrees", {6, 2, 7}},
        {"bend above 35 degrees at the upper neighbour", {3.5, 2, 7}},
        {"below the end, too flat", {4, 2, 5}},
    };
    for (const row& r : rows) {
        const bicontact_point p = corner_at(r.centre, {r.centre.x, 0, r.centre.z}, {0, r.centre.y, r.centre.z});
        EXPECT_EQ(section_insert_point(c.get(), &p, nullptr, 0), 0) << r.what;
        EXPECT_EQ(c->count, 3) << r.what;
    }
}

TEST_F(SectionCurve, TakenCornerOfAnotherSectionRefusesNearbyPoints) {
    rif_list* list = rif_list_new(4);
    ASSERT_NE(list, nullptr);
    const bicontact_point taken = corner_at({2.5, 2, 7.5}, {2.5, 0, 7.5}, {0, 2, 7.5});
    const bicontact_point far = corner_at({5, 2, 7.2}, {5, 0, 7.2}, {0, 2, 7.2});
    ASSERT_EQ(rif_list_append(list, &taken, 1), 1);
    ASSERT_EQ(rif_list_append(list, &far, 1), 1);
    list->flags[0] = 1;
    list->flags[1] = 1;
    const bicontact_point p = corner_at({2, 2, 7}, {2, 0, 7}, {0, 2, 7});
    EXPECT_EQ(section_insert_point(c.get(), &p, list, 1), 0);  // record 0 lies 0.5 away
    EXPECT_EQ(section_insert_point(c.get(), &p, list, 0), 1);  // its own start record does not count
    rif_list_free(list);
}

// A traced curve that climbs a vertical corner at its start and then runs level: while sections
// wait to join the curves, the climb is theirs and the curve loses it; without sections the curve
// stays whole.
TEST(SectionsTrimTracedCurves, VerticalEndsGoOnlyWhileSectionsArePresent) {
    const auto traced = [] {
        bicontact_curve_owner c{bicontact_curve_new(8, 1)};
        for (const vec3& v : std::vector<vec3>{{2, 2, 0}, {2, 2, 4}, {2.01, 2, 8}, {6, 2, 8}, {10, 2, 8}}) {
            const bicontact_point p = corner_at(v, {v.x, 0, v.z}, {0, v.y, v.z});
            EXPECT_EQ(bicontact_curve_append(c.get(), &p), 1);
        }
        return c;
    };
    ASSERT_EQ(*rest_section_list(), nullptr);
    bicontact_curve_owner whole = traced();
    EXPECT_EQ(pass3_trim_for_sections(whole.get()), 0);
    EXPECT_EQ(whole->count, 5);

    bicontact_curve_owner section{bicontact_curve_new(2, 1)};
    ASSERT_TRUE(section);
    *rest_section_list() = section.get();
    bicontact_curve_owner trimmed = traced();
    EXPECT_EQ(pass3_trim_for_sections(trimmed.get()), 1);
    *rest_section_list() = nullptr;
    ASSERT_EQ(trimmed->count, 3);
    EXPECT_EQ(trimmed->points[0].centre.x, 2.01);
    EXPECT_EQ(trimmed->points[0].centre.z, 8.0);
}

TEST(SectionMarkUsed, NearbyCornersInTheBandAreTaken) {
    bicontact_curve_owner c{bicontact_curve_new(4, 1)};
    ASSERT_TRUE(c);
    const bicontact_point a = corner_at({2, 2, 8}, {2, 0, 8}, {0, 2, 8});
    const bicontact_point b = corner_at({2, 2, 6}, {2, 0, 6}, {0, 2, 6});
    ASSERT_EQ(section_insert_point(c.get(), &a, nullptr, 0), 1);
    ASSERT_EQ(section_insert_point(c.get(), &b, nullptr, 0), 1);
    rif_list* list = rif_list_new(8);
    ASSERT_NE(list, nullptr);
    // Highest first, as the level loop collects them.
    const vec3 centres[] = {{2, 2, 9.5}, {2.5, 2, 8}, {4, 2, 7}, {2, 2.9, 6.5}, {2, 2, 4}};
    for (const vec3& v : centres) {
        const bicontact_point p = corner_at(v, {v.x, 0, v.z}, {0, v.y, v.z});
        ASSERT_EQ(rif_list_append(list, &p, 1), 1);
    }
    section_mark_used(list, c.get());
    const int expected[] = {0, 1, 0, 1, 0};  // above the band, near, far, near, below
    for (int i = 0; i < 5; ++i) EXPECT_EQ(list->flags[i], expected[i]) << i;
    rif_list_free(list);
}

}  // namespace
}  // namespace tarnwick

namespace tarnwick {
namespace {

// The pocket block: the ball's level contours in the pocket turn at the four vertical inner
// corners, where the tool touches both walls; other floor and top heights give deeper pockets.
using testkit::square_pocket_block;

// The settings of the section runs over the pocket block: a ball of radius 2 after a reference
// of the same radius, levels from 8 down to 3, corners within 10 degrees, work files here;
// the keyword block and the Z-level settings are restored at the end.
struct pocket_section_settings {
    cfg_block_record saved_block = g_cfg_block;
    zfin_settings saved_z = *zfin_settings_get();
    pocket_section_settings() {
        cfg_block_record& b = g_cfg_block;
        b.boundary[0] = '\0';
        b.frradius = 2;
        b.ref_radius = 2;
        b.ref_frtyp = 1;
        b.oberfl = 8;
        b.tief = 3;
        b.zpath_tol_angle = 10;
        (void)std::snprintf(zfin_settings_get()->tmp_dir.data(), zfin_text_size, "%s", ".");
    }
    ~pocket_section_settings() {
        *zfin_settings_get() = saved_z;
        g_cfg_block = saved_block;
    }
    pocket_section_settings(const pocket_section_settings&) = delete;
    pocket_section_settings& operator=(const pocket_section_settings&) = delete;
};

TEST(RestGenerateSections, PocketCornersLevelByLevelTopDown) {
    testkit::scratch_dir dir;
    const pocket_section_settings settings;
    testkit::mesh_model mm(square_pocket_block(), testkit::make_tool(tool_type_ball, 2, 2));
    ASSERT_TRUE(mm.ok);
    rif_list* list = rif_list_new(section_list_capacity);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(rest_generate_sections(list, &mm.m), 0);
    EXPECT_EQ(zfin_settings_get()->vertzustel, 2.0);
    EXPECT_GT(list->count, 0);
    for (std::int32_t i = 0; i < list->count; ++i) {
        const vec3& c = list->points[i].centre;
        // Each corner centre lies one radius from both walls of a pocket corner.
        const double dx = std::min(std::fabs(c.x - 7), std::fabs(c.x - 13));
        const double dy = std::min(std::fabs(c.y - 7), std::fabs(c.y - 13));
        EXPECT_LT(std::hypot(dx, dy), 0.05) << i << ": " << c.x << " " << c.y;
        EXPECT_GE(c.z, 3 - 0.01);
        EXPECT_LE(c.z, 8 + 0.01);
        if (i > 0) { EXPECT_LE(c.z, list->points[i - 1].centre.z + 0.01); }  // highest first
    }
    rif_list_free(list);
}

TEST(RestSectionCurves, PocketCornersGiveVerticalSections) {
    testkit::scratch_dir dir;
    const pocket_section_settings settings;
    g_cfg_block.zcondition = 0;
    g_cfg_block.show_areas = 0;
    testkit::mesh_model mm(square_pocket_block(), testkit::make_tool(tool_type_ball, 2, 2));
    ASSERT_TRUE(mm.ok);
    rif_list* list = rif_list_new(section_list_capacity);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(rest_generate_sections(list, &mm.m), 0);
    bicontact_curve* out = nullptr;
    EXPECT_EQ(rest_section_curves(&mm.m, list, &out), 0);
    bicontact_list_owner sections{out};
    EXPECT_EQ(rif_list_first_free(list), -1);  // every corner taken
    int n = 0;
    for (const bicontact_curve* c = out; c != nullptr; c = c->next) {
        if (c->count == 0) continue;
        ++n;
        EXPECT_NEAR(c->aux_a, c->points[0].centre.z, 1e-9);
        EXPECT_NEAR(c->aux_b, c->points[c->count - 1].centre.z - 2, 1e-9);  // ball: minus radius
        EXPECT_EQ(c->arc[0], 0.0);
        for (std::int32_t i = 0; i < c->count; ++i) {
            const vec3& p = c->points[i].centre;
            const double dx = std::min(std::fabs(p.x - 7), std::fabs(p.x - 13));
            const double dy = std::min(std::fabs(p.y - 7), std::fabs(p.y - 13));
            EXPECT_LT(std::hypot(dx, dy), 0.05) << n << "/" << i;
        }
    }
    EXPECT_EQ(n, 4);  // one per corner
    // The window of the last trace stays on disk in a file of its own; the work boundary is not
    // touched.
    EXPECT_EQ(read_all(section_window_name).rfind("**BND 1\n", 0), 0u);
    EXPECT_EQ(std::fopen("tmp.bnd", "r"), nullptr);
    rif_list_free(list);
}

// The levels of the corner search, seen through the heights of the corners found: the pocket
// reaches from -6 to 14, so a ball of radius 4 finds the four corners at every level from 10
// down to 0. The level step is the smaller of the tool radius (4) and 2 x *FRRADIUS.
TEST(RestGenerateSections, LevelsFromTheTopDownByTheStepWithTheLastRaisedToTheBottom) {
    struct row {
        const char* what;
        std::int16_t type;
        double top, bottom, frradius;
        std::vector<double> levels;
    };
    const row rows[] = {
        {"10 to 0 by 4", tool_type_ball, 10, 0, 2, {10, 6, 2, 0}},
        {"8 to 0 by 4", tool_type_ball, 8, 0, 2, {8, 4, 0}},
        {"10 to 0 by 2 x *FRRADIUS 1.5", tool_type_ball, 10, 0, 1.5, {10, 7, 4, 1, 0}},
        {"top = bottom", tool_type_ball, 5, 5, 2, {5}},
        {"flat tool: no corners", tool_type_flat, 10, 0, 2, {}},
    };
    for (const row& r : rows) {
        testkit::scratch_dir dir;
        const pocket_section_settings settings;
        g_cfg_block.oberfl = r.top;
        g_cfg_block.tief = r.bottom;
        g_cfg_block.frradius = r.frradius;
        g_cfg_block.ref_radius = 4;
        g_cfg_block.ref_frtyp = r.type == tool_type_flat ? 2 : 1;
        testkit::mesh_model mm(square_pocket_block(-6, 14), testkit::make_tool(r.type, 4, r.type == tool_type_flat ? 0 : 4));
        ASSERT_TRUE(mm.ok);
        rif_list* list = rif_list_new(section_list_capacity);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(rest_generate_sections(list, &mm.m), 0) << r.what;
        std::vector<double> levels;
        std::vector<int> per_level;
        for (std::int32_t i = 0; i < list->count; ++i) {
            const double z = list->points[i].centre.z;
            if (levels.empty() || std::fabs(levels.back() - z) > 1e-6) {
                levels.push_back(z);
                per_level.push_back(0);
            }
            ++per_level.back();
        }
        ASSERT_EQ(levels.size(), r.levels.size()) << r.what;
        for (std::size_t k = 0; k < levels.size(); ++k) {
            EXPECT_NEAR(levels[k], r.levels[k], 1e-9) << r.what << " " << k;
            EXPECT_EQ(per_level[k], 4) << r.what << " " << k;
        }
        if (r.levels.empty()) {
            bicontact_curve* out = nullptr;
            EXPECT_EQ(rest_section_curves(&mm.m, list, &out), 0);
            EXPECT_EQ(out, nullptr);
        }
        rif_list_free(list);
    }
}

// Sections built from centre points (x, y, z), each straight below the one before; contacts on
// the walls x = 0 and y = 0.
bicontact_curve* section_of(const std::vector<vec3>& centres) {
    bicontact_curve* c = bicontact_curve_new(16, 1);
    for (const vec3& v : centres) {
        const bicontact_point p = corner_at(v, {v.x, 0, v.z}, {0, v.y, v.z});
        EXPECT_EQ(section_insert_point(c, &p, nullptr, 0), 1) << v.x << " " << v.z;
    }
    return c;
}

std::vector<vec3> column(double x, double y, std::initializer_list<double> zs) {
    std::vector<vec3> v;
    for (double z : zs) v.push_back({x, y, z});
    return v;
}

TEST(SectionsJoin, LaterSectionsContinueAnEarlierOneBelowItsNearestHigherPoint) {
    struct row {
        const char* what;
        std::vector<std::vector<vec3>> sections;
        // Per section left in the list: its centre heights (an empty section stays empty).
        std::vector<std::vector<double>> expected;
        double first_x_of_second = 0;  // checked when two sections are left
    };
    const std::vector<vec3> t = column(2, 2, {10, 9, 8, 7});
    const row rows[] = {
        {"cut below the point above the start, then continued",
         {t, column(2.1, 2, {8.5, 7.5, 6.5})},
         {{10, 9, 8.5, 7.5, 6.5}}},
        {"start 1.99999 aside or more: no join",
         {t, column(4.0, 2, {8.5, 7.5})},
         {{10, 9, 8, 7}, {8.5, 7.5}}},
        {"start just within 3 below the end: appended",
         {t, column(2, 2, {4.1, 3.1})},
         {{10, 9, 8, 7, 4.1, 3.1}}},
        {"start more than 3 below the end: no join",
         {t, column(2, 2, {3.9, 2.9})},
         {{10, 9, 8, 7}, {3.9, 2.9}}},
        {"the nearer of two earlier sections takes it",
         {column(2, 2, {10, 9}), column(3, 2, {10, 9}), column(2.8, 2, {8.5, 7.5})},
         {{10, 9}, {10, 9, 8.5, 7.5}},
         3.0},
        {"empty sections are passed over and stay",
         {t, {}, column(2.1, 2, {6.5})},
         {{10, 9, 8, 7, 6.5}, {}}},
    };
    for (const row& r : rows) {
        bicontact_curve* head = nullptr;
        bicontact_curve** tail = &head;
        for (const std::vector<vec3>& s : r.sections) {
            *tail = section_of(s);
            ASSERT_NE(*tail, nullptr);
            tail = &(*tail)->next;
        }
        ASSERT_EQ(sections_join(&head, section_join_height), 0) << r.what;
        bicontact_list_owner left{head};
        std::vector<std::vector<double>> got;
        for (const bicontact_curve* c = head; c != nullptr; c = c->next) {
            got.emplace_back();
            for (std::int32_t i = 0; i < c->count; ++i) got.back().push_back(c->points[i].centre.z);
        }
        EXPECT_EQ(got, r.expected) << r.what;
        if (r.expected.size() == 2 && head != nullptr && head->next != nullptr && head->next->count > 0 &&
            r.first_x_of_second != 0) {
            EXPECT_EQ(head->next->points[0].centre.x, r.first_x_of_second) << r.what;
        }
    }
}

}  // namespace
}  // namespace tarnwick
