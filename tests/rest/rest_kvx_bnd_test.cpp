// Curve output of the rest cycle: the boundary blocks of the boundary-only method, the closed
// contours of the rest-boundary KVX file (read back with the KVX element reader), and the
// offset fan and plines that the contours are laid out with.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "geom/csys.h"
#include "geom/plist.h"
#include "models/kvx_elem.h"
#include "paths/plist_chain.h"
#include "rest/curves/bicontact.h"
#include "rest/zones/pass3.h"
#include "rest/curves/pline.h"
#include "rest/curves/rest_kvx_bnd.h"
#include "testkit/testkit.h"

namespace tw = tarnwick;

namespace {

using testkit::count_of;

void bnd_identity_frames() {
    const tw::vec3 o{0, 0, 0}, ex{1, 0, 0}, ey{0, 1, 0}, ez{0, 0, 1};
    tw::csys_set_a(&o, &ex, &ey, &ez);
    tw::csys_set_b(&o, &ex, &ey, &ez);
    ASSERT_EQ(tw::csys_init(), 1);
}

// A V-valley point along x: contacts r away at 45 degrees below the centre on either side.
tw::bicontact_point vpoint(double x, double r = 2.0, double z = 5.0) {
    const double h = r / std::sqrt(2.0);
    tw::bicontact_point p{};
    p.centre = {x, 0.0, z};
    p.first = {x, h, z - h};
    p.second = {x, -h, z - h};
    return p;
}

// A station of a straight valley running along (ux, uy): contacts h to either side of the
// centre and h below it.
tw::bicontact_point wall_station(const tw::vec3& centre, double ux, double uy, double h) {
    tw::bicontact_point p{};
    p.centre = centre;
    p.first = {centre.x - h * uy, centre.y + h * ux, centre.z - h};
    p.second = {centre.x + h * uy, centre.y - h * ux, centre.z - h};
    return p;
}

tw::bicontact_curve_owner bnd_curve_of(const std::vector<tw::bicontact_point>& pts) {
    tw::bicontact_curve_owner c{tw::bicontact_curve_new(4, 1)};
    for (const auto& p : pts) EXPECT_EQ(tw::bicontact_curve_append(c.get(), &p), 1);
    tw::bicontact_curve_lengths(c.get());
    return c;
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// ctest runs every test in its own process, side by side: each test gets its own file names.
std::string tmp_path(const char* name) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return ::testing::TempDir() + info->test_suite_name() + "_" + info->name() + "_" + name;
}

std::string bnd_text(const tw::bicontact_curve* list) {
    const std::string path = tmp_path("rest_bnd_out.bnd");
    std::FILE* f = std::fopen(path.c_str(), "w");
    EXPECT_NE(f, nullptr);
    EXPECT_EQ(tw::bnd_write_boundaries(f, list), 1);
    std::fclose(f);
    return slurp(path);
}

}  // namespace

TEST(RestBndOut, OnePointCurveGivesItsTwoContactsAndOnePointCentreLine) {
    bnd_identity_frames();
    tw::bicontact_point p{};
    p.centre = {1.0, 2.0, 3.0};
    p.first = {1.5, 2.0, 2.0};
    p.second = {0.5, 2.0, 2.25};
    auto c = bnd_curve_of({p});
    EXPECT_EQ(bnd_text(c.get()),
              "**BND 1\n"
              "X1.500000 Y2.000000 Z2.000000\n"
              "X0.500000 Y2.000000 Z2.250000\n"
              "X1.500000 Y2.000000 Z2.000000\n"
              "**END\n"
              "**CLN 1\n"
              "X1.000000 Y2.000000 Z2.125000\n"
              "**END\n");
}

TEST(RestBndOut, OutlineSpacingBlockNumbersAndScale) {
    bnd_identity_frames();
    // Points 0.2 apart: the outline takes every third (0.6 >= 0.5), the centre line likewise
    // and always its last point. The straight sides are then reduced to their ends.
    std::vector<tw::bicontact_point> pts;
    for (int i = 0; i <= 10; ++i) pts.push_back(vpoint(0.2 * i));
    auto a = bnd_curve_of(pts);
    auto b = bnd_curve_of({vpoint(7.0)});
    a->next = b.release();
    const std::string text = bnd_text(a.get());
    std::istringstream in(text);
    std::string line;
    std::vector<std::string> lines;
    while (std::getline(in, line)) lines.push_back(line);
    ASSERT_GE(lines.size(), 8u);
    EXPECT_EQ(lines[0], "**BND 1");
    int cln1 = -1, bnd2 = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == "**CLN 1") cln1 = static_cast<int>(i);
        if (lines[i] == "**BND 2") bnd2 = static_cast<int>(i);
    }
    ASSERT_GT(cln1, 0);
    ASSERT_GT(bnd2, cln1);
    // Outline: first side from x 0 to 1.8, second side back, closing point.
    const double h = 2.0 / std::sqrt(2.0);
    char expect[128];
    std::snprintf(expect, sizeof expect, "X0.000000 Y%.6f Z%.6f", h, 5.0 - h);
    EXPECT_EQ(lines[1], expect);
    EXPECT_EQ(lines[cln1 - 2], expect);
    // Centre line: x 0, 0.6, 1.2, 1.8 and the last point 2.0.
    std::vector<std::string> cln(lines.begin() + cln1 + 1, lines.begin() + bnd2 - 1);
    ASSERT_EQ(cln.size(), 5u);
    std::snprintf(expect, sizeof expect, "X2.000000 Y0.000000 Z%.6f", 5.0 - h);
    EXPECT_EQ(cln.back(), expect);
    EXPECT_EQ(lines.back(), "**END");
    EXPECT_EQ(tw::bnd_write_boundaries(nullptr, a.get()), -1);
    tw::bicontact_curve_free_list(a.release());
}

TEST(RestBndOut, OutputFileOpenAndClose) {
    EXPECT_EQ(tw::bnd_out_close(), -1);
    EXPECT_EQ(tw::bnd_out_create("/nonexistent-dir/x.bnd"), -1);
    EXPECT_EQ(tw::bnd_write_to_out(nullptr), -1);
    const std::string path = tmp_path("rest_bnd_out2.bnd");
    ASSERT_EQ(tw::bnd_out_create(path.c_str()), 1);
    auto c = bnd_curve_of({vpoint(0.0)});
    EXPECT_EQ(tw::bnd_write_to_out(c.get()), 1);
    EXPECT_EQ(tw::bnd_out_close(), 1);
    EXPECT_EQ(slurp(path).rfind("**BND 1\n", 0), 0u);
}

TEST(RestKvxOut, ProfileCurvesHeaderContoursAndReadBack) {
    bnd_identity_frames();
    std::vector<tw::bicontact_point> pts;
    for (int i = 0; i <= 8; ++i) pts.push_back(vpoint(0.5 * i));
    auto a = bnd_curve_of(pts);
    auto b = bnd_curve_of({vpoint(10.0), vpoint(12.0)});
    const std::string path = tmp_path("rbnd.kvx");
    ASSERT_EQ(tw::kvx_write_profile_curves(a.get(), b.get(), path.c_str(), 0.5, 2.0, 0), 1);
    const std::string text = slurp(path);
    const std::string header = std::string(tw::kvx_maker_line) +
                               "\nkVX-Version: 1.0\ntemporary\ncvdriltl\n\nvprecision(4) ; Nachkommastellen\n\n";
    ASSERT_EQ(text.substr(0, header.size()), header);
    EXPECT_NE(text.find("oContour[1]()\n{\n  oL( x[0.000000/"), std::string::npos);
    EXPECT_NE(text.find("oContour[2]()\n{\n"), std::string::npos);

    tw::kvx_header hd{};
    std::FILE* f = tw::kvx_file_open(path.c_str(), &hd);
    ASSERT_NE(f, nullptr);
    EXPECT_STREQ(hd.content, "temporary");
    tw::kvx_elem e{};
    std::vector<std::string> contours;
    // Per contour: the segments chain up and the outline closes; every point lies on a contact
    // of the 2.0 ball (distance 2 from the valley line y = 0, z = 5).
    std::vector<std::vector<double>> segs;
    while (tw::kvx_read_elem(f, &e) == 1) {
        if (e.kind == 'o' && std::string(e.name) == "Contour") {
            contours.push_back(e.index != nullptr ? e.index : "");
            segs.clear();
        } else if (e.kind == 'o' && std::string(e.name) == "L") {
            std::vector<double> v;
            for (tw::kvx_arg* g = e.args; g != nullptr; g = g->next) {
                double p = 0, q = 0;
                ASSERT_EQ(std::sscanf(g->value, "%lf/%lf", &p, &q), 2);
                v.push_back(p);
                v.push_back(q);
            }
            ASSERT_EQ(v.size(), 6u);
            if (!segs.empty()) {
                EXPECT_DOUBLE_EQ(segs.back()[1], v[0]);
                EXPECT_DOUBLE_EQ(segs.back()[5], v[4]);
            }
            for (int end = 0; end < 2; ++end) {
                const double y = v[2 + end], z = v[4 + end];
                EXPECT_NEAR(std::hypot(y, z - 5.0), 2.0, 1e-5);
                EXPECT_NEAR(std::fabs(y), std::sqrt(2.0), 1e-5);
            }
            segs.push_back(v);
        } else if (e.kind == '}') {
            ASSERT_GE(segs.size(), 3u);
            EXPECT_DOUBLE_EQ(segs.front()[0], segs.back()[1]);
            EXPECT_DOUBLE_EQ(segs.front()[2], segs.back()[3]);
        }
    }
    tw::kvx_elem_clear(&e);
    tw::kvx_file_close(f);
    tw::kvx_header_clear(&hd);
    EXPECT_EQ(contours, (std::vector<std::string>{"1", "2"}));

    EXPECT_EQ(tw::kvx_write_profile_curves(a.get(), nullptr, "", 0.5, 2.0, 0), 0);
    EXPECT_EQ(tw::kvx_write_profile_curves(a.get(), nullptr, "/nonexistent-dir/r.kvx", 0.5, 2.0, 0), -1);
}

TEST(RestKvxOut, TempFilePiecesAndDegenerateFirstPoint) {
    bnd_identity_frames();
    const std::string path = tmp_path("nocut.kvx");
    { std::ofstream(path) << "old"; }
    tw::kvx_temp_file_set(path.c_str(), tw::kvx_temp_off);
    EXPECT_FALSE(std::ifstream(path).good());  // removed even in mode 0
    EXPECT_EQ(tw::kvx_write_temp_header(""), -1);
    ASSERT_EQ(tw::kvx_write_temp_header(path.c_str()), 1);
    tw::plist_owner pl{tw::plist_new(8, 1)};
    const tw::vec3 o{0, 0, 0};
    const tw::vec3 pts[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    for (int i = 0; i < 4; ++i) {
        const tw::vec3 v{pts[i].x, pts[i].y, 1.0};  // second vector above: moved down by the shift
        ASSERT_GE(tw::plist_append(pl.get(), i, &pts[i], 0, i == 2 ? &pts[i] : &v, 0), 0);
    }
    (void)o;
    EXPECT_EQ(tw::kvx_write_piece(2, 3, 0.5, path.c_str(), pl.get()), -1);  // first point degenerate
    ASSERT_EQ(tw::kvx_write_piece(0, 3, 0.5, path.c_str(), pl.get()), 1);
    const std::string text = slurp(path);
    EXPECT_NE(text.find("oContour[1]()\n{\n"
                        "  oL( x[0.000000/1.000000] y[0.000000/0.000000] z[-0.500000/-0.500000] )\n"
                        "  oL( x[1.000000/3.000000] y[0.000000/0.000000] z[-0.500000/-0.500000] )\n}\n"),
              std::string::npos);
}

// Every segment line pairs the numbers of its two points exactly as printf's %.6f writes them,
// across signs, a negative value that rounds to zero, halves at the sixth decimal and large
// coordinates; each point's text ends one line and starts the next.
TEST(RestKvxOut, ContourLinesPairNeighbouringPointsAsPrintfWritesThem) {
    bnd_identity_frames();
    const std::string path = tmp_path("lines.kvx");
    std::remove(path.c_str());  // a piece appends to the file
    const std::vector<tw::vec3> pts = {{-4e-7, 0.0, 1.0},
                                       {1234567.0000005, -2.5, 0.0000015},
                                       {-987654321.125, 3.0000005, -0.0000005},
                                       {0.1, 1e-9, 42.0},
                                       {5.5, -6.25, -1e8}};
    tw::plist_owner pl{tw::plist_new(8, 1)};
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const tw::vec3 up{pts[i].x, pts[i].y, pts[i].z + 1.0};
        ASSERT_GE(tw::plist_append(pl.get(), static_cast<double>(i), &pts[i], 0, &up, 0), 0);
    }
    ASSERT_EQ(tw::kvx_write_piece(0, static_cast<int>(pts.size()) - 1, 0.0, path.c_str(), pl.get()), 1);
    std::string expected = "oContour[1]()\n{\n";
    for (std::size_t i = 1; i < pts.size(); ++i) {
        const tw::vec3& a = pts[i - 1];
        const tw::vec3& b = pts[i];
        char line[512];
        std::snprintf(line, sizeof line, "  oL( x[%.6f/%.6f] y[%.6f/%.6f] z[%.6f/%.6f] )\n", a.x, b.x, a.y, b.y,
                      a.z, b.z);
        expected += line;
    }
    expected += "}\n";
    EXPECT_EQ(slurp(path), expected);
}

namespace {

// A pline of n points along x at y, the given marks, second vectors 1 above, parameters = x.
void fill_pline(tw::point_list* pl, double y, const std::vector<int>& marks) {
    pl->count = 0;
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const tw::vec3 p{static_cast<double>(i), y, 0.0};
        const tw::vec3 v{p.x, p.y, 1.0};
        ASSERT_GE(tw::plist_append(pl, static_cast<double>(i), &p, 0, &v, marks[i]), 0);
    }
}

}  // namespace

TEST(RestKvxOut, PathPiecesByModeRunsOfUnmarkedPoints) {
    bnd_identity_frames();
    const std::string path = tmp_path("pieces.kvx");
    tw::plist_chain_owner set{tw::plist_chain_new_filled(2, 0.0, 0.0, 16)};
    ASSERT_TRUE(set);
    fill_pline(set->items[0], 0.0, {1, 0, 0, 1, 1, 0, 0, 0});  // runs 1-2 and 5-7
    fill_pline(set->items[1], 1.0, {0, 0, 1, 1, 1, 1, 1, 0});  // runs 0-1 and 7
    tw::bicontact_curve_owner c = bnd_curve_of({vpoint(0), vpoint(2), vpoint(4), vpoint(7)});

    // Off: nothing, whatever the plines hold.
    tw::kvx_temp_file_set(path.c_str(), tw::kvx_temp_off);
    EXPECT_EQ(tw::kvx_write_path_pieces(set.get(), c.get(), 0.5, 0), 0);
    EXPECT_FALSE(std::ifstream(path).good());

    // Pieces: header once, one contour per run, each point moved 0.5 down its second vector.
    tw::kvx_temp_file_set(path.c_str(), tw::kvx_temp_pieces);
    EXPECT_EQ(tw::kvx_write_path_pieces(set.get(), c.get(), 0.5, 0), 4);
    std::string text = slurp(path);
    EXPECT_EQ(count_of(text, "kVX-Version: 1.0\n"), 1);
    EXPECT_EQ(count_of(text, "oContour[1]()\n"), 4);
    EXPECT_NE(text.find("  oL( x[1.000000/2.000000] y[0.000000/0.000000] z[-0.500000/-0.500000] )\n"),
              std::string::npos);
    // A second call appends without a second header.
    EXPECT_EQ(tw::kvx_write_path_pieces(set.get(), c.get(), 0.5, 0), 4);
    text = slurp(path);
    EXPECT_EQ(count_of(text, "kVX-Version: 1.0\n"), 1);
    EXPECT_EQ(count_of(text, "oContour[1]()\n"), 8);

    // Intervals: the runs' parameter intervals united over both plines ([0, 2] and [5, 7]),
    // written along the curve's tool centres.
    tw::kvx_temp_file_set(path.c_str(), tw::kvx_temp_intervals);
    EXPECT_EQ(tw::kvx_write_path_pieces(set.get(), c.get(), 0.5, 0), 4);
    text = slurp(path);
    EXPECT_EQ(count_of(text, "oContour[1]()\n"), 2);
    EXPECT_NE(text.find("  oL( x[0.000000/2.000000] y[0.000000/0.000000] z[5.000000/5.000000] )\n"),
              std::string::npos);
    EXPECT_NE(text.find("  oL( x[5.000000/7.000000] y[0.000000/0.000000] z[5.000000/5.000000] )\n"),
              std::string::npos);

    // Intervals with the no-interval flag: the pieces are counted and the header written, no
    // contour.
    tw::kvx_temp_file_set(path.c_str(), tw::kvx_temp_intervals);
    EXPECT_EQ(tw::kvx_write_path_pieces(set.get(), c.get(), 0.5, 1), 4);
    text = slurp(path);
    EXPECT_EQ(count_of(text, "kVX-Version: 1.0\n"), 1);
    EXPECT_EQ(count_of(text, "oContour["), 0);
}

// The pieces of one call share the file: a run far longer than any output block and the short
// runs after it come out whole, in order, after a single header, as printf writes them.
TEST(RestKvxOut, PathPiecesLongAndShortRunsInOrder) {
    bnd_identity_frames();
    const std::string path = tmp_path("runs.kvx");
    const std::string header_path = tmp_path("header.kvx");
    ASSERT_EQ(tw::kvx_write_temp_header(header_path.c_str()), 1);
    std::vector<int> marks(3000, 0);
    marks[2500] = marks[2701] = marks[2702] = 1;  // runs 0-2499, 2501-2700 and 2703-2999
    tw::plist_chain_owner set{tw::plist_chain_new_filled(1, 0.0, 0.0, 3000)};
    ASSERT_TRUE(set);
    fill_pline(set->items[0], -123456.789, marks);
    tw::kvx_temp_file_set(path.c_str(), tw::kvx_temp_pieces);
    EXPECT_EQ(tw::kvx_write_path_pieces(set.get(), nullptr, 0.5, 0), 3);

    std::string expected = slurp(header_path);
    const tw::point_list* pl = set->items[0];
    for (const auto& [first, last] : {std::pair{0, 2499}, std::pair{2501, 2700}, std::pair{2703, 2999}}) {
        expected += "oContour[1]()\n{\n";
        for (int i = first + 1; i <= last; ++i) {
            const tw::vec3& a = pl->points[i - 1];
            const tw::vec3& b = pl->points[i];
            char line[512];
            std::snprintf(line, sizeof line, "  oL( x[%.6f/%.6f] y[%.6f/%.6f] z[%.6f/%.6f] )\n", a.x, b.x, a.y,
                          b.y, a.z - 0.5, b.z - 0.5);
            expected += line;
        }
        expected += "}\n";
    }
    EXPECT_EQ(slurp(path), expected);
}

TEST(RestKvxOut, PlinesWithoutUnmarkedPointsWriteNoHeader) {
    const std::string path = tmp_path("pieces_none.kvx");
    tw::plist_chain_owner set{tw::plist_chain_new_filled(2, 0.0, 0.0, 8)};
    ASSERT_TRUE(set);
    fill_pline(set->items[0], 0.0, {1, 1, 1});
    fill_pline(set->items[1], 1.0, {1, 1});
    for (const int mode : {tw::kvx_temp_pieces, tw::kvx_temp_intervals}) {
        tw::kvx_temp_file_set(path.c_str(), mode);
        EXPECT_EQ(tw::kvx_write_path_pieces(set.get(), nullptr, 0.5, 0), 0) << mode;
        EXPECT_FALSE(std::ifstream(path).good()) << mode;
    }
}

TEST(RestPline, CurvePointAtTable) {
    auto c = bnd_curve_of({vpoint(0.0), vpoint(1.0), vpoint(3.0)});
    struct row { double t; int seg; double x; };
    const row rows[] = {{-0.1, -1, 0}, {0.0, 0, 0.0}, {0.5, 0, 0.5}, {1.0, 0, 1.0}, {1.5, 1, 1.5},
                        {2.0, 1, 2.0}, {3.0, 1, 3.0}, {3.000005, 1, 3.0}, {3.1, -1, 0}};
    for (const row& r : rows) {
        tw::vec3 out{};
        EXPECT_EQ(tw::curve_point_at(r.t, c.get(), &out), r.seg) << r.t;
        if (r.seg >= 0) { EXPECT_NEAR(out.x, r.x, 1e-4) << r.t; }
    }
}

TEST(RestPline, ThinCloseAndBuildAlongValley) {
    // Thinning: contacts within b of the reference lose their flag; the ends keep theirs.
    auto c = bnd_curve_of({vpoint(0.0), vpoint(0.1), vpoint(0.2), vpoint(1.0), vpoint(1.05)});
    tw::curve_thin_by_contacts(c.get(), 0.25);
    const std::vector<int> flags(c->flags, c->flags + c->count);
    EXPECT_EQ(flags, (std::vector<int>{1, 0, 0, 1, 1}));
    // A square loop whose ends meet closes; an open line does not.
    auto loop = bnd_curve_of({vpoint(0.0), vpoint(4.0), vpoint(4.0), vpoint(0.0)});
    loop->points[2].centre.y = 4.0;
    loop->points[3].centre.y = 4.0;
    loop->points[3].centre.y = 0.5;
    EXPECT_EQ(tw::curve_close_if_loop(2.0, loop.get()), 1);
    EXPECT_EQ(loop->count, 5);
    auto line = bnd_curve_of({vpoint(0.0), vpoint(4.0), vpoint(8.0)});
    EXPECT_EQ(tw::curve_close_if_loop(2.0, line.get()), 0);
    // Two plines of the 2.0 ball lie on the two contact directions; each segment of length 4
    // gets floor(4 / 0.5) + 1 = 9 samples (the first one also its start).
    tw::plist_chain_owner set{tw::plist_chain_new_filled(2, 0, 0, 4)};
    ASSERT_EQ(tw::pline_build(set.get(), line.get(), 2.0, 0.0, 0.5), 1);
    for (int k = 0; k < 2; ++k) {
        const tw::point_list* pl = set->items[k];
        ASSERT_EQ(pl->count, 19) << k;
        for (int i = 0; i < pl->count; ++i) {
            EXPECT_NEAR(pl->points[i].x, 4.0 * i / 9.0, 1e-9);
            EXPECT_NEAR(pl->points[i].y, k == 0 ? -std::sqrt(2.0) : std::sqrt(2.0), 1e-6);
            EXPECT_NEAR(pl->points[i].z, 5.0 - std::sqrt(2.0), 1e-6);
            EXPECT_NEAR(pl->vectors[i].x, 4.0 * i / 9.0, 1e-9);
            EXPECT_EQ(pl->params[i], i);
        }
    }
}

// A loop whose closing step stands at right angles to its last segment (an end extended onto
// the curve's start) closes: the cosine of the turn is zero up to rounding, and its sign came
// out of the last bits, so that one unit scale closed the loop and another did not. Slanted
// loops in many directions and places, in units of a thousandth, one and a thousand.
TEST(RestPline, ALoopClosingAtRightAnglesClosesWhateverItsLastBit) {
    std::vector<std::string> faults;
    for (const double unit : {1e-3, 1.0, 1e3}) {
        for (int turn = 0; turn < 48; ++turn) {
            const double phi = 0.07 + turn * 0.131;
            const double ux = std::cos(phi), uy = std::sin(phi);
            const double ox = unit * (-57.9 + 1.3 * turn), oy = unit * (-8.9 + 0.7 * turn), z = 30.8 * unit;
            const double e = 0.0057 * unit, len = 0.78 * unit, h = 1.5 * unit;
            // The last segment runs along u into the origin o; the first point lies e from o
            // across it, the second one back beside the last segment.
            auto at = [&](double along, double across) {
                return wall_station({ox + along * ux - across * uy, oy + along * uy + across * ux, z}, ux, uy, h);
            };
            auto c = bnd_curve_of({at(0.0, e), at(-0.5 * len, 3.0 * e), at(-len, 0.0), at(0.0, 0.0)});
            const int closed = tw::curve_close_if_loop(2.0 * unit, c.get());
            if (closed == 1 && c->count == 5) continue;
            char t[120];
            std::snprintf(t, sizeof t, "unit %g turn %d: result %d, %d points", unit, turn, closed,
                          static_cast<int>(c->count));
            faults.emplace_back(t);
        }
    }
    EXPECT_TRUE(faults.empty()) << faults.size() << " loops not closed, first: " << faults.front();
}

// A reference curve whose points lie a whole number of steps apart (as a curve sampled at the
// step does) gets floor(length / step) + 2 samples on its first segment, whether its length comes
// out a hair above or below the whole count: slanted lines in many directions and places, in
// units of a thousandth, one and a thousand.
TEST(RestPline, ALengthOfWholeStepsGetsItsSamplesWhateverItsLastBit) {
    std::vector<std::string> faults;
    for (const double unit : {1e-3, 1.0, 1e3}) {
        for (const double step : {0.1, 0.35, 1.0 / 3.0}) {
            for (const int steps : {3, 6, 7}) {
                for (int turn = 0; turn < 24; ++turn) {
                    const double phi = 0.13 + turn * 0.261;
                    const double ux = std::cos(phi), uy = std::sin(phi);
                    const double x0 = unit * (7.3 + 1.7 * turn), y0 = unit * (-3.1 + 0.9 * turn);
                    const double len = unit * step * steps, r = 2.0 * unit, h = r / std::sqrt(2.0);
                    std::vector<tw::bicontact_point> pts;
                    for (const double d : {0.0, len})
                        pts.push_back(wall_station({x0 + d * ux, y0 + d * uy, 5.0 * unit}, ux, uy, h));
                    auto c = bnd_curve_of(pts);
                    tw::plist_chain_owner set{tw::plist_chain_new_filled(2, 0, 0, 4)};
                    ASSERT_EQ(tw::pline_build(set.get(), c.get(), r, 0.0, unit * step), 1);
                    for (int k = 0; k < 2; ++k) {
                        if (set->items[k]->count == steps + 2) continue;
                        char t[160];
                        std::snprintf(t, sizeof t, "unit %g step %g steps %d turn %d pline %d: %d samples", unit, step,
                                      steps, turn, k, set->items[k]->count);
                        faults.push_back(t);
                    }
                }
            }
        }
    }
    EXPECT_TRUE(faults.empty()) << faults.size() << " lines, first: " << (faults.empty() ? "" : faults.front());
}

// Stations of a straight reference curve a step apart, whose contacts come to lie exactly the
// thinning distance (a whole number of steps) from their reference: the station at that distance
// is thinned, whether its distance comes out a hair above or below, so a new reference follows
// every whole number of steps plus one. Slanted lines in many directions and places, in units
// of a thousandth, one and a thousand.
TEST(RestPline, ContactsAtTheThinningDistanceAreThinnedWhateverTheirLastBit) {
    std::vector<std::string> faults;
    for (const double unit : {1e-3, 1.0, 1e3}) {
        for (const double step : {0.1, 0.35, 1.0}) {
            for (const int within : {3, 7, 10}) {
                for (int turn = 0; turn < 24; ++turn) {
                    const double phi = 0.13 + turn * 0.261;
                    const double ux = std::cos(phi), uy = std::sin(phi);
                    const double x0 = unit * (7.3 + 1.7 * turn), y0 = unit * (-3.1 + 0.9 * turn);
                    const double h = unit * std::sqrt(2.0);
                    const int n = 4 * (within + 1) + 1;
                    std::vector<tw::bicontact_point> pts;
                    for (int i = 0; i < n; ++i) {
                        const double d = unit * step * i;
                        pts.push_back(wall_station({x0 + d * ux, y0 + d * uy, 5.0 * unit}, ux, uy, h));
                    }
                    auto c = bnd_curve_of(pts);
                    for (int i = 0; i < n; ++i) c->flags[i] = 1;
                    tw::curve_thin_by_contacts(c.get(), unit * step * within);
                    for (int i = 0; i < n; ++i) {
                        const int expected = i % (within + 1) == 0 || i == n - 1 ? 1 : 0;
                        if (c->flags[i] == expected) continue;
                        char t[160];
                        std::snprintf(t, sizeof t, "unit %g step %g within %d turn %d: station %d flag %d", unit, step,
                                      within, turn, i, c->flags[i]);
                        faults.push_back(t);
                        break;
                    }
                }
            }
        }
    }
    EXPECT_TRUE(faults.empty()) << faults.size() << " lines, first: " << (faults.empty() ? "" : faults.front());
}
