// Rest-area detection: both scans of the boundary in hand into "tmpx.rif" and "tmpy.rif" in
// *TMP_DIR, then both files read back into the run's rest information.
#include "rest/curves/rest_detect.h"
#include "rest/setup/rest_state.h"
#include "rest/setup/rif_scan.h"

#include <cstdio>

#include "contact/box_cands.h"
#include "cycle/base/cfg_block.h"
#include "cycle/base/messages.h"
#include "rest/setup/rest_setup.h"
#include "rest/setup/rif.h"
#include "rest/curves/zsections.h"

namespace tarnwick {

// Turns the configuration block into a tool shape, scans the rest model with it and loads the scan
// results. rest_detect_areas first calls rest_prepare_pass with kind 0, because the corner
// sections and both scans work on the same g_rest_state.rest_model. The scans write one file each,
// and the load at the end takes both names. With *ZPATH 0 only the scans run, with 2 only the
// sections, and with other values the sections come before the scans. A nonzero rif_skip leaves
// out both stages, so the load then relies on files that are already in *TMP_DIR.
int rest_prepare_pass(model* m, int kind) {
    const cfg_block_record& b = g_cfg_block;
    std::int16_t type = 0;
    double radius = 0.0;
    double corner = 0.0;
    double a = 0.0;
    if (kind == 0) {
        type = b.ref_frtyp;
        radius = b.ref_radius;
        corner = b.ref_bogen;
        if (!g_rest_state.release.ref_allowance_rules) {
            // A negative *AUFMASS is kept and *ZCONDITION is not asked.
            a = b.aufmass;
            // The larger of the two wins, sign included: -0.2 and -0.5 give -0.2, while -0.2 and
            // 0.1 give 0.1.
            if (b.zaufmass > a) a = b.zaufmass;
        } else {
            // Here the base value is at least 0, and *ZAUFMASS replaces it only when larger and
            // *ZCONDITION is neither 0 nor 3. With -0.2 and 0.1, condition 1 gives 0.1 but
            // condition 3 gives 0.
            a = b.aufmass < 0.0 ? 0.0 : b.aufmass;
            if (b.zaufmass > a && b.zcondition != 0 && b.zcondition != 3) a = b.zaufmass;
        }
    } else {
        type = b.frtyp;
        radius = b.frradius;
        corner = b.frbogen;
        // The cutter kinds take their one allowance as it stands, without the maximum or the clamp
        // used for the reference tool.
        a = kind == 1 ? b.aufmass : b.zaufmass;
    }
    tool_shape* t = m->tool;
    t->radius = radius;
    if (type == tool_type_flat) {
        t->type = tool_type_flat;
        t->corner = 0.0;
    } else if (type == tool_type_torus) {
        t->type = tool_type_torus;
        t->corner = corner;
    } else {
        // Every type other than flat and torus ends up as a ball, whose corner is the full radius;
        // the configured corner value is not used.
        t->type = tool_type_ball;
        t->corner = radius;
    }
    int result = 0;
    if (!g_rest_state.release.ball_box_candidates || t->type != tool_type_ball) {
        box_candidates_free(m->box_cands);
        // The null pointer matters as much as the release: the branch below makes a new list only
        // when none is present.
        m->box_cands = nullptr;
    } else if (b.zcondition == 0 && m->box_cands == nullptr) {
        // A ball tool gets a candidate list of its own.
        m->box_cands = box_candidates_new(rest_box_cands_earlier);
        if (m->box_cands == nullptr) {
            (void)msg_string(rest_msg_class, rest_msg_no_grid, "* Error generating optimization grid", "");
            // The failure is only noted here. The remaining tool and step values are still set, so
            // the model is filled in when -1 is returned.
            result = -1;
        }
    }
    t->tip_length = b.tip_length;
    t->shaft_diameter = b.shaft_diameter;
    tool_apply_allowance(t, a, b.tool_tip);
    // With the switch on, kinds 1 and 2 both renew the geometry; with it off only kind 1 does.
    // Kind 0 never gets here in either case.
    if (g_rest_state.release.zallowance_pass_geometry ? kind != 0 : kind == 1)
        tool_geometry_setup();
    m->step_min = b.auflmin;
    m->step_max = b.auflmax;
    return result;
}

// The scan loop passes 1 and 2; a number outside 1 to 3 prints nothing.
void rest_pass_message(int pass) {
    switch (pass) {
        case 1: (void)msg_string(rest_msg_class, rest_msg_pass1, "* PASS 1: first computation", ""); break;
        case 2: (void)msg_string(rest_msg_class, rest_msg_pass2, "* PASS 2: second computation", ""); break;
        case 3: (void)msg_string(rest_msg_class, rest_msg_pass3, "* PASS 3: compute curves", ""); break;
        default: break;
    }
}

int rest_detect_areas() {
    cfg_block_record& b = g_cfg_block;
    const bool pencil = b.method == rest_method_pencil;
    // A local copy goes to both scans, so whatever a scan changes in it reaches the next pass but
    // not the stored parameters.
    link_params lp = g_rest_state.rest_link_params;
    char first[cfg_text_size];
    char second[cfg_text_size];
    // Names that do not fit would name other files: refuse them.
    if (path_join_dir(b.tmp_dir.data(), rest_rif_name_x, first, sizeof first) != 0 ||
        path_join_dir(b.tmp_dir.data(), rest_rif_name_y, second, sizeof second) != 0) {
        return -1;
    }
    (void)rest_prepare_pass(&g_rest_state.rest_model, 0);

    if (b.rif_skip == 0) {
        if (pencil) {
            (void)msg_string(rest_msg_class, rest_msg_detect_pencil, "* Detecting pencil areas ...", "");
        } else {
            (void)msg_string(rest_msg_class, rest_msg_detect_rest, "* Detecting restmaterial areas ...", "");
        }
        if (b.zpath != 0) {
            rif_list* corners = rest_section_rif_renew();
            // The pass goes on without corners when the list cannot be made or filled; the
            // tracing then finds nothing to start from.
            if (corners != nullptr) (void)rest_generate_sections(corners, &g_rest_state.rest_model);
        }
        if (b.zpath != 2) {
            const char* files[2] = {first, second};
            for (int pass = 1; pass <= 2; ++pass) {
                rest_pass_message(pass);
                const int r = rif_scan_write(&lp, &g_rest_state.rest_model, files[pass - 1], pass);
                // The cancel code -2 is negative too, so it has to be tested before the general
                // error branch, which would report it as -1.
                if (r == -2) {
                    (void)msg_string(rest_msg_class, rest_msg_cancelled, "* User canceled operation", "");
                    (void)std::remove(first);
                    (void)std::remove(second);
                    // A user break must reach the host as a cancel, not as success.
                    return -2;
                }
                if (r < 0) {
                    if (pencil) {
                        (void)msg_string(rest_msg_class, rest_msg_pass1_pencil,
                                         "* Error computing pencil PASS 1 ", "");
                    } else {
                        (void)msg_string(rest_msg_class, rest_msg_pass1_rest,
                                         "* Error computing restmaterial PASS 1 ", "");
                    }
                    return -1;
                }
            }
            g_rest_state.rest_model.guide = nullptr;
        }
    }
    if (pencil) {
        (void)msg_string(rest_msg_class, rest_msg_detect_done_pencil,
                         "* Detecting pencil pathes completed", "");
    } else {
        (void)msg_string(rest_msg_class, rest_msg_detect_done_rest,
                         "* Detecting restmaterial areas completed", "");
    }
    // With *ZPATH 2 the scans above were left out, so this run has written no files to load.
    if (b.zpath == 2) return 1;

    rif_read_params params{};
    rif_params_fill(&params, first);
    return rif_load(&params, first, second) < 0 ? -1 : 1;
}

}  // namespace tarnwick
