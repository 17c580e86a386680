// The 3D sketch document: points in space, lines, arcs and splines between them, reference planes,
// relations and dimensions, and the links that tie some of it to model geometry. Lengths mm, angles radians.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_sketch/idmap.hpp"
#include "ombric_sketch/plane.hpp"
#include "ombric_sketch/sketch3d/check.hpp"
#include "ombric_sketch/sketch3d/linked/target.hpp"
#include "ombric_sketch/sketch3d/path.hpp"
#include "ombric_sketch/spline.hpp"

namespace ombric_sketch::sketch3d::linked {
struct LinkedGeometry3;
}

namespace ombric_sketch::sketch3d::model {

using plane::Vec3;

struct Entity3 {
  struct Line {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    friend bool operator==(const Line&, const Line&) = default;
  };
  // Counter-clockwise about the normal from start to end; the radius is centre to start.
  struct Arc {
    std::uint64_t centre = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    Vec3 normal;
    friend bool operator==(const Arc&, const Arc&) = default;
  };
  struct Spline {
    std::vector<double> knots;
    std::vector<std::uint64_t> points;  // control point ids
    std::vector<double> weights;        // empty when not rational
    std::uint64_t degree = 0;
    friend bool operator==(const Spline&, const Spline&) = default;
  };

  using Kind = std::variant<Line, Arc, Spline>;
  Kind kind;

  Entity3(Line v) : kind(v) {}               // NOLINT: an entity is one of its kinds
  Entity3(Arc v) : kind(v) {}                // NOLINT
  Entity3(Spline v) : kind(std::move(v)) {}  // NOLINT

  friend bool operator==(const Entity3&, const Entity3&) = default;

  // (start, end); a spline's first and last control points, (0, 0) for one without any.
  std::pair<std::uint64_t, std::uint64_t> ends() const;
  // Line start, end; arc centre, start, end; spline control points.
  std::vector<std::uint64_t> points() const;
};

enum class Axis3 : std::uint8_t { X = 0, Y = 1, Z = 2 };

// Point fields hold point ids (0 is the origin), line, arc and curve fields entity ids, plane fields plane
// ids, a face field a plane id or a curved-face id. Lengths mm; the angle radians; axis and plane
// distances signed.
struct Constraint3 {
  struct Coincident {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    friend bool operator==(const Coincident&, const Coincident&) = default;
  };
  struct OnCurve {
    std::uint64_t point = 0;
    std::uint64_t curve = 0;
    friend bool operator==(const OnCurve&, const OnCurve&) = default;
  };
  struct Fixed {
    std::uint64_t point = 0;
    Vec3 at;
    friend bool operator==(const Fixed&, const Fixed&) = default;
  };
  struct Along {
    std::uint64_t line = 0;
    Axis3 axis = Axis3::X;
    friend bool operator==(const Along&, const Along&) = default;
  };
  struct Tangent {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    friend bool operator==(const Tangent&, const Tangent&) = default;
  };
  struct Length {
    std::uint64_t line = 0;
    double value = 0.0;
    friend bool operator==(const Length&, const Length&) = default;
  };
  struct Angle {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    double value = 0.0;
    friend bool operator==(const Angle&, const Angle&) = default;
  };
  struct Radius {
    std::uint64_t arc = 0;
    double value = 0.0;
    friend bool operator==(const Radius&, const Radius&) = default;
  };
  struct Distance {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    double value = 0.0;
    friend bool operator==(const Distance&, const Distance&) = default;
  };
  struct Parallel {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    friend bool operator==(const Parallel&, const Parallel&) = default;
  };
  struct Perpendicular {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    friend bool operator==(const Perpendicular&, const Perpendicular&) = default;
  };
  struct Equal {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    friend bool operator==(const Equal&, const Equal&) = default;
  };
  struct Midpoint {
    std::uint64_t point = 0;
    std::uint64_t line = 0;
    friend bool operator==(const Midpoint&, const Midpoint&) = default;
  };
  struct AxisDistance {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    Axis3 axis = Axis3::X;
    double value = 0.0;
    friend bool operator==(const AxisDistance&, const AxisDistance&) = default;
  };
  struct PointOnPlane {
    std::uint64_t point = 0;
    std::uint64_t plane = 0;
    friend bool operator==(const PointOnPlane&, const PointOnPlane&) = default;
  };
  struct CurveOnPlane {
    std::uint64_t curve = 0;
    std::uint64_t plane = 0;
    friend bool operator==(const CurveOnPlane&, const CurveOnPlane&) = default;
  };
  struct ParallelPlane {
    std::uint64_t line = 0;
    std::uint64_t plane = 0;
    friend bool operator==(const ParallelPlane&, const ParallelPlane&) = default;
  };
  struct PerpendicularPlane {
    std::uint64_t line = 0;
    std::uint64_t plane = 0;
    friend bool operator==(const PerpendicularPlane&, const PerpendicularPlane&) = default;
  };
  struct PlaneDistance {
    std::uint64_t point = 0;
    std::uint64_t plane = 0;
    double value = 0.0;
    friend bool operator==(const PlaneDistance&, const PlaneDistance&) = default;
  };
  struct EqualCurvature {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    friend bool operator==(const EqualCurvature&, const EqualCurvature&) = default;
  };
  struct PointOnFace {
    std::uint64_t point = 0;
    std::uint64_t face = 0;
    friend bool operator==(const PointOnFace&, const PointOnFace&) = default;
  };
  // The point is the virtual sharp of the two lines.
  struct Sharp {
    std::uint64_t point = 0;
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    friend bool operator==(const Sharp&, const Sharp&) = default;
  };

  // The variant index is the kind's number in the text form's order.
  using Kind = std::variant<Coincident, OnCurve, Fixed, Along, Tangent, Length, Angle, Radius, Distance, Parallel,
                            Perpendicular, Equal, Midpoint, AxisDistance, PointOnPlane, CurveOnPlane, ParallelPlane,
                            PerpendicularPlane, PlaneDistance, EqualCurvature, PointOnFace, Sharp>;
  Kind kind;

  template <class K>
  requires std::is_constructible_v<Kind, K&&> Constraint3(K&& k)
      : kind(std::forward<K>(k)) {}  // NOLINT: a constraint is one of its kinds

  friend bool operator==(const Constraint3&, const Constraint3&) = default;

  // The ids the constraint names as lines, arcs or curves, in field order.
  std::vector<std::uint64_t> entity_refs() const;
};

struct Plane3 {
  std::string name;
  Vec3 origin;
  Vec3 normal;
  friend bool operator==(const Plane3&, const Plane3&) = default;
};

// Points, entities, constraints, planes and curved faces share one id space; id 0 is the origin and is
// never stored. Link keys are the host's own and are not sketch ids. Compared field by field.
struct Sketch3 {
  idmap::IdMap<Vec3> points;
  idmap::IdMap<Entity3> entities;
  idmap::IdMap<Constraint3> constraints;
  idmap::IdMap<Plane3> planes;
  idmap::IdMap<linked::LinkTarget3> links;  // by link key
  std::set<std::uint64_t> construction;
  std::set<std::uint64_t> curved_faces;  // ids of linked curved model faces; no geometry here
  std::set<std::uint64_t> lost;          // link keys whose model geometry was not found
  std::uint64_t next_id = 0;             // allocation watermark

  friend bool operator==(const Sketch3&, const Sketch3&) = default;

  // The next free id at or above the watermark (1 when it is 0); stops the program rather than hand out
  // 2^63, which the text form cannot hold.
  std::uint64_t id();
  std::uint64_t add_point(Vec3 position);
  // Additions check what they add first and leave the sketch as it was on refusal.
  std::expected<std::uint64_t, std::string> add_entity(Entity3 entity);
  std::expected<std::uint64_t, std::string> add_constraint(Constraint3 constraint);
  // Stores the plane with its normal made unit length.
  std::expected<std::uint64_t, std::string> add_plane(Vec3 origin, Vec3 normal, std::string name);

  // Removals skip linked geometry and ids they do not apply to. Entities take their constraints and the
  // points no other entity uses (linked points stay); a point or plane goes only when nothing draws on it,
  // with its constraints.
  void remove_entities(std::span<const std::uint64_t> ids);
  void remove_point(std::uint64_t id);
  void remove_plane(std::uint64_t id);

  struct ArcPoints {
    Vec3 centre;
    Vec3 start;
    Vec3 end;
    Vec3 normal;
  };

  // The origin for id 0, else a stored point.
  std::optional<Vec3> point(std::uint64_t id) const;
  // Lookups answer only for the right kind with every point resolved.
  std::optional<std::pair<Vec3, Vec3>> line(std::uint64_t id) const;
  std::optional<ArcPoints> arc(std::uint64_t id) const;
  // The spline's curve as stored, knots unchecked.
  std::optional<spline::BSplineN<Vec3>> spline(std::uint64_t id) const;
  // A line's length or an arc's radius.
  std::optional<double> measure(std::uint64_t id) const;
  // Unit direction of travel of the curve at one of its ends.
  std::optional<Vec3> end_direction(std::uint64_t entity, std::uint64_t end) const;
  // The curve's end that is the point or is joined to it by a coincident relation (start first).
  std::optional<std::uint64_t> partner_end(std::uint64_t entity, std::uint64_t point) const;
  // The first of a's ends that is also an end of b in the sense of partner_end.
  std::optional<std::uint64_t> shared_end(std::uint64_t a, std::uint64_t b) const;

  // The entity as a curve in space (arc normal made unit); none when it is no entity or a point is missing.
  std::optional<path::Curve3> curve(std::uint64_t id) const;
  // The non-construction curves as sweep chains: open chains first, then closed loops.
  std::vector<path::Path3> paths() const;
  // Branches, near-miss gaps, sharp corners and self-touching paths, in that order; `unit` is the size of the
  // sketch's length unit in mm (for the gap test only).
  std::vector<check::PathProblem> check_path_in(double unit) const;

  // Checks answer nothing, or the first broken rule's sentence; none changes the sketch.
  std::expected<void, std::string> validate() const;
  std::expected<void, std::string> validate_entity(const Entity3& entity) const;
  std::expected<void, std::string> validate_constraint(const Constraint3& constraint) const;

  // The "SKETCH3D 1" text; never fails, even when the text exceeds what the reader takes (2 MB).
  std::string to_text() const;
  // The validated sketch a "SKETCH3D 1" text holds, or the first error's sentence.
  static std::expected<Sketch3, std::string> from_text(std::string_view text);
  // The same without the reader's size bound, for a sketch held inside a document that is read whole.
  static std::expected<Sketch3, std::string> from_embedded_text(std::string_view text);

  // Links to model geometry, keyed by the host's link keys. set_linked and replace_linked leave the
  // sketch as it was when they refuse.
  // Makes the mirror geometry and the link; answers the target id.
  std::expected<std::uint64_t, std::string> set_linked(std::uint64_t key, const linked::LinkedGeometry3& geometry);
  // Moves the existing mirror geometry to the model's new geometry and clears a lost mark.
  std::expected<void, std::string> replace_linked(std::uint64_t key, const linked::LinkedGeometry3& geometry);
  // Drops the link; its geometry stays as free geometry, except a curved face, which goes with the
  // constraints on it.
  void unlink(std::uint64_t key);
  std::expected<void, std::string> validate_links() const;
  // A link's target, or a point of an edge link's entity.
  bool is_linked(std::uint64_t id) const;
  // The lowest key by which the id is linked.
  std::optional<std::uint64_t> link_of(std::uint64_t id) const;
  // The first linked point within 1e-6 mm of the position, or a new point there.
  std::uint64_t link_point(Vec3 position);

  // Edits. `unit` is mm per display unit, used only to write lengths in sentences. Each leaves the sketch
  // as it was when it refuses; the caller solves afterwards.
  // Rounds the corner of two lines at a stored point by a tangent arc of the radius, keeping the corner as
  // a virtual sharp; answers the arc.
  std::expected<std::uint64_t, std::string> bend_corner_in(std::uint64_t corner, double radius, double unit);
  struct Bends {
    std::vector<std::uint64_t> arcs;      // in corner order
    std::vector<std::string> refusals;    // corners left unbent, collinear ones not counted
  };
  Bends bend_all_corners_in(double radius, double unit);
  struct Split {
    std::uint64_t piece = 0;  // the new entity after the split point
    std::uint64_t point = 0;  // the split point
  };
  // Cuts the curve at its point nearest `at`, carrying its relations over to the new piece.
  std::expected<Split, std::string> split_curve(std::uint64_t entity, Vec3 at);
  // Removes the piece of the curve between the crossings around the pick.
  std::expected<void, std::string> trim_curve(std::uint64_t entity, Vec3 pick);
  // Moves a free end of the line onto the nearest curve ahead; answers its new position.
  std::expected<Vec3, std::string> extend_line(std::uint64_t line, std::uint64_t end);

  struct Defined {
    std::vector<std::uint64_t> added;  // relation ids in the order added
    std::size_t degrees_of_freedom = 0;
  };
  // Adds the axis alignments, sizes and coordinates the geometry already has, each only when a test solve
  // shows that it removes freedom without redundancy. No point moves.
  Defined fully_define();
};

}  // namespace ombric_sketch::sketch3d::model
