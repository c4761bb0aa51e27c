// What the start of a run puts back: the facet engine's strict switch, which the free-point
// marking sets for good within a run, is 0 again for the next run.
#include <gtest/gtest.h>

#include "contact/facet_dir.h"
#include "paths/link_state.h"

namespace tarnwick {
namespace {

TEST(RunStart, FacetStrictSwitchLastsOneRun) {
    facet_dir_strict_set(1);
    EXPECT_EQ(facet_dir_strict_get(), 1);
    link_run_start();
    EXPECT_EQ(facet_dir_strict_get(), 0);
}

}  // namespace
}  // namespace tarnwick
