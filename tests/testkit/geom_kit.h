// Checks shared by the geometry tests: component-wise vector and point comparisons, the
// distance of two points, plain vector arithmetic for building cases, and the debug switch
// turned on for a test's error log.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "cycle/base/error.h"
#include "geom/types.h"
#include "testkit/testkit.h"

namespace testkit {

inline void expect_vec(const tarnwick::vec3& got, const tarnwick::vec3& want, double tol = 1e-12) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

inline void expect_point(const tarnwick::vec3& p, double x, double y, double z, double tol = 1e-9) {
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
    EXPECT_NEAR(p.z, z, tol);
}

inline tarnwick::vec3 v_add(const tarnwick::vec3& a, const tarnwick::vec3& b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
inline tarnwick::vec3 v_times(const tarnwick::vec3& a, double f) { return {a.x * f, a.y * f, a.z * f}; }
inline double v_dot(const tarnwick::vec3& a, const tarnwick::vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline tarnwick::vec3 v_cross(const tarnwick::vec3& a, const tarnwick::vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline tarnwick::vec3 v_unit(const tarnwick::vec3& a) { return v_times(a, 1.0 / std::sqrt(v_dot(a, a))); }

inline double dist(const tarnwick::vec3& a, const tarnwick::vec3& b) {
    return std::hypot(a.x - b.x, a.y - b.y, a.z - b.z);
}

// Points the debug switch at a file saying "DEBUG 1" and the error log ("gexerrno.txt") at the
// directory. False when the switch was read earlier in this process (it is read once): a test
// that needs the log then skips.
inline bool debug_log_in(const scratch_dir& dir) {
    write_file("switch.info", "DEBUG 1\n");
    setenv("TARNWICK_DEBUG_SWITCH", (dir.path() + "/switch.info").c_str(), 1);
    tarnwick::workdir_set(dir.path().c_str());
    return tarnwick::debug_enabled() != 0;
}

}  // namespace testkit
