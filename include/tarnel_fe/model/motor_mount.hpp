// The motor mount drawing starter: a 5 mm aluminium plate with a central bore and four mounting holes in
// three orthographic views on an A4 landscape sheet, with dimensions and a filled-in title block.
#pragma once

#include "tarnel_fe/model/model.hpp"

namespace tarnel_fe::model::motor_mount {

// A drawing model: three parameters, the three view rows, no parts; built once.
Model model();
// No parts; the sheet, its views, dimension texts and mass following the parameters.
Built build(const Model& model);

}  // namespace tarnel_fe::model::motor_mount
