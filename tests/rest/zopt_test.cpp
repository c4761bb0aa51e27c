// The Z-level hand-off of the rest cycle: mark rules on the tool-centre line, runs into pieces,
// the rest boundary file (union, shrink, clip to the machining boundary), the rest stock file
// and the settings filled from the keyword block.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "cycle/base/cfg_block.h"
#include "cycle/base/zfin_settings.h"
#include "geom/csys.h"
#include "curves/curve3.h"
#include "geom/plist.h"
#include "geom/seg3geom.h"
#include "paths/plist_chain.h"
#include "rest/curves/bicontact.h"
#include "rest/setup/rest_setup.h"
#include "rest/setup/rest_state.h"
#include "rest/zones/zopt.h"
#include "rest/curves/zsections.h"
#include "zlevel/rough/rough_setup.h"
#include "testkit/area_oracle.h"
#include "testkit/bnd_text.h"
#include "testkit/model_files.h"
#include "testkit/model_zoo.h"
#include "testkit/testkit.h"
#include "testkit/tri_meshes.h"

namespace tw = tarnwick;

namespace {

using testkit::count_of;

void zopt_identity_frames() {
    const tw::vec3 o{0, 0, 0}, ex{1, 0, 0}, ey{0, 1, 0}, ez{0, 0, 1};
    tw::csys_set_a(&o, &ex, &ey, &ez);
    tw::csys_set_b(&o, &ex, &ey, &ez);
    ASSERT_EQ(tw::csys_init(), 1);
}

// A valley point along x: contacts at y = +-w, h below the centre.
tw::bicontact_point zopt_valley(double x, double y0 = 0.0, double w = 2.0, double h = 2.0, double z = 5.0) {
    tw::bicontact_point p{};
    p.centre = {x, y0, z};
    p.first = {x, y0 + w, z - h};
    p.second = {x, y0 - w, z - h};
    return p;
}

// A straight valley piece from x0 to x1 in unit steps.
tw::bicontact_curve* valley_piece(double x0, double x1, double y0 = 0.0, tw::bicontact_curve* next = nullptr) {
    tw::bicontact_curve* c = tw::bicontact_curve_new(64, 1);
    for (double x = x0; x <= x1 + 1e-9; x += 1.0) {
        const tw::bicontact_point p = zopt_valley(x, y0);
        EXPECT_EQ(tw::bicontact_curve_append(c, &p), 1);
    }
    c->next = next;
    return c;
}

// A line of n points along x with the given marks (parameters 0, 1, 2, ...).
tw::plist_owner marked_line(const std::string& marks) {
    tw::plist_owner l{tw::plist_new(static_cast<std::int32_t>(marks.size()) + 4, 1)};
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const tw::vec3 p{static_cast<double>(i), 0.0, 5.0};
        EXPECT_GE(tw::plist_insert_sorted(l.get(), static_cast<double>(i), &p, 1, &p, 0), 0);
    }
    for (std::size_t i = 0; i < marks.size(); ++i) l->marks[i] = marks[i] == '1' ? 1 : 0;
    return l;
}

std::string marks_text(const tw::point_list* l) {
    std::string s;
    for (std::int32_t i = 0; i < l->count; ++i) s += l->marks[i] != 0 ? '1' : '0';
    return s;
}


// The rings of a BND text, x and y of every point line of each block.
std::vector<region_test::point_ring> bnd_rings(const std::string& text) {
    std::vector<region_test::point_ring> rings;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("**BND", 0) == 0) {
            rings.emplace_back();
        } else if (!line.empty() && line[0] == 'X' && !rings.empty()) {
            const std::size_t y = line.find(" Y");
            rings.back().push_back({std::atof(line.c_str() + 1), std::atof(line.c_str() + y + 2)});
        }
    }
    return rings;
}

// Whether the point lies inside the closed ring by the even-odd rule, and its distance to the
// ring's nearest edge.
bool ring_contains(const region_test::point_ring& ring, double x, double y) {
    bool inside = false;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const region_test::xy a = ring[i], b = ring[j];
        if ((a.y > y) != (b.y > y) && x < a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)) inside = !inside;
    }
    return inside;
}
double ring_distance(const region_test::point_ring& ring, double x, double y) {
    double best = 1e300;
    for (std::size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
        const double dx = ring[i].x - ring[j].x, dy = ring[i].y - ring[j].y;
        const double len2 = dx * dx + dy * dy;
        double t = len2 > 0.0 ? ((x - ring[j].x) * dx + (y - ring[j].y) * dy) / len2 : 0.0;
        t = std::fmin(1.0, std::fmax(0.0, t));
        best = std::fmin(best, std::hypot(x - ring[j].x - t * dx, y - ring[j].y - t * dy));
    }
    return best;
}

// Signed shoelace area of the rings (outer rings counter-clockwise, holes clockwise).
double rings_area(const std::vector<region_test::point_ring>& rings) {
    double area = 0.0;
    for (const region_test::point_ring& r : rings) {
        for (std::size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) area += 0.5 * (r[j].x * r[i].y - r[i].x * r[j].y);
    }
    return area;
}

// Compares a united set, given by its rings (even-odd over all of them), with the membership
// the oracle gives on a grid of sample points; points nearer than `margin` to any ring of
// either side are not decided and skipped. The number of points compared.
template <class Oracle>
int membership_mismatches(const std::vector<region_test::point_ring>& got,
                          const std::vector<region_test::point_ring>& near, Oracle&& oracle,
                          double x0, double y0, double x1, double y1, double step, double margin,
                          int* compared) {
    int wrong = 0;
    *compared = 0;
    for (double y = y0 + 0.37 * step; y < y1; y += step) {
        for (double x = x0 + 0.29 * step; x < x1; x += step) {
            bool close = false;
            for (const auto* set : {&got, &near}) {
                for (const region_test::point_ring& r : *set) close = close || ring_distance(r, x, y) < margin;
            }
            if (close) continue;
            bool in = false;
            for (const region_test::point_ring& r : got) in = in != ring_contains(r, x, y);
            ++*compared;
            if (in != oracle(x, y)) {
                ++wrong;
                ADD_FAILURE() << "membership differs at (" << x << ", " << y << "): united " << in;
            }
        }
    }
    return wrong;
}

// A piece whose contacts are given along x from x0 to x1 in unit steps: the first contact at
// (x, first(x)), the second at (x, second(x)), 2 below the centre height.
template <class First, class Second>
tw::bicontact_curve* contact_piece(double x0, double x1, First first, Second second,
                                   tw::bicontact_curve* next = nullptr) {
    tw::bicontact_curve* c = tw::bicontact_curve_new(64, 1);
    for (double x = x0; x <= x1 + 1e-9; x += 1.0) {
        tw::bicontact_point p{};
        p.first = {x, first(x), 3.0};
        p.second = {x, second(x), 3.0};
        p.centre = {x, 0.5 * (first(x) + second(x)), 5.0};
        EXPECT_EQ(tw::bicontact_curve_append(c, &p), 1);
    }
    c->next = next;
    return c;
}

// The same piece turned by a quarter turn about the origin (x, y) -> (-y, x).
tw::bicontact_curve* turned(tw::bicontact_curve* c) {
    for (std::int32_t i = 0; i < c->count; ++i) {
        for (tw::vec3* p : {&c->points[i].first, &c->points[i].second, &c->points[i].centre}) *p = {-p->y, p->x, p->z};
    }
    return c;
}
}  // namespace

// Polylines for the nearest-point search along the tool-centre line, each searched from points
// near and far; the plain search over every segment is the oracle.
struct centre_line_case {
    const char* name;
    std::vector<tw::vec3> points;
};

namespace {

std::vector<centre_line_case> centre_line_cases() {
    std::vector<centre_line_case> cases;
    // A long winding line (many blocks), far from the origin as surveyed terrain is.
    std::vector<tw::vec3> winding;
    std::uint64_t seed = 12345;
    auto next = [&seed]() {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(seed >> 11) / 9007199254740992.0 - 0.5;
    };
    tw::vec3 at{4.5e6, 5.3e6, 800.0};
    for (int k = 0; k < 700; ++k) {
        winding.push_back(at);
        at = {at.x + 3.0 + 4.0 * next(), at.y + 2.0 * std::sin(k * 0.05) + next(), at.z + next()};
    }
    cases.push_back({"winding_far_out", winding});
    // The same points twice over: equal segments are equally near, the first must win.
    std::vector<tw::vec3> twice;
    for (int r = 0; r < 2; ++r)
        for (int k = 0; k < 80; ++k) twice.push_back({std::cos(k * 0.08) * 10.0, std::sin(k * 0.08) * 10.0, 0.0});
    cases.push_back({"retraced", twice});
    // Repeated points (segments without length) and a hairpin whose legs lie a hair apart.
    std::vector<tw::vec3> hairpin;
    for (int k = 0; k < 50; ++k) {
        hairpin.push_back({static_cast<double>(k), 0.0, 1.0});
        if (k % 7 == 0) hairpin.push_back({static_cast<double>(k), 0.0, 1.0});
    }
    for (int k = 49; k >= 0; --k) hairpin.push_back({static_cast<double>(k), 1e-9, 1.0});
    cases.push_back({"hairpin_with_repeats", hairpin});
    cases.push_back({"two_points", {{0, 0, 0}, {1, 1, 1}}});
    return cases;
}

}  // namespace

TEST(ZoptCentreLine, NearestSegmentAndPointAreThoseOfTheFullSearch) {
    for (const centre_line_case& c : centre_line_cases()) {
        SCOPED_TRACE(c.name);
        const tw::centre_line line = tw::centre_line_build(c.points);
        const int n = static_cast<int>(c.points.size());
        std::vector<tw::vec3> probes;
        for (int k = 0; k + 1 < n; k += 3) {
            const tw::vec3& a = c.points[static_cast<std::size_t>(k)];
            const tw::vec3& b = c.points[static_cast<std::size_t>(k + 1)];
            const tw::vec3 mid{(a.x + b.x) / 2, (a.y + b.y) / 2, (a.z + b.z) / 2};
            probes.push_back(a);  // on a vertex: both of its segments are at distance 0
            probes.push_back({mid.x + 0.3, mid.y - 0.7, mid.z + 0.2});
            probes.push_back({mid.x + 50.0, mid.y + 80.0, mid.z - 5.0});
        }
        for (const tw::vec3& p : probes) {
            tw::vec3 expected{};
            int expected_index = -1;
            (void)tw::polyline_nearest_point(c.points.data(), n, &p, &expected, &expected_index);
            for (const int start : {0, 1, n / 2, expected_index, n - 1, n + 5}) {
                tw::vec3 got{};
                int index = -1;
                tw::centre_line_nearest(line, p, start, &got, &index);
                EXPECT_EQ(index, expected_index) << "start " << start;
                EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0) << "start " << start;
            }
        }
    }
}

TEST(ZoptCentreLine, PointsThatAreNotNumbersGiveWhatTheFullSearchGives) {
    const double nan = std::nan("");
    const std::vector<tw::vec3> line_points{{0, 0, 0}, {1, 0, 0}, {nan, 0, 0}, {3, 0, 0}, {4, 1, 0}};
    const tw::centre_line line = tw::centre_line_build(line_points);
    for (const tw::vec3& p : {tw::vec3{3.5, 0.6, 0}, tw::vec3{nan, 0, 0}, tw::vec3{0.5, 0, 0}}) {
        tw::vec3 expected{};
        int expected_index = -1;
        (void)tw::polyline_nearest_point(line_points.data(), 5, &p, &expected, &expected_index);
        tw::vec3 got{};
        int index = -1;
        tw::centre_line_nearest(line, p, 3, &got, &index);
        EXPECT_EQ(index, expected_index);
        EXPECT_EQ(std::memcmp(&got, &expected, sizeof got), 0);
    }
    // Fewer than two points: the outputs stay as they were.
    const tw::centre_line single = tw::centre_line_build({{1, 2, 3}});
    tw::vec3 untouched{7, 7, 7};
    int index = 9;
    tw::centre_line_nearest(single, tw::vec3{0, 0, 0}, 1, &untouched, &index);
    EXPECT_EQ(index, 9);
    EXPECT_EQ(untouched.x, 7.0);
}

TEST(ZoptMarksClean, IsolatedMarksGoAndSingleGapsClose) {
    struct row { const char* in; const char* out; int unmarked; };
    const row rows[] = {
        {"11111", "11111", 0},
        {"00100", "00000", 5},   // a lone set mark is cleared
        {"11011", "11111", 0},   // a gap of one between set marks closes
        {"110011", "110011", 2}, // a gap of two stays
        {"01111", "11111", 0},   // an end beside its single set neighbour is set again
        {"11110", "11111", 0},
        {"10101", "00000", 5},   // lone marks go first, so nothing is left to close a gap
        {"1", "0", 1},
        {"0", "0", 1},
    };
    for (const row& r : rows) {
        tw::plist_owner l = marked_line(r.in);
        EXPECT_EQ(tw::marks_clean(l.get()), r.unmarked) << r.in;
        EXPECT_EQ(marks_text(l.get()), r.out) << r.in;
    }
}

TEST(ZoptRuns, SetRunsStayClearedRunsAreWidened) {
    // Three lines: the tool-centre line with marks, and the two contact lines at the same
    // parameters, offset in y.
    const std::string marks = "1110000111";
    tw::plist_chain_owner chain{tw::plist_chain_new_filled(3, 0.0, 0.0, 32)};
    ASSERT_EQ(chain->count, 3);
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const double t = static_cast<double>(i);
        const tw::vec3 c{t, 0.0, 5.0}, a{t, 2.0, 3.0}, b{t, -2.0, 3.0};
        ASSERT_GE(tw::plist_insert_sorted(chain->items[0], t, &c, 1, &c, 0), 0);
        ASSERT_GE(tw::plist_insert_sorted(chain->items[1], t, &a, 1, &a, 0), 0);
        ASSERT_GE(tw::plist_insert_sorted(chain->items[2], t, &b, 1, &b, 0), 0);
    }
    for (std::size_t i = 0; i < marks.size(); ++i) chain->items[0]->marks[i] = marks[i] == '1' ? 1 : 0;

    tw::bicontact_curve* stay = nullptr;
    ASSERT_EQ(tw::pline_runs_to_curves(chain.get(), 1, &stay), 2);
    tw::bicontact_list_owner stay_owner{stay};
    ASSERT_EQ(stay->count, 3);
    ASSERT_EQ(stay->next->count, 3);
    EXPECT_DOUBLE_EQ(stay->next->points[0].centre.x, 7.0);

    tw::bicontact_curve* z = nullptr;
    ASSERT_EQ(tw::pline_runs_to_curves(chain.get(), 0, &z), 1);
    tw::bicontact_list_owner z_owner{z};
    // Points 3..6 widened by one at each end: 2..7.
    ASSERT_EQ(z->count, 6);
    EXPECT_DOUBLE_EQ(z->points[0].centre.x, 2.0);
    EXPECT_DOUBLE_EQ(z->points[5].centre.x, 7.0);
    for (std::int32_t i = 0; i < z->count; ++i) {
        EXPECT_DOUBLE_EQ(z->points[i].first.y, 2.0);
        EXPECT_DOUBLE_EQ(z->points[i].second.y, -2.0);
        EXPECT_DOUBLE_EQ(z->points[i].first.x, z->points[i].centre.x);
        EXPECT_DOUBLE_EQ(z->arc[i], z->points[i].centre.x) << "the point's parameter";
        ASSERT_NE(z->flags, nullptr);
        EXPECT_EQ(z->flags[i], 1);
    }
    // A run of zeros at the line's end widens only inwards.
    for (std::size_t i = 0; i < marks.size(); ++i) chain->items[0]->marks[i] = i >= 8 ? 0 : 1;
    tw::bicontact_curve* tail = nullptr;
    ASSERT_EQ(tw::pline_runs_to_curves(chain.get(), 0, &tail), 1);
    tw::bicontact_list_owner tail_owner{tail};
    EXPECT_EQ(tail->count, 3);
}

TEST(ZoptMarkTurns, ContactPlanesTurningSharplySplitThere) {
    // A valley along x whose contact pair tilts about the y axis by the angle from point 10 on:
    // the contact-plane normals turn by that angle about a horizontal axis.
    struct row { double degrees; bool split; };
    const row rows[] = {{70.0, true}, {60.5, true}, {30.0, false}, {0.0, false}};
    for (const row& r : rows) {
        const double a = r.degrees * 3.14159265358979 / 180.0;
        tw::bicontact_curve_owner c{tw::bicontact_curve_new(32, 1)};
        for (int i = 0; i < 20; ++i) {
            tw::bicontact_point p = zopt_valley(i);
            if (i >= 10) {
                // Tilt the contact offsets (0, +-2, -2) about the y axis.
                for (tw::vec3* q : {&p.first, &p.second}) {
                    const double dx = q->x - p.centre.x, dz = q->z - p.centre.z;
                    q->x = p.centre.x + std::cos(a) * dx + std::sin(a) * dz;
                    q->z = p.centre.z - std::sin(a) * dx + std::cos(a) * dz;
                }
            }
            ASSERT_EQ(tw::bicontact_curve_append(c.get(), &p), 1);
        }
        tw::plist_owner line = marked_line(std::string(20, '1'));
        const double x = 4.0;
        const int unmarked = tw::pline_mark_turns(line.get(), c.get(), x / 2.0);
        if (!r.split) {
            EXPECT_EQ(unmarked, 0) << r.degrees;
            continue;
        }
        // The turn lies between points 9 and 10 (midpoint x 9.5): points within 2 of it.
        EXPECT_EQ(marks_text(line.get()), "11111111000011111111") << r.degrees;
        EXPECT_EQ(unmarked, 4) << r.degrees;
    }
}

TEST(ZoptStock, OneQuadPerNeighbourPairShiftedAndUnscaled) {
    testkit::scratch_dir dir;
    zopt_identity_frames();
    tw::bicontact_list_owner pieces{valley_piece(0, 3, 0.0, valley_piece(10, 12, 5.0))};
    // A one-point piece adds nothing.
    tw::bicontact_curve* single = tw::bicontact_curve_new(4, 1);
    const tw::bicontact_point p = zopt_valley(50.0);
    ASSERT_EQ(tw::bicontact_curve_append(single, &p), 1);
    pieces->next->next = single;
    ASSERT_EQ(tw::rest_stock_write(pieces.get(), "zopt.3df", -1.5), 1);
    const std::string bytes = testkit::read_file("zopt.3df");
    ASSERT_EQ(bytes.size(), 256u + 5u * 98u) << "3 + 2 records";
    EXPECT_EQ(testkit::image_i32(bytes, 252), 5);
    // First record: A.first, A.second, B.second, B.first with z - 1.5.
    double v[12];
    std::memcpy(v, bytes.data() + 256 + 2, sizeof v);
    const double want[12] = {0, 2, 1.5, 0, -2, 1.5, 1, -2, 1.5, 1, 2, 1.5};
    for (int i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(v[i], want[i]) << i;
    EXPECT_EQ(tw::rest_stock_write(pieces.get(), "no_such_dir/zopt.3df", 0.0), -1);
}

TEST(ZoptBoundary, OverlapsUniteShrinkAppliesAndIslandsCut) {
    testkit::scratch_dir dir;
    zopt_identity_frames();
    tw::g_cfg_block = tw::cfg_block_record{};
    // Two overlapping valleys, and one apart from them.
    tw::bicontact_list_owner pieces{valley_piece(0, 10, 0.0, valley_piece(5, 15, 1.0))};
    ASSERT_EQ(tw::boundary_optimize_write(pieces.get(), "zopt.bnd", 0.0), 1);
    std::string text = testkit::read_file("zopt.bnd");
    EXPECT_EQ(count_of(text, "**BND"), 1) << text;
    EXPECT_EQ(count_of(text, "**END"), 1);
    ASSERT_NE(text.find("**BND 1\n"), std::string::npos);

    pieces->next->next = valley_piece(40, 50, 0.0);
    ASSERT_EQ(tw::boundary_optimize_write(pieces.get(), "zopt.bnd", 0.0), 1);
    text = testkit::read_file("zopt.bnd");
    EXPECT_EQ(count_of(text, "**BND"), 2);

    // The shrink pulls every point inwards: no point of the shrunk boundary keeps |y| near the
    // unshrunk extreme of 3 (the second valley reaches y = 1 + 2).
    ASSERT_EQ(tw::boundary_optimize_write(pieces.get(), "zopt.bnd", 0.8), 1);
    text = testkit::read_file("zopt.bnd");
    EXPECT_EQ(count_of(text, "**BND"), 2);
    double ymax = -1e9;
    for (std::size_t at = text.find(" Y"); at != std::string::npos; at = text.find(" Y", at + 1))
        ymax = std::fmax(ymax, std::atof(text.c_str() + at + 2));
    EXPECT_LT(ymax, 3.0 - 0.7);
    EXPECT_GT(ymax, 3.0 - 0.9);

    // A machining boundary with an island over the far valley cuts that piece away.
    {
        std::FILE* f = std::fopen("work.bnd", "w");
        ASSERT_NE(f, nullptr);
        const std::string b = testkit::bnd_block(1, testkit::bnd_square(-20, -20, 100)) +
                              testkit::bnd_block(2, testkit::bnd_square(30, -10, 30, false));
        std::fputs(b.c_str(), f);
        std::fclose(f);
    }
    std::strcpy(tw::g_cfg_block.boundary.data(), "work.bnd");
    ASSERT_EQ(tw::boundary_optimize_write(pieces.get(), "zopt.bnd", 0.0), 1);
    text = testkit::read_file("zopt.bnd");
    EXPECT_EQ(count_of(text, "**BND"), 1) << text;
    for (std::size_t at = text.find("\nX"); at != std::string::npos; at = text.find("\nX", at + 1))
        EXPECT_LT(std::atof(text.c_str() + at + 2), 20.0);

    // An unreadable machining boundary leaves the union unclipped.
    std::strcpy(tw::g_cfg_block.boundary.data(), "missing.bnd");
    ASSERT_EQ(tw::boundary_optimize_write(pieces.get(), "zopt.bnd", 0.0), 1);
    EXPECT_EQ(count_of(testkit::read_file("zopt.bnd"), "**BND"), 2);

    // A file that cannot be created gives -1.
    EXPECT_EQ(tw::boundary_optimize_write(pieces.get(), "no_such_dir/zopt.bnd", 0.0), -1);
    tw::g_cfg_block = tw::cfg_block_record{};
}

// The hand-off boundary of pieces like those along the walls of shapes on a plate: valleys that
// overlap, that touch end to end, that lie side by side sharing their contact line, two that
// meet at a right-angled corner, and one whose contact chains cross so that its outline crosses
// itself. The written boundary covers exactly the union of the outlines (each read by the
// even-odd rule): same area as the oracle's union, same membership on a grid.
TEST(ZoptBoundary, UnionOfTouchingOverlappingAndSelfCrossingPiecesMatchesTheOracle) {
    testkit::scratch_dir dir;
    zopt_identity_frames();
    tw::g_cfg_block = tw::cfg_block_record{};
    const region_test::library_guard library;
    auto flat = [](double y) { return [y](double) { return y; }; };
    tw::bicontact_list_owner pieces{
        contact_piece(0, 10, flat(2), flat(-2),                        // overlaps the next one
        contact_piece(6, 16, flat(3), flat(-1),
        contact_piece(16, 24, flat(2), flat(-2),                       // touches end to end
        contact_piece(0, 10, flat(6), flat(2),                         // shares the line y = 2
        contact_piece(-8, 0, [](double x) { return 0.5 - 0.25 * x; },  // contacts cross at x = -4
                      [](double x) { return -1.5 + 0.25 * x; },
        turned(contact_piece(-2, 12, flat(28), flat(24))))))))};       // meets the row's far end
    std::vector<region_test::operand_rings> outlines;
    for (const tw::bicontact_curve* c = pieces.get(); c != nullptr; c = c->next) {
        tw::curve3_owner o{tw::curve_outline(c)};
        ASSERT_TRUE(o);
        region_test::point_ring ring;
        for (std::int32_t i = 0; i + 1 < o->count; ++i) ring.push_back({o->points[i].x, o->points[i].y});
        outlines.push_back({ring});
    }
    ASSERT_EQ(tw::boundary_optimize_write(pieces.get(), "zopt.bnd", 0.0), 1);
    const std::vector<region_test::point_ring> got = bnd_rings(testkit::read_file("zopt.bnd"));
    ASSERT_FALSE(got.empty());
    const double want = region_test::clipper_union_area(outlines, 1e6);
    EXPECT_NEAR(rings_area(got), want, 1e-4 * want);
    std::vector<region_test::point_ring> near;
    for (const region_test::operand_rings& o : outlines) near.push_back(o[0]);
    auto in_some_outline = [&near](double x, double y) {
        for (const region_test::point_ring& r : near) {
            if (ring_contains(r, x, y)) return true;
        }
        return false;
    };
    int compared = 0;
    EXPECT_EQ(membership_mismatches(got, near, in_some_outline, -12, -12, 32, 16, 0.25, 0.05, &compared), 0);
    EXPECT_GT(compared, 2000);
}

// A piece that runs once round a round wall and on past its own start, as along the foot of a
// standing fin: its outline crosses itself where the two ends overlap, and the area it stands
// for is the ring between the walls, hole and all. Both contact orders (outline clockwise and
// counter-clockwise) and overshoots give one outer ring and one hole of the ring's area.
TEST(ZoptBoundary, PieceRunningRoundAndPastItsStartGivesTheRingWithItsHole) {
    testkit::scratch_dir dir;
    zopt_identity_frames();
    tw::g_cfg_block = tw::cfg_block_record{};
    const region_test::library_guard library;
    constexpr double inner = 8.0, outer = 12.0, step = 10.0;
    constexpr double pi = 3.14159265358979323846;
    struct row {
        bool outer_first;
        double end_degrees;
    };
    for (const row r : {row{true, 400.0}, row{false, 400.0}, row{true, 450.0}, row{false, 380.0}}) {
        SCOPED_TRACE(testing::Message() << "outer first " << r.outer_first << " end " << r.end_degrees);
        tw::bicontact_list_owner piece{tw::bicontact_curve_new(64, 1)};
        for (double a = 0.0; a <= r.end_degrees + 1e-9; a += step) {
            const double c = std::cos(a * pi / 180.0), s = std::sin(a * pi / 180.0);
            const tw::vec3 in{inner * c, inner * s, 3.0}, out{outer * c, outer * s, 3.0};
            tw::bicontact_point p{};
            p.first = r.outer_first ? out : in;
            p.second = r.outer_first ? in : out;
            p.centre = {0.5 * (inner + outer) * c, 0.5 * (inner + outer) * s, 5.0};
            ASSERT_EQ(tw::bicontact_curve_append(piece.get(), &p), 1);
        }
        ASSERT_EQ(tw::boundary_optimize_write(piece.get(), "zopt.bnd", 0.0), 1);
        const std::vector<region_test::point_ring> got = bnd_rings(testkit::read_file("zopt.bnd"));
        ASSERT_EQ(got.size(), 2U) << testkit::read_file("zopt.bnd");
        // The regular 36-gons through the contacts.
        const double want = 18.0 * std::sin(step * pi / 180.0) * (outer * outer - inner * inner);
        EXPECT_NEAR(rings_area(got), want, 0.01 * want);
        int wrong = 0;
        for (double a = 5.0; a < 360.0; a += 10.0) {
            for (const double rad : {0.0, 3.0, 7.5, 9.0, 10.0, 11.0, 12.5, 14.0}) {
                const double x = rad * std::cos(a * pi / 180.0), y = rad * std::sin(a * pi / 180.0);
                bool in = false;
                for (const region_test::point_ring& g : got) in = in != ring_contains(g, x, y);
                const bool want_in = rad > inner && rad < outer;
                if (in != want_in) ++wrong;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
    tw::g_cfg_block = tw::cfg_block_record{};
}

// A machining boundary file whose outer boundaries overlap, touch along an edge and cross
// themselves, with islands (boundaries inside an outer one) that overlap each other and reach
// into a neighbouring outer boundary: the clip region is the union of the outer boundaries less
// the union of the islands, each ring read by the even-odd rule.
// The hand-off boundary of valleys laid out in a pattern, as beside the ribs of a grid: the
// areas are written from the lowest up and, at one height, from left to right, whatever order
// their pieces came in and whatever the last bits of their heights (one valley of the middle row
// lies a rounding lower than the others): the Z-level control machines them in the file's order.
TEST(ZoptBoundary, AreasAreWrittenFromTheLowestUpWhateverTheOrderOfTheirPieces) {
    testkit::scratch_dir dir;
    zopt_identity_frames();
    tw::g_cfg_block = tw::cfg_block_record{};
    struct at {
        double x, y;
    };
    std::vector<at> valleys;
    for (const double y : {0.0, 12.0, 24.0}) {
        for (const double x : {0.0, 10.0, 20.0}) valleys.push_back({x, x == 20.0 && y == 12.0 ? y - 3e-13 : y});
    }
    const std::vector<std::vector<int>> orders = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8}, {8, 7, 6, 5, 4, 3, 2, 1, 0}, {4, 2, 6, 0, 8, 5, 3, 1, 7}, {5, 3, 4, 8, 6, 7, 2, 0, 1}};
    std::string first;
    for (const std::vector<int>& order : orders) {
        tw::bicontact_curve* list = nullptr;
        for (auto k = order.rbegin(); k != order.rend(); ++k) {
            const at& v = valleys[static_cast<std::size_t>(*k)];
            list = valley_piece(v.x, v.x + 4.0, v.y, list);
        }
        tw::bicontact_list_owner pieces{list};
        ASSERT_EQ(tw::boundary_optimize_write(pieces.get(), "zopt.bnd", 0.0), 1);
        const std::string text = testkit::read_file("zopt.bnd");
        ASSERT_EQ(count_of(text, "**BND"), 9) << text;
        // Each block's lowest corner, in the file's order.
        std::vector<at> corners;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("**BND", 0) == 0) corners.push_back({1e300, 1e300});
            double x = 0.0, y = 0.0;
            if (std::sscanf(line.c_str(), "X%lf Y%lf", &x, &y) == 2) {
                corners.back().x = std::fmin(corners.back().x, x);
                corners.back().y = std::fmin(corners.back().y, y);
            }
        }
        ASSERT_EQ(corners.size(), 9U);
        for (std::size_t i = 0; i < 9; ++i) {
            // Row i / 3, column i % 3 (each area reaches 2 beyond its valley's line and ends).
            EXPECT_NEAR(corners[i].y, 12.0 * static_cast<double>(i / 3) - 2.0, 1e-6) << i << "\n" << text;
            EXPECT_NEAR(corners[i].x, 10.0 * static_cast<double>(i % 3) - 2.0, 1e-6) << i << "\n" << text;
        }
        if (first.empty()) first = text;
        EXPECT_EQ(text, first);
    }
    tw::g_cfg_block = tw::cfg_block_record{};
}

TEST(ZoptBoundary, FileRegionIsTheOuterUnionLessTheIslandUnion) {
    testkit::scratch_dir dir;
    zopt_identity_frames();
    const region_test::library_guard library;
    const std::vector<testkit::bnd_point> star = {{30, 0}, {36, 18}, {42, 0}, {26, 11}, {46, 11}};
    const std::vector<testkit::bnd_point> bow_tie = {{0, 24}, {10, 32}, {10, 24}, {0, 32}};
    const std::vector<std::pair<std::vector<testkit::bnd_point>, bool>> rings = {
        {testkit::bnd_square(0, 0, 10), true},
        {testkit::bnd_square(6, 4, 10), true},                    // overlaps the first
        {{{22, 4}, {22, 10}, {16, 10}, {16, 4}}, true},           // touches the second along x = 16
        {star, true},                                             // crosses itself, hollow middle
        {bow_tie, true},
        {testkit::bnd_square(2, 2, 3, false), false},
        {testkit::bnd_square(4, 3, 3), false},                    // overlaps the island before and
                                                                  // reaches into the second square
        {testkit::bnd_square(0.5, 26.5, 1.5), false},             // in the bow tie's left lobe
        {testkit::bnd_square(1.5, 27, 1), false},
    };
    std::string text;
    int number = 0;
    for (const auto& ring : rings) text += testkit::bnd_block(++number, ring.first);
    {
        std::FILE* f = std::fopen("work.bnd", "w");
        ASSERT_NE(f, nullptr);
        std::fputs(text.c_str(), f);
        std::fclose(f);
    }
    tw::region_owner clip{tw::boundary_file_region("work.bnd")};
    ASSERT_TRUE(clip);
    std::vector<region_test::point_ring> got;
    for (const std::vector<tw::vec3>& ring : tw::region_contour_lists(clip.get())) {
        region_test::point_ring r;
        for (const tw::vec3& p : ring) r.push_back({p.x, p.y});
        if (r.size() > 1 && r.front() == r.back()) r.pop_back();
        got.push_back(r);
    }
    ASSERT_FALSE(got.empty());
    std::vector<region_test::point_ring> outers, islands, near;
    for (const auto& [points, outer] : rings) {
        region_test::point_ring r;
        for (const auto& [x, y] : points) r.push_back({x, y});
        (outer ? outers : islands).push_back(r);
        near.push_back(r);
    }
    auto member = [&](double x, double y) {
        bool in = false;
        for (const region_test::point_ring& r : outers) in = in || ring_contains(r, x, y);
        for (const region_test::point_ring& r : islands) in = in && !ring_contains(r, x, y);
        return in;
    };
    int compared = 0;
    EXPECT_EQ(membership_mismatches(got, near, member, -4, -4, 50, 36, 0.25, 0.02, &compared), 0);
    EXPECT_GT(compared, 10000);
}

TEST(ZoptOutline, ClosedAroundBothContactChains) {
    tw::bicontact_curve_owner one{tw::bicontact_curve_new(4, 1)};
    const tw::bicontact_point p = zopt_valley(0.0);
    ASSERT_EQ(tw::bicontact_curve_append(one.get(), &p), 1);
    EXPECT_EQ(tw::curve_outline(one.get()), nullptr) << "one point has no outline";
    tw::bicontact_list_owner piece{valley_piece(0, 5)};
    tw::curve3_owner o{tw::curve_outline(piece.get())};
    ASSERT_TRUE(o);
    ASSERT_GE(o->count, 13);
    EXPECT_DOUBLE_EQ(o->points[0].x, o->points[o->count - 1].x);
    EXPECT_DOUBLE_EQ(o->points[0].y, o->points[o->count - 1].y);
    // The contacts keep their heights; the outline's extent in y is that of the contacts.
    EXPECT_DOUBLE_EQ(o->points[0].z, 3.0);
    for (std::int32_t i = 0; i < o->count; ++i) EXPECT_LE(std::fabs(o->points[i].y), 2.0 + 1e-9);
}

TEST(ZfinSettingsFromRest, BlockValuesAndFixedValues) {
    tw::g_cfg_block = tw::cfg_block_record{};
    *tw::zfin_settings_get() = tw::zfin_settings{};
    tw::cfg_block_record& b = tw::g_cfg_block;
    b.frradius = 3.0;
    b.horizustel = 0.7;
    b.vcut = 0;
    b.oberfl = 12.0;
    b.tief = -4.0;
    b.holdcheck = 1;
    b.tip_length = 2.5;
    b.coll_check_5ax = 1;
    std::strcpy(b.approx.data(), "part.stl");
    std::strcpy(b.clip_3df.data(), "clip.3df");
    b.orig_x = {0.0, 1.0, 0.0};
    // The holder clearance distance, kept by the set-up beside the block.
    const tw::rest_run_values saved_run = tw::g_rest_state.rest_run;
    tw::g_rest_state.rest_run.holder_clear_dist = 6.5;
    struct macro_row { std::int16_t in; std::int16_t start, end; };
    const macro_row macros[] = {{1, 5, 5}, {2, 3, 3}, {3, 4, 4}, {8, 8, 7}, {6, 7, 7}};
    for (const macro_row& m : macros) {
        tw::zfin_settings& z = *tw::zfin_settings_get();
        z.macro_start = 7;
        z.macro_end = 7;
        b.macro_start = m.in;
        b.macro_end = m.in;
        tw::zfin_settings_from_rest(nullptr);
        EXPECT_EQ(z.macro_start, m.start) << m.in;
        EXPECT_EQ(z.macro_end, m.end) << m.in;
    }
    const tw::zfin_settings& z = *tw::zfin_settings_get();
    EXPECT_STREQ(z.boundary.data(), "tmp.bnd");
    EXPECT_STREQ(z.approx.data(), "part.stl");
    EXPECT_STREQ(z.clip_3df.data(), "clip.3df");
    EXPECT_EQ(z.xshaft_control, 1);
    EXPECT_DOUBLE_EQ(z.frradius, 3.0);
    EXPECT_DOUBLE_EQ(z.vertzustel, 0.7);
    EXPECT_EQ(z.lauf, 1);
    EXPECT_EQ(z.macro_return, 2);
    EXPECT_EQ(z.bearbeitricht, 3);
    EXPECT_EQ(z.bound_mode, 3);
    EXPECT_EQ(z.finish_pass, 2);
    EXPECT_EQ(z.seite, 1);
    EXPECT_EQ(z.holdcheck, 1);
    EXPECT_DOUBLE_EQ(z.tip_length, 2.5);
    EXPECT_EQ(z.coll_check_5ax, 1);
    EXPECT_DOUBLE_EQ(z.oberfl, 12.0);
    EXPECT_DOUBLE_EQ(z.tief, -4.0);
    EXPECT_DOUBLE_EQ(z.orig_x[1], 1.0);
    EXPECT_DOUBLE_EQ(z.holdcheck_clear_distance, 6.5);
    tw::g_rest_state.rest_run = saved_run;
    // *VCUT set: two directions, *MACRO_RETURN untouched.
    b.vcut = 1;
    tw::zfin_settings_get()->macro_return = 0;
    tw::zfin_settings_from_rest(nullptr);
    EXPECT_EQ(z.lauf, 2);
    EXPECT_EQ(z.macro_return, 0);
    // A curve gives the heights.
    tw::bicontact_curve_owner c{tw::bicontact_curve_new(2, 0)};
    c->aux_a = 8.0;
    c->aux_b = 1.0;
    tw::zfin_settings_from_rest(c.get());
    EXPECT_DOUBLE_EQ(z.oberfl, 8.0);
    EXPECT_DOUBLE_EQ(z.tief, 1.0);
    tw::g_cfg_block = tw::cfg_block_record{};
    *tw::zfin_settings_get() = tw::zfin_settings{};
}

TEST(ZfinSettingsFromRest, FacesAboveTheBottomStayInTheZLevelModel) {
    // The hand-off does not set *LIMIT_HEIGHT, so the Z-level model loader must keep the walls
    // and tops above *TIEF: a wall face from the floor up to 50 passes the face filter.
    zopt_identity_frames();
    tw::g_cfg_block = tw::cfg_block_record{};
    *tw::zfin_settings_get() = tw::zfin_settings{};
    tw::g_cfg_block.tief = 0.0;
    tw::zfin_settings_from_rest(nullptr);
    const double x[3] = {10.0, 10.0, 10.0}, y[3] = {10.0, 30.0, 30.0}, z[3] = {0.0, 0.0, 50.0};
    EXPECT_EQ(tw::zrough_face_filter(3, x, y, z), 1);
    *tw::zfin_settings_get() = tw::zfin_settings{};
    tw::g_cfg_block = tw::cfg_block_record{};
}

TEST(RestCurvesZopt, ModeThreeSendsEveryCurveToTheZLevelWithItsWallContacts) {
    // A reference ball of radius R resting in the 45-degree groove along y: centre R sqrt 2 above
    // the valley line, contacts R / sqrt 2 to either side and above it. The cutter has radius 2,
    // so its centre lies R - 2 from the reference centre towards each wall (behind it for
    // R < 2, on it for R = 2); the pieces must still carry the walls' contacts (the rest
    // boundary and stock are built from them).
    const double s2 = std::sqrt(2.0);
    for (const double ref : {1.5, 2.0, 4.0, 6.5}) {
        SCOPED_TRACE(ref);
        testkit::scratch_dir dir;
        testkit::mesh_model mm(testkit::v_groove(1.0), testkit::make_tool(tw::tool_type_ball, 2.0, 2.0));
        ASSERT_TRUE(mm.ok);
        tw::g_cfg_block = tw::cfg_block_record{};
        tw::g_cfg_block.ref_radius = ref;
        tw::g_cfg_block.zaufmass = 0.0;
        tw::g_cfg_block.zproj_depth = 0.0;
        tw::g_cfg_block.zopt_mode = 3;
        const double side = ref / s2;
        auto groove_curve = [&](tw::bicontact_curve* next) {
            tw::bicontact_curve* c = tw::bicontact_curve_new(32, 1);
            for (int i = -6; i <= 6; ++i) {
                tw::bicontact_point p{};
                p.centre = {0.0, static_cast<double>(i), ref * s2};
                p.first = {side, static_cast<double>(i), side};
                p.second = {-side, static_cast<double>(i), side};
                EXPECT_EQ(tw::bicontact_curve_append(c, &p), 1);
            }
            c->next = next;
            return c;
        };
        tw::bicontact_curve* zlist = nullptr;
        tw::bicontact_curve* stay = tw::rest_curves_zopt(groove_curve(groove_curve(nullptr)), &zlist, ref, &mm.m);
        tw::bicontact_list_owner zowner{zlist};
        EXPECT_EQ(stay, nullptr) << "nothing stays for the zone drivers";
        tw::bicontact_curve_free_list(stay);
        int pieces = 0;
        for (const tw::bicontact_curve* c = zlist; c != nullptr; c = c->next) {
            ++pieces;
            ASSERT_GE(c->count, 2);
            // The pieces run the groove's length with their two contact lines on the walls.
            EXPECT_NEAR(c->points[0].centre.y, -6.0, 0.5);
            EXPECT_NEAR(c->points[c->count - 1].centre.y, 6.0, 0.5);
            for (std::int32_t i = 0; i < c->count; ++i) {
                const tw::bicontact_point& p = c->points[i];
                EXPECT_NEAR(p.first.x, side, 1e-6) << i;
                EXPECT_NEAR(p.first.z, side, 1e-6) << i;
                EXPECT_NEAR(p.second.x, -side, 1e-6) << i;
                EXPECT_NEAR(p.second.z, side, 1e-6) << i;
                EXPECT_NEAR(p.first.y, p.centre.y, 1e-6) << i;
                EXPECT_NEAR(p.second.y, p.centre.y, 1e-6) << i;
                EXPECT_NEAR(p.centre.x, 0.0, 1e-9);
            }
        }
        EXPECT_EQ(pieces, 2) << "one piece per curve";
    }
    tw::g_cfg_block = tw::cfg_block_record{};
}

TEST(RestCurvesZopt, PiecesRoundAVerticalCornerKeepTheirWallContacts) {
    // The reference ball (radius 8) rolls along the floor edge of wall x = 0, into the corner
    // with wall y = 0 and out along that wall's floor edge: first contacts on the walls at the
    // centre's height, second contacts on the floor. Round the corner the first contact turns
    // about the vertical through the corner position; it stays on the ball's equator there.
    const double ref = 8.0;
    std::vector<tw::tri3> tris;
    auto quad = [&tris](tw::vec3 a, tw::vec3 b, tw::vec3 c, tw::vec3 d) {
        tris.push_back(tw::tri3{{a, b, c}});
        tris.push_back(tw::tri3{{a, c, d}});
    };
    quad({0, 0, 0}, {30, 0, 0}, {30, 30, 0}, {0, 30, 0});
    quad({0, 0, 0}, {0, 30, 0}, {0, 30, 20}, {0, 0, 20});
    quad({0, 0, 0}, {30, 0, 0}, {30, 0, 20}, {0, 0, 20});
    testkit::scratch_dir dir;
    testkit::mesh_model mm(tris, testkit::make_tool(tw::tool_type_ball, 2.0, 2.0));
    ASSERT_TRUE(mm.ok);
    tw::g_cfg_block = tw::cfg_block_record{};
    tw::g_cfg_block.ref_radius = ref;
    tw::g_cfg_block.zaufmass = 0.0;
    tw::g_cfg_block.zproj_depth = 0.0;
    tw::g_cfg_block.zopt_mode = 3;
    tw::bicontact_curve* c = tw::bicontact_curve_new(64, 1);
    for (int y = 24; y >= 8; --y) {
        const double t = static_cast<double>(y);
        const tw::bicontact_point p{{0.0, t, ref}, {ref, t, 0.0}, {ref, t, ref}};
        ASSERT_EQ(tw::bicontact_curve_append(c, &p), 1);
    }
    for (int x = 9; x <= 24; ++x) {
        const double t = static_cast<double>(x);
        const tw::bicontact_point p{{t, 0.0, ref}, {t, ref, 0.0}, {t, ref, ref}};
        ASSERT_EQ(tw::bicontact_curve_append(c, &p), 1);
    }
    tw::bicontact_curve* zlist = nullptr;
    tw::bicontact_curve* stay = tw::rest_curves_zopt(c, &zlist, ref, &mm.m);
    tw::bicontact_list_owner zowner{zlist};
    tw::bicontact_curve_free_list(stay);
    ASSERT_NE(zlist, nullptr);
    int round_corner = 0;
    for (const tw::bicontact_curve* z = zlist; z != nullptr; z = z->next) {
        for (std::int32_t i = 0; i < z->count; ++i) {
            const tw::vec3& w = z->points[i].first;
            const tw::vec3& f = z->points[i].second;
            EXPECT_NEAR(w.z, ref, 1e-6) << i;
            EXPECT_NEAR(f.z, 0.0, 1e-6) << i;
            EXPECT_GE(std::fmin(w.x, w.y), -1e-6) << i;
            if (w.x < 1e-6 || w.y < 1e-6) continue;
            // Off the walls only round the corner: 8 from the reference centre, which moves
            // from (8, 8) to (9, 8) while the contact turns.
            ++round_corner;
            EXPECT_NEAR(std::hypot(w.x - ref, w.y - ref), ref, 1.0) << w.x << " " << w.y;
            EXPECT_LE(std::fmax(w.x, w.y), ref + 1.0);
        }
    }
    EXPECT_GT(round_corner, 0) << "the corner is swept, not cut across";
    tw::g_cfg_block = tw::cfg_block_record{};
}

namespace {

// The thin probe is the cutter shrunk to a tenth of its radius (at most 0.1). The cutters of the
// probe cases, with their corner as a share of the radius: a torus with a third (above the
// probe's radius) probes as the ball of the probe's radius.
struct zopt_cutter {
    std::int16_t type;
    double corner_share;
};
constexpr zopt_cutter zopt_cutters[] = {
    {tw::tool_type_ball, 1.0}, {tw::tool_type_flat, 0.0}, {tw::tool_type_torus, 1.0 / 3.0}};
constexpr double zopt_probe_scales[] = {testkit::zoo_metre, testkit::zoo_millimetre, 20.0 / 3.0,
                                        testkit::zoo_micrometre, testkit::zoo_inch};

// Splits the curve (drawn in millimetres, scaled by s) on the mesh with a cutter of radius
// 1.5 s after a reference ball of 5 s, *ZOPT_MODE 2: the points that stay with the zone drivers
// and those that go to the Z-level. The cutter record must come back as the set-up made it.
void zopt_split_points(const std::vector<tw::tri3>& tris, double s, const zopt_cutter& cc,
                       const std::vector<tw::bicontact_point>& points, int* stay_points, int* z_points) {
    *stay_points = *z_points = -1;
    testkit::scratch_dir dir;
    const double r = 1.5 * s;
    testkit::mesh_model mm(tris, testkit::make_tool(cc.type, r, cc.corner_share * r));
    ASSERT_TRUE(mm.ok);
    // The rest set-up makes the cutter and the model's steps from the block.
    tw::g_cfg_block = tw::cfg_block_record{};
    tw::g_cfg_block.frtyp = cc.type;
    tw::g_cfg_block.frradius = r;
    tw::g_cfg_block.frbogen = cc.corner_share * r;
    tw::g_cfg_block.auflmax = s;
    tw::g_cfg_block.auflmin = 0.008 * s;
    tw::g_cfg_block.ref_radius = 5.0 * s;
    tw::g_cfg_block.zaufmass = 0.0;
    tw::g_cfg_block.zproj_depth = 0.0;
    tw::g_cfg_block.zopt_mode = 2;
    tw::bicontact_curve* c = tw::bicontact_curve_new(static_cast<std::int32_t>(points.size()) + 8, 1);
    for (tw::bicontact_point p : points) {
        for (tw::vec3* v : {&p.first, &p.second, &p.centre}) *v = {v->x * s, v->y * s, v->z * s};
        ASSERT_EQ(tw::bicontact_curve_append(c, &p), 1);
    }
    tw::bicontact_curve* zlist = nullptr;
    tw::bicontact_curve* stay = tw::rest_curves_zopt(c, &zlist, tw::g_cfg_block.ref_radius, &mm.m);
    tw::bicontact_list_owner zowner{zlist};
    tw::bicontact_list_owner sowner{stay};
    *stay_points = *z_points = 0;
    for (const tw::bicontact_curve* z = zlist; z != nullptr; z = z->next) *z_points += z->count;
    for (const tw::bicontact_curve* z = stay; z != nullptr; z = z->next) *stay_points += z->count;
    EXPECT_EQ(mm.tool.type, cc.type);
    EXPECT_EQ(mm.tool.radius, r);
    EXPECT_EQ(mm.tool.corner, cc.corner_share * r);
    tw::g_cfg_block = tw::cfg_block_record{};
}

}  // namespace

TEST(RestCurvesZopt, ThinProbeMeetsTheConeFootAllRoundWithEveryCutter) {
    // The reference ball rolls round the foot of the cone boss of the countersink block: the
    // cone (radius 6 about (15, 0) on the top at z 20, apex at z 28) and the top meet it all
    // round, so the probe meets the part at every point and the whole ring stays with the zone
    // drivers. A torus probe that kept the cutter's corner would have a corner larger than its
    // radius and meet nothing.
    // The ball's centre lies 8.5 from the axis at z 25; it touches the cone at radius 4.5, z 22
    // (along the cone's normal (0.8, 0.6)) and the top at radius 8.5.
    constexpr int n = 48;
    std::vector<tw::bicontact_point> ring;
    for (int k = 0; k < n; ++k) {
        const double a = 2.0 * std::acos(-1.0) * k / n, ca = std::cos(a), sa = std::sin(a);
        ring.push_back({{15 + 4.5 * ca, 4.5 * sa, 22}, {15 + 8.5 * ca, 8.5 * sa, 20}, {15 + 8.5 * ca, 8.5 * sa, 25}});
    }
    for (const double s : zopt_probe_scales) {
        const testkit::zoo_model zoo = testkit::zoo_make("cone_pocket", s);
        std::vector<tw::tri3> tris;
        for (const testkit::stl_facet& f : zoo.facets) {
            tw::tri3 t{};
            for (int k = 0; k < 3; ++k) t.v[k] = {f.v[k][0], f.v[k][1], f.v[k][2]};
            tris.push_back(t);
        }
        for (const zopt_cutter& cc : zopt_cutters) {
            SCOPED_TRACE(testing::Message() << "scale " << s << " cutter type " << cc.type);
            int stay = 0, z = 0;
            zopt_split_points(tris, s, cc, ring, &stay, &z);
            EXPECT_EQ(z, 0) << "no piece of the ring goes to the Z-level";
            EXPECT_GT(stay, n) << "the ring stays with the zone drivers";
        }
    }
}

TEST(RestCurvesZopt, ThinProbePassesThroughASlitWithEveryCutter) {
    // The reference ball rests on the two 45-degree flanks of a groove along y (z = |x|) whose
    // bottom is a slit 2 wide with nothing under it: the probe goes down through the slit,
    // meets nothing, and the whole groove goes to the Z-level, with the torus's probe as with
    // the ball's.
    const double s2 = std::sqrt(2.0);
    constexpr int n = 13;
    std::vector<tw::bicontact_point> groove;
    for (int k = 0; k < n; ++k) {
        const double y = k - 6.0;
        groove.push_back({{5 / s2, y, 5 / s2}, {-5 / s2, y, 5 / s2}, {0, y, 5 * s2}});
    }
    for (const double s : zopt_probe_scales) {
        std::vector<tw::tri3> tris;
        for (const double side : {-1.0, 1.0}) {
            const tw::vec3 a{side * s, -10 * s, s}, b{side * 10 * s, -10 * s, 10 * s};
            const tw::vec3 c{side * 10 * s, 10 * s, 10 * s}, d{side * s, 10 * s, s};
            tris.push_back(tw::tri3{{a, b, c}});
            tris.push_back(tw::tri3{{a, c, d}});
        }
        for (const zopt_cutter& cc : zopt_cutters) {
            SCOPED_TRACE(testing::Message() << "scale " << s << " cutter type " << cc.type);
            int stay = 0, z = 0;
            zopt_split_points(tris, s, cc, groove, &stay, &z);
            EXPECT_EQ(stay, 0) << "nothing stays with the zone drivers";
            EXPECT_GE(z, n) << "the groove goes to the Z-level";
        }
    }
}
