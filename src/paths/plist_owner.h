// Owners of the point lists and interval lists that the linking code makes and frees in C++.
// They sit here rather than beside plist_free and interval_list_free because several test
// programs below the linking code declare owners of the same name.
#pragma once

#include "cycle/base/owner.h"
#include "geom/intervals.h"
#include "geom/plist.h"

namespace tarnwick {

using plist_owner = owner<point_list, plist_free>;
using interval_list_owner = owner<interval_list, interval_list_free>;

}  // namespace tarnwick
