// Boolean operations of contour sets: the table of edge cases (disjoint, shared edges, equal
// and covering operands, touching corners, null operands, short heads), the entry's guards,
// the retries on scaled copies with their log line, copy failures, the chaining failure with
// its debug dumps, the keep table and duplicate removal, overlap ends, retry factors, result
// nesting, and a seeded property test checked by area identities and point sampling against
// the operands.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "cycle/base/error.h"
#include "geom/geom2d.h"
#include "testkit/geom_kit.h"
#include "geom/kont2d.h"
#include "testkit/shapes.h"
#include "testkit/testkit.h"

namespace tarnwick {
namespace {

using testkit::add_island;
using testkit::link_set;
using testkit::polygon;
using testkit::set_area;
using testkit::square;

using boolean_rings = std::vector<std::vector<pt2>>;

// A flat set of one contour per ring; the operation's copy nests and orients it.
kont2d_contour* set_of(const boolean_rings& r) {
    std::vector<kont2d_contour*> contours;
    for (const auto& points : r) contours.push_back(polygon(points));
    return link_set(contours);
}

// What shape_of gathers from a result. The first_ fields describe the head of the list and keep
// their zeros when the set is null.
struct set_shape {
    int outers = 0;
    int islands = 0;
    int first_segments = 0;
    double first_xmin = 0;
};

// Counts and checks in one walk, so a caller that wants only the checks may drop the returned
// counts. It goes two levels deep, outer contours along next and the islands hanging directly on
// each. A null set passes with zero counts.
set_shape shape_of(const kont2d_contour* set) {
    set_shape s;
    if (set != nullptr) {
        s.first_segments = set->count;
        s.first_xmin = set->xmin;
    }
    for (const kont2d_contour* k = set; k != nullptr; k = k->next) {
        ++s.outers;
        // Nesting depth and winding must agree: even depth runs counterclockwise (1), odd depth
        // clockwise (-1). The area sums and the inside tests of the later cases depend on this
        // pairing.
        EXPECT_EQ(k->depth % 2, 0);
        EXPECT_EQ(kont2d_orientation(k), 1);
        EXPECT_EQ(k->closed, 1);
        for (const kont2d_contour* i = k->first_island; i != nullptr; i = i->next) {
            ++s.islands;
            EXPECT_EQ(i->depth % 2, 1);
            EXPECT_EQ(kont2d_orientation(i), -1);
        }
    }
    return s;
}

// Every segment of the set: starts on the previous end, and none shorter than the smallest
// piece.
void expect_closed_chains(const kont2d_contour* set) {
    for (const kont2d_contour* outer = set; outer != nullptr; outer = outer->next) {
        kont2d_for_each_with_islands(outer, [](const kont2d_contour& k) {
            for (int i = 0; i < k.count; ++i) {
                const seg2& s = k.segments[i];
                // The first segment's predecessor is the last one, so the closing joint is checked
                // like the others. Ends are compared exactly, since neighbours must share one and
                // the same point and not merely lie within a tolerance.
                const seg2& prev = k.segments[i == 0 ? k.count - 1 : i - 1];
                EXPECT_EQ(s.x1, prev.x2);
                EXPECT_EQ(s.y1, prev.y2);
                // The length is measured as |dx| + |dy|, which is never shorter than the straight
                // distance.
                EXPECT_GT(std::fabs(s.x2 - s.x1) + std::fabs(s.y2 - s.y1), kont2d_bool_min_piece);
            }
            return true;
        });
    }
}

// One row of the table. With a result of 0 or below the test returns before it looks at the
// counts, the area or first_xmin, so those columns are mere fillers in such rows.
struct boolean_case {
    const char* name;
    boolean_rings a, b;
    int operation;
    int result;
    int outers, islands;
    int first_segments;  // 0: not checked
    double area;
    double first_xmin;  // NaN: not checked
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// boolean_case. Without it a failing row would be printed as raw bytes.
void PrintTo(const boolean_case& c, std::ostream* os) { *os << c.name; }

// NaN compares unequal to itself, so the test has to recognise this marker with std::isnan and not
// with ==.
constexpr double any_xmin = std::numeric_limits<double>::quiet_NaN();

std::vector<pt2> sq(double x, double y, double side, bool ccw = true) { return square(x, y, side, ccw); }

// Areas follow from the squares: OverlapUnion is 1 + 1 - 0.25 = 1.75. In IslandsOfBothOperands the
// outline covers 15 x 10 = 150; B's hole at 6..8 is filled by A, A's hole at 1..3 lies left of B
// and stays, giving 150 - 4 = 146 and one island. Corners on a straight run are kept: two unit
// squares sharing an edge give six segments, with (1,0) and (1,1) still in the outline. In
// DisjointUnionOrderedByXmin the second operand lies further left, so its xmin of 0 must come
// first.
const boolean_case g_cases[] = {
    {"DisjointUnionOrderedByXmin", {sq(3, 0, 1)}, {sq(0, 0, 1)}, kont2d_op_union, 1, 2, 0, 4, 2.0, 0.0},
    {"DisjointIntersectionIsEmpty", {sq(0, 0, 1)}, {sq(3, 0, 1)}, kont2d_op_intersection, 0, 0, 0, 0, 0.0, any_xmin},
    {"SharedEdgeUnionIsOneHexagon", {sq(0, 0, 1)}, {sq(1, 0, 1)}, kont2d_op_union, 1, 1, 0, 6, 2.0, 0.0},
    {"SharedEdgeIntersectionIsEmpty", {sq(0, 0, 1)}, {sq(1, 0, 1)}, kont2d_op_intersection, 0, 0, 0, 0, 0.0, any_xmin},
    {"SharedEdgeDifferenceKeepsA", {sq(0, 0, 1)}, {sq(1, 0, 1)}, kont2d_op_difference, 1, 1, 0, 4, 1.0, 0.0},
    {"EqualSquaresIntersection", {sq(0, 0, 1)}, {sq(0, 0, 1)}, kont2d_op_intersection, 1, 1, 0, 4, 1.0, 0.0},
    {"EqualSquaresUnion", {sq(0, 0, 1)}, {sq(0, 0, 1, false)}, kont2d_op_union, 1, 1, 0, 4, 1.0, 0.0},
    {"EqualSquaresDifferenceIsEmpty", {sq(0, 0, 1)}, {sq(0, 0, 1)}, kont2d_op_difference, 0, 0, 0, 0, 0.0, any_xmin},
    {"DifferenceLeavesIsland", {sq(0, 0, 10)}, {sq(3, 3, 2)}, kont2d_op_difference, 1, 1, 1, 4, 96.0, 0.0},
    {"CoveredDifferenceIsEmpty", {sq(3, 3, 2)}, {sq(0, 0, 10)}, kont2d_op_difference, 0, 0, 0, 0, 0.0, any_xmin},
    {"NullFirstUnionCopiesSecond", {}, {sq(0, 0, 10), sq(3, 3, 2)}, kont2d_op_union, 1, 1, 1, 4, 96.0, 0.0},
    {"NullFirstIntersectionIsEmpty", {}, {sq(0, 0, 1)}, kont2d_op_intersection, 0, 0, 0, 0, 0.0, any_xmin},
    {"NullFirstDifferenceIsEmpty", {}, {sq(0, 0, 1)}, kont2d_op_difference, 0, 0, 0, 0, 0.0, any_xmin},
    {"NullSecondDifferenceCopiesFirst", {sq(0, 0, 1), sq(5, 0, 1)}, {}, kont2d_op_difference, 1, 2, 0, 4, 2.0, 0.0},
    {"NullSecondIntersectionIsEmpty", {sq(0, 0, 1)}, {}, kont2d_op_intersection, 0, 0, 0, 0, 0.0, any_xmin},
    {"TwoSegmentHeadFails", {{{0, 0}, {1, 1}}}, {sq(0, 0, 1)}, kont2d_op_union, kont2d_err_invalid, 0, 0, 0, 0.0, any_xmin},
    {"TouchingCornersUnion", {sq(0, 0, 1)}, {sq(1, 1, 1)}, kont2d_op_union, 1, 2, 0, 4, 2.0, 0.0},
    {"TouchingCornersIntersection", {sq(0, 0, 1)}, {sq(1, 1, 1)}, kont2d_op_intersection, 0, 0, 0, 0, 0.0, any_xmin},
    {"TouchingCornersDifference", {sq(0, 0, 1)}, {sq(1, 1, 1)}, kont2d_op_difference, 1, 1, 0, 4, 1.0, 0.0},
    {"OverlapUnion", {sq(0, 0, 1)}, {sq(0.5, 0.5, 1)}, kont2d_op_union, 1, 1, 0, 8, 1.75, 0.0},
    {"OverlapIntersection", {sq(0, 0, 1)}, {sq(0.5, 0.5, 1)}, kont2d_op_intersection, 1, 1, 0, 4, 0.25, 0.5},
    {"OverlapDifference", {sq(0, 0, 1)}, {sq(0.5, 0.5, 1)}, kont2d_op_difference, 1, 1, 0, 6, 0.75, 0.0},
    {"ClockwiseOperandsAreOriented", {sq(0, 0, 1, false)}, {sq(0.5, 0.5, 1, false)}, kont2d_op_union, 1, 1, 0, 8, 1.75, 0.0},
    {"IslandsOfBothOperands", {sq(0, 0, 10), sq(1, 1, 2)}, {sq(5, 0, 10), sq(6, 6, 2)}, kont2d_op_union, 1, 1, 1, 8, 146.0, 0.0},
    {"IslandFilledByIntersection", {sq(0, 0, 10), sq(4, 4, 2)}, {sq(3, 3, 4)}, kont2d_op_intersection, 1, 1, 1, 4, 12.0, 3.0},
    {"BridgeSplitsDifference", {sq(0, 0, 3)}, {{{1, -1}, {2, -1}, {2, 4}, {1, 4}}}, kont2d_op_difference, 1, 2, 0, 4, 6.0, 0.0},
};

class KontBooleanTable : public ::testing::TestWithParam<boolean_case> {};

// Runs a row through the retrying entry. The order matters: ownership first, then the return code,
// then the shape, because the later checks make sense only for a result that exists.
TEST_P(KontBooleanTable, ResultShape) {
    const boolean_case& c = GetParam();
    const kont2d_owner a(set_of(c.a)), b(set_of(c.b));
    kont2d_contour* out = nullptr;
    const int r = kont2d_boolean_retry(a.get(), b.get(), c.operation, &out);
    // Takes ownership before the first ASSERT, which leaves the function on failure and would
    // otherwise leak the result.
    const kont2d_owner result(out);
    ASSERT_EQ(r, c.result);
    // Covers both the empty result (0) and the negative error codes; neither may hand out a
    // contour.
    if (r <= 0) {
        EXPECT_EQ(out, nullptr);
        return;
    }
    const set_shape s = shape_of(out);
    EXPECT_EQ(s.outers, c.outers);
    EXPECT_EQ(s.islands, c.islands);
    if (c.first_segments > 0) {
        EXPECT_EQ(s.first_segments, c.first_segments);
    }
    if (!std::isnan(c.first_xmin)) {
        EXPECT_DOUBLE_EQ(s.first_xmin, c.first_xmin);
    }
    EXPECT_NEAR(set_area(out), c.area, 1e-9);
    expect_closed_chains(out);
}

// The row names become test names, so they must be unique and may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, KontBooleanTable, ::testing::ValuesIn(g_cases),
                         [](const auto& tp) { return std::string(tp.param.name); });

// The out pointer starts at the address of a local object, so any write to it shows, even one that
// stores null. The table test starts from null and could not tell the two apart.
TEST(KontBoolean, EntryGuardsLeaveTheOutPointer) {
    const kont2d_owner a(polygon(sq(0, 0, 1)));
    kont2d_contour sentinel{};
    kont2d_contour* out = &sentinel;
    EXPECT_EQ(kont2d_boolean_retry(nullptr, nullptr, kont2d_op_union, &out), 0);
    EXPECT_EQ(out, &sentinel);
    // 3 and -1 lie directly beyond the two ends of the valid range 0 to 2, so an off-by-one in
    // either bound would be caught.
    EXPECT_EQ(kont2d_boolean_retry(a.get(), a.get(), 3, &out), kont2d_err_invalid);
    EXPECT_EQ(kont2d_boolean_retry(a.get(), a.get(), -1, &out), kont2d_err_invalid);
    EXPECT_EQ(out, &sentinel);
    // The operands are copied: the caller's contour keeps its segments and links.
    EXPECT_EQ(kont2d_boolean_retry(a.get(), a.get(), kont2d_op_union, &out), 1);
    // Ownership begins only here, after a call that returned 1. Before that the pointer names the
    // sentinel on the stack, which must never reach an owner, as it would be freed.
    const kont2d_owner result(out);
    EXPECT_EQ(a->count, 4);
    EXPECT_EQ(a->next, nullptr);
}

TEST(KontBoolean, AnOpenOperandFailsEveryAttempt) {
    kont2d_contour* open = kont2d_new(nullptr, 3);
    // Each segment starts where the previous one ended, but the last ends at (0, 0.5) and the
    // first starts at (0, 0). The gap of 0.5 is what makes the contour open.
    for (const seg2& s : {seg2{0, 0, 1, 0}, seg2{1, 0, 1, 1}, seg2{1, 1, 0, 0.5}})
        ASSERT_EQ(kont2d_append(open, s), 1);
    const kont2d_owner a(open), b(polygon(sq(0, 0, 1)));
    kont2d_contour* out = nullptr;
    // The attempt itself refuses a contour whose ends are apart (the text copy would close it).
    EXPECT_EQ(kont2d_boolean(a.get(), b.get(), kont2d_op_union, &out), kont2d_err_invalid);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(error_last_line(), 7440);
}

// Operands of a few millionths whose first attempt fails to chain (the crossing snaps of 1e-6
// are as large as the figures); the scaled retries succeed.
boolean_rings tiny_a() { return {{{2e-6, 0}, {0, 2e-6}, {-3e-6, 0}, {0, -2e-6}}}; }
// In units of 1e-6 the shoelace sums are 20 for tiny_a and 34 for this ring, so the areas are
// 1e-11 and 1.7e-11. Both rings run counterclockwise and share the corner (-3e-6, 0).
boolean_rings tiny_b() { return {{{2e-6, 2e-6}, {-1e-6, 5e-6}, {-3e-6, 0}, {1e-6, -1e-6}}}; }

TEST(KontBoolean, RetryOnScaledCopiesSucceedsInCallerCoordinates) {
    const testkit::scratch_dir dir;
    // The switch is read once per process. If an earlier test has already caused that, no log can
    // be expected here and the checks on it would fail for no good reason.
    if (!testkit::debug_log_in(dir)) GTEST_SKIP() << "the debug switch was read earlier in this process";
    const kont2d_owner a(set_of(tiny_a())), b(set_of(tiny_b()));
    {
        // The unscaled attempt alone fails.
        const kont2d_owner ca(kont2d_copy_via_text(a.get(), 1)), cb(kont2d_copy_via_text(b.get(), 1));
        kont2d_contour* out = nullptr;
        // Proves that the retries are needed. If the plain attempt succeeded, the rest of the test
        // would pass without a single scaled copy being used.
        EXPECT_LT(kont2d_boolean(ca.get(), cb.get(), kont2d_op_union, &out), 0);
        EXPECT_EQ(out, nullptr);
    }
    // Indexed by the operation code: 0 union, 1 intersection, 2 difference. The area checks after
    // the loop read it by these numbers.
    double area[3] = {};
    for (const int op : {kont2d_op_union, kont2d_op_intersection, kont2d_op_difference}) {
        kont2d_contour* out = nullptr;
        ASSERT_EQ(kont2d_boolean_retry(a.get(), b.get(), op, &out), 1) << op;
        const kont2d_owner result(out);
        area[op] = set_area(out);
        for (const kont2d_contour* k = out; k != nullptr; k = k->next) {
            // These four bounds are the joint box of both operands, widened by a millionth of
            // their size. A result left in scaled or shifted coordinates would fall outside it.
            EXPECT_GE(k->xmin, -3e-6 - 1e-12);
            EXPECT_LE(k->xmax, 2e-6 + 1e-12);
            EXPECT_GE(k->ymin, -2e-6 - 1e-12);
            EXPECT_LE(k->ymax, 5e-6 + 1e-12);
            EXPECT_EQ(k->z, 0.0);
        }
    }
    const double area_a = set_area(a.get()), area_b = std::fabs(set_area(b.get()));
    // The tolerance has to fit areas of about 1e-11; 1e-20 is roughly a billionth of them. A
    // customary 1e-9 would accept any answer, even an empty one.
    EXPECT_NEAR(area[0] + area[1], area_a + area_b, 1e-20);
    EXPECT_NEAR(area[2], area_a - area[1], 1e-20);
    // Without this an intersection wrongly found empty could pass: a union of 2.7e-11 and a
    // difference of 1e-11 satisfy both identities when area[1] is 0.
    EXPECT_GT(area[1], 0.0);
    const std::string log = testkit::read_file("gexerrno.txt");
    EXPECT_NE(log.find("Erfolg mit Skalierung "), std::string::npos) << log;
    EXPECT_NE(log.find("line = 7440"), std::string::npos);  // the failed first attempt
}

TEST(KontBoolean, ChainFailureDumpsBothOperandsWithTheDebugSwitch) {
    const testkit::scratch_dir dir;
    if (!testkit::debug_log_in(dir)) GTEST_SKIP() << "the debug switch was read earlier in this process";
    // Planted before the failure so that the dump has something to overwrite.
    testkit::write_file("problem1.bnd", "stale\n");
    const kont2d_owner a(set_of(tiny_a())), b(set_of(tiny_b()));
    const kont2d_owner ca(kont2d_copy_via_text(a.get(), 1)), cb(kont2d_copy_via_text(b.get(), 1));
    kont2d_contour* out = nullptr;
    // Calls the single attempt on text copies instead of the retrying entry, which would go on to
    // scaled copies and succeed on these operands.
    EXPECT_EQ(kont2d_boolean(ca.get(), cb.get(), kont2d_op_union, &out), kont2d_err_chain);
    const std::string dump_a = testkit::read_file("problem1.bnd");
    EXPECT_EQ(dump_a.find("stale"), std::string::npos);  // replaced, not appended to
    EXPECT_NE(dump_a.find("**WZ"), std::string::npos);
    EXPECT_NE(testkit::read_file("problem2.bnd").find("**END"), std::string::npos);
    const std::string log = testkit::read_file("gexerrno.txt");
    // The same code is logged at three places, and each is looked for separately. Their order in
    // the log is not checked.
    EXPECT_NE(log.find("code = -42, line = 6965"), std::string::npos) << log;
    EXPECT_NE(log.find("code = -42, line = 7345"), std::string::npos);
    EXPECT_NE(log.find("code = -42, line = 7440"), std::string::npos);
}

TEST(KontBoolean, AFailedCopyEndsWithMinusOneAt7777) {
    const testkit::scratch_dir dir;
    // Unlike the tests above, this one does not skip when the log is unavailable: the return code,
    // the error line and the out pointer are checked either way, and only the log text depends on
    // it.
    const bool logging = testkit::debug_log_in(dir);
    const kont2d_owner a(polygon(sq(0, 0, 4)));
    // The segments (0,0)-(2,2) and (2,0)-(0,2) cross at (1,1).
    const kont2d_owner eight(polygon({{0, 0}, {2, 2}, {2, 0}, {0, 2}}));  // crosses itself
    kont2d_contour sentinel{};
    kont2d_contour* out = &sentinel;
    // The second copy fails after the first was made: that one is released again (the
    // sanitizer build checks for the leak).
    EXPECT_EQ(kont2d_boolean_retry(a.get(), eight.get(), kont2d_op_union, &out), tw_fail);
    EXPECT_EQ(error_last_line(), 7777);
    EXPECT_EQ(out, &sentinel);
    // Here the first copy is the one that fails. A null second operand does not spare the first
    // from being copied and checked.
    EXPECT_EQ(kont2d_boolean_retry(eight.get(), nullptr, kont2d_op_union, &out), tw_fail);
    if (logging) {
        const std::string log = testkit::read_file("gexerrno.txt");
        EXPECT_NE(log.find("-1 Copykonstruktor gescheitert 208"), std::string::npos) << log;
    }
}

// Pieces of every kind side by side (no two alike), run through the selection.
struct keep_case {
    const char* name;
    int operation;
    std::vector<int> kept;      // kinds that stay, in order
    std::vector<int> reversed;  // kinds among them turned round
};

void PrintTo(const keep_case& c, std::ostream* os) { *os << c.name; }

class KontBooleanKeep : public ::testing::TestWithParam<keep_case> {};

// Fills in by hand just the two fields the selection needs here and runs it alone, without the
// cutting and chaining of a whole operation.
TEST_P(KontBooleanKeep, KindsKeptAndReversed) {
    const keep_case& c = GetParam();
    kont2d_boolean_op op{};
    op.operation = c.operation;
    op.pieces = rec40_list_new(8);
    for (int kind = 1; kind <= 8; ++kind) {
        // The position encodes the kind: kind 3 becomes the upright piece from (3, 0) to (3, 0.5).
        // After the selection x still tells which piece it was, and a start at y = 0.5 shows that
        // it was turned round.
        const kont2d_piece p{seg2{1.0 * kind, 0, 1.0 * kind, 0.5}, kind, 0};
        ASSERT_EQ(rec40_list_push(op.pieces, &p), 1);
    }
    kont2d_boolean_select(&op);
    const auto* pieces = static_cast<const kont2d_piece*>(op.pieces->items);
    std::vector<int> kept, reversed;
    for (int i = 0; i < op.pieces->count; ++i) {
        kept.push_back(pieces[i].kind);
        // A piece and its kind must move together when the list is compacted; a mismatch means
        // that one was shifted without the other.
        EXPECT_EQ(pieces[i].s.x1, 1.0 * pieces[i].kind);
        if (pieces[i].s.y1 == 0.5) reversed.push_back(pieces[i].kind);
    }
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(reversed, c.reversed);
    counted_array_free(op.pieces);
}

// The kinds are pushed in rising order, so the expected lists also demand that the selection keeps
// the order of the pieces that stay.
INSTANTIATE_TEST_SUITE_P(Table, KontBooleanKeep,
                         ::testing::Values(keep_case{"Union", kont2d_op_union, {3, 4, 5, 6}, {}},
                                           keep_case{"Intersection", kont2d_op_intersection,
                                                     {1, 2, 5, 6, 7, 8}, {}},
                                           keep_case{"Difference", kont2d_op_difference,
                                                     {2, 3, 7, 8}, {2, 8}}),
                         [](const auto& tp) { return std::string(tp.param.name); });

TEST(KontBoolean, DuplicatesAndReversedPairsAreRemoved) {
    kont2d_boolean_op op{};
    op.operation = kont2d_op_union;
    op.pieces = rec40_list_new(4);
    // Kinds 3 and 4 are both kept by a union, as the table above shows, so whatever vanishes here
    // was removed as a duplicate or as half of a reversed pair.
    const kont2d_piece pieces[] = {
        {seg2{0, 0, 1, 0}, 3, 0},           // kept
        {seg2{0, 0, 1 + 5e-9, 0}, 4, 0},    // equal within the tolerance: removed
        {seg2{5, 5, 6, 6}, 3, 0},           // with its reverse below: both removed
        {seg2{6, 6 + 5e-9, 5, 5}, 4, 0},
        {seg2{0, 1, 1, 1}, 4, 0},           // kept
    };
    for (const kont2d_piece& p : pieces) ASSERT_EQ(rec40_list_push(op.pieces, &p), 1);
    kont2d_boolean_select(&op);
    // Five pieces go in; one goes as a duplicate and two as a reversed pair, which leaves two.
    ASSERT_EQ(op.pieces->count, 2);
    const auto* kept = static_cast<const kont2d_piece*>(op.pieces->items);
    // The exact comparison tells the first piece from its near copy, which ends at 1 + 5e-9: the
    // earlier one has to survive, unaltered.
    EXPECT_EQ(kept[0].s.x2, 1.0);
    EXPECT_EQ(kept[1].s.y1, 1.0);
    counted_array_free(op.pieces);
}

// Two segments on a common line, with the points expected back in the order in which the function
// must write them.
struct overlap_case {
    const char* name;
    seg2 a, b;
    std::vector<pt2> points;
};

void PrintTo(const overlap_case& c, std::ostream* os) { *os << c.name; }

class KontBooleanOverlap : public ::testing::TestWithParam<overlap_case> {};

TEST_P(KontBooleanOverlap, InteriorEndsOfTheCommonStretch) {
    const overlap_case& c = GetParam();
    // Two slots are enough, because a common stretch has two ends.
    pt2 out[2]{};
    const int n = kont2d_boolean_overlap(c.a, c.b, out);
    // Has to be an ASSERT: the loop below indexes c.points up to n and would read past its end if
    // n were larger.
    ASSERT_EQ(n, static_cast<int>(c.points.size()));
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(out[i].x, c.points[i].x);
        EXPECT_EQ(out[i].y, c.points[i].y);
    }
}

// An end counts when it lies inside one of the segments. Staggered shares 1..2, where 1 is inside
// a and 2 inside b, so both are reported; SharedStart shares 0..1, but 0 ends both segments and
// only 1 remains. Contained has b running backwards and still expects 1 before 2, the order along
// a. In SteepUsesY x is constant, so only y can order the points.
INSTANTIATE_TEST_SUITE_P(
    Table, KontBooleanOverlap,
    ::testing::Values(overlap_case{"Coincide", {0, 0, 1, 0}, {1, 0, 0, 0}, {}},
                      overlap_case{"CoincideWithinTolerance", {0, 0, 1, 0}, {5e-9, 0, 1 - 5e-9, 0}, {}},
                      overlap_case{"TouchEndToEnd", {0, 0, 1, 0}, {1, 0, 2, 0}, {}},
                      overlap_case{"Staggered", {0, 0, 2, 0}, {1, 0, 3, 0}, {{1, 0}, {2, 0}}},
                      overlap_case{"Contained", {0, 0, 3, 0}, {2, 0, 1, 0}, {{1, 0}, {2, 0}}},
                      overlap_case{"SharedStart", {0, 0, 2, 0}, {0, 0, 1, 0}, {{1, 0}}},
                      overlap_case{"SharedEnd", {0, 0, 2, 0}, {1, 0, 2, 0}, {{1, 0}}},
                      overlap_case{"SteepUsesY", {0, 0, 0, 2}, {0, 1, 0, 3}, {{0, 1}, {0, 2}}}),
    [](const auto& tp) { return std::string(tp.param.name); });

// The boxes are 2 x 2 and 4 x 1, so the largest side is 4 and the last factor 1e8 / 4 = 2.5e7. The
// factors between rise in equal steps; the second is about 2777778.67.
TEST(KontBoolean, RetryFactorsFromTheOuterBoxes) {
    const kont2d_owner a(polygon(sq(0, 0, 2)));
    add_island(a.get(), polygon(sq(0.5, 0.5, 0.1, false)));  // islands are not read
    const kont2d_owner b(polygon({{10, 0}, {14, 0}, {14, 1}, {10, 1}}));
    kont2d_retry_plan plan{};
    kont2d_retry_factors(a.get(), b.get(), &plan);
    EXPECT_EQ(plan.factor[0], 1.0);
    EXPECT_EQ(plan.factor[9], 2.5e7);
    for (int k = 1; k < 9; ++k) EXPECT_DOUBLE_EQ(plan.factor[k], 1.0 + (2.5e7 - 1.0) * k / 9.0);
    // The shift is the negated centre of the joint box: x runs from 0 to 14 and y from 0 to 2, so
    // the centre is (7, 1).
    EXPECT_EQ(plan.dx, -7.0);
    EXPECT_EQ(plan.dy, -1.0);

    const kont2d_owner flat(polygon({{0, 0}, {1, 0}, {1, 1e-9}, {0, 1e-9}}));
    // A null second operand is allowed, and the box of the first then decides alone. The plan is
    // reused, so the values of the first call must be overwritten.
    kont2d_retry_factors(flat.get(), nullptr, &plan);
    EXPECT_EQ(plan.factor[0], 1e8);  // smallest side below 1e-8
    EXPECT_EQ(plan.factor[9], 1e8);  // largest side not above 1
}

// Calls the nesting step directly on a result array filled by hand. It has to drop the third
// contour, close up the count, link the two that remain and report the failure.
TEST(KontBoolean, ResultIslandWithoutParentIsFreedAndReported) {
    kont2d_boolean_op op{};
    op.result_capacity = 3;
    kont2d_contour* slots[3] = {polygon(sq(0, 0, 10)), polygon(sq(20, 0, 1)),
                                // Its first segment runs inside the big square, most of its
                                // corners lie outside: depth 1 but no parent holds it.
                                polygon({{9, 2}, {9, 3}, {15, 3}, {15, 2}})};
    op.result = slots;
    op.result_count = 3;
    // Clears what earlier tests left behind, so that the code read below can come only from the
    // nesting.
    error_reset();
    kont2d_boolean_nest_output(&op);
    ASSERT_EQ(op.result_count, 2);
    EXPECT_EQ(error_last_code(), tw_fail);
    EXPECT_EQ(op.result[0]->xmin, 0.0);
    EXPECT_EQ(op.result[0]->next, op.result[1]);
    EXPECT_EQ(op.result[1]->first_island, nullptr);
    // The slot of the freed contour must be null, or the array would keep a dangling pointer.
    EXPECT_EQ(op.result[2], nullptr);
    // The array lives on the stack and only the contours need releasing, beginning at the head
    // that links to the second one.
    kont2d_free(op.result[0]);
}

// Seeded random operands (stars, some with an island, some snapped to a half grid so that
// edges overlap, one operand a shifted or equal copy of the other): the areas satisfy
// |A u B| + |A n B| = |A| + |B| and |A - B| = |A| - |A n B|, and sampled points away from
// the boundaries lie in each result exactly when the operation's rule says so.
std::vector<pt2> star(std::mt19937& g, double cx, double cy, double r0, double r1, int n,
                      double snap) {
    // Draws one radius for each of n evenly spaced, rising angles, so before rounding the ring
    // runs counterclockwise round (cx, cy) without crossing itself.
    std::uniform_real_distribution<double> radius(r0, r1);
    std::vector<pt2> p;
    for (int i = 0; i < n; ++i) {
        const double angle = 2 * M_PI * i / n, r = radius(g);
        double x = cx + r * std::cos(angle), y = cy + r * std::sin(angle);
        // A snap of 0 means no rounding, and the test also keeps the division from being by zero.
        // With 0.5 a coordinate of 3.3 becomes round(6.6) * 0.5 = 3.5.
        if (snap > 0) {
            x = std::round(x / snap) * snap;
            y = std::round(y / snap) * snap;
        }
        p.push_back({x, y});
    }
    return p;
}

bool in_material(const kont2d_contour* set, pt2 p) {
    for (const kont2d_contour* k = set; k != nullptr; k = k->next) {
        if (kont2d_classify_point(k, p) == 2) return true;
    }
    return false;
}

// Measures to the edges of outer contours and islands alike, since the answer changes across
// either. A null set gives the largest double, so it never counts as near.
double boundary_distance(const kont2d_contour* set, pt2 p) {
    double d = std::numeric_limits<double>::max();
    for (const kont2d_contour* k = set; k != nullptr; k = k->next) {
        kont2d_for_each_with_islands(k, [&](const kont2d_contour& c) {
            for (int i = 0; i < c.count; ++i) d = std::min(d, pt_segment_distance(p, c.segments[i]));
            return true;
        });
    }
    return d;
}

TEST(KontBoolean, RandomOperandsAgreeWithAreasAndSamples) {
    // The choices below depend on the seed modulo 3, 4 and 2, so their combinations repeat every
    // 12 seeds and each comes up 20 times.
    for (unsigned seed = 1; seed <= 240; ++seed) {
        SCOPED_TRACE(seed);
        // A fresh generator per seed makes every round independent, so a failing seed can be run
        // alone. Adding or moving a draw changes all the operands that follow in that round.
        std::mt19937 g(seed);
        const double snap = seed % 3 == 0 ? 0.5 : (seed % 3 == 1 ? 0.0 : 1e-3);
        const std::vector<pt2> pa = star(g, 0, 0, 3, 6, 5 + static_cast<int>(g() % 20), snap);
        std::vector<pt2> pb;
        switch (seed % 4) {
        case 0: pb = pa; break;
        case 1: {
            // Shifts by 0 to 1.5 in x and 0 to 1 in y, in steps of 0.5. Operands on the half grid
            // therefore stay on it and get overlapping edges; a shift of (0, 0) gives equal
            // operands again.
            const double dx = 0.5 * static_cast<int>(g() % 4), dy = 0.5 * static_cast<int>(g() % 3);
            pb = pa;
            for (pt2& q : pb) q = pt2{q.x + dx, q.y + dy};
            break;
        }
        default: pb = star(g, 1.0 + static_cast<int>(g() % 3), 0.5, 2, 6, 5 + static_cast<int>(g() % 20), snap);
        }
        kont2d_contour* a = polygon(pa);
        // The hole reaches at most 1.5 from the centre. The edges of the outer star, before
        // rounding, stay at least 3 * cos 36° = 2.43 away, as it has five corners or more, so the
        // hole lies inside.
        if (seed % 2 == 1) add_island(a, polygon(star(g, 0, 0, 0.5, 1.5, 3 + static_cast<int>(g() % 6), snap)));
        kont2d_contour* b = polygon(pb);
        // The extra square starts at x = 12, beyond both stars, so the second operand has two
        // separate contours. The sample points stop at x = 8, so it is the areas that test it.
        if (seed % 4 == 2) link_set({b, polygon(sq(12, -1, 1))});
        // The operation works on copies through the text form; so do the checks.
        const kont2d_owner ca(kont2d_copy_via_text(a, 1)), cb(kont2d_copy_via_text(b, 1));
        kont2d_free(a);
        kont2d_free(b);
        ASSERT_NE(ca, nullptr);
        ASSERT_NE(cb, nullptr);
        kont2d_contour* out[3] = {};
        // 0 is accepted as well as 1, since a result may rightly be empty: equal operands leave
        // nothing in the difference.
        for (int op = 0; op < 3; ++op) ASSERT_GE(kont2d_boolean_retry(ca.get(), cb.get(), op, &out[op]), 0);
        const kont2d_owner u(out[0]), in(out[1]), d(out[2]);
        const double area_a = set_area(ca.get()), area_b = set_area(cb.get());
        EXPECT_NEAR(set_area(u.get()) + set_area(in.get()), area_a + area_b, 1e-7);
        EXPECT_NEAR(set_area(d.get()), area_a - set_area(in.get()), 1e-7);
        std::uniform_real_distribution<double> coord(-7, 8);
        for (int k = 0; k < 150; ++k) {
            // Braces evaluate their items from left to right, so x is drawn before y with every
            // compiler; as function arguments the order would be open.
            const pt2 p{coord(g), coord(g)};
            // Close to an edge the tolerances of the operation may decide either way. The results
            // are bounded by pieces of the operands' edges, so keeping away from those is enough.
            if (boundary_distance(ca.get(), p) < 1e-4 || boundary_distance(cb.get(), p) < 1e-4) continue;
            const bool ia = in_material(ca.get(), p), ib = in_material(cb.get(), p);
            EXPECT_EQ(in_material(u.get(), p), ia || ib) << p.x << " " << p.y;
            EXPECT_EQ(in_material(in.get(), p), ia && ib) << p.x << " " << p.y;
            EXPECT_EQ(in_material(d.get(), p), ia && !ib) << p.x << " " << p.y;
        }
        // The counts vary with the seed and are dropped; shape_of is called for its checks on
        // depth, winding and closure. An empty result is null and passes both calls.
        for (const kont2d_contour* r : {u.get(), in.get(), d.get()}) {
            (void)shape_of(r);
            expect_closed_chains(r);
        }
    }
}

}  // namespace
}  // namespace tarnwick
