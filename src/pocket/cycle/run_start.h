// The pocket cycle's run start. Two parts: what a pocket run reads of itself and of the pocket
// runs before it (the class record's fields, the pocket switches and settings, the kernel's
// values, the layer store, the tree, the output state), put back at the start of every pocket
// run, also the sub-runs nested in a Z-level run; and the sub-run interface that the Z-level
// code fills before it starts a pocket run (the runner's mode, the read-back hooks and their
// results), put back only at the start of a whole run.
#pragma once

#include "cycle/base/cycle_class.h"

namespace tarnwick {

// The pocket class's run start (its record's run_start entry): its own fields to their
// defaults, its signal-in word to 0 (the class is never the host's; the word only reports the
// pocket error of its own run), then pocket_run_start.
void pocket_cycle_run_start(cycle_class* cycle);

// Every value of the pocket kernel that a run may change and a later run would read, back to
// its load value. The function tables (strategy, stock ring, rest and trochoid hooks, the
// offset attempt) are wiring and stay; so do the element work arrays, which every use fills
// before it reads them.
void pocket_run_start();

// The sub-run interface as at load: the level runner's mode, reduction switch and after-attempt
// hook, the read-back hooks' result list and marks, the profile sub-run's collected curves, and the
// kernel's own parameter-file reader in the pocket class's slot.
void pocketsub_run_start();

// The pieces of the cycle's own files that keep run state; the kernel's and the strategies'
// pieces are declared beside their values.
void pocket_prepare_run_start();
void pocket_levels_run_start();
void pocket_cfg_run_start();
void pocketsub_hooks_run_start();
void pocketsub_profile_run_start();

}  // namespace tarnwick
