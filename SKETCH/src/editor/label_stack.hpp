// Stacking of automatic dimension labels, in canvas pixels: each label steps along its normal off the
// labels placed before it, at most 8 times. The grid form and the plain all-pairs form give the same
// positions; the tests compare them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "ombric_sketch/model/vec2.hpp"

namespace ombric_sketch::editor::label_stack {

inline constexpr double STEP = 22.0;  // stacking step, lane half-width, height of the collision box
inline constexpr double WIDE = 56.0;  // half-width of the collision box
inline constexpr std::size_t MOVES = 8;

// The band a pushed label covers: within a step of the line through its position along `t`, and
// strictly between `lo` and `hi` along `t`.
struct Lane {
  model::Vec2 t;
  double lo = 0.0;
  double hi = 0.0;

  bool holds(model::Vec2 at, model::Vec2 q) const;
};

struct Label {
  model::Vec2 position;
  std::optional<Lane> lane;
};

bool collide(const Label& g, const Label& q);

// Moves each label of `moving` (taken in the given order of indices) off `fixed` and the labels moved
// before it, by `normals[k]` a step at a time.
void stack(std::span<const model::Vec2> fixed, std::vector<Label>& moving, std::span<const model::Vec2> normals,
           std::span<const std::size_t> order);
void stack_all_pairs(std::span<const model::Vec2> fixed, std::vector<Label>& moving,
                     std::span<const model::Vec2> normals, std::span<const std::size_t> order);

}  // namespace ombric_sketch::editor::label_stack
