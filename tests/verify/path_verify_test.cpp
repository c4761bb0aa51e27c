// The whole-job check of a POF tool path: reading the motion and the header, and the sampled
// check of rapids, feed moves and arcs against a small bench (a floor, a thin wall, a roof that
// overhangs the floor and a pillar), at the scales 1e-3, 1 and 1e3 and far from the origin.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "probe/path_verify.h"
#include "probe/tool_drop_oracle.h"

namespace {

using tarnwick::verify::kind_report;
using tarnwick::verify::move_kind;
using tarnwick::verify::oracle_tool;
using tarnwick::verify::path_move;
using tarnwick::verify::pof_path;
using tarnwick::verify::tool_drop_oracle;
using tarnwick::verify::triangle;
using tarnwick::verify::vec3;
using tarnwick::verify::verify_report;

TEST(PofPathRead, ModalAxesArcsAndHeader) {
    const std::string text =
        "10: tech(milling)\n"
        "11: oTool[T7]( type[radiusMill] cmnt[x] ) {\n"
        "11: vtoolDiameter(4.000000)\n"
        "11: vcornerRadius(0.5)\n"
        "11: }\n"
        "10: toolReference(center)\n"
        "10: toolReferenceLength(0.5)\n"
        "1: cfg(*PRECISION 0.02)\n"
        "1: cfg(*PRECISION 0.005)\n"
        "31: oPos( z[/30] )\n"
        "31: oM[1]( z[/20] )\r\n"
        "31: oL[2]( x[/1.5] y[/-2] )\n"
        "12: G 1 pth\n"
        "36: oM[3]( x[/9] y[/9] z[/3] )\n"
        "33: oL( z[/3] )\n"
        "31: oA[4]( o[-] x[/4/2.5] y[/-2/-2] )\n"
        "31: oA[5]( o[+] x[/1/2] y[/0/0] z[/2/2] )\n"
        "31: oM[6]( x[/7] y[/8] z[/9] u[/1.00000000] )\n"
        "1: cfg(*PRECISION 0.5)\n";
    pof_path p;
    std::string message;
    ASSERT_TRUE(tarnwick::verify::pof_path_read(text, &p, &message)) << message;
    EXPECT_TRUE(p.header.has_tool);
    EXPECT_EQ(p.header.tool_type, "radiusMill");
    EXPECT_EQ(p.header.tool_diameter, 4.0);
    EXPECT_EQ(p.header.corner_radius, 0.5);
    EXPECT_EQ(p.header.reference, "center");
    EXPECT_EQ(p.header.reference_length, 0.5);
    EXPECT_EQ(p.header.tolerance, 0.005);  // the last before the first move
    oracle_tool tool;
    ASSERT_TRUE(tarnwick::verify::pof_header_tool(p.header, &tool));
    EXPECT_EQ(tool.radius, 2.0);
    EXPECT_EQ(tool.corner, 0.5);
    double offset = 0.0;
    ASSERT_TRUE(tarnwick::verify::pof_reference_offset(p.header, tool, &offset));
    EXPECT_EQ(offset, 0.5);

    // Only the tool path's channel moves the tool: a marked point (36) and the original output
    // (33) neither move it nor set its axes.
    ASSERT_EQ(p.moves.size(), 5U);
    const path_move& m1 = p.moves[0];
    EXPECT_EQ(m1.kind, move_kind::rapid);
    EXPECT_FALSE(m1.end_known);
    EXPECT_EQ(m1.line, 11U);
    const path_move& m2 = p.moves[1];
    EXPECT_EQ(m2.kind, move_kind::feed);
    EXPECT_TRUE(m2.end_known);
    EXPECT_FALSE(m2.start_known);
    EXPECT_EQ(m2.end, (vec3{1.5, -2.0, 20.0}));
    const path_move& a = p.moves[2];
    EXPECT_EQ(a.kind, move_kind::arc);
    EXPECT_TRUE(a.clockwise);
    EXPECT_TRUE(a.start_known);
    EXPECT_EQ(a.start, (vec3{1.5, -2.0, 20.0}));
    EXPECT_EQ(a.end, (vec3{4.0, -2.0, 20.0}));
    EXPECT_EQ(a.centre[0], 2.5);
    EXPECT_EQ(a.centre[1], -2.0);
    EXPECT_FALSE(p.moves[3].clockwise);
    EXPECT_EQ(p.moves[3].end, (vec3{1.0, 0.0, 2.0}));
    EXPECT_EQ(p.moves[4].end, (vec3{7.0, 8.0, 9.0}));
}

TEST(PofPathRead, RefusesMalformedMovesAndValues) {
    struct bad_case {
        const char* name;
        const char* line;
    };
    const bad_case cases[] = {
        {"NotANumber", "31: oL[2]( x[/abc] )\n"},
        {"TrailingText", "31: oL[2]( x[/1.5q] )\n"},
        {"Infinite", "31: oL[2]( x[/inf] )\n"},
        {"NoSlash", "31: oL[2]( x[1] )\n"},
        {"Unclosed", "31: oL[2]( x[/1 )\n"},
        {"ArcWithoutCentre", "31: oA[2]( o[+] x[/1] y[/2] )\n"},
        {"ArcWithoutDirection", "31: oA[2]( x[/1/0] y[/2/0] )\n"},
        {"BadDirection", "31: oA[2]( o[*] x[/1/0] y[/2/0] )\n"},
        {"BadToolDiameter", "11: vtoolDiameter(4,0)\n"},
        {"BadReferenceLength", "10: toolReferenceLength()\n"},
    };
    for (const bad_case& c : cases) {
        pof_path p;
        std::string message;
        const std::string text = std::string("10: tech(milling)\n") + c.line;
        EXPECT_FALSE(tarnwick::verify::pof_path_read(text, &p, &message)) << c.name;
        EXPECT_NE(message.find("line 2:"), std::string::npos) << c.name << ": " << message;
    }
    // Tools and references the check does not know.
    pof_path p;
    std::string message;
    ASSERT_TRUE(tarnwick::verify::pof_path_read("11: oTool[L]( type[lollipop] ) {\n11: vtoolDiameter(4)\n"
                                                "10: toolReference(left)\n",
                                                &p, &message));
    oracle_tool tool{1.0, 1.0};
    EXPECT_FALSE(tarnwick::verify::pof_header_tool(p.header, &tool));
    double offset = 0.0;
    EXPECT_FALSE(tarnwick::verify::pof_reference_offset(p.header, tool, &offset));
}

// The bench, scaled by s and moved by (o, o): the floor z = 0 over [-20, 40] x [-20, 20]; a thin
// wall in the plane x = 5 for y in [-20, 20] up to z = 10; a roof z = 6 over x in [-15, -8]
// (overhanging the floor); a pillar [29, 31] x [2, 4] up to z = 10 (its four sides and top).
std::vector<triangle> pv_bench(double s, double o) {
    std::vector<triangle> t;
    auto p = [s, o](double x, double y, double z) { return vec3{o + s * x, o + s * y, s * z}; };
    auto quad = [&t](vec3 a, vec3 b, vec3 c, vec3 d) {
        t.push_back({a, b, c});
        t.push_back({a, c, d});
    };
    quad(p(-20, -20, 0), p(40, -20, 0), p(40, 20, 0), p(-20, 20, 0));
    quad(p(5, -20, 0), p(5, 20, 0), p(5, 20, 10), p(5, -20, 10));
    quad(p(-15, -20, 6), p(-8, -20, 6), p(-8, 20, 6), p(-15, 20, 6));
    quad(p(29, 2, 0), p(31, 2, 0), p(31, 2, 10), p(29, 2, 10));
    quad(p(31, 2, 0), p(31, 4, 0), p(31, 4, 10), p(31, 2, 10));
    quad(p(31, 4, 0), p(29, 4, 0), p(29, 4, 10), p(31, 4, 10));
    quad(p(29, 4, 0), p(29, 2, 0), p(29, 2, 10), p(29, 4, 10));
    quad(p(29, 2, 10), p(31, 2, 10), p(31, 4, 10), p(29, 4, 10));
    return t;
}

struct pv_case {
    const char* name;
    const char* moves;      // POF object lines in bench units, "%X" etc. filled by pv_text
    move_kind kind;         // the kind whose figures are checked
    std::size_t below_min;  // 0: clean
    double worst;           // expected worst depth in bench units (NaN: not checked, where it
                            // depends on where the samples fall)
    double reach;           // how far the model reaches into the tool (NaN: not checked)
};

// Writes a POF from lines "K x y z" (K: M rapid, L feed) and "A cx cy +|- x y z" (an arc),
// scaled and moved like the bench, with the tip or the ball centre as the reference point.
std::string pv_text(const std::string& moves, double s, double o, bool centre) {
    std::string text = "10: tech(milling)\n";
    if (centre) text += "10: toolReference(center)\n10: toolReferenceLength(" + std::to_string(s) + ")\n";
    char line[512];
    std::size_t at = 0;
    int n = 1;
    while (at < moves.size()) {
        std::size_t end = moves.find(';', at);
        if (end == std::string::npos) end = moves.size();
        const std::string m = moves.substr(at, end - at);
        at = end + 1;
        char kind = 0, dir = 0;
        double x = 0, y = 0, z = 0, cx = 0, cy = 0;
        const double lift = centre ? s : 0.0;
        if (std::sscanf(m.c_str(), " A %lf %lf %c %lf %lf %lf", &cx, &cy, &dir, &x, &y, &z) == 6) {
            std::snprintf(line, sizeof line, "31: oA[%d]( o[%c] x[/%.17g/%.17g] y[/%.17g/%.17g] z[/%.17g/%.17g] )\n",
                          n++, dir, o + s * x, o + s * cx, o + s * y, o + s * cy, s * z + lift, s * z + lift);
        } else if (std::sscanf(m.c_str(), " %c %lf %lf %lf", &kind, &x, &y, &z) == 4) {
            std::snprintf(line, sizeof line, "31: o%c[%d]( x[/%.17g] y[/%.17g] z[/%.17g] )\n", kind, n++, o + s * x,
                          o + s * y, s * z + lift);
        } else {
            ADD_FAILURE() << "bad test move " << m;
            continue;
        }
        text += line;
    }
    return text;
}

class PathVerifyBench : public testing::TestWithParam<pv_case> {};

// Ball of radius 1 (scaled), tolerance 0.01, samples a quarter radius apart: the same figures
// at every scale and offset, with the tip or the centre written.
TEST_P(PathVerifyBench, FindsWhatReachesIntoTheTool) {
    const pv_case& c = GetParam();
    for (const double s : {1e-3, 1.0, 1e3}) {
        for (const double o : {0.0, 1e5 * s}) {
            for (const bool centre : {false, true}) {
                SCOPED_TRACE(testing::Message() << "scale " << s << " offset " << o << (centre ? " centre" : " tip"));
                const auto tris = pv_bench(s, o);
                const tool_drop_oracle oracle(tris, {s, s});
                pof_path path;
                std::string message;
                ASSERT_TRUE(tarnwick::verify::pof_path_read(pv_text(c.moves, s, o, centre), &path, &message)) << message;
                double offset = 0.0;
                ASSERT_TRUE(tarnwick::verify::pof_reference_offset(path.header, oracle.tool(), &offset));
                verify_report r;
                ASSERT_TRUE(tarnwick::verify::verify_path(path, oracle, {0.01 * s, 0.25 * s, offset}, &r, &message))
                    << message;
                const kind_report& k = r.kinds[static_cast<std::size_t>(c.kind)];
                if (c.below_min == 0) {
                    EXPECT_EQ(tarnwick::verify::verify_total(r).below, 0U) << k.worst / s << " line " << k.line;
                    EXPECT_FALSE(tarnwick::verify::verify_total(r).has_reach);
                } else {
                    EXPECT_GE(k.below, c.below_min);
                    EXPECT_TRUE(k.has_reach);
                }
                if (!std::isnan(c.reach)) {
                    EXPECT_NEAR(k.reach, c.reach * s, 1e-9 * s) << k.reach_line;
                }
                if (!std::isnan(c.worst)) {
                    EXPECT_NEAR(k.worst, c.worst * s, 1e-9 * s) << k.line;
                }
            }
        }
    }
}

// A shank 0.5 inside the roof's edge (the ball itself clear below it): the shrunk tool's rim
// (radius 0.99) meets the roof's edge at distance 0.5.
const double pv_roof_depth = 6.0 - (0.99 - std::sqrt(0.99 * 0.99 - 0.5 * 0.5));
// A ball 0.02 into the wall: the shrunk ball reaches the wall's top edge at distance 0.98.
const double pv_wall_depth = 10.0 - (0.99 - std::sqrt(0.99 * 0.99 - 0.98 * 0.98));

INSTANTIATE_TEST_SUITE_P(
    Table, PathVerifyBench,
    testing::Values(
        pv_case{"FloorCut", "M 0 -10 15; M 0 -10 0; L 0 10 0; L -1 10 0", move_kind::feed, 0, 0.0, std::nan("")},
        pv_case{"FloorDip", "M 0 -10 15; M 0 -10 0; L 0 10 -0.02", move_kind::feed, 1, 0.02, 0.02},
        pv_case{"WallWithinTolerance", "M 4.005 -10 15; L 4.005 -10 0; L 4.005 10 0", move_kind::feed, 0, 0.0,
                std::nan("")},
        pv_case{"WallIntrusion", "M 4.02 -10 15; L 4.02 -10 0; L 4.02 10 0", move_kind::feed, 10, pv_wall_depth, 0.02},
        pv_case{"ShankUnderTheOverhang", "M -3 0 15; M -3 0 0; L -7.5 0 0", move_kind::feed, 1, pv_roof_depth, 0.5},
        pv_case{"RapidThroughTheWall", "M 0 0 15; M 0 0 2; M 10 0 2", move_kind::rapid, 4, std::nan(""), std::nan("")},
        pv_case{"RapidOverTheWall", "M 0 0 15; M 10 0 15", move_kind::rapid, 0, std::nan(""), std::nan("")},
        // The axis inside the pillar: no shrunk tool comes clear.
        pv_case{"ArcThroughThePillar", "M 33 0 15; M 33 0 0; A 30 0 + 27 0 0", move_kind::arc, 1, 10.0, 1.0},
        pv_case{"ArcBesideThePillar", "M 33 0 15; M 33 0 0; A 30 0 - 27 0 0", move_kind::arc, 0, 0.0, std::nan("")}),
    [](const testing::TestParamInfo<pv_case>& i) { return std::string(i.param.name); });

TEST(PathVerify, CountsEveryKindAndLeavesOutMovesBeforeAllAxes) {
    const auto tris = pv_bench(1.0, 0.0);
    const tool_drop_oracle oracle(tris, {1.0, 1.0});
    pof_path path;
    std::string message;
    ASSERT_TRUE(tarnwick::verify::pof_path_read("31: oM[1]( z[/15] )\n31: oL[2]( x[/0] y[/0] )\n"
                                                "31: oM[3]( x[/2] )\n31: oA[4]( o[+] x[/2/1] y[/0/0] )\n",
                                                &path, &message));
    verify_report r;
    ASSERT_TRUE(tarnwick::verify::verify_path(path, oracle, {0.0, 0.25, 0.0}, &r, &message));
    EXPECT_EQ(r.unchecked_moves, 1U);
    EXPECT_EQ(r.kinds[0].moves, 1U);
    EXPECT_EQ(r.kinds[0].samples, 8U);  // 2 long at a quarter: 8 pieces, the start is the previous end
    EXPECT_EQ(r.kinds[1].samples, 1U);  // the first position only
    EXPECT_EQ(r.kinds[2].samples, 26U);  // a whole turn of radius 1 plus nothing in z: ceil(2 pi / 0.25)
    EXPECT_NEAR(r.kinds[1].worst, -15.0, 1e-12);
    EXPECT_EQ(tarnwick::verify::verify_total(r).samples, 35U);

    // Bad options and a move too long for the step.
    EXPECT_FALSE(tarnwick::verify::verify_path(path, oracle, {1.0, 0.25, 0.0}, &r, &message));
    EXPECT_FALSE(tarnwick::verify::verify_path(path, oracle, {0.0, 0.0, 0.0}, &r, &message));
    EXPECT_FALSE(tarnwick::verify::verify_path(path, oracle, {0.0, 1e-9, 0.0}, &r, &message));
    EXPECT_NE(message.find("line 3"), std::string::npos) << message;
}

}  // namespace
