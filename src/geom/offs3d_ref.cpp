// The two module-wide option tables of the 3D offset trace.
#include "geom/offs3d_ref.h"

namespace tarnwick {
namespace {

offs3d_ref* g_offs3d_option_a = nullptr;
offs3d_ref* g_offs3d_option_b = nullptr;

}  // namespace

offs3d_ref* offs3d_option_a_get() { return g_offs3d_option_a; }
void offs3d_option_a_set(offs3d_ref* table) { g_offs3d_option_a = table; }
offs3d_ref* offs3d_option_b_get() { return g_offs3d_option_b; }
void offs3d_option_b_set(offs3d_ref* table) { g_offs3d_option_b = table; }

}  // namespace tarnwick
