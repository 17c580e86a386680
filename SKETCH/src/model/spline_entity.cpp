// Spline entities of the sketch document: adding open and closed splines, and reading them back as curves.
#include <cmath>

#include "base/try.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_sketch::model {

// The curve type checks its own input in new_; its error is passed on before the sketch is
// touched, and add_curve then does the storing.
std::expected<std::uint64_t, std::string> Sketch::add_spline(std::size_t degree, std::vector<double> knots,
                                                            std::vector<Vec2> positions) {
  auto curve = spline::BSplineN<Vec2>::new_(degree, std::move(knots), std::move(positions));
  BASE_TRY(curve);
  return add_curve(*curve);
}

// Closes the curve by repeating the first position, so the knots must fit one control point more
// than the caller passes. Four positions may get ids 10 to 14; the spline then keeps 10, 11, 12,
// 13, 10 and point 14 is erased.
std::expected<std::uint64_t, std::string> Sketch::add_closed_spline(std::size_t degree, std::vector<double> knots,
                                                                   std::vector<Vec2> positions) {
  if (positions.empty()) return std::unexpected("Spline needs control points");
  positions.push_back(positions.front());
  const auto added = add_spline(degree, std::move(knots), std::move(positions));
  if (!added) return added;
  auto& ids = entities.get_mut(*added)->as<Entity::Spline>()->points;
  // Read before the next line overwrites it, or the duplicate point could no longer be found and
  // erased.
  const std::uint64_t copy = ids.back();
  ids.back() = ids.front();
  const idmap::Position at = idmap::find(points.ids, copy);
  points.ids.erase(points.ids.begin() + static_cast<std::ptrdiff_t>(at.index));
  points.values.erase(points.values.begin() + static_cast<std::ptrdiff_t>(at.index));
  return added;
}

// Every check runs before the first id is drawn, so a refused curve leaves no stray points behind.
std::expected<std::uint64_t, std::string> Sketch::add_curve(const spline::BSplineN<Vec2>& curve) {
  const std::size_t n = curve.control_points.size();
  BASE_TRY(spline::validate_knots(curve.degree, curve.knots, n));
  // No weights at all means a non-rational spline; otherwise there is one for each control point.
  if (!curve.weights.empty()) {
    if (curve.weights.size() != n) return std::unexpected("A rational spline needs one weight per control point");
    for (const double w : curve.weights)
      if (!std::isfinite(w) || !(w > 0.0)) return std::unexpected("Spline weights must be finite and positive");
  }
  for (const Vec2& p : curve.control_points)
    if (!p.is_finite()) return std::unexpected("Spline control points must be finite");

  std::vector<std::uint64_t> ids(n);
  for (std::uint64_t& i : ids) i = id();
  const std::uint64_t entity = id();
  for (std::size_t i = 0; i < n; ++i) points.insert(ids[i], curve.control_points[i]);
  entities.insert(entity, Entity::Spline{curve.knots, std::move(ids), curve.weights, curve.degree});
  return entity;
}

std::optional<spline::BSplineN<Vec2>> Sketch::spline(std::uint64_t id) const {
  const Entity* e = entities.get(id);
  if (e == nullptr) return std::nullopt;
  return spline_curve(*e);
}

// Gives nothing for another kind of entity or when a control point cannot be found. A closed
// spline yields its first position again at the end, since both ends hold the same id.
std::optional<spline::BSplineN<Vec2>> Sketch::spline_curve(const Entity& entity) const {
  const auto* s = entity.as<Entity::Spline>();
  if (s == nullptr) return std::nullopt;
  std::vector<Vec2> control;
  control.reserve(s->points.size());
  for (const std::uint64_t p : s->points) {
    const auto at = point(p);
    if (!at) return std::nullopt;
    control.push_back(*at);
  }
  return spline::BSplineN<Vec2>{s->knots, std::move(control), s->weights, s->degree};
}

}  // namespace ombric_sketch::model
