// Parallel and level zone paths. Each strategy works out the step s and the depth d from the
// pass flag, the angle step theta between neighbouring paths from the reference radius R (the
// reference tool's radius after the allowance) and the radius difference rd of reference tool
// and cutter, fills a chain with the plines (zone_parallel) or the fillet arcs (the fillet
// variants), orders and turns the chain, and emits it as one or more part blocks. The emitter
// trims, marks against the stock, checks the holder and reduces every path before it goes out,
// with the floor height lowered and the cutter a little thinner for the emission.
#include "rest/zones/zone_parallel.h"

#include <algorithm>
#include <cmath>

#include "contact/contact_b.h"
#include "contact/holder_state.h"
#include "contact/model_contact.h"
#include "curves/link_curve.h"
#include "cycle/base/capacity.h"
#include "cycle/base/cfg_block.h"
#include "cycle/base/messages.h"
#include "cycle/output/nc_output.h"
#include "geom/plist.h"
#include "geom/plist_reduce.h"
#include "paths/emit.h"
#include "paths/link_state.h"
#include "paths/plist_chain.h"
#include "rest/curves/bicontact.h"
#include "rest/curves/fillet.h"
#include "rest/setup/rest_state.h"
#include "rest/zones/pass3.h"
#include "rest/zones/pencil_zone.h"
#include "rest/curves/pline.h"
#include "rest/curves/rest_kvx_bnd.h"
#include "rest/setup/rest_setup.h"
#include "rest/curves/rest_slide.h"
#include "rest/setup/rest_vec.h"
#include "rest/setup/tolerances.h"

namespace tarnwick {
namespace {

void send(int number, const char* text) { (void)msg_string(zone_msg_class, number, text, ""); }

// Step and depth by the pass flag: the vertical step with the Z projection depth for the
// vertical-step variant, else the horizontal ones.
struct step_depth {
    double s;
    double d;
};

step_depth steps_for(int pass_flag) {
    const cfg_block_record& b = g_cfg_block;
    if (pass_flag == zone_par_pass_vertical) return {b.vertzustel, b.zproj_depth};
    return {b.horizustel, b.proj_depth};
}

// A reference tool other than a ball reaches farther than its radius.
double depth_for_reference(double d, const bicontact_curve* zone) {
    const cfg_block_record& b = g_cfg_block;
    if (b.ref_frtyp != tool_type_ball) d += zone_max_reach(zone) - b.ref_radius + b.ref_bogen;
    return d;
}

int level_mode_for(int pass_flag) {
    const cfg_block_record& b = g_cfg_block;
    if (b.zextend == 0) return 0;
    return pass_flag == zone_par_pass_vertical && (b.zcondition == 2 || b.zextend == 1) ? 1 : 0;
}

// rd = *REF_RADIUS + *AUFMASS - r after raising the zone; -1 (message 1234) when the reference
// tool is not larger than the cutter.
int radius_difference(bicontact_curve* zone, const model* m, double* rd) {
    const cfg_block_record& b = g_cfg_block;
    *rd = b.ref_radius + b.aufmass - m->tool->radius;
    (void)zone_raise_centres(zone);
    if (*rd < zone_par_tol) {
        send(zone_msg_same_radius, "* Error: Cutter radius = Reference radius");
        return zone_failed;
    }
    return 0;
}

void model_for_zone(model* m) {
    m->floor_contact = 0;
    m->guide = nullptr;
    m->boundary = nullptr;
}

void install_engine_b(model* m) {
    contact_set_model_b(m->tris, m->item_min, m->item_max, m->box_cands, m->box_min.z, m->box_max.z, 0);
}

// The strategies' result from the last emission result.
int zone_result(int er) {
    if (er == -2) return zone_holder_stop;
    if (er >= 0) return cancel_poll() != 0 ? zone_cancelled : 0;
    if (er == -5) return zone_failed;
    send(zone_msg_disk_full, zone_msg_disk_full_text);
    return zone_failed;
}

// Emits every node of the chain as one part block until an emission fails.
template <class Prepare>
int emit_nodes(plist_chain* chain, link_params* local, model* m, bicontact_curve* zone, const char* block,
               Prepare prepare) {
    int er = 1;
    for (plist_chain* node = chain; node != nullptr; node = node->next) {
        link_params lp = *local;
        prepare(node, &lp);
        macro_name_set(block);
        g_rest_state.emit_block = block;
        er = zone_emit_parallel(node, &lp, m, zone);
        g_rest_state.emit_block = zone_block_parallel;
        zone_block_end(block);
        if (er < 0) break;
    }
    return er;
}

bool tilt_no_stop() { return g_cfg_block.tilt_strategy == zone_par_tilt_no_stop; }

// The end of zone_emit_parallel after a holder stop: the stored collision position goes out as
// a tool point when there is one.
int holder_stop_end(model* m, double floor_z) {
    vec3 ref{};
    if (holder_ref_get(&ref) != 0) (void)nc_output_point(ref);
    (void)msg_string(zone_msg_class, pencil_msg_holder, "* Tool holder Collision", "");
    m->z_bottom = floor_z;
    return tilt_no_stop() ? 0 : -2;
}

}  // namespace

int zone_link_gouges(model* m, const vec3* a, const vec3* b) { return link_gouges(m, a, b); }

void zone_block_end(const char* name) {
    if (!g_rest_state.block_open) return;
    g_rest_state.block_open = false;
    (void)nc_end_rmat_part(name);  // an output failure shows in the next emission or the flush
}

double zone_max_reach(const bicontact_curve* zone) {
    double reach = 0.0;
    if (zone == nullptr) return reach;
    for (std::int32_t i = 0; i < zone->count; ++i) {
        const bicontact_point& p = zone->points[i];
        reach = std::max({reach, rv_dist(p.centre, p.first), rv_dist(p.centre, p.second)});
    }
    return reach;
}

int zone_raise_centres(bicontact_curve* zone) {
    const cfg_block_record& b = g_cfg_block;
    auto corner = [](int type, double corner_radius, double radius) {
        if (type == tool_type_flat) return 0.0;
        if (type == tool_type_torus) return corner_radius;
        return radius;
    };
    const double e = corner(b.frtyp, b.frbogen, b.frradius) + parallel_corner_excess - corner(b.ref_frtyp, b.ref_bogen, b.ref_radius);
    if (e <= 0.0 || zone == nullptr) return 0;
    for (std::int32_t i = 0; i < zone->count; ++i) zone->points[i].centre.z += e;
    return 1;
}

int zone_parallel_count(double alpha, double theta, double s, double ref_radius, int method) {
    if (method == rest_method_pencil || ref_radius - zone_par_tol < s) return 1;
    // theta is at least the tolerance here and alpha at most pi / 2.
    return 2 * static_cast<int>(std::floor(alpha / std::fabs(theta))) + 3;
}

int zone_parallel(model* m, bicontact_curve* zone, link_params* lp, int pass_flag) {
    if (m == nullptr || m->tool == nullptr || zone == nullptr || lp == nullptr) return zone_failed;
    const cfg_block_record& b = g_cfg_block;
    const step_depth sd = steps_for(pass_flag);
    const double s = sd.s;
    const double d = depth_for_reference(sd.d, zone);
    const double w = zone_max_width(zone);
    double h = 0.5 * w;
    link_curve_set_limit(w);
    double rd = 0.0;
    if (radius_difference(zone, m, &rd) < 0) return zone_failed;
    const double big_r = g_rest_state.rest_run.ref_radius;
    const double r = m->tool->radius;
    // A reference radius that does not exceed zero cannot give an angle.
    if (!(big_r > zone_par_tol)) return zone_failed;
    h = std::min(h, big_r);
    const double alpha = std::asin(std::min(1.0, h / big_r));
    const double d1 = std::min(d, 0.5 * (big_r - r));
    const double theta = s / rd * big_r / (big_r + d1);
    if (!(std::fabs(theta) >= zone_par_tol)) {
        send(zone_msg_step_small, "* Error: horizontal step too small");
        return zone_no_memory;
    }
    const int n = zone_parallel_count(alpha, theta, s, b.ref_radius, b.method);
    plist_chain_owner chain{plist_chain_new_filled(n, theta, h, zone_par_chain_capacity)};
    if (!chain) {
        send(zone_msg_no_list, "* Error: no memory for Point list");
        return zone_no_memory;
    }
    model_for_zone(m);
    if (m->step_min < zone_par_min_gap) m->step_max = zone_par_station_step;
    m->step_max = std::min(m->step_max, lp->reduce_tol_b);
    // The plines need the curve's flags.
    if (zone->flags == nullptr) {
        zone->flags = capacity_alloc<std::uint8_t>(std::max(zone->capacity, zone->count));
        if (zone->flags == nullptr) return zone_no_memory;
    }
    const int pr = pline_prepare(m, chain.get(), zone, big_r, d, b.check_shaft);
    if (pr < 0) return pr;

    link_params local = *lp;
    local.link_distance = zone_par_link_factor * big_r;
    const int er = emit_nodes(chain.get(), &local, m, zone, zone_block_parallel, [&](plist_chain* node, link_params* l) {
        if (zone_z_flag() != 0) {
            plist_chain_set_directions(node, 0);
            if (b.climb != 0) plist_chain_swap_pairs(node);
        } else {
            plist_chain_set_directions(node, b.climb);
        }
        if (b.par_cutdir != 0) {
            (void)plist_chain_zigzag_order(node, b.par_cutdir);
            l->link_mode = link_mode_none;
        }
        (void)kvx_write_path_pieces(node, zone, r, 0);  // display output only
    });
    chain.reset();
    return zone_result(er);
}

namespace {

// The common part of the two fillet strategies after the chain is filled.
int fillet_emit(plist_chain* chain, link_params* lp, model* m, bicontact_curve* zone, double big_r, bool orient,
                int pass_flag) {
    const cfg_block_record& b = g_cfg_block;
    const double r = m->tool->radius;
    link_params local = *lp;
    local.link_distance = zone_par_link_factor * big_r;
    local.link_mode = link_mode_direct;
    return emit_nodes(chain, &local, m, zone, zone_block_zlevel, [&](plist_chain* node, link_params*) {
        if (orient) {
            if (pass_flag == zone_par_pass_vertical) plist_chain_orient_mode_set(b.climb);
            plist_chain_orient(node);
            if (pass_flag == zone_par_pass_vertical) plist_chain_orient_mode_set(-1);
        }
        plist_chain_reverse_alternate(node, b.climb, b.vcut);
        (void)kvx_write_path_pieces(node, zone, r, 1);  // display output only
    });
}

// Angle step of the fillet strategies; -3 (message 1235) when too small.
int fillet_theta(double s, double rd, double big_r, double d, double* theta) {
    *theta = big_r * s / rd / (big_r + d);
    if (!(std::fabs(*theta) >= zone_par_tol)) {
        send(zone_msg_step_small, "* Error: horizontal step too small");
        return zone_no_memory;
    }
    return 0;
}

// The chain of a fillet strategy: half the zone's width, at most the reference radius, as its
// reach (the link curves limited to half of that) and the angle step from s and d; the model
// set up for the zone. 0, or the zone result of a failure.
int fillet_chain_prepare(bicontact_curve* zone, model* m, double s, double d, plist_chain_owner& chain) {
    double h = 0.5 * zone_max_width(zone);
    link_curve_set_limit(0.5 * h);
    double rd = 0.0;
    if (radius_difference(zone, m, &rd) < 0) return zone_failed;
    const double big_r = g_rest_state.rest_run.ref_radius;
    h = std::min(h, big_r);
    double theta = 0.0;
    if (fillet_theta(s, rd, big_r, d, &theta) < 0) return zone_no_memory;
    chain.reset(plist_chain_new(zone_par_chain_capacity, theta, h));
    if (!chain) {
        send(zone_msg_no_list, "* Error: no memory for Point list");
        return zone_no_memory;
    }
    install_engine_b(m);
    model_for_zone(m);
    return 0;
}

}  // namespace

int zone_parallel_fillet(link_params* lp, model* m, bicontact_curve* zone, int pass_flag) {
    if (m == nullptr || m->tool == nullptr || zone == nullptr || lp == nullptr) return zone_failed;
    const cfg_block_record& b = g_cfg_block;
    const step_depth sd = steps_for(pass_flag);
    const double s = sd.s;
    const double d = depth_for_reference(sd.d, zone);
    const int level = level_mode_for(pass_flag);
    const double big_r = g_rest_state.rest_run.ref_radius;
    plist_chain_owner chain;
    if (const int pr = fillet_chain_prepare(zone, m, s, d, chain); pr != 0) return pr;
    const int fr = fillet_path_b(m, chain.get(), zone, big_r, d, s, b.connect_smooth, b.fillet_radius, level);
    if (fr < 0) return fr;
    const int er = fillet_emit(chain.get(), lp, m, zone, big_r, true, pass_flag);
    chain.reset();
    return zone_result(er);
}

int zone_level_fillet(bicontact_curve* zone, link_params* lp, model* m) {
    if (m == nullptr || m->tool == nullptr || zone == nullptr || lp == nullptr) return zone_failed;
    const cfg_block_record& b = g_cfg_block;
    // The angle step uses the horizontal step with the Z projection depth; the fillet code
    // steps vertically.
    const double s = b.horizustel;
    const double d = b.zproj_depth;
    int level = b.zcondition == 2 ? 1 : 0;
    if (b.zextend == 0) level = 0;
    if (b.zextend == 1) level = 1;
    const double big_r = g_rest_state.rest_run.ref_radius;
    plist_chain_owner chain;
    if (const int pr = fillet_chain_prepare(zone, m, s, d, chain); pr != 0) return pr;
    const int fr = fillet_path_a(m, chain.get(), zone, big_r, b.zproj_depth, b.vertzustel, b.connect_smooth, level,
                                 b.fillet_radius, b.tief);
    if (fr < 0) return fr;
    const int er = fillet_emit(chain.get(), lp, m, zone, big_r, false, 0);
    chain.reset();
    return zone_result(er);
}

int zone_emit_parallel(plist_chain* chain, link_params* lp, model* m, bicontact_curve* zone) {
    if (chain == nullptr || lp == nullptr || m == nullptr || m->tool == nullptr) return -1;
    const cfg_block_record& b = g_cfg_block;
    const double floor_z = m->z_bottom;
    m->z_bottom -= zone_par_floor_drop;
    link_params local = *lp;
    local.link_mode = link_mode_first_not_direct;
    plist_set_owner set{b.sort_parallel != 0 ? plist_set_new(chain->count) : nullptr};
    if (!set) macro_name_set(g_rest_state.emit_block);
    int hc = 1;
    bool stopped = false;
    for (int k = chain->count - 1; k >= 0; --k) {
        // Thousands of paths take long to link and write: a stop request ends the emission,
        // and the zone's result reports the cancel.
        if (cancel_poll() != 0) {
            stopped = true;
            break;
        }
        point_list* path = chain->items[k];
        if (path == nullptr || path->count == 0) continue;
        const int trimmed = b.trim_bnd != 0 ? pencil_path_trim(path) : 0;
        hc = pencil_path_stock_holder(path, lp, m);
        if (b.side_macro != 0) {
            emit_axis_mode_set(1);
            pencil_side_axes(m->tool, zone, path);
        } else {
            // The second vectors of these paths hold the reference centres, not tool axes.
            emit_axis_mode_set(0);
        }
        (void)plist_reduce(path, b.step_max, b.step_min);
        // A point that no slide could free (its origin blocked) ends the run beside it.
        (void)plist_break_blocked(m, path);  // the count is not needed here
        // A straight move that would reach into the material ends the run before it.
        (void)plist_break_cutting_moves(m, path);  // the count is not needed here
        // A link that would cut goes over the clearance plane instead; tested with the cutter's
        // own radius, before it is thinned for the emission, on the points that go out.
        if (!set) plist_remove_deleted(path);
        const bool unsafe = !set && plist_links_gouge(m, path, local.link_distance);
        const double radius = m->tool->radius;
        m->tool->radius -= m->step_min;
        int er = 1;
        if (set) {
            if (plist_set_add(set.get(), path) < 0) er = -1;
        } else {
            if (trimmed != 0 || unsafe) local.link_distance = 0.0;
            er = emit_path_with_macros(path, &local, m);
            if (er >= 0 && path->count > 0) g_rest_state.block_open = true;
        }
        m->tool->radius = radius;
        local = *lp;
        if (er == zone_holder_stop || hc < 0) return holder_stop_end(m, floor_z);
        if (er < 0) {
            if (!set) zone_block_end(g_rest_state.emit_block);
            m->z_bottom = floor_z;
            return tilt_no_stop() ? 0 : er;
        }
    }
    if (set && !stopped) {
        (void)plist_set_mark_shared_range(set.get(), 0);
        // The set emission opens and ends its own blocks.
        const int er = plist_set_emit_parallel(set.get(), lp, m);
        if (er == zone_holder_stop || hc < 0) return holder_stop_end(m, floor_z);
    } else if (!set) {
        zone_block_end(g_rest_state.emit_block);
    }
    m->z_bottom = floor_z;
    (void)link_flags_force();
    return 1;
}

namespace {

// The contact along a point's own direction moves a flat or torus cutter whose axis lies along
// that direction: tilted, its rim clears the two faces of the valley well above the bottom, so
// the point usually stays where the reference tool's surface left it, where the upright cutter
// stands with its rim in the wall. Each such point slides back along its direction towards the
// reference tool's centre to the deepest place where the upright tool stands clear, and then
// straight down until it rests on the part, no lower than the reference tool's own bottom: on a
// floor at the foot of a wall the rim touches the wall there. A point whose centre is not free
// stays, and the break check that follows ends the run beside it.
void valley_slide_vertical(model* m, point_list* path, double ref_radius) {
    for (std::int32_t i = 0; i < path->count; ++i) {
        if (plist_type(path, i) == pt_type::break_point) continue;
        const vec3 origin = rv_add(path->points[i], rv_scale(path->vectors[i], ref_radius));
        vec3 target = path->points[i];
        if (rest_point_slide(m, &target, &origin, nullptr, 0) <= 0) continue;
        const vec3 slid = target;
        target.z = std::min(slid.z, origin.z - ref_radius);
        if (target.z < slid.z && rest_point_slide(m, &target, &slid, nullptr, 0) <= 0) target = slid;
        path->points[i] = target;
    }
}

}  // namespace

int zone_valley_bottom(bicontact_curve* zone, link_params* lp, model* m) {
    if (zone == nullptr || lp == nullptr || m == nullptr || m->tool == nullptr) return 0;
    const cfg_block_record& b = g_cfg_block;
    plist_owner path{plist_new(zone_par_chain_capacity, 1)};
    if (!path) return 0;
    double run = 0.0;
    for (std::int32_t i = 0; i < zone->count; ++i) {
        const bicontact_point& p = zone->points[i];
        vec3 u{};
        if (!rv_unit(rv_sub(p.centre, rv_mid(p.first, p.second)), &u)) break;
        if (i > 0) run += rv_dist(p.centre, zone->points[i - 1].centre);
        if (plist_insert_sorted(path.get(), run, &p.centre, 0, &u, 1) < 0) break;
    }
    // The reference tool's surface point towards the valley bottom.
    for (std::int32_t i = 0; i < path->count; ++i)
        path->points[i] = rv_sub(path->points[i], rv_scale(path->vectors[i], b.ref_radius));
    (void)model_path_refine(m, path.get(), b.ref_radius, nullptr, 0);
    if (m->tool->type != tool_type_ball) valley_slide_vertical(m, path.get(), b.ref_radius);
    (void)plist_reduce(path.get(), lp->reduce_tol_b, lp->reduce_tol_a);
    // The contact along the rays sees the cutter alone, not its shank under a leaning face.
    (void)plist_break_blocked(m, path.get());  // the count is not needed here
    // Points of the valley bottom lie far apart where the valley runs straight: the moves
    // between them may cut across a bend of the part.
    (void)plist_break_cutting_moves(m, path.get());  // the count is not needed here
    (void)emit_path_with_macros(path.get(), lp, m);  // the zone ends without error whatever it gives
    return 0;
}

}  // namespace tarnwick
