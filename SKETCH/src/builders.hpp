// Small steps the shape builders share: refusing, checking picked and computed positions, storing a curve.
#pragma once

#include <cstdint>
#include <expected>
#include <initializer_list>
#include <string>

#include "ombric_sketch/model.hpp"

namespace ombric_sketch::model::builders {

inline std::unexpected<std::string> refuse(const char* sentence) { return std::unexpected(std::string(sentence)); }

inline bool all_finite(std::initializer_list<Vec2> positions) {
  for (const Vec2& p : positions)
    if (!p.is_finite()) return false;
  return true;
}

// Stores the entity, whose points exist, under a new id.
inline std::uint64_t put(Sketch& s, Entity entity) {
  const std::uint64_t id = s.id();
  s.entities.insert(id, std::move(entity));
  return id;
}

}  // namespace ombric_sketch::model::builders
