// Bodies built by hand, entity by entity, without the solid builder: a second path for the body-model
// tests, and shapes the builder would not make (a cone whose apex is a pole of its side faces).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/topo.hpp"

namespace cadkernel::support {

inline topo::Edge line_edge(const topo::Solid& s, std::size_t a, std::size_t b) {
  const math::Vec3 p = s.vertices[a], q = s.vertices[b];
  return topo::Edge{geom::curve::Curve(geom::curve::Curve::Line{p, (q - p).unit()}), 0.0, p.distance(q), a, b};
}

inline topo::Face plane_face(math::Frame f, std::vector<std::vector<topo::Coedge>> loops, std::uint64_t tag = 0) {
  return topo::Face{geom::surface::Surface(geom::surface::Surface::Plane{f}), std::move(loops), math::Vec2{}, tag,
                    false};
}

inline geom::surface::Surface plane_surface(math::Vec3 o, math::Vec3 normal) {
  return geom::surface::Surface::Plane{math::Frame::new_(o, normal, normal.any_perp())};
}

// A loop through the given vertices in order, using (and adding when missing) line edges between them.
inline std::vector<topo::Coedge> loop_through(topo::Solid& s, const std::vector<std::size_t>& vs) {
  std::vector<topo::Coedge> loop;
  for (std::size_t k = 0; k < vs.size(); ++k) {
    const std::size_t a = vs[k], b = vs[(k + 1) % vs.size()];
    std::size_t found = s.edges.size();
    bool fwd = true;
    for (std::size_t e = 0; e < s.edges.size(); ++e) {
      if (s.edges[e].v0 == a && s.edges[e].v1 == b) found = e;
      if (s.edges[e].v0 == b && s.edges[e].v1 == a) {
        found = e;
        fwd = false;
      }
      if (found == e) break;
    }
    if (found == s.edges.size()) s.edges.push_back(line_edge(s, a, b));
    loop.push_back({found, fwd});
  }
  return loop;
}

// An axis-aligned box from lo to hi: vertex x + 2y + 4z, six planar faces with outward normals and
// loops counter-clockwise about them, each edge used once forward and once backward; face tags 1 to 6.
inline topo::Solid hand_box(math::Vec3 lo, math::Vec3 hi) {
  using math::Frame;
  using math::Vec3;
  topo::Solid s;
  for (int i = 0; i < 8; ++i)
    s.vertices.push_back({(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z});
  std::uint64_t tag = 1;
  for (int axis = 0; axis < 3; ++axis) {
    for (int side = 0; side < 2; ++side) {
      Vec3 n;
      (axis == 0 ? n.x : axis == 1 ? n.y : n.z) = side ? 1.0 : -1.0;
      std::vector<std::size_t> corners;
      for (std::size_t i = 0; i < 8; ++i) {
        if (((i >> axis) & 1) == static_cast<std::size_t>(side)) corners.push_back(i);
      }
      const Vec3 c = (s.vertices[corners[0]] + s.vertices[corners[3]]) * 0.5;
      const Frame f = Frame::new_(c, n, n.any_perp());
      std::sort(corners.begin(), corners.end(), [&](std::size_t a, std::size_t b) {
        const Vec3 pa = s.vertices[a] - c, pb = s.vertices[b] - c;
        return std::atan2(pa.dot(f.y), pa.dot(f.x)) < std::atan2(pb.dot(f.y), pb.dot(f.x));
      });
      auto loop = loop_through(s, corners);
      s.faces.push_back(plane_face(f, {std::move(loop)}, tag++));
    }
  }
  return s;
}

// Upright cone of base radius r and height h (apex on top), its side split into two halves at x = ±r; the
// apex is a pole of both halves.
inline topo::Solid hand_cone(double r, double h) {
  using geom::curve::Curve;
  using geom::surface::Surface;
  using math::Frame;
  using math::PI;
  using topo::Edge;
  using topo::Face;
  topo::Solid s;
  s.vertices = {{r, 0, 0}, {-r, 0, 0}, {0, 0, h}};
  const Frame base{};
  s.edges = {
      Edge{Curve::Circle{base, r}, 0, PI, 0, 1},
      Edge{Curve::Circle{base, r}, PI, 2 * PI, 1, 0},
      line_edge(s, 0, 2),
      line_edge(s, 1, 2),
  };
  const Surface side = Surface::Cone{Frame{}, r, -std::atan(r / h)};
  s.faces = {
      Face{side, {{{0, true}, {3, true}, {2, false}}}, {PI / 2, h / 2}, 0, false},
      Face{side, {{{1, true}, {2, true}, {3, false}}}, {3 * PI / 2, h / 2}, 0, false},
      Face{plane_surface({0, 0, 0}, {0, 0, -1}), {{{0, false}, {1, false}}}, {0, 0}, 0, false},
  };
  return s;
}

}  // namespace cadkernel::support
