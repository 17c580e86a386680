// Pieces shared by the starter designs' models and builders.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tarnel_fe/model/model.hpp"

namespace tarnel_fe::model::starter {

// A feature row of a starter's table: one part, display values and options, state 0.
Feature row(FeatureKind kind, std::string name, std::size_t part,
            std::vector<std::pair<std::string, double>> values = {}, std::vector<std::string> options = {});

// Some row before the rollback bar has the kind, lists the part and is not suppressed.
bool active(const Model& model, FeatureKind kind, std::size_t part);

// A shown display part. A mesh with a coordinate that is not finite (a NaN or infinite parameter) is left
// empty, so the viewport and the bounds never see it.
Part part(std::string name, geom::Mesh3 mesh, std::string label, PartColour colour);

}  // namespace tarnel_fe::model::starter
