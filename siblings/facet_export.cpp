// The facet-export sibling library: writes the polyhedra of an exchange file (the surfaces
// the user selected) as a binary triangle file of the 256-byte form.
#include <cstdint>

#include "models/named_list.h"
#include "models/polyhedron.h"
#include "models/tri_out.h"
#include "sibling_exports.h"

namespace {

constexpr float facet_file_version = 1.0F;

}  // namespace

// 0 when the facet file was written; 1 when the selection holds no readable facets, 2 when
// the facet file cannot be written. The tolerance and the fixed argument are not needed here.
SIBLING_EXPORT std::int32_t facet_kvx_file(
    const char* selection, double /*tolerance*/, const char* facet_path, std::int32_t /*fixed*/) {
    using namespace tarnwick;
    if (selection == nullptr || facet_path == nullptr) return 1;
    named_list* chain = nullptr;
    const int read = polyhedron_read_a(selection, &chain);
    named_list_owner lists{chain};
    std::int32_t facets = 0;
    for (const named_list* l = chain; l != nullptr; l = l->next) facets += l->count;
    if (read != polyhedron_read_ok || facets == 0) return 1;
    const int handle = tri_out_open(facet_path, tri_out_mode_create);
    if (handle < 1) return 2;
    tri_header h{};
    h.version = facet_file_version;
    bool ok = tri_out_write_header(handle, &h) == 0;
    for (const named_list* l = chain; ok && l != nullptr; l = l->next) {
        for (std::int32_t i = 0; ok && i < l->count; ++i)
            ok = tri_out_write_triangle(handle, &l->facets[i]) == 0;
    }
    const int count = tri_out_close(handle);
    return ok && count >= 0 ? 0 : 2;
}
