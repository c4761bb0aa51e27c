// stand-in
#pragma once
namespace tarnwick {
int pocket_axis_parallel();
}  // namespace tarnwick
