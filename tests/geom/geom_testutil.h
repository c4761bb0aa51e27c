// Helpers shared by the geometry tests: an owner for point lists, a component-wise vector
// comparison and the debug switch turned on for a test's error log.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "cycle/base/error.h"
#include "geom/plist.h"
#include "testkit/testkit.h"

namespace tarnwick::testutil {

// The module's own deleter and point-list owner (cycle/base/owner.h, geom/plist.h).
using tarnwick::free_with;
using tarnwick::plist_owner;

inline void expect_vec(const vec3& got, const vec3& want, double tol = 1e-12) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// Points the debug switch at a file saying "DEBUG 1" and the error log ("gexerrno.txt") at the
// directory. False when the switch was read earlier in this process (it is read once): a test
// that needs the log then skips.
inline bool debug_log_in(const testkit::scratch_dir& dir) {
    testkit::write_file("switch.info", "DEBUG 1\n");
    setenv("TARNWICK_DEBUG_SWITCH", (dir.path() + "/switch.info").c_str(), 1);
    workdir_set(dir.path().c_str());
    return debug_enabled() != 0;
}

}  // namespace tarnwick::testutil
