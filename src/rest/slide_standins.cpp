// Stand-ins of the slide helpers until they are built: they refuse, so a caller treats the
// points as not brought into contact instead of leaving them where they may cut the model.
#include "rest/slide.h"

namespace tarnwick {

int rest_point_slide(model*, vec3*, const vec3*, const std::int32_t*, std::int32_t) { return -1; }
int plist_slide_free(model*, point_list*, const vec3*, int, const std::int32_t*, std::int32_t) {
    return -1;
}

}  // namespace tarnwick
