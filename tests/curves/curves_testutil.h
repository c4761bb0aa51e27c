// Helpers shared by the curve tests: chains from point lists, chain properties (closure,
// bounding box, clearance from a source chain), shapes used by several tests, an owner for
// profile curves and a sink for the lines and messages sent through the current output cycle.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "curves/pcurve.h"
#include "cycle/base/cycle.h"
#include "cycle/base/nc_state.h"
#include "geom/geom_testutil.h"
#include "geom/seg2geom.h"
#include "geom/types.h"

namespace tarnwick::testutil {

inline std::vector<seg2> chain_of(const std::vector<pt2>& pts) {
    std::vector<seg2> out;
    for (std::size_t i = 1; i < pts.size(); ++i) out.push_back(seg2{pts[i - 1].x, pts[i - 1].y, pts[i].x, pts[i].y});
    return out;
}

inline std::vector<pt2> square(double x0, double y0, double side) {
    return {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}, {x0, y0}};
}

// Two 10 x 10 boxes joined by a neck 2 wide and 10 long, counter-clockwise, closed.
inline std::vector<pt2> dumbbell() {
    return {{0, 0},   {10, 0}, {10, 4}, {20, 4},  {20, 0}, {30, 0}, {30, 10},
            {20, 10}, {20, 6}, {10, 6}, {10, 10}, {0, 10}, {0, 0}};
}

inline bool chain_closed(const seg2* s, int n, double tol = 1e-5) {
    return n > 0 && std::fabs(s[0].x1 - s[n - 1].x2) < tol && std::fabs(s[0].y1 - s[n - 1].y2) < tol;
}

inline bool chain_connected(const seg2* s, int n, double tol = 1e-5) {
    for (int i = 1; i < n; ++i) {
        if (std::fabs(s[i - 1].x2 - s[i].x1) >= tol || std::fabs(s[i - 1].y2 - s[i].y1) >= tol) return false;
    }
    return true;
}

struct box2 {
    double xmin, ymin, xmax, ymax;
};

inline box2 chain_box(const seg2* s, int n) {
    box2 b{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
           -std::numeric_limits<double>::max()};
    for (int i = 0; i < n; ++i) {
        b.xmin = std::min({b.xmin, s[i].x1, s[i].x2});
        b.ymin = std::min({b.ymin, s[i].y1, s[i].y2});
        b.xmax = std::max({b.xmax, s[i].x1, s[i].x2});
        b.ymax = std::max({b.ymax, s[i].y1, s[i].y2});
    }
    return b;
}

// Smallest distance of any end point of the result to the source chain.
inline double min_clearance(const std::vector<seg2>& source, const seg2* result, int n) {
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i < n; ++i) {
        for (const pt2& p : {pt2{result[i].x1, result[i].y1}, pt2{result[i].x2, result[i].y2}}) {
            int index = 0;
            best = std::min(best, segs2_nearest(&p, source.data(), static_cast<int>(source.size()), &index));
        }
    }
    return best;
}

// The current output cycle while it lives: channel 0 (messages) and the exchange-form text
// channel 32 collect their texts into lines.
struct text_sink {
    cycle_class c{};
    std::vector<std::string> lines;
    inline static text_sink* current = nullptr;

    text_sink() {
        current = this;
        (void)cycle_channel_register(&c, 0, record, record, 1);
        (void)cycle_channel_register(&c, 32, record, record, 1);
        nc_set_context(&c);
    }
    ~text_sink() {
        nc_set_context(nullptr);
        cycle_channels_free(&c);
        current = nullptr;
    }
    text_sink(const text_sink&) = delete;
    text_sink& operator=(const text_sink&) = delete;
    static int record(cycle_class*, output_record* r) {
        current->lines.emplace_back(r->type == 4101 ? r->single.text : r->pair.text);
        return 1;
    }
    [[nodiscard]] bool has(const std::string& line) const {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

inline double seg_len(const seg2& s) { return std::hypot(s.x2 - s.x1, s.y2 - s.y1); }

}  // namespace tarnwick::testutil
