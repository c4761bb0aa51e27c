// Tool, holder and head profiles and the KVX contour reader under them. A profile is two
// parallel arrays (segments and types) with a running box; the sections of holder_geom are
// short fixed chains, the shank and cutter sections are joined in front of a given profile.
#include "models/tool_profile.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <numbers>
#include <string>

#include "curves/chain2_offset.h"
#include "curves/pcurve.h"
#include "cycle/base/capacity.h"
#include "cycle/base/comp_scale.h"
#include "cycle/base/mem.h"
#include "cycle/base/numfmt.h"
#include "geom/mat4.h"
#include "geom/seg2geom.h"
#include "geom/tlist.h"
#include "models/kvx_elem.h"
#include "models/kvx_symbols.h"
#include "platform/platform.h"

namespace tarnwick {
namespace {

// Builds outlines as chains of segments, with x as the radius and y as the height, from holder
// dimensions or from a named contour in a file, and offsets, shifts or measures them. New segments
// go in through tool_profile_add, which drops tiny ones, grows the arrays and widens the box,
// while prepend moves a finished section in front of a chain. For a file, tool_profile_read takes
// the curves of exchange_contour_read and turns one into segments. That reader gathers points
// until a contour closes and then calls contour_to_pcurve, which uses the frame values as they
// stand at that moment.
constexpr double deg_to_rad = std::numbers::pi / 180.0;

// The contour frame: set by the "Cs_o", "Cs_x", "Cs_y" and "Cs_z" values of a contour file and
// kept from one read to the next.
constinit vec3 g_contour_origin{0.0, 0.0, 0.0};
constinit vec3 g_contour_x{1.0, 0.0, 0.0};
constinit vec3 g_contour_y{0.0, 1.0, 0.0};
constinit vec3 g_contour_z{0.0, 0.0, 1.0};
// Derived from the four vectors above. contour_to_pcurve rebuilds it for each contour, so the
// identity set at the start of a read lasts only until the first contour closes.
constinit mat4 g_contour_matrix{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// Leaves the box inside out, with the minimum above the maximum, so that the first point given to
// box_widen sets all four limits.
void box_reset(tool_profile* p) {
    p->xmin = p->ymin = std::numeric_limits<double>::max();
    p->xmax = p->ymax = -std::numeric_limits<double>::max();
}

void box_widen(tool_profile* p, double x, double y) {
    // The four tests stand alone, without else, because the first point after box_reset has to set
    // both the minimum and the maximum.
    if (x < p->xmin) p->xmin = x;
    if (y < p->ymin) p->ymin = y;
    if (x > p->xmax) p->xmax = x;
    if (y > p->ymax) p->ymax = y;
}

// Both arrays to the capacity; false (the profile unchanged in count and capacity) when
// memory runs out.
bool grow_to(tool_profile* p, std::int32_t capacity) {
    if (capacity <= p->capacity) return true;
    // If the second call fails, the segment array may already be longer than before. The capacity
    // then keeps its old value, which both arrays can still hold.
    if (!capacity_realloc(&p->segments, capacity) || !capacity_realloc(&p->types, capacity)) return false;
    p->capacity = capacity;
    return true;
}

// Puts the section's segments and types in front of the profile's; false when the arrays
// cannot grow.
bool prepend(tool_profile* profile, const tool_profile* section) {
    const std::int32_t n = section->count;
    if (n == 0) return true;
    if (profile->count + n > profile->capacity) {
        // Summed in 64 bits so that the limit is tested before narrowing to 32 bits. The extra
        // room lets later additions go in without another reallocation.
        const std::int64_t room = static_cast<std::int64_t>(profile->capacity) + n + tool_profile_join_extra;
        if (room > std::numeric_limits<std::int32_t>::max()) return false;
        if (!grow_to(profile, static_cast<std::int32_t>(room))) return false;
    }
    // The old entries move up before the section is copied in, and memmove is needed because the
    // ranges can overlap. With 3 entries and a section of 2, entries 0 to 2 move to 2 to 4 and the
    // section fills 0 and 1.
    std::memmove(profile->segments + n, profile->segments, sizeof(seg2) * static_cast<std::size_t>(profile->count));
    std::memmove(profile->types + n, profile->types, sizeof(std::int16_t) * static_cast<std::size_t>(profile->count));
    std::memcpy(profile->segments, section->segments, sizeof(seg2) * static_cast<std::size_t>(n));
    std::memcpy(profile->types, section->types, sizeof(std::int16_t) * static_cast<std::size_t>(n));
    profile->count += n;
    return true;
}

// The result may hold fewer than n segments: tool_profile_add reports success for one it drops as
// too short, so equal dimensions shorten the chain and do not fail it.
tool_profile* section_of(const seg2* segments, int n, std::int16_t type) {
    tool_profile_owner p(tool_profile_new(tool_profile_section_capacity));
    if (!p) return nullptr;
    for (int i = 0; i < n; ++i)
        if (tool_profile_add(p.get(), segments[i], type) < 0) return nullptr;
    return p.release();
}

// The value of a "Cs_..." text as a point, or the old value when it does not parse.
void frame_value(const char* text, vec3* target) {
    if (text == nullptr) return;
    // parse_xyz_commas writes terminators into its text, so it works on a copy. The result goes
    // through v, so a text that does not parse leaves the target as it was.
    std::string copy(text);
    vec3 v{};
    if (parse_xyz_commas(copy.data(), &v) == 1) *target = v;
}

bool name_is(const char* a, const char* b) { return a != nullptr && std::strcmp(a, b) == 0; }

// Reads count numbers of part `part` of the axes x, y, z (missing ones stay 0).
void read_part(const kvx_coord_text& c, int part, int axes, double* out) {
    // The texts are indexed by axis first and part second. Callers use part 0 for the start, part
    // 1 for the end and part 2 for the centre, which has only two axes.
    for (int a = 0; a < axes; ++a) {
        out[a] = 0.0;
        (void)num_scan_doubles(c.part[a][part].c_str(), &out[a], 1);
    }
}

// State of one contour file read. points is set only between a "Contour" element and the brace
// that closes it, and there is no destructor, so the reader frees it by hand. surface and depth
// are not reset between contours: a later contour inherits them unless the file gives new values.
struct contour_reader {
    profile_curve* first = nullptr;
    profile_curve* last = nullptr;
    pt3_list* points = nullptr;
    std::string name;
    double surface = 0.0;
    double depth = 0.0;

    void append(profile_curve* c) {
        if (last == nullptr) first = c;
        else last->next = c;
        last = c;
    }
};

}  // namespace

tool_profile* tool_profile_new(std::int32_t capacity) {
    auto* p = capacity_alloc<tool_profile>(1);
    if (p == nullptr) return nullptr;
    const std::int32_t room = capacity < tool_profile_min_capacity ? tool_profile_min_capacity : capacity;
    p->segments = capacity_alloc<seg2>(room);
    p->types = capacity_alloc<std::int16_t>(room);
    // The two allocations are tested together, so tool_profile_free may be handed a record in
    // which one or both arrays are null.
    if (p->segments == nullptr || p->types == nullptr) {
        tool_profile_free(p);
        return nullptr;
    }
    p->capacity = room;
    box_reset(p);
    return p;
}

void tool_profile_free(tool_profile* profile) {
    if (profile == nullptr) return;
    sys_free(profile->segments);
    sys_free(profile->types);
    sys_free(profile);
}

int tool_profile_add(tool_profile* profile, const seg2& s, std::int16_t type) {
    if (profile == nullptr) return -1;
    // Both differences must be tiny, so horizontal and vertical segments are kept. A dropped
    // segment also returns 1 and does not widen the box; callers that need to know whether it was
    // stored must compare count.
    if (std::fabs(s.x1 - s.x2) < tool_profile_tiny && std::fabs(s.y1 - s.y2) < tool_profile_tiny) return 1;
    if (profile->count >= profile->capacity) {
        // A negative result means that the capacity cannot grow further. The profile keeps its
        // segments and -1 is returned.
        const std::int32_t grown = capacity_grow_half(profile->capacity);
        if (grown < 0 || !grow_to(profile, grown)) return -1;
    }
    profile->segments[profile->count] = s;
    profile->types[profile->count] = type;
    ++profile->count;
    box_widen(profile, s.x1, s.y1);
    box_widen(profile, s.x2, s.y2);
    return 1;
}

int tool_profile_offset(tool_profile* profile, double d) {
    if (profile == nullptr || profile->count <= 0) return 0;
    // Read before the arrays are replaced. The offset chain can have another number of segments,
    // so types cannot be carried over one by one and the whole result takes the first one.
    const std::int16_t type = profile->types[0];
    // The chain offset needs room for 2 n + 1 segments; count + 15 alone is too little for
    // chains of more than 14 segments.
    const std::int64_t n = profile->count;
    // With 10 segments the choice is 25 against 21, with 20 it is 35 against 41.
    const std::int64_t room64 = std::max(n + tool_profile_offset_extra, 2 * n + 1);
    if (room64 > std::numeric_limits<std::int32_t>::max()) return -1;
    const auto room = static_cast<std::int32_t>(room64);
    seg2* out = capacity_alloc<seg2>(room);
    auto* types = capacity_alloc<std::int16_t>(room);
    if (out == nullptr || types == nullptr) {
        sys_free(out);
        sys_free(types);
        return -1;
    }
    (void)offset_corner_tol_set(tool_profile_offset_corner_tol);
    // The distance goes in as a magnitude and its sign as the side: 0.5 gives 0.5 with side -1,
    // and -0.5 gives 0.5 with side 1. The corner tolerance is a setting that outlives the call, so
    // it is set again straight afterwards, before the failure return, to a fixed value and not to
    // the one found.
    const int result = chain2_offset(profile->segments, profile->count, std::fabs(d), out, d >= 0.0 ? -1 : 1, room);
    (void)offset_corner_tol_set(tool_profile_corner_tol_after);
    // The new arrays are installed only after this test, so a failed offset leaves the profile as
    // it was.
    if (result <= 0) {
        sys_free(out);
        sys_free(types);
        return -1;
    }
    sys_free(profile->segments);
    sys_free(profile->types);
    profile->segments = out;
    profile->types = types;
    profile->capacity = room;
    profile->count = result;
    // The box starts at the first point of the new chain, since the old limits could lie outside
    // the offset outline and widening alone would keep them.
    profile->xmin = profile->xmax = out[0].x1;
    profile->ymin = profile->ymax = out[0].y1;
    for (int i = 0; i < result; ++i) {
        types[i] = type;
        box_widen(profile, out[i].x1, out[i].y1);
        box_widen(profile, out[i].x2, out[i].y2);
    }
    return 1;
}

void tool_profile_shift_z(tool_profile* profile, double dz) {
    if (profile == nullptr) return;
    for (int i = 0; i < profile->count; ++i) {
        profile->segments[i].y1 += dz;
        profile->segments[i].y2 += dz;
    }
}

double tool_profile_max_angle(const tool_profile* profile) {
    double best = 0.0;
    if (profile == nullptr) return best;
    for (int i = 0; i < profile->count; ++i) {
        const seg2& s = profile->segments[i];
        // Measures the ray from the origin to the segment's end point, not the direction of the
        // segment. An end at (3, 4) has length 5 and gives acos(0.8), about 0.64 radians from the
        // y axis. End points at the origin have no angle and are skipped.
        const double len = std::sqrt(s.x2 * s.x2 + s.y2 * s.y2);
        if (len < tool_profile_tiny) continue;
        const double a = acos_clamped(std::fabs(s.y2) / len);
        if (a > best) best = a;
    }
    return best;
}

tool_profile* tool_profile_section1(const holder_geom& g) {
    // Goes from the axis out to d1/2 at z1, on to d2/2 at z2 and straight up to z3. Diameters of
    // 20 and 30 give radii of 10 and 15.
    const seg2 s[] = {{0.0, g.z1, g.d1 / 2, g.z1}, {g.d1 / 2, g.z1, g.d2 / 2, g.z2}, {g.d2 / 2, g.z2, g.d2 / 2, g.z3}};
    return section_of(s, 3, tool_profile_type_holder);
}

tool_profile* tool_profile_section2(const holder_geom& g) {
    // Starts again from the axis at z3, the height where tool_profile_section1 ends, and carries
    // the head type instead of the holder type.
    const seg2 s[] = {{0.0, g.z3, g.d3 / 2, g.z3},
                      {g.d3 / 2, g.z3, g.dmax / 2, g.z4},
                      {g.dmax / 2, g.z4, g.dmax / 2, g.z5}};
    return section_of(s, 3, tool_profile_type_head);
}

tool_profile* tool_profile_cone(const holder_geom& g, double v) {
    const double a = g.taper_angle * deg_to_rad;
    const double p = -g.radius * std::sin(a);
    const double q = g.radius * std::cos(a);
    const double len = g.tip_length;
    // The line passes through (radius cos a, radius sin a) and rises at angle a from the y axis.
    // The segment starts v along it and ends at height tip_length. With angle 0, radius 5, v 1 and
    // length 20 it runs from (5, 1) to (5, 20).
    const seg2 s{q + v * std::sin(a), v * std::cos(a) - p, q + std::tan(a) * (p + len), len};
    return section_of(&s, 1, tool_profile_type_tool);
}

tool_profile* tool_profile_offset_section(const holder_geom& g, double v) {
    // Both radii shrink by v/2. With radius 5, shaft 12, v 1, tip length 20 and chamfer 3, the
    // chain is (4.5, 1), (4.5, 21), (5.5, 24) and then up to z1. The first of these segments is
    // added only for an untapered tool; otherwise the chain starts at the chamfer.
    const double w = g.radius - v / 2;
    const double sd = g.shaft_diameter - v;
    const double len = g.tip_length;
    const double e = g.chamfer_length;
    tool_profile_owner p(tool_profile_new(tool_profile_section_capacity));
    if (!p) return nullptr;
    // The earlier release has no first segment along the reach.
    if (!earlier_release() && std::fabs(g.taper_angle) < tool_profile_tiny &&
        tool_profile_add(p.get(), seg2{w, v, w, v + len}, tool_profile_type_tool) < 0)
        return nullptr;
    if (tool_profile_add(p.get(), seg2{w, v + len, sd / 2, v + len + e}, tool_profile_type_tool) < 0 ||
        tool_profile_add(p.get(), seg2{sd / 2, v + len + e, sd / 2, g.z1}, tool_profile_type_tool) < 0)
        return nullptr;
    return p.release();
}

tool_profile* tool_profile_of_cutter(tool_profile* profile, const holder_geom& g, double diameter) {
    // A diameter of zero stands for the shaft diameter.
    const double a = std::fabs(diameter) < tool_profile_tiny ? g.shaft_diameter : diameter;
    tool_profile_owner section(tool_profile_new(tool_profile_section_capacity));
    if (!section) return nullptr;
    tool_profile* s = section.get();
    // Holds the end of the chain so far, so a piece left out for zero length leaves no gap. With
    // diameter 10, radius 0, tip length 30, chamfer 5, shaft 16 and z1 60, the points are (0, 0),
    // (5, 0), (5, 30), (8, 35) and (8, 60).
    pt2 last{a / 2, g.radius};
    bool ok = tool_profile_add(s, seg2{0.0, g.radius, a / 2, g.radius}, tool_profile_type_tool) > 0;
    if (ok && std::fabs(g.tip_length) >= tool_profile_tiny) {
        ok = tool_profile_add(s, seg2{last.x, last.y, a / 2, g.tip_length}, tool_profile_type_tool) > 0;
        last = pt2{a / 2, g.tip_length};
    }
    if (ok && std::fabs(g.chamfer_length) >= tool_profile_tiny) {
        const pt2 next{g.shaft_diameter / 2, last.y + g.chamfer_length};
        ok = tool_profile_add(s, seg2{last.x, last.y, next.x, next.y}, tool_profile_type_tool) > 0;
        last = next;
    }
    if (ok) ok = tool_profile_add(s, seg2{last.x, last.y, g.shaft_diameter / 2, g.z1}, tool_profile_type_tool) > 0;
    if (!ok) return nullptr;
    // Without a given profile the caller receives the new section and must free it. Otherwise the
    // section is copied into the given profile, released here, and the same pointer comes back.
    if (profile == nullptr) return section.release();
    if (!prepend(profile, s)) return nullptr;
    // prepend does not touch the box. Two opposite corners of the section's box are enough to take
    // in all its segments.
    box_widen(profile, s->xmin, s->ymin);
    box_widen(profile, s->xmax, s->ymax);
    return profile;
}

tool_profile* tool_profile_add_shank(tool_profile* holder, const holder_geom& g, double diameter, int tapered) {
    const bool has_holder = holder != nullptr && holder->count > 0;
    // The height the shank has to reach: the start of the holder, or z1 when there is no holder or
    // it is empty.
    const double h = has_holder ? holder->segments[0].y1 : g.z1;
    double a = std::fabs(diameter) < tool_profile_tiny ? g.shaft_diameter : diameter;
    // The earlier release neither widens the shank of a tapered tool nor holds the shank
    // below the holder's start height.
    const bool earlier = earlier_release();
    const bool limited = !earlier;
    if (!earlier && tapered != 0) {
        const double t = g.taper_angle * deg_to_rad;
        // Widens the diameter by the growth of the taper over the tip length, corrected for the
        // corner. With corner 0, tip length 10 and 45 degrees it adds 20; with angle 0 it adds
        // nothing.
        a += 2 * (g.corner * std::sin(t) + g.tip_length) * std::tan(t) - 2 * g.corner * (1 - std::cos(t));
    }
    tool_profile_owner section(tool_profile_new(tool_profile_section_capacity));
    if (!section) return nullptr;
    tool_profile* s = section.get();

    // A tip length below zero, beyond the tolerance, means that none is given, and the shank then
    // starts at the radius height. Zero itself counts as a length.
    const double start_y = g.tip_length >= -tool_profile_tiny ? g.tip_length : g.radius;
    seg2 first{a / 2, start_y, g.shaft_diameter / 2, start_y + g.chamfer_length};
    const bool first_empty = std::fabs(first.x1 - first.x2) < tool_profile_tiny &&
                             std::fabs(first.y1 - first.y2) < tool_profile_tiny;
    if (!first_empty && std::fabs(first.y1 - h) >= tool_profile_tiny) {
        seg2 added = first;
        // Only the height is cut and x stays. With h at 30, a chamfer from 28 to 33 ends at 30
        // with the full shaft radius.
        if (limited && added.y2 > h) added.y2 = h;
        if (limited && added.y1 > h) added.y1 = h;
        if (tool_profile_add(s, added, tool_profile_type_holder) < 0) return nullptr;
    }
    // Continues from the end of first even when first was empty and not added, so the straight
    // part still starts at the right height.
    seg2 second{first.x2, first.y2, g.shaft_diameter / 2, g.z1};
    if (limited && second.y2 > h) second.y2 = h;
    if (std::fabs(second.y1 - h) >= tool_profile_tiny &&
        tool_profile_add(s, second, tool_profile_type_holder) < 0)
        return nullptr;

    if (holder == nullptr) return section.release();
    // The section is joined only when it starts lower than the holder. A holder that already
    // reaches down to the section's lowest point comes back unchanged, and the section is
    // released.
    if (s->count == 0 || holder->ymin - tool_profile_tiny < s->ymin) return holder;
    if (holder->count > 0) {
        // Moves the start of the holder's first segment to the end of the shank, so the outline
        // does not return to the axis between them. With a shank ending at (8, 30), a holder
        // segment from (0, 30) to (20, 30) becomes (8, 30) to (20, 30).
        holder->segments[0].x1 = s->segments[s->count - 1].x2;
        holder->segments[0].y1 = s->segments[s->count - 1].y2;
    }
    if (!prepend(holder, s)) return nullptr;
    return holder;
}

tool_profile* tool_profile_read(const char* path, const char* name, double tolerance, double base,
                                std::int16_t type) {
    // The owner holds the whole list, so every return below frees all the curves, including the
    // chosen one. The profile must therefore copy what it needs.
    pcurve_owner list(exchange_contour_read(path, tolerance));
    if (!list || name == nullptr) return nullptr;
    profile_curve* c = list.get();
    while (c != nullptr && std::strcmp(c->name, name) != 0) c = c->next;
    if (c == nullptr || c->count < 1 || c->points == nullptr) return nullptr;
    const int n = c->count;
    for (int i = 0; i < n; ++i) {
        c->points[i].x *= comp_scale;
        c->points[i].y *= comp_scale;
        if (c->heights != nullptr) c->heights[i] *= comp_scale;
    }
    // Taken after scaling, because base is compared with scaled heights, and before the loop,
    // which changes the first point too. A first height of 12 with base 50 adds 38 to all points.
    const double shift = base - c->points[0].y;
    for (int i = 0; i < n; ++i) c->points[i].y += shift;
    (void)pcurve_make_monotone(c);

    // The n points give n - 1 segments, plus at most one to the axis at either end, so n + 2
    // places are enough without growing.
    tool_profile_owner p(tool_profile_new(n + 2));
    if (!p) return nullptr;
    const pt2* pts = c->points;
    // Closes the outline to the axis at the bottom. A contour that already starts on the axis
    // needs no such segment.
    if (std::fabs(pts[0].x) >= tool_profile_tiny &&
        tool_profile_add(p.get(), seg2{0.0, pts[0].y, pts[0].x, pts[0].y}, type) < 0)
        return nullptr;
    for (int i = 0; i + 1 < n; ++i) {
        const seg2 s{std::fabs(pts[i].x), pts[i].y, std::fabs(pts[i + 1].x), pts[i + 1].y};
        if (tool_profile_add(p.get(), s, type) < 0) return nullptr;
    }
    // The same closing at the top, from the last point back to the axis.
    if (std::fabs(pts[n - 1].x) >= tool_profile_tiny &&
        tool_profile_add(p.get(), seg2{pts[n - 1].x, pts[n - 1].y, 0.0, pts[n - 1].y}, type) < 0)
        return nullptr;
    return p.release();
}

int pcurve_make_monotone(profile_curve* curve) {
    if (curve == nullptr || curve->points == nullptr) return 0;
    int changed = 0;
    for (int i = 1; i < curve->count; ++i) {
        pt2& p = curve->points[i];
        // The previous point has already been corrected, so a raise carries forward: x values 5,
        // 8, 6, 7 become 5, 8, 8, 8. The first point is left alone, and the result is 1 when
        // anything was raised.
        const pt2& q = curve->points[i - 1];
        if (p.x < q.x) {
            p.x = q.x;
            changed = 1;
        }
        if (!earlier_release() && p.y < q.y) {  // the earlier release raises only x
            p.y = q.y;
            changed = 1;
        }
    }
    return changed;
}

int contour_add_line(const vec3& start, const vec3& end, pt3_list* list) {
    if (list == nullptr) return 0;
    // The start is stored only in an empty list. Later elements are taken to begin where the last
    // one ended, so lines A to B and B to C give three points, not four.
    if (list->count == 0 && pt3_list_add(list, start) < 0) return 0;
    return pt3_list_add(list, end) < 0 ? 0 : 1;
}

// Adds chords for an arc, with all points at the height z. It returns 1 in every case, also when
// nothing is added, so the result does not tell whether the list grew.
int contour_add_arc(double t, pt2 start, pt2 end, double z, pt2 centre, char orientation, pt3_list* list) {
    if (list == nullptr) return 1;
    const double ux0 = start.x - centre.x, uy0 = start.y - centre.y;
    const double r = std::sqrt(ux0 * ux0 + uy0 * uy0);
    // An arc with a coordinate that is no number would never reach its end: nothing is added.
    if (!std::isfinite(r) || !std::isfinite(end.x) || !std::isfinite(end.y) || !std::isfinite(z)) return 1;
    if (r < contour_arc_min_radius) return 1;
    const double s = orientation == '-' ? -1.0 : 1.0;
    double phi = angle2_sweep(start.x, start.y, centre.x, centre.y, end.x, end.y) + std::numbers::pi;
    // The '-' orientation goes the other way round the circle: a sweep of 90 degrees becomes -270.
    // Below, only the magnitude of phi is used, and s carries the direction.
    if (orientation == '-') phi -= 2 * std::numbers::pi;
    if (!std::isfinite(phi)) return 1;
    // The angle whose chord lies at most t inside the arc. Radius 10 with tolerance 0.1 gives 2
    // acos(0.99), about 0.283 radians, so a quarter turn takes about six chords.
    double step = 2 * acos_clamped((r - t) / r);
    // A tolerance of zero gives a step of zero, with which the loop would not end. The negated
    // test also catches a step that is not a number.
    if (!(step >= contour_arc_min_step)) step = contour_arc_min_step;
    // Unit vector from the centre to the start. The loop turns a point that begins at (r, 0) in
    // the frame of this vector and maps it back when it is added.
    const double ux = ux0 / r, uy = uy0 / r;
    if (list->count == 0) (void)pt3_list_add(list, vec3{start.x, start.y, z});
    // The margin keeps a computed point that falls almost on the end from being added just before
    // the end itself.
    const double limit = std::fabs(phi) - contour_arc_end_margin;
    const double c = std::cos(s * step), sn = std::sin(s * step);
    double x = r, y = 0.0, swept = 0.0;
    for (;;) {
        // The new x waits in nx because the next line still needs the old one.
        const double nx = c * x - sn * y;
        y = sn * x + c * y;
        x = nx;
        swept += step;
        // The last point is the given end, not the computed one, so rounding from the repeated
        // turns does not reach the next element.
        if (swept > limit) {
            (void)pt3_list_add(list, vec3{end.x, end.y, z});
            break;
        }
        (void)pt3_list_add(list, vec3{centre.x + x * ux - y * uy, centre.y + x * uy + y * ux, z});
    }
    return 1;
}

profile_curve* contour_to_pcurve(double surface, double depth, const pt3_list* points) {
    if (points == nullptr || points->count < 1) return nullptr;
    mat4 axes{}, shift{};
    (void)mat4_from_axes(&g_contour_x, &g_contour_y, &g_contour_z, &axes);
    (void)mat4_translation(&g_contour_origin, &shift);
    (void)mat4_mul(&axes, &shift, &g_contour_matrix);
    const int n = points->count;
    auto* pts = capacity_alloc<pt2>(n);
    auto* heights = capacity_alloc<double>(n);
    if (pts == nullptr || heights == nullptr) {
        sys_free(pts);
        sys_free(heights);
        return nullptr;
    }
    for (int i = 0; i < n; ++i) {
        vec3 p{};
        (void)mat4_apply(&points->items[i], &g_contour_matrix, &p);
        pts[i] = pt2{p.x, p.y};
        heights[i] = p.z;
    }
    // When no curve is made, both arrays still belong to this function and are freed here. After
    // success they go with the curve.
    profile_curve* c = pcurve_new(pts, n, 'p');
    if (c == nullptr) {
        sys_free(pts);
        sys_free(heights);
        return nullptr;
    }
    c->owns_points = 1;
    sys_free(c->heights);
    c->heights = heights;
    // The two fit values of a contour: its surface and its bottom.
    c->offset_start = surface;
    // The bottom is the surface less the depth: surface 10 and depth 4 give 6.
    c->offset_end = surface - depth;
    return c;
}

// Cuts the text at its first two commas, so it must be writable and is changed even when the
// second comma is missing. out is written only after both are found; with fewer the result is -1.
int parse_xyz_commas(char* text, vec3* out) {
    if (text == nullptr || out == nullptr) return -1;
    char* first = std::strchr(text, ',');
    if (first == nullptr) return -1;
    *first = '\0';
    char* second = std::strchr(first + 1, ',');
    if (second == nullptr) return -1;
    *second = '\0';
    out->x = num_atof(text);
    out->y = num_atof(first + 1);
    out->z = num_atof(second + 1);
    return 1;
}

// Returns the contours in file order as a list that the caller frees, or null when the file cannot
// be opened, holds no finished contour, or the symbols or a point list cannot be created. Other
// problems inside the file end the read early and keep the contours finished so far.
profile_curve* exchange_contour_read(const char* path, double tolerance) {
    (void)mat4_identity(&g_contour_matrix);
    kvx_header header{};
    std::FILE* f = kvx_file_open(path, &header);
    if (f == nullptr) {
        kvx_header_clear(&header);
        return nullptr;
    }
    kvx_symbols_owner symbols(kvx_symbols_new());
    contour_reader r;
    bool failed = symbols == nullptr;
    kvx_elem e{};
    kvx_elem_clear(&e);
    try {
        while (!failed && kvx_read_elem(f, &e) == 1) {
            if (e.kind == 'o' && name_is(e.name, "Contour")) {
                (void)pt3_list_free(r.points);
                // The line above drops the points of a contour that was not closed before this one
                // began. Failing to get a new list sets failed, which discards the earlier
                // contours as well.
                r.points = pt3_list_new(contour_points_capacity);
                if (r.points == nullptr) {
                    failed = true;
                    break;
                }
                r.name = e.index != nullptr ? e.index : "";
            } else if (e.kind == 'o' && (name_is(e.name, "L") || name_is(e.name, "A"))) {
                kvx_coord_text coords;
                kvx_coord_clear(&coords, nullptr, nullptr, nullptr);
                if (kvx_coord_parse(&coords, &e) < 0) break;
                double s[3], t[3];
                read_part(coords, 0, 3, s);
                read_part(coords, 1, 3, t);
                if (r.points == nullptr) continue;  // an element outside any contour
                if (name_is(e.name, "L")) {
                    (void)contour_add_line(vec3{s[0], s[1], s[2]}, vec3{t[0], t[1], t[2]}, r.points);
                } else {
                    double c[2];
                    read_part(coords, 2, 2, c);
                    // A missing orientation counts as '+', and contour_add_arc treats anything
                    // other than '-' the same way.
                    const char o = coords.o.empty() ? '+' : coords.o[0];
                    (void)contour_add_arc(tolerance, pt2{s[0], s[1]}, pt2{t[0], t[1]}, t[2], pt2{c[0], c[1]}, o,
                                          r.points);
                }
            } else if (e.kind == 'v' && e.name != nullptr) {
                (void)kvx_symbol_set(symbols.get(), e.name, e.index);
                // These values take effect when a contour closes, so they may stand before its
                // elements or among them.
                if (name_is(e.name, "surface")) r.surface = num_atof(e.index);
                else if (name_is(e.name, "depth")) r.depth = num_atof(e.index);
                else if (name_is(e.name, "Cs_o")) frame_value(e.index, &g_contour_origin);
                else if (name_is(e.name, "Cs_x")) frame_value(e.index, &g_contour_x);
                else if (name_is(e.name, "Cs_y")) frame_value(e.index, &g_contour_y);
                else if (name_is(e.name, "Cs_z")) frame_value(e.index, &g_contour_z);
            } else if (e.kind == '{') {
                (void)kvx_scope_push(symbols.get());
            } else if (e.kind == '}') {
                (void)kvx_scope_pop(symbols.get());
                // The first closing brace after a "Contour" element finishes it; later braces only
                // leave a scope. A contour without points yields no curve, and that ends the read.
                if (r.points != nullptr) {
                    profile_curve* c = contour_to_pcurve(r.surface, r.depth, r.points);
                    (void)pt3_list_free(r.points);
                    // Cleared so that the release after the loop does not free the same list
                    // again.
                    r.points = nullptr;
                    if (c == nullptr) break;
                    (void)str_copy_bounded(c->name, sizeof c->name, r.name.c_str());
                    r.append(c);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        // The coordinate texts ran out of memory: the contours read so far stand.
    }
    // Reached from every way out of the loop, including the caught exception, so the element, an
    // unfinished contour's points, the header and the file are released in one place.
    kvx_elem_clear(&e);
    (void)pt3_list_free(r.points);
    kvx_header_clear(&header);
    kvx_file_close(f);
    if (failed) {
        pcurve_free_list(r.first);
        return nullptr;
    }
    return r.first;
}

}  // namespace tarnwick
