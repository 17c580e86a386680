// Export of a sketch's curves as profile edges: the tolerance, the sketch's own checks and the solved
// test first, then one edge per curve (per glyph contour for text) in ascending entity id order.
#include <algorithm>
#include <cmath>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/profile.hpp"
#include "ombric_sketch/solver.hpp"
#include "ombric_sketch/solver/thresholds.hpp"
#include "ombric_sketch/text.hpp"
#include "ombric_sketch/tolerance.hpp"

namespace ombric_sketch::profile {

namespace {

// The curves of one entity: the placed glyph contours of a text, else its one curve.
std::expected<std::vector<Curve2>, ProfileError> entity_curves(const model::Sketch& sketch, std::uint64_t id) {
  const model::Entity& entity = *sketch.entities.get(id);
  std::vector<Curve2> curves;
  if (entity.as<model::Entity::Text>() != nullptr) {
    const auto contours = sketch.text_contours_of(entity);
    if (!contours) return std::unexpected(ProfileError::DegenerateWire{{id}});
    for (const auto& contour : *contours) {
      auto spline = text::contour_spline(contour);
      if (!spline) return std::unexpected(ProfileError::Invalid{spline.error()});
      curves.push_back(Curve2::Spline{std::move(*spline)});
    }
    return curves;
  }
  // An entity of a whole, solved sketch without a curve (an ellipse the spline cannot follow) is refused
  // rather than left out of the profile.
  auto curve = sketch.curve(id);
  if (!curve) return std::unexpected(ProfileError::DegenerateWire{{id}});
  curves.push_back(std::move(*curve));
  return curves;
}

}  // namespace

std::expected<std::vector<ProfileEdge>, ProfileError> export_edges(const model::Sketch& sketch,
                                                                   bool include_construction, double tolerance,
                                                                   const RelationsHold& relations_hold) {
  if (!(std::isfinite(tolerance) && tolerance > 0.0))
    return std::unexpected(ProfileError::Invalid{"Join tolerance must be positive and finite"});
  if (auto valid = sketch.validate(); !valid) return std::unexpected(ProfileError::Invalid{valid.error()});
  if (!solver::nondegenerate(sketch) || !relations_hold(sketch, solver::length_scale(sketch)))
    return std::unexpected(ProfileError::Unsolved{});

  std::vector<ProfileEdge> edges;
  edges.reserve(sketch.entities.size());
  for (const std::uint64_t id : sketch.entities.ids) {
    if (!include_construction && sketch.construction.contains(id)) continue;
    auto curves = entity_curves(sketch, id);
    if (!curves) return std::unexpected(std::move(curves.error()));
    for (std::size_t k = 0; k < curves->size(); ++k) {
      Curve2& curve = (*curves)[k];
      if (!(curve.length() > tolerance::MIN_SIZE)) return std::unexpected(ProfileError::DegenerateWire{{id}});
      edges.push_back({std::move(curve), id, static_cast<std::uint32_t>(k)});
    }
  }
  return edges;
}

}  // namespace ombric_sketch::profile

namespace ombric_sketch::model {

std::expected<std::vector<profile::ProfileEdge>, profile::ProfileError> Sketch::export_curves(
    bool include_construction, double tolerance) const {
  // Solved: every residual of the solver's set-up at the export's scale finite and within the tolerance.
  const auto hold = [](const Sketch& sketch, double scale) {
    const auto rows = solver::residuals(sketch, solver::Setup::new_(sketch, scale));
    return std::all_of(rows.values.begin(), rows.values.end(), [](double r) {
      return std::isfinite(r) && std::fabs(r) <= solver::thresholds::RESIDUAL_TOLERANCE;
    });
  };
  return profile::export_edges(*this, include_construction, tolerance, hold);
}

}  // namespace ombric_sketch::model
