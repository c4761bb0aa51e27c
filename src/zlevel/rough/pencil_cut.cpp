// The pencil cut control. One job at a time: its drop-height grid and boundary contour are
// module statics between zcut_control and zcut_free. A level whose closed paths fail is tried
// again up to 14 times at heights moved alternately down and up by a growing offset, with the
// chord tolerance halved each time; the alternation runs on across the levels of a run.
#include "zlevel/rough/pencil_cut.h"

#include <cmath>

#include "contact/dropnet.h"
#include "contact/levelmask.h"
#include "curves/pkont3d.h"
#include "cycle/base/error.h"
#include "cycle/base/messages.h"
#include "cycle/base/zfin_settings.h"
#include "geom/kont2d.h"
#include "geom/tlist.h"
#include "geom/tri_mesh.h"
#include "models/boundary.h"
#include "models/model.h"
#include "models/model_copy.h"
#include "models/model_grid.h"
#include "zlevel/exchange/zlevel_state.h"
#include "zlevel/rough/rough_setup.h"

namespace tarnwick {
namespace {

// Hands the code back so that a caller can report and return in one statement; the line comes from
// the caller's __LINE__.
int fail(int code, int line) {
    (void)error_report(code, zcut_source, line);
    return code;
}

// A null text counts as blank, just like one made of spaces and tabs.
bool blank(const char* t) {
    for (; t != nullptr && *t != '\0'; ++t)
        if (*t != ' ' && *t != '\t') return false;
    return true;
}

// The index hangs on the contour, so it is released while the contour can still be reached.
// Clearing the static allows repeated calls, but a job->boundary that pointed here is stale
// afterwards.
void free_boundary_contour() {
    if (g_zlevel_state.zcut.boundary == nullptr) return;
    (void)tri_mesh_free(g_zlevel_state.zcut.boundary->index);
    g_zlevel_state.zcut.boundary->index = nullptr;
    kont2d_free(g_zlevel_state.zcut.boundary);
    g_zlevel_state.zcut.boundary = nullptr;
}

// Without a tool the result stays all zero, so callers need no null test of their own.
arczpath_tool tool_of(const model* copy) {
    arczpath_tool t{};
    if (copy != nullptr && copy->tool != nullptr) {
        t.radius = copy->tool->radius;
        t.corner = copy->tool->corner;
        t.kind = copy->tool->type;
    }
    return t;
}

// The context only borrows the arrays of the selection and the boundary. It is therefore filled
// after the selection is, and again at the start of each level.
void fill_context(zcut_job* job) {
    arczpath_context& c = job->context;
    c = arczpath_context{};
    c.triangles = job->selection.tris;
    c.boundary = job->boundary;
    c.order = job->selection.indices;
    c.item_min = job->selection.item_min;
    c.item_max = job->selection.item_max;
    c.pairs = job->selection.pairs;
    c.cut_pairs = job->selection.pairs2;
    c.slab_pairs = job->selection.pairs3;
}

// The tolerance and height are separate arguments because a retry changes both while the settings
// stay as they are.
arczpath_options options_of(const model* copy, double tolerance, double z) {
    arczpath_options o{};
    o.tolerance = tolerance;
    o.z = z;
    o.direction = 1;
    o.mdl = copy;
    o.multi_poly = zfin_settings_get()->multi_poly;
    return o;
}

}  // namespace

// Null before zcut_control has built the grid and again after zcut_free.
const DropNet* zcut_dropnet() { return g_zlevel_state.zcut.net; }
int zcut_retry_count() { return g_zlevel_state.zcut.retries; }
double zcut_retry_offset() { return g_zlevel_state.zcut.offset; }
long long zcut_alternation() { return g_zlevel_state.zcut.alternation; }

// Fits a whole number of steps into the inset contour box. For a width of 10 and a wanted step of
// 3, ceil(3.33) = 4 steps give 2.5, so the step is never coarser than asked. A width near zero
// keeps the wanted step, which avoids a division by zero.
int zcut_grid_size(double step, double factor, std::int32_t* rows, std::int32_t* columns, double* y_step,
                   double* x_step, double origin[2], const kont2d_contour* contour) {
    if (contour == nullptr || rows == nullptr || columns == nullptr || y_step == nullptr || x_step == nullptr ||
        origin == nullptr)
        return tw_fail;
    // A factor too close to zero counts as not set, and the plain step is used.
    const double d = std::fabs(factor) >= zcut_grid_min ? factor * step : step;
    // A step of zero or less would make the node counts unbounded.
    if (!(d > 0)) return tw_fail;
    const double w = contour->xmax - contour->xmin - 2 * zcut_grid_inset;
    const double h = contour->ymax - contour->ymin - 2 * zcut_grid_inset;
    *x_step = std::fabs(w) >= zcut_grid_min ? w / std::ceil(w / d) : d;
    *y_step = std::fabs(h) >= zcut_grid_min ? h / std::ceil(h / d) : d;
    // The first node lies one step outside the inset box, so the grid has a border on the low
    // side; the extra nodes in the counts have to cover this as well.
    origin[0] = contour->xmin + zcut_grid_inset - *x_step;
    origin[1] = contour->ymin + zcut_grid_inset - *y_step;
    *columns = static_cast<std::int32_t>(std::floor(w / *x_step + zcut_grid_round)) + zcut_grid_extra;
    *rows = static_cast<std::int32_t>(std::floor(h / *y_step + zcut_grid_round)) + zcut_grid_extra;
    return 1;
}

// Decides what follows an attempt: 1 for done, zcut_try_again with a changed height and tolerance
// in s, or a code that ends the level. The retry count and offset live in the module state, not in
// s.
int zcut_retry(zcut_retry_state* s) {
    if (s->a == tw_fail || s->b == tw_fail) return tw_fail;
    if (s->a == tw_cancelled || s->b == tw_cancelled) return tw_cancelled;
    // A success clears the count and offset for the next level but leaves the alternation running.
    // A negative b still turns the result into giving up.
    if (s->a >= 0) {
        g_zlevel_state.zcut.retries = 0;
        g_zlevel_state.zcut.offset = 0;
        return s->b < 0 ? zcut_given_up : 1;
    }
    if (g_zlevel_state.zcut.retries >= zcut_max_retries) {
        g_zlevel_state.zcut.retries = 0;
        g_zlevel_state.zcut.offset = 0;
        // The two codes that zcut_finish handles separately are passed on from the last attempt;
        // other failures become zcut_given_up.
        return s->a == arczpath_err_no_path || s->a == zcut_err_rough ? s->a : zcut_given_up;
    }
    ++g_zlevel_state.zcut.retries;
    g_zlevel_state.zcut.offset += zcut_retry_step;
    ++g_zlevel_state.zcut.alternation;
    // The offset is added to the height already moved, so the heights swing around the start. With
    // the alternation at 0 and a retry step d, the moves are -d, +2d, -3d and +4d, which gives z -
    // d, z + d, z - 2d and z + 2d. An odd alternation at the start makes the first move go up.
    s->height += g_zlevel_state.zcut.alternation % 2 == 0 ? g_zlevel_state.zcut.offset : -g_zlevel_state.zcut.offset;
    // The value 1 is what makes zcut_finish compute the paths again.
    s->a = s->b = 1;
    // A precision of 0.01 becomes 0.005 on the first retry and 0.0025 on the second.
    s->step /= 2;
    return zcut_try_again;
}

// Either argument may be null. It also serves as the clean-up of a failed zcut_control, so it has
// to cope with a job that is only partly built.
void zcut_free(zcut_job* job, model* copy) {
    if (copy != nullptr && (copy->tris != nullptr || copy->facets != nullptr)) {
        // zcut_control handed the copy to the roughing state; that record must not keep the
        // geometry released here (the below-model test would read it).
        model& rough = zrough_state_get()->copy;
        if (rough.tris == copy->tris && rough.facets == copy->facets) rough = model{};
        model_free(copy);
    }
    // The mask was made from the net and is released before it. Resetting the job drops its
    // borrowed pointers to the boundary and the triangles as well.
    if (job != nullptr) {
        pkont3d_free(job->contour);
        pkont3d_free(job->work);
        (void)int_list_free(job->starts);
        trisort_free(&job->selection);
        (void)levelmask_free(job->mask);
        *job = zcut_job{};
    }
    free_boundary_contour();
    (void)dropnet_free(g_zlevel_state.zcut.net);
    g_zlevel_state.zcut.net = nullptr;
}

// Prepares everything the levels share and returns 0 when zcut_finish may be called. The order
// matters: the boundary limits the copied geometry, the copy feeds the selection and the drop
// heights, and the mask takes its layout from the net.
int zcut_control(zcut_job* job, model* copy, const model* m) {
    if (job == nullptr || copy == nullptr || m == nullptr) return tw_fail;
    *job = zcut_job{};
    // One job at a time: what an earlier job left behind goes now.
    free_boundary_contour();
    (void)dropnet_free(g_zlevel_state.zcut.net);
    g_zlevel_state.zcut.net = nullptr;
    // Frees the job and the copy and passes the code through, so a failing step can clean up and
    // leave in one return.
    const auto release = [&](int code) {
        zcut_free(job, copy);
        return code;
    };
    job->contour = pkont3d_new(zcut_contour_capacity);
    job->starts = int_list_new(zcut_starts_capacity);
    job->work = pkont3d_new(zcut_work_capacity);
    if (job->contour == nullptr || job->starts == nullptr || job->work == nullptr)
        return release(fail(tw_fail, __LINE__));
    const zfin_settings* st = zfin_settings_get();
    (void)workdir_set(st->tmp_dir.data());
    (void)error_reset();

    // Without a tool the radius is 0, and the default rectangle below shrinks to the model's box.
    const double r = m->tool != nullptr ? m->tool->radius : 0.0;
    boundary_rec* b = nullptr;
    // A named boundary that cannot be read is an error; the rectangle around the model is used
    // only when no name is set.
    if (!blank(st->boundary.data())) {
        b = boundary_read(st->boundary.data(), 0, 0);
    } else {
        const double g = zcut_margin_factor * r;
        b = boundary_new_rect(m->box_min.x - g, m->box_max.x + g, m->box_min.y - g, m->box_max.y + g);
    }
    if (b == nullptr) {
        (void)msg_string(zcut_msg_class, zcut_msg_boundary, zcut_text_boundary, "");
        return release(fail(zcut_err_boundary, __LINE__));
    }
    g_zlevel_state.zcut.boundary = kont2d_from_boundary_rec_oriented(b, zcut_orientation, 0);
    if (g_zlevel_state.zcut.boundary == nullptr) {
        boundary_free(b);
        // The more exact code is kept if one was recorded; otherwise tw_fail makes sure that the
        // caller sees a failure.
        const int code = error_last_code() < 0 ? error_last_code() : tw_fail;
        (void)msg_string(zcut_msg_class, zcut_msg_boundary, zcut_text_boundary, "");
        return release(fail(code, __LINE__));
    }
    // Borrowed: the module state owns the contour, and free_boundary_contour releases it.
    job->boundary = g_zlevel_state.zcut.boundary;

    // Geometry outside the boundary can still touch a tool that runs along it, so the box is
    // widened. Radii of 5 for the model and 3 for the copy give 2 * 5 + 3 = 13.
    const double margin = 2 * r + (copy->tool != nullptr ? copy->tool->radius : 0.0);
    const kont2d_contour* k = g_zlevel_state.zcut.boundary;
    const int copied = model_copy_in_box(m, copy, pt2{k->xmin, k->ymin}, pt2{k->xmax, k->ymax}, margin);
    boundary_free(b);
    // A copy without triangles is treated like a failed one, since the selection and the grid fill
    // need geometry.
    if (copied < 0 || copy->tris == nullptr || model_build_grid(copy) < 0) {
        (void)msg_string(zcut_msg_class, zcut_msg_list, zcut_text_list, "");
        return release(fail(tw_fail, __LINE__));
    }
    job->tris = copy->tris;
    job->tri_count = copy->tris->count;
    // The Z-level driver leaves its model's contact window unset (both heights 0); the copy
    // takes the model's top but keeps a bottom of its own. The grid fill drops every station
    // above the window, so an empty window of either would leave each node over the part
    // without a height: open it over the part's box, on the copy only.
    if (!(m->z_top > m->z_bottom) || !(copy->z_top > copy->z_bottom)) {
        // The same enlarged radius is given to dropnet_compute below, so the window reaches above
        // the part by at least the tool used there.
        const double reach = (copy->tool != nullptr ? copy->tool->radius : 0.0) + zcut_drop_extra;
        copy->z_bottom = copy->box_min.z;
        copy->z_top = copy->box_max.z + reach + zcut_window_margin;
    }

    job->selection.tris = copy->tris;
    job->selection.item_min = copy->item_min;
    job->selection.item_max = copy->item_max;
    // Handling by parts needs both the setting and a copy that has parts.
    const trisort_context tc{copy, st->multi_poly != 0 && copy->parts != nullptr ? 1 : 0};
    const int init = trisort_init(&job->selection, &tc);
    if (init < 0) return fail(init, __LINE__);

    // The roughing state then refers to the same geometry as the copy, which is why zcut_free
    // compares the two. The error state is cleared next, so that the code tested below can only
    // come from building the index.
    zrough_set_model(copy);
    (void)error_reset();
    g_zlevel_state.zcut.boundary->index = tri_mesh_from_kont2d(g_zlevel_state.zcut.boundary);
    // Only zcut_err_check ends the job here. Other causes are reported, and the work goes on with
    // a null index.
    if (g_zlevel_state.zcut.boundary->index == nullptr) {
        if (error_last_code() == zcut_err_check) {
            (void)msg_string(zcut_msg_class, zcut_msg_boundary, zcut_text_reading, "");
            return release(fail(zcut_err_check, __LINE__));
        }
        (void)error_report(zcut_err_triangulation, zcut_source, __LINE__);
    }

    // A local copy is passed on, so the tool of the model copy stays as it is.
    tool_shape shape = copy->tool != nullptr ? *copy->tool : tool_shape{};
    const int filled = trisort_fill(&job->selection, &tc, &shape);
    if (filled < 0) return release(fail(filled, __LINE__));

    std::int32_t rows = 0, columns = 0;
    double ys = 0, xs = 0, origin[2] = {0, 0};
    if (zcut_grid_size(st->frradius, st->grid_factor, &rows, &columns, &ys, &xs, origin, g_zlevel_state.zcut.boundary) != 1)
        return release(fail(tw_fail, __LINE__));
    g_zlevel_state.zcut.net = dropnet_new(origin[0], origin[1], rows, columns, ys, xs);
    if (g_zlevel_state.zcut.net == nullptr) {
        (void)msg_string(zcut_msg_class, zcut_msg_dropnet, zcut_text_dropnet, "");
        return release(fail(zcut_err_dropnet, __LINE__));
    }
    const arczpath_tool tool = tool_of(copy);
    // Here anything other than 0 is a failure, unlike the calls above that fail with negative
    // values. The radius and corner are both enlarged by the same extra.
    if (dropnet_compute(g_zlevel_state.zcut.net, copy, nullptr, tool.radius + zcut_drop_extra, tool.corner + zcut_drop_extra) != 0) {
        (void)msg_string(zcut_msg_class, zcut_msg_heights, zcut_text_heights, "");
        return release(fail(zcut_err_heights, __LINE__));
    }
    // Rows, columns and steps must be those of the net, because the mask is later filled from it
    // node by node.
    job->mask = levelmask_new(g_zlevel_state.zcut.net, rows, columns, ys, xs);
    if (job->mask == nullptr) return release(fail(tw_fail, __LINE__));

    // Count and bounding box are taken before the filter below runs, so they describe the
    // selection as trisort_fill left it.
    job->start_count = trisel_count(&job->selection);
    vec3 lo{}, hi{};
    trisel_bbox(&job->selection, &lo, &hi);
    job->start_zmin = lo.z;
    job->start_zmax = hi.z;
    job->level_count = 0;
    // The filter reads the context, so the selection must be complete by now. It gets the full
    // precision and a height of 0, because no level has been chosen yet.
    fill_context(job);
    const arczpath_options opt = options_of(copy, st->precision, 0);
    (void)arczpath_filter_triangles(&job->context, &tool, &opt);
    return 0;
}

// Called once per level after zcut_control has succeeded. The paths stay in job->contour and
// job->starts until the next call resets them, so they must be used before that.
int zcut_finish(zcut_job* job, model* copy, double z) {
    if (job == nullptr || copy == nullptr || job->mask == nullptr || g_zlevel_state.zcut.net == nullptr) return tw_fail;
    (void)pkont3d_reset(job->contour);
    (void)pkont3d_reset(job->work);
    (void)int_list_reset(job->starts);
    const arczpath_tool tool = tool_of(copy);
    // The mask is taken once at the asked height less the corner radius, and retries reuse it. A
    // negative result ends the level with 0, empty paths and no increase of level_count.
    if (levelmask_from_dropnet(g_zlevel_state.zcut.net, nullptr, z - tool.corner, job->mask) < 0) return 0;
    const zfin_settings* st = zfin_settings_get();
    // Both results start at 1, so the first pass computes paths; the height and tolerance start at
    // the asked level and the set precision.
    zcut_retry_state s{1, 1, z, st->precision, st->step_strategy};
    fill_context(job);
    arczpath_outputs out{};
    out.mask = job->mask;
    out.paths = job->contour;
    out.work = job->work;
    out.path_starts = job->starts;
    for (;;) {
        // After retries this differs from z, so job->level tells at which height the paths really
        // lie. The lists are emptied on each pass so that a failed attempt leaves no pieces
        // behind.
        job->level = s.height;
        (void)pkont3d_reset(job->contour);
        (void)pkont3d_reset(job->work);
        (void)int_list_reset(job->starts);
        if (s.a == 1) {
            const arczpath_options opt = options_of(copy, s.step, s.height);
            s.a = arczpath_closed_paths(&job->context, &tool, &opt, &out);
        }
        // Polled after each attempt, before its result is judged, so a cancelled run does not
        // start another retry.
        if (cancel_poll() != 0) return fail(tw_cancelled, __LINE__);
        const int r = zcut_retry(&s);
        if (r == tw_fail) return fail(tw_fail, __LINE__);
        if (r == tw_cancelled) {
            (void)msg_string(zcut_msg_class, zcut_msg_break, zcut_text_break, "");
            return fail(tw_cancelled, __LINE__);
        }
        if (r == 1) break;
        if (r == zcut_try_again) continue;
        // Finding no path is reported but does not stop the run: the level is counted and 0 is
        // returned.
        if (r == arczpath_err_no_path) {
            (void)msg_string(zcut_msg_class, zcut_msg_finish, zcut_text_finish, "");
            (void)error_report(r, zcut_source, __LINE__);
            break;
        }
        if (r == zcut_err_rough) {
            (void)msg_string(zcut_msg_class, zcut_msg_rough, zcut_text_rough, "");
            return fail(zcut_err_rough, __LINE__);
        }
        // Reached with zcut_given_up, when the retries are used up for another reason than the two
        // above.
        return fail(zcut_given_up, __LINE__);
    }
    ++job->level_count;
    return 0;
}

}  // namespace tarnwick
