// The pocket cycle's run start. Two parts: what a pocket run reads of itself and of the pocket
// runs before it (the class record's fields and the run state of the three floors: kernel,
// strategy and cycle), put back at the start of every pocket run, also the sub-runs nested in a
// Z-level run; and the sub-run interface that the Z-level code fills before it starts a pocket
// run, put back only at the start of a whole run.
#pragma once

#include "cycle/base/cycle_class.h"

namespace tarnwick {

// The pocket class's run start (its record's run_start entry): its own fields to their
// defaults, its signal-in word to 0 (the class is never the host's; the word only reports the
// pocket error of its own run), then pocket_state_reset.
void pocket_cycle_run_start(cycle_class* cycle);

// The start of a whole run: pocketsub_run_start, then pocket_state_reset.
void pocket_run_start();

// Every value of the pocket floors that a pocket run may change and a later run would read,
// back to its load value: the run values of g_pocket_state but the current cycle, after the
// layer store, the tree, the output's runs and chunks and the depth lists are freed. The kept
// part (wiring and the work file copy number), the stock ring and rest hook tables and the
// work arrays stay.
void pocket_state_reset();

// The sub-run interface as at load: g_pocket_state.sub (its profile curves and buffer freed),
// the kernel's current cycle, and the kernel's
// own parameter-file reader in the pocket class's slot.
void pocketsub_run_start();

}  // namespace tarnwick
