// The icon of a feature row's kind, as the tree and the inspector draw it.
#pragma once

#include <string_view>

#include "tarnel_fe/model/model.hpp"

namespace tarnel_fe::model {

// "i17-extrude" for an extrude row; kinds past the drawing's read as a drawing.
std::string_view icon(FeatureKind kind);

}  // namespace tarnel_fe::model
