// stand-in
#pragma once
namespace tarnwick {
int pocket_open_pocket();
}  // namespace tarnwick
