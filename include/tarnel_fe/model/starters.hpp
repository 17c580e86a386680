// The starter designs the window opens with, and the same list with the full demonstration models that the
// start page's thumbnails show. Both are made afresh on every call.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tarnel_fe/model/model.hpp"

namespace tarnel_fe::model {

using Starter = std::pair<std::string, Model>;

// "Planter shelf" and "Enclosure" (empty designs, opened as kernel designs), "Robot" (an empty assembly) and
// "Motor mount drawing" (the full drawing model), in that order.
std::vector<Starter> starters();
// `starters` with the planter shelf and enclosure entries holding their full models.
std::vector<Starter> thumbnails();

}  // namespace tarnel_fe::model
