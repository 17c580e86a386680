// Ellipse lookups on the sketch document.
#include "ombric_sketch/ellipse.hpp"

#include "ombric_sketch/model.hpp"

namespace ombric_sketch::model {

std::optional<ellipse::EllipseParams> Sketch::ellipse_of(const Entity& entity) const {
  const auto* e = entity.as<Entity::Ellipse>();
  if (e == nullptr) return std::nullopt;
  const auto center = point(e->center), major = point(e->major);
  if (!center || !major) return std::nullopt;
  return ellipse::EllipseParams{*center, *major - *center, e->minor};
}

std::optional<ellipse::EllipseParams> Sketch::ellipse(std::uint64_t id) const {
  const Entity* e = entities.get(id);
  if (e == nullptr) return std::nullopt;
  return ellipse_of(*e);
}

std::optional<double> Sketch::radius_of(std::uint64_t id) const {
  if (const auto r = round(id)) return r->second;
  const Entity* e = entities.get(id);
  if (e == nullptr) return std::nullopt;
  if (const auto* el = e->as<Entity::Ellipse>()) return el->minor;
  return std::nullopt;
}

}  // namespace ombric_sketch::model
