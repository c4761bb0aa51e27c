// An independent answer for the torus cutter on a sloping line: the ring plane's height found
// by sweeping the ring circle, without the slope search the contact code uses.
#pragma once

#include <cmath>

namespace testkit {

// The cutter's axis at (x0, delta) over the line z = k x, y = 0 (k >= 0); ring radius R',
// tube radius r. A point of the ring circle (at the ring height h) with horizontal offset py
// from the line's vertical plane carries the tube onto the line when
// h = k px + sqrt((r^2 - py^2) (1 + k^2)); the ring plane rests at the largest such h over
// the circle (over the closing disc the largest px wins, so the circle suffices). A dense
// sweep and a golden-section polish find it. With R' = 0 it is the ball's centre.
inline double torus_ring_height_over_line(double k, double x0, double delta, double ring,
                                          double tube) {
    const auto h = [&](double phi) {
        const double px = x0 + ring * std::cos(phi), py = delta + ring * std::sin(phi);
        const double e = tube * tube - py * py;
        return e < 0.0 ? -1e300 : k * px + std::sqrt(e * (1.0 + k * k));
    };
    constexpr double two_pi = 6.283185307179586;
    constexpr int sweep = 20000;
    int best = 0;
    for (int i = 1; i < sweep; ++i)
        if (h(two_pi * i / sweep) > h(two_pi * best / sweep)) best = i;
    double a = two_pi * (best - 1) / sweep, b = two_pi * (best + 1) / sweep;
    const double g = 0.5 * (std::sqrt(5.0) - 1.0);
    for (int i = 0; i < 200 && b - a > 1e-15; ++i) {
        const double c = b - g * (b - a), d = a + g * (b - a);
        if (h(c) >= h(d)) b = d;
        else a = c;
    }
    return h(0.5 * (a + b));
}

}  // namespace testkit
