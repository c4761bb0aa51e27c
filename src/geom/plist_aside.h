// Keeps the points of point lists beyond a walk's reach aside while the walk inserts points
// around its position. plist_insert_sorted moves every point after the new one, so a walk that
// splits its way along a long list (or fills one stretch of it from the far end back) moves the
// whole tail once per insert. With the points beyond the walk held aside, an insert moves only
// the few points kept ahead of the walk.
//
// Readers see each list as a prefix of the whole: every index below the count holds what the
// whole list holds there. An insert by plist_insert_sorted lands at the same index as in the
// whole list as long as the parameters ascend and the new point comes before a point in the
// prefix: each held parameter is then at least that point's, above the insert's search limit.
// hold checks the order; inserted checks that an insert kept it (and gives every point back
// when it did not) and grows the list where the whole list would have grown, so that on release
// the lists are whole again with the capacity that the inserts alone would have given them.
#pragma once

#include <cstdint>
#include <span>

#include "geom/plist.h"

namespace tarnwick {

class plist_aside {
public:
    // At most this many lists are held together (a path and its working copy).
    static constexpr int max_lists = 2;
    // The walk's reach: a list keeps between n and n + 2 x ahead points (as far as it has them).
    static constexpr std::int32_t ahead = 32;

    plist_aside() = default;
    ~plist_aside();
    plist_aside(const plist_aside&) = delete;
    plist_aside& operator=(const plist_aside&) = delete;

    // Holds the points of the lists from index keep on aside when the lists have one count and
    // ascending parameters. False, the lists untouched, for more than max_lists lists, other
    // counts, parameters that do not ascend (or are not numbers), no memory, or while a hold
    // is on.
    [[nodiscard]] bool hold(std::span<point_list* const> lists, std::int32_t keep);
    [[nodiscard]] bool holding() const { return m_on; }
    // Gives held points back until each list has n points (or none are held) and holds the
    // points beyond n + 2 x ahead aside again. Never fails: where memory runs out for holding
    // more, the lists keep those points.
    void reach(std::int32_t n);
    // To be called after each insert into the held lists, with the new point's index; the
    // caller inserts only before a point of the prefix. Keeps the hold when the parameters
    // still ascend around the new point, otherwise gives every point back. False when memory
    // ran out for the growth that the whole list needed: the new point is then taken out again
    // (as an insert that failed) and every point is given back.
    [[nodiscard]] bool inserted(std::int32_t at);
    // Gives every held point back (needs no memory).
    void release();

private:
    // Held points of one list, in list order, at the end of their arrays: [start, capacity).
    struct held {
        vec3* points = nullptr;
        vec3* vectors = nullptr;
        std::uint8_t* marks = nullptr;
        double* params = nullptr;
        std::uint16_t* kinds = nullptr;
        std::int32_t capacity = 0;
        std::int32_t start = 0;
    };
    [[nodiscard]] std::int32_t held_count() const { return m_held[0].capacity - m_held[0].start; }
    [[nodiscard]] bool room_in_front(std::int32_t n);
    void give_back(std::int32_t n);
    void take_back(std::int32_t n);
    void end_hold();

    point_list* m_lists[max_lists] = {};
    held m_held[max_lists] = {};
    int m_list_count = 0;
    bool m_on = false;
};

}  // namespace tarnwick
