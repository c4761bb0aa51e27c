// The keyword table of the earlier release is the first cfg_keyword_count_earlier rows of the
// current one: it ends with *HEAD_3DF_TOL, and the rows it lacks (from *CTEST to *MASK_CLIP)
// include the two scaled lengths it has no field for.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cycle/base/cfg_block.h"

namespace tarnwick {
namespace {

TEST(CfgRows, EarlierTableEndsWithHeadTolerance) {
    ASSERT_LT(cfg_keyword_count_earlier, cfg_keyword_count);
    EXPECT_STREQ(cfg_keyword_table[cfg_keyword_count_earlier - 1].keyword, "*HEAD_3DF_TOL");
    EXPECT_STREQ(cfg_keyword_table[cfg_keyword_count_earlier].keyword, "*CTEST");
    EXPECT_STREQ(cfg_keyword_table[cfg_keyword_count - 1].keyword, "*MASK_CLIP");
    bool plane_offset = false, macro_extrad = false;
    for (std::size_t i = cfg_keyword_count_earlier; i < cfg_keyword_count; ++i) {
        plane_offset |= std::strcmp(cfg_keyword_table[i].keyword, "*PLANE_OFFSET") == 0;
        macro_extrad |= std::strcmp(cfg_keyword_table[i].keyword, "*MACRO_EXTRAD") == 0;
    }
    EXPECT_TRUE(plane_offset);
    EXPECT_TRUE(macro_extrad);
}

TEST(CfgRows, CurrentReleaseFindsEveryRowAndScalesTheLateLengths) {
    EXPECT_EQ(cfg_keyword_rows(), cfg_keyword_count);
    EXPECT_EQ(cfg_keyword_find("*MASK_CLIP"), static_cast<int>(cfg_keyword_count - 1));
    g_cfg_block.plane_offset = 2.0;
    g_cfg_block.macro_extrad = 3.0;
    cfg_scale_lengths(10.0);
    EXPECT_DOUBLE_EQ(g_cfg_block.plane_offset, 20.0);
    EXPECT_DOUBLE_EQ(g_cfg_block.macro_extrad, 30.0);
}

}  // namespace
}  // namespace tarnwick
