// An exact drop of a whole vertical tool onto a triangle model, written apart from the module's
// contact code so that it can judge the module's tool paths. The tool is a cutter of radius R
// with a corner radius r (ball: r == R, flat: r == 0, torus: 0 < r < R) and a vertical shank of
// radius R going up for ever. Lowered from above at (x, y), the tool's body over a model point at
// horizontal distance d <= R is lowest at the cutter profile, so the tip height at which the tool
// first touches is the largest p.z - profile(d) over the model points within R, where
//   profile(d) = 0 for d <= R - r, else r - sqrt(r^2 - (d - (R - r))^2).
// The shank never decides a drop from above; it makes a position below that height a gouge even
// where the cutter itself is clear (under an overhang).
//
// Each triangle gives its facet, edge and vertex candidates in closed form, except the torus
// against an edge, whose height along the edge is concave and is maximised by bisection of its
// slope down to the last bit. A bounding-box tree over the triangles' plan boxes with their top
// heights skips every triangle that cannot beat the best height so far. Nothing is decided by an
// absolute length: where rounding puts a contact just outside its facet, the facet's edge gives
// the same height.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace tarnwick::verify {

using vec3 = std::array<double, 3>;
using triangle = std::array<vec3, 3>;

// Ball: corner == radius; flat: corner == 0; torus: 0 < corner < radius.
struct oracle_tool {
    double radius = 0.0;
    double corner = 0.0;
};

// A radius that is finite and positive and a corner radius in [0, radius].
[[nodiscard]] bool oracle_tool_valid(const oracle_tool& tool);

// Height of the cutter's surface above its tip at horizontal distance d from the axis (d clamped
// to [0, radius]).
[[nodiscard]] double oracle_profile(const oracle_tool& tool, double d);

enum class drop_kind : std::uint8_t { none = 0, facet = 1, edge = 2, vertex = 3 };

struct drop_contact {
    double z;       // tip height; -inf over nothing
    vec3 point;     // the model point the tool touches
    drop_kind kind;
};

class tool_drop_oracle {
public:
    // Copies the triangles; those with a non-finite coordinate are left out (skipped()).
    tool_drop_oracle(std::span<const triangle> tris, const oracle_tool& tool);

    // False when the tool is not valid (every drop is then NaN).
    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] const oracle_tool& tool() const { return tool_; }
    [[nodiscard]] std::size_t size() const { return tris_.size(); }
    [[nodiscard]] std::size_t skipped() const { return skipped_; }
    // Box of the kept triangles (lo > hi when there is none).
    [[nodiscard]] const vec3& box_lo() const { return lo_; }
    [[nodiscard]] const vec3& box_hi() const { return hi_; }

    // Tip height of the tool dropped at (x, y); -inf where no model point lies within the radius.
    [[nodiscard]] double drop(double x, double y) const;
    // The same with the touching point and the kind of feature it lies on.
    [[nodiscard]] drop_contact drop_at(double x, double y) const { return drop_at(x, y, tool_); }
    // The same for another tool (NaN height when that tool is not valid): the tree does not
    // depend on the tool.
    [[nodiscard]] drop_contact drop_at(double x, double y, const oracle_tool& tool) const;

private:
    struct node {
        double lo[2];
        double hi[2];
        double ztop;
        std::uint32_t first;  // leaf: first index into order_; inner: left child
        std::uint32_t right;  // inner: right child
        std::uint32_t count;  // leaf: triangle count; inner: 0
    };

    std::uint32_t build(std::uint32_t first, std::uint32_t count);
    static void triangle_drop(const triangle& t, const oracle_tool& tool, double x, double y, drop_contact* best);

    oracle_tool tool_;
    bool ok_ = false;
    std::size_t skipped_ = 0;
    vec3 lo_{}, hi_{};
    std::vector<triangle> tris_;
    std::vector<std::uint32_t> order_;
    std::vector<node> nodes_;
    std::vector<std::array<double, 2>> centres_;  // plan centres (times 3) while the tree is built
};

}  // namespace tarnwick::verify
