// Editing queries on 3D sketch curves: the point at a parameter, the nearest parameter to a point, the
// closest points of two segments and the parameters where two curves meet.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "base/order.hpp"
#include "ombric_sketch/sketch3d/path.hpp"
#include "sketch3d/path/near.hpp"
#include "sketch3d/unit3.hpp"

namespace ombric_sketch::sketch3d::path {

namespace {

// Flattening tolerance of the crossing search, the distance below which two segments seed a crossing, the
// distance a converged crossing may keep, and the gap between two reported parameters.
constexpr double CROSSING_FLATTEN = 0.01;
constexpr double CROSSING_SEED = 0.04;
constexpr double CROSSING_MEET = 1e-6;
constexpr double CROSSING_DISTINCT = 1e-6;
constexpr int CROSSING_ROUNDS = 60;
// Samples per knot span of the coarse nearest-point search, and ternary rounds after it.
constexpr int SPAN_SAMPLES = 32;
constexpr int TERNARY_ROUNDS = 80;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

bool same_bits(Vec3 a, Vec3 b) {
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  return bits(a.x) == bits(b.x) && bits(a.y) == bits(b.y) && bits(a.z) == bits(b.z);
}

double spline_closest(const Curve3::Spline& s, Vec3 p) {
  if (s.knots.empty()) return 0.0;
  const double first = s.knots.front(), last = s.knots.back();
  if (!(first < last)) return 0.0;
  const auto dist = [&](double x) { return norm3(s.point(x) - p); };
  double best = first, best_d = 0.0, step = 0.0;
  bool seeded = false;
  for (std::size_t i = 0; i + 1 < s.knots.size(); ++i) {
    const double a = s.knots[i], b = s.knots[i + 1];
    if (!(a < b)) continue;
    const double h = (b - a) / SPAN_SAMPLES;
    for (int j = 0; j <= SPAN_SAMPLES; ++j) {
      const double x = a + h * j, d = dist(x);
      if (!seeded || base::total_less(d, best_d)) {
        best = x;
        best_d = d;
        step = h;
        seeded = true;
      }
    }
  }
  double lo = std::max(best - step, first), hi = std::min(best + step, last);
  for (int round = 0; round < TERNARY_ROUNDS; ++round) {
    const double third = (hi - lo) / 3.0;
    if (dist(lo + third) < dist(hi - third))
      hi -= third;
    else
      lo += third;
  }
  return ((lo + hi) / 2.0 - first) / (last - first);
}

}  // namespace

Vec3 Curve3::at(double t) const {
  if (const auto* l = std::get_if<Line>(&kind)) return l->start + t * (l->end - l->start);
  if (const auto* a = std::get_if<Arc>(&kind)) {
    const Vec3 d = a->start - a->centre;
    const double phi = t * sweep(a->centre, a->start, a->end, a->normal);
    return a->centre + d * std::cos(phi) + unit3(a->normal).cross(d) * std::sin(phi);
  }
  const Spline& s = std::get<Spline>(kind);
  if (s.knots.empty()) return s.control_points.empty() ? Vec3{} : s.control_points.front();
  return s.point(s.knots.front() + t * (s.knots.back() - s.knots.front()));
}

double Curve3::closest_parameter(Vec3 p) const {
  if (const auto* l = std::get_if<Line>(&kind)) {
    const Vec3 d = l->end - l->start;
    const double len2 = d.dot(d);
    // A zero-length line has every parameter at the same point.
    if (!(len2 > 0.0)) return 0.0;
    return clamp01(d.dot(p - l->start) / len2);
  }
  if (const auto* a = std::get_if<Arc>(&kind)) {
    const double theta = sweep(a->centre, a->start, a->end, a->normal);
    const Vec3 d = a->start - a->centre, q = p - a->centre;
    double phi = std::fmod(std::atan2(unit3(a->normal).dot(d.cross(q)), d.dot(q)), FULL_TURN);
    if (phi < 0.0) phi += FULL_TURN;
    if (phi <= theta) return phi / theta;
    return phi - theta < FULL_TURN - phi ? 1.0 : 0.0;
  }
  return spline_closest(std::get<Spline>(kind), p);
}

SegmentClosest segment_closest(Vec3 p0, Vec3 p1, Vec3 q0, Vec3 q1) {
  const Vec3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
  const double a = d1.dot(d1), e = d2.dot(d2), b = d1.dot(d2), c = d1.dot(r), f = d2.dot(r);
  const double denom = a * e - b * b;
  double s = denom > 0.0 ? clamp01((b * f - c * e) / denom) : 0.0;
  double t = 0.0;
  if (!(e > 0.0)) {
    // The second segment is a point: project it onto the first.
    s = a > 0.0 ? clamp01(-c / a) : 0.0;
  } else {
    t = (f + b * s) / e;
    if (t < 0.0) {
      t = 0.0;
      s = a > 0.0 ? clamp01(-c / a) : 0.0;
    } else if (t > 1.0) {
      t = 1.0;
      s = a > 0.0 ? clamp01((b - c) / a) : 0.0;
    }
  }
  const Vec3 on_p = p0 + s * d1, on_q = q0 + t * d2;
  return {on_p, on_q, norm3(on_p - on_q)};
}

std::vector<double> Curve3::intersections(const Curve3& other) const {
  const std::vector<Vec3> mine = flatten(CROSSING_FLATTEN), theirs = other.flatten(CROSSING_FLATTEN);
  std::vector<double> found;
  if (mine.size() < 2 || theirs.size() < 2) return found;
  const PolylineBoxes mine_boxes(mine), their_boxes(theirs);
  // Twice the seed distance: boxes never prune a pair the all-pairs scan would seed, rounding included.
  for_near_segments(mine_boxes, their_boxes, 2.0 * CROSSING_SEED, [&](std::size_t i, std::size_t j) {
    const SegmentClosest c = segment_closest(mine[i], mine[i + 1], theirs[j], theirs[j + 1]);
    if (!(c.distance <= CROSSING_SEED)) return false;
    Vec3 x = (c.on_p + c.on_q) * 0.5;
    for (int round = 0; round < CROSSING_ROUNDS; ++round) {
      const Vec3 y = other.at(other.closest_parameter(x));
      const Vec3 next = at(closest_parameter(y));
      // The rounds are pure: once x repeats bit for bit, the rest would repeat it too.
      if (same_bits(next, x)) break;
      x = next;
    }
    if (!(norm3(x - other.at(other.closest_parameter(x))) <= CROSSING_MEET)) return false;
    const double t = closest_parameter(x);
    const bool known =
        std::any_of(found.begin(), found.end(), [&](double v) { return std::abs(v - t) <= CROSSING_DISTINCT; });
    if (!known) found.push_back(t);
    return false;
  });
  std::sort(found.begin(), found.end(), base::TotalLess{});
  return found;
}

}  // namespace ombric_sketch::sketch3d::path
