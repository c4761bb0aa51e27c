// Stand-in directional primitives by a change of frame (see the header).
#include "contact/dir_contact_standin.h"

#include <cmath>

#include "contact/refine_options.h"

namespace tarnwick {
namespace {

struct dir_frame {
    vec3 u, v, w;  // w points up the tool axis (against the direction of travel)
};

double dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

dir_frame frame_of(const vec3& dir) {
    const double len = std::sqrt(dot(dir, dir));
    // A zero-length direction and one straight down both take the identity frame, so an ordinary
    // drop keeps its coordinates without rounding.
    if (len <= 0.0 || (dir.x == 0.0 && dir.y == 0.0 && dir.z < 0.0))
        return {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    const vec3 w{-dir.x / len, -dir.y / len, -dir.z / len};
    // u: any unit vector square to w; v = w x u.
    vec3 a = std::fabs(w.x) < 0.9 ? vec3{1.0, 0.0, 0.0} : vec3{0.0, 1.0, 0.0};
    // The seed axis lies well away from w, so at least about 0.43 of its length remains after the
    // part along w is removed, and the division by ul stays well conditioned. For dir (1, 0, 0), w
    // is (-1, 0, 0), the seed is y, d is 0 and v becomes (0, 0, -1).
    const double d = dot(a, w);
    vec3 u{a.x - d * w.x, a.y - d * w.y, a.z - d * w.z};
    const double ul = std::sqrt(dot(u, u));
    u = {u.x / ul, u.y / ul, u.z / ul};
    const vec3 v{w.y * u.z - w.z * u.y, w.z * u.x - w.x * u.z, w.x * u.y - w.y * u.x};
    return {u, v, w};
}

// The frame is orthonormal, so lengths survive the rotation and the tool radii need no conversion;
// to_world is the exact transpose.
vec3 to_local(const dir_frame& f, const vec3& p) { return {dot(p, f.u), dot(p, f.v), dot(p, f.w)}; }

vec3 to_world(const dir_frame& f, const vec3& p) {
    return {p.x * f.u.x + p.y * f.v.x + p.z * f.w.x, p.x * f.u.y + p.y * f.v.y + p.z * f.w.y,
            p.x * f.u.z + p.y * f.v.z + p.z * f.w.z};
}

template <class Drop>
int along_dir(drop_query* q, Drop drop) {
    const dir_frame f = frame_of(q->dir);
    drop_query l = *q;
    for (int k = 0; k < 3; ++k) l.tri.v[k] = to_local(f, q->tri.v[k]);
    l.pos = to_local(f, q->pos);
    // The query's height is a distance relative to the start point, while the drop compares
    // absolute local z. With a local start of 5 and a height of 2 the drop must beat 7; a result
    // of 9 goes back as 4.
    l.height = l.pos.z + q->height;
    const int r = drop(&l);
    // Without a contact the caller's query stays untouched, because the drop worked on the copy.
    if (r > 0) {
        q->height = l.height - l.pos.z;
        q->contact = to_world(f, l.contact);
        q->kind = l.kind;
    }
    return r;
}

constinit int g_far_limit = 0;
constinit int g_cyl_upper = 1;
constinit int g_cyl_lower = 1;

}  // namespace

int tool_contact_ball(drop_query* q) { return along_dir(q, sphere_drop_triangle); }
int tool2_triangle_contact(drop_query* q) { return along_dir(q, cyl_drop_triangle); }
int tool3_triangle_contact(drop_query* q) { return along_dir(q, torus_drop_triangle); }

int cone_dir_triangle(drop_query* q, double r1, double r2, double h1, double h2) {
    return along_dir(q, [=](drop_query* l) { return cone_drop_triangle(l, r1, r2, h1, h2); });
}

void cone_dir_switches_set(int upper, int lower) {
    g_cyl_upper = upper;
    g_cyl_lower = lower;
}

void contact_dir_far_limit_set(int on) { g_far_limit = on; }
int contact_dir_far_limit() { return g_far_limit; }

// Overwrites the whole struct, so callers apply their own settings afterwards.
void refine_options_init(refine_options* o) {
    if (o == nullptr) return;
    *o = refine_options{0, 10.0, 0, 0, 0, 0, 1, 0, 0, 1, 0};
}

}  // namespace tarnwick
