// The boundary loop of a rest run: prepares the model, reads the boundaries (or makes a
// rectangle around the model), and runs the stages once per outer boundary with that boundary
// and its islands written to the work file "tmp.bnd". The clean-up runs on every way out.
#include "rest/zones/rest_main.h"

#include <cstdio>

#include "contact/box_cands.h"
#include "contact/holder_data.h"
#include "cycle/base/cfg_block.h"
#include "cycle/base/messages.h"
#include "cycle/base/owner.h"
#include "cycle/output/nc_feed.h"
#include "cycle/output/nc_output.h"
#include "geom/csys.h"
#include "models/boundary.h"
#include "models/model.h"
#include "models/model_grid.h"
#include "models/model_load.h"
#include "models/polyhedron.h"
#include "paths/link_state.h"
#include "paths/sink.h"
#include "rest/curves/bicontact.h"
#include "rest/setup/rest_state.h"
#include "rest/zones/pencil_zone.h"
#include "rest/curves/rest_detect.h"
#include "rest/curves/rest_kvx_bnd.h"
#include "rest/setup/rest_mesh.h"
#include "rest/setup/rest_setup.h"
#include "rest/curves/zsections.h"

namespace tarnwick {
namespace {

// A work file that cannot be written (value: its path); the message of the cycle framework's
// "error writing the cycle outputs".
constexpr int rest_msg_work_file = 1108;

bool text_empty(const cfg_text<cfg_text_size>& t) { return t[0] == '\0'; }

void write_point(std::FILE* file, double x, double y) {
    vec3 p{x, y, 0.0};
    csys_from_a(&p);
    const int d = nc_work_file_decimals();
    std::fprintf(file, "X%.*lf Y%.*lf Z%.*lf\n", d, p.x, d, p.y, d, p.z);
}

void rest_cleanup(boundary_rec* head, bool nc_started) {
    (void)bnd_out_close();  // the boundary-only method's output, when one is open
    holder_check_free();
    g_rest_state.rest_model.boundary = head;
    box_candidates_free(g_rest_state.rest_model.box_cands);
    g_rest_state.rest_model.box_cands = nullptr;
    model_free(&g_rest_state.rest_model);
    boundary_free(head);
    g_rest_state.rest_model.boundary = nullptr;
    rif_info_free();
    rest_sections_free();
    if (nc_started) (void)nc_link_move();
    sink_callbacks_clear();
    sink_events_set(0, nullptr, nullptr);
    approach_hook_set(nullptr);
    retract_hook_set(nullptr);
}

// The loaders say nothing themselves: without a message a run whose model cannot be loaded
// would end failed with no cause given. A name that is empty or begins with a blank was
// reported by the set-up already (1119). The loaders give the same code for a file that
// cannot be opened and for one whose data they cannot read, so the file is tried here to tell
// them apart.
void report_model_load_failure(int r, const char* file) {
    if (file[0] == '\0' || file[0] == ' ') return;
    if (r == model_no_memory) {
        (void)msg_string(rest_msg_class, rest_msg_no_memory, rest_msg_no_memory_text, "");
        return;
    }
    std::FILE* f = std::fopen(file, "rb");
    if (f == nullptr) {
        (void)msg_string(rest_msg_class, rest_msg_no_file, "* Error could not find file %s", file);
        return;
    }
    (void)std::fclose(f);  // opened for the test only
    (void)msg_string(rest_msg_class, rest_msg_model_bad, rest_msg_model_bad_text, file);
}

}  // namespace

int bnd_write_one(std::FILE* file, const boundary_rec* b) {
    std::fprintf(file, "**BND 1\n");
    if (b->segment_count > 0) {
        write_point(file, b->segments[0].x1, b->segments[0].y1);
        for (int i = 0; i < b->segment_count; ++i) {
            write_point(file, b->segments[i].x2, b->segments[i].y2);
        }
    }
    std::fprintf(file, "**END\n");
    return 1;
}

int bnd_write_with_islands(const boundary_rec* b, const char* path) {
    if (b == nullptr || b->segment_count <= 0 || b->segments == nullptr) return 0;
    // A stale file from an earlier boundary must not stand in for this one.
    (void)std::remove(path);
    std::FILE* file = std::fopen(path, "w");
    if (file == nullptr) return -1;
    (void)bnd_write_one(file, b);
    for (const boundary_island_link* l = b->islands; l != nullptr; l = l->next) {
        if (l->island != nullptr) (void)bnd_write_one(file, l->island);
    }
    const bool failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0 || failed) {
        (void)std::remove(path);
        return -1;
    }
    return 1;
}

int rest_prepare_model(model* m, double margin) {
    const cfg_block_record& b = g_cfg_block;
    const char* file = b.approx.data();
    int r = 0;
    const bool checks = !text_empty(b.clip_3df) || (b.bound_strategy == 1 && !text_empty(b.mill_3df));
    if (b.mesh_opti != 0) {
        (void)rest_mesh_window_set();  // without a boundary the window stays unlimited
        polyhedron_face_filter_set(rest_mesh_face_filter);
    }
    // The filter is for this model only: later loads must see every face, also after a
    // failed load.
    struct filter_clear {
        ~filter_clear() { polyhedron_face_filter_clear(); }
    } const clear_filter;
    if (checks) {
        r = b.multi_poly != 0
                ? model_load_with_checks(m, file, b.clip_3df.data(), "", b.tool_tip, b.clip_offset)
                : model_load_with_checks2(m, file, b.clip_3df.data(), "", b.tool_tip);
    } else if (b.extra_count > 0) {
        r = b.multi_poly != 0
                ? model_load_any_merge_extra(m, file, b.extra_3df.data(), b.tool_tip, 0)
                : model_load_merge_extra(m, file, b.extra_3df.data());
    } else {
        r = b.multi_poly != 0 ? model_load_any(m, file, b.tool_tip, 0) : model_load(m, file);
    }
    if (r < 0) {
        report_model_load_failure(r, file);
        return r;
    }
    m->tool->radius += margin;
    const int g = model_build_grid(m);
    m->tool->radius -= margin;
    if (g < 0) {
        (void)msg_string(rest_msg_class, rest_msg_grid,
                         "* Fehler: Optimierungsliste kann nicht generiert werden", "");
        return -1;
    }
    m->box_max.z = m->tool->radius + m->box_max.z + 1.0;
    m->z_top = m->box_max.z;
    return g;
}

int rest_cycle_main() {
    cfg_block_record& b = g_cfg_block;
    const bool pencil = b.method == rest_method_pencil;
    if (pencil) {
        (void)msg_string(rest_msg_class, rest_msg_start_pencil, "* Start Pencil Milling", "");
    } else {
        (void)msg_string(rest_msg_class, rest_msg_start_rest, "* Start Restmachining", "");
    }
    const double offset = b.bound_mode == 1 ? b.ref_radius : 0.0;
    if (pencil && g_rest_state.release.pencil_hooks) {
        approach_hook_set(pencil_approach_hook);
        retract_hook_set(pencil_retract_hook);
    }

    // The clean-up runs on every way out, also when a work array cannot grow.
    boundary_rec* head = nullptr;
    bool nc_started = false;
    const scope_end cleanup([&] { rest_cleanup(head, nc_started); });

    const int prepared = rest_prepare_model(&g_rest_state.rest_model, b.ref_add_max);
    if (prepared < 0) return -1;
    if (g_rest_state.release.warn_low_safety_plane &&
        g_rest_state.rest_link_params.clearance_height < g_rest_state.rest_model.z_top) {
        (void)msg_string(rest_msg_class, rest_msg_safety_plane,
                         "* Warnung: Kollisionsgefahr, da Sicherheitsebene unterhalb der Teilgrenze",
                         "");
    }
    if (b.top_ok == 0) {
        const double top = g_rest_state.rest_model.box_max.z + b.ref_radius + 1.0;
        g_rest_state.rest_model.z_top = top;
        b.oberfl = top;
    }
    if (b.bottom_ok == 0) {
        const double bottom = g_rest_state.rest_model.box_min.z - b.frradius;
        g_rest_state.rest_model.z_bottom = bottom;
        b.tief = bottom;
    }

    if (g_rest_state.rest_run.boundary_flag != 0) {
        head = boundary_read(b.boundary.data(), offset, 0.0);
        if (head == nullptr) {
            (void)msg_string(rest_msg_class, rest_msg_no_boundary, "* No valid boundary selected", "");
            g_rest_state.rest_run.boundary_flag = 0;
        }
    }
    if (head == nullptr) {
        const double r = g_rest_state.rest_tool.radius;
        head = boundary_new_rect(
            g_rest_state.rest_model.box_min.x - r, g_rest_state.rest_model.box_max.x + r,
            g_rest_state.rest_model.box_min.y - r, g_rest_state.rest_model.box_max.y + r);
        if (head == nullptr) return -1;
    }
    const std::int32_t flag = g_rest_state.rest_run.boundary_flag;
    if (g_rest_state.release.keep_link_position) link_keep_position_set(1);
    if (b.method == rest_method_boundaries) (void)bnd_out_create(b.bnd_name.data());

    int result = prepared;
    for (boundary_rec* bnd = head; bnd != nullptr; bnd = bnd->next) {
        g_rest_state.rest_model.boundary = bnd;
        g_rest_state.rest_run.boundary_flag = flag;
        if (bnd->outer == 0) continue;

        if (path_join_dir(b.tmp_dir.data(), rest_bnd_work_name, b.boundary.data(),
                          b.boundary.size()) != 0 ||
            bnd_write_with_islands(bnd, b.boundary.data()) < 0) {
            // The later stages read this boundary from the file: without it they would work
            // on another one. A read-only work directory must not end the run unexplained.
            (void)msg_string(rest_msg_class, rest_msg_work_file, "* Fehler beim Schreiben der Zyklenausgaben",
                             b.boundary[0] != '\0' ? b.boundary.data() : rest_bnd_work_name);
            result = -1;
            break;
        }
        result = rest_detect_areas();
        if (result <= 0) break;  // cancelled (-2) or failed
        if (!text_empty(b.tool_contour)) {
            b.holder_kvx = b.tool_contour;
            b.head_kvx = b.tool_contour;
        }
        if (!nc_started) {
            (void)nc_reset();
            rest_params_load();
            (void)nc_set_cycle_values(&g_rest_state.rest_nc_values);
            nc_set_plunge_angle(b.fred_angle);
            nc_started = true;
        }
        nc_set_macro_feedrates(b.macro_sfeed, b.macro_efeed, b.macro_lfeed);
        if (b.zpath != 0) {
            // Sections left from an earlier boundary that pass 3 did not take go now.
            bicontact_curve_free_list(*rest_section_list());
            *rest_section_list() = nullptr;
            result = rest_section_curves(&g_rest_state.rest_model, rest_section_rif(),
                                         rest_section_list());
        }
        if (b.zpath != 2) {
            g_rest_state.rest_link_params.clearance_height = b.sichebene;
            result = rest_generate_curves(&g_rest_state.rest_model, &g_rest_state.rest_link_params);
        }
        if (result < 0) break;
        rif_info_free();
    }
    return result;
}

}  // namespace tarnwick
