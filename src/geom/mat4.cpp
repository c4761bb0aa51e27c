// 4x4 matrix operations in the row-vector convention and the normalised cross product. The
// inversion is Gauss-Jordan with row addition instead of row swapping, and an absolute pivot
// threshold, which is what the frame code expects of it.
#include "geom/mat4.h"

#include <cmath>

namespace tarnwick {

// Builds, combines and applies 4x4 matrices stored row by row, entry (i, j) at m[4 * i + j], with
// the translation in m[12] to m[14]. The axis, translation and rotation builders start from the
// identity and overwrite only the entries they need. Products, transformed points and inverses are
// computed in locals and stored last, so the output may also be an input.
mat4* mat4_identity(mat4* out) {
    *out = mat4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
    return out;
}

int mat4_equal(const mat4* a, const mat4* b) {
    for (int i = 0; i < 16; ++i) {
        // The negated test makes a NaN in either matrix count as a difference.
        if (!(std::fabs(a->m[i] - b->m[i]) < mat4_equal_tol)) return 0;
    }
    return 1;
}

// The axes become rows, so the point (1, 0, 0) maps to x. They are neither normalised nor checked
// for being perpendicular.
mat4* mat4_from_axes(const vec3* x, const vec3* y, const vec3* z, mat4* out) {
    mat4 r;
    mat4_identity(&r);
    const vec3* rows[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
        r.m[4 * i] = rows[i]->x;
        r.m[4 * i + 1] = rows[i]->y;
        r.m[4 * i + 2] = rows[i]->z;
    }
    *out = r;
    return out;
}

mat4* mat4_translation(const vec3* t, mat4* out) {
    mat4 r;
    mat4_identity(&r);
    r.m[12] = t->x;
    r.m[13] = t->y;
    r.m[14] = t->z;
    *out = r;
    return out;
}

int mat4_rotation(int axis, double angle, mat4* out) {
    // Set before the axis is examined, so an unknown axis returns -1 with the identity in out.
    mat4_identity(out);
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    switch (axis) {
        // With 90 degrees about z, (1, 0, 0) goes to (0, 1, 0).
        case static_cast<int>(mat4_axis::z):
            out->m[0] = c;
            out->m[1] = s;
            out->m[4] = -s;
            out->m[5] = c;
            break;
        case static_cast<int>(mat4_axis::x):
            out->m[5] = c;
            out->m[6] = s;
            out->m[9] = -s;
            out->m[10] = c;
            break;
        case static_cast<int>(mat4_axis::y):
            out->m[0] = c;
            out->m[2] = s;
            out->m[8] = -s;
            out->m[10] = c;
            break;
        default:
            return -1;
    }
    return 0;
}

// The fourth column is ignored and there is no division by w, so only affine matrices give correct
// points.
vec3* mat4_apply(const vec3* p, const mat4* m, vec3* out) {
    const double* e = m->m;
    const vec3 r{e[0] * p->x + e[4] * p->y + e[8] * p->z + e[12],
                 e[1] * p->x + e[5] * p->y + e[9] * p->z + e[13],
                 e[2] * p->x + e[6] * p->y + e[10] * p->z + e[14]};
    *out = r;
    return out;
}

mat4* mat4_copy(mat4* out, const mat4* src) {
    *out = *src;
    return out;
}

// Applying the product to a point applies a first, then b.
mat4* mat4_mul(const mat4* a, const mat4* b, mat4* out) {
    mat4 r;
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            double sum = 0.0;
            for (int k = 0; k < 4; ++k) sum += a->m[4 * i + k] * b->m[4 * k + j];
            r.m[4 * i + j] = sum;
        }
    }
    *out = r;
    return out;
}

// On failure returns -1 and leaves out untouched.
int mat4_invert(const mat4* m, mat4* out) {
    mat4 w = *m;
    mat4 inv;
    mat4_identity(&inv);
    auto add_row = [](mat4& t, int dst, int src, double factor) {
        for (int c = 0; c < 4; ++c) t.m[4 * dst + c] += factor * t.m[4 * src + c];
    };
    for (int k = 0; k < 4; ++k) {
        if (std::fabs(w.m[5 * k]) < mat4_pivot_tol) {
            int r = k + 1;
            while (r < 4 && !(std::fabs(w.m[4 * r + k]) >= mat4_pivot_tol)) ++r;
            if (r == 4) return -1;
            // Rows below k already hold zeros in the earlier columns, so the addition leaves those
            // columns intact. The added entry is at least the threshold and the old pivot is below
            // it, so they cannot cancel to zero.
            add_row(w, k, r, 1.0);
            add_row(inv, k, r, 1.0);
        }
        // Saved first, because the loop overwrites the diagonal entry while dividing.
        const double pivot = w.m[5 * k];
        for (int c = 0; c < 4; ++c) {
            w.m[4 * k + c] /= pivot;
            inv.m[4 * k + c] /= pivot;
        }
        for (int i = 0; i < 4; ++i) {
            if (i == k) continue;
            // Kept for both calls, since the first one clears this entry.
            const double f = w.m[4 * i + k];
            add_row(w, i, k, -f);
            add_row(inv, i, k, -f);
        }
    }
    *out = inv;
    return 0;
}

int vec3_cross_unit(const vec3* a, const vec3* b, vec3* out) {
    const vec3 c{a->y * b->z - a->z * b->y, a->z * b->x - a->x * b->z, a->x * b->y - a->y * b->x};
    const double len = vec3_len(&c);
    // Parallel or very short inputs end here: out receives the unnormalised product.
    if (!(len >= vec3_cross_unit_tol)) {
        *out = c;
        return -1;
    }
    *out = vec3{c.x / len, c.y / len, c.z / len};
    return 0;
}

}  // namespace tarnwick
