// The level boundary pocket: machines the area inside a boundary file at the model, either by
// the pocket profile of the in-process pocket sub-cycle (pocket mode) or by parallel lines across
// each boundary (line mode). Every pass is dropped onto the model, kept only inside the height
// range of the run, tested against the roughing stock and the tool holder, reduced and collected
// as path segments, which the link layer orders and emits piece by piece. Slope mode sends its
// flat areas here ("pock.bnd"), and the holder passes call it for what they cut out.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geom/boundary_rec.h"
#include "geom/link_params.h"
#include "geom/model.h"

namespace tarnwick {

struct point_list;

// Room of the work list (it grows beyond this when a pass needs more).
inline constexpr int bpocket_work_capacity = 1000;
// Offsets within this of the last one end the sweep; a remaining distance above the fit limit
// shortens the last step.
inline constexpr double bpocket_offset_slack = 1e-5;
inline constexpr double bpocket_fit_min = 2e-5;
// In line mode the last line lies this share of the cutter radius inside the last offset.
inline constexpr double bpocket_last_line_inset = 1e-3;
// Hull edges shorter than this give no direction.
inline constexpr double bpocket_edge_min = 1e-5;
// Fillet radii below this select the no-fillet switch.
inline constexpr double bpocket_fillet_min = 1e-5;
// *RAMP_TOP above this switches the ramp approach on; its angle and least approach height.
inline constexpr double bpocket_ramp_top_off = -9999.0;
inline constexpr double bpocket_ramp_angle = 0.7853981633974483;
inline constexpr double bpocket_approach_min = 0.1;
inline constexpr std::int16_t bpocket_ramp_kind = 8;
// Nearest-next ordering distance in horizontal steps.
inline constexpr double bpocket_order_factor = 1.5;
// Ordering modes of the path segments: pocket mode, line mode.
inline constexpr int bpocket_order_pocket = 1;
inline constexpr int bpocket_order_lines = 2;

inline constexpr int bpocket_msg_level = 9;
inline constexpr int bpocket_msg_no_boundary = 304;
inline constexpr const char* bpocket_msg_no_boundary_text = "* Fehler: Boundary kann nicht generiert werden";
inline constexpr int bpocket_msg_no_pieces = 310;
inline constexpr const char* bpocket_msg_no_pieces_text = "* Fehler: 1 Kein Speicher fuer Profile";
inline constexpr int bpocket_msg_no_work = 311;
inline constexpr const char* bpocket_msg_no_work_text = "* Fehler: Kein Speicher fuer APT-Punkte";
inline constexpr int bpocket_msg_no_list = 804;
inline constexpr int bpocket_msg_no_list_again = 807;
inline constexpr const char* bpocket_msg_no_list_text = "* Error: No memory for pline list";
inline constexpr int bpocket_msg_contact = 322;
inline constexpr const char* bpocket_msg_contact_text = "* Fehler: Zu viele APT-Punkte im Profil";
inline constexpr int bpocket_msg_disk = 325;
inline constexpr const char* bpocket_msg_disk_text = "* Fehler: Kein Plattenplatz mehr verfuegbar";

// 0 done (also when the file yields no boundary, after message 304), -2 cancelled or holder
// collision, -3 no memory for the work list or the path segment list, -6 no pieces, -7 contact
// or output failure. The caller's link parameters are not changed; the model's contact and top
// heights, boundary and guide are restored on return.
int level_boundary_pocket(const link_params* lp, model* m, const char* boundary_file, int pocket_mode);

// The temporary exchange file of a boundary and its islands: the name with its three-character
// extension replaced by "kvx" (".kvx" appended when it has none). 1, or -1 when the file cannot
// be created (nothing written).
int kvx_write_temp_boundary(const char* file, const boundary_rec* b);
// The name kvx_write_temp_boundary writes to; false for a null or empty name.
bool kvx_temp_boundary_name(const char* file, char* out, std::size_t size);

// Start and end macro kinds from *MACRO_START and *MACRO_END, and the direct link mode.
void bpocket_macro_modes(link_params* lp);
// The direction (radians) of the convex-hull edge of the boundary's segment starts across which
// the hull is narrowest; 0 when the boundary gives no hull edge.
[[nodiscard]] double bpocket_min_width_angle(const boundary_rec* b);

// Point tests on a work list; breaks are ignored and an empty list passes.
[[nodiscard]] int bpocket_all_below(const point_list* list, double z);
[[nodiscard]] int bpocket_all_above(const point_list* list, double z);
// 1 when the tool dropped at the first plain point (type 0, or 1 as the contact engine marks
// contacts in its height window) touches the model no lower than that point.
[[nodiscard]] int bpocket_first_point_touches(model* m, const point_list* list);
// Breaks become plain points.
void bpocket_clear_rapids(point_list* list);
// Releases the module state of the pocket (also done on every way out of it).
void bpocket_free();

}  // namespace tarnwick
