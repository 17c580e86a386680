// The enclosure starter: a rounded electronics box with an open base, a lid held by four screws and shown
// lifted 18 mm, and a circuit board on four round standoffs. Centred on the origin in x and y, the base's
// underside at z = 0.
#pragma once

#include "tarnel_fe/model/model.hpp"

namespace tarnel_fe::model::enclosure {

// Four parameters and ten feature rows; built once.
Model model();
// Base, Lid and Board (the board carries its standoffs); suppressed or rolled-back rows square the base's
// corners, close it or drop the lid's holes.
Built build(const Model& model);

}  // namespace tarnel_fe::model::enclosure
