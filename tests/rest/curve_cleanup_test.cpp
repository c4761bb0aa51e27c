// Clean-up of traced bi-contact curve lists: splits at kinks and at touching ends, monotone
// height runs, extending ends down to lower curves, and emptying covered and short curves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "rest/curves/bicontact.h"
#include "rest/curves/curve_cleanup.h"
#include "rest/setup/rest_vec.h"

namespace tw = tarnwick;

namespace {

// A valley point with its tool centre at c, contacts w/2 to either side across y, 0.5 below.
tw::bicontact_point cleanup_vp(tw::vec3 c, double w = 2.0) {
    tw::bicontact_point p{};
    p.centre = c;
    p.first = {c.x, c.y + 0.5 * w, c.z - 0.5};
    p.second = {c.x, c.y - 0.5 * w, c.z - 0.5};
    return p;
}

tw::bicontact_curve* cleanup_curve(const std::vector<tw::bicontact_point>& pts, tw::bicontact_curve* next = nullptr) {
    tw::bicontact_curve* c = tw::bicontact_curve_new(4, 1);
    for (const auto& p : pts) EXPECT_EQ(tw::bicontact_curve_append(c, &p), 1);
    tw::bicontact_curve_lengths(c);
    c->next = next;
    return c;
}

std::vector<tw::bicontact_point> line_x(double x0, double x1, int n, double y = 0.0, double z = 0.0) {
    std::vector<tw::bicontact_point> v;
    for (int i = 0; i < n; ++i) v.push_back(cleanup_vp({x0 + (x1 - x0) * i / (n - 1), y, z}));
    return v;
}

int list_len(const tw::bicontact_curve* l) {
    int n = 0;
    for (; l != nullptr; l = l->next) ++n;
    return n;
}

}  // namespace

TEST(CurveCleanup, WidthJumpSplitsAndTwoPointTailIsDropped) {
    struct row { int tail; int pieces; int kept; };
    // The width doubles before the last `tail` points: a tail of 3 becomes its own curve, a
    // tail of 2 is dropped with the cut.
    for (const row r : {row{3, 2, 4}, row{2, 1, 4}}) {
        auto pts = line_x(0, 6, 4 + r.tail);
        for (int i = 4; i < 4 + r.tail; ++i) pts[i] = cleanup_vp(pts[i].centre, 4.5);
        tw::bicontact_list_owner l{cleanup_curve(pts)};
        tw::bicontact_curve* head = tw::bicontact_list_split_kinks(l.release());
        l.reset(head);
        EXPECT_EQ(list_len(head), r.pieces) << r.tail;
        const tw::bicontact_curve* last = head;
        while (last->next != nullptr) last = last->next;
        EXPECT_EQ(last->count, r.kept);
        if (r.pieces == 2) { EXPECT_EQ(head->count, r.tail); }
    }
}

TEST(CurveCleanup, MonotoneRunsAndFlatStep) {
    std::vector<tw::bicontact_point> pts;
    for (double z : {5.0, 4.0, 3.0, 3.0005, 4.0}) pts.push_back(cleanup_vp({static_cast<double>(pts.size()), 0, z}));
    tw::bicontact_list_owner l{cleanup_curve(pts)};
    tw::bicontact_curve* head = tw::bicontact_list_split_monotone(l.release());
    l.reset(head);
    ASSERT_EQ(list_len(head), 1);
    ASSERT_EQ(head->count, 3);
    EXPECT_EQ(head->points[2].centre.z, 3.0);
    // Down then up over three points each: two curves.
    pts.clear();
    for (double z : {5.0, 4.0, 3.0, 4.0, 5.0, 6.0}) pts.push_back(cleanup_vp({static_cast<double>(pts.size()), 0, z}));
    tw::bicontact_list_owner l2{cleanup_curve(pts)};
    head = tw::bicontact_list_split_monotone(l2.release());
    l2.reset(head);
    ASSERT_EQ(list_len(head), 2);
    EXPECT_EQ(head->count, 4);        // 3, 4, 5, 6
    EXPECT_EQ(head->next->count, 2);  // 5, 4: the curve keeps the points before the run
}

TEST(CurveCleanup, CoveredCurveEmptiedAndTouchingEnds) {
    {
        // A short curve running 0.5 beside a long one is covered and emptied.
        tw::bicontact_list_owner l{cleanup_curve(line_x(1, 4, 4, 0.5), cleanup_curve(line_x(0, 10, 11)))};
        tw::bicontact_curve* head = tw::bicontact_list_split_touching(l.release());
        l.reset(head);
        EXPECT_EQ(head->count, 0);
        EXPECT_EQ(head->next->count, 11);
    }
    struct row { double end_offset; int splits; };
    // A curve coming down in y whose end touches the long curve at x = 5 splits it; ending
    // 0.004 from the long curve's own end does not.
    for (const row r : {row{5.0, 1}, row{10.004, 0}}) {
        std::vector<tw::bicontact_point> t;
        for (int i = 0; i < 4; ++i) t.push_back(cleanup_vp({r.end_offset, 8.0 - 2.0 * i - 2.0 * (i == 3 ? 0.0 : 0.0), 0}));
        t.back().centre.y = 0.0;
        tw::bicontact_list_owner l{cleanup_curve(t, cleanup_curve(line_x(0, 10, 11)))};
        tw::bicontact_curve* head = tw::bicontact_list_split_touching(l.release());
        l.reset(head);
        int long_pieces = 0;
        for (const tw::bicontact_curve* c = head; c != nullptr; c = c->next)
            if (c->count >= 2 && c->points[0].centre.y == 0.0 && c->points[c->count - 1].centre.y == 0.0) ++long_pieces;
        EXPECT_EQ(long_pieces, 1 + r.splits) << r.end_offset;
    }
}

namespace {

// The touching clean-up as plain scans over the whole list, restarting from the head after
// every split: the oracle for the indexed version.
void touch_oracle_remove_covered(tw::bicontact_curve* list) {
    for (tw::bicontact_curve* c = list; c != nullptr; c = c->next) {
        if (c->count == 1) c->count = 0;
        if (c->count < 2) continue;
        const tw::vec3 probes[3] = {c->points[0].centre, c->points[c->count - 1].centre,
                                    c->points[c->count / 2].centre};
        for (const tw::bicontact_curve* o = list; o != nullptr; o = o->next) {
            if (o == c || o->count < 2) continue;
            bool covered = true;
            for (const tw::vec3& p : probes) {
                tw::vec3 n{};
                std::int32_t seg = 0;
                if (tw::bicontact_curve_nearest(o, &p, &n, &seg) > tw::cleanup_cover_dist) covered = false;
            }
            if (covered) {
                c->count = 0;
                break;
            }
        }
    }
}

tw::bicontact_curve* touch_oracle_split(tw::bicontact_curve* list, const tw::bicontact_curve* t, const tw::vec3& q) {
    for (bool again = true; again;) {
        again = false;
        for (tw::bicontact_curve* c = list; c != nullptr; c = c->next) {
            if (c == t || c->count < 2) continue;
            tw::vec3 n{};
            std::int32_t seg = 0;
            const double d = tw::bicontact_curve_nearest(c, &q, &n, &seg);
            if (d > tw::cleanup_cover_dist || tw::rv_dist(n, c->points[0].centre) <= tw::cleanup_touch_end ||
                tw::rv_dist(n, c->points[c->count - 1].centre) <= tw::cleanup_touch_end)
                continue;
            const std::int32_t before = c->count;
            tw::bicontact_curve* head = tw::bicontact_split_at_touch(seg, list, c, &n);
            if (head == list && c->count == before) return list;
            list = head;
            again = true;
            break;
        }
    }
    return list;
}

tw::bicontact_curve* touch_oracle(tw::bicontact_curve* list) {
    touch_oracle_remove_covered(list);
    for (tw::bicontact_curve* t = list; t != nullptr; t = t->next) {
        if (t->count == 1) t->count = 0;
        if (t->count < 2) continue;
        list = touch_oracle_split(list, t, t->points[0].centre);
        list = touch_oracle_split(list, t, t->points[t->count - 1].centre);
    }
    touch_oracle_remove_covered(list);
    return list;
}

// A list of random walks on a coarse lattice in a small square (so that curves cross, run
// beside each other, end on each other and meet at equal distances), with single points,
// back-and-forth runs and, when asked, one curve far out of range.
tw::bicontact_curve* touch_random_list(std::uint64_t seed, bool far_curve) {
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<int> lattice(0, 40);
    std::uniform_int_distribution<int> step(-3, 3);
    std::uniform_int_distribution<int> length(1, 30);
    tw::bicontact_curve* list = nullptr;
    const int curves = 20 + static_cast<int>(seed % 60);
    for (int k = 0; k < curves; ++k) {
        std::vector<tw::bicontact_point> pts;
        tw::vec3 c{0.25 * lattice(rng), 0.25 * lattice(rng), 0.25 * (lattice(rng) % 4)};
        const int n = length(rng);
        for (int i = 0; i < n; ++i) {
            pts.push_back(cleanup_vp(c));
            c.x += 0.25 * step(rng);
            c.y += 0.25 * step(rng);
            if (i % 7 == 6) c.z += 0.25 * step(rng);
        }
        if (far_curve && k == curves / 2) {
            for (auto& p : pts) p.centre.x += 1e120;
        }
        list = cleanup_curve(pts, list);
    }
    return list;
}

// True when both lists hold the same curves in the same order, point for point, bit for bit.
bool touch_same_lists(const tw::bicontact_curve* a, const tw::bicontact_curve* b, std::string* why) {
    for (int k = 0;; ++k, a = a->next, b = b->next) {
        if (a == nullptr || b == nullptr) {
            if (a != b) *why = "lengths differ at curve " + std::to_string(k);
            return a == b;
        }
        if (a->count != b->count) {
            *why = "counts differ at curve " + std::to_string(k);
            return false;
        }
        if (a->count > 0 && (std::memcmp(a->points, b->points, sizeof(tw::bicontact_point) * a->count) != 0 ||
                             std::memcmp(a->arc, b->arc, sizeof(double) * a->count) != 0)) {
            *why = "points differ at curve " + std::to_string(k);
            return false;
        }
    }
}

}  // namespace

TEST(CurveCleanup, SplitTouchingMatchesThePlainScans) {
    int splits = 0, emptied = 0;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        const bool far_curve = seed % 10 == 0;
        tw::bicontact_list_owner fast{touch_random_list(seed, far_curve)};
        tw::bicontact_list_owner plain{touch_random_list(seed, far_curve)};
        const int before = list_len(fast.get());
        fast.reset(tw::bicontact_list_split_touching(fast.release()));
        plain.reset(touch_oracle(plain.release()));
        std::string why;
        ASSERT_TRUE(touch_same_lists(fast.get(), plain.get(), &why)) << "seed " << seed << ": " << why;
        splits += list_len(fast.get()) - before;
        for (const tw::bicontact_curve* c = fast.get(); c != nullptr; c = c->next) emptied += c->count == 0;
    }
    // The inputs exercise both the splits and the covering.
    EXPECT_GT(splits, 100) << splits;
    EXPECT_GT(emptied, 100) << emptied;
}

namespace {

// Extending ends down by plain scans of both lists, end by end in list order.
bool extend_oracle_end(tw::bicontact_curve* a, const tw::bicontact_curve* b, tw::bicontact_curve* c, double x,
                       bool at_end, bool* failed) {
    const std::int32_t idx = at_end ? c->count - 1 : 0;
    tw::vec3 o1{}, o2{}, d{};
    if (tw::bicontact_contact_offsets_xy(&o1, &c->points[idx], &o2) < 0 || tw::bicontact_end_direction(c, idx, &d) < 0)
        return false;
    const tw::vec3 t = c->points[idx].centre;
    tw::vec3 e{};
    double dist = tw::bicontact_nearest_lower_end(a, &t, c, &e);
    if (dist >= x && b != nullptr) dist = tw::bicontact_nearest_lower_end(b, &t, c, &e);
    if (!(dist < x)) return false;
    tw::vec3 u{};
    const double f = tw::rv_unit_xy(at_end ? tw::rv_sub(e, t) : tw::rv_sub(t, e), &u) ? tw::rv_dot(u, d) : 0.0;
    const bool ahead = at_end ? f >= tw::cleanup_down_cos : f > tw::cleanup_down_cos;
    if (!(e.z <= t.z - x) || !ahead) return false;
    if (tw::bicontact_curve_extend_to(c, &e, at_end ? 1 : 0) < 0) {
        *failed = true;
        return false;
    }
    tw::bicontact_point& p = c->points[at_end ? c->count - 1 : 0];
    p.first = tw::rv_add(e, o1);
    p.second = tw::rv_add(e, o2);
    return true;
}

int extend_oracle(tw::bicontact_curve* a, const tw::bicontact_curve* b, double x) {
    for (tw::bicontact_curve* c = a; c != nullptr; c = c->next) {
        if (c->count == 0) continue;
        bool failed = false;
        (void)extend_oracle_end(a, b, c, x, false, &failed);
        if (!failed) (void)extend_oracle_end(a, b, c, x, true, &failed);
        if (failed) return -1;
    }
    return 1;
}

// Short runs on a coarse lattice over a few height levels: many ends lie at equal distances
// from one another, and many lie far enough below.
tw::bicontact_curve* extend_random_list(std::uint64_t seed, double scale, bool far_curve) {
    std::mt19937_64 rng(seed);
    std::uniform_int_distribution<int> lattice(0, 24);
    std::uniform_int_distribution<int> step(-1, 1);
    std::uniform_int_distribution<int> length(1, 6);
    tw::bicontact_curve* list = nullptr;
    const int curves = 30 + static_cast<int>(seed % 50);
    for (int k = 0; k < curves; ++k) {
        std::vector<tw::bicontact_point> pts;
        tw::vec3 c{scale * lattice(rng), scale * lattice(rng), scale * 2.0 * (lattice(rng) % 6)};
        const int n = length(rng);
        for (int i = 0; i < n; ++i) {
            pts.push_back(cleanup_vp(c, 2.0 * scale));
            c.x += scale * (1 + step(rng));
            c.y += scale * step(rng);
        }
        if (far_curve && k == curves / 2) {
            for (auto& p : pts) p.centre.x += 1e120;
        }
        list = cleanup_curve(pts, list);
    }
    return list;
}

}  // namespace

TEST(CurveCleanup, ExtendDownMatchesThePlainScans) {
    int extended = 0;
    for (const double scale : {1e-3, 1.0, 1e3, 25.4}) {
        for (std::uint64_t seed = 1; seed <= 30; ++seed) {
            const bool far_curve = seed % 10 == 0;
            // With a second list on odd seeds; the search distance two lattice steps and a bit.
            const double x = scale * (2.0 + 0.125 * static_cast<double>(seed % 3));
            tw::bicontact_list_owner fast{extend_random_list(seed, scale, far_curve)};
            tw::bicontact_list_owner plain{extend_random_list(seed, scale, far_curve)};
            tw::bicontact_list_owner fast_b{seed % 2 == 1 ? extend_random_list(seed + 1000, scale, false) : nullptr};
            tw::bicontact_list_owner plain_b{seed % 2 == 1 ? extend_random_list(seed + 1000, scale, false) : nullptr};
            std::vector<int> before;
            for (const tw::bicontact_curve* c = fast.get(); c != nullptr; c = c->next) before.push_back(c->count);
            ASSERT_EQ(tw::bicontact_extend_down(fast.get(), fast_b.get(), x), extend_oracle(plain.get(), plain_b.get(), x));
            std::string why;
            ASSERT_TRUE(touch_same_lists(fast.get(), plain.get(), &why)) << "scale " << scale << " seed " << seed << ": " << why;
            std::size_t k = 0;
            for (const tw::bicontact_curve* c = fast.get(); c != nullptr; c = c->next) extended += c->count - before[k++];
        }
    }
    // The inputs exercise the extension.
    EXPECT_GT(extended, 200) << extended;
}

TEST(CurveCleanup, ExtendDownOnlyFarEnoughBelow) {
    struct row { double drop; int extended; };
    for (const row r : {row{3.5, 1}, row{2.5, 0}}) {
        // The upper curve runs along +x and ends at x = 4; the lower curve's start lies 2.9
        // straight ahead and `drop` below.
        tw::bicontact_curve* upper = cleanup_curve(line_x(0, 4, 5, 0, 10.0));
        tw::bicontact_curve* lower = cleanup_curve(line_x(6.9, 12, 4, 0, 10.0 - r.drop));
        upper->next = lower;
        tw::bicontact_list_owner l{upper};
        ASSERT_EQ(tw::bicontact_extend_down(upper, nullptr, 3.0), 1);
        EXPECT_EQ(upper->count, 5 + r.extended) << r.drop;
        if (r.extended != 0) {
            const tw::bicontact_point& e = upper->points[upper->count - 1];
            EXPECT_DOUBLE_EQ(e.centre.x, 6.9);
            EXPECT_DOUBLE_EQ(e.centre.z, 10.0 - r.drop);
            EXPECT_NEAR(e.first.y, std::hypot(1.0, 0.5), 1e-12);  // horizontal, contact distance kept
            EXPECT_NEAR(e.first.z, 10.0 - r.drop, 1e-12);
        }
    }
}

TEST(CurveCleanup, CleanShortEmptiesSnapsAndDropsDuplicates) {
    tw::bicontact_curve* a = cleanup_curve(line_x(0, 0.25, 3));
    tw::bicontact_curve* b = cleanup_curve(line_x(1, 3, 3));
    auto dup = line_x(3.1, 6, 4);
    dup.insert(dup.begin() + 2, dup[1]);
    tw::bicontact_curve* c = cleanup_curve(dup);
    a->next = b;
    b->next = c;
    tw::bicontact_list_owner l{a};
    ASSERT_EQ(tw::bicontact_clean_short(a, 0.3), 1);
    EXPECT_EQ(a->count, 0);                      // 0.25 < 0.3
    EXPECT_EQ(b->count, 3);
    EXPECT_DOUBLE_EQ(c->points[0].centre.x, 3.0);  // snapped onto b's last end (0.1 away)
    EXPECT_EQ(c->count, 4);                      // the duplicate point is gone
}

TEST(CurveCleanup, TurnBackEndsTrimmed) {
    auto pts = line_x(0, 5, 6);
    pts[0].centre.x = 1.5;  // the first step runs back
    tw::bicontact_list_owner l{cleanup_curve(pts)};
    ASSERT_EQ(tw::bicontact_trim_turn_back(l.get()), 1);
    EXPECT_EQ(l->count, 5);
    EXPECT_DOUBLE_EQ(l->points[0].centre.x, 1.0);
}
