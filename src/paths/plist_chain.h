// Groups of tool path polylines between their computation and their output. A plist_chain is
// an ordered, growable array of polylines with two free values, and nodes can be chained; the
// rest machining code keeps its families of parallel or zigzag passes in chains and orders and
// turns them with the operations below. A plist_set is a growable array of polylines, each
// with two values, a pointer and an optional 120-byte side record; sets are split into runs,
// marked where their parameter ranges are shared and emitted in a nearest-neighbour order.
// Both containers own their polylines: adding copies.
#pragma once

#include <cstdint>

#include "cycle/base/owner.h"
#include "geom/link_params.h"
#include "geom/model.h"

namespace tarnwick {

struct point_list;

inline constexpr std::int32_t plist_chain_min_capacity = 2;
inline constexpr std::int32_t plist_set_min_capacity = 1;
// Room of a set's copy for an empty source.
inline constexpr std::int32_t plist_set_empty_copy_room = 200;
inline constexpr std::int32_t plist_set_work_points = 1000;
inline constexpr std::size_t plist_side_size = 120;
// Cross products shorter than this do not decide the orientation.
inline constexpr double plist_chain_orient_tol = 0.00001;
// Normals at most this steep stop the orientation in the default mode.
inline constexpr double plist_chain_orient_min_nz = 0.5;
inline constexpr double plist_set_param_tol = 0.00001;

struct plist_chain {
    std::int32_t capacity;
    std::int32_t count;
    double a;
    double b;
    point_list** items;  // owned
    plist_chain* next;   // owned: the rest of the chain
};

[[nodiscard]] plist_chain* plist_chain_new(int capacity, double a, double b);
[[nodiscard]] plist_chain* plist_chain_new_filled(int count, double a, double b, int point_capacity);
void plist_chain_free(plist_chain* node);
using plist_chain_owner = owner<plist_chain, plist_chain_free>;
void plist_chain_clear(plist_chain* node);
int plist_chain_add(plist_chain* node, const point_list* pl);
int plist_chain_insert(plist_chain* node, const point_list* pl, int index);
void plist_chain_reverse_alternate(plist_chain* node, int first, int alternate);
void plist_chain_set_directions(plist_chain* node, int flag);
void plist_chain_swap_pairs(plist_chain* node);
int plist_chain_zigzag_order(plist_chain* node, int mode);
void plist_chain_orient(plist_chain* node);
void plist_chain_orient_mode_set(int mode);

struct plist_side {
    unsigned char bytes[plist_side_size];
};

struct plist_set {
    std::int32_t capacity;
    std::int32_t count;
    point_list** items;  // owned
    double* values_a;
    void** pointers;  // not owned
    double* values_b;
    plist_side* sides;  // null until plist_set_alloc_sides
};

[[nodiscard]] plist_set* plist_set_new(int capacity);
void plist_set_free(plist_set* set);
using plist_set_owner = owner<plist_set, plist_set_free>;
int plist_set_add(plist_set* set, const point_list* pl);
void plist_set_clear(plist_set* set);
int plist_set_merge(plist_set* dst, const plist_set* src);
int plist_set_alloc_sides(plist_set* set);
int plist_set_split_runs(plist_set* dst, const plist_set* src);
int plist_set_mark_shared_range(plist_set* set, int align);
int plist_set_emit_parallel(plist_set* set, const link_params* lp, const model* m);

// Straight links between paths are tested by dropping the cutter at samples this many cutter
// radii apart (at most the model's station step, close enough that the move cannot pass into
// the cutter between two of them by more than link_gouge_sag_share of the model's smallest
// step, at most link_gouge_max_samples of them); a
// sample resting higher above the link than link_gouge_step_share of the model's smallest step
// (which the rest set-up makes 0.8 of the machining tolerance: a tenth of the tolerance) means
// the link would cut. A model without a smallest step takes link_gouge_radius_share of the
// cutter's radius.
inline constexpr double link_gouge_sample = 0.1;
inline constexpr double link_gouge_step_share = 0.125;
inline constexpr double link_gouge_radius_share = 0.0001;
inline constexpr double link_gouge_max_samples = 10000.0;
inline constexpr double link_gouge_min_step = 0.00001;
inline constexpr double link_gouge_sag_share = 0.2;
// 1 when the cutter moved straight from a to b would cut into the model: dropped from the
// model's floor at samples between them (at least at its middle) it rests higher than the
// move by more than link_gouge_height. The end points themselves are not tested.
[[nodiscard]] int link_gouges(const model* m, const vec3* a, const vec3* b);
// How far above a link the dropped cutter may rest before the link counts as cutting: a share
// of the model's smallest step (else of its cutter's radius), so the same at every unit scale.
[[nodiscard]] double link_gouge_height(const model* m);
// 1 when one of the direct links that the emitter would make for the path cuts into the
// model: from the last position to its first run, or across a break to the next run, the runs
// taken as the emitter takes them (a point alone between breaks is no run and gets no link). A
// link is direct when it is shorter than the link distance (a computation length, as the
// path's).
[[nodiscard]] bool plist_links_gouge(const model* m, const point_list* path, double link_distance);

}  // namespace tarnwick
