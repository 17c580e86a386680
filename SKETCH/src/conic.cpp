// Conic marks and their words; conic and parabola spans, their rho, and lines drawn from their middle.
#include "ombric_sketch/conic.hpp"

#include <cmath>

#include "base/numtext.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/tolerance.hpp"

namespace ombric_sketch::conic {

std::optional<ConicKind> ConicKind::from_word(std::string_view word) {
  if (word == "parabola") return ConicKind::Parabola;
  if (word == "conic") return ConicKind::Conic;
  return std::nullopt;
}

}  // namespace ombric_sketch::conic

namespace ombric_sketch::model {

namespace {

std::string rho_refusal(double rho) {
  return "A conic's rho is more than 0 and less than 1 (0.5 is a parabola), not " + base::display(rho) + ".";
}

// Both bounds are excluded, and NaN fails both comparisons. Excluding 1 also keeps the division in
// rho / (1 - rho) finite.
bool rho_in_range(double rho) { return rho > 0.0 && rho < 1.0; }

}  // namespace

// Recognises a single degree 2 span by its three points and end-only knots, whatever its mark
// says. An empty weight list means equal weights, so w stays 1 and rho is 0.5.
std::optional<double> Sketch::conic_rho(std::uint64_t id) const {
  const Entity* e = entities.get(id);
  const auto* s = e != nullptr ? e->as<Entity::Spline>() : nullptr;
  if (s == nullptr || s->degree != 2 || s->points.size() != 3) return std::nullopt;
  if (s->knots != std::vector<double>{0.0, 0.0, 0.0, 1.0, 1.0, 1.0}) return std::nullopt;
  double w = 1.0;
  if (s->weights.size() == 3) {
    // Scales out the end weights: {4, 2, 1} gives 2 / sqrt(4) = 1, hence rho 0.5.
    w = s->weights[1] / std::sqrt(s->weights[0] * s->weights[2]);
  } else if (!s->weights.empty()) {
    return std::nullopt;
  }
  return w / (w + 1.0);
}

std::expected<std::uint64_t, std::string> Sketch::add_conic_span(conic::ConicKind kind, Vec2 start, Vec2 apex, Vec2 end,
                                                                 double rho) {
  if (!rho_in_range(rho)) return std::unexpected(rho_refusal(rho));
  // The inverse of conic_rho: rho 0.75 gives w = 3, and 3 / 4 gives 0.75 back.
  const double w = rho / (1.0 - rho);
  const double chord = start.distance(end);
  // The cross product is the chord times the apex's height over it, so this compares that height
  // with the limit. Ends (0,0) and (4,0) with apex (1,2) give 8 / 4 = 2. The negated form also
  // refuses NaN.
  if (!(chord > tolerance::SAME_PLACE) ||
      !(std::abs((apex - start).cross(end - start)) > tolerance::STRAIGHT_SHARE * chord))
    return std::unexpected(
        "The apex lies on the line through the ends, so there is no curve to draw; move it off that line.");
  auto curve = spline::BSplineN<Vec2>::rational(2, {0.0, 0.0, 0.0, 1.0, 1.0, 1.0}, {start, apex, end}, {1.0, w, 1.0});
  if (!curve) return std::unexpected(std::move(curve.error()));
  const auto id = add_curve(*curve);
  if (!id) return id;
  conic_kinds.insert(*id, kind);
  return id;
}

std::expected<void, std::string> Sketch::set_conic_rho(std::uint64_t id, double rho) {
  // Passing this proves that the entity is a spline, which the unchecked access to its weights
  // below relies on.
  if (!conic_rho(id)) return std::unexpected("This curve is not a conic or a parabola.");
  if (!rho_in_range(rho)) return std::unexpected(rho_refusal(rho));
  const double w = rho / (1.0 - rho);
  const std::string_view noun = entity_noun(id);
  // Taken before the mark changes, since a new noun can renumber other curves.
  auto names = numbered();
  // A parabola moved off 0.5 becomes a conic; going back to 0.5 leaves the conic mark in place.
  if (std::abs(rho - 0.5) >= tolerance::PARABOLA_RHO) conic_kinds.insert(id, conic::ConicKind::Conic);
  auto& weights = entities.get_mut(id)->as<Entity::Spline>()->weights;
  // Rho 0.5 gives exactly 1, stored as no weights at all.
  if (w == 1.0) {
    weights.clear();
  } else {
    weights = {1.0, w, 1.0};
  }
  if (entity_noun(id) != noun) {
    // Freeze everyone else's current name so the renamed span shifts no other number.
    idmap::IdMap<KeptName> kept;
    for (auto&& [other, name] : names)
      if (other != id) kept.insert(other, std::move(name));
    kept_names = std::move(kept);
  }
  return {};
}

// The start mirrors the end through the middle: middle (2,1) and end (5,3) give start (-1,-1).
std::expected<std::pair<std::uint64_t, std::uint64_t>, std::string> Sketch::add_midpoint_line(Vec2 middle, Vec2 end) {
  const Vec2 start = middle * 2.0 - end;
  if (!middle.is_finite() || !end.is_finite() || !start.is_finite())
    return std::unexpected("Shape coordinates must be finite");
  if (!(middle.distance(end) > tolerance::SAME_PLACE)) return std::unexpected("A midpoint line needs its end away from its middle.");
  // Works on a copy so that a refused relation leaves no stray line or point behind.
  Sketch copy = *this;
  const std::uint64_t line = copy.add_line(start.x, start.y, end.x, end.y);
  const std::uint64_t mid = copy.add_point(middle.x, middle.y);
  const auto relation = copy.add_constraint(Constraint::Midpoint{mid, line});
  if (!relation) return std::unexpected(relation.error());
  *this = std::move(copy);
  return std::pair{line, mid};
}

}  // namespace ombric_sketch::model
