// Chain ordering of level contours (mode 8): each contour, level by level from the top, starts
// a chain unless an earlier chain took it; a chain takes the contours of the lower levels whose
// first point with a model contact lies inside its first contour. Levels with bosses get a
// frame round everything, so that the bosses below them have a contour to hang from. The
// chains then go out one after another, highest first and nearest to the last one, preferring
// chains that cross none of the contours already out. The frames leave the list at the end.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "cycle/base/error.h"
#include "zlevel/finish/zorder.h"

namespace tarnwick {
namespace {

bool is_frame(const zPath& zp) { return (zp.flags & zpath_flag_chain_frame) != 0; }

bool same_level(double a, double b) { return std::fabs(a - b) < zorder_height_tol; }

double dist_sq(pt2 a, pt2 b) {
    const double dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

pt2 min_corner(const zPath& zp) { return {zp.min_x, zp.min_y}; }

// The first point with a model contact; false when the contour has free points only.
bool first_contact_point(const zPath& zp, pt2* p) {
    for (int i = 0; i < zp.count; ++i) {
        if (zp.contact_ref[i] != zpath_ref_free) {
            *p = {zp.pts[2 * i], zp.pts[2 * i + 1]};
            return true;
        }
    }
    return false;
}

void remove_frames(zpath_list* list) {
    for (int i = list->count; i-- > 0;)
        if (is_frame(list->items[i])) (void)zpath_list_remove(list, i);
}

// Orientation of c against the line a-b: 1 left, -1 right, 0 on it.
int side(pt2 a, pt2 b, pt2 c) {
    const double d = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
    return d > 0.0 ? 1 : (d < 0.0 ? -1 : 0);
}

// Two closed contours cross when an edge of one properly crosses an edge of the other in xy.
bool contours_cross(const zPath& a, const zPath& b) {
    if (a.count < 2 || b.count < 2 || a.max_x < b.min_x || b.max_x < a.min_x || a.max_y < b.min_y ||
        b.max_y < a.min_y)
        return false;
    const auto pt = [](const zPath& z, int i) { return pt2{z.pts[2 * i], z.pts[2 * i + 1]}; };
    for (int i = 0; i < a.count; ++i) {
        const pt2 p = pt(a, i), q = pt(a, (i + 1) % a.count);
        for (int k = 0; k < b.count; ++k) {
            const pt2 r = pt(b, k), s = pt(b, (k + 1) % b.count);
            if (side(p, q, r) * side(p, q, s) < 0 && side(r, s, p) * side(r, s, q) < 0) return true;
        }
    }
    return false;
}

struct zorder_chain {
    std::vector<int> members;  // indices into the list, in list order
    bool out = false;
};

int order_chains(zpath_list* list, pt2 start, int max_chains) {
    // Levels with a boss get a frame round the box of all contours.
    double x0 = list->items[0].min_x, y0 = list->items[0].min_y;
    double x1 = list->items[0].max_x, y1 = list->items[0].max_y;
    for (int i = 1; i < list->count; ++i) {
        x0 = std::min(x0, list->items[i].min_x);
        y0 = std::min(y0, list->items[i].min_y);
        x1 = std::max(x1, list->items[i].max_x);
        y1 = std::max(y1, list->items[i].max_y);
    }
    std::vector<double> frame_levels;
    for (int i = 0; i < list->count; ++i) {
        const zPath& zp = list->items[i];
        if (zp.material_inside == 0) continue;
        if (frame_levels.empty() || !same_level(frame_levels.back(), zp.z)) frame_levels.push_back(zp.z);
    }
    for (double z : frame_levels) {
        zpath_owner frame{zpath_frame_new(x0 - zorder_frame_margin, y0 - zorder_frame_margin,
                                          x1 + zorder_frame_margin, y1 + zorder_frame_margin, z)};
        if (frame == nullptr || zpath_list_append_copy(list, frame.get()) != 1) return -1;
    }
    // Every level by depth, frames first; the order of equals stays.
    std::stable_sort(list->items, list->items + list->count, [](const zPath& a, const zPath& b) {
        if (!same_level(a.z, b.z)) return a.z > b.z;
        return a.depth < b.depth;
    });

    const int n = list->count;
    std::vector<int> chain_of(static_cast<std::size_t>(n), -1);
    std::vector<zorder_chain> chains;
    for (int i = 0; i < n; ++i) {
        if (chain_of[static_cast<std::size_t>(i)] >= 0) continue;
        if (static_cast<int>(chains.size()) >= max_chains) return zorder_err_chains;
        const int c = static_cast<int>(chains.size());
        chains.emplace_back();
        chains.back().members.push_back(i);
        chain_of[static_cast<std::size_t>(i)] = c;
        const zPath& head = list->items[i];
        for (int j = i + 1; j < n; ++j) {
            const zPath& zp = list->items[j];
            pt2 p{};
            if (chain_of[static_cast<std::size_t>(j)] >= 0 || same_level(zp.z, head.z) || is_frame(zp) ||
                !first_contact_point(zp, &p) || zpath_contains_point(p, &head) == 0)
                continue;
            chain_of[static_cast<std::size_t>(j)] = c;
            chains.back().members.push_back(j);
        }
    }

    // Chains out: highest top first, then nearest to the last contour out; chains crossing a
    // contour already out wait while another one does not.
    std::vector<int> emitted;
    std::vector<zPath> order;
    order.reserve(static_cast<std::size_t>(n));
    pt2 pos = start;
    int number = 0;
    for (std::size_t round = 0; round < chains.size(); ++round) {
        const auto crosses = [&](const zorder_chain& ch) {
            for (int m : ch.members)
                for (int e : emitted)
                    if (contours_cross(list->items[m], list->items[e])) return true;
            return false;
        };
        int best = -1;
        for (int pass = 0; pass < 2 && best < 0; ++pass) {
            for (std::size_t c = 0; c < chains.size(); ++c) {
                const zorder_chain& ch = chains[c];
                if (ch.out || (pass == 0 && crosses(ch))) continue;
                if (best < 0) {
                    best = static_cast<int>(c);
                    continue;
                }
                const zPath& a = list->items[ch.members.front()];
                const zPath& b = list->items[chains[static_cast<std::size_t>(best)].members.front()];
                if (!same_level(a.z, b.z)) {
                    if (a.z > b.z) best = static_cast<int>(c);
                } else if (dist_sq(min_corner(a), pos) < dist_sq(min_corner(b), pos)) {
                    best = static_cast<int>(c);
                }
            }
        }
        zorder_chain& ch = chains[static_cast<std::size_t>(best)];
        ch.out = true;
        bool numbered = false;
        for (int m : ch.members) {
            emitted.push_back(m);
            zPath zp = list->items[m];
            if (!is_frame(zp)) {
                zp.entry_index = number;
                numbered = true;
            }
            order.push_back(zp);
        }
        pos = min_corner(list->items[ch.members.back()]);
        if (numbered) ++number;
    }
    std::copy(order.begin(), order.end(), list->items);
    return 1;
}

}  // namespace

zPath* zpath_frame_new(double x0, double y0, double x1, double y1, double z) {
    zpath_owner zp{zpath_new(4)};
    if (zp == nullptr) return nullptr;
    const float none[3] = {0.0f, 0.0f, 0.0f};
    const double xs[4] = {x0, x1, x1, x0};
    const double ys[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; ++i) {
        if (zpath_add_point(zp.get(), static_cast<float>(xs[i]), static_cast<float>(ys[i]), none,
                            zpath_ref_free, 0) != 1)
            return nullptr;
    }
    zp->z = z;
    zp->closed = 1;
    zp->depth = -1;
    zp->flags = zpath_flag_frame | zpath_flag_chain_frame;
    return zp.release();
}

int zpath_order_chains(zpath_list* list, pt2 start, int max_chains) {
    if (list == nullptr || list->count <= 0) return 0;
    pt2 p{};
    for (int i = 0; i < list->count; ++i)
        if (!first_contact_point(list->items[i], &p)) return zorder_err_free_only;
    (void)zpath_list_depths(list);  // always 1
    int res = 0;
    try {
        res = order_chains(list, start, max_chains);
    } catch (const std::bad_alloc&) {
        res = -1;
    }
    if (res < 0) {
        remove_frames(list);
        std::stable_sort(list->items, list->items + list->count,
                         [](const zPath& a, const zPath& b) { return a.z > b.z; });
        if (res == -1) error_report(-1, zpath_source, __LINE__);
        return res;
    }
    remove_frames(list);
    return res;
}

}  // namespace tarnwick
