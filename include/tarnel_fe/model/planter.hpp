// The planter shelf starter: a wall shelf board on two L brackets with a planter box standing on it. Model
// millimetres: the wall is the plane y = 0, the board reaches towards −y, its underside at z = 0.
#pragma once

#include <vector>

#include "tarnel_fe/model/model.hpp"

namespace tarnel_fe::model::planter {

// Seven parameters, twelve feature rows, the board's two dimensions; built once.
Model model();
// Shelf board, Bracket, Bracket (2) and Planter box; suppressed or rolled-back fillet, hole and shell rows
// square the corners, drop the holes or close the box.
Built build(const Model& model);
// ShelfWidth along the board's front bottom edge and ShelfDepth along its left one, 16 mm off.
std::vector<Dim3> dims(const Model& model);

}  // namespace tarnel_fe::model::planter
