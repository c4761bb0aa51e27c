// The detection scans. Placeholder until the guide-line scan is built: it writes the file
// header and no scan line, so the run's rest information stays empty. It answers a user break.
#include <cstdio>

#include "cycle/base/cfg_block.h"
#include "cycle/base/messages.h"
#include "rest/rest_detect.h"
#include "rest/rest_setup.h"

namespace tarnwick {
namespace {
constexpr int scan_msg_open = 1200;
constexpr int scan_msg_write = 1201;
}  // namespace

int rif_scan_write(link_params*, model* m, const char* path, int) {
    if (cancel_poll() != 0) return -2;
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) {
        (void)msg_string(rest_msg_class, scan_msg_open,
                         "* Fehler: Restflaechen Informations Datei nicht zu oeffnen", "");
        return -1;
    }
    const cfg_block_record& b = g_cfg_block;
    rif_header h{};
    h.tool_type = m->tool->type;
    h.radius = m->tool->radius;
    h.corner = m->tool->corner;
    h.radius2 = m->tool->radius;
    h.top_z = m->tool->tip_offset + m->box_max.z;
    h.bottom_z = m->box_min.z;
    const cfg_triple* frames[8] = {&b.ncko_o, &b.ncko_x, &b.ncko_y, &b.ncko_z,
                                   &b.wzko_o, &b.wzko_x, &b.wzko_y, &b.wzko_z};
    for (int i = 0; i < 4; ++i) {
        h.nc_frame[i] = vec3{(*frames[i])[0], (*frames[i])[1], (*frames[i])[2]};
        h.tool_frame[i] = vec3{(*frames[i + 4])[0], (*frames[i + 4])[1], (*frames[i + 4])[2]};
    }
    const int w = rif_write_header(f, &h);
    if (std::fclose(f) != 0 || w != 0) {
        (void)msg_string(rest_msg_class, scan_msg_write,
                         "* Plattenfehler beim Schreiben der Restflaechen Information", "");
        return -7;
    }
    return 0;
}

}  // namespace tarnwick
