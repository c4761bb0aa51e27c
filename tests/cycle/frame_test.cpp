// The cycle's frames (axes in columns 0-2, origin in column 3): point mapping, cofactors,
// inversion of regular and singular frames, and the readers of the frame parameters.
#include <gtest/gtest.h>

#include <cmath>

#include "cycle/base/cfg_block.h"
#include "cycle/base/frame.h"
#include "cycle/base/mem.h"

namespace tarnwick {
namespace {

// X axis along y, Y axis along z, Z axis along x; origin (1, 2, 3).
frame16 permutation_frame() {
    return frame16{0, 0, 1, 1,  //
                   1, 0, 0, 2,  //
                   0, 1, 0, 3,  //
                   0, 0, 0, 1};
}

frame16 product(const frame16& a, const frame16& b) {
    frame16 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r[i * 4 + j] += a[i * 4 + k] * b[k * 4 + j];
    return r;
}

TEST(Frame, TransformUsesColumnsAndOrigin) {
    const frame16 m = permutation_frame();
    point4 p{1, 0, 0, 7};
    frame_transform_point(p, m, p);  // in place
    EXPECT_EQ(p, (point4{1, 3, 3, 1}));
    point4 q{};
    frame_transform_point(q, m, point4{2, 5, -1, 0});
    EXPECT_EQ(q, (point4{0, 4, 8, 1}));
}

TEST(Frame, InverseOfPermutationFrame) {
    const frame16 m = permutation_frame();
    frame16 inv{};
    frame_invert(inv, m);
    const frame16 id = product(m, inv);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(id[i], frame16_identity[i], 1e-15) << i;
    point4 p{};
    frame_transform_point(p, m, point4{2, -3, 4, 1});
    frame_transform_point(p, inv, p);
    EXPECT_EQ(p, (point4{2, -3, 4, 1}));
    // In place, on a scaled and shifted frame.
    frame16 s = frame16_identity;
    s[0] = 2;
    s[5] = 4;
    s[10] = 0.5;
    s[3] = 10;
    frame_invert(s, s);
    EXPECT_EQ(s, (frame16{0.5, 0, 0, -5, 0, 0.25, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}));
}

TEST(Frame, SingularFrameGivesIdentity) {
    frame16 m = permutation_frame();
    m[0] = m[4] = m[8] = 0;  // zero X axis
    frame16 inv = permutation_frame();
    frame_invert(inv, m);
    EXPECT_EQ(inv, frame16_identity);
    frame16 tiny = frame16_identity;
    tiny[0] = tiny[5] = tiny[10] = 1e-5;  // determinant 1e-15
    frame_invert(inv, tiny);
    EXPECT_EQ(inv, frame16_identity);
}

TEST(Frame, CofactorSignsAndCopy) {
    frame16 m = permutation_frame();
    EXPECT_EQ(frame_minor3(m, 3, 3), 1);  // the axis block of a rotation
    // Without row 1 and column 0: |0 1 1; 1 0 3; 0 0 1| = -1, negated at an odd position.
    EXPECT_EQ(frame_minor3(m, 1, 0), 1);
    // Without row 0 and column 3: |1 0 0; 0 1 0; 0 0 0| = 0.
    EXPECT_EQ(frame_minor3(m, 0, 3), 0);
    // Without row 3 and column 1: |0 1 1; 1 0 2; 0 0 3| = -3 at an even position.
    EXPECT_EQ(frame_minor3(m, 3, 1), -3);
    frame16 c{};
    frame_copy(c, m);
    EXPECT_EQ(c, m);
    frame_identity(c);
    EXPECT_EQ(c, frame16_identity);
}

TEST(FrameParams, UnitVectorFromParameter) {
    param_list* l = param_set(nullptr, "v", "0,0,2", param_from_call_file);
    l = param_set(l, "zero", "0,0,0", param_from_call_file);
    l = param_set(l, "short", "1,2", param_from_call_file);
    double x = 5, y = 5, z = 5;
    param_get_unit_vector(l, "v", 1, &x, &y, &z);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(z, 1);
    x = y = z = 5;
    param_get_unit_vector(l, "zero", 1, &x, &y, &z);
    param_get_unit_vector(l, "short", 1, &x, &y, &z);
    param_get_unit_vector(l, "missing", 1, &x, &y, &z);
    EXPECT_EQ(x, 5);
    EXPECT_EQ(z, 5);
    param_list_free(l);

    // A keyword list may hold a name twice: the flag decides whether the later one counts.
    cfg_list* k = cfg_list_add(nullptr, "a", "x", 21);
    k = cfg_list_add(k, "a", "3 4 0", 21);
    x = y = z = 5;
    param_get_unit_vector(k, "a", 1, &x, &y, &z);
    EXPECT_EQ(x, 5);
    param_get_unit_vector(k, "a", 0, &x, &y, &z);
    EXPECT_DOUBLE_EQ(x, 0.6);
    EXPECT_DOUBLE_EQ(y, 0.8);
    EXPECT_EQ(z, 0);
    param_list_free(k);
}

TEST(FrameParams, ToolFrameDefaultsToNcFrame) {
    cycle_class c;
    param_read_frames(&c);
    EXPECT_EQ(c.params, nullptr);
    c.params = param_set(nullptr, "frameCs_x", "1,0,0", param_from_call_file);
    c.params = param_set(c.params, "frameCs_o", "5,5,5", param_from_call_file);
    c.params = param_set(c.params, "toolCs_o", "1,1,1", param_from_call_file);
    param_read_frames(&c);
    std::uint16_t flag = 0;
    char* v = param_get(c.params, "toolCs_x", &flag);
    EXPECT_STREQ(v, "1,0,0");
    EXPECT_EQ(flag, param_from_module);
    sys_free(v);
    v = param_get(c.params, "toolCs_o", &flag);
    EXPECT_STREQ(v, "1,1,1");
    EXPECT_EQ(flag, param_from_call_file);
    sys_free(v);
    EXPECT_EQ(param_get(c.params, "toolCs_y"), nullptr);
    param_list_free(c.params);
    c.params = nullptr;
}

}  // namespace
}  // namespace tarnwick
