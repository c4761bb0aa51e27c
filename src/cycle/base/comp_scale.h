// The computation scale of the rest computation: lengths inside that computation are input
// lengths times this factor. The rest driver sets it by its scale rules at the start of a
// run; the NC output layer and the arc output filter divide by it on the way out. It sits at
// the bottom of the library so that both sides can reach it.
#pragma once

namespace tarnwick {

// 1.0 at load; every rest set-up starts it at 1 and then applies its scale rules.
extern double comp_scale;

}  // namespace tarnwick
