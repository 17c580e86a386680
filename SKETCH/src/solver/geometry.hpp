// Geometry reads shared by the residual rows and their derivatives: lines and rounds with the ids of
// their points, looked up in the sketch being evaluated. Nothing for missing ids or other kinds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/solver/thresholds.hpp"

namespace ombric_sketch::solver::detail {

using model::Vec2;

// Reads of the sketch being evaluated by id: through a table of positions when one is given (id ->
// position in the points', entities' or constraints' list), by search otherwise. Answers as the sketch's
// own lookups do: the origin for id 0, nothing for ids it does not hold.
struct Lookup {
  const model::Sketch& sketch;
  std::span<const std::uint32_t> table;

  std::optional<Vec2> point(std::uint64_t id) const {
    if (table.empty() || id == 0) return sketch.point(id);
    const std::size_t at = position(id, sketch.points.ids);
    if (at == none) return std::nullopt;
    return sketch.points.values[at];
  }
  const model::Entity* entity(std::uint64_t id) const {
    if (table.empty()) return sketch.entities.get(id);
    const std::size_t at = position(id, sketch.entities.ids);
    return at == none ? nullptr : &sketch.entities.values[at];
  }
  const model::Constraint* constraint(std::uint64_t id) const {
    if (table.empty()) return sketch.constraints.get(id);
    const std::size_t at = position(id, sketch.constraints.ids);
    return at == none ? nullptr : &sketch.constraints.values[at];
  }

 private:
  static constexpr std::size_t none = static_cast<std::size_t>(-1);
  // The table's entry when it names this id in `ids`.
  std::size_t position(std::uint64_t id, const std::vector<std::uint64_t>& ids) const {
    if (id >= table.size()) return none;
    const std::size_t at = table[id];
    return at < ids.size() && ids[at] == id ? at : none;
  }
};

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

inline std::optional<LineAt> line_at(const Lookup& at, std::uint64_t id) {
  const model::Entity* e = at.entity(id);
  const auto* l = e != nullptr ? e->as<model::Entity::Line>() : nullptr;
  if (l == nullptr) return std::nullopt;
  const auto s = at.point(l->start), t = at.point(l->end);
  if (!s || !t) return std::nullopt;
  return LineAt{l->start, l->end, *s, *t};
}

inline std::optional<RoundAt> round_at(const Lookup& at, std::uint64_t id) {
  const model::Entity* e = at.entity(id);
  if (e == nullptr) return std::nullopt;
  if (const auto* c = e->as<model::Entity::Circle>()) {
    const auto centre = at.point(c->center);
    if (!centre) return std::nullopt;
    return RoundAt{c->center, *centre, c->radius, nullptr};
  }
  if (const auto* a = e->as<model::Entity::Arc>()) {
    const auto centre = at.point(a->center), start = at.point(a->start);
    if (!centre || !start) return std::nullopt;
    return RoundAt{a->center, *centre, centre->distance(*start), a};
  }
  return std::nullopt;
}

// The solver's size of an entity (`entity_size`), read through the lookup.
std::optional<double> entity_size(const Lookup& at, std::uint64_t id);
// `nondegenerate`, read through the lookup.
bool nondegenerate(const Lookup& at);

inline bool is_round(const model::Entity& e) {
  return e.as<model::Entity::Circle>() != nullptr || e.as<model::Entity::Arc>() != nullptr;
}

// The divisor of a residual row, kept off zero.
inline double safe(double x) { return std::max(x, thresholds::DIVISOR_FLOOR); }

}  // namespace ombric_sketch::solver::detail
