// Link contexts: a driver that installs a context (link_context_set) has its approaches and
// retracts aimed at a free target point found by a search around the path point.
#pragma once

#include "geom/link_macro.h"
#include "geom/macro_params.h"
#include "geom/model.h"
#include "geom/types.h"

namespace tarnwick {

struct point_list;
struct link_context;

// The target search turns the candidate in steps of this many radians about the vertical
// through the path point.
inline constexpr double context_search_step = 0.087;
// Without a free target, an approach becomes a path ramp at this angle (5 degrees).
inline constexpr double context_fallback_angle = 0.08726646259971647;
// The rise limit of the drop test while a context macro is made (link_drop_tol_default after).
inline constexpr double context_drop_tol = 0.04;
// The macro length is at least this times the half's radius_add.
inline constexpr double context_length_factor = 1.1;
// Under a context with a tolerance, the engine clearance of the model checks and the rise
// limit of their drop tests are each at most this share of it, so that together they stay
// within the tolerance.
inline constexpr double context_tolerance_share = 0.5;
// Under a context with a tolerance, the moves of a macro are sampled against the whole vertical
// tool shrunk by context_tolerance_share of it, the samples close enough that a move cannot pass
// deeper between two of them by more than this share of it (move_samples.h).
inline constexpr double context_sag_share = 0.25;
// A move of a macro is sampled at most this many times.
inline constexpr double context_samples_max = 10000.0;

// The tolerance of the installed link context, or 0 without one (or without a tolerance).
[[nodiscard]] double link_context_tolerance();

// The macro of the type at the path point, aimed at a free target of the context's half for
// the type; null when it cannot be built or, in strict mode (value not 0), no target is free.
[[nodiscard]] link_macro* link_context_macro(const link_context* ctx, const model* m, int type,
                                             const vec3* from, const vec3* to,
                                             const macro_params* mp, int direction,
                                             const point_list* path, int index, double value);
// 1 when the macro, dropped onto the model, stays within the link state's drop_tol of its own
// points (and passes the holder test when the context asks for it) and, under a context with a
// tolerance, every move between its points keeps the whole vertical tool within the tolerance
// (context_macro_moves_clear); file macros and null pass.
int context_macro_free(const link_macro* mac, const model* m, double value);
// 1 when the straight move a-b, sampled after a, keeps the whole vertical tool shrunk by
// context_tolerance_share of the tolerance clear of the model and its parts, the samples no
// farther apart than the rounding of the shrunk tool allows for context_sag_share of the
// tolerance; a sharp rim also at least one sample per sag share of the move's rise (at most
// context_samples_max samples). Facet and triangle models alike; no tool and a tolerance that
// is not above 0 pass.
int context_move_clear(const vec3& a, const vec3& b, const model* m, double tolerance);
// 1 when every straight move between the macro's points passes context_move_clear. File
// macros, null and a tolerance that is not above 0 pass.
int context_macro_moves_clear(const link_macro* mac, const model* m, double tolerance);
// The macro dropped with the context's tool (reduced to value / 2 when value is not 0), or null
// when it rises over the macro or, in strict mode, comes too near the model.
[[nodiscard]] point_list* context_macro_drop(const link_macro* mac, double value, const model* m);
// Keeps p at least lift above the model: 1 (p.z raised where needed), 0 without a model under p.
int raise_over_model(double lift, vec3* p, const model* m);

}  // namespace tarnwick
