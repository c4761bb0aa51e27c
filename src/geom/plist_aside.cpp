// The held tail of point lists: each list keeps its own arrays for the prefix, and the held
// points sit in list order at the end of separate arrays, so that giving points back and taking
// them aside again are block copies at the front of the held stretch. The invariant that lets a
// release never fail: each list's capacity covers its prefix and its held points together, as
// the whole list's capacity would.
#include "geom/plist_aside.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"

namespace tarnwick {
namespace {

// Items src_at .. src_at + n - 1 of src to dst_at on in dst; nothing for an absent array.
template <class T>
void copy_items(T* dst, std::int32_t dst_at, const T* src, std::int32_t src_at, std::int32_t n) {
    if (dst != nullptr && src != nullptr && n > 0)
        std::memmove(dst + dst_at, src + src_at, static_cast<std::size_t>(n) * sizeof(T));
}

// Ascending parameters (equal neighbours allowed); a parameter that is not a number fails.
bool ascending(const point_list* l) {
    for (std::int32_t i = 1; i < l->count; ++i) {
        if (!(l->params[i - 1] <= l->params[i])) return false;
    }
    return true;
}

// One growth step of the list by the point lists' rule; false (capacity unchanged, every array
// still covering it) when memory runs out.
bool grow_once(point_list* l) {
    const std::int32_t cap = plist_grown_capacity(l->capacity);
    if (cap < 0) return false;
    const auto grow = [cap](auto*& p) { return p == nullptr || capacity_realloc(&p, cap); };
    if (!grow(l->params) || !grow(l->kinds) || !grow(l->points) || !grow(l->vectors) || !grow(l->marks)) return false;
    l->capacity = cap;
    return true;
}

// Takes point at out of the list.
void remove_point(point_list* l, std::int32_t at) {
    if (at < 0 || at >= l->count) return;
    const std::int32_t tail = l->count - at - 1;
    copy_items(l->points, at, l->points, at + 1, tail);
    copy_items(l->vectors, at, l->vectors, at + 1, tail);
    copy_items(l->marks, at, l->marks, at + 1, tail);
    copy_items(l->params, at, l->params, at + 1, tail);
    copy_items(l->kinds, at, l->kinds, at + 1, tail);
    --l->count;
}

}  // namespace

plist_aside::~plist_aside() { release(); }

bool plist_aside::hold(std::span<point_list* const> lists, std::int32_t keep) {
    if (m_on || lists.empty() || lists.size() > static_cast<std::size_t>(max_lists)) return false;
    for (const point_list* l : lists) {
        if (l == nullptr || l->count != lists[0]->count || !ascending(l)) return false;
    }
    keep = std::clamp(keep, std::int32_t{0}, lists[0]->count);
    m_list_count = static_cast<int>(lists.size());
    for (int k = 0; k < m_list_count; ++k) {
        m_lists[k] = lists[static_cast<std::size_t>(k)];
        m_held[k] = held{};
    }
    m_on = true;
    const std::int32_t n = lists[0]->count - keep;
    if (!room_in_front(n)) {
        end_hold();
        return false;
    }
    take_back(n);
    return true;
}

void plist_aside::reach(std::int32_t n) {
    if (!m_on) return;
    std::int32_t least = m_lists[0]->count;
    for (int k = 1; k < m_list_count; ++k) least = std::min(least, m_lists[k]->count);
    if (least < n) give_back(std::min(held_count(), n - least + ahead));
    else if (least > n + 2 * ahead && room_in_front(least - n - ahead)) take_back(least - n - ahead);
}

bool plist_aside::inserted(std::int32_t at) {
    if (!m_on) return true;
    // The whole list grows when an insert finds it full: before this insert it held one point
    // less than now. The growth comes first, so that the held points always fit back.
    for (int k = 0; k < m_list_count; ++k) {
        point_list* l = m_lists[k];
        if (l->count + held_count() - 1 >= l->capacity && !grow_once(l)) {
            for (int j = 0; j < m_list_count; ++j) remove_point(m_lists[j], at);
            release();
            return false;
        }
    }
    for (int k = 0; k < m_list_count; ++k) {
        const point_list* l = m_lists[k];
        const bool in_order = at >= 0 && at + 1 < l->count && (at == 0 || l->params[at - 1] <= l->params[at]) &&
                              l->params[at] <= l->params[at + 1];
        if (!in_order) {
            release();
            break;
        }
    }
    return true;
}

void plist_aside::release() {
    if (!m_on) return;
    give_back(held_count());
    end_hold();
}

bool plist_aside::room_in_front(std::int32_t n) {
    if (m_held[0].start >= n) return true;
    const std::int32_t count = held_count();
    std::int64_t want = std::max<std::int64_t>(capacity_grow_half(m_held[0].capacity), std::int64_t{count} + n);
    if (want > INT32_MAX) return false;
    const auto cap = static_cast<std::int32_t>(want);
    held fresh[max_lists] = {};
    bool ok = true;
    for (int k = 0; k < m_list_count && ok; ++k) {
        const point_list* l = m_lists[k];
        held& f = fresh[k];
        // Each array the list has, and only those.
        const auto make = [&ok, cap](auto* have, auto*& made) {
            using item = std::remove_pointer_t<std::remove_reference_t<decltype(made)>>;
            if (have == nullptr || !ok) return;
            made = capacity_alloc<item>(cap);
            ok = made != nullptr;
        };
        make(l->points, f.points);
        make(l->vectors, f.vectors);
        make(l->marks, f.marks);
        make(l->params, f.params);
        make(l->kinds, f.kinds);
        f.capacity = cap;
        f.start = cap - count;
    }
    for (int k = 0; k < m_list_count; ++k) {
        held& f = fresh[k];
        held& h = m_held[k];
        if (ok) {
            copy_items(f.points, f.start, h.points, h.start, count);
            copy_items(f.vectors, f.start, h.vectors, h.start, count);
            copy_items(f.marks, f.start, h.marks, h.start, count);
            copy_items(f.params, f.start, h.params, h.start, count);
            copy_items(f.kinds, f.start, h.kinds, h.start, count);
            std::swap(f, h);
        }
        sys_free(f.points);
        sys_free(f.vectors);
        sys_free(f.marks);
        sys_free(f.params);
        sys_free(f.kinds);
    }
    return ok;
}

// Moves the first n held points to the ends of the lists; the capacities already cover them.
void plist_aside::give_back(std::int32_t n) {
    for (int k = 0; k < m_list_count; ++k) {
        point_list* l = m_lists[k];
        held& h = m_held[k];
        copy_items(l->points, l->count, h.points, h.start, n);
        copy_items(l->vectors, l->count, h.vectors, h.start, n);
        copy_items(l->marks, l->count, h.marks, h.start, n);
        copy_items(l->params, l->count, h.params, h.start, n);
        copy_items(l->kinds, l->count, h.kinds, h.start, n);
        l->count += n;
        h.start += n;
    }
}

// Moves the last n points of each list in front of the held points (room_in_front made room).
void plist_aside::take_back(std::int32_t n) {
    for (int k = 0; k < m_list_count; ++k) {
        point_list* l = m_lists[k];
        held& h = m_held[k];
        h.start -= n;
        l->count -= n;
        copy_items(h.points, h.start, l->points, l->count, n);
        copy_items(h.vectors, h.start, l->vectors, l->count, n);
        copy_items(h.marks, h.start, l->marks, l->count, n);
        copy_items(h.params, h.start, l->params, l->count, n);
        copy_items(h.kinds, h.start, l->kinds, l->count, n);
    }
}

void plist_aside::end_hold() {
    for (int k = 0; k < m_list_count; ++k) {
        held& h = m_held[k];
        sys_free(h.points);
        sys_free(h.vectors);
        sys_free(h.marks);
        sys_free(h.params);
        sys_free(h.kinds);
        h = held{};
    }
    m_on = false;
}

}  // namespace tarnwick
