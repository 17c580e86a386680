// The value types held inside feature kinds: axes, end conditions, patterns, motions, loft ends, hole rows,
// per-copy overrides, sections and the links of sketches to model geometry. Lengths are in the part's
// length unit, angles in radians.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_part/feature/named.hpp"
#include "ombric_part/feature/placement.hpp"
#include "ombric_part/feature/refs.hpp"
#include "ombric_part/interface/connector.hpp"
#include "ombric_sketch/model/vec2.hpp"
#include "ombric_sketch/region_key.hpp"

namespace ombric_part::feature {

using ombric_sketch::model::Vec2;

// How an axis or a direction is given.
struct AxisRef {
  // The axis of an axis feature.
  struct Datum {
    std::uint64_t feature = 0;
    friend bool operator==(const Datum&, const Datum&) = default;
  };
  // Along an edge, through a round face, at a vertex or normal to a plane.
  struct Along {
    interface::Connector connector;
    friend bool operator==(const Along&, const Along&) = default;
  };
  // Where two planes meet.
  struct Planes {
    Placement first;
    Placement second;
    friend bool operator==(const Planes&, const Planes&) = default;
  };
  // Through the vertex, square to the plane.
  struct Normal {
    Placement plane;
    VertexRef through;
    friend bool operator==(const Normal&, const Normal&) = default;
  };
  // From the first vertex towards the second.
  struct Points {
    VertexRef first;
    VertexRef second;
    friend bool operator==(const Points&, const Points&) = default;
  };

  using Kind = std::variant<Datum, Along, Planes, Normal, Points>;
  Kind kind;

  AxisRef() : kind(Datum{}) {}
  AxisRef(Datum v) : kind(v) {}              // NOLINT: an axis is one of its kinds
  AxisRef(Along v) : kind(std::move(v)) {}   // NOLINT
  AxisRef(Planes v) : kind(std::move(v)) {}  // NOLINT
  AxisRef(Normal v) : kind(std::move(v)) {}  // NOLINT
  AxisRef(Points v) : kind(std::move(v)) {}  // NOLINT

  friend bool operator==(const AxisRef&, const AxisRef&) = default;

  std::vector<::ombric_part::refs_mut::RefMut> refs_mut();
};

// A line in a sketch's plane (revolve axes).
struct Axis {
  Vec2 origin;
  Vec2 dir;
  friend bool operator==(const Axis&, const Axis&) = default;
};

// An end condition of an extrusion.
struct Extent {
  struct Blind {
    double distance = 0.0;
    friend bool operator==(const Blind&, const Blind&) = default;
  };
  struct ThroughAll {
    friend bool operator==(const ThroughAll&, const ThroughAll&) = default;
  };
  struct UpToNext {
    friend bool operator==(const UpToNext&, const UpToNext&) = default;
  };
  struct UpToVertex {
    VertexRef vertex;
    friend bool operator==(const UpToVertex&, const UpToVertex&) = default;
  };
  struct OffsetFrom {
    FaceRef face;
    double offset = 0.0;
    friend bool operator==(const OffsetFrom&, const OffsetFrom&) = default;
  };
  // One face of the body.
  struct UpToBody {
    FaceRef face;
    friend bool operator==(const UpToBody&, const UpToBody&) = default;
  };
  struct UpToFace {
    FaceRef face;
    friend bool operator==(const UpToFace&, const UpToFace&) = default;
  };

  using Kind = std::variant<Blind, ThroughAll, UpToNext, UpToVertex, OffsetFrom, UpToBody, UpToFace>;
  Kind kind;

  Extent() : kind(Blind{}) {}
  Extent(Blind v) : kind(v) {}                  // NOLINT: an end condition is one of its kinds
  Extent(ThroughAll v) : kind(v) {}             // NOLINT
  Extent(UpToNext v) : kind(v) {}               // NOLINT
  Extent(UpToVertex v) : kind(std::move(v)) {}  // NOLINT
  Extent(OffsetFrom v) : kind(std::move(v)) {}  // NOLINT
  Extent(UpToBody v) : kind(std::move(v)) {}    // NOLINT
  Extent(UpToFace v) : kind(std::move(v)) {}    // NOLINT

  friend bool operator==(const Extent&, const Extent&) = default;
};

struct Taper {
  double angle = 0.0;
  bool outward = false;
  friend bool operator==(const Taper&, const Taper&) = default;
};

struct ThinWall {
  double thickness = 0.0;
  ThinSide side = ThinSide::Inside;
  friend bool operator==(const ThinWall&, const ThinWall&) = default;
};

struct HoleSlot {
  double length = 0.0;
  double angle = 0.0;
  friend bool operator==(const HoleSlot&, const HoleSlot&) = default;
};

// `count` holes spaced along the direction at `angle`, centred on each position.
struct HoleRow {
  std::uint64_t count = 0;
  double spacing = 0.0;
  double angle = 0.0;
  friend bool operator==(const HoleRow&, const HoleRow&) = default;

  // The row's centres about each start point, grouped by start point; refuses an empty row, a spacing or
  // angle that is not finite, and rows of more than 10000 holes.
  std::expected<std::vector<Vec2>, std::string> centres(std::span<const Vec2> starts) const;
};

// How copies of a feature or a body are laid out.
struct Pattern {
  struct Mirror {
    Placement plane;
    friend bool operator==(const Mirror&, const Mirror&) = default;
  };
  struct Linear {
    Vec3 direction;
    double spacing = 0.0;
    std::uint64_t count = 0;
    friend bool operator==(const Linear&, const Linear&) = default;
  };
  struct Circular {
    Vec3 origin;
    Vec3 axis;
    std::uint64_t count = 0;
    double angle = 0.0;
    friend bool operator==(const Circular&, const Circular&) = default;
  };

  using Kind = std::variant<Mirror, Linear, Circular>;
  Kind kind;

  Pattern() = default;
  Pattern(Mirror v) : kind(std::move(v)) {}  // NOLINT: a pattern is one of its kinds
  Pattern(Linear v) : kind(v) {}             // NOLINT
  Pattern(Circular v) : kind(v) {}           // NOLINT

  friend bool operator==(const Pattern&, const Pattern&) = default;
};

// One direction of a grid.
struct PatternRun {
  Vec3 direction;
  double spacing = 0.0;
  std::uint64_t count = 0;
  friend bool operator==(const PatternRun&, const PatternRun&) = default;
};

// How whole bodies are moved.
struct Motion {
  struct Translate {
    Vec3 direction;
    double distance = 0.0;
    friend bool operator==(const Translate&, const Translate&) = default;
  };
  struct Rotate {
    AxisRef axis;
    double angle = 0.0;
    friend bool operator==(const Rotate&, const Rotate&) = default;
  };
  struct Mirror {
    Placement plane;
    friend bool operator==(const Mirror&, const Mirror&) = default;
  };

  using Kind = std::variant<Translate, Rotate, Mirror>;
  Kind kind;

  Motion() : kind(Translate{}) {}
  Motion(Translate v) : kind(v) {}          // NOLINT: a motion is one of its kinds
  Motion(Rotate v) : kind(std::move(v)) {}  // NOLINT
  Motion(Mirror v) : kind(std::move(v)) {}  // NOLINT

  friend bool operator==(const Motion&, const Motion&) = default;
};

// How a loft leaves its first or last section.
struct LoftEnd {
  struct Free {
    friend bool operator==(const Free&, const Free&) = default;
  };
  // Square to the section.
  struct Normal {
    double weight = 0.0;
    friend bool operator==(const Normal&, const Normal&) = default;
  };
  struct Along {
    Vec3 direction;
    double weight = 0.0;
    friend bool operator==(const Along&, const Along&) = default;
  };

  using Kind = std::variant<Free, Normal, Along>;
  Kind kind;

  LoftEnd() = default;
  LoftEnd(Free v) : kind(v) {}    // NOLINT: a loft end is one of its kinds
  LoftEnd(Normal v) : kind(v) {}  // NOLINT
  LoftEnd(Along v) : kind(v) {}   // NOLINT

  friend bool operator==(const LoftEnd&, const LoftEnd&) = default;
};

// The second measure of an unequal chamfer.
struct ChamferOther {
  struct Distance {
    double distance = 0.0;
    friend bool operator==(const Distance&, const Distance&) = default;
  };
  struct Angle {
    double angle = 0.0;
    friend bool operator==(const Angle&, const Angle&) = default;
  };

  using Kind = std::variant<Distance, Angle>;
  Kind kind;

  ChamferOther() : kind(Distance{}) {}
  ChamferOther(Distance v) : kind(v) {}  // NOLINT: the other measure is one of its kinds
  ChamferOther(Angle v) : kind(v) {}     // NOLINT

  friend bool operator==(const ChamferOther&, const ChamferOther&) = default;
};

// One per-copy value in a variable pattern row: a number field of a feature, in the field's stored unit.
struct Override {
  std::uint64_t feature = 0;
  std::string field;
  double value = 0.0;
  friend bool operator==(const Override&, const Override&) = default;
};

// One region of one sketch.
struct Section {
  std::uint64_t sketch = 0;
  ombric_sketch::profile::RegionKey region;
  friend bool operator==(const Section&, const Section&) = default;
};

// The model geometry a sketch link follows.
struct LinkSource {
  struct Face {
    FaceRef face;
    friend bool operator==(const Face&, const Face&) = default;
  };
  struct Edge {
    EdgeRef edge;
    friend bool operator==(const Edge&, const Edge&) = default;
  };

  using Kind = std::variant<Face, Edge>;
  Kind kind;

  LinkSource() = default;
  LinkSource(Face v) : kind(std::move(v)) {}  // NOLINT: a source is one of its kinds
  LinkSource(Edge v) : kind(std::move(v)) {}  // NOLINT

  friend bool operator==(const LinkSource&, const LinkSource&) = default;

  // A face as `FaceRef::display`; an edge as "edge between {face} and {face}".
  std::string display() const;
};

// Sketch entities made from model geometry, in curve order.
struct Link {
  LinkSource source;
  std::vector<std::uint64_t> entities;
  friend bool operator==(const Link&, const Link&) = default;
};

// The model vertex, edge or face a 3D sketch entity follows.
struct Link3Source {
  struct Vertex {
    VertexRef vertex;
    friend bool operator==(const Vertex&, const Vertex&) = default;
  };
  struct Edge {
    EdgeRef edge;
    friend bool operator==(const Edge&, const Edge&) = default;
  };
  struct Face {
    FaceRef face;
    friend bool operator==(const Face&, const Face&) = default;
  };

  using Kind = std::variant<Vertex, Edge, Face>;
  Kind kind;

  Link3Source() = default;
  Link3Source(Vertex v) : kind(std::move(v)) {}  // NOLINT: a source is one of its kinds
  Link3Source(Edge v) : kind(std::move(v)) {}    // NOLINT
  Link3Source(Face v) : kind(std::move(v)) {}    // NOLINT

  friend bool operator==(const Link3Source&, const Link3Source&) = default;
};

// A 3D sketch entity (`key`, its id) that follows model geometry.
struct Link3 {
  std::uint64_t key = 0;
  Link3Source source;
  friend bool operator==(const Link3&, const Link3&) = default;
};

}  // namespace ombric_part::feature
