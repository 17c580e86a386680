// Entity sizes as the solver measures them, and the check of collapsed geometry.
#include <algorithm>
#include <cmath>

#include "ombric_sketch/ellipse.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/solver.hpp"
#include "ombric_sketch/solver/thresholds.hpp"
#include "ombric_sketch/tolerance.hpp"
#include "solver/geometry.hpp"

namespace ombric_sketch::solver {

namespace detail {

std::optional<double> entity_size(const Lookup& at, std::uint64_t id) {
  using model::Entity;
  const Entity* entity = at.entity(id);
  if (entity == nullptr) idmap::missing_id();
  // Lines and rounds measured as the sketch model measures them.
  if (entity->as<Entity::Line>() != nullptr) {
    const auto l = line_at(at, id);
    if (!l) return std::nullopt;
    return l->s.distance(l->e);
  }
  if (entity->as<Entity::Circle>() != nullptr || entity->as<Entity::Arc>() != nullptr) {
    const auto r = round_at(at, id);
    if (!r) return std::nullopt;
    return r->r;
  }
  const model::Sketch& sketch = at.sketch;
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

}  // namespace detail

std::optional<double> entity_size(const model::Sketch& sketch, std::uint64_t id) {
  return detail::entity_size(detail::Lookup{sketch, {}}, id);
}

bool nondegenerate(const model::Sketch& sketch) { return detail::nondegenerate(detail::Lookup{sketch, {}}); }

namespace detail {

bool nondegenerate(const Lookup& at) {
  for (const std::uint64_t id : at.sketch.entities.ids) {
    const auto size = entity_size(at, id);
    if (!size || !std::isfinite(*size) || !(*size > tolerance::MIN_SIZE)) return false;
  }
  return std::all_of(at.sketch.points.values.begin(), at.sketch.points.values.end(),
                     [](const model::Vec2& p) { return p.is_finite(); });
}

}  // namespace detail

std::vector<std::uint64_t> collapsed(const model::Sketch& before, const model::Sketch& after, double scale) {
  return detail::collapsed_entities(before, after, scale,
                                    [](const model::Sketch& s, std::uint64_t id) { return entity_size(s, id); });
}

}  // namespace ombric_sketch::solver
