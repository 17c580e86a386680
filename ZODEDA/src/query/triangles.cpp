// Closest points on triangles and segments, the triangle index and the nearest-sample search.
#include <cmath>
#include <utility>

#include "cadkernel/query.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/tolerance.hpp"
#include "constants.hpp"
#include "search.hpp"

namespace cadkernel::query {

using math::BBox;
using math::Vec3;

namespace {

BBox corner_box(Vec3 a, Vec3 b, Vec3 c) {
  BBox box;
  box.grow(a);
  box.grow(b);
  box.grow(c);
  return box;
}

// Nearest point of segment a-b; a itself when the segment has no length.
Vec3 closest_on_segment(Vec3 p, Vec3 a, Vec3 b) {
  const Vec3 ab = b - a;
  const double len2 = ab.dot(ab);
  if (len2 <= tol::DIVISOR_FLOOR) return a;
  double t = (p - a).dot(ab) / len2;
  if (t < 0.0) t = 0.0;
  if (t > 1.0) t = 1.0;
  return a + ab * t;
}

bool same_point(Vec3 a, Vec3 b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

Vec3 closest_on_triangle(Vec3 p, Vec3 a, Vec3 b, Vec3 c) {
  const Vec3 ab = b - a;
  const Vec3 ac = c - a;
  const Vec3 ap = p - a;
  const double d1 = ab.dot(ap);
  const double d2 = ac.dot(ap);
  if (d1 <= 0.0 && d2 <= 0.0) return a;
  const Vec3 bp = p - b;
  const double d3 = ab.dot(bp);
  const double d4 = ac.dot(bp);
  if (d3 >= 0.0 && d4 <= d3) return b;
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0 && d1 >= 0.0 && d3 <= 0.0) return a + ab * (d1 / (d1 - d3));
  const Vec3 cp = p - c;
  const double d5 = ab.dot(cp);
  const double d6 = ac.dot(cp);
  if (d6 >= 0.0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0 && d2 >= 0.0 && d6 <= 0.0) return a + ac * (d2 / (d2 - d6));
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0.0 && (d4 - d3) >= 0.0 && (d5 - d6) >= 0.0) {
    return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  }
  const double s = 1.0 / (va + vb + vc);
  return a + ab * (vb * s) + ac * (vc * s);
}

double box_distance(const BBox& box, Vec3 p) {
  const Vec3 q{std::fmin(std::fmax(p.x, box.min.x), box.max.x), std::fmin(std::fmax(p.y, box.min.y), box.max.y),
               std::fmin(std::fmax(p.z, box.min.z), box.max.z)};
  return (q - p).length();
}

TriIndex TriIndex::new_(const tess::Mesh& mesh) {
  TriIndex index;
  index.positions = mesh.positions;
  index.triangles = mesh.triangles;
  index.boxes.reserve(index.triangles.size());
  for (const Triangle& t : index.triangles) {
    for (std::uint32_t k : t) {
      if (k >= index.positions.size()) base::panic("triangle corner outside the mesh positions");
    }
    index.boxes.push_back(corner_box(index.positions[t[0]], index.positions[t[1]], index.positions[t[2]]));
  }
  index.bvh = bvh::Bvh::new_(index.boxes);
  return index;
}

std::pair<double, Vec3> TriIndex::nearest(Vec3 p) const {
  const auto best = detail::nearest_item(bvh, p, [&](std::size_t t) {
    const Triangle& tri = triangles[t];
    const Vec3 q = closest_on_triangle(p, positions[tri[0]], positions[tri[1]], positions[tri[2]]);
    return std::pair{(q - p).length(), q};
  });
  if (!best.found) return {INFINITY, p};
  return {best.distance, best.point};
}

bool TriIndex::clearly_outside(Vec3 p, double limit) const {
  const auto [d, q] = nearest(p);
  if (d <= limit + tol::LINEAR || !std::isfinite(d)) return false;
  const double r = d * consts::OUTSIDE_RADIUS_SCALE + consts::OUTSIDE_RADIUS_FLOOR;
  const Vec3 reach{r, r, r};
  for (std::size_t t : bvh.overlapping(boxes, BBox{p - reach, p + reach}, 0.0)) {
    const Triangle& tri = triangles[t];
    const Vec3 a = positions[tri[0]];
    const Vec3 b = positions[tri[1]];
    const Vec3 c = positions[tri[2]];
    const Vec3 foot = closest_on_triangle(p, a, b, c);
    if ((foot - p).length() <= r && (b - a).cross(c - a).dot(p - foot) <= 0.0) return false;
  }
  return true;
}

Samples Samples::of_samples(std::vector<Sample> samples, double chord) {
  Samples out;
  std::vector<BBox> boxes;
  boxes.reserve(samples.size());
  out.points.reserve(samples.size() * 3);
  for (const Sample& s : samples) {
    boxes.push_back(corner_box(s.a, s.b, s.c));
    out.points.emplace_back(s.a, s.entity);
    out.points.emplace_back(s.b, s.entity);
    out.points.emplace_back(s.c, s.entity);
  }
  out.bvh = bvh::Bvh::new_(boxes);
  out.samples = std::move(samples);
  out.chord = chord;
  return out;
}

std::tuple<double, Vec3, Entity> Samples::nearest(Vec3 p) const {
  const auto best = detail::nearest_item(bvh, p, [&](std::size_t i) {
    const Sample& s = samples[i];
    const Vec3 q = same_point(s.b, s.c) ? closest_on_segment(p, s.a, s.b) : closest_on_triangle(p, s.a, s.b, s.c);
    return std::pair{(q - p).length(), q};
  });
  if (!best.found) return {INFINITY, p, Entity::Vertex{0}};
  return {best.distance, best.point, samples[best.item].entity};
}

}  // namespace cadkernel::query
