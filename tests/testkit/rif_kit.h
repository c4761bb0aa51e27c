// Rest-information files for the reader tests: a ball tool's header, scan lines written through
// the module's line writer, and a pair of positions whose ball contacts turn by a given angle.
// Header only: the test program links the rest machining library through its own subsystem.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "geom/model.h"
#include "rest/setup/rif.h"

namespace testkit {

struct rif_line_pts {
    std::vector<tarnwick::vec3> centres, contacts;
};

inline tarnwick::rif_header rif_ball_header(double r) {
    tarnwick::rif_header h{};
    h.tool_type = tarnwick::tool_type_ball;
    h.radius = r;
    h.corner = r;
    h.radius2 = r;
    h.top_z = 50.0;
    h.bottom_z = -50.0;
    h.nc_frame[1] = h.tool_frame[1] = tarnwick::vec3{1, 0, 0};
    return h;
}

// Writes the lines; returns the counts written.
inline std::vector<std::int32_t> rif_write_file(const char* path, tarnwick::rif_header h,
                                                const std::vector<rif_line_pts>& lines) {
    std::FILE* f = std::fopen(path, "wb");
    EXPECT_NE(f, nullptr);
    if (f == nullptr) return {};
    EXPECT_EQ(tarnwick::rif_write_header(f, &h), 0);
    std::vector<std::int32_t> counts;
    for (const rif_line_pts& l : lines) {
        std::int32_t n = static_cast<std::int32_t>(l.centres.size());
        std::vector<std::int32_t> marks(l.centres.size(), 1);
        EXPECT_EQ(tarnwick::rif_write_line(f, &n, l.centres.data(), l.contacts.data(),
                                           marks.data()),
                  0);
        counts.push_back(n);
    }
    std::fclose(f);
    return counts;
}

// Two positions 3 apart along x whose ball contacts turn by the angle around the lowest point.
inline rif_line_pts rif_turning_pair(double r, double turn_deg, double y) {
    constexpr double deg = 3.14159265358979323846 / 180.0;
    const double a1 = (-90.0 - turn_deg / 2.0) * deg;
    const double a2 = (-90.0 + turn_deg / 2.0) * deg;
    rif_line_pts l;
    l.centres = {tarnwick::vec3{0, y, 0}, tarnwick::vec3{3, y, 0}};
    l.contacts = {tarnwick::vec3{r * std::cos(a1), y, r * std::sin(a1)},
                  tarnwick::vec3{3 + r * std::cos(a2), y, r * std::sin(a2)}};
    return l;
}

}  // namespace testkit
