// The binary bi-contact curve file "tmp.crv" of the earlier release: every curve of a list, in
// list order, as a 48-byte header (point count, capacity, the two auxiliary values and six
// words that held addresses and reserved space) followed by its points (72 bytes each) and its
// arc lengths (8 bytes each); little-endian, no file header, no flag bytes.
#pragma once

#include <cstdint>

#include "rest/curves/bicontact.h"

namespace tarnwick {

inline constexpr const char* bicontact_crv_name = "tmp.crv";
inline constexpr std::int32_t bicontact_crv_header_size = 48;
inline constexpr std::int32_t bicontact_crv_point_size = 72;
inline constexpr std::int32_t bicontact_crv_arc_size = 8;

// 1 when every curve was written; -1 for a null list, a file that cannot be created or a short
// write (the partly written file stays). The address words are written as zeros.
[[nodiscard]] int bicontact_curves_save(const bicontact_curve* list, const char* path);
// The list read back, in reverse file order (each curve is put in front of those before it),
// with capacity = count and every flag 1; reading ends at the first header that is not there
// whole. Null when the file cannot be opened, memory runs out, a curve's arrays are cut short
// or a count is negative or larger than the rest of the file can hold.
[[nodiscard]] bicontact_curve* bicontact_curves_load(const char* path);
// After the tracing of pass 3 in the earlier release: with *REDO_CFG set, the list is written
// to "tmp.crv" in *TMP_DIR. The save's result is not used; 1 when the file was written, 0 when
// *REDO_CFG is off, -1 when the name does not fit or the save fails.
int rest_curves_save_tmp(const bicontact_curve* list);

}  // namespace tarnwick
