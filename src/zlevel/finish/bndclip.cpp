// Boundary-clipped chains: runs of joined segments whose ends lie inside the boundary, their
// points lowered to the tool tip, collinear points merged as they are appended, then thinned
// by the computation scale.
#include "zlevel/finish/bndclip.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "cycle/base/comp_scale.h"
#include "cycle/base/zfin_settings.h"
#include "cycle/output/nc_output.h"

namespace tarnwick {
namespace {

// Turns the segments of a profile into point chains and hands each chain to the NC output. Both
// emit functions test *GRDRAW first and then go through emit, which collects every chain before it
// sends the first, so a failed allocation sends nothing. The collector cuts the profile into runs
// of joined segments, lowers z by the tip offset, merges points as it appends them and, with clip
// on, thins the chain. The tip offset can differ from 0 only for tool_tip 1 with frtyp 1 or 3.
double tip_offset(const zfin_settings& s) {
    if (s.tool_tip != 1) return 0.0;
    if (s.frtyp == 1) return s.frradius;
    if (s.frtyp == 3) return s.frbogen;
    return 0.0;
}

// Drops the last buffered point when it lies on the line from the one before it to p.
void append_merged(std::vector<vec3>& buf, vec3 p) {
    const std::size_t n = buf.size();
    if (n >= 2) {
        const vec3 a = buf[n - 2], b = buf[n - 1];
        // Twice the area of the triangle a, b, p in XY; z has no part in it. With a (0,0) and b
        // (5,0), p (10,0) gives 0 and b goes, while p (10,5) gives 25 and b stays.
        const double cross = (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
        if (std::fabs(cross) < bndclip_collinear_tol) buf.pop_back();
    }
    buf.push_back(p);
}

// Removes every inner point closer than limit to the point kept before it.
void thin(std::vector<vec3>& buf, double limit) {
    if (buf.size() < 3) return;
    std::vector<vec3> kept{buf.front()};
    // The end points stay whatever their distance. With limit 0.5 and x at 0, 0.3, 0.6 and 1.0,
    // the point 0.3 goes, 0.6 stays, and 1.0 stays although it is only 0.4 from 0.6.
    for (std::size_t i = 1; i + 1 < buf.size(); ++i) {
        const vec3 q = kept.back();
        if (std::hypot(buf[i].x - q.x, buf[i].y - q.y, buf[i].z - q.z) >= limit)
            kept.push_back(buf[i]);
    }
    kept.push_back(buf.back());
    buf.swap(kept);
}

int emit(const pkont3d* profile, const kont2d_contour* boundary, bool clip) {
    std::vector<std::vector<vec3>> chains;
    if (bndclip_collect_chains(profile, boundary, clip, &chains) < 0) return -1;
    for (const std::vector<vec3>& c : chains)
        (void)nc_output_contour(c.data(), static_cast<int>(c.size()), "", "", "");  // always 0
    return 1;
}

}  // namespace

int bndclip_point_inside(pt2 p, const kont2d_contour* chain) {
    if (chain == nullptr) return 1;
    for (const kont2d_contour* c = chain; c != nullptr; c = c->next)
        if (kont2d_classify_point(c, p) == 2) return 1;
    return 0;
}

int bndclip_collect_chains(const pkont3d* profile, const kont2d_contour* boundary, bool clip,
                           std::vector<std::vector<vec3>>* out) {
    if (out == nullptr) return -1;
    out->clear();
    if (profile == nullptr || profile->count <= 0) return 1;
    try {
        const zfin_settings& s = *zfin_settings_get();
        const double lower = s.tool_tip == 2 ? 0.0 : tip_offset(s);
        const double limit =
            comp_scale > 0.0 ? std::min(bndclip_thin_max, 1.0 / comp_scale) : bndclip_thin_max;
        const kont2d_contour* bnd = clip ? boundary : nullptr;
        const int n = profile->count;
        const seg3* seg = profile->segments;
        const std::int32_t* tag = profile->first_tags;
        auto usable = [&](int i) {
            return tag[i] != bndclip_tag_skip &&
                   bndclip_point_inside({seg[i].x2, seg[i].y2}, bnd) != 0;
        };
        std::vector<vec3> buf;
        buf.reserve(static_cast<std::size_t>(n) + 1);
        for (int a = 0; a < n;) {
            int e = a;
            // Each segment after a must be joined and usable, so only a itself can be unusable,
            // and its points are then left out below. With three joined segments and the middle
            // one tagged to skip, the runs are 0 and 1..2, and the second gives only segment 2's
            // points.
            while (e + 1 < n &&
                   std::hypot(seg[e + 1].x1 - seg[e].x2, seg[e + 1].y1 - seg[e].y2) <
                       bndclip_join_tol &&
                   usable(e + 1))
                ++e;
            buf.clear();
            for (int i = a; i <= e; ++i)
                if (usable(i)) append_merged(buf, {seg[i].x1, seg[i].y1, seg[i].z1 - lower});
            if (usable(e)) append_merged(buf, {seg[e].x2, seg[e].y2, seg[e].z2 - lower});
            if (clip) thin(buf, limit);
            if (!buf.empty()) out->push_back(buf);
            a = e + 1;
        }
        return 1;
    } catch (const std::bad_alloc&) {
        return -1;
    }
}

int bndclip_emit_chains(const pkont3d* profile, const kont2d_contour* boundary) {
    if (zfin_settings_get()->grdraw == 0) return 1;
    return emit(profile, boundary, true);
}

int bndclip_emit_chains_all(const pkont3d* profile) {
    if ((zfin_settings_get()->grdraw & bndclip_grdraw_all) == 0) return 1;
    return emit(profile, nullptr, false);
}

}  // namespace tarnwick
