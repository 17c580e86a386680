// Profile curves handed from sketches to features: planar segments, edges tagged with their entity,
// closed wires with area and centroid, region keys, the profile error, curve crossings and containment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_sketch/model/vec2.hpp"
#include "ombric_sketch/region_key.hpp"
#include "ombric_sketch/spline.hpp"

namespace ombric_sketch::model {
struct Sketch;
}

namespace ombric_sketch::profile {

using model::Vec2;

// 2π as a double: an arc whose |sweep| equals it exactly is a full circle (it has no ends).
inline constexpr double FULL_TURN = 6.283185307179586;

// Axis-aligned box; the empty box runs from +inf to -inf.
struct Box {
  Vec2 min;
  Vec2 max;

  friend bool operator==(const Box&, const Box&) = default;

  static Box empty();
};

// A planar segment: line, circular arc or B-spline; parameter t in 0..1 covers the segment.
// Equality is exact per field (NaN unequal to itself, -0 equal to 0, list lengths compared first).
struct Curve2 {
  struct Line {
    Vec2 start;
    Vec2 end;
    friend bool operator==(const Line&, const Line&) = default;
  };
  // Positive sweep runs counter-clockwise.
  struct Arc {
    Vec2 centre;
    double radius = 0.0;
    double start_angle = 0.0;
    double sweep = 0.0;
    friend bool operator==(const Arc&, const Arc&) = default;
  };
  struct Spline {
    spline::BSplineN<Vec2> spline;
    friend bool operator==(const Spline&, const Spline&) = default;
  };

  using Kind = std::variant<Line, Arc, Spline>;
  Kind kind;

  Curve2(Line v) : kind(v) {}              // NOLINT: a curve is one of its kinds
  Curve2(Arc v) : kind(v) {}               // NOLINT
  Curve2(Spline v) : kind(std::move(v)) {}  // NOLINT

  friend bool operator==(const Curve2&, const Curve2&) = default;

  template <class K>
  const K* as() const {
    return std::get_if<K>(&kind);
  }

  // An arc with |sweep| exactly 2π.
  bool full_circle() const;
  // Not clamped: lines and arcs extrapolate, splines clamp to their domain.
  Vec2 evaluate(double t) const;
  double length() const;
  // Splines give the box of their control points.
  Box bounds() const;
  // Splines are flattened within `tolerance` first.
  Vec2 closest_point(Vec2 position, double tolerance) const;
  Curve2 reversed() const;
};

// A line or arc whole; a spline split at the middle of its domain (none when the split refuses).
std::vector<Curve2> halves(const Curve2& curve);

// A line or arc as it is; a spline's chord when its control points lie within `tolerance` of it, or
// when forced; otherwise nothing.
std::optional<Curve2> flat(const Curve2& curve, bool force, double tolerance);

// One edge of a profile. The low 16 bits of `segment` number the parts of an entity (glyph contours),
// the high 16 bits the pieces of a curve cut at crossings.
struct ProfileEdge {
  Curve2 curve;
  std::uint64_t entity = 0;
  std::uint32_t segment = 0;

  friend bool operator==(const ProfileEdge&, const ProfileEdge&) = default;
};

// Edges in running order, each ending where the next starts, the last where the first starts.
struct ClosedWire {
  std::vector<ProfileEdge> edges;

  friend bool operator==(const ClosedWire&, const ClosedWire&) = default;

  // Positive when counter-clockwise; 0 for no edges.
  double signed_area() const;
  // The first point when the area is 0; (0, 0) for no edges.
  Vec2 centroid() const;
  // Reversed unless already running the asked way (a zero-area wire counts as clockwise).
  ClosedWire oriented(bool counter_clockwise) const;
  ClosedWire reversed() const;
};

struct ProfileError {
  struct Invalid {
    std::string message;
    friend bool operator==(const Invalid&, const Invalid&) = default;
  };
  struct Unsolved {
    friend bool operator==(const Unsolved&, const Unsolved&) = default;
  };
  struct IntersectingBoundaries {
    std::vector<std::uint64_t> entities;
    friend bool operator==(const IntersectingBoundaries&, const IntersectingBoundaries&) = default;
  };
  struct OpenVertex {
    Vec2 position;
    std::uint64_t entity = 0;
    friend bool operator==(const OpenVertex&, const OpenVertex&) = default;
  };
  struct BranchedVertex {
    Vec2 position;
    std::vector<std::uint64_t> entities;
    friend bool operator==(const BranchedVertex&, const BranchedVertex&) = default;
  };
  struct AmbiguousVertex {
    Vec2 position;
    friend bool operator==(const AmbiguousVertex&, const AmbiguousVertex&) = default;
  };
  struct DegenerateWire {
    std::vector<std::uint64_t> entities;
    friend bool operator==(const DegenerateWire&, const DegenerateWire&) = default;
  };

  using Kind = std::variant<Invalid, Unsolved, IntersectingBoundaries, OpenVertex, BranchedVertex,
                            AmbiguousVertex, DegenerateWire>;
  Kind kind;

  ProfileError(Invalid v) : kind(std::move(v)) {}                 // NOLINT: an error is one of its kinds
  ProfileError(Unsolved v) : kind(v) {}                           // NOLINT
  ProfileError(IntersectingBoundaries v) : kind(std::move(v)) {}  // NOLINT
  ProfileError(OpenVertex v) : kind(v) {}                         // NOLINT
  ProfileError(BranchedVertex v) : kind(std::move(v)) {}          // NOLINT
  ProfileError(AmbiguousVertex v) : kind(v) {}                    // NOLINT
  ProfileError(DegenerateWire v) : kind(std::move(v)) {}          // NOLINT

  friend bool operator==(const ProfileError&, const ProfileError&) = default;

  template <class K>
  const K* as() const {
    return std::get_if<K>(&kind);
  }

  // Structural form: `Invalid("...")`, `Unsolved`, `OpenVertex { position: Vec2 { x: 1.0, y: 0.0 }, entity: 3 }`.
  std::string display() const;
};

// Where two curves meet, and whether they share a stretch longer than the tolerance.
struct Intersections {
  std::vector<Vec2> points;
  bool overlap = false;

  friend bool operator==(const Intersections&, const Intersections&) = default;
};

// Exact for lines and arcs (a tangent contact gives its point twice); splines by subdivision, their
// points unique within the tolerance.
Intersections intersections(const Curve2& a, const Curve2& b, double tolerance);

// Adds the meeting points of a and b to `found`, halving splines until flat (forced at depth 40).
void subdivided_intersections(const Curve2& a, const Curve2& b, std::size_t depth, Intersections& found,
                              double tolerance);

// Index pairs (i < j, ascending) of the boxes that come within the tolerance of each other.
std::vector<std::pair<std::size_t, std::size_t>> overlapping_pairs(std::span<const Box> boxes, double tolerance);

// Crossings of a line or spline with the ray from `point` toward +x (half-open in y).
std::size_t spline_crossings(const Curve2& curve, std::size_t depth, Vec2 point, double tolerance);

// Even-odd test of the point against the loop's edges; the tolerance steers spline flattening only.
bool contains(Vec2 point, std::span<const ProfileEdge> loop, double tolerance);

// Whether every relation and dimension of the sketch holds at the given length scale: every residual of
// the solver's set-up at that scale finite and at most the solved threshold in magnitude.
using RelationsHold = std::function<bool(const model::Sketch& sketch, double scale)>;

// The sketch's curves as edges in entity order (one per glyph contour of a text), construction geometry
// only when asked: refused for a tolerance that is not positive and finite, a broken sketch (Invalid with
// its sentence), an unsolved one, a glyph contour without spline, and a curve of no length or no curve
// at all (DegenerateWire with the entity). The solved test asks `relations_hold` for the residuals.
std::expected<std::vector<ProfileEdge>, ProfileError> export_edges(const model::Sketch& sketch,
                                                                   bool include_construction, double tolerance,
                                                                   const RelationsHold& relations_hold);

// For each point, the index of its group's representative: points within the tolerance are united in
// (later, earlier) index order. AmbiguousVertex at the later point of the first pair of one group that
// lies farther apart than the tolerance.
std::expected<std::vector<std::size_t>, ProfileError> join_ends(std::span<const Vec2> points, double tolerance);

// A bounded area of a sketch: its counter-clockwise outer wire with its clockwise holes, named by the key
// of the outer wire.
struct Region {
  RegionKey key;
  ClosedWire outer;
  std::vector<ClosedWire> holes;

  friend bool operator==(const Region&, const Region&) = default;
};

// Regions ordered by key, and the defects that spoiled only part of the sketch, in the order found.
struct RegionExtraction {
  std::vector<Region> regions;
  std::vector<ProfileError> problems;

  friend bool operator==(const RegionExtraction&, const RegionExtraction&) = default;
};

// The regions bounded by exported edges: groups that meet end to end traced directly, the others cut at
// crossings and arranged; then wires checked, nested by containment and holes assigned. Fails on a
// degenerate wire, on boundaries of different regions that meet, and on the arrangement's errors.
std::expected<RegionExtraction, ProfileError> regions_of_edges(std::span<const ProfileEdge> edges,
                                                               const std::set<std::uint64_t>& linked,
                                                               double tolerance);

// A region's signature for finding it again after an edit: box of the outer wire, net area and centroid
// with the holes taken out, number of holes.
struct RegionShape {
  Vec2 min;
  Vec2 max;
  Vec2 centroid;
  double area = 0.0;
  std::size_t holes = 0;

  friend bool operator==(const RegionShape&, const RegionShape&) = default;

  // The outer wire's centroid when the holes leave no area.
  static RegionShape of(const ClosedWire& outer, std::span<const ClosedWire> holes);
};

// For each old shape, the index of the new shape it is taken to be: candidates within 20 % in area and a
// quarter of √area in centroid, best score first; none for an old shape that is absent, without area,
// without candidates, ambiguous (its two best scores within 0.05) or outbid for every candidate.
std::vector<std::optional<std::size_t>> rebind(std::span<const std::optional<RegionShape>> old_shapes,
                                               std::span<const RegionShape> new_shapes);

}  // namespace ombric_sketch::profile
