// Small pieces shared by the phases of the raw boolean.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cadkernel/bvh.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo/facepoly.hpp"

namespace cadkernel::ops::boolean::detail {

// Margin of the point-against-box searches; the exact test is applied to every candidate afterwards.
inline constexpr double SEARCH_SLACK = 4 * tol::LINEAR;

// Maps of the boolean's light items (one edge's hits, one face pair's section, one fragment's class) stay on the
// calling thread up to this many items: below it the hand-off to the workers costs more than it saves.
inline constexpr std::size_t INLINE_LIGHT_ITEMS = 64;

// The box [p, p] grown by h on every side.
math::BBox around(math::Vec3 p, double h);
// p inside box grown by h, bounds included, computed as the box grown first.
bool inside_grown(const math::BBox& box, double h, math::Vec3 p);

// Points in a hierarchy of their degenerate boxes: which ones lie inside a box grown by the linear
// tolerance, in point order, without a scan over every point.
struct PointSet {
  std::vector<math::BBox> boxes;
  bvh::Bvh tree;

  explicit PointSet(std::span<const math::Vec3> points);
  // Indices of the points inside box grown by h (bounds included), ascending.
  std::vector<std::size_t> inside(const math::BBox& box, double h) const;
  // The same indices into out (cleared first), reusing its room.
  void inside_into(const math::BBox& box, double h, std::vector<std::size_t>& out) const;
};

// The box a face offers to the quick rejection: its index box on planes, cylinders and cones, its control
// points' box on NURBS surfaces, none on spheres and tori.
std::optional<math::BBox> rejection_box(const query::SolidIndex& index, std::size_t face);

const char* loc_name(topo::facepoly::Loc l);
// "1.23e-5": two decimals, exponent without sign padding.
std::string sci2(double v);

}  // namespace cadkernel::ops::boolean::detail
