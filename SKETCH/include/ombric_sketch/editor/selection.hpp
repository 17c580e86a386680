// One selected or hovered item of the sketch editors: a point or an entity by id.
#pragma once

#include <cstdint>

namespace ombric_sketch::editor {

struct Selection {
  // The tag's low bit tells an entity.
  enum class Kind : std::uint8_t { Point = 0, Entity = 1 };
  Kind kind = Kind::Point;
  std::uint64_t id = 0;

  static constexpr Selection point(std::uint64_t id) { return {Kind::Point, id}; }
  static constexpr Selection entity(std::uint64_t id) { return {Kind::Entity, id}; }
  constexpr bool is_point() const { return kind == Kind::Point; }
  constexpr bool is_entity() const { return kind == Kind::Entity; }

  friend bool operator==(const Selection&, const Selection&) = default;
};

}  // namespace ombric_sketch::editor
