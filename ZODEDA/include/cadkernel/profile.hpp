// Planar profiles: 2-D segments on a placement frame, closed loops with holes and open chains,
// validated on construction and tagged for face naming.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "cadkernel/error.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/math.hpp"

namespace cadkernel::profile {

// A planar rational spline in plane coordinates (control points (x, y, 0)) on a clamped knot vector.
struct Spline2 {
  geom::nurbs::curve::NurbsCurve curve;

  static Result<Spline2> new_(std::size_t degree, std::vector<double> knots, std::span<const math::Vec2> ctrl,
                              std::vector<double> weights);
  // The curve in space: stored (X, Y, Z) maps to origin + X·x + Y·y + Z·z.
  geom::nurbs::curve::NurbsCurve curve_on(const math::Frame& frame) const;
  // Natural domain [k[p], k[n−1−p]].
  double u0() const { return curve.t0(); }
  double u1() const { return curve.t1(); }
};

// A segment placed in space: the curve and the range tracing it from start to end (t1 < t0 for a
// clockwise arc).
struct PlacedCurve {
  geom::curve::Curve curve;
  double t0 = 0.0;
  double t1 = 0.0;
};

struct Seg2 {
  struct Line {
    math::Vec2 start;
    math::Vec2 end;
  };
  // Point at a = start + t·sweep is centre + radius·(cos a, sin a); sweep > 0 runs counter-clockwise.
  struct Arc {
    double radius = 0.0;
    double start = 0.0;
    double sweep = 0.0;
    math::Vec2 centre;
  };
  // Shared, never copied when segments are copied.
  struct Spline {
    std::shared_ptr<const Spline2> s;
  };

  std::variant<Line, Arc, Spline> kind;

  Seg2(Line v) : kind(v) {}              // NOLINT: a segment is one of its kinds
  Seg2(Arc v) : kind(v) {}               // NOLINT
  Seg2(Spline v) : kind(std::move(v)) {}  // NOLINT
  static Seg2 line(math::Vec2 a, math::Vec2 b) { return Line{a, b}; }
  static Seg2 arc(math::Vec2 centre, double radius, double start, double sweep) {
    return Arc{radius, start, sweep, centre};
  }
  static Seg2 spline(Spline2 s) { return Spline{std::make_shared<const Spline2>(std::move(s))}; }

  template <class K>
  const K* as() const {
    return std::get_if<K>(&kind);
  }

  // The point at t in [0, 1].
  math::Vec2 eval(double t) const;
  math::Vec2 start() const { return eval(0.0); }
  math::Vec2 end() const { return eval(1.0); }
  // Points this segment contributes to a loop polygon.
  std::size_t samples() const;
  // Arcs cut to sweeps of at most max_sweep, splines at their corners; no piece closes on itself
  // (except a full-circle arc when max_sweep ≥ 2π).
  std::vector<Seg2> split(double max_sweep) const;
  // The same points run from end to start.
  Seg2 reversed() const;
  // The segment on the frame: plane point (X, Y) maps to origin + X·x + Y·y.
  PlacedCurve to_curve(const math::Frame& frame) const;
};

// An open run of segments joined end to start.
struct Chain {
  std::vector<Seg2> segments;
  std::vector<std::uint64_t> tags;
  math::Frame frame;

  static Result<Chain> new_(const math::Frame& frame, std::vector<Seg2> segments);
  Result<Chain> with_tags(std::vector<std::uint64_t> tags) &&;
  // Every segment split at a sweep of π, each piece with its segment's tag.
  std::vector<std::pair<Seg2, std::uint64_t>> pieces() const;
};

// A region: a counter-clockwise outer loop and clockwise holes inside it.
struct Profile {
  std::vector<Seg2> outer;
  std::vector<std::vector<Seg2>> holes;
  // One list per loop (outer first), tags[k][i] for segment i of loop k.
  std::vector<std::vector<std::uint64_t>> tags;
  // One flag per loop (outer first): construction reversed that loop.
  std::vector<bool> reversed;
  math::Frame frame;
  std::uint64_t start_cap_tag = 1;
  std::uint64_t end_cap_tag = 2;

  static Result<Profile> new_(const math::Frame& frame, std::vector<Seg2> outer, std::vector<std::vector<Seg2>> holes);
  // Tags per loop in the order the caller gave that loop's segments.
  Result<Profile> with_tags(std::vector<std::vector<std::uint64_t>> tags) &&;
  // The same profile on another frame (the frame is not checked).
  Profile on_plane(const math::Frame& frame) const;
  std::size_t loop_count() const { return 1 + holes.size(); }
  const std::vector<Seg2>& loop(std::size_t k) const { return k == 0 ? outer : holes[k - 1]; }
};

// The sampled polygon of a loop: each segment's points at t = i / samples, i < samples.
std::vector<math::Vec2> loop_polygon(std::span<const Seg2> segments);
// Finiteness, joins and zero-length lines; `name` names the loop in messages.
Result<void> check_segments(std::span<const Seg2> segments, bool closed, std::string_view name);
// True when an edge of a properly crosses an edge of b; `same` skips adjacent edges of one polygon.
bool polygons_cross(std::span<const math::Vec2> a, std::span<const math::Vec2> b, bool same);
// Half the cyclic sum of x_i·y_(i+1) − x_(i+1)·y_i; positive counter-clockwise.
using math::signed_area;
// Even–odd rule.
bool point_in_polygon(math::Vec2 p, std::span<const math::Vec2> polygon);

}  // namespace cadkernel::profile
