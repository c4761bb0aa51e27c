// Collision trees of shape triangles: a bounding-box tree over a float triangle list that can be
// rotated and moved, and tested against another tree for intersecting triangles. The holder
// and head collision data keep their meshes in such trees. Also the test of a straight move
// against a model's triangles with a horizontal clearance, which shares the source name.
#pragma once

#include <cstdint>

#include "cycle/base/owner.h"
#include "geom/mat4.h"
#include "geom/types.h"

namespace tarnwick {

struct ftrilist;
struct counted_array;
struct model;

// Source name of the tree's error reports.
inline constexpr const char* wcoll_source = "wcolldetect";
// Corners of a tested pair of triangles no farther apart than this share of the pair's size
// (the largest coordinate difference between the corners of either triangle) in every
// coordinate coincide (degenerate triangles), so that a pair is tested alike at any unit scale
// (the 1e-5 of size 10).
inline constexpr double wcoll_same_corner_factor = 1e-6;
// Move tests: lengths and heights below seg_hit_zero_factor times the clearance count as zero,
// so that a move is tested alike at any unit scale (the 1e-5 of clearance 10); the hit must lie
// between the parameter margins along the move and along an edge.
inline constexpr double seg_hit_zero_factor = 1e-6;
inline constexpr double seg_hit_param_min = 1e-5;
inline constexpr double seg_hit_param_max = 0.99999;

struct wcoll_node {
    wcoll_node* second;
    wcoll_node* first;
    float box[6];  // min x, y, z, max x, y, z in the rotated, not moved frame
    std::int32_t tri;  // triangle of a leaf
};

struct wcoll_tree {
    ftrilist* tris;  // not copied; must outlive the tree
    wcoll_node* nodes;
    wcoll_node* root;
    std::int32_t node_count;
    mat4 rotation;
    float position[3];
    std::int32_t owns_tris;  // wcoll_free frees the list too
    std::int32_t boxes_current;
};

// Nodes of a tree over n triangles: n + ceil(n/2) + ceil(ceil(n/2)/2) + ... + 1.
[[nodiscard]] std::int64_t wcoll_node_room(std::int64_t n);

// Null for a null or empty list or when memory runs out (reported under wcolldetect).
[[nodiscard]] wcoll_tree* wcoll_build(ftrilist* tris);
// Refills the allocated tree by median splits: 1, or -1 when memory runs out.
int aabb_tree_build(wcoll_tree* tree);
void wcoll_free(wcoll_tree* tree);
using wcoll_owner = owner<wcoll_tree, wcoll_free>;
// The switch that makes wcoll_build use the median-split build (0 at load).
void wcoll_build_mode_set(int mode);

void wcoll_set_rotation(wcoll_tree* tree, const mat4& rotation);
void wcoll_set_translation(wcoll_tree* tree, double x, double y, double z);
void wcoll_refit(wcoll_tree* tree);
// 1 when a placed triangle of a meets a placed triangle of b. Pairs (index in a, index in b)
// go to the pair list; the search stops at the first pair unless collect_all is set and the
// append worked.
int wcoll_collide(const wcoll_tree* a, const wcoll_tree* b, int collect_all, counted_array* pairs);

// 1 when the triangles intersect or touch; degenerate triangles never intersect.
[[nodiscard]] int tri_tri_intersect(const tri3& a, const tri3& b);

// 1 when the move p -> q hits the model within the clearance r; q then holds the first hit.
int model_segment_hit(const model* m, const vec3& p, vec3* q, double r);
int seg_triangle_hit(const vec3& p, vec3* q, const tri3& t, double r);
int seg_edge_hit(const vec3& p, vec3* q, const vec3& a, const vec3& b, double r);
int seg_vertex_hit(const vec3& p, vec3* q, const vec3& v, double r);

}  // namespace tarnwick
