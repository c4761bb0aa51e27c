// The filter that removes the hatches of a segment list covered by a traced 3D contour: empty
// ranges, crossed hatches, its candidate window against a scan of every hatch, and its
// arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "curves/stellist_filter.h"
#include "geom/kont2d.h"
#include "testkit/level_masks.h"

namespace tarnwick {
namespace {

using testkit::mask_rows;

std::vector<seg2> segments(const stellist* l) { return std::vector<seg2>(l->items, l->items + l->count); }

class StellistFilter : public testing::Test {
protected:
    void SetUp() override {
        std::vector<std::vector<std::int16_t>> rows(10, std::vector<std::int16_t>(20, -1));
        for (auto& r : rows) r.front() = r.back() = 0;
        for (auto& c : rows.front()) c = 0;
        for (auto& c : rows.back()) c = 0;
        mask_ = std::make_unique<mask_rows>(rows);
        region_.reset(kont2d_rectangle(pt2{-100, -100}, pt2{100, 100}));
        list_.reset(stellist_from_mask(mask_->get(), region_.get()));
        ASSERT_NE(list_, nullptr);
        ASSERT_EQ(list_->count, 2 * 8 + 2 * 18);
    }
    // A contour going up the line x = 9.5 from y -5 to 95 in steps of 1, side +1.
    pkont3d_owner climb() const {
        pkont3d_owner pk(pkont3d_new(2));
        for (int k = 0; k < 100; ++k)
            (void)pkont3d_add(pk.get(), seg3{9.5, k - 5.0, 0, 9.5, k - 4.0, 0}, vec3{9.5, k - 4.0, 0}, 0, 1);
        return pk;
    }
    std::unique_ptr<mask_rows> mask_;
    kont2d_owner region_;
    stellist_owner list_;
};

TEST_F(StellistFilter, EmptyRangeOnlySortsAndCompacts) {
    pkont3d_owner pk = climb();
    ASSERT_EQ(stellist_filter_by_contour(list_.get(), pk.get(), 5, 5), 1);
    EXPECT_EQ(list_->count, 52);
    EXPECT_EQ(list_->sort_state, stellist_sorted);
    for (std::int32_t i = 1; i < list_->count; ++i)
        EXPECT_LE(stellist_cmp_hatch(&list_->items[i - 1], &list_->items[i]), 0);
}

TEST_F(StellistFilter, HatchesCrossedByTheContourGo) {
    pkont3d_owner pk = climb();
    ASSERT_EQ(stellist_filter_by_contour(list_.get(), pk.get(), 0, pk->count), 1);
    // Side +1: the horizontal hatches that start right of x = 9.5 and cross it go; those that
    // start at the left end and every vertical hatch (0.5 away at least) stay.
    EXPECT_EQ(list_->count, 52 - 8);
    for (std::int32_t i = 0; i < list_->count; ++i) {
        const seg2& h = list_->items[i];
        if (std::fabs(h.y1 - h.y2) < 1e-9) {
            EXPECT_DOUBLE_EQ(h.x1, 0) << i;
        }
    }
    // The other side takes the rest of the horizontal ones.
    for (int k = 0; k < pk->count; ++k) pk->second_tags[k] = -1;
    ASSERT_EQ(stellist_filter_by_contour(list_.get(), pk.get(), 0, pk->count), 1);
    EXPECT_EQ(list_->count, 2 * 18);
}

TEST_F(StellistFilter, WindowAgreesWithAFullScan) {
    // The same filter with the window made the whole list (only horizontal hatches left first
    // would do that); here: compare against the predicate applied to every hatch.
    pkont3d_owner pk = climb();
    std::vector<seg2> all = segments(list_.get());
    std::vector<seg2> expected;
    for (const seg2& h : all) {
        bool covered = false;
        for (int i = 0; i < pk->count && !covered; ++i) {
            seg2 a{};
            (void)seg2_from_seg3(&a, &pk->segments[i]);
            const pkont3d_box& b = pk->boxes[i];
            const bool near = !(b.xmin > std::fmax(h.x1, h.x2) + 0.5 || std::fmin(h.x1, h.x2) > b.xmax + 0.5 ||
                                std::fmax(h.y1, h.y2) + 0.5 < b.ymin || b.ymax + 0.5 < std::fmin(h.y1, h.y2));
            covered = near && stellist_covers_run(a, h, 1) == 1;
        }
        if (!covered) expected.push_back(h);
    }
    ASSERT_EQ(stellist_filter_by_contour(list_.get(), pk.get(), -3, 1000), 1);
    EXPECT_EQ(static_cast<std::size_t>(list_->count), expected.size());
}

TEST_F(StellistFilter, OnlyHorizontalHatchesAreAllCandidates) {
    stellist_owner rows(stellist_new(3));
    for (int i = 0; i < 8; ++i) (void)stellist_append(rows.get(), seg2{19, 10.0 * i, 0, 10.0 * i});
    rows->kind = stellist_kind_runs;
    pkont3d_owner pk = climb();
    ASSERT_EQ(stellist_filter_by_contour(rows.get(), pk.get(), 0, pk->count), 1);
    EXPECT_EQ(rows->count, 0);
}

TEST(Stellist, FilterArguments) {
    stellist_owner l(stellist_new(3));
    (void)stellist_append(l.get(), seg2{0, 0, 1, 0});
    pkont3d_owner pk(pkont3d_new(2));
    l->kind = 5;
    EXPECT_EQ(stellist_filter_by_contour(l.get(), pk.get(), 0, 1), 0);
    EXPECT_EQ(stellist_filter_by_contour(nullptr, pk.get(), 0, 1), 1);
    EXPECT_EQ(stellist_filter_by_contour(l.get(), nullptr, 0, 1), 1);
}

}  // namespace
}  // namespace tarnwick
