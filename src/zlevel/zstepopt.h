// stand-in
#pragma once

#include "contact/dropnet.h"
#include "cycle/base/zfin_settings.h"
#include "geom/kont2d.h"
#include "geom/model.h"
#include "geom/tlist.h"
#include "geom/trilist.h"
#include "zlevel/zlevels.h"

namespace tarnwick {

// Groups the model, settings, levels and boundary that stepopti_zfin takes as one argument. The
// record holds plain pointers and releases none of them, so they must outlive its use.
struct stepopti_record {
    model* m;
    zfin_settings* s;
    zlevels* levels;
    kont2d_contour* boundary;
};

int stepopti_zfin(stepopti_record* rec, trilist* flat, dbl_list* planes, const char* path);
int stepopti_dropnet_to_file(model* m, const DropNet* header, kont2d_contour* boundary,
                             zlevels* levels, const char* path);

}  // namespace tarnwick
