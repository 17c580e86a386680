// The names the resolved tree is read through: occurrence paths, placed leaves, mate end shapes and face
// colours, with the library and the tree declared, for headers that take them without the walk and the builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "cadkernel/math.hpp"
#include "ombric_assembly/model.hpp"
#include "ombric_assembly/resolve/key.hpp"

namespace ombric_part::part {
struct Part;
}

namespace ombric_assembly::resolve {

using Part = ombric_part::part::Part;
using Path = model::Path;
using Color = model::Color;

struct PathHash {
  std::size_t operator()(const Path& path) const;
};

// One placed part occurrence.
struct Leaf {
  PartKey key;
  Path path;
  cadkernel::math::Frame placement;
  std::optional<Color> color;  // from the outermost enclosing instance that sets one, else its own
  bool keep_accents = false;
  bool follow_source = false;
  bool envelope = false;
  std::uint8_t visibility = 2;  // 0 hidden, 1 inside a hidden occurrence, 2 shown

  friend bool operator==(const Leaf&, const Leaf&) = default;
};

// What a mate end resolves to; its frame's z is the meaningful direction.
struct Shape {
  struct Flat {
    friend bool operator==(const Flat&, const Flat&) = default;
  };
  struct Round {
    double radius = 0.0;
    friend bool operator==(const Round&, const Round&) = default;
  };
  struct Straight {
    friend bool operator==(const Straight&, const Straight&) = default;
  };
  struct Point {
    friend bool operator==(const Point&, const Point&) = default;
  };
  struct Other {
    friend bool operator==(const Other&, const Other&) = default;
  };
  using Kind = std::variant<Flat, Round, Straight, Point, Other>;
  Kind kind;

  friend bool operator==(const Shape&, const Shape&) = default;
};
using EndShape = std::pair<cadkernel::math::Frame, Shape>;

// Per body of the leaf's built part, the colour of each face (none: the default face colour).
using FaceColors = std::vector<std::vector<std::optional<Color>>>;

struct Library;
struct Resolved;

}  // namespace ombric_assembly::resolve
