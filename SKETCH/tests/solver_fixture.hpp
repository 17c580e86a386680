// Sketch geometry for the solver's tests, built on given point ids so that curves can share points, and
// relations stored without the model's checks.
#pragma once

#include <cstdint>
#include <utility>

#include "ombric_sketch/model.hpp"

namespace ombric_sketch::testing {

inline std::uint64_t line_on(model::Sketch& s, std::uint64_t a, std::uint64_t b) {
  const auto id = s.id();
  s.entities.insert(id, model::Entity::Line{a, b});
  return id;
}

inline std::uint64_t arc_on(model::Sketch& s, std::uint64_t c, std::uint64_t a, std::uint64_t b) {
  const auto id = s.id();
  s.entities.insert(id, model::Entity::Arc{c, a, b});
  return id;
}

inline std::uint64_t relate(model::Sketch& s, model::Constraint c) {
  const auto id = s.id();
  s.constraints.insert(id, std::move(c));
  return id;
}

}  // namespace ombric_sketch::testing
