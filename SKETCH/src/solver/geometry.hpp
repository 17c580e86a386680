// Geometry reads shared by the residual rows and their derivatives: lines and rounds with the ids of
// their points, looked up in the sketch being evaluated. Nothing for missing ids or other kinds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/solver/thresholds.hpp"

namespace ombric_sketch::solver::detail {

using model::Vec2;

struct LineAt {
  std::uint64_t start = 0, end = 0;
  Vec2 s, e;
  Vec2 d() const { return e - s; }
};

// A circle or an arc: centre, radius (an arc's is the distance to its start) and, for an arc, its ends.
struct RoundAt {
  std::uint64_t center = 0;
  Vec2 c;
  double r = 0.0;
  const model::Entity::Arc* arc = nullptr;
};

inline std::optional<LineAt> line_at(const model::Sketch& sketch, std::uint64_t id) {
  const model::Entity* e = sketch.entities.get(id);
  const auto* l = e != nullptr ? e->as<model::Entity::Line>() : nullptr;
  if (l == nullptr) return std::nullopt;
  const auto s = sketch.point(l->start), t = sketch.point(l->end);
  if (!s || !t) return std::nullopt;
  return LineAt{l->start, l->end, *s, *t};
}

inline std::optional<RoundAt> round_at(const model::Sketch& sketch, std::uint64_t id) {
  const model::Entity* e = sketch.entities.get(id);
  if (e == nullptr) return std::nullopt;
  if (const auto* c = e->as<model::Entity::Circle>()) {
    const auto centre = sketch.point(c->center);
    if (!centre) return std::nullopt;
    return RoundAt{c->center, *centre, c->radius, nullptr};
  }
  if (const auto* a = e->as<model::Entity::Arc>()) {
    const auto centre = sketch.point(a->center), start = sketch.point(a->start);
    if (!centre || !start) return std::nullopt;
    return RoundAt{a->center, *centre, centre->distance(*start), a};
  }
  return std::nullopt;
}

inline bool is_round(const model::Entity& e) {
  return e.as<model::Entity::Circle>() != nullptr || e.as<model::Entity::Arc>() != nullptr;
}

// The divisor of a residual row, kept off zero.
inline double safe(double x) { return std::max(x, thresholds::divisor_floor); }

}  // namespace ombric_sketch::solver::detail
