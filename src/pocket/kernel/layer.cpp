// The layer store. Entry arrays are allocated once per slot and kept across layer_clear and
// layer_open; element arrays belong to their entries and are copied on the way in and out.
#include "pocket/kernel/layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "cycle/base/capacity.h"
#include "cycle/base/mem.h"
#include "cycle/base/syslib.h"
#include "pocket/kernel/pocket_state.h"
#include "pocket/kernel/pocket_tree.h"

namespace tarnwick {

namespace {

// Keeps contours in named layers inside the global pocket state, together with the element visit
// stack and the scaling of coordinates. A name leads to a slot, the slot to an array of entries,
// and each filled entry to its own element array. A layer must be opened before the first insert.
// Opening again only resets the count, so entries still held have to be released first with
// layer_clear or layer_free. A negative position means the last entry when reading or deleting and
// the end when inserting, while layer_replace refuses it.
constexpr const char* layer_names[layer_slots] = {
    "MAIN", "GKT",     "SPAN",     "INSEL",    "REST",   "INPUT", "ORIG",
    "TEMP", "CLAMPS",  "CUT_GKT",  "CUT_SPAN", "CUT_BACK", "POCKET", "SEC"};

constexpr double scale_unit_tol = 1e-5;
constexpr double scale_default = 25.0;
constexpr double scale_small = 50.0;
constexpr double scale_tiny = 500.0;

layer_slot* slot_of(const char* name) {
    const int i = layer_index(name);
    return i < 0 ? nullptr : &g_pocket_state.layers[i];
}

// A copy of n elements; null when n is out of range or memory runs out. n = 0 gives null too
// and is valid: an entry without elements.
pocket_element* copy_elems(const pocket_element* src, int n, bool* ok) {
    *ok = false;
    // A negative count fails silently; only an overlong contour is reported. The ok flag is needed
    // because a null result stands for both failure and an empty contour.
    if (n < 0 || n > pocket_work_max) {
        if (n > pocket_work_max) pocket_report_error(pocket_error_contour_too_long);
        return nullptr;
    }
    if (n == 0) {
        *ok = true;
        return nullptr;
    }
    if (src == nullptr) return nullptr;
    auto* p = capacity_alloc<pocket_element>(n);
    if (p == nullptr) return nullptr;
    (void)sys_memcpy(p, src, sizeof(pocket_element) * static_cast<std::size_t>(n));
    *ok = true;
    return p;
}

// Lets the element scaling skip its work when the factor is practically 1, leaving the coordinates
// bit for bit unchanged.
bool scale_is_unit() { return std::fabs(g_pocket_state.pocket_scale - 1.0) < scale_unit_tol; }

}  // namespace

// The index is the name's place in layer_names and also selects the slot in the global state, so
// reordering the names moves the layers. Returns -1 for null or an unknown name.
int layer_index(const char* name) {
    if (name == nullptr) return -1;
    for (int i = 0; i < layer_slots; ++i) {
        if (sys_strcmp(name, layer_names[i]) == 0) return i;
    }
    return -1;
}

int layer_open(const char* name) {
    layer_slot* s = slot_of(name);
    if (s == nullptr) return 0;
    if (s->entries == nullptr) {
        s->entries = capacity_alloc<layer_entry>(layer_entries_max);
        if (s->entries == nullptr) return 0;
    }
    s->count = 0;
    return 1;
}

// Freeing first releases the old element arrays, which layer_open alone would not do.
int layer_fresh(const char* name) {
    (void)layer_free(name);
    return layer_open(name);
}

int layer_free(const char* name) {
    layer_slot* s = slot_of(name);
    if (s == nullptr) return 0;
    if (s->entries != nullptr) {
        // Only entries below count own elements, so the loop stops there; layer_delete blanks the
        // place it vacates.
        for (int i = 0; i < s->count; ++i) sys_free(s->entries[i].elems);
        sys_free(s->entries);
    }
    s->entries = nullptr;
    s->count = 0;
    return 1;
}

void layer_free_all() {
    for (const char* name : layer_names) (void)layer_free(name);
}

int layer_clear(const char* name) {
    layer_slot* s = slot_of(name);
    if (s == nullptr) return 0;
    // The count is fixed beforehand because layer_delete lowers it. Tested against the live value,
    // a layer of four would stop after two deletions.
    const int n = s->count;
    for (int i = 0; i < n; ++i) (void)layer_delete(name, -1);  // never refused while entries remain
    return 1;
}

int layer_count(const char* name) {
    const layer_slot* s = slot_of(name);
    return s == nullptr ? 0 : s->count;
}

// Returns the resolved position, or -1 for an empty layer or a position past the end. The copied
// header still points to the layer's own elements: the caller must not free them, and the pointer
// ends with the entry.
int layer_get_header(const char* name, layer_entry* header, int pos) {
    const layer_slot* s = slot_of(name);
    if (s == nullptr || s->count == 0) return -1;
    if (pos < 0) pos = s->count - 1;
    if (pos >= s->count) return -1;
    if (header != nullptr) *header = s->entries[pos];
    return pos;
}

// The buffer must have room for all elements of the entry; layer_get_header gives the count
// beforehand. Either output may be null.
int layer_get(const char* name, pocket_element* elems, layer_entry* header, int pos) {
    layer_entry h{};
    pos = layer_get_header(name, &h, pos);
    if (pos < 0) return -1;
    if (header != nullptr) *header = h;
    if (elems != nullptr && h.count > 0 && h.elems != nullptr) {
        (void)sys_memcpy(elems, h.elems, sizeof(pocket_element) * static_cast<std::size_t>(h.count));
    }
    return pos;
}

// Stores the header as given, including its element pointer and count, unlike insert and replace,
// which make a copy. Pass a header read from this same entry and then modified, so that the entry
// keeps its array.
int layer_set_header(const char* name, const layer_entry* header, int pos) {
    layer_slot* s = slot_of(name);
    if (s == nullptr || header == nullptr || s->count == 0) return -1;
    if (pos < 0) pos = s->count - 1;
    if (pos >= s->count) return -1;
    s->entries[pos] = *header;
    return pos;
}

int layer_set_id(const char* name, int value, int pos) {
    layer_slot* s = slot_of(name);
    if (s == nullptr || s->count == 0) return -1;
    if (pos < 0) pos = s->count - 1;
    if (pos >= s->count) return -1;
    // The group is stored in 16 bits, so value has to lie between -32768 and 32767.
    s->entries[pos].group = static_cast<std::int16_t>(value);
    return pos;
}

int layer_max_id(const char* name) {
    const layer_slot* s = slot_of(name);
    if (s == nullptr) return -1;
    // Starting from 0 makes an empty layer, or one with only negative groups, return 0; -1 is left
    // for an unknown name.
    int best = 0;
    for (int i = 0; i < s->count; ++i) best = std::max(best, static_cast<int>(s->entries[i].group));
    return best;
}

// The number of elements comes from header->count, and the header's own element pointer is ignored
// in favour of the copy. Returns 0 when the layer is unopened or full, or pos lies beyond the end.
int layer_insert(const char* name, const pocket_element* elems, const layer_entry* header,
                 int pos) {
    layer_slot* s = slot_of(name);
    if (s == nullptr || header == nullptr || s->entries == nullptr) return 0;
    if (pos < 0) pos = s->count;
    if (pos > s->count || s->count >= layer_entries_max) return 0;
    bool ok = false;
    // Copying before anything moves means a failed allocation leaves the layer as it was.
    pocket_element* copy = copy_elems(elems, header->count, &ok);
    if (!ok) return 0;
    // Works from the back so no entry is overwritten before it has moved: inserting at 1 among
    // three moves entry 2 to 3, then 1 to 2.
    for (int i = s->count; i > pos; --i) s->entries[i] = s->entries[i - 1];
    s->entries[pos] = *header;
    s->entries[pos].elems = copy;
    ++s->count;
    return 1;
}

int layer_replace(const char* name, const pocket_element* elems, const layer_entry* header,
                  int pos) {
    layer_slot* s = slot_of(name);
    if (s == nullptr || header == nullptr || pos < 0 || pos >= s->count) return 0;
    bool ok = false;
    pocket_element* copy = copy_elems(elems, header->count, &ok);
    if (!ok) return 0;
    pocket_element* old = s->entries[pos].elems;
    s->entries[pos] = *header;
    s->entries[pos].elems = copy;
    // The old array is released last, so elems may point into the very entry being replaced.
    sys_free(old);
    return 1;
}

int layer_delete(const char* name, int pos) {
    layer_slot* s = slot_of(name);
    if (s == nullptr || s->count == 0) return 0;
    if (pos < 0) pos = s->count - 1;
    if (pos >= s->count) return 0;
    sys_free(s->entries[pos].elems);
    for (int i = pos; i + 1 < s->count; ++i) s->entries[i] = s->entries[i + 1];
    --s->count;
    // After the shift the vacated place still repeats the last entry's element pointer; blanking
    // it leaves a single owner.
    s->entries[s->count] = layer_entry{};
    return 1;
}

int elem_stack_push(const elem_visit* rec) {
    // elem_top is the index of the top record, with -1 for an empty stack, so the stack takes
    // exactly elem_stack_max records. A full stack gives -1, whereas popping an empty one gives 0.
    if (rec == nullptr || g_pocket_state.elem_top >= elem_stack_max - 1) return -1;
    g_pocket_state.work.elem_stack[++g_pocket_state.elem_top] = *rec;
    // Pushing sets the node's flag to 2, except that a flag of 3 is kept. Popping and resetting do
    // not undo this.
    if (pocket_tree_flag(rec->node) != 3) pocket_tree_set_flag(rec->node, 2);
    return 1;
}

int elem_stack_pop(elem_visit* out) {
    if (g_pocket_state.elem_top < 0) return 0;
    if (out != nullptr) *out = g_pocket_state.work.elem_stack[g_pocket_state.elem_top];
    --g_pocket_state.elem_top;
    return 1;
}

int elem_stack_top(elem_visit* out) {
    if (g_pocket_state.elem_top < 0) return 0;
    if (out != nullptr) *out = g_pocket_state.work.elem_stack[g_pocket_state.elem_top];
    return 1;
}

// Depth 0 is the top record and depth elem_top the bottom one: with three records, depth 2 reads
// index 0. On an empty stack even depth 0 is refused.
int elem_stack_at(int depth, elem_visit* out) {
    if (depth < 0 || depth > g_pocket_state.elem_top) return 0;
    if (out != nullptr) *out = g_pocket_state.work.elem_stack[g_pocket_state.elem_top - depth];
    return 1;
}

void elem_stack_reset() { g_pocket_state.elem_top = -1; }
int elem_stack_size() { return g_pocket_state.elem_top + 1; }

// Picks the factor from the tool radius: 500 below 0.004, 50 below 0.1, otherwise 25. A radius of
// 0.05 gives 25 * 0.05 = 1.25 and so 50. The smallest limit is tested first because such radii
// meet the second condition as well. The factor must stay the same between scaling up and scaling
// down, or coordinates do not return to their size.
void pocket_scale_choose() {
    g_pocket_state.pocket_scale = scale_default;
    if (scale_default * g_pocket_state.pocket_tool_radius < 0.1) {
        g_pocket_state.pocket_scale = scale_tiny;
    } else if (scale_default * g_pocket_state.pocket_tool_radius < 2.5) {
        g_pocket_state.pocket_scale = scale_small;
    }
}

void pocket_scale_reset() { g_pocket_state.pocket_scale = 1.0; }
double scale_up_value(double v) { return v * g_pocket_state.pocket_scale; }
double scale_down_value(double v) { return v / g_pocket_state.pocket_scale; }

namespace {

double scaled(double v, bool up) { return up ? v * g_pocket_state.pocket_scale : v / g_pocket_state.pocket_scale; }

void elem_scale_by(pocket_element* e, bool up) {
    e->cx = scaled(e->cx, up);
    e->cy = scaled(e->cy, up);
    e->sx = scaled(e->sx, up);
    e->sy = scaled(e->sy, up);
    // The first four fields hold both ends of a line, or the centre and start of an arc, so only
    // an arc has more to scale.
    if (elem_is_arc(*e)) {
        e->ex = scaled(e->ex, up);
        e->ey = scaled(e->ey, up);
        e->r = scaled(e->r, up);
    }
}

}  // namespace

void elem_scale_up(pocket_element* e) {
    if (e != nullptr && !scale_is_unit()) elem_scale_by(e, true);
}

void elem_scale_down(pocket_element* e) {
    if (e != nullptr && !scale_is_unit()) elem_scale_by(e, false);
}

void contour_scale_up(pocket_element* e, int n) {
    // The null test makes an entry without elements a no-op, which layer_scale_up relies on.
    for (int i = 0; e != nullptr && i < n; ++i) elem_scale_up(&e[i]);
}

void contour_scale_down(pocket_element* e, int n) {
    for (int i = 0; e != nullptr && i < n; ++i) elem_scale_down(&e[i]);
}

// Each call multiplies again, so a layer must be scaled up only once per factor. A unit factor
// counts as success.
int layer_scale_up(const char* name) {
    layer_slot* s = slot_of(name);
    if (s == nullptr) return 0;
    if (scale_is_unit()) return 1;
    // Scaling in place is the delete-and-insert of the same entry without the copies.
    for (int i = 0; i < s->count; ++i) {
        layer_entry& h = s->entries[i];
        contour_scale_up(h.elems, h.count);
        // The allowance is multiplied along with the geometry so that it keeps its proportion to
        // the contour.
        h.allowance *= g_pocket_state.pocket_scale;
    }
    return 1;
}

}  // namespace tarnwick
