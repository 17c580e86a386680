// Copies of sketch geometry: the point mappers that place each copied point (pattern steps, mirror,
// transform), what a copy and a pattern made, and the point of an instance that matches a source point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_sketch/idmap.hpp"
#include "ombric_sketch/model/vec2.hpp"

namespace ombric_sketch::model {
struct Sketch;
}

namespace ombric_sketch::pattern {

// Instances a pattern may have, its sources counted.
inline constexpr std::size_t MIN_INSTANCES = 2;
inline constexpr std::size_t MAX_INSTANCES = 64;
// "A pattern needs 2 to 64 instances"
std::string count_refusal();

// What a linear or circular pattern added.
struct PatternOutcome {
  std::optional<std::uint64_t> direction;            // the direction line of a linear pattern
  std::vector<std::vector<std::uint64_t>> instances;  // per copy, the copied entities in source order
  std::vector<std::uint64_t> relations;               // every relation and dimension, in the order added
  std::uint64_t group = 0;

  friend bool operator==(const PatternOutcome&, const PatternOutcome&) = default;
};

// The copies a pattern group's count asks for, without the group.
struct Instances {
  std::vector<std::vector<std::uint64_t>> instances;
  std::vector<std::uint64_t> relations;

  friend bool operator==(const Instances&, const Instances&) = default;

  // Every instance's entities, in copy order: the members of the pattern's group.
  std::vector<std::uint64_t> members() const;
};

// What one copy of entities made: the copies in source order and each (source circle, copy circle).
struct Copies {
  std::vector<std::uint64_t> entities;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> circles;

  friend bool operator==(const Copies&, const Copies&) = default;
};

// Places the points of one copy. Each source point is decided once: a point met again (shared by two
// source entities) answers the same copy point, so copies stay joined the way their sources are.
struct PointMapper {
  // Copy j of a linear pattern: moved by j steps, tied to the previous instance by `translated`. The
  // first copy takes the direction line's end for its start.
  struct LinearStep {
    std::uint64_t direction = 0;
    std::uint64_t direction_start = 0;
    std::uint64_t direction_end = 0;
    std::size_t j = 1;
    model::Vec2 offset;  // j steps
    std::span<const std::uint64_t> sources;
    std::span<const std::uint64_t> previous;  // the instance before this one (the sources for j = 1)
  };
  // Copy j of a circular pattern: turned by j steps about the centre, which stays put, and tied to the
  // previous instance by `rotated`.
  struct CircularStep {
    std::uint64_t center = 0;
    model::Vec2 at;
    double step = 0.0;  // radians
    double cos = 1.0;   // of j steps
    double sin = 0.0;
    std::span<const std::uint64_t> sources;
    std::span<const std::uint64_t> previous;
  };
  // Reflection across a line, tied by `symmetric`; points on the line stay, held by `on_line`. Reverses
  // orientation: copied arcs and partial ellipses swap their ends.
  struct Mirror {
    std::uint64_t line = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    model::Vec2 origin;  // the line's start
    model::Vec2 unit;    // its direction
  };
  // centre + scale·R(angle)(p − centre) + translation, with no relation; the origin is copied too.
  struct Transform {
    model::Vec2 center;
    double cos = 1.0;
    double sin = 0.0;
    double scale = 1.0;
    model::Vec2 translation;
  };

  std::variant<LinearStep, CircularStep, Mirror, Transform> rule;
  idmap::IdMap<std::uint64_t> map;       // source point -> copy point
  std::vector<std::uint64_t> relations;  // added by the mapper, in order

  // Copy j (from 1) of a linear pattern along the direction line (which must be a line of the sketch).
  static PointMapper linear(const model::Sketch& sketch, std::uint64_t direction, std::size_t j,
                            std::span<const std::uint64_t> sources, std::span<const std::uint64_t> previous);
  // Copy j (from 1) of a circular pattern of `count` about the centre point (0 for the origin; must exist).
  static PointMapper circular(const model::Sketch& sketch, std::uint64_t center, std::size_t j, std::size_t count,
                              std::span<const std::uint64_t> sources, std::span<const std::uint64_t> previous);
  // The mirror image across a line of the sketch; nothing when the line is missing or has no direction.
  static std::optional<PointMapper> mirror(const model::Sketch& sketch, std::uint64_t line);
  static PointMapper transform(model::Vec2 center, double angle, double scale, model::Vec2 translation);

  // The copy of a source point (0 is the origin): the answer given before, or a new decision, recorded.
  std::expected<std::uint64_t, std::string> map_point(model::Sketch& sketch, std::uint64_t point);
  // Whether copies turn the other way round (a mirror).
  bool reverses() const { return std::holds_alternative<Mirror>(rule); }
};

// The point of the instance that plays the role of the source point: the k-th point of instance entity i
// when the point is the k-th point of source i (the first such i, then k). Stops the program when the
// point belongs to no source.
std::uint64_t corresponding(const model::Sketch& sketch, std::span<const std::uint64_t> sources,
                            std::span<const std::uint64_t> instance, std::uint64_t point);

}  // namespace ombric_sketch::pattern
