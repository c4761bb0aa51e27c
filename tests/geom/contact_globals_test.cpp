// The taper values derived from a cutter shape: where the taper flank leaves the corner arc and
// how far it reaches at the tip length, for ball, torus and flat cutters.
#include <gtest/gtest.h>

#include "geom/contact_globals.h"
#include "geom/model.h"

namespace tarnwick {
namespace {

struct taper_case {
    const char* name;
    std::int16_t type;
    double radius, corner;
    double r1, h1, r2, widening;
};

TEST(ContactGlobals, TaperValuesPerCutterType) {
    // Angle 10 degrees, tip length 20; the torus values are those of the reference cutter
    // (radius 4, corner 1), the others follow from r1 = b cos a + (radius - b), h1 = -b sin a,
    // r2 = r1 + tan a (20 - h1).
    const taper_case cases[] = {
        {"torus", tool_type_torus, 4.0, 1.0, 3.984808, -0.173648, 7.541966, 3.541966},
        {"ball", tool_type_ball, 3.0, 3.0, 2.954423, -0.520945, 6.572819, 3.572819},
        {"flat", tool_type_flat, 2.0, 0.0, 2.0, 0.0, 5.526540, 3.526540},
    };
    for (const taper_case& c : cases) {
        tool_shape s{};
        s.type = c.type;
        s.radius = c.radius;
        s.corner = c.corner;
        s.taper_angle = 10.0;
        s.tip_length = 20.0;
        s.tapered = 1;
        contact_globals_set(&s);
        const contact_globals_rec& g = *contact_globals();
        EXPECT_EQ(g.tapered, 1) << c.name;
        EXPECT_EQ(g.taper_angle, 10.0) << c.name;
        EXPECT_EQ(g.tip_length, 20.0) << c.name;
        EXPECT_NEAR(g.taper_r1, c.r1, 5e-7) << c.name;
        EXPECT_NEAR(g.taper_h1, c.h1, 5e-7) << c.name;
        EXPECT_NEAR(g.taper_r2, c.r2, 5e-7) << c.name;
        EXPECT_EQ(g.taper_h2, 20.0) << c.name;
        EXPECT_NEAR(g.taper_widening, c.widening, 5e-7) << c.name;
    }
    contact_globals_set(nullptr);  // no shape: the record stays
    EXPECT_EQ(contact_globals()->tip_length, 20.0);
}

}  // namespace
}  // namespace tarnwick
