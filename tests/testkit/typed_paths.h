// Paths whose point types are spelled out as text, for the holder zone work: '.' plain,
// 'M' marked, 'B' break, 'D' deleted; the points lie along x, spaced 1, at height z.
#pragma once

#include <cstdint>
#include <string>

#include "contact/holder_check.h"
#include "geom/plist.h"

namespace testkit {

inline tarnwick::plist_owner typed_path(const std::string& types, double z = 0.0) {
    using namespace tarnwick;
    plist_owner p{plist_new(static_cast<std::int32_t>(types.size()), 0)};
    for (std::size_t i = 0; i < types.size(); ++i) {
        const vec3 pt{static_cast<double>(i), 0.0, z};
        const pt_type t = types[i] == 'M' ? holder_marked
                          : types[i] == 'B' ? pt_type::break_point
                          : types[i] == 'D' ? pt_type::deleted
                                            : pt_type::regular;
        (void)plist_append(p.get(), static_cast<double>(i), &pt, pt_kind(t, 0), nullptr, 0);
        // A break loses its source kind only; set the type again for the others.
        plist_set_type(p.get(), static_cast<int>(i), t);
    }
    return p;
}

inline std::string types_of(const tarnwick::point_list* p) {
    using namespace tarnwick;
    std::string s;
    for (int i = 0; i < p->count; ++i) {
        const pt_type t = plist_type(p, i);
        s += t == holder_marked ? 'M' : t == pt_type::break_point ? 'B' : t == pt_type::deleted ? 'D' : '.';
    }
    return s;
}

}  // namespace testkit
