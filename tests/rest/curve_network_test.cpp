// Machining order of bi-contact curve lists: the optimiser's order and the chaining of a
// curve that runs into another curve's start in front of it.
#include <gtest/gtest.h>

#include <vector>

#include "rest/bicontact.h"
#include "rest/curve_network.h"

namespace tw = tarnwick;

namespace {

tw::bicontact_curve* curve(const std::vector<tw::vec3>& centres) {
    tw::bicontact_curve* c = tw::bicontact_curve_new(4, 1);
    for (const tw::vec3& v : centres) {
        tw::bicontact_point p{};
        p.centre = v;
        p.first = {v.x, v.y + 1.0, v.z - 0.5};
        p.second = {v.x, v.y - 1.0, v.z - 0.5};
        EXPECT_EQ(tw::bicontact_curve_append(c, &p), 1);
    }
    return c;
}

}  // namespace

TEST(CurveListChain, CurveEndingAtAnotherStartGoesFirstAndOnePointCurvesEmpty) {
    // b ends 0.5 beside a's start and above it; whatever order the optimiser chose, b runs
    // before a afterwards. The one-point curve is emptied and kept at the end.
    tw::bicontact_curve* a = curve({{0, 0, 0}, {10, 0, 0}});
    tw::bicontact_curve* b = curve({{10, 5, 5}, {0, 0.5, 5}});
    tw::bicontact_curve* dot = curve({{50, 50, 0}});
    a->next = dot;
    dot->next = b;
    tw::bicontact_curve* list = a;
    const tw::vec3 origin{0, 0, 0};
    EXPECT_EQ(tw::curve_list_chain(&list, &origin, 1.0), 1);
    tw::bicontact_list_owner owner{list};
    ASSERT_EQ(list, b);
    ASSERT_EQ(list->next, a);
    ASSERT_EQ(list->next->next, dot);
    EXPECT_EQ(dot->count, 0);
    EXPECT_EQ(dot->next, nullptr);
}

TEST(CurveListChain, LowerCurveIsNotMovedAndEmptyListFails) {
    tw::bicontact_curve* a = curve({{0, 0, 5}, {10, 0, 5}});
    tw::bicontact_curve* b = curve({{10, 5, 0}, {0, 0.5, 0}});  // wholly below a's start
    a->next = b;
    tw::bicontact_curve* list = a;
    const tw::vec3 origin{0, 0, 0};
    EXPECT_EQ(tw::curve_list_chain(&list, &origin, 1.0), 1);
    tw::bicontact_list_owner owner{list};
    int n = 0;
    for (const tw::bicontact_curve* c = list; c != nullptr; c = c->next) ++n;
    EXPECT_EQ(n, 2);
    // Whatever the optimiser's order, b is not put in front of a for running into it.
    if (list == a) EXPECT_EQ(a->next, b);
    tw::bicontact_curve* none = nullptr;
    EXPECT_EQ(tw::curve_list_order(&none, &origin), -1);
}
