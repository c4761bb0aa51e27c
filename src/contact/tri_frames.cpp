// The kept triangle frames: one table of slots per list, as long as the list, each slot checked
// against its triangle's corners when it is read (drop_frame_of). A table is zero-filled
// memory from the system, whose pages are only touched where triangles are tested: a single
// pass over a few triangles of a large model pays for those alone.
#include "contact/tri_frames.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "cycle/base/mem.h"
#include "geom/trilist.h"

namespace tarnwick {
namespace {

struct frame_table {
    // The list it serves, known by its record, item array and count: a list made anew in the
    // memory of a freed one starts cold again.
    const trilist* list = nullptr;
    const tri3* items = nullptr;
    std::int32_t count = 0;
    std::uint64_t used = 0;     // when it was last looked up
    std::int64_t lookups = 0;  // since it took its list
    mem_owner<drop_frame_slot> slots;
    std::size_t length = 0;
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
        table->items = nullptr;
    }
    if (table->items != list->items || table->count != list->count) {
        table->items = list->items;
        table->count = list->count;
        table->lookups = 0;
    }
    table->used = ++g_frame_clock;
    if (table->lookups < list->count / tri_frames_warm_div) {
        ++table->lookups;
        return nullptr;
    }
    const auto n = static_cast<std::size_t>(list->count);
    if (table->length < n) {
        // A table of another list's corners serves as well as a zero one; a longer list gets
        // a new table.
        table->slots.reset(static_cast<drop_frame_slot*>(mem_alloc_zero(n * sizeof(drop_frame_slot))));
        table->length = table->slots ? n : 0;
        if (!table->slots) {
            table->list = nullptr;
            return nullptr;
        }
    }
    return table->slots.get();
}

void tri_frames_run_start() {
    for (frame_table& t : g_frame_tables) {
        t.list = nullptr;
        t.items = nullptr;
        t.count = 0;
        t.used = 0;
        t.lookups = 0;
        t.slots.reset();
        t.length = 0;
    }
    g_frame_clock = 0;
}

}  // namespace tarnwick
