// Fixed texts of the KVX data exchange format that every writer of the format puts into its
// header and the reader checks.
#pragma once

namespace tarnwick {

// The first line of every exchange file (without its line feed).
inline constexpr char kvx_title_line[] = "Varnholt Data Exchange File (c) Quillmate, 1993";
static_assert(sizeof kvx_title_line == 48);

inline constexpr char kvx_version_line[] = "kVX-Version: 1.0";

}  // namespace tarnwick
