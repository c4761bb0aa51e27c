// Whether a closed segment meets a closed axis-parallel box, decided exactly from the regions of
// its ends and the signs of cross products at the box corners, without computing an
// intersection point. The sweep restricts itself to edges meeting a clip box with it, and the
// overlay tests whether two operands' boundaries can meet.
#pragma once

#include <cstdint>

namespace tarnwick {

// Region codes of a point against a box (minimum x, minimum y, maximum x, maximum y).
inline constexpr std::uint32_t box_region_left = 1;
inline constexpr std::uint32_t box_region_right = 16;
inline constexpr std::uint32_t box_region_below = 256;
inline constexpr std::uint32_t box_region_above = 4096;

// Relation codes: side bits where the segment enters (1 left, 2 right, 4 bottom, 8 top) and
// leaves (the same shifted by 4), both bits of a group for a corner; 256 both ends in the box.
inline constexpr std::uint32_t box_side_left = 1;
inline constexpr std::uint32_t box_side_right = 2;
inline constexpr std::uint32_t box_side_bottom = 4;
inline constexpr std::uint32_t box_side_top = 8;
inline constexpr std::uint32_t box_both_inside = 256;
// A segment that touches the box only at one corner.
inline constexpr std::uint32_t box_touch_left_bottom = 85;
inline constexpr std::uint32_t box_touch_right_bottom = 102;
inline constexpr std::uint32_t box_touch_left_top = 153;
inline constexpr std::uint32_t box_touch_right_top = 170;

// 0 inside or on the boundary, else the sum of the region bits of the sides it lies beyond.
[[nodiscard]] std::uint32_t box_region_code(const double box[4], const double* point);
// 0 when the segment pq does not meet the box, else a relation code.
[[nodiscard]] std::uint32_t segment_box_relation(const double box[4], const double* p,
                                                 const double* q);
// Whether the segment pq meets the box: segment_box_relation != 0, without working out the
// relation where an end lies in the box or both lie beyond one side.
[[nodiscard]] bool segment_meets_box(const double box[4], const double* p, const double* q);

}  // namespace tarnwick
