// Reading a cycle's parameters and collecting keyword pairs for a keyword table: the class
// stages copy their parameter fields this way into the keyword block or the Z-level settings.
#pragma once

#include <cstdio>

#include "cycle/base/cfg_block.h"
#include "cycle/base/cycle.h"
#include "cycle/base/mem.h"
#include "cycle/base/param_list.h"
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

}  // namespace tarnwick
