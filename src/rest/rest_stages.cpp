// Placeholders of the stages that follow detection. The steep section curves report that
// nothing was generated. The curve generation is a short stand-in until the full pass with
// its curve network and steep/flat split is in: it traces one bi-contact curve from every free
// rest-information record with the profile lines and hands the curves as zones to the zone
// driver with the cutter installed.
#include <cmath>

#include "cycle/base/cfg_block.h"
#include "cycle/base/messages.h"
#include "models/model_grid.h"
#include "paths/link_state.h"
#include "rest/bicontact.h"
#include "rest/profile_line.h"
#include "rest/profile_section.h"
#include "rest/rest_detect.h"
#include "rest/rest_main.h"
#include "rest/zone_driver.h"

namespace tarnwick {
namespace {

constexpr std::int32_t work_curve_capacity = 500;
// A start record that gave an empty curve is moved this far in x, out of the way of the
// searches by x.
constexpr double start_record_park = -50000.0;

// Cutter, probe width and facet grid for the zone paths.
int zone_prepare(model* m) {
    const cfg_block_record& b = g_cfg_block;
    (void)rest_prepare_pass(m, 1);
    profile_probe_width_set(m->tool);
    const double radius = m->tool->radius;
    m->tool->radius = b.proj_depth + b.aufmass + b.ref_radius;
    const int g = model_build_grid(m);
    m->tool->radius = radius;
    return g;
}

}  // namespace

int rest_section_curves(model*, void*, void*) { return 0; }

int rest_generate_curves(model* m, link_params* lp) {
    if (m == nullptr || lp == nullptr || m->tool == nullptr) return -1;
    cfg_block_record& b = g_cfg_block;
    rif_list* info = rif_info();
    if (info == nullptr) return 0;
    const double step_min = m->step_min;
    profile_contact_width_set(m->tool);
    bicontact_curve_owner work{bicontact_curve_new(work_curve_capacity, 1)};
    if (!work) return -1;
    bicontact_list_owner zones;
    int result = 0;
    for (std::int32_t k = rif_list_first_free(info); k >= 0; k = rif_list_first_free(info)) {
        if (cancel_poll() != 0) {
            result = -2;
            break;
        }
        work->count = 0;
        bicontact_claim_mark();
        const bicontact_point start = info->points[k];
        const int r = profile_line_path(m, &start, work.get(), info, b.rif_tol);
        if (r == -2) {
            result = -2;
            break;
        }
        if (info->flags[k] == 0) {
            info->flags[k] = 1;
            if (work->count == 0) info->points[k].centre.x += start_record_park;
        }
        if (r < 0) break;
        bicontact_curve_compact(work.get());
        bicontact_curve_orient_contacts(work.get());
        if (work->count >= 2) {
            bicontact_curve* copy = bicontact_curve_copy(zones.get(), work.get());
            if (copy == nullptr) {
                result = -1;
                break;
            }
            (void)zones.release();
            zones.reset(copy);
        }
    }
    m->step_min = step_min;
    if (result < 0 || !zones) return result;
    if (zone_prepare(m) < 0) return -1;
    bicontact_list_lengths(zones.get());
    b.wcoll = 1;
    (void)link_state_reset();
    boundary_rec* kept = m->boundary;
    m->boundary = nullptr;
    result = rest_zone_driver(zones.get(), lp, m, 0);
    m->boundary = kept;
    return result;
}

}  // namespace tarnwick
