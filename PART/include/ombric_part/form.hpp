// Picked references, the values pick slots hold, and the small builders the schema operations use.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cadkernel/ops/features.hpp"
#include "ombric_part/feature/placement.hpp"
#include "ombric_part/feature/refs.hpp"
#include "ombric_part/feature/values.hpp"
#include "ombric_part/interface/connector.hpp"
#include "ombric_part/refs_mut.hpp"
#include "ombric_part/region.hpp"

namespace ombric_part::form {

using feature::Vec3;

struct Ref {
  // A whole feature: a sketch, a path, a seed, or a datum plane.
  struct Feature {
    std::uint64_t id = 0;
    friend bool operator==(const Feature&, const Feature&) = default;
  };
  struct Region {
    region::RegionKey key;
    friend bool operator==(const Region&, const Region&) = default;
  };
  struct Section {
    std::uint64_t sketch = 0;
    region::RegionKey key;
    friend bool operator==(const Section&, const Section&) = default;
  };
  struct Face {
    feature::FaceRef face;
    friend bool operator==(const Face&, const Face&) = default;
  };
  struct FaceThickness {
    feature::FaceRef face;
    double thickness = 0.0;
    friend bool operator==(const FaceThickness&, const FaceThickness&) = default;
  };
  struct Edge {
    feature::EdgeRef edge;
    friend bool operator==(const Edge&, const Edge&) = default;
  };
  struct Vertex {
    feature::VertexRef vertex;
    friend bool operator==(const Vertex&, const Vertex&) = default;
  };
  struct Placement {
    feature::Placement placement;
    friend bool operator==(const Placement&, const Placement&) = default;
  };
  struct Axis {
    feature::AxisRef axis;
    friend bool operator==(const Axis&, const Axis&) = default;
  };
  // A line in the feature's sketch.
  struct SketchAxis {
    feature::Axis axis;
    friend bool operator==(const SketchAxis&, const SketchAxis&) = default;
  };
  struct Direction {
    Vec3 direction;
    friend bool operator==(const Direction&, const Direction&) = default;
  };
  struct Line {
    Vec3 origin;
    Vec3 direction;
    friend bool operator==(const Line&, const Line&) = default;
  };
  struct Point {
    interface::Connector point;
    friend bool operator==(const Point&, const Point&) = default;
  };
  // One face of the body.
  struct Body {
    feature::FaceRef face;
    friend bool operator==(const Body&, const Body&) = default;
  };

  using Kind = std::variant<Feature, Region, Section, Face, FaceThickness, Edge, Vertex, Placement, Axis, SketchAxis,
                            Direction, Line, Point, Body>;
  Kind kind;

  template <class K>
  requires std::is_constructible_v<Kind, K&&> Ref(K&& k)
      : kind(std::forward<K>(k)) {}  // NOLINT: a pick is one of its kinds

  // Copied, compared and destroyed in the library: every includer would emit the kinds' tables again.
  Ref(const Ref&);
  Ref(Ref&&) noexcept;
  Ref& operator=(const Ref&);
  Ref& operator=(Ref&&) noexcept;
  ~Ref();
  friend bool operator==(const Ref&, const Ref&);

  std::optional<std::uint64_t> id() const;
  // Of a face or a body.
  std::optional<feature::FaceRef> face() const;
  std::optional<std::pair<feature::FaceRef, double>> face_thickness() const;
  std::optional<feature::EdgeRef> edge() const;
  std::optional<feature::VertexRef> vertex() const;
  std::optional<std::pair<std::uint64_t, region::RegionKey>> section() const;

  // Every model reference inside the pick, in a fixed order.
  std::vector<::ombric_part::refs_mut::RefMut> refs_mut();
  // The variant name with its payload: "Feature(3)", "Face(FaceRef { feature: 3, tag: 7, hint: None })".
  std::string debug() const;
};

// An end condition of the word with an empty payload; any unknown word is blind at distance 0.
feature::Extent extent(std::string_view word);
// "along" +Z, "normal", anything else free; weights 0.
feature::LoftEnd loft_end(std::string_view word);
// "pipe", "tapped", "counterbore", "countersink" or "simple".
std::string_view hole_type(const cadkernel::ops::features::HoleSpec& spec);
// The first ref as the section when the flag is set and it is a section; otherwise the section unchanged.
void set(feature::Section& section, std::span<const Ref> refs, bool flag);

}  // namespace ombric_part::form
