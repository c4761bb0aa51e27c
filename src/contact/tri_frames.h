// Triangle frames kept per model: the plane of every triangle of a triangle list (area vector
// and unit normal, drop_query.h), made at the triangle's first contact test and kept for the
// next ones. Engine b's drops and the directional scans look their triangles up here instead
// of making the plane at every test. A kept frame is used only while its triangle still has
// exactly the corners it was made from, so a list changed in place, freed, or replaced by
// another at the same address never sees stale values: the contacts come out the same, bit
// for bit, as with frames made at every test.
#pragma once

#include <cstdint>

#include "contact/drop_query.h"

namespace tarnwick {

struct trilist;

// Lists kept at once (a model and a part pushed over it); a further list takes the place of
// the one looked up least recently.
inline constexpr int tri_frames_lists = 2;
// A list's frames are kept from its (count / this)-th lookup on. A few drops over a large
// model test most triangles once or twice, and the table's memory would cost them more than
// the planes it saves; a job's many drops and scans over the same model pay it back.
inline constexpr std::int32_t tri_frames_warm_div = 8;

// The slots of the list's triangles (one per triangle, index as in the list), or null when
// there are none to be had (no list, not yet warm, no memory): the primitives then make
// their frames.
[[nodiscard]] drop_frame_slot* tri_frames_for(const trilist* list);
// Drops every kept frame and its memory (a run's start).
void tri_frames_run_start();

}  // namespace tarnwick
