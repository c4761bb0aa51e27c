// The kept triangle frames: one table of slots per list, grown to the list's count, each slot
// checked against its triangle's corners when it is read (drop_frame_of).
#include "contact/tri_frames.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "geom/trilist.h"

namespace tarnwick {
namespace {

struct frame_table {
    const trilist* list = nullptr;
    std::uint64_t used = 0;  // when it was last looked up
    std::vector<drop_frame_slot> slots;
};

constinit std::array<frame_table, tri_frames_lists> g_frame_tables{};
constinit std::uint64_t g_frame_clock = 0;

}  // namespace

drop_frame_slot* tri_frames_for(const trilist* list) {
    if (list == nullptr || list->items == nullptr || list->count <= 0) return nullptr;
    frame_table* table = nullptr;
    for (frame_table& t : g_frame_tables) {
        if (t.list == list) table = &t;
    }
    if (table == nullptr) {
        table = &g_frame_tables[0];
        for (frame_table& t : g_frame_tables) {
            if (t.used < table->used) table = &t;
        }
        table->list = list;
    }
    table->used = ++g_frame_clock;
    const auto n = static_cast<std::size_t>(list->count);
    if (table->slots.size() < n) {
        try {
            table->slots.resize(n);
        } catch (const std::bad_alloc&) {
            table->list = nullptr;
            std::vector<drop_frame_slot>().swap(table->slots);
            return nullptr;
        }
    }
    return table->slots.data();
}

void tri_frames_run_start() {
    for (frame_table& t : g_frame_tables) {
        t.list = nullptr;
        t.used = 0;
        std::vector<drop_frame_slot>().swap(t.slots);
    }
    g_frame_clock = 0;
}

}  // namespace tarnwick
