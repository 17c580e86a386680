// Segment pairs of two polylines that may lie within a distance of each other, found through boxes of runs
// of segments; pairs come in the order of an all-pairs scan (segments of the first, then of the second).
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "ombric_sketch/plane.hpp"

namespace ombric_sketch::sketch3d::path {

struct Box3 {
  plane::Vec3 lo;
  plane::Vec3 hi;

  void add(plane::Vec3 p) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
  // False only when some axis separates the boxes by more than `margin` (NaN never separates).
  bool near(const Box3& o, double margin) const {
    return !(lo.x - o.hi.x > margin || o.lo.x - hi.x > margin || lo.y - o.hi.y > margin ||
             o.lo.y - hi.y > margin || lo.z - o.hi.z > margin || o.lo.z - hi.z > margin);
  }
};

// Boxes of each segment and of each run of RUN segments of a polyline.
struct PolylineBoxes {
  static constexpr std::size_t RUN = 16;
  std::vector<Box3> segments;
  std::vector<Box3> runs;
  Box3 all;

  explicit PolylineBoxes(const std::vector<plane::Vec3>& points) {
    if (points.size() < 2) return;
    all = {points[0], points[0]};
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
      Box3 b{points[i], points[i]};
      b.add(points[i + 1]);
      if (i % RUN == 0) runs.push_back(b);
      runs.back().add(points[i]);
      runs.back().add(points[i + 1]);
      all.add(points[i + 1]);
      segments.push_back(b);
    }
  }
};

// Calls f(i, j) for segment pairs whose boxes lie within `margin`, in all-pairs order; stops when f gives
// true. Segment distances are at least the box gap, so a pair left out is farther than `margin` apart.
template <class F>
void for_near_segments(const PolylineBoxes& a, const PolylineBoxes& b, double margin, F&& f) {
  if (a.segments.empty() || b.segments.empty() || !a.all.near(b.all, margin)) return;
  for (std::size_t i = 0; i < a.segments.size(); ++i) {
    const Box3& box = a.segments[i];
    if (!box.near(b.all, margin)) continue;
    for (std::size_t r = 0; r < b.runs.size(); ++r) {
      if (!box.near(b.runs[r], margin)) continue;
      const std::size_t end = std::min(b.segments.size(), (r + 1) * PolylineBoxes::RUN);
      for (std::size_t j = r * PolylineBoxes::RUN; j < end; ++j)
        if (box.near(b.segments[j], margin) && f(i, j)) return;
    }
  }
}

}  // namespace ombric_sketch::sketch3d::path
