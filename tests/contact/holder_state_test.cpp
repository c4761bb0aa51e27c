// The holder check state: the stored collision and the flags last for one run.
#include <gtest/gtest.h>

#include "contact/holder_state.h"

namespace tarnwick {
namespace {

TEST(HolderState, RunResetClearsTheStoredCollisionAndTheFlags) {
    holder_state_reset();
    vec3 p{9, 9, 9};
    EXPECT_EQ(holder_ref_get(&p), 0);
    EXPECT_EQ(holder_check_no_reduce(), 1) << "reduction is off until the link code clears it";

    holder_ref_set(vec3{1, 2, 3});
    holder_check_force_set(1);
    holder_reported_set(1);
    holder_lift_set(0.5);
    holder_check_no_reduce_set(0);
    EXPECT_EQ(holder_ref_get(&p), 1);
    EXPECT_DOUBLE_EQ(p.z, 3.0);
    EXPECT_EQ(holder_check_forced(), 1);
    // No quiet setter is called in this test, so reading 1 here shows that setting force also
    // turns quiet on.
    EXPECT_EQ(holder_check_quiet(), 1) << "force and quiet go together";

    // The setters above have moved the state off its defaults, so the checks below prove a real
    // reset. The no-reduce flag must return to 1, while the other values return to 0.
    holder_state_reset();
    EXPECT_EQ(holder_ref_get(&p), 0);
    EXPECT_EQ(holder_reported(), 0);
    EXPECT_EQ(holder_check_forced(), 0);
    EXPECT_DOUBLE_EQ(holder_lift_get(), 0.0);
    EXPECT_EQ(holder_check_no_reduce(), 1);
}

}  // namespace
}  // namespace tarnwick
