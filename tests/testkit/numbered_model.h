// A model for the running triangle numbers of the 3D offset: four triangles of its own and two
// parts of two and three; the triangle table points at own triangle 2 (number 2, surface 0),
// part 1's triangle 1 (number 5, surface 1) and part 2's triangle 2 (number 8, surface 2), the
// edge table at part 2's triangle 0 (number 6). Numbering is on; the surface is a ball.
#pragma once

#include "curves/offs3d.h"
#include "geom/model.h"
#include "geom/trilist.h"

namespace testkit {

struct numbered_model {
    numbered_model() {
        using namespace tarnwick;
        (void)model_init(&model_, model_kind_triangles);
        own_ = trilist_new(4);
        part_tris_[0] = trilist_new(2);
        part_tris_[1] = trilist_new(3);
        for (int i = 0; i < 4; ++i) (void)trilist_append(own_, tri3{});
        for (int i = 0; i < 2; ++i) (void)trilist_append(part_tris_[0], tri3{});
        for (int i = 0; i < 3; ++i) (void)trilist_append(part_tris_[1], tri3{});
        model_.tris = own_;
        parts_[0].tris = part_tris_[0];
        parts_[0].next = &parts_[1];
        parts_[1].tris = part_tris_[1];
        model_.parts = &parts_[0];
        table_[0].item = &own_->items[2];
        table_[1].item = &part_tris_[0]->items[1];
        table_[2].item = &part_tris_[1]->items[2];
        data_.triangle_table = table_;
        data_.edge_table = edge_table_;
        edge_table_[0].item = &part_tris_[1]->items[0];
        params_.mdl = &model_;
        params_.numbering = 1;
        surface_.kind = offs3d_kind_ball;
    }
    ~numbered_model() {
        tarnwick::trilist_free(own_);
        tarnwick::trilist_free(part_tris_[0]);
        tarnwick::trilist_free(part_tris_[1]);
    }
    numbered_model(const numbered_model&) = delete;
    numbered_model& operator=(const numbered_model&) = delete;

    tarnwick::model model_{};
    tarnwick::model_part parts_[2]{};
    tarnwick::trilist* own_ = nullptr;
    tarnwick::trilist* part_tris_[2]{};
    tarnwick::offs3d_ref table_[3]{};
    tarnwick::offs3d_ref edge_table_[1]{};
    tarnwick::offs3d_data data_{};
    tarnwick::offs3d_params params_{};
    tarnwick::offs3d_surface surface_{};
};

}  // namespace testkit
