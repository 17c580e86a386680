// The 2D sketch document: points, curves, relations, dimensions and their side tables under 64-bit ids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "ombric_sketch/conic.hpp"
#include "ombric_sketch/group.hpp"
#include "ombric_sketch/idmap.hpp"
#include "ombric_sketch/model/constraint.hpp"
#include "ombric_sketch/model/entity.hpp"
#include "ombric_sketch/model/vec2.hpp"
#include "ombric_sketch/picture.hpp"
#include "ombric_sketch/spline.hpp"

namespace ombric_sketch::ellipse {
struct EllipseParams;
}
namespace ombric_sketch::profile {
struct Curve2;
}

namespace ombric_sketch::model {

// A frozen display name of an entity: its noun and number.
struct KeptName {
  std::string noun;
  std::uint64_t number = 0;

  friend bool operator==(const KeptName&, const KeptName&) = default;
};

// Ids of points, entities, constraints, groups and pictures come from one counter and are never
// reused. Id 0 is the fixed origin at (0, 0): never stored, accepted wherever a point id is.
// Lengths are mm, constraint angles radians.
struct Sketch {
  idmap::IdMap<Vec2> points;
  idmap::IdMap<Entity> entities;
  idmap::IdMap<Constraint> constraints;
  idmap::IdMap<Vec2> dimension_positions;
  std::set<std::uint64_t> construction;
  std::set<std::uint64_t> linked;  // owned by the host; ordinary removal leaves them alone
  std::set<std::uint64_t> lost;    // linked entities whose source no longer resolves
  std::set<std::uint64_t> driven;  // reference dimensions
  idmap::IdMap<std::string> expressions;
  idmap::IdMap<std::string> dimension_names;
  idmap::IdMap<std::uint64_t> text_along;
  idmap::IdMap<picture::Picture> pictures;
  idmap::IdMap<group::Group> groups;
  std::set<std::uint64_t> ordinate;
  idmap::IdMap<conic::ConicKind> conic_kinds;
  idmap::IdMap<KeptName> kept_names;
  std::uint64_t next_id = 1;

  friend bool operator==(const Sketch&, const Sketch&) = default;

  // Allocates the next free id above the watermark; stops the program when the id space is spent.
  std::uint64_t id();

  std::uint64_t add_point(double x, double y);
  std::uint64_t add_line(double x1, double y1, double x2, double y2);
  std::uint64_t add_arc(double cx, double cy, double sx, double sy, double ex, double ey);
  std::uint64_t add_circle(double cx, double cy, double radius);
  // One point per control position, then the spline entity; the curve's own message on refusal.
  std::expected<std::uint64_t, std::string> add_spline(std::size_t degree, std::vector<double> knots,
                                                       std::vector<Vec2> positions);
  // The knots count the first position once more at the end; that copy shares the first point.
  std::expected<std::uint64_t, std::string> add_closed_spline(std::size_t degree, std::vector<double> knots,
                                                              std::vector<Vec2> positions);
  // Checks knots, weights and control points before taking any id.
  std::expected<std::uint64_t, std::string> add_curve(const spline::BSplineN<Vec2>& curve);

  std::optional<Vec2> point(std::uint64_t id) const;
  // Start and end positions of a line entity.
  std::optional<std::pair<Vec2, Vec2>> line(std::uint64_t id) const;
  // Centre and radius of a circle or an arc.
  std::optional<std::pair<Vec2, double>> round(std::uint64_t id) const;
  std::optional<spline::BSplineN<Vec2>> spline(std::uint64_t id) const;
  // The entity's curve with its control positions looked up; unchecked beyond the lookups.
  std::optional<spline::BSplineN<Vec2>> spline_curve(const Entity& entity) const;
  // A line's length or a round's radius.
  std::optional<double> measure(std::uint64_t id) const;

  // Centre, axis vector and minor semi-axis of an ellipse entity whose points exist.
  std::optional<ellipse::EllipseParams> ellipse_of(const Entity& entity) const;
  std::optional<ellipse::EllipseParams> ellipse(std::uint64_t id) const;
  // Parametric angles (t0, t1) of an ellipse entity: (0, 2π) when full, t0 in [0, 2π) < t1 <= t0 + 2π.
  std::optional<std::pair<double, double>> ellipse_range(const Entity& entity) const;
  // A cubic spline within the ellipse fit tolerance of the ellipse over its range, or nothing.
  std::optional<spline::BSplineN<Vec2>> ellipse_spline(const Entity& entity) const;
  // A circle's or arc's radius, or an ellipse's minor semi-axis.
  std::optional<double> radius_of(std::uint64_t id) const;

  // A text entity's contours placed by its anchor, angle and height; nothing for other entities or a
  // missing anchor point.
  std::optional<std::vector<std::vector<Vec2>>> text_contours_of(const Entity& entity) const;

  // The profile curve of an entity: circles are full arcs, arcs run counter-clockwise from their
  // start point, ellipses become splines; nothing for text or when a point or the curve is missing.
  std::optional<profile::Curve2> curve(std::uint64_t id) const;

 private:
  bool id_in_use(std::uint64_t id) const;
};

}  // namespace ombric_sketch::model
