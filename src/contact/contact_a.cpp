// Engine a stand-in: the trace builds nothing and reports a stopped trace, so that callers
// write empty paths rather than failing.
#include "contact/contact_a.h"

namespace tarnwick {

int curve_contact_path_a(model* /*m*/, point_list* /*path*/) { return contact_a_stopped; }

}  // namespace tarnwick
