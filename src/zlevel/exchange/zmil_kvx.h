// The header that the Z-level code writes at the top of its exchange-format geometry files
// (level contour files and stock and contour writers).
#pragma once

#include <cstdio>

namespace tarnwick {

// Source text of the Z-level exchange-format writers' error reports.
inline constexpr const char* zmil_kvx_source = "Zmilkvx";

// Writes the maker line, the version line, "Geometry", the producer "cuzmiltl" and the
// precision line, each of the last two followed by an empty line. 1, or 0 for a null stream.
int kvx_write_file_header(std::FILE* file);

}  // namespace tarnwick
