// Reading a binary triangle file of either form, as the model loaders and the part builders
// do: the version's integer part picks the form (1: 256-byte header, 2: 1300-byte header), the
// header gives the record count, then one record after the other. The counts of the header are
// checked against what the file can hold before anything is allocated from them.
#pragma once

#include <cstdint>

#include "cycle/base/owner.h"
#include "geom/model.h"
#include "models/tri_file.h"

namespace tarnwick {

// Result codes of the model loaders and part builders.
inline constexpr int model_no_memory = -1;
inline constexpr int model_unreadable = -2;  // no path, unreadable file or version
inline constexpr int model_bad_kind = -3;    // a part kind other than 3 and 4
inline constexpr int model_bad_data = -4;    // version, header, count or record

struct tri_reader {
    int form;  // 1 or 2, the version's integer part; 0 while nothing is open
    int handle;
    tri_header header;  // the groups are read in form 2 only
    std::int32_t count;  // records, checked against the file's size
    std::int32_t room;   // whole records the file holds after its header
};

// Opens the file and reads its header: 0; -2 for an empty path, a version that cannot be read
// or a file that cannot be opened; -4 for a version whose integer part is not 1 or 2, a header
// cut short, or a record count below 1 or above what the file can hold.
int tri_reader_open(const char* path, tri_reader* r);
// The next record: 0, or -4 when it is cut short or a corner is not a finite number.
int tri_reader_next(tri_reader* r, facet_rec* rec);
// Closes the file (nothing happens when none is open); 0.
int tri_reader_close(tri_reader* r);
using tri_reader_closer = owner<tri_reader, tri_reader_close>;

}  // namespace tarnwick
