// Records of entities made together by one tool: rectangles, slots, polygons, patterns and blocks.
#pragma once

#include <concepts>
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_sketch/model/constraint.hpp"

namespace ombric_sketch::group {

struct GroupKind {
  struct Rectangle {
    friend bool operator==(const Rectangle&, const Rectangle&) = default;
  };
  struct Slot {
    friend bool operator==(const Slot&, const Slot&) = default;
  };
  struct Polygon {
    std::uint64_t guide = 0;  // the circle the polygon is built on
    friend bool operator==(const Polygon&, const Polygon&) = default;
  };
  struct LinearPattern {
    std::vector<std::uint64_t> sources;
    std::uint64_t direction = 0;  // line entity giving the direction
    friend bool operator==(const LinearPattern&, const LinearPattern&) = default;
  };
  struct CircularPattern {
    std::vector<std::uint64_t> sources;
    std::uint64_t center = 0;  // point id; 0 is the origin
    friend bool operator==(const CircularPattern&, const CircularPattern&) = default;
  };
  struct Block {
    std::uint64_t insertion = 0;
    std::vector<model::Constraint> relations;
    std::string name;
    friend bool operator==(const Block&, const Block&) = default;
  };

  using Kind = std::variant<Rectangle, Slot, Polygon, LinearPattern, CircularPattern, Block>;
  Kind kind;

  template <class K>
    requires(!std::same_as<std::remove_cvref_t<K>, GroupKind> && std::is_constructible_v<Kind, K &&>)
  GroupKind(K&& k) : kind(std::forward<K>(k)) {}  // NOLINT: a group kind is one of its kinds

  friend bool operator==(const GroupKind&, const GroupKind&) = default;
};

// A group owns its members: losing a member or a referenced entity drops the record.
struct Group {
  std::vector<std::uint64_t> members;
  GroupKind kind;

  friend bool operator==(const Group&, const Group&) = default;

  // The entities the group's kind refers to: the guide, or the sources then the direction.
  std::vector<std::uint64_t> references() const;
};

}  // namespace ombric_sketch::group
