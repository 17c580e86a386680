// The 3D sketch document: points in space, lines, arcs and splines between them, reference planes,
// relations and dimensions, and the links that tie some of it to model geometry. Lengths mm, angles radians.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_sketch/idmap.hpp"
#include "ombric_sketch/plane.hpp"
#include "ombric_sketch/sketch3d/linked/target.hpp"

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
};

}  // namespace ombric_sketch::sketch3d::model
