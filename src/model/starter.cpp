/*
 * Builds the feature rows and display parts of the starter designs and tells their builders which
 * features count. A builder asks active before it applies a fillet, hole or shell, then hands each
 * finished mesh to part.
 */
#include "starter.hpp"

#include <algorithm>
#include <cmath>

namespace tarnel_fe::model::starter {

Feature row(FeatureKind kind, std::string name, std::size_t part, std::vector<std::pair<std::string, double>> values,
            std::vector<std::string> options) {
  Feature f = Feature::new_(kind, std::move(name), {part});
  f.values = std::move(values);
  f.options = std::move(options);
  return f;
}

bool active(const Model& model, FeatureKind kind, std::size_t part) {
  // The rollback position may lie past the last row, so it is clamped before it becomes an
  // iterator offset.
  const std::size_t built = std::min(model.rollback, model.features.size());
  return std::any_of(
      model.features.begin(), model.features.begin() + static_cast<std::ptrdiff_t>(built), [&](const Feature& f) {
        return f.kind == kind && f.state != FeatureState::Suppressed && std::find(f.parts.begin(), f.parts.end(), part) != f.parts.end();
      });
}

Part part(std::string name, geom::Mesh3 mesh, std::string label, PartColour colour) {
  const bool finite = std::all_of(mesh.positions.begin(), mesh.positions.end(), [](const geom::P3& p) {
    return std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]);
  });
  if (!finite) mesh = {};
  return Part{std::move(name), std::move(mesh), std::move(label), true, colour};
}

}  // namespace tarnel_fe::model::starter
