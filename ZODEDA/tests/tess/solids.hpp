// Hand-built bodies for meshing tests and benchmarks: the unit cube, a cylinder and a sphere made of half
// faces, and a torus made of quarter faces.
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

// The unit cube: vertex x + 2y + 4z.
inline Solid cube() { return box({0, 0, 0}, {1, 1, 1}); }

// Cylinder of radius r and height h on the z axis, its side split into two halves at x = ±r.
inline Solid cylinder(double r, double h) {
  Solid s;
  s.vertices = {{r, 0, 0}, {-r, 0, 0}, {r, 0, h}, {-r, 0, h}};
  const Frame bottom{}, top{{0, 0, h}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  s.edges = {
      Edge{Curve::Circle{bottom, r}, 0, pi, 0, 1},
      Edge{Curve::Circle{bottom, r}, pi, 2 * pi, 1, 0},
      Edge{Curve::Circle{top, r}, 0, pi, 2, 3},
      Edge{Curve::Circle{top, r}, pi, 2 * pi, 3, 2},
      line_edge(s, 0, 2),
      line_edge(s, 1, 3),
  };
  const Surface side = Surface::Cylinder{Frame{}, r};
  s.faces = {
      Face{side, {{{0, true}, {5, true}, {2, false}, {4, false}}}, {pi / 2, h / 2}, 0, false},
      Face{side, {{{1, true}, {4, true}, {3, false}, {5, false}}}, {3 * pi / 2, h / 2}, 0, false},
      Face{plane({0, 0, 0}, {0, 0, -1}), {{{0, false}, {1, false}}}, {0, 0}, 0, false},
      Face{plane({0, 0, h}, {0, 0, 1}), {{{2, true}, {3, true}}}, {0, 0}, 0, false},
  };
  return s;
}

// Sphere of radius r about the origin: two half faces between the meridians at x > 0 and x < 0.
inline Solid sphere(double r) {
  Solid s;
  s.vertices = {{0, 0, -r}, {0, 0, r}};
  const Frame east{{0, 0, 0}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}}, west{{0, 0, 0}, {0, 0, -1}, {-1, 0, 0}, {0, 1, 0}};
  s.edges = {Edge{Curve::Circle{east, r}, 0, pi, 0, 1}, Edge{Curve::Circle{west, r}, 0, pi, 0, 1}};
  const Surface surface = Surface::Sphere{Frame{}, r};
  s.faces = {
      Face{surface, {{{1, true}, {0, false}}}, {pi / 2, 0}, 0, false},
      Face{surface, {{{0, true}, {1, false}}}, {3 * pi / 2, 0}, 0, false},
  };
  return s;
}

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

// Torus about the z axis (major radius a, tube radius b), cut into four faces along u = 0, π and v = 0, π.
inline Solid torus(double a, double b) {
  Solid s;
  // Vertex (i, j) at u = iπ, v = jπ.
  auto at = [&](double u, double v) {
    return Vec3{(a + b * std::cos(v)) * std::cos(u), (a + b * std::cos(v)) * std::sin(u), b * std::sin(v)};
  };
  s.vertices = {at(0, 0), at(pi, 0), at(0, pi), at(pi, pi)};
  const Frame outer{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const Frame inner = outer;
  // Tube circles at u = 0 (through +x) and u = π (through -x): angle v from the outer equator up.
  const Frame tube0{{a, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
  const Frame tube1{{-a, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
  s.edges = {
      Edge{Curve::Circle{outer, a + b}, 0, pi, 0, 1},       // 0: outer equator, u in [0, π]
      Edge{Curve::Circle{outer, a + b}, pi, 2 * pi, 1, 0},  // 1: outer equator, u in [π, 2π]
      Edge{Curve::Circle{inner, a - b}, 0, pi, 2, 3},       // 2: inner equator, u in [0, π]
      Edge{Curve::Circle{inner, a - b}, pi, 2 * pi, 3, 2},  // 3: inner equator, u in [π, 2π]
      Edge{Curve::Circle{tube0, b}, 0, pi, 0, 2},           // 4: tube at u = 0, v in [0, π]
      Edge{Curve::Circle{tube0, b}, pi, 2 * pi, 2, 0},      // 5: tube at u = 0, v in [π, 2π]
      Edge{Curve::Circle{tube1, b}, 0, pi, 1, 3},           // 6: tube at u = π, v in [0, π]
      Edge{Curve::Circle{tube1, b}, pi, 2 * pi, 3, 1},      // 7: tube at u = π, v in [π, 2π]
  };
  const Surface surface = Surface::Torus{Frame{}, a, b};
  s.faces = {
      Face{surface, {{{0, true}, {6, true}, {2, false}, {4, false}}}, {pi / 2, pi / 2}, 0, false},
      Face{surface, {{{1, true}, {4, true}, {3, false}, {6, false}}}, {3 * pi / 2, pi / 2}, 0, false},
      Face{surface, {{{2, true}, {7, true}, {0, false}, {5, false}}}, {pi / 2, 3 * pi / 2}, 0, false},
      Face{surface, {{{3, true}, {5, true}, {1, false}, {7, false}}}, {3 * pi / 2, 3 * pi / 2}, 0, false},
  };
  return s;
}

}  // namespace solids
