// Small sketch regions for the region, rebinding and input tests: loops of lines with given ids.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "ombric_part/region.hpp"

namespace ombric_part::testing {

using ombric_sketch::profile::ClosedWire;
using ombric_sketch::profile::Curve2;

// A closed loop of lines through the points; line i has id ids[i].
inline ClosedWire polygon_with_ids(const std::vector<region::Vec2>& points, const std::vector<std::uint64_t>& ids) {
  ClosedWire w;
  for (std::size_t i = 0; i < points.size(); ++i)
    w.edges.push_back({Curve2::Line{points[i], points[(i + 1) % points.size()]}, ids[i], 0});
  return w;
}

// A closed loop of lines through the points, numbered from first_id.
inline ClosedWire polygon(const std::vector<region::Vec2>& points, std::uint64_t first_id) {
  std::vector<std::uint64_t> ids;
  for (std::size_t i = 0; i < points.size(); ++i) ids.push_back(first_id + i);
  return polygon_with_ids(points, ids);
}

// A counter-clockwise rectangle whose sides are entities first .. first + 3, bottom side first.
inline ClosedWire rectangle_wire(double x0, double y0, double x1, double y1, std::uint64_t first) {
  return polygon({{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, first);
}

// The region bounded by the loops, keyed by its outer loop.
inline region::Region region_of(ClosedWire outer, std::vector<ClosedWire> holes = {}) {
  region::Region r;
  r.key = region::key_of(outer.edges);
  r.outer = std::move(outer);
  r.holes = std::move(holes);
  return r;
}

}  // namespace ombric_part::testing
