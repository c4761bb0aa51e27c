// Corner fillets of the rest cycle: arcs about the reference tool's centre from one wall
// contact to the other, brought into contact with the model and collected as paths in a pline
// set. Variant a steps horizontal arcs down the reference curve level by level; variant b
// steps arcs in the plane of the two contacts along the corner.
#pragma once

namespace tarnwick {

struct model;
struct plist_chain;
struct point_list;
struct bicontact_curve;
struct bicontact_point;

// 1, 0 for an empty curve, negative on failure.
int fillet_path_a(model* m, plist_chain* out, bicontact_curve* curve, double a, double zproj_depth,
                  double vertzustel, int connect_smooth, int steep, double fillet_radius, double tief);
// 1, 0 for an empty curve, negative on failure.
int fillet_path_b(model* m, plist_chain* out, bicontact_curve* curve, double a, double d, double c,
                  int connect_smooth, double fillet_radius, int end_switch);
// 1; -1 for a degenerate record.
int fillet_arc(double r, double spacing, int horizontal, const bicontact_point* record, point_list* out);
// 1; -1 on failure (a cleared path means no arc).
int fillet_arc_at(point_list* out, model* m, const point_list* pline0, const point_list* pline1, double t,
                  double r, int x);

}  // namespace tarnwick
