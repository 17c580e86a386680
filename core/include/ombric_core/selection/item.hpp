// One selected thing of a part design, a drawing, an assembly or the navigator. A document's selection is
// an ordered list of items; items are plain values, cloned freely and compared by what they name.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_core/form/values.hpp"
#include "ombric_core/selection.hpp"
#include "ombric_part/feature/refs.hpp"
#include "ombric_part/interface/connector.hpp"
#include "ombric_part/schema.hpp"
#include "ombric_sketch/region_key.hpp"

namespace ombric_part::form {
struct Ref;
}
namespace ombric_part::part {
struct Part;
}

namespace ombric_core::selection::item {

// A standard plane, or a datum plane feature.
struct PlaneItem {
  struct Standard {
    form::StandardPlane plane;
    friend bool operator==(const Standard&, const Standard&) = default;
  };
  struct Datum {
    std::uint64_t feature = 0;
    friend bool operator==(const Datum&, const Datum&) = default;
  };

  using Value = std::variant<Standard, Datum>;
  Value value;

  PlaneItem() = default;
  PlaneItem(Standard v) : value(v) {}  // NOLINT: a plane item is one of its kinds
  PlaneItem(Datum v) : value(v) {}     // NOLINT

  friend bool operator==(const PlaneItem&, const PlaneItem&) = default;
};

struct AnnotationItem {
  struct Dimension {
    std::uint64_t id = 0;
    friend bool operator==(const Dimension&, const Dimension&) = default;
  };

  using Value = std::variant<Dimension>;
  Value value;

  AnnotationItem() = default;
  AnnotationItem(Dimension v) : value(v) {}  // NOLINT: an annotation is one of its kinds

  friend bool operator==(const AnnotationItem&, const AnnotationItem&) = default;
};

// A sketch point or a sketch entity, by its id in the sketch.
struct SketchWhat {
  struct Point {
    std::uint64_t id = 0;
    friend bool operator==(const Point&, const Point&) = default;
  };
  struct Entity {
    std::uint64_t id = 0;
    friend bool operator==(const Entity&, const Entity&) = default;
  };

  using Value = std::variant<Point, Entity>;
  Value value;

  SketchWhat() = default;
  SketchWhat(Point v) : value(v) {}   // NOLINT: a sketch thing is one of its kinds
  SketchWhat(Entity v) : value(v) {}  // NOLINT

  friend bool operator==(const SketchWhat&, const SketchWhat&) = default;
};

struct SketchItem {
  std::uint64_t sketch = 0;  // the sketch feature's id
  SketchWhat what;
  friend bool operator==(const SketchItem&, const SketchItem&) = default;
};

// The kind of a selected thing; numbers are the order of the kinds.
enum class ItemKind : std::uint8_t {
  Face = 0,
  Edge = 1,
  Vertex = 2,
  Plane = 3,
  Feature = 4,
  Sketch = 5,
  Region = 6,
  Body = 7,
  Part = 8,
  Mate = 9,
  View = 10,
  Dimension = 11,
  Point = 12,
  Entity = 13,
  Parameter = 14,
  Axis = 15,
};

// "1 face", "0 edges", "3 vertices": the count, a blank and the kind's singular word for 1, else its plural.
std::string count(ItemKind kind, std::uint64_t n);
std::string_view singular(ItemKind kind);
std::string_view plural(ItemKind kind);

struct Item {
  struct Pick {
    selection::Pick pick;
    friend bool operator==(const Pick&, const Pick&) = default;
  };
  struct Plane {
    PlaneItem plane;
    friend bool operator==(const Plane&, const Plane&) = default;
  };
  struct Feature {
    std::uint64_t id = 0;
    friend bool operator==(const Feature&, const Feature&) = default;
  };
  struct Sketch {
    std::uint64_t id = 0;
    friend bool operator==(const Sketch&, const Sketch&) = default;
  };
  struct Region {
    std::uint64_t sketch = 0;
    ombric_sketch::profile::RegionKey key;
    friend bool operator==(const Region&, const Region&) = default;
  };
  struct Body {
    ombric_part::feature::BodyKey key;
    friend bool operator==(const Body&, const Body&) = default;
  };
  // A placed part, by the instance ids from the top assembly down.
  struct Occurrence {
    std::vector<std::uint64_t> path;
    friend bool operator==(const Occurrence&, const Occurrence&) = default;
  };
  struct OccurrencePick {
    std::vector<std::uint64_t> path;
    ombric_part::interface::Connector connector;
    friend bool operator==(const OccurrencePick&, const OccurrencePick&) = default;
  };
  struct Mate {
    std::uint64_t id = 0;
    friend bool operator==(const Mate&, const Mate&) = default;
  };
  struct View {
    std::uint64_t id = 0;
    friend bool operator==(const View&, const View&) = default;
  };
  struct Annotation {
    AnnotationItem annotation;
    friend bool operator==(const Annotation&, const Annotation&) = default;
  };
  struct SketchEntity {
    SketchItem entity;
    friend bool operator==(const SketchEntity&, const SketchEntity&) = default;
  };
  struct Parameter {
    std::string name;
    friend bool operator==(const Parameter&, const Parameter&) = default;
  };
  struct Axis {
    form::WorldAxis axis;
    friend bool operator==(const Axis&, const Axis&) = default;
  };

  // The variant index is the item's number; the order is fixed.
  using Value = std::variant<Pick, Plane, Feature, Sketch, Region, Body, Occurrence, OccurrencePick, Mate, View,
                             Annotation, SketchEntity, Parameter, Axis>;
  Value value;

  Item() = default;
  template <class V>
  requires(!std::same_as<std::remove_cvref_t<V>, Item> && std::is_constructible_v<Value, V&&>) Item(V&& v)
      : value(std::forward<V>(v)) {}  // NOLINT: an item is one of its variants
  // Copies, moves, the destructor and `==` are compiled once, in item.cpp: the variant's per-kind code would
  // otherwise be compiled again in every file that copies an item.
  Item(const Item& other);
  Item(Item&& other) noexcept;
  Item& operator=(const Item& other);
  Item& operator=(Item&& other) noexcept;
  ~Item();

  // Face, edge or vertex by a pick's variant or a placed pick's connector (plane for a plane connector);
  // point or entity by a sketch item's `what`; else by the variant.
  ItemKind kind() const;

  // The reference a feature form's pick slot stores for the item; none for kinds a slot never takes and for
  // a body that is not among the part's last bodies or has no face.
  std::optional<ombric_part::form::Ref> to_ref(const ombric_part::part::Part& part) const;
  // Whether the item can fill a slot taking the pick type, by the kind of its reference alone.
  bool fits(const ombric_part::part::Part& part, ombric_part::schema::PickType type) const;
  // One line saying what the item is and how big, lengths in millimetres ("Edge · straight · 12.5 mm");
  // the kind word when it no longer resolves in the part's last bodies.
  std::string readout(const ombric_part::part::Part& part) const;

  // The same variant naming the same thing: picks by their own equality, lists element by element.
  friend bool operator==(const Item& a, const Item& b);
};

}  // namespace ombric_core::selection::item
