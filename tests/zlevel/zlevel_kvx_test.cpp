// Level group exchange files: the clip marks of level contours on the boundary, the stock
// contour lines, the stock block and island choice per group, and the nesting tests.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "cycle/base/zfin_settings.h"
#include "testkit/testkit.h"
#include "zlevel/exchange/zlevel_kvx.h"

namespace tarnwick {
namespace {

// Closed level contour through the points; contact refs alternate in sign so that no point is
// merged away.
zpath_owner level(const std::vector<pt2>& pts, double z, int inner) {
    // The capacity equals the number of points. The contour is closed by the flag, so callers list
    // the vertices without repeating the first one at the end.
    zpath_owner zp{zpath_new(static_cast<std::int32_t>(pts.size()))};
    zp->z = z;
    zp->closed = 1;
    zp->material_inside = inner;
    int ref = 1;
    for (const pt2& p : pts) {
        // The contact position handed over with each vertex is the vertex itself at the contour's
        // height.
        const float c[3] = {static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(z)};
        // EXPECT and not ASSERT, since a gtest ASSERT can only be used in a function that returns
        // void. A return of 1 means the point was stored; a merged point would shift the segment
        // numbers the tests count.
        EXPECT_EQ(zpath_add_point(zp.get(), static_cast<float>(p.x), static_cast<float>(p.y), c,
                                  ref, 1),
                  1);
        ref = -ref;
    }
    return zp;
}

// Runs counter-clockwise from the lower left corner; sq(5, 5, 5) gives (5,5), (10,5), (10,10),
// (5,10).
std::vector<pt2> sq(double x0, double y0, double side) {
    return {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
}

// The search resumes one character after each hit, so overlapping matches count as well: "aa"
// occurs twice in "aaa".
std::size_t kvx_occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct ZLevelKvx : ::testing::Test {
    testkit::scratch_dir dir;
    // A copy by value, taken while the fixture is constructed and so before a test body changes
    // seite. TearDown writes it back, because the settings are shared by the whole process.
    zfin_settings saved = *zfin_settings_get();
    // gtest builds a new fixture for each test, so a test may hang an island on this square
    // without affecting the others.
    kont2d_owner boundary{kont2d_rectangle({0, 0}, {20, 20})};
    // The walk is reset at both ends: a test doesn't depend on what ran before it, and leaves
    // nothing behind for tests outside this fixture.
    void SetUp() override { zoptkvx_reset_walk(); }
    void TearDown() override {
        *zfin_settings_get() = saved;
        zoptkvx_reset_walk();
    }
    template <class Fn>
    std::string written(Fn fn) {
        // Mode "w" empties the file on each call, so the text returned comes from this call of fn
        // alone. An empty result therefore shows that fn wrote nothing.
        std::FILE* f = std::fopen("w.kvx", "w");
        fn(f);
        // The file must be closed before it is read back, or text still in the stdio buffer would
        // be missing.
        std::fclose(f);
        return testkit::read_file("w.kvx");
    }
};

TEST_F(ZLevelKvx, ClipMarksAroundRunsOnTheBoundary) {
    // With seite 2 the expected side line is rightOfContour; the tests that set 1 expect
    // leftOfContour.
    zfin_settings_get()->seite = 2;
    struct clip_case {
        const char* name;
        std::vector<pt2> pts;
        std::vector<int> clip_before;  // segment indices preceded by vclip(true)
        std::vector<int> unclip_before;
        // A vclip(false) after the last segment has no following segment whose index could stand
        // for it, so it gets a flag of its own.
        bool unclip_at_end;
    };
    const clip_case cases[] = {
        // Bottom edge on the boundary (segment 0), the rest inside.
        {"first run", {{0, 0}, {20, 0}, {10, 5}}, {0}, {1}, false},
        // The closing segment (2 -> 0) runs along the left edge.
        {"run at the end", {{0, 10}, {5, 5}, {0, 0}}, {2}, {}, true},
        {"inside only", {{5, 5}, {6, 5}, {6, 6}}, {}, {}, false},
    };
    for (const clip_case& c : cases) {
        const zpath_owner zp = level(c.pts, -1.5, 0);
        const std::string text =
            written([&](std::FILE* f) { EXPECT_EQ(kvx_write_level_contour("1", f, zp.get(), boundary.get()), 1); });
        // rfind with position 0 tests only the start of the text, so this is a prefix check on the
        // head of the contour.
        EXPECT_EQ(text.rfind("oContour(id[1]){\n  vsideOfCompensation( rightOfContour )\n"
                             "  vzconst(-1.500000)\n\n",
                             0),
                  0u)
            << c.name;
        // The marks as segment positions.
        std::vector<int> clip, unclip;
        // Counts the segment lines read so far, which makes it the index of the segment a mark
        // precedes. In "first run" vclip(true) is read at 0 and vclip(false) after one segment
        // line, at 1.
        int seg = 0;
        bool last_unclip_at_end = false;
        std::size_t pos = 0;
        while (pos < text.size()) {
            const std::size_t eol = text.find('\n', pos);
            const std::string line = text.substr(pos, eol - pos);
            pos = eol + 1;
            if (line == "vclip(true)") clip.push_back(seg);
            if (line == "vclip(false)") {
                // All three segments have been read here, so the mark closes a run that reaches
                // the end of the contour, as in "run at the end".
                if (seg == static_cast<int>(c.pts.size())) last_unclip_at_end = true;
                else unclip.push_back(seg);
            }
            // The first segment of a level contour has this prefix too, unlike the stock contour
            // below, which opens with oL[start].
            if (line.rfind("  oL( x[", 0) == 0) ++seg;
        }
        // A closed contour has as many segments as points, the closing one included.
        EXPECT_EQ(seg, static_cast<int>(c.pts.size())) << c.name;
        EXPECT_EQ(clip, c.clip_before) << c.name;
        EXPECT_EQ(unclip, c.unclip_before) << c.name;
        EXPECT_EQ(last_unclip_at_end, c.unclip_at_end) << c.name;
        EXPECT_EQ(text.substr(text.size() - 3), "}\n\n") << c.name;
    }
    // Room for three points but none stored: the writer returns 0 and leaves the file empty,
    // without even a head.
    const zpath_owner empty{zpath_new(3)};
    EXPECT_EQ(written([&](std::FILE* f) { EXPECT_EQ(kvx_write_level_contour("1", f, empty.get(), nullptr), 0); }), "");
}

TEST_F(ZLevelKvx, ThreePointStockContour) {
    zfin_settings_get()->seite = 1;
    kont2d_owner tri{kont2d_new(nullptr, 3)};
    // Each segment starts where the one before ended and the third returns to (0,0), so the
    // triangle is closed by its own segments.
    for (const seg2& s : {seg2{0, 0, 4, 0}, seg2{4, 0, 0, 3}, seg2{0, 3, 0, 0}})
        ASSERT_GE(kont2d_append(tri.get(), s), 0);
    // A boundary contour read without z keeps the no-height mark and is written without a z
    // line (the side line is followed by the empty line alone).
    struct height_case {
        double z;
        const char* z_lines;
    };
    const height_case heights[] = {{2, "  vzconst(2.000000)\n\n"},
                                   {-0.5, "  vzconst(-0.500000)\n\n"},
                                   {kont2d_no_z, "\n"}};
    for (const height_case& h : heights) {
        tri->z = h.z;
        for (int clip : {1, 0}) {
            // The switch decides only about the pair of marks around the body; head and segments
            // must be the same for both values.
            zoptkvx_set_stock_clip(clip);
            const std::string text = written(
                [&](std::FILE* f) { EXPECT_EQ(kvx_write_level_contour_start(f, "stock", tri.get(), nullptr), 1); });
            // The start element gives both ends of the first segment as from/to, here x 0 to 4 and
            // y 0 to 0. The later ones leave the part before the slash empty, since they begin at
            // the previous end.
            const std::string body =
                "  oL[start]( x[0.00000000/4.00000000] y[0.00000000/0.00000000] )\n"
                "  oL( x[/0.00000000] y[/3.00000000] )\n"
                "  oL( x[/0.00000000] y[/0.00000000] )\n";
            const std::string head =
                "oContour(id[stock]){\n  vstock(true)\n  vsideOfCompensation( leftOfContour )\n" +
                std::string(h.z_lines);
            EXPECT_EQ(text, clip ? head + "vclip(true)\n" + body + "vclip(false)\n}\n\n"
                                 : head + body + "}\n\n")
                << h.z;
        }
    }
    kont2d_owner fresh{kont2d_new(nullptr, 3)};
    EXPECT_EQ(fresh->z, kont2d_no_z);
    // The segments stay stored and only the count drops. Two segments enclose nothing, so the
    // writer returns 0, first with a null file and then with a real one, which must stay empty.
    tri->count = 2;
    EXPECT_EQ(kvx_write_level_contour_start(nullptr, "1", tri.get(), nullptr), 0);
    EXPECT_EQ(written([&](std::FILE* f) { EXPECT_EQ(kvx_write_level_contour_start(f, "1", tri.get(), nullptr), 0); }), "");
}

TEST_F(ZLevelKvx, NestingTests) {
    zpath_list_owner list{zpath_list_new(4)};
    // Outer 0..20 at z 0 with an island contour 5..10 inside; a second height at z -1.
    for (const auto& zp : {level(sq(0, 0, 20), 0, 0), level(sq(5, 5, 5), 0, 1)})
        ASSERT_EQ(zpath_list_append_copy(list.get(), zp.get()), 1);
    // Run again below after a contour is added and before the next nesting question, so that the
    // depths cover the new contour.
    zpath_list_depths(list.get());
    // The two numbers are the first index and the count: 0, 2 takes both contours, while 1, 1
    // further down takes the island contour alone. The result is 0 here because the outer square
    // holds the island contour.
    EXPECT_EQ(zoptkvx_group_nesting(list.get(), 0, 2), 0);
    // Item 1 (5..10) holds no other contour of the group, while item 0 (0..20) holds item 1.
    EXPECT_TRUE(zoptkvx_innermost(list.get(), 0, 2, 1));
    EXPECT_FALSE(zoptkvx_innermost(list.get(), 0, 2, 0));
    // One height: never in level.
    EXPECT_FALSE(zoptkvx_point_in_level({2, 2}, list.get(), 0, 2));
    // (2,2) lies in the 0..20 square and outside the 5..10 island contour; (30,2) lies outside
    // both.
    EXPECT_TRUE(zoptkvx_point_in_group({2, 2}, list.get(), 0, 2));
    EXPECT_FALSE(zoptkvx_point_in_group({30, 2}, list.get(), 0, 2));
    // An island contour alone: not inside an outer one; with an outer left free: -1.
    EXPECT_EQ(zoptkvx_group_nesting(list.get(), 1, 1), 1);
    ASSERT_EQ(zpath_list_append_copy(list.get(), level(sq(40, 0, 5), 0, 0).get()), 1);
    zpath_list_depths(list.get());
    // Items 1 and 2 are the island contour 5..10 and the outer square 40..45, which has no island
    // contour inside it.
    EXPECT_EQ(zoptkvx_group_nesting(list.get(), 1, 2), -1);
    ASSERT_EQ(zpath_list_append_copy(list.get(), level(sq(30, 0, 20), -1, 0).get()), 1);
    // With two heights in the range the answer can be true: (2,2) is inside the square at z 0 and
    // outside the one at z -1, which spans x 30..50.
    EXPECT_TRUE(zoptkvx_point_in_level({2, 2}, list.get(), 0, 4));
    EXPECT_FALSE(zoptkvx_point_in_level({41, 1}, list.get(), 0, 4));  // inside the other height
}

TEST_F(ZLevelKvx, AnIslandGoesIntoTheFirstGroupsFileOnly) {
    kont2d_owner island{kont2d_rectangle({6, 6}, {8, 8})};
    // Turned round so that the island runs opposite to the boundary, which is made by the same
    // call.
    kont2d_reverse(island.get());
    // release() ends the local owner's hold, so the island is now reached through the boundary.
    // The back link set next is a plain pointer to the outer contour.
    boundary->first_island = island.release();
    boundary->first_island->back = boundary.get();
    zpath_list_owner list{zpath_list_new(4)};
    for (const auto& zp : {level(sq(1, 1, 18), 0, 0), level(sq(5, 5, 5), 0, 1)})
        ASSERT_EQ(zpath_list_append_copy(list.get(), zp.get()), 1);
    zpath_list_depths(list.get());
    // The stock counts below hold for a nested group, so the test stops here if the group is not
    // one.
    ASSERT_EQ(zoptkvx_group_nesting(list.get(), 0, 2), 0);
    // Apart from the file name, the two calls differ only in the next to last argument: 1 for the
    // first group's file, 0 for a later one.
    ASSERT_EQ(kvx_write_level_file("a.kvx", boundary.get(), list.get(), 0, 2, 0, 1, 0), 1);
    ASSERT_EQ(kvx_write_level_file("b.kvx", boundary.get(), list.get(), 0, 2, 0, 0, 0), 1);
    const std::string a = testkit::read_file("a.kvx");
    const std::string b = testkit::read_file("b.kvx");
    EXPECT_NE(a.find("Geometry\ncuzmiltl\n"), std::string::npos);
    // a: boundary, island and the two level contours; b: the level contours only.
    EXPECT_EQ(kvx_occurrences(a, "oContour(id[1]){"), 4u) << a;
    EXPECT_EQ(kvx_occurrences(b, "oContour(id[1]){"), 2u) << b;
    // The island stays linked to the boundary but has no segments left once the files are written.
    EXPECT_EQ(boundary->first_island->count, 0);
    // First group, nested: stock block (the boundary) in a, none in the later unmixed group.
    EXPECT_EQ(kvx_occurrences(a, "  vstock(true)\n"), 2u);
    EXPECT_EQ(kvx_occurrences(b, "  vstock(true)\n"), 0u);
    // These are the two level contours; with the two stock contours, boundary and island, they
    // make up the four counted above.
    EXPECT_EQ(kvx_occurrences(a, "  vpocket(true)\n"), 2u);
    EXPECT_EQ(kvx_occurrences(a, "vclip(true)"), 0u);  // stock blocks written without clip marks

    // Return values: 0 when there is no boundary or the group has no contours, -1 when the file
    // can't be opened, here because its directory doesn't exist.
    EXPECT_EQ(kvx_write_level_file("c.kvx", nullptr, list.get(), 0, 2, 0, 1, 0), 0);
    EXPECT_EQ(kvx_write_level_file("c.kvx", boundary.get(), list.get(), 0, 0, 0, 1, 0), 0);
    EXPECT_EQ(kvx_write_level_file("no/such/dir/c.kvx", boundary.get(), list.get(), 0, 2, 0, 1, 0), -1);
}

TEST_F(ZLevelKvx, RotateToStart) {
    struct rotate_case {
        const char* name;
        pt2 start;
        int negative_vertex;  // -1: no fixed vertex
        int count;
        pt2 first, second;
        std::int32_t second_ref;
    };
    // On the square 0..10, the start (5,-1) is nearest to (5,0) on the bottom edge, so a fifth
    // vertex goes in there. (11,11) is nearest to the corner (10,10), so the points are only
    // rotated. With a fixed vertex nothing is inserted, and the contour opens at that vertex:
    // index 3 is (0,10), index 1 is (10,0).
    const rotate_case cases[] = {
        {"inside a segment: inserted", {5, -1}, -1, 5, {5, 0}, {10, 0}, 1},
        {"at a vertex", {11, 11}, -1, 4, {10, 10}, {0, 10}, 1},
        {"fixed vertex elsewhere: back to it", {5, -1}, 3, 4, {0, 10}, {0, 0}, 1},
        {"fixed next vertex: on to a free one", {5, -1}, 1, 4, {10, 0}, {10, 10}, 1},
    };
    for (const rotate_case& c : cases) {
        zpath_list_owner list{zpath_list_new(2)};
        ASSERT_EQ(zpath_list_append_copy(list.get(), level(sq(0, 0, 10), 0, 0).get()), 1);
        // A reference into the list, so the checks below see the contour as the rotation left it.
        zPath& zp = list->items[0];
        // Replaces the alternating refs from level(): -2 marks the fixed vertex and 1 a free one.
        // A negative_vertex of -1 matches no index and leaves all of them free.
        for (int k = 0; k < zp.count; ++k) zp.contact_ref[k] = k == c.negative_vertex ? -2 : 1;
        ASSERT_EQ(zoptkvx_rotate_to_start(list.get(), 0, 0, c.start), 1) << c.name;
        ASSERT_EQ(zp.count, c.count) << c.name;
        // Coordinates are packed as x, y pairs, so elements 2 and 3 belong to the second vertex.
        EXPECT_FLOAT_EQ(zp.pts[0], static_cast<float>(c.first.x)) << c.name;
        EXPECT_FLOAT_EQ(zp.pts[1], static_cast<float>(c.first.y)) << c.name;
        EXPECT_FLOAT_EQ(zp.pts[2], static_cast<float>(c.second.x)) << c.name;
        EXPECT_FLOAT_EQ(zp.pts[3], static_cast<float>(c.second.y)) << c.name;
        // The refs have to move along with the points. In both cases with a fixed vertex the -2 is
        // now at index 0, so index 1 must hold a free ref.
        EXPECT_EQ(zp.contact_ref[1], c.second_ref) << c.name;
        // The contour was built for four points, so the inserted fifth one needs the storage to
        // have grown with the count.
        EXPECT_GE(zp.capacity, zp.count);
    }
}

TEST_F(ZLevelKvx, PiecesFromPocket) {
    // x = index; point 3 is a break; marks 0 0 0 | 5 5 5 0 0 (point 6 is close to 5).
    struct pocket_pt {
        double x;
        bool brk;
        std::uint8_t mark;
    };
    const pocket_pt pts[] = {{0, false, 0}, {1, false, 0}, {2, false, 0}, {3, true, 0},
                             {4, false, 5}, {5, false, 5}, {5.5, false, 0}, {7, false, 0}};
    for (bool with_marks : {true, false}) {
        // The second argument decides whether the list has a marks array; without one, marks must
        // not be written, hence the test in the loop.
        plist_owner work{plist_new(16, with_marks ? 1 : 0)};
        ASSERT_TRUE(work);
        work->count = 8;
        for (int i = 0; i < 8; ++i) {
            work->points[i] = {pts[i].x, 0, 1};
            // A break is the value 2 in the high byte of the kind.
            work->kinds[i] = static_cast<std::uint16_t>(pts[i].brk ? 2 << 8 : 0);
            if (with_marks) {
                ASSERT_NE(work->marks, nullptr);
                work->marks[i] = pts[i].mark;
            }
        }
        pcurve_owner pieces{zoptkvx_pieces_from_pocket(work.get(), 1.0)};
        std::vector<std::pair<char, std::vector<double>>> got;
        for (const profile_curve* c = pieces.get(); c != nullptr; c = c->next) {
            std::vector<double> xs;
            for (int k = 0; k < c->count; ++k) xs.push_back(c->points[k].x);
            got.emplace_back(c->kind, xs);
        }
        // The break point x = 3 ends a piece and belongs to none. With marks, the marked stretch
        // 4, 5 becomes a 'z' piece, and the next 'p' piece starts again at 5 so that the two join.
        // Without marks only the break divides the points.
        const std::vector<std::pair<char, std::vector<double>>> want =
            with_marks ? std::vector<std::pair<char, std::vector<double>>>{{'p', {0, 1, 2}},
                                                                          {'z', {4, 5}},
                                                                          {'p', {5, 5.5, 7}}}
                       : std::vector<std::pair<char, std::vector<double>>>{{'p', {0, 1, 2}},
                                                                          {'p', {4, 5, 5.5, 7}}};
        EXPECT_EQ(got, want) << with_marks;
    }
    EXPECT_EQ(zoptkvx_pieces_from_pocket(nullptr, 1.0), nullptr);
}

// Arc mode fits a polygon on a circle with arcs written as full and short "oA" elements; fixed
// (-2) vertices are never covered, and a contour opening with two of them starts clipped. Below
// the least tolerance, or without arc mode, the text is the plain level contour's.
TEST_F(ZLevelKvx, ArcModeFitsArcsAndKeepsFixedVertices) {
    zfin_settings_get()->seite = 1;
    // The head expected below contains vpocket(true), a line the clip test, which runs without
    // this call, does not expect.
    zoptkvx_set_on_level(1);
    std::vector<pt2> circle;
    // Vertices every 10 degrees, counter-clockwise, on a circle of radius 5 about (10,10).
    for (int i = 0; i < 36; ++i) {
        const double a = 2 * 3.141592653589793 * i / 36;
        circle.push_back({10 + 5 * std::cos(a), 10 + 5 * std::sin(a)});
    }
    const auto zp = level(circle, 2.0, 0);
    const std::string plain = written([&](std::FILE* f) { (void)kvx_write_level_contour("1", f, zp.get(), nullptr); });
    // The first pair has arc mode off with a tolerance that would do; the second has it on with a
    // tolerance that is too small. Either one alone must give the plain text, character for
    // character.
    for (const auto& [mode, tol] : {std::pair{0, 0.01}, std::pair{1, 0.0009}}) {
        const std::string same = written(
            [&](std::FILE* f) { EXPECT_EQ(kvx_write_level_contour_arcs("1", f, zp.get(), mode, tol, nullptr), 1); });
        EXPECT_EQ(same, plain) << mode << " " << tol;
    }
    const std::string arcs = written(
        [&](std::FILE* f) { EXPECT_EQ(kvx_write_level_contour_arcs("1", f, zp.get(), 1, 0.01, nullptr), 1); });
    EXPECT_EQ(arcs.rfind("oContour(id[1]){\n  vsideOfCompensation( leftOfContour )\n  vpocket(true)\n"
                         "  vzconst(2.000000)\n\n", 0),
              0u)
        << arcs;
    // The slash right after the bracket is the short form: the start is left out because the arc
    // continues from the previous end.
    EXPECT_GE(kvx_occurrences(arcs, "  oA( o[+] x[/"), 1u) << arcs;  // counter-clockwise, short form
    // Counts lines and arcs together; the head's oContour has no indent and is not matched. One
    // line per side would give 36, so fewer means that arcs took the place of several sides.
    EXPECT_LT(kvx_occurrences(arcs, "  o"), 36u) << "runs replace their inner points";
    EXPECT_EQ(kvx_occurrences(arcs, "vclip"), 0u);

    // The first two vertices fixed: the contour starts clipped, and the fixed side stays a line.
    zpath_owner fixed{zpath_new(40)};
    // Built by hand and not with level(), because the refs have to be chosen vertex by vertex.
    fixed->z = 2.0;
    for (std::size_t i = 0; i < circle.size(); ++i) {
        const float c[3] = {static_cast<float>(circle[i].x), static_cast<float>(circle[i].y), 2.0F};
        // Vertices 0 and 1 are fixed. From there on the refs switch between 1 and 3, so that
        // neighbours differ while all of them stay positive and free.
        const std::int32_t ref = i < 2 ? kvx_fixed_tag : (i % 2 == 0 ? 1 : 3);
        ASSERT_EQ(zpath_add_point(fixed.get(), c[0], c[1], c, ref, 1), 1);
    }
    const std::string clipped = written(
        [&](std::FILE* f) { EXPECT_EQ(kvx_write_level_contour_arcs("1", f, fixed.get(), 1, 0.01, nullptr), 1); });
    // The mark must stand directly before a line element: the side between the two fixed vertices
    // is clipped and not taken into an arc.
    const std::size_t first_clip = clipped.find("vclip(true)\n  oL( x[");
    EXPECT_NE(first_clip, std::string::npos) << clipped;
    // One mark of each kind: the clipped stretch at the start is ended once, and no other is
    // opened.
    EXPECT_EQ(kvx_occurrences(clipped, "vclip(true)"), 1u);
    EXPECT_EQ(kvx_occurrences(clipped, "vclip(false)"), 1u);
}

}  // namespace
}  // namespace tarnwick
