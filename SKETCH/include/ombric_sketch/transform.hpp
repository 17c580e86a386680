// Rigid motions with uniform scaling of sketch geometry: the map itself, how a relation reads after it,
// what a move or a copy changed, and the part of a sketch a selection carries along.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "ombric_sketch/model/constraint.hpp"
#include "ombric_sketch/model/vec2.hpp"

namespace ombric_sketch::transform {

// p ↦ centre + scale·R(angle)(p − centre) + translation, R turning counter-clockwise.
struct Transform2 {
  double angle = 0.0;  // radians
  double scale = 1.0;  // above 1e-9
  model::Vec2 centre;
  model::Vec2 translation;

  friend bool operator==(const Transform2&, const Transform2&) = default;

  model::Vec2 apply(model::Vec2 p) const;
  // The relation as it reads after turning by `angle` and scaling by `scale`; nothing when it no longer
  // makes sense (an axis relation under a turn that is no whole number of quarter turns, or a scaled
  // value the model refuses).
  static std::optional<model::Constraint> adapt(const model::Constraint& relation, double angle, double scale);
};

// transform: the selected ids and the relations removed; copy_transformed: the new entities and the
// relations added.
struct TransformOutcome {
  std::vector<std::uint64_t> entities;
  std::vector<std::uint64_t> added;
  std::vector<std::uint64_t> removed;

  friend bool operator==(const TransformOutcome&, const TransformOutcome&) = default;
};

// The points of the selected entities, and the relations and dimensions (ascending ids) that refer to
// something and only to those points and selected entities.
struct Scope {
  std::vector<std::uint64_t> points;  // ascending
  std::vector<std::uint64_t> relations;

  friend bool operator==(const Scope&, const Scope&) = default;

  bool holds(std::uint64_t point) const;
};

}  // namespace ombric_sketch::transform
