// Ordering of bi-contact curve lists.
#include "rest/curve_network.h"

#include <vector>

#include "cycle/base/capacity.h"
#include "geom/segopt.h"
#include "rest/bicontact.h"
#include "rest/rest_vec.h"

namespace tarnwick {

// Relinking starts only after every check has passed, so each -1 return leaves the next pointers
// and the list head as they were.
int curve_list_order(bicontact_curve** list, const vec3* start) {
    if (list == nullptr || *list == nullptr) return -1;
    seg_order_owner w{seg_order_new()};
    if (!w || seg_order_set_start(w.get(), start->x, start->y, start->z) <= 0) return -1;
    // Curves without points have no ends to offer the optimiser; they are collected here and
    // appended later in their old order.
    std::vector<bicontact_curve*> empty;
    std::size_t with_points = 0;
    for (bicontact_curve* c = *list; c != nullptr; c = c->next) {
        if (c->count == 0) {
            if (!capacity_reserve(empty, empty.size() + 1)) return -1;
            empty.push_back(c);
            continue;
        }
        const vec3 a = c->points[0].centre, b = c->points[c->count - 1].centre;
        // The curve pointer travels with its segment as the payload, so reading the order back
        // yields the curves themselves. A one-point curve goes in with equal ends.
        if (seg_order_add(w.get(), a.x, a.y, a.z, b.x, b.y, b.z, c) <= 0) return -1;
        ++with_points;
    }
    // The result is dropped on purpose: the size comparison below decides whether the order can be
    // used.
    if (with_points > 0) (void)seg_order_run(w.get());
    std::vector<bicontact_curve*> order;
    if (!capacity_reserve(order, with_points + empty.size())) return -1;
    for (void* p = seg_order_first(w.get()); p != nullptr; p = seg_order_next(w.get()))
        order.push_back(static_cast<bicontact_curve*>(p));
    // Every curve once, whatever the optimiser handed back.
    if (order.size() != with_points) return -1;
    order.insert(order.end(), empty.begin(), empty.end());
    for (std::size_t i = 0; i + 1 < order.size(); ++i) order[i]->next = order[i + 1];
    order.back()->next = nullptr;
    *list = order.front();
    return 1;
}

int curve_list_chain(bicontact_curve** list, const vec3* start, double distance) {
    if (list == nullptr) return -1;
    // The count is cleared before ordering, so these curves join the empty ones at the tail. This
    // stays in effect even if the ordering then fails.
    for (bicontact_curve* c = *list; c != nullptr; c = c->next)
        if (c->count == 1) c->count = 0;
    const int result = curve_list_order(list, start);
    // The cap is needed because two curves that each end near the other's start would swap places
    // on every pass: A B becomes B A, then A B again.
    for (int pass = 0; pass < curve_chain_passes_max; ++pass) {
        bool moved = false;
        bicontact_curve* before_q = nullptr;
        for (bicontact_curve* q = *list; q != nullptr; before_q = q, q = q->next) {
            if (q->count == 0) continue;
            const vec3 p = q->points[0].centre;
            bicontact_curve* prev = q;
            for (bicontact_curve* r = q->next; r != nullptr; prev = r, r = r->next) {
                if (r->count == 0) continue;
                const vec3 last = r->points[r->count - 1].centre;
                if (rv_dist_xy(last, p) > distance) continue;
                if (r->points[0].centre.z < p.z && last.z < p.z) continue;
                // The search for r starts behind q, so prev is q or a later curve and r can be
                // unlinked before it is put in front of q.
                prev->next = r->next;
                r->next = q;
                if (before_q == nullptr) *list = r;
                else before_q->next = r;
                before_q = r;
                moved = true;
                break;
            }
        }
        if (!moved) break;
    }
    return result;
}

}  // namespace tarnwick
