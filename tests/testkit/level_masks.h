// Level masks for the hatching tests: rows of int16 cells held in vectors, nodes at (j, 10 i).
#pragma once

#include <cstdint>
#include <vector>

#include "geom/level_mask.h"

namespace testkit {

class mask_rows {
public:
    explicit mask_rows(std::vector<std::vector<std::int16_t>> rows) : cells_(std::move(rows)) {
        for (auto& r : cells_) pointers_.push_back(r.data());
        mask_.x0 = 0;
        mask_.y0 = 0;
        mask_.rows = static_cast<std::int32_t>(cells_.size());
        mask_.columns = static_cast<std::int32_t>(cells_.empty() ? 0 : cells_[0].size());
        mask_.row_spacing = 10;
        mask_.column_spacing = 1;
        mask_.cells = pointers_.data();
    }
    const tarnwick::level_mask* get() const { return &mask_; }

private:
    std::vector<std::vector<std::int16_t>> cells_;
    std::vector<std::int16_t*> pointers_;
    tarnwick::level_mask mask_{};
};

}  // namespace testkit
