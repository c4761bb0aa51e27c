// The segment-order optimiser: puts directed segments (entered at one point, left at another)
// into a visiting order with short jumps between them, measured in the XY plane. A static class
// record holds the operations as a table of functions; instances point to it and every call
// goes through it. The seg_order wrapper owns one instance together with the callers' payloads
// and hands the payloads back in the computed order; the boundary-curve and rest-path ordering
// use only the wrapper. The strategies live in segopt_strategy.cpp. The window and the lower
// bound are process-wide and rewritten by every run: one optimisation at a time.
#pragma once

#include <cstdint>
#include <cstdio>

#include "cycle/base/owner.h"
#include "geom/types.h"

namespace tarnwick {

struct dlo_record;
struct dlo_class;

using dlo_init_fn = void (*)(dlo_class*);
using dlo_new_fn = dlo_record* (*)(dlo_class*, const char*);
using dlo_void_fn = void (*)(dlo_record*);
using dlo_add_fn = int (*)(dlo_record*, double, double, double, double, double, double);
using dlo_point_fn = int (*)(dlo_record*, double, double, double);
using dlo_dump_fn = int (*)(dlo_record*, std::FILE*, int);

// A class record: plain data, the operation slots in a fixed order; a derived record lists the
// same slots and inherits the parent's operation for every empty one.
struct dlo_class {
    const char* name;
    dlo_class* parent;
    std::int32_t initialised;
    dlo_init_fn init;
    dlo_new_fn create;
    dlo_void_fn reset;
    dlo_void_fn release;
    dlo_add_fn add;
    dlo_point_fn set_start;
    dlo_void_fn clear_start;
    dlo_void_fn link_length;
    dlo_void_fn optimise;
    dlo_dump_fn dump;
};

struct dlo_record {
    char* name;  // owned copy, or null
    dlo_class* cls;
    std::int32_t strategy;
    std::int32_t count;
    std::int32_t capacity;
    vec3* exits;           // per segment index: where the segment is left
    vec3* entries;         // per segment index: where it is entered
    std::int32_t* order;   // position -> segment index
    std::int32_t start_set;
    vec3 start;
    std::int32_t length_valid;
    double length;  // link length of the current order, approach not counted
};

struct seg_order {
    std::int32_t count;
    std::int32_t capacity;
    void** payloads;  // payload of segment k at index k; the pointers are the caller's
    dlo_record* optimiser;
    std::int32_t iterating;
    std::int32_t position;
};

// Instance and payload arrays grow by this many slots.
inline constexpr std::int32_t dlo_growth = 16;
// Window of the chain moves: this up to dlo_window_max_count segments, else
// dlo_window_budget / count, at least dlo_window_min.
inline constexpr std::int32_t dlo_window_small = 20;
inline constexpr std::int32_t dlo_window_max_count = 75;
inline constexpr std::int32_t dlo_window_budget = 1500;
inline constexpr std::int32_t dlo_window_min = 2;
// Distance standing for "none yet" in the searches.
inline constexpr double dlo_far = 9.9e30;
// Greedy: candidates within this of the reference distance tie.
inline constexpr double dlo_tie_band = 0.001;
// Least saving that counts as a gain in the improvement passes.
inline constexpr double dlo_min_gain = 1e-8;
// Sweeps without gain that end the improvement loops.
inline constexpr int dlo_improve_countdown = 2;
inline constexpr int dlo_sweep_limit = 3;
// The reverse-chains pass needs at least this many segments; the triple pass 4.
inline constexpr std::int32_t dlo_reverse_min_count = 5;
inline constexpr std::int32_t dlo_triples_min_count = 4;
// Window search: a length within this of the lower bound is good enough.
inline constexpr double dlo_bound_slack = 0.001;
// Strategy of the wrapper's instance.
inline constexpr std::int32_t dlo_strategy_live = 3;
// Marker half side of the dump, relative to the larger box side.
inline constexpr double dlo_dump_marker = 0.005;

// The optimiser class record and the global pointer through which it is reached.
extern dlo_class StandardLPathOptimizer;
extern dlo_class* g_dlo_class;

// Class operations.
void class_record_init(dlo_class* cls);
[[nodiscard]] dlo_record* dlo_new(dlo_class* cls, const char* name);
void dlo_reset(dlo_record* o);
void dlo_free(dlo_record* o);
using dlo_owner = owner<dlo_record, dlo_free>;
// 1, or 0 when the arrays cannot grow (the instance is then emptied).
int dlo_add_segment(dlo_record* o, double ex, double ey, double ez, double nx, double ny, double nz);
int dlo_set_start(dlo_record* o, double x, double y, double z);
void dlo_clear_start(dlo_record* o);
void dlo_link_length(dlo_record* o);
void dlo_optimize(dlo_record* o);
int dlo_write_kvx(dlo_record* o, std::FILE* out, int with_frame);

// Dispatch through the instance's class; 0, null or nothing for a null instance or class.
[[nodiscard]] dlo_record* class_create_by_name(dlo_class* cls, const char* name);
void class_destroy(dlo_record* o);
int class_add_segment(dlo_record* o, double ex, double ey, double ez, double nx, double ny, double nz);
int class_set_point(dlo_record* o, double x, double y, double z);
void class_link_length(dlo_record* o);

// Lower bound, optimise, link length: 1 with the length, or 0 (length 0) without an instance
// or class.
int seg_order_compute(dlo_record* o, double* out_length);

// The wrapper; every operation accepts null and then returns 0 or null.
[[nodiscard]] seg_order* seg_order_new();
void seg_order_free(seg_order* w);
using seg_order_owner = owner<seg_order, seg_order_free>;
int seg_order_set_start(seg_order* w, double x, double y, double z);
// Adds a segment entered at (nx, ny, nz) and left at (ex, ey, ez) with its payload.
int seg_order_add(seg_order* w, double nx, double ny, double nz, double ex, double ey, double ez,
                  void* payload);
int seg_order_run(seg_order* w);
[[nodiscard]] void* seg_order_first(seg_order* w);
[[nodiscard]] void* seg_order_next(seg_order* w);

// Strategies (segopt_strategy.cpp). Each leaves the order improved or as it found it; the
// results are 1 when a new order was kept.
[[nodiscard]] double dlo_lower_bound(const dlo_record* o);
[[nodiscard]] std::int32_t dlo_window();
void dlo_window_set(std::int32_t window);
void dlo_lower_bound_set(double bound);
int dlo_greedy(dlo_record* o);
int dlo_greedy2(dlo_record* o);
int dlo_improve_passes(dlo_record* o);
int dlo_insertion_improve(dlo_record* o, int construct);
int dlo_insertion_improve2(dlo_record* o);
int dlo_window_search(dlo_record* o, int flag);
int dlo_exhaustive(dlo_record* o);
// One reverse-chains pass and one reinsert pass over the instance's order (start point needed
// by the reinsert pass): 1 when the pass changed the order.
int dlo_reverse_chains(dlo_record* o);
int dlo_reinsert(dlo_record* o);
// The boundary-link test of the reverse-chains pass on segment indices.
[[nodiscard]] int dlo_exchange_gain(const dlo_record* o, int a, int b, int c, int d);
// XY distance from the exit of segment a to the entry of segment b.
[[nodiscard]] double dlo_link(const dlo_record* o, int a, int b);
// Link length of an order array of o's count without touching the instance.
[[nodiscard]] double dlo_order_length(const dlo_record* o, const std::int32_t* order);

}  // namespace tarnwick
