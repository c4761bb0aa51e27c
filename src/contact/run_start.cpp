// The contact subsystem's part of a run's start (see run_start.h).
#include "contact/run_start.h"

#include "contact/box_cands.h"
#include "contact/contact_a.h"
#include "contact/contact_b.h"
#include "contact/curve_contact_path.h"
#include "contact/dir_contact.h"
#include "contact/dropnet.h"
#include "contact/facet_dir.h"
#include "contact/holder_data.h"
#include "contact/holder_state.h"
#include "contact/model_contact.h"
#include "contact/path_refine.h"
#include "contact/planeinfo.h"
#include "contact/scan_cands.h"
#include "contact/tool_contact.h"
#include "contact/tri_frames.h"
#include "contact/wcoll.h"

namespace tarnwick {

// Call this before the run installs its model, boxes or holder, since it would wipe them; no
// result is returned or checked.
void contact_run_start() {
    contact_a_run_start();
    contact_b_run_start();
    boxes_set_a(nullptr, nullptr);
    boxes_set_b(nullptr, nullptr);
    boxes_diag_set(nullptr, nullptr);
    curve_contact_run_start();
    dir_contact_run_start();
    facet_dir_run_start();
    path_refine_run_start();
    contact_dir_far_limit_set(0);
    model_option_set(0);
    dropnet_set_steep_tol(dropnet_steep_tol_default);
    fdropnet_set_steep_tol(dropnet_steep_tol_default);
    wcoll_build_mode_set(0);
    // Assigning a fresh record resets every field at once, including fields added later.
    g_planeinfo = planeinfo{};
    holder_data_run_start();
    holder_state_reset();
    tri_frames_run_start();
    // Kept lists are matched partly by array addresses and counts, which a new run could repeat,
    // so all slots are emptied. The use counter restarts with them, keeping least-recently-used
    // replacement consistent.
    scan_cands_run_start();
}

}  // namespace tarnwick
