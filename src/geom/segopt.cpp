// The segment-order optimiser's class record, its instance operations (segments, start point,
// link length), the dispatch through the class and the seg_order wrapper with its payloads and
// iteration. Instance arrays and the payload array grow in steps of 16; a failed growth empties
// the record instead of leaving it half grown.
#include "geom/segopt.h"

#include <cmath>

#include "cycle/base/mem.h"
#include "cycle/base/capacity.h"

namespace tarnwick {

// Keeps directed segments with a visiting order over them and reaches the operations through the
// function slots of a class record. The class_ functions check instance, class and slot before
// calling through; seg_order_compute chains lower bound, optimisation and link length. The
// seg_order functions sit on top: payloads are stored by segment index and read back through the
// order array. Callers add segments, run, then walk with seg_order_first and seg_order_next;
// adding, setting the start or running again ends the walk.
dlo_class StandardLPathOptimizer = {
    "StandardLPathOptimizer", nullptr, 1,
    class_record_init,        dlo_new,  dlo_reset,       dlo_free,      dlo_add_segment,
    dlo_set_start,            dlo_clear_start, dlo_link_length, dlo_optimize, dlo_write_kvx,
};
dlo_class* g_dlo_class = &StandardLPathOptimizer;

namespace {

// New capacity for one more slot, or -1 when it leaves the int32 range.
std::int32_t grown_by_16(std::int32_t capacity) {
    // Compared by subtraction so that the sum cannot overflow: 2147483631 still grows to
    // 2147483647, one more gives -1.
    return capacity > INT32_MAX - dlo_growth ? -1 : capacity + dlo_growth;
}

// The pointers are nulled because dlo_reset keeps the record alive: a later growth or dlo_free
// must not see freed memory.
void release_arrays(dlo_record* o) {
    sys_free(o->exits);
    sys_free(o->entries);
    sys_free(o->order);
    o->exits = nullptr;
    o->entries = nullptr;
    o->order = nullptr;
}

}  // namespace

void class_record_init(dlo_class* cls) {
    // The flag makes repeated calls harmless; StandardLPathOptimizer starts with it set and
    // returns here.
    if (cls == nullptr || cls->initialised != 0) return;
    dlo_class* parent = cls->parent;
    if (parent != nullptr) {
        // The parent goes first, so slots it inherits itself are filled before they are copied
        // down.
        if (parent->init != nullptr) parent->init(parent);
        if (cls->create == nullptr) cls->create = parent->create;
        if (cls->reset == nullptr) cls->reset = parent->reset;
        if (cls->release == nullptr) cls->release = parent->release;
        if (cls->add == nullptr) cls->add = parent->add;
        if (cls->set_start == nullptr) cls->set_start = parent->set_start;
        if (cls->clear_start == nullptr) cls->clear_start = parent->clear_start;
        if (cls->link_length == nullptr) cls->link_length = parent->link_length;
        if (cls->optimise == nullptr) cls->optimise = parent->optimise;
        if (cls->dump == nullptr) cls->dump = parent->dump;
    }
    cls->initialised = 1;
}

dlo_record* dlo_new(dlo_class* cls, const char* name) {
    if (cls == nullptr) return nullptr;
    // Only name, cls and strategy are written below, while dlo_add_segment reads count and
    // capacity straight away, so this relies on zeroed memory.
    auto* o = capacity_alloc<dlo_record>(1);
    if (o == nullptr) return nullptr;
    if (name != nullptr) {
        o->name = str_dup(name);
        if (o->name == nullptr) {
            sys_free(o);
            return nullptr;
        }
    }
    o->cls = cls;
    o->strategy = 0;
    return o;
}

// Drops the segments but keeps name, class, strategy and start point. Capacity must fall to 0 with
// the arrays, or the next add would write through null.
void dlo_reset(dlo_record* o) {
    if (o == nullptr) return;
    release_arrays(o);
    o->count = 0;
    o->capacity = 0;
    o->length_valid = 0;
}

void dlo_free(dlo_record* o) {
    if (o == nullptr) return;
    release_arrays(o);
    sys_free(o->name);
    sys_free(o);
}

int dlo_add_segment(dlo_record* o, double ex, double ey, double ez, double nx, double ny, double nz) {
    if (o == nullptr) return 0;
    if (o->count >= o->capacity) {
        const std::int32_t grown = grown_by_16(o->capacity);
        if (grown < 0 || !capacity_realloc(&o->exits, grown) || !capacity_realloc(&o->entries, grown) ||
            !capacity_realloc(&o->order, grown)) {
            // The arrays that did grow stay allocated; the instance is empty either way.
            o->count = 0;
            o->capacity = 0;
            o->length_valid = 0;
            return 0;
        }
        // Raised only after all three arrays have grown, since one capacity speaks for them all.
        o->capacity = grown;
    }
    o->exits[o->count] = vec3{ex, ey, ez};
    o->entries[o->count] = vec3{nx, ny, nz};
    // The new segment goes last in the current order, which stays a permutation even after a run:
    // 2 0 1 becomes 2 0 1 3.
    o->order[o->count] = o->count;
    ++o->count;
    // The stored length no longer fits the order; dlo_write_kvx prints it only while this flag is
    // 1.
    o->length_valid = 0;
    return 1;
}

int dlo_set_start(dlo_record* o, double x, double y, double z) {
    if (o == nullptr) return 0;
    o->start = vec3{x, y, z};
    o->start_set = 1;
    o->length_valid = 0;
    return 1;
}

void dlo_clear_start(dlo_record* o) {
    if (o == nullptr || o->start_set != 1) return;
    o->start_set = 0;
    o->length_valid = 0;
}

void dlo_link_length(dlo_record* o) {
    if (o == nullptr) return;
    // A link needs two segments: three give two links, each from one exit to the next entry in
    // visiting order.
    o->length = o->count >= 2 ? dlo_order_length(o, o->order) : 0.0;
    o->length_valid = 1;
}

// Does not run the class's init, so a derived record with an empty create slot yields null until
// class_record_init has filled it.
dlo_record* class_create_by_name(dlo_class* cls, const char* name) {
    if (cls == nullptr || cls->create == nullptr) return nullptr;
    return cls->create(cls, name);
}

void class_destroy(dlo_record* o) {
    if (o == nullptr || o->cls == nullptr || o->cls->release == nullptr) return;
    o->cls->release(o);
}

int class_add_segment(dlo_record* o, double ex, double ey, double ez, double nx, double ny, double nz) {
    if (o == nullptr || o->cls == nullptr || o->cls->add == nullptr) return 0;
    return o->cls->add(o, ex, ey, ez, nx, ny, nz);
}

int class_set_point(dlo_record* o, double x, double y, double z) {
    if (o == nullptr || o->cls == nullptr || o->cls->set_start == nullptr) return 0;
    return o->cls->set_start(o, x, y, z);
}

void class_link_length(dlo_record* o) {
    if (o == nullptr || o->cls == nullptr || o->cls->link_length == nullptr) return;
    o->cls->link_length(o);
}

int seg_order_compute(dlo_record* o, double* out_length) {
    if (o == nullptr || o->cls == nullptr) {
        if (out_length != nullptr) *out_length = 0.0;
        return 0;
    }
    // Set before optimising because dlo_window_search stops once its length comes within
    // dlo_bound_slack of this bound.
    dlo_lower_bound_set(dlo_lower_bound(o));
    if (o->cls->optimise != nullptr) o->cls->optimise(o);
    // The strategies reorder without clearing length_valid, so the length has to be recomputed
    // after them.
    class_link_length(o);
    if (out_length != nullptr) *out_length = o->length;
    return 1;
}

namespace {

void end_iteration(seg_order* w) {
    w->iterating = 0;
    w->position = 0;
}

// True with the payload at a position of the order when that position exists and its segment
// has a payload slot.
bool payload_at(const seg_order* w, std::int32_t position, void** out) {
    const dlo_record* o = w->optimiser;
    *out = nullptr;
    if (o == nullptr || position < 0 || position >= o->count) return false;
    // Two steps, position to segment to payload: with order 2 0 1 and payloads A B C, position 0
    // gives C.
    const std::int32_t index = o->order[position];
    if (index < 0 || index >= w->count) return false;
    *out = w->payloads[index];
    return true;
}

}  // namespace

seg_order* seg_order_new() {
    auto* w = capacity_alloc<seg_order>(1);
    if (w == nullptr) return nullptr;
    w->optimiser = class_create_by_name(g_dlo_class, "DLO");
    if (w->optimiser == nullptr) {
        sys_free(w);
        return nullptr;
    }
    // dlo_new leaves strategy 0, which dlo_optimize would send to its default branch. The start
    // point at the origin is needed too: dlo_greedy and dlo_improve_passes return at once without
    // one.
    w->optimiser->strategy = dlo_strategy_live;
    (void)class_set_point(w->optimiser, 0.0, 0.0, 0.0);  // always 1 for a live instance
    return w;
}

// Frees the payload array but not what its pointers refer to.
void seg_order_free(seg_order* w) {
    if (w == nullptr) return;
    class_destroy(w->optimiser);
    sys_free(w->payloads);
    sys_free(w);
}

int seg_order_set_start(seg_order* w, double x, double y, double z) {
    if (w == nullptr) return 0;
    end_iteration(w);
    return class_set_point(w->optimiser, x, y, z);
}

int seg_order_add(seg_order* w, double nx, double ny, double nz, double ex, double ey, double ez,
                  void* payload) {
    if (w == nullptr) return 0;
    end_iteration(w);
    dlo_record* o = w->optimiser;
    // Refuses an instance whose class is not the one g_dlo_class points to at this moment.
    if (o == nullptr || o->cls != g_dlo_class) return 0;
    // The argument order flips here: this function takes the entry point first, the class
    // operation the exit point.
    if (class_add_segment(o, ex, ey, ez, nx, ny, nz) != 1) return 0;
    if (w->count >= w->capacity) {
        const std::int32_t grown = grown_by_16(w->capacity);
        if (grown < 0 || !capacity_realloc(&w->payloads, grown)) {
            w->count = 0;
            w->capacity = 0;
            return 0;
        }
        w->capacity = grown;
    }
    w->payloads[w->count++] = payload;
    return 1;
}

// Returns 1 whenever there is an optimiser, whether or not the order changed.
int seg_order_run(seg_order* w) {
    if (w == nullptr) return 0;
    end_iteration(w);
    if (w->optimiser == nullptr) return 0;
    double length = 0.0;
    (void)seg_order_compute(w->optimiser, &length);  // the length is not passed on
    return 1;
}

// May be called again to restart the walk. A payload stored as null looks the same as having
// nothing to hand out.
void* seg_order_first(seg_order* w) {
    if (w == nullptr) return nullptr;
    w->iterating = 1;
    w->position = 0;
    void* p = nullptr;
    (void)payload_at(w, 0, &p);  // null when there is nothing to hand out
    return p;
}

void* seg_order_next(seg_order* w) {
    if (w == nullptr) return nullptr;
    void* p = nullptr;
    // Tests the following position before moving: with three segments, two calls after
    // seg_order_first succeed and the third ends the walk, after which null comes back until
    // seg_order_first is called again.
    if (w->iterating == 0 || !payload_at(w, w->position + 1, &p)) {
        end_iteration(w);
        return nullptr;
    }
    ++w->position;
    return p;
}

}  // namespace tarnwick
