// The segment-order optimiser: the wrapper's payload handling and iteration, growth and its
// failures, the greedy construction's tie rules, the improvement passes, the window setting,
// the alternative strategies and the inspection dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "cycle/base/alloc_fault.h"
#include "geom/segopt.h"

namespace {

using namespace tarnwick;

// Members stand in travel order, entry before exit, so a braced pair reads as the path runs. The
// instance's own add call takes them the other way round.
struct seg {
    vec3 entry;
    vec3 exit;
};

// A bare instance with a start point and the segments in insertion order.
dlo_owner make_instance(const std::vector<seg>& segs, vec3 start = {0, 0, 0}, std::int32_t strategy = 3) {
    dlo_owner o(dlo_new(&StandardLPathOptimizer, "T"));
    o->strategy = strategy;
    (void)dlo_set_start(o.get(), start.x, start.y, start.z);
    // The helper returns a value, so it can't use the fatal assertions, which need a void
    // function. A refused segment is recorded as a failure and the loop goes on with the rest.
    for (const seg& s : segs) {
        // Exit coordinates go first here, the opposite of seg and of seg_order_add. Swapping them
        // would still compile and would turn every segment round.
        EXPECT_EQ(dlo_add_segment(o.get(), s.exit.x, s.exit.y, s.exit.z, s.entry.x, s.entry.y, s.entry.z), 1);
    }
    return o;
}

// Copies the order out, so a result taken before a pass stays as it was while the pass rewrites
// the instance's array.
std::vector<int> order_of(const dlo_record* o) { return {o->order, o->order + o->count}; }

// Point segments (entered and left at the same place) along the x axis.
std::vector<seg> points_at(const std::vector<double>& xs) {
    // With entry equal to exit, a link is just the distance between neighbours: {0, 2, 1, 3} in
    // insertion order links 2 + 1 + 2 = 5.
    std::vector<seg> out;
    for (double x : xs) out.push_back({{x, 0, 0}, {x, 0, 0}});
    return out;
}

// Entries fall in a cube of half-side 50 and each exit lies within 10 of its entry in x and in y,
// at the same z. Braced initialisers evaluate left to right, so the draws are taken in a fixed
// order. The distribution's values may still differ between standard libraries, which is why the
// callers check properties and not fixed orders.
std::vector<seg> random_segments(unsigned seed, int n) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-50.0, 50.0);
    std::vector<seg> out;
    for (int i = 0; i < n; ++i) {
        const vec3 a{u(rng), u(rng), u(rng)};
        const vec3 b{a.x + u(rng) / 5, a.y + u(rng) / 5, a.z};
        out.push_back({a, b});
    }
    return out;
}

template <class Info>
std::string case_name(const Info& param_info) {
    return param_info.param.name;
}

// Compares a sorted copy with 0, 1, 2 and so on, which catches repeats, gaps and values out of
// range at once: {2, 0, 2} sorts to {0, 2, 2} and fails at position 1. An empty order passes.
bool is_permutation_of_count(const std::vector<int>& order) {
    std::vector<int> sorted(order);
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        if (sorted[i] != static_cast<int>(i)) return false;
    }
    return true;
}

TEST(SegOrderWrapper, EmptyAndSingleSegment) {
    seg_order_owner w(seg_order_new());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->optimiser->strategy, 3);
    EXPECT_EQ(w->optimiser->start_set, 1);
    // Running with no segments counts as success, and the iteration then has nothing to hand out.
    EXPECT_EQ(seg_order_run(w.get()), 1);
    EXPECT_EQ(seg_order_first(w.get()), nullptr);

    int payload = 7;
    ASSERT_EQ(seg_order_add(w.get(), 1, 2, 3, 4, 5, 6, &payload), 1);
    // The wrapper passes the entry first; the instance stores exit and entry apart.
    EXPECT_EQ(w->optimiser->entries[0].x, 1.0);
    EXPECT_EQ(w->optimiser->exits[0].z, 6.0);
    EXPECT_EQ(seg_order_run(w.get()), 1);
    EXPECT_EQ(seg_order_first(w.get()), &payload);
    EXPECT_EQ(seg_order_next(w.get()), nullptr);
    // Asking again past the end must keep giving null and not wrap round to the first payload.
    EXPECT_EQ(seg_order_next(w.get()), nullptr);
    EXPECT_EQ(seg_order_first(w.get()), &payload);  // starts over
}

TEST(SegOrderWrapper, NullWrapperAndForeignClassAreRefused) {
    EXPECT_EQ(seg_order_run(nullptr), 0);
    EXPECT_EQ(seg_order_set_start(nullptr, 0, 0, 0), 0);
    EXPECT_EQ(seg_order_add(nullptr, 0, 0, 0, 0, 0, 0, nullptr), 0);
    EXPECT_EQ(seg_order_first(nullptr), nullptr);
    EXPECT_EQ(seg_order_next(nullptr), nullptr);
    seg_order_free(nullptr);

    // The record names the standard class as its parent and leaves its slots null, so that
    // initialising it has to fill them from the parent.
    dlo_class derived{"Derived", &StandardLPathOptimizer, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr,   nullptr,                 nullptr, nullptr, nullptr};
    class_record_init(&derived);
    EXPECT_EQ(derived.initialised, 1);
    EXPECT_EQ(derived.add, StandardLPathOptimizer.add);  // inherited
    seg_order_owner w(seg_order_new());
    // The add slot equals the standard one, yet the wrapper must still refuse: an inherited
    // function does not make the class acceptable. The record is declared before the wrapper and
    // so outlives it, which matters because the instance still points at it when the owner frees
    // it.
    w->optimiser->cls = &derived;
    EXPECT_EQ(seg_order_add(w.get(), 0, 0, 0, 1, 1, 1, nullptr), 0);
    EXPECT_EQ(w->count, 0);
}

TEST(SegOrderWrapper, SeventeenthSegmentGrowsEveryArrayWithoutLoss) {
    seg_order_owner w(seg_order_new());
    std::vector<int> payloads(17);
    std::iota(payloads.begin(), payloads.end(), 0);
    // Sixteen segments fill the capacity exactly. The payload array and the instance's arrays have
    // separate capacities, so both are checked before and after the next add, which must double
    // each from 16 to 32.
    for (int i = 0; i < 16; ++i) {
        ASSERT_EQ(seg_order_add(w.get(), i, 0, 0, i, 1, 0, &payloads[static_cast<std::size_t>(i)]), 1);
    }
    EXPECT_EQ(w->capacity, 16);
    EXPECT_EQ(w->optimiser->capacity, 16);
    ASSERT_EQ(seg_order_add(w.get(), 16, 0, 0, 16, 1, 0, &payloads[16]), 1);
    EXPECT_EQ(w->capacity, 32);
    EXPECT_EQ(w->optimiser->capacity, 32);
    // Without a run the payloads come back in insertion order.
    std::vector<int> seen;
    for (void* p = seg_order_first(w.get()); p != nullptr; p = seg_order_next(w.get())) {
        seen.push_back(*static_cast<int*>(p));
    }
    EXPECT_EQ(seen, payloads);
}

struct interrupt_case {
    const char* name;
    void (*call)(seg_order*);
};
// GoogleTest finds this by argument-dependent lookup, so it has to be in the namespace of the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const interrupt_case& c, std::ostream* os) { *os << c.name; }

class SegOrderIteration : public ::testing::TestWithParam<interrupt_case> {};

TEST_P(SegOrderIteration, CallDuringIterationEndsIt) {
    seg_order_owner w(seg_order_new());
    int a = 1, b = 2, c = 3;
    for (int* p : {&a, &b, &c}) ASSERT_EQ(seg_order_add(w.get(), *p, 0, 0, *p, 0, 0, p), 1);
    // Three payloads are stored and one has been handed out, so an undisturbed iteration would
    // still have two to give. A null after the call therefore shows that the call ended it.
    ASSERT_NE(seg_order_first(w.get()), nullptr);
    GetParam().call(w.get());
    EXPECT_EQ(seg_order_next(w.get()), nullptr);
    EXPECT_NE(seg_order_first(w.get()), nullptr);
}

// The added segment carries a null payload, but with no run it stays last in insertion order, so
// the restarted iteration still begins with a real payload. The lambdas capture nothing, which
// lets them convert to the plain function pointer in the case.
INSTANTIATE_TEST_SUITE_P(
    Calls, SegOrderIteration,
    ::testing::Values(interrupt_case{"add", [](seg_order* w) { (void)seg_order_add(w, 9, 9, 0, 9, 9, 0, nullptr); }},
                      interrupt_case{"run", [](seg_order* w) { (void)seg_order_run(w); }},
                      interrupt_case{"set_start", [](seg_order* w) { (void)seg_order_set_start(w, 1, 1, 0); }}),
    case_name<::testing::TestParamInfo<interrupt_case>>);

TEST(SegOrderWrapper, FailedGrowthEmptiesInsteadOfLosingTrack) {
    {
        seg_order_owner w(seg_order_new());
        alloc_fault_arm(2);  // the second instance array of the first growth
        // The fault is armed before the first add, so the growth starts from nothing and breaks
        // off with one array already obtained. Count and capacity must both return to zero, so
        // that the next add grows afresh.
        EXPECT_EQ(seg_order_add(w.get(), 0, 0, 0, 1, 0, 0, nullptr), 0);
        alloc_fault_arm(0);
        EXPECT_EQ(w->optimiser->count, 0);
        EXPECT_EQ(w->optimiser->capacity, 0);
        EXPECT_EQ(w->count, 0);
        EXPECT_EQ(seg_order_add(w.get(), 0, 0, 0, 1, 0, 0, nullptr), 1);  // usable again
    }
    {
        seg_order_owner w(seg_order_new());
        int p = 0;
        ASSERT_EQ(seg_order_add(w.get(), 0, 0, 0, 1, 0, 0, &p), 1);
        // Filling all 16 places makes the next add grow, which is where the fault has to strike.
        for (int i = 1; i < 16; ++i) ASSERT_EQ(seg_order_add(w.get(), i, 0, 0, i, 0, 0, &p), 1);
        alloc_fault_arm(4);  // the payload array after the three instance arrays
        EXPECT_EQ(seg_order_add(w.get(), 20, 0, 0, 20, 0, 0, &p), 0);
        alloc_fault_arm(0);
        // By the time the payload array fails, the instance's arrays have been through their own
        // growth. The wrapper gives up the 16 stored payloads too, so that none can be matched
        // with the wrong segment.
        EXPECT_EQ(w->count, 0);
        EXPECT_EQ(w->capacity, 0);
        EXPECT_EQ(seg_order_first(w.get()), nullptr);  // no payload for any segment
    }
}

TEST(DloInstance, LinkLengthLeavesOutTheApproach) {
    auto o = make_instance({{{10, 0, 0}, {11, 0, 0}}}, {100, 100, 0});
    dlo_link_length(o.get());
    EXPECT_EQ(o->length_valid, 1);
    EXPECT_EQ(o->length, 0.0);
    // The exit is given first, so the new entry is (14, 4, -5). From (11, 0, 0) that is 3 across
    // and 4 up, hence 5; counting the z step of 5 as well would give about 7.07.
    EXPECT_EQ(dlo_add_segment(o.get(), 20, 0, 5, 14, 4, -5), 1);
    EXPECT_EQ(o->length_valid, 0);
    dlo_link_length(o.get());
    EXPECT_DOUBLE_EQ(o->length, 5.0);  // XY only: (11,0) to (14,4)
    dlo_clear_start(o.get());
    EXPECT_EQ(o->start_set, 0);
    // Clearing the start also drops the cached length, although the approach is not part of it.
    EXPECT_EQ(o->length_valid, 0);
    dlo_reset(o.get());
    EXPECT_EQ(o->count, 0);
    EXPECT_STREQ(o->name, "T");
}

// Greedy second picks from the exit point (1, 0) after the move (1, 0) from the start; every
// exit lies there, so the link length does not depend on the order and the result stands.
struct tie_case {
    const char* name;
    std::vector<std::pair<double, double>> candidates;  // (distance, direction angle in degrees)
    int expected;                                       // candidate index picked second
};
void PrintTo(const tie_case& c, std::ostream* os) { *os << c.name; }

class DloGreedyTies : public ::testing::TestWithParam<tie_case> {};

TEST_P(DloGreedyTies, SecondPick) {
    const vec3 e{1, 0, 0};
    // Segment 0 has its entry 1 from the start, nearer than any candidate, so it is picked first
    // and sets the direction of travel. Candidates follow it, which is why the expected index is
    // shifted by one.
    std::vector<seg> segs{{e, e}};
    for (const auto& [d, deg] : GetParam().candidates) {
        const double a = deg * 3.14159265358979323846 / 180.0;
        segs.push_back({{e.x + d * std::cos(a), e.y + d * std::sin(a), 0}, e});
    }
    auto o = make_instance(segs);
    EXPECT_EQ(dlo_greedy(o.get()), 1);
    EXPECT_EQ(o->order[0], 0);
    EXPECT_EQ(o->order[1], GetParam().expected + 1);
}

// Differences of 0.0005 count as ties and are settled by direction, while 0.0011 is clearly
// nearer. In the fourth case the second candidate wins the tie against 5.0 by direction, but the
// distance compared against stays 5.0. The third, at 4.9988, is thus 0.0012 nearer and wins in
// spite of its direction; against 4.9995 it would be only 0.0007 nearer. In the last case both
// directions are square to the travel, so the earlier one stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, DloGreedyTies,
    ::testing::Values(tie_case{"NearTieWinsWithLargerDot", {{5.0, 180}, {4.9995, 0}}, 1},
                      tie_case{"NearTieLosesWithSmallerDot", {{5.0, 0}, {4.9995, 180}}, 0},
                      tie_case{"ClearlyNearerWinsWhateverItsDirection", {{5.0, 0}, {4.9995, 10}, {4.9989, 180}}, 2},
                      tie_case{"ReferenceDistanceStaysAtFirst", {{5.0, 180}, {4.9995, 0}, {4.9988, 170}}, 2},
                      tie_case{"EqualDotKeepsFirstFound", {{5.0, 90}, {5.0, -90}}, 0}),
    case_name<::testing::TestParamInfo<tie_case>>);

TEST(DloGreedy, EqualFirstPicksGoToTheLowestIndex) {
    const vec3 far{0, -100, 0};
    // All four entries are 3 from the start, so only the index can decide. The greedy result must
    // also be no longer, or the old order would return: starting with segment 0 avoids its link of
    // 103 from the shared exit and takes the link of 97 to segment 3 instead.
    auto o = make_instance({{{0, 3, 0}, far}, {{3, 0, 0}, far}, {{-3, 0, 0}, far}, {{0, -3, 0}, far}});
    std::swap(o->order[0], o->order[3]);  // a start order that the greedy must not keep
    (void)dlo_greedy(o.get());
    EXPECT_EQ(o->order[0], 0);
}

TEST(DloGreedy, LongerResultRestoresTheOrder) {
    // The nearest entry from the start leads into a long detour.
    auto o = make_instance({{{5, 0, 0}, {6, 0, 0}}, {{6, 0, 0}, {100, 0, 0}}, {{1, 0, 0}, {100, 0, 0}}});
    // Insertion order links 0 + 99 = 99. Greedy takes segment 2 first, at distance 1, then goes
    // back from x = 100 to 6 and again to 5, which links 94 + 95 = 189. The copy is what the order
    // must equal after the greedy gives up.
    const auto before = order_of(o.get());
    const double len = dlo_order_length(o.get(), o->order);
    if (dlo_greedy(o.get()) == 0) {
        EXPECT_EQ(order_of(o.get()), before);
    } else {
        EXPECT_LE(dlo_order_length(o.get(), o->order), len);
    }
    dlo_clear_start(o.get());
    EXPECT_EQ(dlo_greedy(o.get()), 0);  // needs a start point
}

TEST(DloPasses, ReverseChainsNeedsFiveSegments) {
    // A C D B with C and D swapped along a line: reversing C..D shortens the boundary links.
    auto four = make_instance(points_at({0, 2, 1, 3}));
    EXPECT_EQ(dlo_reverse_chains(four.get()), 0);
    EXPECT_EQ(order_of(four.get()), (std::vector<int>{0, 1, 2, 3}));
    auto five = make_instance(points_at({0, 2, 1, 3, 4}));
    // Reversing positions 1 and 2 replaces boundary links of 2 + 2 by 1 + 1. The four-segment
    // order above offers the same saving and is left alone only because of its count.
    EXPECT_EQ(dlo_reverse_chains(five.get()), 1);
    EXPECT_EQ(order_of(five.get()), (std::vector<int>{0, 2, 1, 3, 4}));
}

TEST(DloPasses, ReinsertCountsTheApproachButTheLinkLengthDoesNot) {
    // Either order links 9 long; only the approach from the start prefers the near segment.
    auto o = make_instance(points_at({10, 1}));
    // With the approach, the order as inserted costs 10 + 9 = 19 and the swapped one 1 + 9 = 10,
    // so the pass moves a segment.
    EXPECT_EQ(dlo_reinsert(o.get()), 1);
    EXPECT_EQ(order_of(o.get()), (std::vector<int>{1, 0}));
    auto again = make_instance(points_at({10, 1}));
    EXPECT_EQ(dlo_improve_passes(again.get()), 0);  // no shorter link length: the copy is back
    EXPECT_EQ(order_of(again.get()), (std::vector<int>{0, 1}));
}

TEST(DloPasses, OptimalOrderIsReturnedUnchanged) {
    auto o = make_instance(points_at({1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(dlo_improve_passes(o.get()), 0);
    EXPECT_EQ(order_of(o.get()), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

// The improvement passes written plainly over an order array, every link length taken in
// full: the oracle for the passes, which skip the moves that bounds rule out.
double plain_pass_dist(const vec3& a, const vec3& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Position a stays put, a + 1 to d is the chain to turn, and b is always d + 1. Only the two links
// at the chain's ends are weighed. Since a and b lie outside the chain, the first and last
// segments of the order never move.
int plain_pass_reverse(const dlo_record* o, std::vector<int>& ord) {
    const int n = static_cast<int>(ord.size());
    if (o->count < dlo_reverse_min_count) return 0;
    const auto link = [&](int p, int q) { return plain_pass_dist(o->exits[ord[p]], o->entries[ord[q]]); };
    int changed = 0;
    for (int a = 0; a + 3 < n; ++a) {
        int d = a + 2, b = a + 3, reversals = 0;
        while (b < n) {
            const double after = link(a, d) + link(a + 1, b);
            const double before = link(a, a + 1) + link(d, b);
            // The minimum gain keeps rounding noise from counting as an improvement. After a
            // reversal the scan restarts at the shortest chain for the same a, and the cap on
            // reversals makes sure these restarts end.
            if (after < before - dlo_min_gain && reversals < o->count) {
                std::reverse(ord.begin() + a + 1, ord.begin() + d + 1);
                changed = 1;
                ++reversals;
                d = a + 2;
                b = a + 3;
            } else {
                // The old b becomes the chain's last position and b moves one further, so the
                // chain grows by one segment.
                d = b++;
            }
        }
    }
    return changed;
}

int plain_pass_reinsert(const dlo_record* o, std::vector<int>& ord) {
    int moved = 0;
    // Goes by segment index, not by position, and looks the position up anew each time because
    // earlier moves shift it. The order in which segments are tried affects the result, so it has
    // to match the pass under test.
    for (int i = 0; i < o->count; ++i) {
        const auto at = std::find(ord.begin(), ord.end(), i);
        const int p = static_cast<int>(at - ord.begin()), n = static_cast<int>(ord.size());
        // A lone segment has no neighbour, and the code for the first position reads ord[1].
        if (n == 1) continue;
        const vec3& ei = o->entries[i];
        const vec3& xi = o->exits[i];
        // What taking the segment out saves: its links in and out, less the link that closes the
        // gap. At the front the start point acts as the previous exit; at the end there is only
        // the link in.
        double g = 0.0;
        if (p == 0) {
            g = plain_pass_dist(xi, o->entries[ord[1]]) + plain_pass_dist(o->start, ei) -
                plain_pass_dist(o->start, o->entries[ord[1]]);
        } else if (p == n - 1) {
            g = plain_pass_dist(o->exits[ord[p - 1]], ei);
        } else {
            g = plain_pass_dist(o->exits[ord[p - 1]], ei) + plain_pass_dist(xi, o->entries[ord[p + 1]]) -
                plain_pass_dist(o->exits[ord[p - 1]], o->entries[ord[p + 1]]);
        }
        ord.erase(at);
        // Putting the segment back where it was costs exactly what its removal saved, so another
        // place must beat that by the minimum gain. For points 10 and 1 from a start at 0, segment
        // 0 saves 9 + 10 - 1 = 18. Going before the other costs 18 again, going after it costs 9,
        // so it moves to the end.
        double best = g;
        int place = p;  // the position it is put back at
        bool better = false;
        vec3 prev = o->start;
        for (int q = 0; q < n - 1; ++q) {
            const int k = ord[static_cast<std::size_t>(q)];
            const double cost = plain_pass_dist(prev, ei) + plain_pass_dist(xi, o->entries[k]) -
                                plain_pass_dist(prev, o->entries[k]);
            if (cost < best - dlo_min_gain) {
                best = cost;
                place = q;
                better = true;
            }
            // Behind the last remaining segment nothing follows, so the price is one link. n still
            // counts the removed segment, which makes n - 1 the append position.
            if (q == n - 2 && plain_pass_dist(o->exits[k], ei) < best - dlo_min_gain) {
                best = plain_pass_dist(o->exits[k], ei);
                place = n - 1;
                better = true;
            }
            prev = o->exits[k];
        }
        // The place counts positions in the shortened order. If nothing was better it is still p,
        // and the insertion restores the order exactly.
        ord.insert(ord.begin() + place, i);
        if (better) moved = 1;
    }
    return moved;
}

struct pass_oracle_case {
    const char* name;
    int count;
    double spread;   // entries spread over [-spread, spread]
    double reach;    // an exit lies within this of its entry
    double snap;     // coordinates rounded to multiples of this (0: not), for ties and repeats
};
void PrintTo(const pass_oracle_case& c, std::ostream* os) { *os << c.name; }

class DloPassOracle : public ::testing::TestWithParam<pass_oracle_case> {};

// Both passes, repeated until nothing moves, give the plain passes' order after every pass.
TEST_P(DloPassOracle, SameOrderAsThePlainPasses) {
    const pass_oracle_case& c = GetParam();
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 rng(seed * 7919u + static_cast<unsigned>(c.count));
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        // Rounding to a grid makes equal distances and coinciding points common, so that the two
        // versions must also agree on how ties fall. The exit is rounded again after its offset to
        // stay on the grid.
        const auto snapped = [&](double v) { return c.snap > 0.0 ? std::round(v / c.snap) * c.snap : v; };
        std::vector<seg> segs;
        for (int i = 0; i < c.count; ++i) {
            const vec3 e{snapped(c.spread * u(rng)), snapped(c.spread * u(rng)), u(rng)};
            segs.push_back({e, {snapped(e.x + c.reach * u(rng)), snapped(e.y + c.reach * u(rng)), e.z}});
        }
        auto o = make_instance(segs, {-c.spread, c.spread, 0});
        std::vector<int> plain = order_of(o.get());
        for (int round = 0; round < 8; ++round) {
            // The plain pass reads only coordinates, start and count from the instance and keeps
            // its own order, so it doesn't matter that the instance has already been changed.
            // Comparing after each pass shows which one diverged, and the fatal assertion keeps
            // differing orders out of the next round.
            const int reversed = dlo_reverse_chains(o.get());
            EXPECT_EQ(reversed, plain_pass_reverse(o.get(), plain)) << seed << " round " << round;
            ASSERT_EQ(order_of(o.get()), plain) << seed << " round " << round << " after reversals";
            const int moved = dlo_reinsert(o.get());
            EXPECT_EQ(moved, plain_pass_reinsert(o.get(), plain)) << seed << " round " << round;
            ASSERT_EQ(order_of(o.get()), plain) << seed << " round " << round << " after reinsertion";
            if (reversed == 0 && moved == 0) break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, DloPassOracle,
    ::testing::Values(pass_oracle_case{"Scattered", 60, 50.0, 5.0, 0.0},
                      pass_oracle_case{"PointSegmentsOnAGrid", 80, 6.0, 0.0, 1.0},
                      pass_oracle_case{"ShortSegmentsOnAGrid", 70, 5.0, 2.0, 1.0},
                      pass_oracle_case{"FarFromTheOrigin", 50, 1e6, 30.0, 0.0},
                      pass_oracle_case{"TinyAndClose", 40, 1e-9, 1e-10, 0.0}),
    [](const auto& case_info) { return std::string(case_info.param.name); });

struct window_case {
    int count;
    int window;
};
void PrintTo(const window_case& c, std::ostream* os) { *os << c.count << " segments"; }

class DloWindow : public ::testing::TestWithParam<window_case> {};

TEST_P(DloWindow, SetByEveryOptimise) {
    std::vector<seg> segs;
    for (int i = 0; i < GetParam().count; ++i) segs.push_back({{double(i), 0, 0}, {double(i), 1, 0}});
    auto o = make_instance(segs, {0, 0, 0}, 4);  // type 4 leaves the order as it is
    // The window is shared by all instances, so a value left by another test could pass by chance.
    // An impossible one is set first.
    dlo_window_set(-1);
    dlo_optimize(o.get());
    EXPECT_EQ(dlo_window(), GetParam().window);
    EXPECT_EQ(order_of(o.get())[0], 0);
}

// The expected values fit 1500 divided by the count, rounded down and kept between 2 and 20: 76
// gives 19, 500 gives 3, while 751 would give 1 and is raised to 2.
INSTANTIATE_TEST_SUITE_P(Counts, DloWindow,
                         ::testing::Values(window_case{1, 20}, window_case{75, 20}, window_case{76, 19},
                                           window_case{500, 3}, window_case{750, 2}, window_case{751, 2},
                                           window_case{2000, 2}));

TEST(DloLiveStrategy, NeverLongerThanInsertionOrderAndSameForAnyWindow) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        // The twelve seeds give between 5 and 40 segments, for example 10 for seed 1 and 5 for
        // seed 6.
        const auto segs = random_segments(seed, 3 + static_cast<int>(seed * 7 % 40));
        auto o = make_instance(segs, {-60, -60, 0});
        // Taken before the computation, which rewrites the order it is measured on.
        const double insertion = dlo_order_length(o.get(), o->order);
        double length = 0.0;
        ASSERT_EQ(seg_order_compute(o.get(), &length), 1);
        EXPECT_TRUE(is_permutation_of_count(order_of(o.get()))) << seed;
        EXPECT_LE(length, insertion + 1e-9) << seed;
        EXPECT_DOUBLE_EQ(length, dlo_order_length(o.get(), o->order));
        // The live strategy does not read the window: the same order with another count rule.
        auto again = make_instance(segs, {-60, -60, 0});
        dlo_window_set(2);
        (void)dlo_greedy(again.get());
        (void)dlo_improve_passes(again.get());
        // The second instance goes through greedy and passes by hand. Their results are ignored
        // because reporting no improvement is a valid outcome; only the final orders have to
        // agree.
        EXPECT_EQ(order_of(again.get()), order_of(o.get())) << seed;
    }
}

TEST(DloLiveStrategy, ZIsIgnoredAndTranslationKeepsTheOrder) {
    const auto segs = random_segments(99, 25);
    auto o = make_instance(segs, {0, 0, 0});
    double len = 0.0;
    (void)seg_order_compute(o.get(), &len);
    std::vector<seg> moved;
    for (const seg& s : segs) {
        // Entry and exit heights are changed in different ways, so any use of z would alter the
        // link lengths. In XY everything, the start included, shifts by the same amount.
        moved.push_back({{s.entry.x + 1000, s.entry.y - 500, s.entry.z * 3 + 7},
                         {s.exit.x + 1000, s.exit.y - 500, -s.exit.z}});
    }
    auto m = make_instance(moved, {1000, -500, 42});
    double len2 = 0.0;
    (void)seg_order_compute(m.get(), &len2);
    EXPECT_EQ(order_of(m.get()), order_of(o.get()));
    // The shifted coordinates round differently, so the lengths agree only within a tolerance.
    EXPECT_NEAR(len2, len, 1e-6);
}

// An order of n segments has n - 1 links, so one segment's shortest link is not needed. Dropping
// the largest keeps the sum below any real order; here the best one, 0, 1, 5, links 5 against a
// bound of 2.
TEST(DloLowerBound, ShortestLinksLessTheLargest) {
    auto one = make_instance(points_at({4}));
    EXPECT_EQ(dlo_lower_bound(one.get()), 0.0);
    auto o = make_instance(points_at({0, 1, 5}));
    // Shortest links 1, 1, 4: sum 6 less 4.
    EXPECT_DOUBLE_EQ(dlo_lower_bound(o.get()), 2.0);
}

class DloStrategies : public ::testing::TestWithParam<int> {};

TEST_P(DloStrategies, GiveAPermutationNotLongerThanTheStart) {
    const int type = GetParam();
    for (unsigned seed = 1; seed <= 4; ++seed) {
        // Type 6 gets six segments, the others 17 to 32.
        const int n = type == 6 ? 6 : 12 + static_cast<int>(seed) * 5;
        auto o = make_instance(random_segments(seed + 100, n), {-60, 0, 0}, type);
        const double before = dlo_order_length(o.get(), o->order);
        const auto start = order_of(o.get());
        double len = 0.0;
        ASSERT_EQ(seg_order_compute(o.get(), &len), 1);
        EXPECT_TRUE(is_permutation_of_count(order_of(o.get()))) << "type " << type << " seed " << seed;
        if (type == 4) {
            EXPECT_EQ(order_of(o.get()), start);
        }
        // Type 6 is held only to returning a valid permutation, not to a length.
        if (type != 6) {
            EXPECT_LE(len, before + 1e-9) << "type " << type << " seed " << seed;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Types, DloStrategies, ::testing::Values(0, 2, 3, 4, 5, 6, 7, 8, 101, 102, 103, 104, 200));

TEST(DloStrategies, InsertionImproveFindsTheLineOrder) {
    // Points along a line in scrambled insertion order: cheapest insertion and the sweeps
    // recover the straight walk of link length 9.
    auto o = make_instance(points_at({3, 9, 0, 6, 1, 8, 2, 7, 5, 4}), {-1, 0, 0}, 5);
    double len = 0.0;
    (void)seg_order_compute(o.get(), &len);
    EXPECT_DOUBLE_EQ(len, 9.0);
}

TEST(DloDump, FrameModeText) {
    auto o = make_instance({{{0, 0, 0}, {2, 0, 1}}, {{4, 2, 0}, {6, 2, 0}}}, {0, -2, 0});
    // This length appears in the text as l[2.828427], the root of 8 from (2, 0) to (4, 2).
    dlo_link_length(o.get());
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(dlo_write_kvx(o.get(), f, 1), 1);
    // A stream opened for update must be repositioned between writing and reading.
    std::rewind(f);
    std::string text;
    for (int ch = std::fgetc(f); ch != EOF; ch = std::fgetc(f)) text.push_back(static_cast<char>(ch));
    std::fclose(f);
    EXPECT_EQ(text,
              "vminX(0)\nvmaxX(6)\nvminY(-2)\nvmaxY(2)\n\n"
              "oContour[START]( )\n{\n  oM( x[/-0.03] y[/-1.97] )\n  oL( y[/-2.03] fg[12] )\n"
              "  oL( x[/0.03] )\n  oL( y[/-1.97] )\n  oL( x[/-0.03] )\n}\n\n"
              "oContour[T]( n[2] l[2.828427] sp[0/-2/0] )\n{\n"
              "  oL[1]( x[0/2] y[0/0] z[0/1] fg[10] )\n  oL[2]( x[4/6] y[2/2] z[0/0] fg[10] )\n}\n\n"
              "oContour[con-T]( )\n{\n  oL[0]( x[0/0] y[-2/0] z[0/0] fg[8] )\n"
              "  oL[1]( x[2/4] y[0/2] z[1/0] fg[8] )\n}\n\n");
    std::FILE* g = std::tmpfile();
    auto one = make_instance(points_at({1}));
    EXPECT_EQ(dlo_write_kvx(one.get(), g, 1), 1);  // one segment: nothing in frame mode
    // A file position of zero shows that nothing was written, although the call reports success.
    EXPECT_EQ(std::ftell(g), 0);
    std::fclose(g);
}

}  // namespace
