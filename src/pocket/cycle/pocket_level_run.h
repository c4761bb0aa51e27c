// The level pocket runner: the Z-level machining writes one level's contours to "tmp.kvx" in
// its work directory and has them pocketed here. The runner writes the parameter file
// "tmp.pcf" from the Z-level settings, optionally reduces the contours to lines and arcs, runs
// the pocket cycle in-process with its output in "tmp.pof" and reads the path back into the
// caller's point list through the POF reader's default hooks. A failed run is tried twice
// more with a smaller step-over (and no fillets, then no contour reduction).
#pragma once

#include <cstddef>

#include "geom/plist.h"
#include "pocket/kernel/pocket_state.h"

namespace tarnwick {

// Modes: 0 plain, 1 outside-in direct, 2 inverted sequence.
inline constexpr int pocketsub_mode_outside_in_direct = 1;
inline constexpr int pocketsub_mode_inverted = 2;
// Step-over factors of the second and third attempts.
inline constexpr double pocketsub_retry_factor_2 = 0.95;
inline constexpr double pocketsub_retry_factor_3 = 0.9;
// The *GRDRAW bit that keeps numbered copies of the work files.
inline constexpr int pocketsub_debug_copies_bit = 4;

void pocketsub_set_mode(int mode);

// Pockets "tmp.kvx" with tool radius a at level z b into the list: 1 when a result was read,
// negative when all three attempts failed (the list is then empty).
int pocketsub_run(double a, double b, point_list* list, int stock);
// One attempt: 1, or -1 (parameter file 1001, POF file 1000, cycle failed or result unread).
int pocketsub_run_ccp(double a, double b, point_list* list, int stock);
// The same attempt with the axis-parallel pocket cycle (short name "kvAxCp"): the parameter
// file ends with the axis-parallel strategy.
int pocketsub_run_axcp(double a, double b, point_list* list, int stock);
// A function called after each attempt (of either runner) with its result; none by default,
// and a null hook removes it.
void pocketsub_after_attempt_set(pocketsub_after_attempt_fn hook);
// Writes the parameter file; 1, or 0 when it cannot be created or a path in it would not
// stand as one entry (a quote or line end in it).
int pocketsub_write_pcf(const char* path, double a, double b, int stock);
// Runs the pocket cycle on the parameter file: the cycle's run code, or 1 when the start
// failed.
int pocketsub_exec_cycle(const char* path, const char* name);
// directory + "/" (unless it is empty or ends in '/' or '\\') + name into out; 1, or 0 when it
// does not fit (out then holds the cut text) or an argument is null.
int pocketsub_path(char* out, std::size_t size, const char* directory, const char* name);
// Turns every '\\' into '/'.
void pocketsub_slashes(char* path);

// The number of the last debug copy set ("vred_<n>.kvx" ...); counts for the process.
[[nodiscard]] int pocketsub_debug_count();

}  // namespace tarnwick
