// The zone drivers of the rest cycle: holder data, holder height grid and stock model are set up
// once, then every zone is machined by the strategy of *METHOD with its progress message (the
// level driver runs the steep zones along their profile paths with the level fillets instead).
// Zones that a join of the curve network emptied are passed over and not counted. A cancel or
// a holder stop ends the loop (flushing what was written); a zone whose strategy fails
// otherwise is reported by its number and the loop goes on with the next one, so that one zone
// that cannot be machined does not throw away the others. rest_free_zones releases what the
// driver made on every way out.
#include "rest/zones/zone_driver.h"

#include <algorithm>
#include <cmath>
#include <ctime>

#include "contact/holder_data.h"
#include "contact/model_contact.h"
#include "contact/raster.h"
#include "cycle/base/cfg_block.h"
#include "cycle/base/messages.h"
#include "geom/grid.h"
#include "geom/plist.h"
#include "paths/clearance.h"
#include "paths/emit.h"
#include "paths/link_state.h"
#include "paths/macro.h"
#include "rest/curves/bicontact.h"
#include "rest/setup/rest_state.h"
#include "rest/zones/pencil_zone.h"
#include "rest/curves/profile_section.h"
#include "rest/setup/rest_setup.h"
#include "rest/curves/steep_flat.h"
#include "rest/zones/zone_parallel.h"

namespace tarnwick {
namespace {

bool text_empty(const cfg_text<cfg_text_size>& t) { return t[0] == '\0'; }

// Holder collision data and the holder height grid: 1, or a negative set-up result.
int zone_holder_setup(link_params* lp, model* m) {
    cfg_block_record& b = g_cfg_block;
    if (lp->holder_check == 0) {
        (void)holder_tool_setup(m, *lp, 0.0);
        return 1;
    }
    double cell = holder_clearance();
    int r = 1;
    if (b.wcoll != 0) {
        if (!text_empty(b.holder_3df) || !text_empty(b.head_3df)) {
            r = holder_check_setup_files(m, lp->geom, b.aufmass, b.holder_3df.data(), b.head_3df.data(),
                                         b.holder_kvx.data(), b.head_kvx.data(), b.holder_clearance,
                                         b.head_clearance);
        } else {
            r = holder_check_setup(m, lp->geom, cell, 0.0);
        }
        b.wcoll = 0;
        cell = 0.0;
    }
    if (r < 0) return r;
    if (lp->holder_grid == nullptr) {
        hgrid_owner grid{hgrid_new(cell, m->box_min, m->box_max)};
        if (!grid) return -1;
        if (raster_lines_project(grid.get(), m) < 0) return -1;
        g_rest_state.zone_grid = grid.release();
        lp->holder_grid = g_rest_state.zone_grid;
    }
    return 1;
}

// The stock model of *STOCK_3DF, when named: replaces the one kept.
void zone_stock_load(const model* m) {
    const cfg_block_record& b = g_cfg_block;
    if (text_empty(b.stock_3df)) return;
    model_delete(g_rest_state.stock_model);
    g_rest_state.stock_model = model_new_from_file(b.stock_3df.data(), m);
}


int zone_run_strategy(bicontact_curve* zone, link_params* lp, model* m, int pass_flag, long j, long n) {
    const cfg_block_record& b = g_cfg_block;
    switch (b.method) {
        case 0:
            (void)msg_long_pair(zone_msg_class, zone_msg_pencil, "* Pencil path %d/%d", j, n);
            if (std::fabs(b.ref_radius - b.frradius) < zone_same_radius_tol) {
                return zone_pencil_same_radius(zone, g_rest_state.zone_work, lp, m);
            }
            return zone_pencil_ref_radius(zone, g_rest_state.zone_work, lp, m);
        case 1:
            (void)msg_long_pair(zone_msg_class, zone_msg_rest_zone, "* Restmachining zone %d/%d", j, n);
            return zone_parallel_fillet(lp, m, zone, pass_flag);
        case 2:
            (void)msg_long_pair(zone_msg_class, zone_msg_rest_area, "* Restmaterial area %d/%d", j, n);
            if (b.parallel_mode == 1) return zone_valley_bottom(zone, lp, m);
            if (b.rflow != 0) return zone_flow(zone, lp, m, pass_flag);
            return zone_parallel(m, zone, lp, pass_flag);
        case 3:
        case 4:
        case 5:
        case 6:
            (void)msg_long_pair(zone_msg_class, zone_msg_rest_area_other, "* Restmaterial area %d/%d", j, n);
            if (b.method == 4) return zone_cross_spline(zone, g_rest_state.zone_work, lp, m);
            if (b.method == 5) return zone_cross_refined(zone, g_rest_state.zone_work, lp, m);
            if (b.method == 6) return zone_cross_contact(zone, g_rest_state.zone_work, lp, m);
            return 0;
        default:
            return 0;
    }
}

// A cancel or a holder stop ends a driver; any other failure costs only its zone.
bool zone_ends_driver(int r) { return r == zone_cancelled || r == zone_holder_stop; }

void zone_skipped_message(long j, long n) {
    (void)msg_long_pair(zone_msg_class, zone_msg_skipped, zone_msg_skipped_text, j, n);
}

// The zones that hold points: the ones the drivers machine and number.
long zone_count(const bicontact_curve* zones) {
    long n = 0;
    for (const bicontact_curve* z = zones; z != nullptr; z = z->next) n += z->count > 0 ? 1 : 0;
    return n;
}

void zone_time_message(std::time_t start) {
    if (g_cfg_block.time_rest == 0) return;
    const std::time_t end = std::time(nullptr);
    (void)msg_double(zone_msg_class, zone_msg_time,
                     "* APT Generierung beendet.\n* Gesamtzeit fuer die Berechnung: %6.0f Sekunden",
                     std::difftime(end, start));
}

// Raises (or lowers) every tool centre of the zone.
void zone_shift_centres(bicontact_curve* zone, double dz) {
    for (std::int32_t i = 0; i < zone->count; ++i) zone->points[i].centre.z += dz;
}

}  // namespace

model* rest_stock_model() { return g_rest_state.stock_model; }

void zone_model_heights(model* m) {
    const cfg_block_record& b = g_cfg_block;
    const tool_shape* t = m->tool;
    m->z_bottom = m->box_min.z + t->tip_offset;
    m->z_top = m->box_max.z + t->radius + t->tip_offset + 1.0;
    if (b.bottom_ok != 0) m->z_bottom = b.tief + t->radius;
    if (b.aufmass < 0.0) m->z_bottom += b.aufmass;
}

void rest_free_zones() {
    plist_free(g_rest_state.zone_work);
    g_rest_state.zone_work = nullptr;
    hgrid_free(g_rest_state.zone_grid);
    g_rest_state.zone_grid = nullptr;
    holder_check_free();
    // The stock model is released with the rest, so that no driver run leaves it behind.
    model_delete(g_rest_state.stock_model);
    g_rest_state.stock_model = nullptr;
    g_cfg_block.wcoll = 1;
}

int rest_zone_driver(bicontact_curve* zones, link_params* lp, model* m, int pass_flag) {
    if (lp == nullptr || m == nullptr || m->tool == nullptr) return zone_failed;
    cfg_block_record& b = g_cfg_block;
    plist_free(g_rest_state.zone_work);
    g_rest_state.zone_work = plist_new(zone_work_capacity, 1);
    if (g_rest_state.zone_work == nullptr) return zone_no_memory;
    zone_model_heights(m);
    if (zone_holder_setup(lp, m) < 0) {
        // The grid the driver made goes with the rest; a stale pointer must not stay behind.
        if (lp->holder_grid == g_rest_state.zone_grid) lp->holder_grid = nullptr;
        rest_free_zones();
        return zone_no_memory;
    }
    zone_stock_load(m);

    const long n = zone_count(zones);
    const long skip = b.redo_cfg != 0 ? b.skip_bnd : 0;

    long j = 0;
    for (bicontact_curve* zone = zones; zone != nullptr; zone = zone->next) {
        // A zone without points has nothing to machine (a join moved its points away).
        if (zone->count < 1) continue;
        ++j;
        const std::time_t start = b.time_rest != 0 ? std::time(nullptr) : 0;
        if (j <= skip) continue;
        const int r = zone_run_strategy(zone, lp, m, pass_flag, j, n);
        if (zone_ends_driver(r)) {
            (void)emit_job_end(lp, m);
            link_curves_free();
            if (lp->holder_grid == g_rest_state.zone_grid) lp->holder_grid = nullptr;
            rest_free_zones();
            return r;
        }
        if (r < 0) {
            zone_skipped_message(j, n);
            continue;
        }
        zone_time_message(start);
    }
    if (emit_job_end(lp, m) < 0) {
        (void)msg_string(zone_msg_class, zone_msg_disk_full, zone_msg_disk_full_text, "");
        if (lp->holder_grid == g_rest_state.zone_grid) lp->holder_grid = nullptr;
        rest_free_zones();
        return zone_failed;
    }
    link_curves_free();
    rest_free_zones();
    lp->holder_grid = nullptr;
    return 0;
}

int rest_zone_driver_z(bicontact_curve* zones, link_params* lp, model* m) {
    if (lp == nullptr || m == nullptr || m->tool == nullptr) return zone_failed;
    cfg_block_record& b = g_cfg_block;
    const tool_shape* t = m->tool;
    const double margin = std::max(0.0, (t->type == tool_type_ball ? t->radius : t->corner) - b.ref_bogen);
    plist_owner profile{plist_new(zone_work_capacity, 1)};
    plist_free(g_rest_state.zone_work);
    g_rest_state.zone_work = plist_new(zone_work_capacity, 1);
    if (!profile || g_rest_state.zone_work == nullptr) {
        plist_free(g_rest_state.zone_work);
        g_rest_state.zone_work = nullptr;
        return zone_no_memory;
    }
    m->z_bottom = m->box_min.z + t->tip_offset;
    m->z_top = m->box_max.z + t->radius + t->tip_offset + 1.0;
    // Every way out releases what the driver made; the grid pointer must not dangle.
    auto release = [&]() {
        if (lp->holder_grid == g_rest_state.zone_grid) lp->holder_grid = nullptr;
        rest_free_zones();
    };
    if (zone_holder_setup(lp, m) < 0) {
        release();
        return zone_failed;
    }
    zone_stock_load(m);
    const long skip = b.redo_cfg != 0 ? b.skip_bnd : 0;
    const long n = zone_count(zones);

    long j = 0;
    for (bicontact_curve* zone = zones; zone != nullptr; zone = zone->next) {
        if (zone->count < 1) continue;
        ++j;
        const std::time_t start = b.time_rest != 0 ? std::time(nullptr) : 0;
        if (j <= skip) continue;
        if (b.method != rest_method_rest && b.method != rest_method_rest2) continue;
        profile->count = 0;
        (void)curve_order_by_height(zone, 1);  // a failure leaves the zone's own order
        profile_keep_going_set(1);
        const bool raise = margin > zone_same_radius_tol;
        if (raise) zone_shift_centres(zone, margin);
        const int pr = refcurve_profile_path(m, profile.get(), zone, b.ref_radius);
        if (raise) zone_shift_centres(zone, -margin);
        profile_keep_going_set(0);
        if (pr == zone_cancelled) {
            link_curves_free();
            release();
            return pr;
        }
        if (pr < 0) {
            zone_skipped_message(j, n);
            continue;
        }
        macro_name_set(zone_block_zlevel);
        const int r = zone_level_fillet(zone, lp, m);
        zone_block_end(zone_block_zlevel);
        if (zone_ends_driver(r)) {
            (void)emit_job_end(lp, m);
            link_curves_free();
            release();
            return r;
        }
        if (r < 0) {
            zone_skipped_message(j, n);
            continue;
        }
        zone_time_message(start);
    }
    if (emit_job_end(lp, m) < 0) {
        (void)msg_string(zone_msg_class, zone_msg_disk_full, zone_msg_disk_full_text, "");
        release();
        return zone_failed;
    }
    link_curves_free();
    profile.reset();
    rest_free_zones();
    lp->holder_grid = nullptr;
    return 0;
}

}  // namespace tarnwick
