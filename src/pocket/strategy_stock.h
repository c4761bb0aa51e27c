// stand-in
#pragma once
namespace tarnwick {
// Declares the stock level call and its traversal, both answering with an int.
int pocket_stock_outin();
int pocket_traverse_outside_in(int start, double distance, int selection);
}  // namespace tarnwick
