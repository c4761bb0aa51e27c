// Helpers shared by the geometry tests: an owner for point lists and a component-wise vector
// comparison.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "geom/plist.h"

namespace tarnwick::testutil {

template <auto F>
struct free_with {
    template <class T>
    void operator()(T* p) const noexcept {
        F(p);
    }
};
using plist_owner = std::unique_ptr<point_list, free_with<plist_free>>;

inline void expect_vec(const vec3& got, const vec3& want, double tol = 1e-12) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

}  // namespace tarnwick::testutil
