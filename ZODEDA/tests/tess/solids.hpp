// Hand-built bodies for meshing tests and benchmarks: a unit cube, a cylinder and a sphere made of half
// faces, and a torus made of quarter faces.
#pragma once

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/topo.hpp"

namespace solids {

using cadkernel::geom::curve::Curve;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::topo::Coedge;
using cadkernel::topo::Edge;
using cadkernel::topo::Face;
using cadkernel::topo::Solid;

inline Edge line(const std::vector<Vec3>& v, std::size_t a, std::size_t b) {
  const Vec3 d = v[b] - v[a];
  return Edge{Curve::Line{v[a], d.unit()}, 0.0, d.length(), a, b};
}

inline Surface plane(Vec3 o, Vec3 normal) { return Surface::Plane{Frame::new_(o, normal, normal.any_perp())}; }

// Unit cube; vertex i at (i & 1, i >> 1 & 1, i >> 2 & 1); faces wound counter-clockwise about outward normals.
inline Solid cube() {
  Solid s;
  for (int i = 0; i < 8; ++i) s.vertices.push_back({double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)});
  const std::size_t pairs[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {1, 3}, {4, 6}, {5, 7}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
  for (const auto& p : pairs) s.edges.push_back(line(s.vertices, p[0], p[1]));
  auto edge_of = [&](std::size_t a, std::size_t b) {
    for (std::size_t e = 0; e < 12; ++e) {
      if (s.edges[e].v0 == a && s.edges[e].v1 == b) return Coedge{e, true};
      if (s.edges[e].v0 == b && s.edges[e].v1 == a) return Coedge{e, false};
    }
    throw std::logic_error("no edge");
  };
  const std::size_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  const Vec3 normals[6] = {{0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}, {-1, 0, 0}, {1, 0, 0}};
  for (int f = 0; f < 6; ++f) {
    std::vector<Coedge> loop;
    for (int k = 0; k < 4; ++k) loop.push_back(edge_of(quads[f][k], quads[f][(k + 1) % 4]));
    s.faces.push_back(Face{plane(s.vertices[quads[f][0]], normals[f]), {loop}, {0, 0}, 0, false});
  }
  return s;
}

// Cylinder of radius r and height h on the z axis, its side split into two halves at x = ±r.
inline Solid cylinder(double r, double h) {
  Solid s;
  s.vertices = {{r, 0, 0}, {-r, 0, 0}, {r, 0, h}, {-r, 0, h}};
  const Frame bottom{}, top{{0, 0, h}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  s.edges = {
      Edge{Curve::Circle{bottom, r}, 0, std::numbers::pi, 0, 1},  Edge{Curve::Circle{bottom, r}, std::numbers::pi, 2 * std::numbers::pi, 1, 0},
      Edge{Curve::Circle{top, r}, 0, std::numbers::pi, 2, 3},     Edge{Curve::Circle{top, r}, std::numbers::pi, 2 * std::numbers::pi, 3, 2},
      line(s.vertices, 0, 2),                       line(s.vertices, 1, 3),
  };
  const Surface side = Surface::Cylinder{Frame{}, r};
  s.faces = {
      Face{side, {{{0, true}, {5, true}, {2, false}, {4, false}}}, {std::numbers::pi / 2, h / 2}, 0, false},
      Face{side, {{{1, true}, {4, true}, {3, false}, {5, false}}}, {3 * std::numbers::pi / 2, h / 2}, 0, false},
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
  s.edges = {Edge{Curve::Circle{east, r}, 0, std::numbers::pi, 0, 1}, Edge{Curve::Circle{west, r}, 0, std::numbers::pi, 0, 1}};
  const Surface surface = Surface::Sphere{Frame{}, r};
  s.faces = {
      Face{surface, {{{1, true}, {0, false}}}, {std::numbers::pi / 2, 0}, 0, false},
      Face{surface, {{{0, true}, {1, false}}}, {3 * std::numbers::pi / 2, 0}, 0, false},
  };
  return s;
}

// Torus about the z axis (major radius a, tube radius b), cut into four faces along u = 0, π and v = 0, π.
inline Solid torus(double a, double b) {
  constexpr double pi = std::numbers::pi;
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
