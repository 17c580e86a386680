// The small value types a feature form is made of: its kind, typed numbers, axis choices, world axes and
// standard planes, end conditions and the option records. Plain values compared field by field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "cadkernel/math.hpp"
#include "ombric_core/selection.hpp"
#include "ombric_part/feature/named.hpp"
#include "ombric_part/feature/placement.hpp"
#include "ombric_sketch/model/vec2.hpp"

namespace ombric_part::feature {
struct FeatureKind;
}
namespace ombric_part::part {
struct Part;
}

namespace ombric_core::form {

// What a form makes: one of 37 fixed kinds, or a schema-driven form of a part feature kind by its key.
struct FormKind {
  // Numbers are the order of the kinds; never reorder.
  enum Value : std::uint8_t {
    Sketch = 0,
    Extrude = 1,
    Revolve = 2,
    Fillet = 3,
    Chamfer = 4,
    Shell = 5,
    Datum = 6,
    LinearPattern = 7,
    CircularPattern = 8,
    Draft = 9,
    Hole = 10,
    Mirror = 11,
    ExtrudeUpTo = 12,
    Split = 13,
    OffsetFace = 14,
    Combine = 15,
    Loft = 16,
    Sweep = 17,
    Helix = 18,
    Rib = 19,
    PointPattern = 20,
    CurvePattern = 21,
    FillPattern = 22,
    Thread = 23,
    MoveBody = 24,
    MirrorBody = 25,
    PlanarSurface = 26,
    SurfaceExtrude = 27,
    SurfaceRevolve = 28,
    SurfaceLoft = 29,
    SurfaceSweep = 30,
    Thicken = 31,
    Sew = 32,
    MoveFace = 33,
    RefAxis = 34,
    RefPoint = 35,
    Wrap = 36,
    Schema = 37,
  };

  Value value = Sketch;
  std::string key;  // the schema key of a Schema kind; empty for every other kind

  FormKind() = default;
  FormKind(Value v) : value(v) {}  // NOLINT: the fixed kinds stand for themselves
  static FormKind schema(std::string key) {
    FormKind kind(Schema);
    kind.key = std::move(key);
    return kind;
  }

  // The display name ("Linear Pattern"); for Schema the label of the schema row with the key, else the key.
  std::string name() const;
  // The form kind that edits a part feature kind.
  static FormKind of(const ombric_part::feature::FeatureKind& kind);

  friend bool operator==(const FormKind& a, const FormKind& b) {
    return a.value == b.value && (a.value != Schema || a.key == b.key);
  }
};

// A world axis; also the index 0, 1, 2 of the axis planes.
struct WorldAxis {
  enum Value : std::uint8_t { X = 0, Y = 1, Z = 2 };
  Value value = X;

  WorldAxis() = default;
  WorldAxis(Value v) : value(v) {}  // NOLINT: an axis stands for itself

  // The axis a direction lies along and whether it points the negative way: the component along the axis
  // and the length both within 1e-12 of 1; none for any other direction.
  static std::optional<std::pair<WorldAxis, bool>> of(const cadkernel::math::Vec3& direction);
  // (1, 0, 0), (0, 1, 0) or (0, 0, 1).
  cadkernel::math::Vec3 unit() const;

  friend bool operator==(const WorldAxis&, const WorldAxis&) = default;
};

// The three standard planes through the origin.
struct StandardPlane {
  enum Value : std::uint8_t { Front = 0, Top = 1, Right = 2 };
  Value value = Front;

  StandardPlane() = default;
  StandardPlane(Value v) : value(v) {}  // NOLINT: a plane stands for itself

  // The plane of index 0, 1 or 2 as a placement; any other index reads as 2.
  static ombric_part::feature::Placement placement(std::size_t index);

  friend bool operator==(const StandardPlane&, const StandardPlane&) = default;
};

// One named number of a form: the schema field it sets, that field's unit, and the text as typed (a
// Radians number is typed in degrees).
struct Number {
  std::string name;
  ombric_part::feature::Unit unit = ombric_part::feature::Unit::Length;
  std::string text;
  friend bool operator==(const Number&, const Number&) = default;
};

// The revolve axis in the form's sketch.
struct AxisChoice {
  struct SketchX {
    friend bool operator==(const SketchX&, const SketchX&) = default;
  };
  struct SketchY {
    friend bool operator==(const SketchY&, const SketchY&) = default;
  };
  // A line entity of the sketch.
  struct Line {
    std::uint64_t id = 0;
    friend bool operator==(const Line&, const Line&) = default;
  };
  // A point and a direction in sketch coordinates.
  struct Custom {
    ombric_sketch::model::Vec2 point;
    ombric_sketch::model::Vec2 direction;
    friend bool operator==(const Custom&, const Custom&) = default;
  };

  using Value = std::variant<SketchX, SketchY, Line, Custom>;
  Value value;

  AxisChoice() : value(SketchY{}) {}
  AxisChoice(SketchX v) : value(v) {}  // NOLINT: a choice is one of its kinds
  AxisChoice(SketchY v) : value(v) {}  // NOLINT
  AxisChoice(Line v) : value(v) {}     // NOLINT
  AxisChoice(Custom v) : value(v) {}   // NOLINT

  friend bool operator==(const AxisChoice&, const AxisChoice&) = default;
};

// An axis taken from a pick: the pick (none for an axis of the model itself), a point on it in
// millimetres and its direction (not necessarily of unit length).
struct PickedAxis {
  std::optional<selection::Pick> pick;
  cadkernel::math::Vec3 origin;
  cadkernel::math::Vec3 direction;

  // The axis of a face or edge pick (a round face's or the edge's) in the part's final bodies; none for
  // any other pick or one that does not resolve.
  static std::optional<PickedAxis> of(const ombric_part::part::Part& part, const selection::Pick& pick);

  friend bool operator==(const PickedAxis&, const PickedAxis&) = default;
};

// The form field a pick slot fills; `None` where a kind has no slot taking a sketch.
enum class SlotField : std::uint8_t {
  Plane = 0,
  DrillFace = 1,  // the plane; clearing it also clears the positions
  Positions = 2,
  Faces = 3,
  Edges = 4,
  Face = 5,
  Ids = 6,
  Sections = 7,
  Path = 8,
  Axis = 9,
  At = 10,
  Sketch = 11,
  Regions = 12,           // the regions, within the sketch
  SketchAndRegions = 13,  // the sketch and its regions together
  None = 14,
};

enum class SweepOrient : std::uint8_t { FollowPath = 0, HelixAxis = 1, Axis = 2 };

enum class EndCondition : std::uint8_t {
  Blind = 0,
  ThroughAll = 1,
  MidPlane = 2,
  UpToNext = 3,
  UpToFace = 4,
  UpToVertex = 5,
  OffsetFrom = 6,
  UpToBody = 7,
};

struct Thin {
  std::string thickness;
  ombric_part::feature::ThinSide side = ombric_part::feature::ThinSide::Inside;
  friend bool operator==(const Thin&, const Thin&) = default;
};

struct SecondDirection {
  std::string distance;
  bool through_all = false;  // the second side goes through all instead of the distance
  friend bool operator==(const SecondDirection&, const SecondDirection&) = default;
};

struct ThreadSettings {
  std::optional<std::string> pitch;
  std::optional<std::string> length;
  bool chamfer = false;
  friend bool operator==(const ThreadSettings&, const ThreadSettings&) = default;
};

}  // namespace ombric_core::form
