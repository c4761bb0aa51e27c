// The 256-byte form of binary triangle files (version 1.x): reading, and writing with a
// running box that the close stores in the header. One file at a time; an open gives the
// handle 1, the other operations give -3 (header and record operations) or -1 (close) for a
// handle that is not the open one. The rest driver writes its wall files through it.
#pragma once

#include <cstdint>

#include "geom/model.h"
#include "models/tri_file.h"

namespace tarnwick {

inline constexpr int tri_out_mode_read = 1;
inline constexpr int tri_out_mode_create = 2;  // emptied or created, read and write
inline constexpr int tri_out_mode_update = 3;  // an existing file, read and write
inline constexpr int tri_out_mode_append = 4;  // as 3, positioned at its end
// Start of the running box: smallest at +this, largest at -this.
inline constexpr double tri_out_box_start = 1000000.0;
// Versions below this get the box centre in the header on close.
inline constexpr double tri_out_centre_version = 1.9;

// 1 (the handle); -1 for a mode outside 1 to 4, -3 when a file of this form is open already,
// -2 when the file cannot be opened.
int tri_out_open(const char* path, int mode);
// -1 unless the mode is 1; -2 when the file is shorter than the header; 0.
int tri_out_read_header(int handle, tri_header* h);
// -1 unless the mode is 1; -2 at the end of the file; 0.
int tri_out_read_triangle(int handle, facet_rec* r);
// -1 unless the mode is 2; -2 when writing fails; 0. Restarts the running box and switches
// box tracking on (until the start of the next run).
int tri_out_write_header(int handle, const tri_header* h);
// -1 unless the mode is 2 or 4; -2 when writing fails; 0. Widens the running box.
int tri_out_write_triangle(int handle, const facet_rec* r);
// Widens the running box by the record's four corners.
void tri_out_box_extend(const facet_rec* r);
// Modes 2 and 4: writes the record count ((size - 256) / 98), the identity matrix and, while
// box tracking is on, the running box (and the centre for versions below 1.9) into the
// header, then closes; the count, or -2 when the header cannot be read or written back (the
// file is closed all the same). Modes 1 and 3: closes, 0. -1 for a wrong handle.
int tri_out_close(int handle);
// Closes a file an earlier run left open (without rewriting its header) and switches the box
// tracking off, as at load (a run's start).
void tri_out_run_start();

}  // namespace tarnwick
