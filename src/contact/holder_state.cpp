// The holder check state: one set of values for the process, cleared per run.
#include "contact/holder_state.h"

namespace tarnwick {
namespace {

// Keeps one process-wide record that is read and written through free functions, so that a value
// set ahead of a check is still there for whatever reads it later. Nothing here acts on the
// values. The fields are independent except in two setters: storing a reference position raises
// its flag, and the force setter writes the quiet flag too.
struct holder_state {
    vec3 ref{};
    int ref_set = 0;
    int mode = 0;
    int infinite_top = 0;
    int reported = 0;
    int force = 0;
    int quiet = 0;
    double lift = 0.0;
    int trees_ready = 0;
    int no_reduce = 1;
};

// constinit fixes the starting values at compile time, so start-up code in other sources can call
// these functions in whatever order it runs.
constinit holder_state g_holder_state{};

}  // namespace

// Assigning a fresh object takes the member initialisers, no_reduce = 1 among them, which
// zero-filling would lose.
void holder_state_reset() { g_holder_state = holder_state{}; }

// The position is copied even while the flag is 0, so the return value decides whether *out means
// anything. A null out asks for the flag alone.
int holder_ref_get(vec3* out) {
    if (out != nullptr) *out = g_holder_state.ref;
    return g_holder_state.ref_set;
}

void holder_ref_set(const vec3& position) {
    g_holder_state.ref = position;
    g_holder_state.ref_set = 1;
}

void holder_infinite_top_set(int flag) { g_holder_state.infinite_top = flag; }
int holder_infinite_top() { return g_holder_state.infinite_top; }
void holder_lift_set(double value) { g_holder_state.lift = value; }
double holder_lift_get() { return g_holder_state.lift; }

void holder_check_force_set(int flag) {
    g_holder_state.force = flag;
    g_holder_state.quiet = flag;
}
int holder_check_forced() { return g_holder_state.force; }
int holder_check_quiet() { return g_holder_state.quiet; }
void holder_trees_ready_set(int flag) { g_holder_state.trees_ready = flag; }
int holder_trees_ready() { return g_holder_state.trees_ready; }
void holder_check_no_reduce_set(int flag) { g_holder_state.no_reduce = flag; }
int holder_check_no_reduce() { return g_holder_state.no_reduce; }
void holder_check_mode_set(int mode) { g_holder_state.mode = mode; }
int holder_check_mode() { return g_holder_state.mode; }
void holder_reported_set(int flag) { g_holder_state.reported = flag; }
int holder_reported() { return g_holder_state.reported; }

}  // namespace tarnwick
