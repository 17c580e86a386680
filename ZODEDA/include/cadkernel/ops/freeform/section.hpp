// Cross-sections shared by lofts and sweeps: their space curves, centres and edge curves, turning them over,
// chord-length parameters, path stations, rotation-minimising frames, mitres and overlapping runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "cadkernel/error.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/profile.hpp"

namespace cadkernel::ops::freeform {

// One loop (or open run) of a loft or sweep, placed in space.
struct Section {
  // The frame whose x and y axes are the plane coordinates of `segments`, when the section lies on one.
  std::optional<math::Frame> plane;
  // Segments in plane coordinates with the tags of the faces they sweep.
  std::vector<std::pair<profile::Seg2, std::uint64_t>> segments;
  // When present, the geometry in space, one curve per segment; `segments` then gives count and tags only.
  std::optional<std::vector<geom::nurbs::curve::NurbsCurve>> explicit_curves;
  // Plane point (x, y) maps to the image of (x, y, 0).
  math::Transform placement;
  // Overlap only: faces are trimmed to the sections of the run that are not margins.
  bool margin = false;
  // First of a run whose faces carry on those of the run before it: each segment's skins are joined into one face.
  bool continues = false;

  // Plane = frame, placement from its axes and origin, no explicit curves.
  static Section on_frame(const math::Frame& frame, std::vector<std::pair<profile::Seg2, std::uint64_t>> segments);

  // Image of (0, 0, 1) under the placement.
  math::Vec3 normal() const;
  Result<std::vector<geom::nurbs::curve::NurbsCurve>> curves() const;
  math::Vec3 centroid() const;
  // Segment j (a valid index) as an exact line, circle or spline on a planar section, else as NURBS, with the
  // range from the segment's start to its end.
  Result<profile::PlacedCurve> edge_curve(std::size_t j) const;
  // The same points described from the other side of the plane; with `reverse` the loop also runs the other
  // way, so its sense about the new normal is kept. Only for sections with a plane.
  Section turned_over(bool reverse) const;
};

// The transform taking (x, y, z) to origin + x·X + y·Y + z·Z.
math::Transform frame_transform(const math::Frame& frame);
// Its inverse: a point in space to its coordinates in the frame.
math::Transform frame_local(const math::Frame& frame);

Result<geom::nurbs::curve::NurbsCurve> segment_curve(const profile::Seg2& segment, const math::Transform& placement);
// The two ends lie within the linear tolerance.
bool is_closed(const geom::nurbs::curve::NurbsCurve& curve);
// The sections' centroids; neighbours with the same segments share the work.
std::vector<math::Vec3> centroids(std::span<const Section> sections);
// Chord-length parameters of the centroids from 0 to 1; "coincident sections" when all centroids coincide.
Result<std::vector<double>> section_params(std::span<const Section> sections);
// The same from the centroids.
Result<std::vector<double>> section_params_of(std::span<const math::Vec3> centres);
// Two stations per distinct knot span, never fewer than 8.
std::size_t sweep_station_count(std::span<const double> knots);
// The start frame followed by one frame per station, transported by double reflection.
Result<std::vector<math::Frame>> sweep_frames(const math::Frame& start, const geom::nurbs::curve::NurbsCurve& path);
// An axis that sections turn about, keeping their attitude to it: a point on it and its unit direction.
struct AxisLock {
  math::Vec3 point;
  math::Vec3 direction;
};
// Frames on every knot span of the path in lists of at most a run's spans, each list starting with the last of
// the one before: stations are added to a span until a skin of the degree through its sections keeps within a
// share of the linear tolerance of the true sweep, for profiles within `reach` of their origin; a span that needs
// more stations than it may have is halved, and halved again, and refused past a bound. The frames are
// rotation-minimising, the start facing along the path from its start; or with a lock, the start turned about
// its axis as the path goes round it, the caller having checked the start.
Result<std::vector<std::vector<math::Frame>>> fitted_sweep_frames(const math::Frame& start,
                                                                  const geom::nurbs::curve::NurbsCurve& path,
                                                                  double reach, std::size_t degree,
                                                                  const std::optional<AxisLock>& lock = std::nullopt);
// One frame per ascending parameter, always integrated from the centreline's start.
Result<std::vector<math::Frame>> centreline_frames(const geom::nurbs::curve::NurbsCurve& centreline,
                                                   std::span<const double> params);
// The smallest rotation about the origin taking unit a to unit b; identity for parallel or opposite ones.
math::Transform rotation_between(math::Vec3 a, math::Vec3 b);
// The unit normal of the mitre plane between incoming a and outgoing b, with the cosine of half the turn.
Result<std::pair<math::Vec3, double>> miter_normal(math::Vec3 a, math::Vec3 b);
// Runs of at most 32 spans, overlapping by up to three margin sections on each side.
std::vector<std::vector<Section>> split_runs(std::vector<Section> sections);

}  // namespace cadkernel::ops::freeform
