// Reading a cycle's parameters and collecting keyword pairs for a keyword table: the class
// stages copy their parameter fields this way into the keyword block or the Z-level settings.
// The runs of keywords that the 3D class copies share are written here once.
#pragma once

#include <cmath>
#include <cstdio>

#include "cycle/base/cfg_block.h"
#include "cycle/base/cycle.h"
#include "cycle/base/mem.h"
#include "cycle/base/numfmt.h"
#include "cycle/base/param_list.h"
#include "cycle/classes/cyc3d.h"
#include "geom/types.h"

namespace tarnwick {

// Calls apply with the value of the named parameter when the cycle has one.
template <class F>
void with_param(cycle_class* cycle, const char* name, F&& apply) {
    if (char* v = param_get(cycle->params, name)) {
        apply(v);
        sys_free(v);
    }
}

// Keyword pairs collected in order; numbers are written so that they read back exactly.
class keyword_pairs {
public:
    void text(const char* key, const char* value) {
        list_.reset(cfg_list_add(list_.release(), key, value != nullptr ? value : "", param_from_module));
    }
    void number(const char* key, double value) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", value);
        text(key, buf);
    }
    void triple(const char* key, const vec3& v) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "%.17g %.17g %.17g", v.x, v.y, v.z);
        text(key, buf);
    }
    // Hands the collected pairs to a table's applier (its result is not needed: unknown
    // keywords are passed over) and starts a new collection.
    void apply(int (*to_table)(const cfg_list*)) {
        (void)to_table(list_.get());
        list_.reset();
    }

private:
    param_list_owner list_;
};

// The tool, its spindle, coolant and feeds, and the NC frame of a 3D cycle. The tool frame
// follows in each copy, since the Z-level copy turns it into the NC frame first.
inline void keyword_pairs_tool(const cyc3d_class* c, keyword_pairs& k) {
    k.number("*WKZNUMMER", c->toolName != nullptr ? num_atof(c->toolName) : 0.0);
    k.number("*FRTYP", c->toolType);
    k.number("*FRRADIUS", c->toolDiameter * 0.5);
    k.number("*FRBOGEN", c->cornerRadius);
    k.number("*AUFMASS", c->allowance);
    k.number("*KUEHLMITTEL", c->coolant);
    k.number("*DREHZAHL", c->spindleSpeed);
    k.number("*DREHRICHT", c->spindleRotation);
    k.number("*XVORSCHUB", c->planeFeedrate);
    k.number("*ZVORSCHUB", c->zFeedrate);
    k.number("*RVORSCHUB", c->reducedFeedrate);
    k.triple("*NCKO_O", c->frameCs_o);
    k.triple("*NCKO_X", c->frameCs_x);
    k.triple("*NCKO_Y", c->frameCs_y);
    k.triple("*NCKO_Z", c->frameCs_z);
}

// The rapid infeed, the top and bottom heights, the boundary mode and the approach, leave
// and return macros of a 3D cycle.
inline void keyword_pairs_macros(const cyc3d_class* c, keyword_pairs& k) {
    k.number("*ZUST_EILGANG", c->rapidMode);
    k.number("*OBERFL", c->surface);
    k.number("*TIEF", c->surface - std::fabs(c->depth));
    k.number("*BOUND_MODE", c->boundaryMode);
    k.number("*MACRO_START", c->approachType);
    k.number("*MACRO_END", c->leavingType);
    k.number("*MACRO_RETURN", c->returnMacro);
    k.number("*MACRO_SRAD", c->approachLength);
    k.number("*MACRO_ERAD", c->leavingLength);
}

}  // namespace tarnwick
