// A hand-built cone for the meshing tests, whose apex is a pole of its side faces.
#pragma once

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "../topo_fixture.hpp"

namespace solids {

using namespace topo_fixture;

inline constexpr double pi = std::numbers::pi;

inline Surface plane(Vec3 o, Vec3 normal) { return Surface::Plane{Frame::new_(o, normal, normal.any_perp())}; }

// Upright cone of base radius r and height h (apex on top), its side split into two halves at x = ±r; the
// apex is a pole of both halves.
inline Solid cone(double r, double h) {
  Solid s;
  s.vertices = {{r, 0, 0}, {-r, 0, 0}, {0, 0, h}};
  const Frame base{};
  s.edges = {
      Edge{Curve::Circle{base, r}, 0, pi, 0, 1},
      Edge{Curve::Circle{base, r}, pi, 2 * pi, 1, 0},
      line_edge(s, 0, 2),
      line_edge(s, 1, 2),
  };
  const Surface side = Surface::Cone{Frame{}, r, -std::atan(r / h)};
  s.faces = {
      Face{side, {{{0, true}, {3, true}, {2, false}}}, {pi / 2, h / 2}, 0, false},
      Face{side, {{{1, true}, {2, true}, {3, false}}}, {3 * pi / 2, h / 2}, 0, false},
      Face{plane({0, 0, 0}, {0, 0, -1}), {{{0, false}, {1, false}}}, {0, 0}, 0, false},
  };
  return s;
}

}  // namespace solids
