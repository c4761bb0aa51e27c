// The installed face filter and the exchange-file name test.
#include "models/polyhedron.h"

#include <cctype>
#include <cstring>

namespace tarnwick {
namespace {

// A single slot for the whole program: setting a filter replaces the former one, so a caller
// wanting it back must fetch it first.
constinit face_filter_fn g_face_filter = nullptr;

}  // namespace

void polyhedron_face_filter_set(face_filter_fn filter) { g_face_filter = filter; }
void polyhedron_face_filter_clear() { g_face_filter = nullptr; }
face_filter_fn polyhedron_face_filter_get() { return g_face_filter; }

int model_file_is_kvx(const char* name) {
    const char* dot = name != nullptr ? std::strrchr(name, '.') : nullptr;
    // The length test guarantees that dot[1] to dot[3] exist; "a.b.KVX" passes, "a.kvx1" does not.
    if (dot == nullptr || std::strlen(dot + 1) != 3) return 0;
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    return lower(dot[1]) == 'k' && lower(dot[2]) == 'v' && lower(dot[3]) == 'x' ? 1 : 0;
}

}  // namespace tarnwick
