// Entity sizes as the solver measures them, and the check of collapsed geometry.
#include <algorithm>
#include <cmath>

#include "ombric_sketch/ellipse.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/solver.hpp"
#include "ombric_sketch/solver/thresholds.hpp"
#include "ombric_sketch/tolerance.hpp"

namespace ombric_sketch::solver {

std::optional<double> entity_size(const model::Sketch& sketch, std::uint64_t id) {
  using model::Entity;
  const Entity* entity = sketch.entities.get(id);
  if (entity == nullptr) idmap::missing_id();
  if (entity->as<Entity::Line>() != nullptr) return sketch.measure(id);
  if (entity->as<Entity::Circle>() != nullptr || entity->as<Entity::Arc>() != nullptr) return sketch.measure(id);
  if (entity->as<Entity::Spline>() != nullptr) {
    const auto curve = sketch.spline_curve(*entity);
    if (!curve) return std::nullopt;
    double length = 0.0;
    const auto& p = curve->control_points;
    for (std::size_t i = 1; i < p.size(); ++i) length += p[i].distance(p[i - 1]);
    return length;
  }
  if (entity->as<Entity::Ellipse>() != nullptr) {
    const auto e = sketch.ellipse_of(*entity);
    if (!e) return std::nullopt;
    return std::min(e->axis.length(), e->minor);
  }
  return entity->as<Entity::Text>()->height;
}

bool nondegenerate(const model::Sketch& sketch) {
  for (const std::uint64_t id : sketch.entities.ids) {
    const auto size = entity_size(sketch, id);
    if (!size || !std::isfinite(*size) || !(*size > tolerance::min_size)) return false;
  }
  return std::all_of(sketch.points.values.begin(), sketch.points.values.end(),
                     [](const model::Vec2& p) { return p.is_finite(); });
}

std::vector<std::uint64_t> collapsed(const model::Sketch& before, const model::Sketch& after, double scale) {
  const double threshold = scale * thresholds::collapse_fraction;
  std::vector<std::uint64_t> out;
  for (const std::uint64_t id : after.entities.ids) {
    // A size that cannot be read counts as infinitely large; NaN passes neither comparison.
    const auto now = entity_size(after, id);
    if (!now || !(*now <= threshold)) continue;
    const auto was = entity_size(before, id);
    if (!was || *was > threshold) out.push_back(id);
  }
  return out;
}

}  // namespace ombric_sketch::solver
