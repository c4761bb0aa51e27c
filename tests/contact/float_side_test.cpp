// The float sides that the walks test the cell index's float boxes with: for every float f,
// comparing f with the side decides as comparing double(f) with the double. Checked over doubles
// that are floats, lie between two floats, lie beyond the float range, are subnormal, infinite or
// no number, against the floats around each of them and the extremes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "contact/tool_contact.h"

namespace tarnwick {
namespace {

constexpr double side_dinf = std::numeric_limits<double>::infinity();
constexpr float side_finf = std::numeric_limits<float>::infinity();
constexpr float side_fmax = std::numeric_limits<float>::max();

std::vector<double> float_side_values() {
    std::vector<double> v{0.0,
                          -0.0,
                          1.0,
                          1.0 / 3.0,
                          -1.0 / 3.0,
                          652318.25,
                          652318.25 + 1e-9,
                          -5718042.5 - 1e-9,
                          0.0031 + 1e-12,
                          static_cast<double>(side_fmax),
                          static_cast<double>(side_fmax) * (1.0 + 1e-12),
                          -static_cast<double>(side_fmax) * (1.0 + 1e-12),
                          1e300,
                          -1e300,
                          side_dinf,
                          -side_dinf,
                          std::numeric_limits<double>::quiet_NaN(),
                          static_cast<double>(std::numeric_limits<float>::denorm_min()) * 0.5,
                          -static_cast<double>(std::numeric_limits<float>::denorm_min()) * 1.5,
                          1e-50};
    // Halfway between two floats, where rounding to the nearest float ties.
    const float a = 1234.5f;
    v.push_back(0.5 * (static_cast<double>(a) + static_cast<double>(std::nextafter(a, side_finf))));
    v.push_back(-0.5 * (static_cast<double>(a) + static_cast<double>(std::nextafter(a, side_finf))));
    return v;
}

std::vector<float> float_side_neighbours(double v) {
    std::vector<float> f{0.0f, -0.0f, side_finf, -side_finf, side_fmax, -side_fmax, std::numeric_limits<float>::quiet_NaN()};
    if (std::isfinite(v) && std::fabs(v) <= static_cast<double>(side_fmax)) {
        float c = static_cast<float>(v);
        for (int k = 0; k < 3; ++k) c = std::nextafter(c, -side_finf);
        for (int k = 0; k < 7; ++k, c = std::nextafter(c, side_finf)) f.push_back(c);
    }
    return f;
}

TEST(ContactFloatSide, DecidesAsTheDoubleForEveryFloat) {
    for (const double v : float_side_values()) {
        const float below = contact_float_not_below(v);
        const float above = contact_float_not_above(v);
        for (const float f : float_side_neighbours(v)) {
            const double d = static_cast<double>(f);
            EXPECT_EQ(f >= below, d >= v) << f << " vs " << v;
            EXPECT_EQ(f < below, d < v) << f << " vs " << v;
            EXPECT_EQ(f <= above, d <= v) << f << " vs " << v;
            EXPECT_EQ(f > above, d > v) << f << " vs " << v;
        }
    }
}

}  // namespace
}  // namespace tarnwick
